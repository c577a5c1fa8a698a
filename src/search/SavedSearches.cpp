/*
 * Wraps SearchTable edits for saved searches: a filter by type held for a scope, starting an
 * insert or edit, and posting or cancelling it. AppendSavedSearch and ReplaceSavedSearch leave the
 * row pending. PostSavedSearch or SaveOrCancelSavedSearch then commit it or drop it. Both of these
 * return true without touching the table when no row is in edit or insert state.
 */
#include "search/SavedSearches.h"

#include "common/MessageService.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"

#include <QRegularExpression>

namespace kv::search {

namespace {

// SearchTable field names, set and read by name on the current row.
const QString kType = QStringLiteral("SearchType");
const QString kData = QStringLiteral("SearchData");
const QString kDescription = QStringLiteral("SearchDescription");

}  // namespace

SearchTypeFilterScope::SearchTypeFilterScope(data::TProgramDataForm& dm, const QString& searchType)
    : m_dm(dm)
{
    // SearchTypeFilter is changed only while filtering is off, and is then applied by turning
    // filtering back on.
    m_dm.SearchTable.setFiltered(false);
    m_dm.SearchTypeFilter = searchType;
    m_dm.SearchTable.setFiltered(true);
}

SearchTypeFilterScope::~SearchTypeFilterScope() { m_dm.SearchTable.setFiltered(false); }

bool AppendSavedSearch(data::TProgramDataForm& dm, const QString& searchType, const QString& searchData)
{
    data::Table& t = dm.SearchTable;
    if (!t.insert())
        return false;
    t.setFieldValue(kType, searchType);
    t.setFieldValue(kData, searchData);
    return true;
}

bool ReplaceSavedSearch(data::TProgramDataForm& dm, qint64 searchId, const QString& searchData)
{
    data::Table& t = dm.SearchTable;
    // -1 means no search was loaded. locate also makes the found row current, so the edit applies
    // to it rather than to whatever row was current before.
    if (searchId == -1 || !t.locate(data::fields::SearchID, searchId)) {
        common::showError(QStringLiteral("Error: The Search you loaded no longer exists, nothing was replaced!"));
        return false;
    }
    if (!t.edit())
        return false;
    t.setFieldValue(kData, searchData);
    return true;
}

bool SavedSearchPending(const data::TProgramDataForm& dm)
{
    const auto state = dm.SearchTable.state();
    return state == data::DataSet::State::Edit || state == data::DataSet::State::Insert;
}

bool PostSavedSearch(data::TProgramDataForm& dm)
{
    if (!SavedSearchPending(dm))
        return true;
    data::Table& t = dm.SearchTable;
    const QVariant description = t.fieldValue(kDescription);
    if (!description.isNull()) {
        // The alternation tries "\r\n" first, so a CRLF break becomes one space, not two;
        // "a\r\nb\tc" gives "a b c".
        static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\t\\r\\n]"));
        const QString text = description.toString();
        const QString oneLine = QString(text).replace(lineBreaks, QStringLiteral(" "));
        // The field is written only when something was replaced, so a one-line description is left
        // untouched.
        if (oneLine != text)
            t.setFieldValue(kDescription, oneLine);
    }
    return t.post();
}

bool SaveOrCancelSavedSearch(data::TProgramDataForm& dm, bool mayPost)
{
    if (!SavedSearchPending(dm))
        return true;
    // With mayPost false, the short-circuit skips the question entirely and control falls through
    // to cancel.
    if (mayPost && common::askQuestion(QStringLiteral("Changes Not Saved, Save Changes?")))
        return PostSavedSearch(dm);
    // A "No" answer and a user without the right to post both end here, and this counts as
    // success.
    dm.SearchTable.cancel();
    return true;
}

}  // namespace kv::search
