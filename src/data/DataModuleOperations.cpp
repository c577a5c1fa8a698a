// The data module's operations: cascades run when a referenced row goes,
// moves, and the lookups the record rules need. Each gives its SQL lines to
// its scratch query; the long ones show a status text meanwhile.
#include "data/ProgramDataForm.h"

#include "common/MessageService.h"
#include "data/CatalogueNames.h"
#include "data/FieldValue.h"
#include "data/LoginData.h"
#include "data/ServerRights.h"
#include "data/ServerUserRules.h"
#include "data/StatusNotice.h"
#include "data/SystemInfo.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <deque>

namespace kv::data {

namespace {

// Renders an id as plain decimal text for the SQL lines, e.g. 42 gives "42"; negative values keep
// their minus sign.
QString id(qint64 value) { return QString::number(value); }

// Ties each SettingsDefault to its Settings column and to the TSystemInfo member that holds it in
// memory, so ClearSettingsDefault and ClearSettingsDefaults update both from one table.
struct DefaultField {
    SettingsDefault which;
    const char* field;
    qint64 TSystemInfo::*member;
};

// ClearSettingsDefault dereferences its find_if result without a check, so every SettingsDefault
// it is called with must appear in this table.
constexpr DefaultField kDefaultFields[] = {
    {.which = SettingsDefault::Place, .field = "DefaultPlaceID", .member = &TSystemInfo::DefaultPlaceID},
    {.which = SettingsDefault::Category, .field = "DefaultCatagoryID", .member = &TSystemInfo::DefaultCatagoryID},
    {.which = SettingsDefault::Photographer,
     .field = "DefaultPhotographerID",
     .member = &TSystemInfo::DefaultPhotographerID},
    {.which = SettingsDefault::Rating, .field = "DefaultRatingID", .member = &TSystemInfo::DefaultRatingID},
    {.which = SettingsDefault::MediaType, .field = "DefaultMediaTypeID", .member = &TSystemInfo::DefaultMediaTypeID},
    {.which = SettingsDefault::StorageLocation,
     .field = "DefaultStorageLocationID",
     .member = &TSystemInfo::DefaultStorageLocationID},
    {.which = SettingsDefault::Album, .field = "DefaultAlbumID", .member = &TSystemInfo::DefaultAlbumID},
};

// Only Edit and Insert count as editing; Browse and every other state do not.
bool editing(const Table& t) { return t.state() == DataSet::State::Edit || t.state() == DataSet::State::Insert; }

// "PictureInfo.db" → "PictureInfo"
QString tableOf(const char* tableFile) { return QString::fromLatin1(tableFile).section(u'.', 0, 0); }

// Characters of the Basic Multilingual Plane beyond ASCII whose capitals
// are other characters, by the first of those ("\u00E9" under "\u00C9",
// "\u00DF" under "S" for "SS", the dotless "\u0131" under "I"), with them.
struct Capitalized {
    // UTF-16 code of the first capital; the table is sorted and searched by it.
    char16_t first;  // of the capitals
    QChar character;
    QString capitals;
};
// Built on first use from every non-surrogate code point from 0x80 to 0xFFFF whose toUpper differs
// from itself. It is stable-sorted by first capital, so equal_range returns every character whose
// capitals begin with a given one, in code point order.
const std::vector<Capitalized>& capitalizedCharacters()
{
    static const std::vector<Capitalized> table = [] {
        std::vector<Capitalized> out;
        // c is char32_t so the loop can reach 0xFFFF and then stop; a char16_t counter would wrap
        // to 0 and never end.
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const QChar ch(static_cast<char16_t>(c));
            // toUpper may return more than one character, so capitals is a string and its length
            // is used later to advance the spelling.
            QString capitals = QString(ch).toUpper();
            if (capitals != QString(ch))
                out.push_back({capitals.at(0).unicode(), ch, std::move(capitals)});
        }
        // The stable sort keeps code point order among characters that share a first capital.
        std::stable_sort(out.begin(), out.end(),
                         [](const Capitalized& a, const Capitalized& b) { return a.first < b.first; });
        return out;
    }();
    return table;
}

// The least text ordered after every text that begins with the prefix, as
// the index orders them (ASCII letters folded to small ones, then code
// points); empty when there is none.
QString afterPrefix(const QString& prefix)
{
    // Works from the last character backwards. That character is replaced by its successor in
    // index order and everything after it is dropped. A last character of 0xFFFF has no successor,
    // so it is removed and the character before it is tried instead. For example, "ab" gives "ac".
    QString p = prefix;
    while (!p.isEmpty()) {
        const char16_t last = p.back().unicode();
        p.chop(1);
        // A capital's successor is taken as its small letter's: 'Z' (0x5A) plus 33 is '{', the
        // character after 'z', so "aZ" gives "a{".
        char16_t next = last >= u'A' && last <= u'Z' ? char16_t(last + 33) : char16_t(last + 1);
        // '@' steps to 'A', which the index files under 'a', so the next character in index order
        // is '['.
        if (next >= u'A' && next <= u'Z')
            next = u'[';  // capitals sort as small letters
        else if (QChar::isSurrogate(next))
            next = 0xE000;
        if (last != 0xFFFF)
            return p + QChar(next);
    }
    return {};
}

// Ranges [from, to) of the file name index (to empty: its end) that hold
// every name whose capitals are `capitals`. Such a name is spelt character
// by character: where the capitals have an ASCII character, by it (the index
// folds ASCII letters) or by a character whose capitals begin there ("\u017F"
// for "S"); elsewhere by the character itself or one whose capitals it
// begins. The spellings are followed to their end, each a range of one
// name, while they are few; past that each stands for the names that begin
// with it. Beyond the Basic Multilingual Plane, any character beyond ASCII.
std::vector<std::pair<QString, QString>> nameRanges(const QString& capitals)
{
    constexpr size_t kMostRanges = 24;
    struct Spelling {
        QString prefix;
        qsizetype spelt;  // characters of the capitals it spells
    };
    std::vector<std::pair<QString, QString>> ranges;
    // Breadth-first from the empty prefix; each queued spelling has matched the first `spelt`
    // characters of the capitals.
    std::deque<Spelling> open{{QString(), 0}};
    while (!open.empty()) {
        const Spelling s = std::move(open.front());
        open.pop_front();
        // A complete spelling becomes the narrowest range that holds the prefix itself: [prefix,
        // prefix + U+0001).
        if (s.spelt == capitals.size()) {
            ranges.emplace_back(s.prefix, s.prefix + QChar(1));
            continue;
        }
        const QChar c = capitals.at(s.spelt);
        // A surrogate means a character beyond the Basic Multilingual Plane, which the table does
        // not cover; the range takes every name that goes on from the prefix with a character at
        // or above 0x80.
        if (c.isSurrogate()) {
            ranges.emplace_back(s.prefix + QChar(0x80), afterPrefix(s.prefix));
            continue;
        }
        std::vector<Spelling> next;
        if (c.unicode() < 0x80 || QString(c).toUpper() == QString(c))
            next.push_back({s.prefix + c, s.spelt + 1});
        const auto& table = capitalizedCharacters();
        const auto [from, to] = std::equal_range(
            table.begin(), table.end(), Capitalized{c.unicode(), {}, {}},
            [](const Capitalized& a, const Capitalized& b) { return a.first < b.first; });
        // A candidate is taken only when all of its capitals match at this point; "ß" needs "SS"
        // here and then advances spelt by two.
        for (auto it = from; it != to; ++it)
            if (QStringView(capitals).mid(s.spelt).startsWith(it->capitals))
                next.push_back({s.prefix + it->character, s.spelt + it->capitals.size()});
        // Ranges made plus spellings still queued never exceed 24, because closing a spelling as a
        // range or pushing its branches keeps that sum at most kMostRanges. The returned list
        // therefore has at most 24 ranges.
        if (ranges.size() + open.size() + next.size() > kMostRanges) {
            ranges.emplace_back(s.prefix, afterPrefix(s.prefix));
            continue;
        }
        for (Spelling& n : next)
            open.push_back(std::move(n));
    }
    return ranges;
}

// Whether another picture of the location has the file name, capitals
// compared: looked for through the catalogue's index of the location's file
// names, a few small ranges of it, not every name of the location.
bool catalogueFileHolds(Database& db, const QString& fileName, qint64 location, qint64 picture)
{
    // Every candidate is held to fileName.toUpper(), so the match uses full Unicode capitals
    // rather than SQLite's NOCASE, which folds only ASCII letters.
    const QString capitals = fileName.toUpper();
    // ?4 is appended only for ranges that have an end; an empty `to` leaves the range open to the
    // end of the index.
    const QString select = QStringLiteral(
        "SELECT FileName FROM \"PictureInfo\" WHERE StorageLocationID = ?1 AND "
        "FileName >= ?2 COLLATE NOCASE AND PictureID <> ?3");
    for (const auto& [from, to] : nameRanges(capitals)) {
        CachedStatement st(db, to.isEmpty() ? select : select + QStringLiteral(" AND FileName < ?4 COLLATE NOCASE"));
        st->bind(1, location);
        st->bind(2, from);
        st->bind(3, picture);
        if (!to.isEmpty())
            st->bind(4, to);
        // The ranges hold more than the exact name, so each row's name is uppercased and compared,
        // and the first exact match ends the search.
        while (st->step())
            if (valueText(st->column(0)).toUpper() == capitals)
                return true;
    }
    return false;
}

}  // namespace

void TProgramDataForm::runStatement(Query& query, const QStringList& lines) { query.execLines(lines); }

// "Update X / Set F = Null / Where F = id" behind a status text.
void TProgramDataForm::clearReference(Query& query, const char* status, const char* tableFile, const char* field,
                                      qint64 value)
{
    // The notice lives until the function returns, so the status text stays shown through both the
    // statement and cascadeHiddenRows.
    StatusNotice notice(QString::fromLatin1(status));
    const QString f = QString::fromLatin1(field);
    // The table file name is quoted, while the field and value go in unquoted. ("PictureInfo.db",
    // "PlaceID", 7) gives Update "PictureInfo.db" / Set PlaceID = Null / Where PlaceID = 7.
    runStatement(query, {QStringLiteral("Update \"%1\"").arg(QString::fromLatin1(tableFile)),
                         QStringLiteral("Set %1 = Null").arg(f), QStringLiteral("Where %1 = ").arg(f) + id(value)});
    // tableOf strips the extension ("PictureInfo.db" becomes "PictureInfo"). The last argument is
    // false here and true in deleteLinks.
    cascadeHiddenRows(*m_database, tableOf(tableFile), f, value, false);
}

// "Delete From X / Where F = id" behind a status text.
void TProgramDataForm::deleteLinks(Query& query, const char* status, const char* tableFile, const char* field,
                                   qint64 value)
{
    StatusNotice notice(QString::fromLatin1(status));
    runStatement(query, {QStringLiteral("Delete From \"%1\"").arg(QString::fromLatin1(tableFile)),
                         QStringLiteral("Where %1 = ").arg(QString::fromLatin1(field)) + id(value)});
    cascadeHiddenRows(*m_database, tableOf(tableFile), QString::fromLatin1(field), value, true);
}

void TProgramDataForm::ReplaceRatingInRatingLists(qint64 oldRating, qint64 newRating)
{
    // A negative new rating removes the old rating from every list instead of replacing it.
    if (newRating < 0) {
        StatusNotice notice(QStringLiteral("Please Wait: Deleting Rating From User Access Lists"));
        runStatement(RatingListQuery, {QStringLiteral("Delete From \"RatingList.db\""),
                                       QStringLiteral("Where RatingID = ") + id(oldRating)});
    } else {
        StatusNotice notice(QStringLiteral("Please Wait: Changing Rating To New Rating In User Access Lists"));
        // A user who may see both ratings keeps one row of the new one.
        runStatement(RatingListQuery,
                     {QStringLiteral("Delete From \"RatingList.db\""),
                      QStringLiteral("Where RatingID = ") + id(oldRating) + QStringLiteral(" And UserID In"),
                      QStringLiteral("(Select UserID From \"RatingList.db\" Where RatingID = ") + id(newRating)
                          + QStringLiteral(")")});
        // Must run after the delete above; otherwise a user holding both ratings would end up with
        // two rows of newRating.
        runStatement(RatingListQuery,
                     {QStringLiteral("Update \"RatingList.db\""), QStringLiteral("Set RatingID = ") + id(newRating),
                      QStringLiteral("Where RatingID = ") + id(oldRating)});
    }
}

void TProgramDataForm::ReplaceRatingInPictures(qint64 oldRating, qint64 newRating)
{
    // A negative newRating leaves the pictures with no rating; otherwise they take the new one.
    if (newRating < 0) {
        StatusNotice notice(QStringLiteral("Please Wait: Deleting Rating From Pictures"));
        runStatement(PictureInfoQuery,
                     {QStringLiteral("Update \"PictureInfo.db\""), QStringLiteral("Set RatingID = Null"),
                      QStringLiteral("Where RatingID = ") + id(oldRating)});
    } else {
        StatusNotice notice(QStringLiteral("Please Wait: Changing Rating to New Rating In Pictures"));
        runStatement(PictureInfoQuery,
                     {QStringLiteral("Update \"PictureInfo.db\""), QStringLiteral("Set RatingID = ") + id(newRating),
                      QStringLiteral("Where RatingID = ") + id(oldRating)});
    }
    // Runs in both branches and also passes newRating, which is negative in the delete case.
    cascadeHiddenRows(*m_database, tables::PictureInfo.toString(), fields::RatingID.toString(), oldRating, false,
                      newRating);
}

void TProgramDataForm::ReplaceGroupInPersons(qint64 oldGroup, qint64 newGroup)
{
    // Runs with no status notice and no cascadeHiddenRows; a negative newGroup writes Null.
    runStatement(PersonQuery, {QStringLiteral("Update \"Person.db\""),
                               newGroup < 0 ? QStringLiteral("Set GroupType = Null")
                                            : QStringLiteral("Set GroupType = ") + id(newGroup),
                               QStringLiteral("Where GroupType = ") + id(oldGroup)});
}

void TProgramDataForm::RemovePictureFromAlbums(qint64 picture)
{
    // Runs on PictureInfoQuery even though the rows are in AlbumList.db; the query only carries
    // the SQL.
    deleteLinks(PictureInfoQuery, "Please Wait: Removing Picture From All Albums!", "AlbumList.db", "AlbumPictureID",
                picture);
}

void TProgramDataForm::RemoveAlbumFromPictures(qint64 album)
{
    deleteLinks(PictureInfoQuery, "Please Wait: Removing Album From Pictures!", "AlbumList.db", "AlbumID", album);
}

void TProgramDataForm::ClearPlaceInPictures(qint64 place)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting Place From Pictures", "PictureInfo.db", "PlaceID", place);
}

void TProgramDataForm::ClearMediaTypeInStorageLocations(qint64 mediaType)
{
    clearReference(StorageLocationQuery, "Please Wait: Deleting Media Type From Storage Location", "StorageLocation.db",
                   "MediaType", mediaType);
}

void TProgramDataForm::ClearMediaTypeInPictures(qint64 mediaType)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting Media Type From Pictures", "PictureInfo.db", "MediaTypeID",
                   mediaType);
}

void TProgramDataForm::ClearStorageLocationInPictures(qint64 location)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting Storage Location From Pictures", "PictureInfo.db",
                   "StorageLocationID", location);
}

void TProgramDataForm::ClearSubCategoryInPictures(qint64 subCategory)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting SubCategory From Pictures", "PictureInfo.db",
                   "SubCatagoryID", subCategory);
}

void TProgramDataForm::ClearCategoryInPictures(qint64 category)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting Category From Pictures", "PictureInfo.db", "CatagoryID",
                   category);
}

void TProgramDataForm::ClearPhotographerInPictures(qint64 person)
{
    clearReference(PictureInfoQuery, "Please Wait: Deleting Photographer From Pictures", "PictureInfo.db",
                   "PhotograherID", person);
}

void TProgramDataForm::DeletePicturePeopleLinks(qint64 picture)
{
    deleteLinks(PicturePeopleQuery, "Please Wait: Deleting All Records Linked To Picture", "PicturePeople.db",
                "PictureID", picture);
}

void TProgramDataForm::RemovePersonFromPictures(qint64 person)
{
    deleteLinks(PicturePeopleQuery, "Please Wait: Deleting Person From Pictures", "PicturePeople.db", "PersonID",
                person);
}

void TProgramDataForm::DeletePictureRecord(qint64 picture, bool deleteFile)
{
    // The picture's file is found before its row goes, and deleted only once
    // the row is gone for good: a refused delete leaves the files as they were.
    QString pictureFile;
    if (deleteFile) {
        // The outer join still returns the picture's row when it has no location row. Directory is
        // then empty and no file is removed.
        Query lookup(m_database.get());
        lookup.addLine(QStringLiteral("Select PI.FileName, SL.Directory From \"PictureInfo.db\" PI"));
        lookup.addLine(QStringLiteral("LEFT OUTER JOIN \"StorageLocation.db\" SL"));
        lookup.addLine(QStringLiteral("ON (PI.StorageLocationID = SL.StorageLocationID)"));
        lookup.addLine(QStringLiteral("Where PI.PictureID = ") + id(picture));
        lookup.open();
        const QString name = readText(lookup, fields::FileName);
        const QString directory = readText(lookup, fields::Directory);
        // Needs a row, a file name and a directory; failing any of them, pictureFile stays empty
        // and only the preview is removed after commit.
        if (!lookup.isEmpty() && !name.isEmpty() && !directory.isEmpty())
            pictureFile = QDir(directory).filePath(name);
    }
    runStatement(PictureInfoQuery, {QStringLiteral("Delete From \"PictureInfo.db\""),
                                    QStringLiteral("Where PictureID = ") + id(picture)});
    // Captures by value because the lambda runs after commit, once this call has returned.
    m_database->afterCommit([picture, pictureFile] {
        if (!pictureFile.isEmpty())
            QFile::remove(pictureFile);  // a missing file is no error
        // The preview always goes with its picture, from where the settings
        // keep previews now.
        const QString previews = SystemInfo().PreviewDir;
        // The preview is named after the picture id, e.g. picture 42 becomes 42.jpg in PreviewDir;
        // an empty PreviewDir skips this step.
        if (!previews.isEmpty())
            QFile::remove(QDir(previews).filePath(id(picture) + QStringLiteral(".jpg")));
    });
}

void TProgramDataForm::SetCategoryOfSubCategoryPictures(qint64 subCategory, qint64 category)
{
    runStatement(PictureInfoQuery,
                 {QStringLiteral("Update \"PictureInfo.db\""), QStringLiteral("Set CatagoryID = ") + id(category),
                  QStringLiteral("Where SubCatagoryID = ") + id(subCategory)});
    // Tells followHiddenRows which change was made and for which subcategory, after the visible
    // rows are updated.
    followHiddenRows(*m_database, ServerFollow::CategoryOfSubCategory, subCategory);
}

void TProgramDataForm::SetMediaTypeOfLocationPictures(qint64 location, qint64 mediaType)
{
    runStatement(PictureInfoQuery,
                 {QStringLiteral("Update \"PictureInfo.db\""), QStringLiteral("Set MediaTypeID = ") + id(mediaType),
                  QStringLiteral("Where StorageLocationID = ") + id(location)});
    followHiddenRows(*m_database, ServerFollow::MediaTypeOfLocation, location);
}

void TProgramDataForm::MovePictureToLocation(qint64 picture, qint64 location, qint64 mediaType)
{
    // The lines join into one Set clause; the first line ends with a comma so the second continues
    // it.
    runStatement(PictureInfoQuery, {QStringLiteral("Update \"PictureInfo.db\""),
                                    QStringLiteral("Set MediaTypeID = ") + id(mediaType) + QStringLiteral(", "),
                                    QStringLiteral("StorageLocationID = ") + id(location),
                                    QStringLiteral("Where PictureID = ") + id(picture)});
}

void TProgramDataForm::LoadPermittedRatings()
{
    // RatingListQuery is shared with ReplaceRatingInRatingLists, so its SQL is closed and cleared
    // before new lines are built.
    RatingListQuery.close();
    RatingListQuery.clearSql();
    RatingListQuery.addLine(QStringLiteral("Select RatingID From \"RatingList.db\""));
    RatingListQuery.addLine(QStringLiteral("Where UserID = ") + id(LoginData().UserID));
    RatingListQuery.prepare();
    RatingListQuery.open();
    PermittedRatings.clear();
    // Rows with a Null RatingID are skipped. A user with no rows ends up with an empty
    // PermittedRatings.
    for (RatingListQuery.first(); !RatingListQuery.eof(); RatingListQuery.next())
        if (!RatingListQuery.isNull(fields::RatingID))
            PermittedRatings.append(readInteger(RatingListQuery, fields::RatingID));
    // Closed and unprepared after reading, which leaves the query free for its next use.
    RatingListQuery.close();
    RatingListQuery.unprepare();
}

void TProgramDataForm::AllowRatingToMakerAndSupervisors(qint64 rating)
{
    // One statement grants the rating to the logged-in user and to every user whose profile has
    // Supervisor = 1. Users who already hold it are skipped, so running it twice adds no
    // duplicates; ?1 is used twice but bound once.
    Statement allow(*m_database, QStringLiteral("INSERT INTO \"RatingList\" (UserID, RatingID) "
                                                "SELECT u.UserID, ?1 FROM \"User\" u "
                                                "WHERE (u.UserID = ?2 OR u.SecurityID IN "
                                                "(SELECT s.SecurityID FROM \"Security\" s WHERE s.Supervisor = 1)) "
                                                "AND NOT EXISTS (SELECT 1 FROM \"RatingList\" r "
                                                "WHERE r.UserID = u.UserID AND r.RatingID = ?1)"));
    allow.bind(1, rating);
    allow.bind(2, LoginData().UserID);
    allow.step();
}

bool TProgramDataForm::PictureFileExists(const QString& fileName, qint64 location, qint64 picture)
{
    // An empty name never counts as taken.
    if (fileName.isEmpty())
        return false;
    // Off the server the index ranges of catalogueFileHolds are used; on the server one query
    // compares Upper(FileName) with the uppercased name.
    if (!m_database->onServer())
        return catalogueFileHolds(*m_database, fileName, location, picture);
    PictureInfoQuery.close();
    PictureInfoQuery.clearSql();
    PictureInfoQuery.addLine(QStringLiteral("Select PictureID From \"PictureInfo.db\""));
    PictureInfoQuery.addLine(QStringLiteral("Where StorageLocationID = ") + id(location) + QStringLiteral(" And "));
    PictureInfoQuery.addLine(QStringLiteral("Upper(FileName) = ") + localSqlText(fileName.toUpper())
                             + QStringLiteral(" And"));
    PictureInfoQuery.addLine(QStringLiteral("PictureID <> ") + id(picture));
    PictureInfoQuery.prepare();
    PictureInfoQuery.open();
    // Any row means another picture at the location already uses the name; the picture being
    // checked is excluded by its id.
    const bool exists = !PictureInfoQuery.isEmpty();
    PictureInfoQuery.close();
    PictureInfoQuery.unprepare();
    return exists;
}

qint64 TProgramDataForm::PersonPictureOf(qint64 person)
{
    PersonQuery.close();
    PersonQuery.clearSql();
    for (const QString& line : {QStringLiteral("Select *"), QStringLiteral("From \"Person.db\""),
                                QStringLiteral("Where PersonID = ") + id(person)})
        PersonQuery.addLine(line);
    PersonQuery.open();
    // Returns -1 for an unknown person; a found row gives whatever readInteger reads from
    // PersonPicture.
    const qint64 picture = PersonQuery.isEmpty() ? -1 : readInteger(PersonQuery, fields::PersonPicture);
    PersonQuery.close();
    return picture;
}

void TProgramDataForm::ClearPersonPictureRefs(qint64 picture)
{
    // Clears the field on every person that has this picture, not just one.
    runStatement(PersonQuery, {QStringLiteral("Update \"Person.db\""), QStringLiteral("Set PersonPicture = Null"),
                               QStringLiteral("Where PersonPicture = ") + id(picture)});
}

void TProgramDataForm::SetPersonPicture(qint64 person, qint64 picture)
{
    runStatement(PersonQuery,
                 {QStringLiteral("Update \"Person.db\""), QStringLiteral("Set PersonPicture = ") + id(picture),
                  QStringLiteral("Where PersonID = ") + id(person)});
}

void TProgramDataForm::ClearSettingsDefault(SettingsDefault which, qint64 deletedId, qint64 replacementId)
{
    // d is used without a check, so `which` must be one of the kDefaultFields entries.
    const auto* d = std::find_if(std::begin(kDefaultFields), std::end(kDefaultFields),
                                 [which](const DefaultField& f) { return f.which == which; });
    const QString field = QString::fromLatin1(d->field);
    // Any negative replacement becomes -1, which writes Null and is also the in-memory value for
    // no default, as ClearSettingsDefaults sets it.
    const qint64 next = replacementId < 0 ? -1 : replacementId;
    runStatement(SettingsQuery, {QStringLiteral("Update \"Settings.db\""),
                                 next < 0 ? QStringLiteral("Set %1 = Null").arg(field)
                                          : QStringLiteral("Set %1 = ").arg(field) + id(next),
                                 QStringLiteral("Where %1 = ").arg(field) + id(deletedId)});
    // After commit, the member in memory changes only if it still holds the deleted id.
    // DefaultPlaceID 5, with place 5 deleted and replacement 9, becomes 9; a DefaultPlaceID of 6
    // stays as it is.
    m_database->afterCommit([this, member = d->member, field, deletedId, next] {
        TSystemInfo& info = SystemInfo();
        if (info.*member == deletedId)
            info.*member = next;
        // The settings row as the data module shows it; a pending edit of it
        // (the settings window) no longer offers the deleted row either.
        if (!SettingsTable.active())
            return;
        // A browsing SettingsTable re-reads its row. One being edited keeps its other pending
        // changes and has only this field changed, and only when the field holds the deleted id.
        if (!editing(SettingsTable))
            SettingsTable.refresh();
        else if (readInteger(SettingsTable, field) == deletedId)
            SettingsTable.setFieldValue(field, next < 0 ? QVariant() : QVariant(next));
    });
}

void TProgramDataForm::ClearSettingsDefaults()
{
    QStringList assignments;
    for (const DefaultField& d : kDefaultFields)
        assignments << QStringLiteral("%1 = Null").arg(QString::fromLatin1(d.field));
    // There is no Where clause, so every Settings row loses all seven defaults.
    runStatement(SettingsQuery, {QStringLiteral("Update \"Settings.db\""),
                                 QStringLiteral("Set ") + assignments.join(QStringLiteral(", "))});
    // -1 stands for no default, as in ClearSettingsDefault.
    m_database->afterCommit([this] {
        for (const DefaultField& d : kDefaultFields)
            SystemInfo().*d.member = -1;
        if (SettingsTable.active() && !editing(SettingsTable))
            SettingsTable.refresh();
    });
}

// Records each table's state before the work. m_written comes from the database so that recover
// can ask which tables the work wrote.
TouchedTables::TouchedTables(TProgramDataForm& dm)
    : m_written(*dm.KestrelviewDatabase())
{
    for (Table* t : dm.tables())
        m_before.emplace_back(t, t->state());
}

void TouchedTables::recover()
{
    for (const auto& [table, before] : m_before) {
        if (!table->active())
            continue;
        // A table that was browsing before and is editing now had its edit begun by the work, so
        // that edit is cancelled.
        const bool begun = before == DataSet::State::Browse && editing(*table);
        if (begun)
            table->cancel();
        // Only tables back in Browse are refreshed, and only if the work began their edit or wrote
        // their table. A table that was already editing before the work keeps its edit untouched.
        if (table->state() != DataSet::State::Browse || !(begun || m_written.contains(table->tableName())))
            continue;
        try {
            table->refresh();
        } catch (const EngineError&) {
            // the work's own error is the one to report
        }
    }
}

void TProgramDataForm::InOneTransaction(const std::function<void()>& work)
{
    // Made before the transaction so it sees the states from before the work.
    TouchedTables touched(*this);
    try {
        WriteTransaction tx(*m_database);
        work();
        tx.commit();
    } catch (...) {
        // Runs after tx has left scope without a commit; the exception is then rethrown unchanged.
        touched.recover();
        throw;
    }
}

// Retries until the open succeeds or the user cancels, in which case the last EngineError is
// rethrown and the table stays closed and marked exclusive.
void TProgramDataForm::ReopenExclusive(Table& table)
{
    table.close();
    table.setExclusive(true);
    while (true) {
        try {
            table.open();
            return;
        } catch (const EngineError&) {
            if (!common::askOkCancel(QStringLiteral("Could not open Tables exclusively - Try again?"),
                                     common::MessageKind::DestructiveQuestion))
                throw;
        }
    }
}

}  // namespace kv::data
