/*
 * Builds the window's widgets, reads the hierarchy once and puts a new contents model under the
 * table whenever another container is chosen. A position in the drop-down is also the index into
 * m_hierarchy, so both must keep the same order and length. Typing and Details work on the current
 * model and the table's selection. Failures are kept in m_strError for the caller to read; no
 * message box is shown.
 */
#include "addressbookwindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "contentsmodel.h"
#include "mapi/mapicode.h"

namespace mtaddrbook {

AddressBookWindow::AddressBookWindow(std::unique_ptr<mtab::AddressBook> book, QWidget* parent)
    : QWidget(parent), m_book(std::move(book)) {
    setWindowTitle(QStringLiteral("Address Book"));
    m_containers = new QComboBox(this);
    m_typeName = new QLineEdit(this);
    m_typeName->setPlaceholderText(QStringLiteral("Type a name"));
    m_members = new QTableView(this);
    m_members->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_members->setSelectionMode(QAbstractItemView::SingleSelection);
    m_members->verticalHeader()->hide();
    m_members->horizontalHeader()->setStretchLastSection(true);
    m_members->setWordWrap(false);
    m_members->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_details = new QPushButton(QStringLiteral("&Details"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);

    auto* typeLabel = new QLabel(QStringLiteral("Type &name:"), this);
    typeLabel->setBuddy(m_typeName);
    auto* fromLabel = new QLabel(QStringLiteral("Show names &from:"), this);
    fromLabel->setBuddy(m_containers);
    auto* top = new QHBoxLayout;
    top->addWidget(typeLabel);
    top->addWidget(m_typeName, 1);
    top->addWidget(fromLabel);
    top->addWidget(m_containers, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_details);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_members, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    // A failure doesn't stop the construction: the window still opens, with the rows that were
    // read, if there are any.
    if (mtab::Result failure = m_book->Hierarchy(&m_hierarchy)) {
        m_strError = failure->strWhat + ": " + mtab::CodeName(failure->hr);
    }
    for (const mtab::ContainerRow& row : m_hierarchy) {
        // Two spaces per level, so depth 2 is indented by four. A negative depth counts as 0.
        m_containers->addItem(QString(2 * std::max<LONG>(row.lDepth, 0), QLatin1Char(' ')) +
                              QString::fromStdString(row.strName));
    }
    // Connected after the items are added: the first addItem makes item 0 current and would
    // otherwise already call ShowContainer, which is called explicitly below.
    connect(m_containers, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &AddressBookWindow::ShowContainer);
    // textEdited reports the user's edits and not setText or clear, so changing the box from code
    // leaves the selection alone.
    connect(m_typeName, &QLineEdit::textEdited, this, &AddressBookWindow::SelectTypedName);
    connect(m_details, &QPushButton::clicked, this, &AddressBookWindow::ShowDetails);
    connect(m_members, &QTableView::doubleClicked, this, &AddressBookWindow::ShowDetails);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    if (!m_hierarchy.empty()) {
        ShowContainer(0);
    }
}

// The members, m_model among them, are destroyed before QWidget deletes its child widgets, so the
// view lets go of the model first.
AddressBookWindow::~AddressBookWindow() {
    m_members->setModel(nullptr);
}

void AddressBookWindow::ShowContainer(int index) {
    // QComboBox reports -1 when no item is current.
    if (index < 0 || static_cast<std::size_t>(index) >= m_hierarchy.size()) {
        return;
    }
    mapi::ComPtr<IABContainer> container;
    mapi::ComPtr<IMAPITable> table;
    // Stays in place when OpenContainer fails, so that case is reported too. The table is then
    // null, which gives an empty model.
    HRESULT hr = MAPI_E_CALL_FAILED;
    if (!m_book->OpenContainer(m_hierarchy[index].entryId, &container)) {
        hr = container->GetContentsTable(0, table.put());
    }
    auto model = std::make_unique<ContentsModel>(table.get());
    // The view takes no ownership. It moves to the new model before the assignment below destroys
    // the old one.
    m_members->setModel(model.get());
    m_model = std::move(model);
    // Has to follow setModel, as the header has no sections until a model supplies columns.
    m_members->horizontalHeader()->resizeSection(0, width() / 3);
    m_strError = FAILED(hr) ? "cannot read the contents: " + mtab::CodeName(hr) : "";
    // With a first row selected, Details has a member to show at once.
    if (m_model->rowCount() > 0) {
        m_members->selectRow(0);
    }
}

// When no name sorts at or after the text, the selection stays where it was.
void AddressBookWindow::SelectTypedName(const QString& text) {
    if (!m_model || text.isEmpty()) {
        return;
    }
    int row = m_model->FindName(text.toStdString());
    if (row >= 0) {
        m_members->selectRow(row);
        m_members->scrollTo(m_model->index(row, 0));
    }
}

void AddressBookWindow::ShowDetails() {
    if (!m_model) {
        return;
    }
    // A view without a model has no selection model, hence the check of m_model above.
    QModelIndexList rows = m_members->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    std::string id = m_model->EntryId(rows.front().row());
    if (id.empty()) {
        return;
    }
    // Details takes the address of a parent window handle; this window's own address fills that
    // role. The local id must live until the call returns, because Details gets a pointer into it.
    ULONG_PTR ui = reinterpret_cast<ULONG_PTR>(this);
    HRESULT hr = m_book->Book()->Details(&ui, nullptr, nullptr, static_cast<ULONG>(id.size()),
                                         reinterpret_cast<LPENTRYID>(id.data()), nullptr, nullptr,
                                         nullptr, 0);
    m_strError = FAILED(hr) ? "cannot show the details: " + mtab::CodeName(hr) : "";
}

}  // namespace mtaddrbook
