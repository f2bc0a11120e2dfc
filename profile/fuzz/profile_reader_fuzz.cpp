// libFuzzer target: any byte string given to the profile reader either
// loads, or is refused with an empty model. A loaded model is written again,
// and that file must read back to a model that writes the same bytes; the
// tree order and statement generation must end on whatever was loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mtprof32/Archive.h"
#include "mtprof32/QueryAccess.h"

namespace {

std::vector<std::uint8_t> Store(CDataManager& model) {
    CArchive archive;
    if (!model.Serialize(archive) || !archive.Close()) {
        std::abort();
    }
    return archive.GetStoredBytes();
}

bool IsEmpty(const CDataManager& model) {
    return model.m_PropsMap.empty() && model.m_Joins.empty() && model.m_Containers.empty() &&
           model.m_Tables.empty() && model.m_strDataSource.empty() && model.m_strOrderBy.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No file by that name: an empty query object without a database.
    CQueryAccess query("", nullptr, nullptr);
    CArchive archive(data, size);
    if (!query.Serialize(archive)) {
        if (archive.IsOk() || !IsEmpty(query)) {
            std::abort();
        }
        return 0;
    }

    std::vector<std::uint8_t> first = Store(query);
    CDataManager again;
    CArchive reread(first.data(), first.size());
    if (!again.Serialize(reread) || Store(again) != first) {
        std::abort();
    }

    query.SortContainers();
    if (query.m_ContainerIds.size() > query.m_Containers.size() + 1) {
        std::abort();
    }
    for (std::uint32_t id : query.m_ContainerIds) {
        // The child index must agree with probing every number.
        std::vector<std::uint32_t> probed;
        for (int n = 0; n < 256; ++n) {
            if (std::uint32_t child = query.FindSubcontainerId(id, n)) {
                probed.push_back(child);
            }
        }
        if (probed != query.GetChildIds(id)) {
            std::abort();
        }
        (void)query.GenerateSQLStatement(id);
    }
    return 0;
}
