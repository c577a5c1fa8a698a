#pragma once

#include "search/BasicSearch.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace kv::common {
class DBLookupComboBox;
}
namespace kv::reference {
class ListAllRowsScope;
}

namespace kv::search {

class SearchTypeFilterScope;

// The browse button beside a value box: the editor of the attribute, and on
// Yes to its question the box shows the picked row. The picked ID, or
// nothing when the value stays.
std::optional<qint64> PickAttributeValue(data::TProgramDataForm& dm, const QString& label,
                                         common::DBLookupComboBox& box, QWidget* owner = nullptr);

// The basic search: one attribute, one of its rows and (in the slide show
// mode) the order. The opener sets the mode, shows it modally and, after
// OK, reads fieldText, valueText and orderText for FindPicturesByValue.
// While it is open SearchTable offers only the "Basic" saved searches, and
// the value box offers every sub-category and storage location.
class TBasicSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TBasicSearchForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);
    ~TBasicSearchForm() override;

    void setMode(BasicSearchMode mode);
    BasicSearchMode mode() const { return m_mode; }

    void ItemChange(int index);
    // The value box's list closed or the box was left.
    void ValueExit();
    void BrowseClick();
    virtual void ActionClick();
    virtual void LoadClick();
    void SaveClick();
    void ReplaceClick();

    QString fieldText() const { return m_choice.fieldText(); }
    QString valueText() const { return m_choice.valueText(); }
    QString orderText() const { return m_choice.orderText(); }
    const BasicSearchChoice& choice() const { return m_choice; }

    QComboBox* itemBox() const { return m_item; }
    common::DBLookupComboBox* valueBox() const { return m_value; }
    QComboBox* sortBox() const { return m_sort; }
    QPushButton* browseButton() const { return m_browse; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* helpButton() const { return m_help; }

protected:
    // A twin window on the same choice: its own position key; the saved
    // searches filtered to "Basic" for the window's life or not at all.
    struct Twin {
        const char* objectName;
        const char* positionKey;
        bool filterSavedSearches;
    };
    TBasicSearchForm(data::TProgramDataForm& dm, QWidget* parent, const Twin& twin);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs after the buttons were set from the choice (a twin follows the
    // choice there).
    virtual void choiceShown() {}
    QGridLayout* grid() const { return m_grid; }
    data::TProgramDataForm& dataModule() const { return m_dm; }
    QLabel* sortLabel() const { return m_sortLabel; }

private:
    void rebindValueBox();
    void showChoice();
    void showButtons();
    void valueChosen(int index);

    data::TProgramDataForm& m_dm;
    BasicSearchMode m_mode = BasicSearchMode::Search;
    BasicSearchChoice m_choice;
    std::unique_ptr<SearchTypeFilterScope> m_filter;
    std::unique_ptr<reference::ListAllRowsScope> m_allSubCategories;
    std::unique_ptr<reference::ListAllRowsScope> m_allLocations;
    QGridLayout* m_grid;
    QComboBox* m_item;
    common::DBLookupComboBox* m_value;
    QPushButton* m_browse;
    QLabel* m_sortLabel;
    QComboBox* m_sort;
    QPushButton* m_help;
    QPushButton* m_replace;
    QPushButton* m_save;
    QPushButton* m_load;
    QPushButton* m_action;
    QPushButton* m_cancel;
};

}  // namespace kv::search
