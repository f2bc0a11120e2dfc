// The address-book window: a drop-down of the containers (indented by
// depth), the members of the chosen one, a box that selects the first
// member at or after the typed name, Details (through the current
// renderer) and Close.
//
// The window keeps the address book it is given for its life. GUI thread
// only.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "addressbook.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace mtaddrbook {

class ContentsModel;

class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the hierarchy and shows the first container.
    explicit AddressBookWindow(std::unique_ptr<mtab::AddressBook> book, QWidget* parent = nullptr);
    ~AddressBookWindow() override;

    QComboBox* Containers() const { return m_containers; }
    QTableView* Members() const { return m_members; }
    QLineEdit* TypeName() const { return m_typeName; }
    QPushButton* DetailsButton() const { return m_details; }
    ContentsModel* Model() const { return m_model.get(); }
    // What went wrong reading the address book, "" when nothing did.
    const std::string& LastError() const { return m_strError; }

public slots:
    void ShowContainer(int index);
    void SelectTypedName(const QString& text);
    void ShowDetails();

private:
    std::unique_ptr<mtab::AddressBook> m_book;
    std::vector<mtab::ContainerRow> m_hierarchy;
    std::unique_ptr<ContentsModel> m_model;
    std::string m_strError;
    QComboBox* m_containers;
    QLineEdit* m_typeName;
    QTableView* m_members;
    QPushButton* m_details;
};

}  // namespace mtaddrbook
