// A Qt list model over a MAPI contents table: name and address of each
// row, read in windows of QueryRows as the view asks for them (a window is
// kept once read). The table is sorted by display name.
//
// The model holds one reference to the table. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <string>
#include <vector>

#include "mapi/comptr.h"
#include "mapi/interfaces.h"

namespace mtaddrbook {

class ContentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Sorts the table by PR_DISPLAY_NAME and counts its rows. The model
    // stays empty when the table fails.
    explicit ContentsModel(IMAPITable* table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The entry identifier of row, "" when it cannot be read.
    std::string EntryId(int row) const;
    // The first row whose name sorts at or after text, ignoring case
    // (FindRow); -1 when none does.
    int FindName(const std::string& text) const;

    static constexpr int kWindow = 256;

private:
    struct Row {
        std::string strName;
        std::string strAddress;
        std::string entryId;
    };
    const Row* RowAt(int row) const;

    mapi::ComPtr<IMAPITable> m_table;
    int m_nRows = 0;
    mutable std::map<int, std::vector<Row>> m_windows;  // by first row
};

}  // namespace mtaddrbook
