// Tree order and statement generation on a large profile: 5,000 items over
// 20 levels, every item with a condition.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mtprof32/QueryAccess.h"

namespace {

constexpr int kItems = 5000;
constexpr int kLevels = 20;

// Levels 1..20 hold 250 items each (numbers 0..249); item n of level L hangs
// below item (n * 7) % 250 of level L-1, so every parent has a few children
// with scattered numbers. The deepest item is number 0 of level 20.
std::unique_ptr<CQueryAccess> BuildLargeProfile() {
    auto query = std::make_unique<CQueryAccess>("", nullptr, nullptr);
    for (int i = 0; i < 6; ++i) {
        query->AddPropToMap(new CPropExp(static_cast<std::int16_t>(101 + i), 0x3001001E,
                                         "people.column" + std::to_string(i)));
    }
    query->AddTable("people");
    query->AddTable("departments");
    query->AddJoin(new CJoinExp("people.department_id", "departments.id", "="));
    query->m_strOrderBy = "people.last_name";
    query->AddContainer(new CContExp(0, kContainerType, "root", "people.active = 1"));
    const int perLevel = kItems / kLevels;
    for (int level = 1; level <= kLevels; ++level) {
        for (int n = 0; n < perLevel; ++n) {
            std::uint32_t parent = level == 1 ? 0 : static_cast<std::uint32_t>((n * 7) % perLevel);
            std::uint32_t id = (parent << 16) | (static_cast<std::uint32_t>(n) << 8) |
                               static_cast<std::uint32_t>(level);
            query->AddContainer(
                new CContExp(id, kContainerType, "item", "people.grade > " + std::to_string(n)));
        }
    }
    return query;
}

void BM_TreeOrder(benchmark::State& state) {
    std::unique_ptr<CQueryAccess> query = BuildLargeProfile();
    for (auto _ : state) {
        query->m_ContainerIds.clear();
        query->SortContainers();
        benchmark::DoNotOptimize(query->m_ContainerIds.data());
    }
    state.counters["items"] = static_cast<double>(query->m_ContainerIds.size());
}
BENCHMARK(BM_TreeOrder)->Unit(benchmark::kMillisecond);

// The same order found by probing all 256 numbers of every item through the
// indexed FindSubcontainerId.
void ProbeChildren(const CQueryAccess& query, std::uint32_t id, std::size_t& count) {
    for (int n = 0; n < 256; ++n) {
        if (std::uint32_t child = query.FindSubcontainerId(id, n)) {
            ++count;
            ProbeChildren(query, child, count);
        }
    }
}

void BM_TreeOrderByProbing(benchmark::State& state) {
    std::unique_ptr<CQueryAccess> query = BuildLargeProfile();
    std::size_t count = 0;
    for (auto _ : state) {
        count = 1;
        ProbeChildren(*query, 0, count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BM_TreeOrderByProbing)->Unit(benchmark::kMillisecond);

void BM_StatementOfDeepestItem(benchmark::State& state) {
    std::unique_ptr<CQueryAccess> query = BuildLargeProfile();
    std::size_t length = 0;
    for (auto _ : state) {
        std::string sql = query->GenerateSQLStatement(kLevels);  // number 0 of level 20
        length = sql.size();
        benchmark::DoNotOptimize(sql.data());
    }
    state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_StatementOfDeepestItem)->Unit(benchmark::kMicrosecond);

void BM_LoadLargeProfile(benchmark::State& state) {
    std::unique_ptr<CQueryAccess> query = BuildLargeProfile();
    CArchive out;
    query->Serialize(out);
    const std::vector<std::uint8_t>& bytes = out.GetStoredBytes();
    for (auto _ : state) {
        CDataManager model;
        CArchive in(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(model.Serialize(in));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadLargeProfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
