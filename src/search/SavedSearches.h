#pragma once

#include <QString>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::search {

// Lets SearchTable offer only the saved searches whose type contains the
// text, for the life of the scope; the filter is off again on every way out.
class SearchTypeFilterScope {
public:
    SearchTypeFilterScope(data::TProgramDataForm& dm, const QString& searchType);
    ~SearchTypeFilterScope();
    SearchTypeFilterScope(const SearchTypeFilterScope&) = delete;
    SearchTypeFilterScope& operator=(const SearchTypeFilterScope&) = delete;

private:
    data::TProgramDataForm& m_dm;
};

// "Save": a new SearchTable row of the type holding the data, left in
// insert state for the Save Search window. False when it could not start.
bool AppendSavedSearch(data::TProgramDataForm& dm, const QString& searchType, const QString& searchData);

// "Replace": the saved search with this ID (not whatever row is current)
// put into edit state with the new data. When it no longer exists, says so
// and changes nothing (false).
bool ReplaceSavedSearch(data::TProgramDataForm& dm, qint64 searchId, const QString& searchData);

// Whether the current SearchTable row is being edited or inserted.
bool SavedSearchPending(const data::TProgramDataForm& dm);

// Posts the current row when it is being edited or inserted, with tabs and
// line breaks in its description turned into spaces (a description is one
// line in every list). False when the post was refused; the row stays.
bool PostSavedSearch(data::TProgramDataForm& dm);

// The close step of the saved-search windows. A pending row is asked about
// ("Changes Not Saved, Save Changes?": Yes posts as PostSavedSearch, No
// cancels); a user who may not change it (mayPost false) is not asked and
// the row is cancelled. False when the post was refused.
bool SaveOrCancelSavedSearch(data::TProgramDataForm& dm, bool mayPost = true);

}  // namespace kv::search
