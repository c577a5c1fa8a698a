#pragma once

#include "common/ui/CloseStepDialog.h"
#include "common/MessageService.h"

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::common {
class DBEdit;
class DBGrid;
class DBMemo;
}  // namespace kv::common
namespace kv::data {
class Query;
class TProgramDataForm;
}  // namespace kv::data

namespace kv::search {

// "Save Search": names the SearchTable row a search window has just
// appended or put into edit state, and posts or drops it.
class TSaveSearchForm : public common::TCloseStepDialog {
    Q_OBJECT
public:
    explicit TSaveSearchForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);

    void SaveClick();

    common::DBEdit* description() const { return m_description; }
    common::DBMemo* comments() const { return m_comments; }
    QPushButton* saveButton() const { return m_save; }

protected:
    bool FormClose(int result) override;

private:
    data::TProgramDataForm& m_dm;
    common::DBEdit* m_description;
    common::DBMemo* m_comments;
    QPushButton* m_save;
};

// "Load Search": chooses one of the saved searches SearchTable offers (its
// caller filters it by type); OK leaves the chosen one as the current row.
class TLoadSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoadSearchForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);

    void LoadClick();

    common::DBGrid* grid() const { return m_grid; }
    common::DBMemo* comments() const { return m_comments; }

private:
    data::TProgramDataForm& m_dm;
    common::DBGrid* m_grid;
    common::DBMemo* m_comments;
};

// "Saved Searches": every saved search of every type, to rename, comment
// on, find and delete, as the user's rights allow.
class TSavedSearchesForm : public common::TCloseStepDialog {
    Q_OBJECT
public:
    explicit TSavedSearchesForm(data::TProgramDataForm& dm, QWidget* parent = nullptr);
    ~TSavedSearchesForm() override;

    void FindClick();
    void DeleteClick();
    void SaveClick();

    common::DBGrid* grid() const { return m_grid; }
    common::DBEdit* description() const { return m_description; }
    common::DBMemo* comments() const { return m_comments; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }
    QLineEdit* modifiedBy() const { return m_modifiedBy; }

protected:
    bool FormClose(int result) override;

private:
    bool mayEdit() const;
    void showRow();

    data::TProgramDataForm& m_dm;
    std::unique_ptr<data::Query> m_userQuery;
    common::DBGrid* m_grid;
    common::DBEdit* m_description;
    common::DBMemo* m_comments;
    QLabel* m_modifiedByLabel;
    QLineEdit* m_modifiedBy;
    common::DBEdit* m_modifiedDate;
    QPushButton* m_find;
    QPushButton* m_delete;
    QPushButton* m_save;
};

// Shows Save Search over the row a search window has just appended or put
// into edit state. However it ends, the row is posted or dropped.
void RunSaveSearchForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);

// A saved search chosen in Load Search: its ID (-1 when Null) and its
// SearchData (empty when Null).
struct ChosenSearch {
    qint64 searchId = -1;
    QString searchData;
};

// Shows Load Search over SearchTable as its caller filtered it; the chosen
// search, or nothing when the window was cancelled.
std::optional<ChosenSearch> RunLoadSearchForm(data::TProgramDataForm& dm, QWidget* owner = nullptr);

// "Load" of a search window: the search chosen in Load Search handed to the
// window's choice (whose load(ID, data) answers a message when it cannot
// read the data; the message is shown). True when the choice took it.
template <class Choice>
bool LoadChosenSearch(data::TProgramDataForm& dm, Choice& choice, QWidget* owner)
{
    const auto chosen = RunLoadSearchForm(dm, owner);
    if (!chosen)
        return false;
    if (const auto error = choice.load(chosen->searchId, chosen->searchData)) {
        common::showError(*error);
        return false;
    }
    return true;
}

// "Save" of a search window: a new saved search of the type holding the
// data, named in Save Search.
void SaveNewSearch(data::TProgramDataForm& dm, const QString& searchType, const QString& searchData,
                   QWidget* owner = nullptr);
// "Replace": the loaded search (found by its ID) given the data and
// confirmed in Save Search; a search that is gone is reported, nothing changes.
void ReplaceLoadedSearch(data::TProgramDataForm& dm, qint64 searchId, const QString& searchData,
                         QWidget* owner = nullptr);

// "&Tables" > "Sa&ved Searches".
void SavedSearchesClick(data::TProgramDataForm& dm, QWidget* owner = nullptr);

}  // namespace kv::search
