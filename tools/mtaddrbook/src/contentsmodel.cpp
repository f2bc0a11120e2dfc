/*
 * Turns a MAPI table into a two-column Qt model. The constructor sets columns and order and fixes
 * the row count; data() and EntryId() then go through RowAt, which fetches a window of rows on
 * first use and keeps it in m_windows. FindName lets the table search and returns its position as
 * a model row, which works because both share one order. Searching and reading move the same table
 * cursor, so RowAt seeks from the beginning before it reads.
 */
#include "contentsmodel.h"

#include "addressbook.h"

#include "mapi/mapicode.h"
#include "mapi/mapiflags.h"
#include "mapi/mapitags.h"
#include "mapi/util.h"

namespace mtaddrbook {

ContentsModel::ContentsModel(IMAPITable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(mapi::ComPtr<IMAPITable>::AddRefOf(table)) {
    // PR_ENTRYID is not displayed; it is fetched along with the text so that EntryId() needs no
    // second query.
    static const SizedSPropTagArray<3> kColumns = {3,
                                                   {PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ENTRYID}};
    // One sort column, no categories and none expanded.
    SSortOrderSet sort{1, 0, 0, {{PR_DISPLAY_NAME, TABLE_SORT_ASCEND}}};
    ULONG count = 0;
    // Each step runs only if the one before succeeded. A failure leaves m_nRows at 0, and RowAt
    // then refuses every row before it touches the table.
    if (!m_table || FAILED(m_table->SetColumns(kColumns.get(), 0)) ||
        FAILED(m_table->SortTable(&sort, 0)) || FAILED(m_table->GetRowCount(0, &count))) {
        return;
    }
    m_nRows = static_cast<int>(count);
}

int ContentsModel::rowCount(const QModelIndex& parent) const {
    // A row has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_nRows;
}

int ContentsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

const ContentsModel::Row* ContentsModel::RowAt(int row) const {
    if (row < 0 || row >= m_nRows) {
        return nullptr;
    }
    // Integer division finds the window's first row: row 300 gives 300 / 256 * 256 = 256, the
    // window of rows 256 to 511.
    int first = row / kWindow * kWindow;
    auto it = m_windows.find(first);
    if (it == m_windows.end()) {
        std::vector<Row> rows;
        LONG sought = 0;
        LPSRowSet set = nullptr;
        if (SUCCEEDED(m_table->SeekRow(BOOKMARK_BEGINNING, first, &sought)) &&
            SUCCEEDED(m_table->QueryRows(kWindow, 0, &set))) {
            for (ULONG r = 0; r < set->cRows; ++r) {
                const SRow& source = set->aRow[r];
                const SPropValue* id = PpropFindProp(source.lpProps, source.cValues, PR_ENTRYID);
                // The identifier is binary and may contain zero bytes, so it is copied by length.
                rows.push_back(Row{
                    mtab::TextIn(source, PR_DISPLAY_NAME), mtab::TextIn(source, PR_EMAIL_ADDRESS),
                    id ? std::string(reinterpret_cast<char*>(id->Value.bin.lpb), id->Value.bin.cb)
                       : std::string()});
            }
        }
        FreeProws(set);
        // A failed read is stored as an empty window, so its rows stay blank and the table isn't
        // asked again at each repaint.
        it = m_windows.emplace(first, std::move(rows)).first;
    }
    std::size_t offset = static_cast<std::size_t>(row - first);
    // A window may hold fewer rows than asked for. The pointer stays valid later, since a map
    // doesn't move its elements and no window is removed.
    return offset < it->second.size() ? &it->second[offset] : nullptr;
}

QVariant ContentsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    const Row* row = RowAt(index.row());
    if (row == nullptr) {
        return {};
    }
    return QString::fromStdString(index.column() == 0 ? row->strName : row->strAddress);
}

QVariant ContentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("E-mail Address");
}

std::string ContentsModel::EntryId(int row) const {
    const Row* found = RowAt(row);
    return found ? found->entryId : std::string();
}

int ContentsModel::FindName(const std::string& text) const {
    // With names in ascending order, the first row that is greater or equal is the first at or
    // after the text.
    mtab::TextRestriction restriction(RELOP_GE, PR_DISPLAY_NAME, text);
    if (FAILED(m_table->FindRow(restriction.get(), BOOKMARK_BEGINNING, 0))) {
        return -1;
    }
    ULONG row = 0, numerator = 0, denominator = 0;
    // FindRow leaves the cursor on the row it found, so the position is that row's number, counted
    // from 0.
    if (FAILED(m_table->QueryPosition(&row, &numerator, &denominator))) {
        return -1;
    }
    return static_cast<int>(row);
}

}  // namespace mtaddrbook
