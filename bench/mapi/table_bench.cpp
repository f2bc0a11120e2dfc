// Table data and views at 10,000, 100,000 and 1,000,000 rows: each step
// below works on n rows, after a setup that is not measured.
//
//   mapi_table_bench [Google Benchmark flags]   times, median of three
//   mapi_table_bench --step NAME --rows N       one run of one step, for
//       callgrind (bench/mapi/run --callgrind collects inside RunMeasured
//       only); prints the step's time and the heap allocations it made
//
// Every step should cost about the same per row at every size (n log n for
// the sort); bench/mapi/run compares the figures with their goals.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/util.h"

// Heap allocations through operator new, counted for the restriction's
// goal (nothing allocated per row tested).
namespace {
std::atomic<unsigned long long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

const char* const kSurnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber",
                                 "Meyer",  "Wagner",  "Becker",    "Schulz",  "Hoffmann"};

SizedSPropTagArray<4> g_columns = {4,
                                   {PR_INSTANCE_KEY, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_DEPTH}};

// Row i; its name sorts by surname, then by i's digits. A suffix changes
// the name (and so the row's place in a sorted view); the email changes
// with the version, the place does not.
HRESULT PutRow(IMAPITableData* data, ULONG i, const char* suffix = "", int version = 0) {
    std::string name = std::string(kSurnames[(i * 7) % 10]) + " " + std::to_string(i) + suffix;
    std::string email =
        "person" + std::to_string(i) + "." + std::to_string(version) + "@example.org";
    SPropValue values[4] = {};
    values[0].ulPropTag = PR_INSTANCE_KEY;
    values[0].Value.bin = {sizeof(i), reinterpret_cast<LPBYTE>(&i)};
    values[1].ulPropTag = PR_DISPLAY_NAME;
    values[1].Value.lpszA = name.data();
    values[2].ulPropTag = PR_EMAIL_ADDRESS;
    values[2].Value.lpszA = email.data();
    values[3].ulPropTag = PR_DEPTH;
    values[3].Value.l = static_cast<LONG>(i % 5);
    SRow row{0, 4, values};
    return data->HrModifyRow(&row);
}

HRESULT DeleteRow(IMAPITableData* data, ULONG i) {
    SPropValue key{};
    key.ulPropTag = PR_INSTANCE_KEY;
    key.Value.bin = {sizeof(i), reinterpret_cast<LPBYTE>(&i)};
    return data->HrDeleteRow(&key);
}

// Rows in a scattered order (7919 is prime, so this visits each of n rows
// once when n is a power of ten).
ULONG Scattered(ULONG k, ULONG n) {
    return static_cast<ULONG>((static_cast<ULONGLONG>(k) * 7919) % n);
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

// A restriction that keeps about 70% of the rows (surnames with "ER" in
// any case), and one that keeps a tenth ("müller" without regard to case).
struct Restriction {
    SPropValue value{};
    SRestriction res{};
    explicit Restriction(const char* text) {
        value.ulPropTag = PR_DISPLAY_NAME;
        value.Value.lpszA = const_cast<char*>(text);
        res.rt = RES_CONTENT;
        res.res.resContent = {FL_SUBSTRING | FL_IGNORECASE, PR_DISPLAY_NAME, &value};
    }
};

// What a step works on: table data, maybe with a sorted, restricted view.
struct Fixture {
    mapi::ComPtr<IMAPITableData> data;
    mapi::ComPtr<IMAPITable> view;
    Restriction most{"ER"};
    Restriction tenth{"müller"};

    explicit Fixture(ULONG rows) {
        Check(CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                          TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, g_columns.get(), data.put()),
              "CreateTable");
        for (ULONG i = 0; i < rows; ++i) {
            Check(PutRow(data.get(), i), "HrModifyRow");
        }
    }
    void OpenView() { Check(data->HrGetView(nullptr, nullptr, 0, view.put()), "HrGetView"); }
    void OpenSortedRestrictedView() {
        SizedSSortOrderSet<1> sort = {1, 0, 0, {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}}};
        Check(data->HrGetView(sort.get(), nullptr, 0, view.put()), "HrGetView");
        Check(view->Restrict(&most.res, 0), "Restrict");
    }
};

struct Step {
    const char* name;
    ULONG initialRows;  // 0: the table starts empty; 1: it starts with n rows
    std::function<void(Fixture&, ULONG)> prepare;
    std::function<void(Fixture&, ULONG)> run;
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"add", 0, [](Fixture&, ULONG) {},
         [](Fixture& f, ULONG n) {
             for (ULONG i = 0; i < n; ++i) {
                 Check(PutRow(f.data.get(), i), "HrModifyRow");
             }
         }},
        {"add-sorted-view", 0, [](Fixture& f, ULONG) { f.OpenSortedRestrictedView(); },
         [](Fixture& f, ULONG n) {
             for (ULONG i = 0; i < n; ++i) {
                 Check(PutRow(f.data.get(), i), "HrModifyRow");
             }
         }},
        {"delete", 1, [](Fixture&, ULONG) {},
         [](Fixture& f, ULONG n) {
             for (ULONG k = 0; k < n; ++k) {
                 Check(DeleteRow(f.data.get(), Scattered(k, n)), "delete");
             }
         }},
        {"delete-sorted-view", 1, [](Fixture& f, ULONG) { f.OpenSortedRestrictedView(); },
         [](Fixture& f, ULONG n) {
             for (ULONG k = 0; k < n; ++k) {
                 Check(DeleteRow(f.data.get(), Scattered(k, n)), "delete");
             }
         }},
        // Every row in one HrDeleteRows call, in scattered order.
        {"delete-all-listed", 1, [](Fixture& f, ULONG) { f.OpenSortedRestrictedView(); },
         [](Fixture& f, ULONG n) {
             std::vector<ULONG> keys(n);
             std::vector<SPropValue> values(n);
             LPVOID block = nullptr;
             Check(MAPIAllocateBuffer(CbNewSRowSet(n), &block), "MAPIAllocateBuffer");
             // The set alone is the block: its rows point at the vectors.
             mapi::MAPIBlock<void> owner(block);
             auto* set = static_cast<LPSRowSet>(block);
             set->cRows = n;
             for (ULONG k = 0; k < n; ++k) {
                 keys[k] = Scattered(k, n);
                 values[k].ulPropTag = PR_INSTANCE_KEY;
                 values[k].Value.bin = {sizeof(ULONG), reinterpret_cast<LPBYTE>(&keys[k])};
                 set->aRow[k] = SRow{0, 1, &values[k]};
             }
             ULONG deleted = 0;
             Check(f.data->HrDeleteRows(0, set, &deleted), "HrDeleteRows");
         }},
        // A change that keeps each row's place in the sorted view.
        {"modify-in-place-sorted-view", 1, [](Fixture& f, ULONG) { f.OpenSortedRestrictedView(); },
         [](Fixture& f, ULONG n) {
             for (ULONG k = 0; k < n; ++k) {
                 Check(PutRow(f.data.get(), Scattered(k, n), "", 1), "HrModifyRow");
             }
         }},
        // A change that moves each row within the sorted view.
        {"modify-moving-sorted-view", 1, [](Fixture& f, ULONG) { f.OpenSortedRestrictedView(); },
         [](Fixture& f, ULONG n) {
             for (ULONG k = 0; k < n; ++k) {
                 Check(PutRow(f.data.get(), Scattered(k, n), " changed"), "HrModifyRow");
             }
         }},
        {"restrict", 1, [](Fixture& f, ULONG) { f.OpenView(); },
         [](Fixture& f, ULONG) { Check(f.view->Restrict(&f.tenth.res, 0), "Restrict"); }},
        {"sort", 1, [](Fixture& f, ULONG) { f.OpenView(); },
         [](Fixture& f, ULONG) {
             SizedSSortOrderSet<1> sort = {1, 0, 0, {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}}};
             Check(f.view->SortTable(sort.get(), 0), "SortTable");
         }},
        // A bulk change rebuilds the view; one bookmark per hundred rows
        // is found again.
        {"rebuild-with-bookmarks", 1,
         [](Fixture& f, ULONG n) {
             f.OpenSortedRestrictedView();
             for (ULONG i = 0; i < n; i += 100) {
                 BOOKMARK mark = 0;
                 Check(f.view->SeekRow(BOOKMARK_BEGINNING, static_cast<LONG>(i / 2), nullptr),
                       "SeekRow");
                 Check(f.view->CreateBookmark(&mark), "CreateBookmark");
             }
         },
         [](Fixture& f, ULONG n) {
             // Nine rows in one call: more than the view is told one by one.
             std::vector<std::string> names;
             std::vector<ULONG> keys;
             std::vector<std::array<SPropValue, 2>> values;
             for (ULONG i = 0; i < 9; ++i) {
                 names.push_back("Neumann " + std::to_string(i));
                 keys.push_back(n + i);
             }
             LPVOID block = nullptr;
             Check(MAPIAllocateBuffer(CbNewSRowSet(9), &block), "MAPIAllocateBuffer");
             // The set alone is the block: its rows point at the vectors.
             mapi::MAPIBlock<void> owner(block);
             auto* set = static_cast<LPSRowSet>(block);
             values.resize(9);
             for (ULONG i = 0; i < 9; ++i) {
                 values[i][0].ulPropTag = PR_INSTANCE_KEY;
                 values[i][0].Value.bin = {sizeof(ULONG), reinterpret_cast<LPBYTE>(&keys[i])};
                 values[i][1].ulPropTag = PR_DISPLAY_NAME;
                 values[i][1].Value.lpszA = names[i].data();
                 set->aRow[i] = SRow{0, 2, values[i].data()};
             }
             set->cRows = 9;
             Check(f.data->HrModifyRows(0, set), "HrModifyRows");
         }},
        {"read-all", 1, [](Fixture& f, ULONG) { f.OpenView(); },
         [](Fixture& f, ULONG) {
             LPSRowSet rows = nullptr;
             Check(HrQueryAllRows(f.view.get(), nullptr, nullptr, nullptr, 0, &rows),
                   "HrQueryAllRows");
             FreeProws(rows);
         }},
    };
    return steps;
}

const Step* FindStep(const char* name) {
    for (const Step& step : Steps()) {
        if (std::strcmp(step.name, name) == 0) {
            return &step;
        }
    }
    return nullptr;
}

// The measured part of one step; callgrind collects inside it only.
__attribute__((noinline)) void RunMeasured(const Step& step, Fixture& fixture, ULONG n) {
    step.run(fixture, n);
}

void BM_Step(benchmark::State& state, const Step* step) {
    const auto n = static_cast<ULONG>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>(step->initialRows ? n : 0);
        step->prepare(*fixture, n);
        const unsigned long long before = g_allocations.load();
        state.ResumeTiming();
        RunMeasured(*step, *fixture, n);
        state.PauseTiming();
        state.counters["allocs/row"] =
            static_cast<double>(g_allocations.load() - before) / static_cast<double>(n);
        fixture.reset();
        state.ResumeTiming();
    }
    state.counters["ns/row"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int RunOne(const char* name, ULONG n) {
    const Step* step = FindStep(name);
    if (!step) {
        std::fprintf(stderr, "no step named %s\n", name);
        return 2;
    }
    Fixture fixture(step->initialRows ? n : 0);
    step->prepare(fixture, n);
    const unsigned long long before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    RunMeasured(*step, fixture, n);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%s rows=%lu ms=%.3f allocations=%llu\n", name, static_cast<unsigned long>(n),
                std::chrono::duration<double, std::milli>(elapsed).count(),
                g_allocations.load() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--step") == 0 && std::strcmp(argv[3], "--rows") == 0) {
        return RunOne(argv[2], static_cast<ULONG>(std::strtoul(argv[4], nullptr, 10)));
    }
    for (const Step& step : Steps()) {
        benchmark::RegisterBenchmark((std::string("BM_") + step.name).c_str(), BM_Step, &step)
            ->Arg(10000)
            ->Arg(100000)
            ->Arg(1000000)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
