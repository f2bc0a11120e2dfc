// The administrator's pages on large profiles: the containers page's first
// show and rebuild (5,000 and 50,000 items, and the scheme's maximum of 255
// levels x 256 items), a rename among 255 siblings, the removal of a
// subtree of 4,000 of 5,000 items, and header clicks on a join list of
// 2,000 joins and a mapping list of 38. Each is set beside the simple form
// it replaced (a scan of every record per tree item, one reindex per
// removed record, a linear search per join comparison), run in the same
// program.
//
// The benchmarks run inside the real program's main sheet, on the
// offscreen platform:  QT_QPA_PLATFORM=offscreen admin_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "AdminApp.h"
#include "ContsDistListsPage.h"
#include "MainSheet.h"
#include "MapPropertiesPage.h"
#include "mtprof32/DataManager.h"
#include "resource.h"
#include "ui/property_sheet.h"
#include "ui/testing.h"

namespace {

constexpr int kPerLevel = 250;

CDataManager& Model() {
    return theApp.m_DataManager;
}
CMainSheet& Sheet() {
    return *theApp.m_pMainSheet;
}

// `items` items below the root, 250 per level: item n of level L hangs
// below item (n * 7) % 250 of level L - 1, so parents have scattered
// children.
void FillTree(int items) {
    Model().CleanContainers();
    Model().AddContainer(new CContExp(0, 0, "root", ""));
    for (int i = 0; i < items; ++i) {
        const auto level = static_cast<std::uint32_t>(1 + i / kPerLevel);
        const auto n = static_cast<std::uint32_t>(i % kPerLevel);
        const std::uint32_t parent = level == 1 ? 0 : (n * 7) % kPerLevel;
        Model().AddContainer(new CContExp((parent << 16) | (n << 8) | level, i % 5 == 0 ? 1 : 0,
                                          "item " + std::to_string(i), ""));
    }
}

// 255 levels of 256 items, each item below a scattered parent.
void FillMaximum() {
    Model().CleanContainers();
    Model().AddContainer(new CContExp(0, 0, "root", ""));
    for (std::uint32_t level = 1; level <= 255; ++level) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t parent = level == 1 ? 0 : (n * 7) % 256;
            Model().AddContainer(new CContExp((parent << 16) | (n << 8) | level, 0,
                                              "item " + std::to_string(n), ""));
        }
    }
}

// 5,000 items of which 4,001 are item A (0x1) and its descendants: levels 2
// to 17 hold 250 each below A; item B (0x101) carries a chain of number 250
// down to level 17, below which levels 18 to 20 hang; level 1 holds the
// rest.
void FillRemovalTree() {
    Model().CleanContainers();
    Model().AddContainer(new CContExp(0, 0, "root", ""));
    Model().AddContainer(new CContExp(0x1, 0, "A", ""));
    Model().AddContainer(new CContExp(0x101, 0, "B", ""));
    for (std::uint32_t level = 2; level <= 17; ++level) {
        for (std::uint32_t n = 0; n < kPerLevel; ++n) {
            const std::uint32_t parent = level == 2 ? 0 : (n * 7) % kPerLevel;
            Model().AddContainer(new CContExp((parent << 16) | (n << 8) | level, 0, "a", ""));
        }
        const std::uint32_t chainParent = level == 2 ? 1 : 250;
        Model().AddContainer(new CContExp((chainParent << 16) | (250u << 8) | level, 0, "b", ""));
    }
    for (std::uint32_t level = 18; level <= 20; ++level) {
        for (std::uint32_t n = 0; n < kPerLevel; ++n) {
            const std::uint32_t parent = level == 18 ? 250 : (n * 7) % kPerLevel;
            Model().AddContainer(new CContExp((parent << 16) | (n << 8) | level, 0, "c", ""));
        }
    }
    for (std::uint32_t n = 2; Model().m_Containers.GetSize() < 5001; ++n) {
        Model().AddContainer(new CContExp((n << 8) | 1, 0, "d", ""));
    }
}

CContsDistListsPage& ContainersPage() {
    return Sheet().m_ContsDistListsPage;
}

// The page shows a new model: what New and Open do after reading it.
void Rebuild() {
    ContainersPage().ResetContents();
    ContainersPage().RebuildTree();
}

void BM_RebuildAfterOpen(benchmark::State& state) {
    FillTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Rebuild();
    }
    state.counters["items"] = static_cast<double>(ContainersPage().m_Tree.GetCount());
}
BENCHMARK(BM_RebuildAfterOpen)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_RebuildMaximum(benchmark::State& state) {
    FillMaximum();
    for (auto _ : state) {
        Rebuild();
    }
    state.counters["items"] = static_cast<double>(ContainersPage().m_Tree.GetCount());
}
BENCHMARK(BM_RebuildMaximum)->Unit(benchmark::kMillisecond)->Iterations(3);

// The simple walk the one-pass grouping replaced: every record is looked
// at for every item inserted.
void InsertChildrenByScan(CTreeCtrl& tree, HTREEITEM parent, std::uint32_t id) {
    const unsigned level = (id & 0xFF) + 1;
    const unsigned number = (id >> 8) & 0xFF;
    for (const CContExp* record : Model().m_Containers) {
        const std::uint32_t child = record->m_ulContainerId;
        if ((child & 0xFF) == level && ((child >> 16) & 0xFF) == number) {
            HTREEITEM item = tree.InsertItem(record->m_strName, record->m_nType + 1,
                                             record->m_nType + 1, parent, TVI_LAST);
            tree.SetItemData(item, child);
            tree.SetItemState(item, TVIS_EXPANDED, TVIS_EXPANDED);
            InsertChildrenByScan(tree, item, child);
        }
    }
}

void BM_RebuildByScanPerItem(benchmark::State& state) {
    FillTree(static_cast<int>(state.range(0)));
    CTreeCtrl& tree = ContainersPage().m_Tree;
    for (auto _ : state) {
        tree.DeleteAllItems();
        HTREEITEM root = tree.InsertItem("root", 0, 0);
        tree.SetItemData(root, 0);
        InsertChildrenByScan(tree, root, 0);
    }
    state.counters["items"] = static_cast<double>(tree.GetCount());
}
BENCHMARK(BM_RebuildByScanPerItem)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first show: a sheet of its own whose only page is a new containers
// page, from DoModal until the sheet is on screen.
void BM_FirstShow(benchmark::State& state) {
    FillTree(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CContsDistListsPage page;
        CPropertySheet sheet("first show");
        sheet.AddPage(&page);
        auto start = std::chrono::steady_clock::now();
        double seconds = 0;
        int items = 0;
        ui::testing::ExpectModal([&](ui::testing::Modal& modal) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            items = page.m_Tree.GetCount();
            modal.Close();
        });
        sheet.DoModal();
        state.SetIterationTime(seconds);
        state.counters["items"] = items;
    }
}
BENCHMARK(BM_FirstShow)
    ->Arg(5000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A rename among 255 siblings: the end of the edit stores the name and
// sorts the siblings.
void BM_RenameAmong255(benchmark::State& state) {
    Model().CleanContainers();
    Model().AddContainer(new CContExp(0, 0, "root", ""));
    for (std::uint32_t n = 0; n < 255; ++n) {
        Model().AddContainer(new CContExp((n << 8) | 1, 0, "item " + std::to_string(n), ""));
    }
    Rebuild();
    CTreeCtrl& tree = ContainersPage().m_Tree;
    HTREEITEM item = tree.GetChildItem(tree.GetRootItem());
    int round = 0;
    for (auto _ : state) {
        const std::string name = "renamed " + std::to_string(round++ % 1000);
        NMTVDISPINFO info;
        info.hdr.pWndFrom = &tree;
        info.hdr.idFrom = IDC_CONTAINER_TREE;
        info.hdr.code = TVN_ENDLABELEDIT;
        info.item.hItem = item;
        info.item.pszText = name.c_str();
        ContainersPage().SendNotify(&info.hdr);
    }
}
BENCHMARK(BM_RenameAmong255)->Unit(benchmark::kMillisecond);

void BM_RemoveSubtree4000Of5000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FillRemovalTree();
        Rebuild();
        CTreeCtrl& tree = ContainersPage().m_Tree;
        HTREEITEM a = nullptr;
        for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item != nullptr;
             item = tree.GetNextSiblingItem(item)) {
            if (tree.GetItemData(item) == 0x1) {
                a = item;
            }
        }
        tree.SelectItem(a);
        state.ResumeTiming();
        bool removedAny = false;
        ContainersPage().RemoveSubtree(a, removedAny);
        benchmark::DoNotOptimize(removedAny);
    }
    state.counters["left"] = static_cast<double>(Model().m_Containers.GetSize());
}
BENCHMARK(BM_RemoveSubtree4000Of5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The model alone: one batch removal against one RemoveContainer (and one
// reindex) per record, children first.
std::vector<std::uint32_t> SubtreeOfA() {
    std::vector<std::uint32_t> ids;
    for (const CContExp* record : Model().m_Containers) {
        const std::uint32_t id = record->m_ulContainerId;
        if (id != 0 && id != 0x101 && (id & 0xFF) <= 17 && ((id >> 8) & 0xFF) != 250 &&
            (id & 0xFF) >= 2) {
            ids.push_back(id);
        }
    }
    std::reverse(ids.begin(), ids.end());
    ids.push_back(0x1);
    return ids;
}

void BM_ModelRemoveBatch(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FillRemovalTree();
        const std::vector<std::uint32_t> ids = SubtreeOfA();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Model().RemoveContainers(ids));
    }
}
BENCHMARK(BM_ModelRemoveBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ModelRemoveOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        FillRemovalTree();
        const std::vector<std::uint32_t> ids = SubtreeOfA();
        state.ResumeTiming();
        for (std::uint32_t id : ids) {
            benchmark::DoNotOptimize(Model().RemoveContainer(id));
        }
    }
}
BENCHMARK(BM_ModelRemoveOneByOne)->Unit(benchmark::kMillisecond)->Iterations(5);

CMapPropertiesPage& MapPage() {
    return Sheet().m_MapPropertiesPage;
}

void FillJoins(int count) {
    Model().CleanJoins();
    for (int i = 0; i < count; ++i) {
        std::string left = "t" + std::to_string((i * 7919) % count) + ".a";
        std::string right = "u" + std::to_string((i * 104729) % count) + ".b";
        std::string op = i % 2 ? "=" : "<>";
        Model().AddJoin(new CJoinExp(left, right, op));
    }
}

void BM_JoinHeaderClick2000(benchmark::State& state) {
    FillJoins(2000);
    MapPage().RefreshFromProfile();
    int column = 0;
    for (auto _ : state) {
        ui::testing::ClickListHeader(MapPage().m_lcJoins, column++ % 3);
    }
}
BENCHMARK(BM_JoinHeaderClick2000)->Unit(benchmark::kMillisecond);

// The comparison the one-pass lookup replaced: each side found by a
// linear search of the join list.
int CompareByLinearSearch(LPARAM first, LPARAM second, LPARAM column) {
    const CDataManager& model = Model();
    const CJoinExp* a = model.m_Joins[model.FindJoinEntry(static_cast<JoinHandle>(first))];
    const CJoinExp* b = model.m_Joins[model.FindJoinEntry(static_cast<JoinHandle>(second))];
    auto text = [column](const CJoinExp* join) -> const std::string& {
        return column == 0 ? join->m_strLeft
                           : (column == 1 ? join->m_strOperator : join->m_strRight);
    };
    return text(a).compare(text(b));
}

void BM_JoinSortByLinearSearch2000(benchmark::State& state) {
    FillJoins(2000);
    MapPage().RefreshFromProfile();
    int column = 0;
    for (auto _ : state) {
        MapPage().m_lcJoins.SortItems(CompareByLinearSearch, static_cast<DWORD_PTR>(column++ % 3));
    }
}
BENCHMARK(BM_JoinSortByLinearSearch2000)->Unit(benchmark::kMillisecond);

void BM_MappingHeaderClick38(benchmark::State& state) {
    Model().CleanPropsMap();
    for (std::int16_t id = 138; id >= 101; --id) {
        Model().AddPropToMap(new CPropExp(id, 0x3A00001E, "rule " + std::to_string(id * 37 % 101)));
    }
    MapPage().RefreshFromProfile();
    int column = 0;
    for (auto _ : state) {
        ui::testing::ClickListHeader(MapPage().m_lcMappings, column++ % 2);
    }
}
BENCHMARK(BM_MappingHeaderClick38)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ui::testing::SetStrict(true);
    int result = 0;
    // The benchmarks run while the main sheet shows, with every page built.
    ui::testing::ExpectModal([&](ui::testing::Modal& sheet) {
        CMainSheet& mainSheet = Sheet();
        QTest::qWait(100);
        mainSheet.m_DataSrcPage.m_editProfile.SetWindowText("bench.mtp");
        mainSheet.m_DataSrcPage.m_editAlias.SetWindowText("bench");
        mainSheet.SetActivePage(1);
        mainSheet.SetActivePage(2);
        benchmark::RunSpecifiedBenchmarks();
        mainSheet.ClearModified();
        sheet.Close();
    });
    ui::testing::ExpectModal(
        [](ui::testing::Modal& splash) { QTest::keyClick(splash.Widget(), Qt::Key_Space); });
    theApp.InitInstance();
    benchmark::Shutdown();
    return result;
}
