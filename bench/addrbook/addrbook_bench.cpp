// addrbook_bench PROFILE CONTAINER NAME: the address-book window over the
// container, on Qt's offscreen platform, and the container's own details
// sheet (its member list). Prints one line per figure, in seconds:
//   first-rows  the contents table open until the members view has painted
//               its first rows
//   switch      choosing the container in the drop-down until its first
//               rows are painted (opening the container and its table too)
//   type-name   the slowest keystroke of NAME typed into the box, until the
//               row is selected and painted
//   details     Details on the container until the sheet has painted its
//               first members
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "addressbookwindow.h"
#include "contentsmodel.h"
#include "failure.h"
#include "uirenderer/qtrenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "addrbook_bench: %s\n", what.c_str());
    return 1;
}

// The first row a list view in the modal window shows, "" when there is
// none yet.
QString FirstListed(QWidget* modal) {
    for (QListView* list : modal->findChildren<QListView*>()) {
        if (list->isVisible() && list->model() && list->model()->rowCount() > 0) {
            return list->model()->index(0, 0).data().toString();
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: addrbook_bench PROFILE CONTAINER NAME\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    mapi::RegisterQtRenderer();
    const std::string profile = argv[1];
    const std::string wanted = argv[2];
    const QString name = QString::fromUtf8(argv[3]);

    // A second session of its own for the details and the bare model, so the
    // window's stays as a user's would be.
    mtab::AddressBook book;
    std::vector<mtab::ContainerRow> hierarchy;
    if (mtab::Result failure = book.Open(profile)) {
        return Fail(failure->strWhat + ": " + mtab::CodeName(failure->hr));
    }
    if (mtab::Result failure = book.Hierarchy(&hierarchy)) {
        return Fail(failure->strWhat + ": " + mtab::CodeName(failure->hr));
    }
    auto found = std::find_if(hierarchy.begin(), hierarchy.end(),
                              [&](const mtab::ContainerRow& row) { return row.strName == wanted; });
    if (found == hierarchy.end()) {
        return Fail("no container " + wanted);
    }
    const int index = static_cast<int>(found - hierarchy.begin());

    mapi::ComPtr<IABContainer> container;
    mapi::ComPtr<IMAPITable> table;
    if (book.OpenContainer(found->entryId, &container) ||
        FAILED(container->GetContentsTable(0, table.put()))) {
        return Fail("cannot open the contents of " + wanted);
    }
    {
        Clock::time_point start = Clock::now();
        mtaddrbook::ContentsModel model(table.get());
        QTableView view;
        view.setModel(&model);
        view.resize(640, 360);
        view.show();
        view.grab();
        double seconds = Since(start);
        std::printf("first-rows %.6f  %d rows, first \"%s\"\n", seconds, model.rowCount(),
                    model.data(model.index(0, 0)).toString().toUtf8().constData());
    }

    auto windowBook = std::make_unique<mtab::AddressBook>();
    if (mtab::Result failure = windowBook->Open(profile)) {
        return Fail(failure->strWhat + ": " + mtab::CodeName(failure->hr));
    }
    mtaddrbook::AddressBookWindow window(std::move(windowBook));
    window.show();
    window.grab();
    {
        Clock::time_point start = Clock::now();
        window.Containers()->setCurrentIndex(index);
        window.grab();
        std::printf("switch %.6f  %d rows\n", Since(start), window.Model()->rowCount());
    }
    {
        double slowest = 0;
        for (QChar c : name) {
            Clock::time_point start = Clock::now();
            QTest::keyClicks(window.TypeName(), QString(c));
            window.grab();
            slowest = std::max(slowest, Since(start));
        }
        QModelIndexList rows = window.Members()->selectionModel()->selectedRows();
        std::printf("type-name %.6f  selected \"%s\" (row %d)\n", slowest,
                    rows.isEmpty() ? "" : rows.front().data().toString().toUtf8().constData(),
                    rows.isEmpty() ? -1 : rows.front().row());
    }

    double details = -1;
    QString first;
    Clock::time_point start;
    // Polls until the sheet is up, paints it, reads its first member and
    // closes it.
    std::function<void()> watch = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(0, watch);
            return;
        }
        modal->grab();
        first = FirstListed(modal);
        details = Since(start);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    };
    QTimer::singleShot(0, watch);
    ULONG_PTR ui = reinterpret_cast<ULONG_PTR>(&window);
    start = Clock::now();
    HRESULT hr = book.Book()->Details(
        &ui, nullptr, nullptr, static_cast<ULONG>(found->entryId.size()),
        reinterpret_cast<LPENTRYID>(found->entryId.data()), nullptr, nullptr, nullptr, 0);
    if (FAILED(hr) || details < 0) {
        return Fail("Details failed: " + mtab::CodeName(hr));
    }
    std::printf("details %.6f  first member \"%s\"\n", details, first.toUtf8().constData());
    return 0;
}
