#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <vector>

namespace kv::data {
class Query;
class TProgramDataForm;
}  // namespace kv::data

namespace kv::web {

// How "View" finds the pictures of a counted row.
enum class CountSearch {
    Person,     // FindPicturesWithPerson
    Album,      // FindPicturesInAlbum
    Attribute,  // FindPicturesWithAttribute on pictureField
    Rating,     // the same on "RatingID", once the rating is one the user may see
};

// One count report: what its window shows and the statement it counts with.
struct CountMode {
    int mode;
    const char* caption;
    int helpContext;
    std::array<const char*, 3> headings;
    const char* statusText;
    data::Query data::TProgramDataForm::*query;
    std::vector<const char*> lines;
    const char* idField;
    const char* nameField;        // in modes 7 and 8 the category or media type
    const char* secondNameField;  // the sub-category or storage location; else nullptr
    const char* countField;
    CountSearch search;
    const char* pictureField;  // for Attribute and Rating
};

// The nine reports in the order of their mode numbers (1 to 9).
const std::vector<CountMode>& countModes();
// The report of a mode number; nullptr outside 1 to 9.
const CountMode* countMode(int mode);

// One row of a count grid, as its three cells show it.
struct CountRow {
    QString id;
    QString name;
    QString count;
};

// Runs the report's statement on its query and returns the rows in the
// order the statement gives them, leaving out rows whose ID is Null. The
// query is closed on every path; an engine error is passed on. Every
// picture is counted, whatever ratings the user may see.
std::vector<CountRow> CountPictures(data::TProgramDataForm& dm, const CountMode& mode);

// The error shown for "View" on a rating the user may not see.
extern const char* const kRatingAccessDenied;

// "View" on a counted row: fills SearchResult with the row's pictures that
// the user may see and opens the picture summary on them. For a rating the
// user may not see (whatever the enforcement setting says) it shows the
// access error instead and opens nothing; false then.
bool ViewCountedPictures(data::TProgramDataForm& dm, const CountMode& mode, qint64 id);

}  // namespace kv::web
