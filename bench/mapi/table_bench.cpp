// Building table data with HrModifyRow, opening a view, restricting by a
// substring, sorting and reading every row, at 10,000 and 100,000 rows.
// Each step should grow about tenfold between the two sizes (n log n for
// the sort).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/util.h"

namespace {

const char* const kSurnames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber",
                                 "Meyer",  "Wagner",  "Becker",    "Schulz",  "Hoffmann"};

SizedSPropTagArray<4> g_columns = {4,
                                   {PR_INSTANCE_KEY, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_DEPTH}};

HRESULT PutRow(IMAPITableData* data, ULONG i, const char* suffix) {
    std::string name = std::string(kSurnames[(i * 7) % 10]) + " " + std::to_string(i) + suffix;
    std::string email = "person" + std::to_string(i) + "@example.org";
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

mapi::ComPtr<IMAPITableData> Build(ULONG n) {
    mapi::ComPtr<IMAPITableData> data;
    CreateTable(nullptr, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, nullptr,
                TBLTYPE_DYNAMIC, PR_INSTANCE_KEY, g_columns.get(), data.put());
    for (ULONG i = 0; i < n; ++i) PutRow(data.get(), i, "");
    return data;
}

// One table per size, built once for the steps that only read it.
IMAPITableData* Shared(ULONG n) {
    static std::map<ULONG, mapi::ComPtr<IMAPITableData>> g_tables;
    auto& data = g_tables[n];
    if (!data)
        data = Build(n);
    return data.get();
}

SRestriction SubstringRestriction(SPropValue* value) {
    value->ulPropTag = PR_DISPLAY_NAME;
    value->Value.lpszA = const_cast<char*>("müller");
    SRestriction res{};
    res.rt = RES_CONTENT;
    res.res.resContent = {FL_SUBSTRING | FL_IGNORECASE, PR_DISPLAY_NAME, value};
    return res;
}

void BM_BuildWithModifyRow(benchmark::State& state) {
    const auto n = static_cast<ULONG>(state.range(0));
    for (auto _ : state) {
        auto data = Build(n);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_OpenView(benchmark::State& state) {
    IMAPITableData* data = Shared(static_cast<ULONG>(state.range(0)));
    for (auto _ : state) {
        mapi::ComPtr<IMAPITable> view;
        data->HrGetView(nullptr, nullptr, 0, view.put());
        benchmark::DoNotOptimize(view.get());
    }
}

void BM_RestrictSubstring(benchmark::State& state) {
    IMAPITableData* data = Shared(static_cast<ULONG>(state.range(0)));
    mapi::ComPtr<IMAPITable> view;
    data->HrGetView(nullptr, nullptr, 0, view.put());
    SPropValue value;
    SRestriction res = SubstringRestriction(&value);
    ULONG count = 0;
    for (auto _ : state) {
        view->Restrict(&res, 0);
        view->GetRowCount(0, &count);
    }
    state.counters["rows"] = count;
}

void BM_SortByName(benchmark::State& state) {
    IMAPITableData* data = Shared(static_cast<ULONG>(state.range(0)));
    mapi::ComPtr<IMAPITable> view;
    data->HrGetView(nullptr, nullptr, 0, view.put());
    SizedSSortOrderSet<1> sort = {1, 0, 0, {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}}};
    for (auto _ : state) view->SortTable(sort.get(), 0);
}

void BM_ReadAllRows(benchmark::State& state) {
    IMAPITableData* data = Shared(static_cast<ULONG>(state.range(0)));
    mapi::ComPtr<IMAPITable> view;
    data->HrGetView(nullptr, nullptr, 0, view.put());
    for (auto _ : state) {
        LPSRowSet rows = nullptr;
        HrQueryAllRows(view.get(), nullptr, nullptr, nullptr, 0, &rows);
        benchmark::DoNotOptimize(rows);
        FreeProws(rows);
    }
}

// Replacing rows while a sorted, restricted view is open: the view moves
// each changed row by binary search, not by a scan.
void BM_ModifyWithOpenView(benchmark::State& state) {
    const auto n = static_cast<ULONG>(state.range(0));
    auto data = Build(n);
    mapi::ComPtr<IMAPITable> view;
    SizedSSortOrderSet<1> sort = {1, 0, 0, {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}}};
    data->HrGetView(sort.get(), nullptr, 0, view.put());
    SPropValue value;
    SRestriction res = SubstringRestriction(&value);
    view->Restrict(&res, 0);
    ULONG i = 0;
    for (auto _ : state) {
        PutRow(data.get(), (i * 7919) % n, " changed");
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_BuildWithModifyRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestrictSubstring)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifyWithOpenView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
