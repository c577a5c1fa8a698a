/*
 * Turns the labels a user would pick into an advanced-search choice. It looks each label up in the
 * search module's label lists and sets the resulting index, row by row and then sort by sort.
 * advancedSearch validates the finished choice and throws with its message when validation fails.
 * eightConditionSearch is one such choice that uses every condition kind, grouped with brackets
 * and sorted on two keys.
 */
#pragma once

// The advanced search as a user fills in its rows, for the benchmarks.

#include "search/AdvancedSearch.h"

#include <initializer_list>
#include <stdexcept>

namespace kv::bench {

// One row of the advanced search as the user fills it in.
struct Row {
    // Joiner label such as "And" or "Or"; it is ignored on the first row, which has no joiner.
    const char* joiner;
    const char* field;
    const char* condition;
    // Value as typed: dates keep their quotes and lists are comma separated.
    const char* value;
    // Group brackets opened before and closed after this row, e.g. "((" or ")".
    const char* open = "";
    const char* close = "";
};

// A sort key made of a field label and a direction label, applied in list order.
struct Sort {
    const char* field;
    const char* direction;
};

inline search::AdvancedSearchChoice advancedSearch(std::initializer_list<Row> rows,
                                                   std::initializer_list<Sort> sorts = {})
{
    const QStringList fields = search::searchFieldLabels();
    using namespace search;
    AdvancedSearchChoice c(false, false);
    int k = 0;
    for (const Row& r : rows) {
        if (k > 0)
            c.setJoiner(k, int(joinerLabels().indexOf(QString::fromLatin1(r.joiner))));
        c.setField(k, int(fields.indexOf(QString::fromLatin1(r.field))));
        // Condition labels depend on the field's type, so the field must be set before the
        // condition.
        c.setCondition(k, int(conditionLabels(c.fieldType(k)).indexOf(QString::fromLatin1(r.condition))));
        c.setValue(k, QString::fromLatin1(r.value));
        c.setGroupOpen(k, QString::fromLatin1(r.open));
        c.setGroupClose(k, QString::fromLatin1(r.close));
        ++k;
    }
    int i = 0;
    for (const Sort& s : sorts) {
        c.setSortField(i, int(fields.indexOf(QString::fromLatin1(s.field))));
        c.setSortDirection(i, int(directionLabels().indexOf(QString::fromLatin1(s.direction))));
        ++i;
    }
    // Validate is called a second time only to fetch the message for the exception.
    if (!c.Validate().ok())
        throw std::runtime_error(c.Validate().text().toStdString());
    return c;
}

// Every kind of condition at once, sorted on the person shown, then by date.
inline search::AdvancedSearchChoice eightConditionSearch()
{
    // The two brackets opened on the first row close on the second and seventh rows, leaving the
    // Place row outside both groups.
    return advancedSearch({{"", "Picture Comments", "Contains", "harbour", "(("},
                           {"Or", "Picture Description", "Contains", "of the 5", "", ")"},
                           {"And", "Person", "In List", "3,7,11,13,17"},
                           {"And", "Date Taken", "Greater Than Equals", "\"01/01/1995\""},
                           {"And", "Date Taken", "Less Than", "\"01/01/2015\""},
                           {"And", "Album", "Not In List", "1,2,3"},
                           {"And", "Rating", "Not Equals", "", "", ")"},
                           {"Or", "Place", "Equals", "17"}},
                          {{"Person", "Descending"}, {"Date Taken", "Ascending"}});
}

}  // namespace kv::bench
