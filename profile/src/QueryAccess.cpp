#include "mtprof32/QueryAccess.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The buffer size of the profile reader.
constexpr std::size_t kProfileBufferSize = 4096;

}  // namespace

CQueryAccess::CQueryAccess(const char* profilePath, const char* password, const char* alias) {
    if (profilePath == nullptr || !LoadProfile(profilePath)) {
        m_strError = kInvalidProfileText;
        return;
    }
    SortContainers();
    unsigned short result = OpenDataSource(password, alias);
    if (result != DBIERR_NONE) {
        // The engine's text buffer is shared: take a copy at once.
        m_strError = m_Database.GetErrorString(result);
        return;
    }
    m_pQuery = new CBdeSQLQuery(&m_Database);
    result = m_pQuery->Open(GenerateSQLStatement(0));
    if (result == DBIERR_NONE) {
        m_bOpen = true;
    } else {
        m_strError = m_pQuery->GetErrorString(result);
    }
}

CQueryAccess::~CQueryAccess() {
    delete m_pQuery;
    m_pQuery = nullptr;
}

bool CQueryAccess::LoadProfile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        m_nProfileError = ArchiveError::kReadFailed;
        m_strProfileError = "the file cannot be opened";
        return false;
    }
    CArchive archive(file.get(), CArchive::Mode::kLoad, kProfileBufferSize);
    bool read = Serialize(archive);
    bool ok = archive.Close() && read;
    m_nProfileError = archive.GetError();
    m_strProfileError = archive.GetErrorText();
    return ok;
}

void CQueryAccess::SortContainers() {
    m_ContainerIds.push_back(0);
    SortChildren(0);
}

void CQueryAccess::SortChildren(std::uint32_t id) {
    // Depth-first pre-order with an explicit stack: each frame holds the
    // children of one item (ascending numbers) and the next one to visit.
    struct Frame {
        std::vector<std::uint32_t> children;
        std::size_t next = 0;
    };
    // A well-formed tree reaches every item once; a tree with duplicate
    // numbers at one level could reach a subtree through several parents,
    // and the output would grow exponentially with depth.
    std::unordered_set<std::uint32_t> listed;
    std::vector<Frame> stack;
    stack.push_back(Frame{GetChildIds(id)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        std::uint32_t child = top.children[top.next++];
        if (!listed.insert(child).second) {
            continue;
        }
        m_ContainerIds.push_back(child);
        stack.push_back(Frame{GetChildIds(child)});
    }
}

unsigned short CQueryAccess::PerformQuery(std::uint32_t containerId) {
    if (m_pQuery == nullptr) {
        return DBIERR_DBNOTOPEN;
    }
    return m_pQuery->Open(GenerateSQLStatement(containerId));
}

unsigned short CQueryAccess::SetToBegin() {
    return m_pQuery == nullptr ? DBIERR_DBNOTOPEN : m_pQuery->SetToBegin();
}

unsigned short CQueryAccess::GetNextRecord() {
    return m_pQuery == nullptr ? DBIERR_DBNOTOPEN : m_pQuery->GetNextRecord(dbiNOLOCK);
}

unsigned short CQueryAccess::GetAbsoluteRecord(int n) {
    return m_pQuery == nullptr ? DBIERR_DBNOTOPEN : m_pQuery->GetAbsoluteRecord(n, dbiNOLOCK);
}

unsigned short CQueryAccess::GetFieldValue(int column, CBdeFieldValue* value) {
    return m_pQuery == nullptr ? DBIERR_DBNOTOPEN : m_pQuery->GetFieldValue(column, value);
}

unsigned int CQueryAccess::GetPropsNumber() const {
    return static_cast<unsigned int>(m_PropsMap.size());
}

int CQueryAccess::PropTag2Column(std::uint32_t propTag) const {
    for (int i = 0; i < m_PropsMap.GetSize(); ++i) {
        if (m_PropsMap[i]->m_ulPropTag == propTag) {
            return i;
        }
    }
    return -1;
}
