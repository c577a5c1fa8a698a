#pragma once

#include "search/ValueList.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv::common {
class DBLookupComboBox;
}
namespace kv::data {
class TProgramDataForm;
}

namespace kv::search {

// "Load Values": collects the value of an advanced search row, record IDs
// chosen from the attribute's rows or dates. The opener sets DateMode or
// calls BindValueLookup, sets AllowMany, calls LoadValueList with the row's
// value, shows it modally and reads ValueListResult. There is no Cancel:
// what the list holds when it closes is the result.
class TLoadValuesForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoadValuesForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);

    bool DateMode = false;
    bool AllowMany = false;

    // Lookup mode: the lookup box offers the rows of the attribute (a label
    // of SearchAttributeMap).
    void BindValueLookup(const QString& attribute);
    // Adds the row with this ID as "ID,shown text".
    void AddLookupEntry(const QString& idText);
    // Fills the list from a row's value text; a value of the wrong form is
    // refused with a message and the list stays empty.
    void LoadValueList(const QString& valueText);
    QString ValueListResult() const { return m_entries.result(); }

    void FormActivate();
    void DateBtnClick();
    void AddBtnClick();
    void DeleteBtnClick();

    QListWidget* ValuesList;
    QLineEdit* DateEdit;
    QPushButton* DateBtn;
    common::DBLookupComboBox* DBlookupComboBox1;
    QPushButton* AddBtn;
    QPushButton* DeleteBtn;
    QPushButton* HelpBtn;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The opener sets the modes on the window; the entries follow them.
    void takeModes();
    void showEntries(int selected);

    data::TProgramDataForm& m_dm;
    ValueListEntries m_entries;
};

}  // namespace kv::search
