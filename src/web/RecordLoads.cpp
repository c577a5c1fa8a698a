/*
 * Fills the shared current records from the catalogue tables. Each load clears its record, opens
 * one of the data module's queries on a SELECT with the ID bound, copies the columns if a row came
 * back, and lets QueryScope close the query when it leaves scope. The five reference tables share
 * one table-driven path, loadReference, steered by ReferenceLoad entries of member pointers and
 * column names. LoadPictureDetails loads the picture row, then runs every related load with the
 * picture's IDs, and builds the picture's image tags last. The album and people queries stay open
 * on their first row, and LoadPictureRowPerson reads whichever people row is current.
 */
#include "web/RecordLoads.h"

#include "common/DateText.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "search/QueryBuilder.h"
#include "web/PageLinks.h"
#include "web/ValueText.h"

#include <algorithm>
#include <limits>

namespace kv::web {

using data::Query;
using data::QueryScope;
using data::TProgramDataForm;
using data::readFloat;
using data::readInteger;
using data::readText;

namespace {

QString field(const Query& q, const char* name) { return readText(q, QLatin1String(name)); }
// The fallback, -1 unless given, matches the ID a reset record holds, so a missing ID column reads
// the same as a missing record.
qint64 integer(const Query& q, const char* name, qint64 none = -1) { return readInteger(q, QLatin1String(name), none); }
// Dates come back as floats on the same day scale as today(), with 0.0 as the fallback.
double date(const Query& q, const char* name) { return readFloat(q, QLatin1String(name), 0.0); }
QStringList memo(const Query& q, const char* name) { return MemoToHtml(field(q, name)); }

// Gives the query its lines, whose "?" stands for the ID, and opens it on
// the statement the connection keeps prepared.
void openWithId(Query& q, const QStringList& lines, qint64 id)
{
    // The query is closed and its SQL cleared before new lines go in, so no statement or result of
    // an earlier load remains on it.
    q.close();
    q.clearSql();
    q.sql() = lines;
    q.openWith({id});
}

// "Select *", "From "<table>"", "Where <id> = ?".
QStringList selectById(const char* tableFile, const char* idField)
{
    // For example, ("Rating.db", "RatingID") yields the three lines Select *, From "Rating.db" and
    // Where RatingID = ?.
    return {QStringLiteral("Select *"), QStringLiteral("From \"%1\"").arg(QLatin1String(tableFile)),
            QStringLiteral("Where %1 = ?").arg(QLatin1String(idField))};
}

// The loads of the records that share the reference shape.
struct ReferenceLoad {
    // A member pointer to the query in the data module, applied to a TProgramDataForm with .* to
    // reach that load's own query.
    Query TProgramDataForm::*query;
    // A member pointer to the record inside TCurrentRecords that this load fills.
    TReferenceData TCurrentRecords::*record;
    const char* tableFile;
    const char* idField;
    const char* descriptionField;
    const char* commentsField;
};

// One entry per reference table. The column names are those stored in the tables and must match
// them exactly, because each one is looked up by name.
const ReferenceLoad kPlaceLoad{.query = &TProgramDataForm::PlaceQuery,
                               .record = &TCurrentRecords::Place,
                               .tableFile = "Place.db",
                               .idField = "PlaceID",
                               .descriptionField = "PlaceDescription",
                               .commentsField = "PlaceComments"};
const ReferenceLoad kCategoryLoad{.query = &TProgramDataForm::CategoryQuery,
                                  .record = &TCurrentRecords::Category,
                                  .tableFile = "Catagory.db",
                                  .idField = "CatagoryID",
                                  .descriptionField = "CatagoryDescription",
                                  .commentsField = "CatagoryComments"};
const ReferenceLoad kSubCategoryLoad{.query = &TProgramDataForm::SubCategoryQuery,
                                     .record = &TCurrentRecords::SubCategory,
                                     .tableFile = "SubCatagory.db",
                                     .idField = "SubCatagoryID",
                                     .descriptionField = "SubCatagoryDescription",
                                     .commentsField = "SubCatagoryComments"};
const ReferenceLoad kRatingLoad{.query = &TProgramDataForm::RatingQuery,
                                .record = &TCurrentRecords::Rating,
                                .tableFile = "Rating.db",
                                .idField = "RatingID",
                                .descriptionField = "RatingDescription",
                                .commentsField = "RatingComments"};
const ReferenceLoad kMediaTypeLoad{.query = &TProgramDataForm::MediaTypeQuery,
                                   .record = &TCurrentRecords::MediaType,
                                   .tableFile = "MediaType.db",
                                   .idField = "MediaTypeID",
                                   .descriptionField = "MediaTypeDescription",
                                   .commentsField = "MediaTypeComments"};

void loadReference(TProgramDataForm& dm, const ReferenceLoad& load, qint64 id)
{
    // The record is reset before the query runs, so an early return on an empty result leaves ID
    // -1, an empty description and no comments.
    TReferenceData& record = CurrentRecords().*load.record;
    record = TReferenceData();
    Query& q = dm.*load.query;
    // Declared before the query is opened, so the early return below also closes it.
    QueryScope closed(q);
    openWithId(q, selectById(load.tableFile, load.idField), id);
    if (q.isEmpty())
        return;
    record.ID = integer(q, load.idField);
    record.Description = field(q, load.descriptionField);
    record.Comments = memo(q, load.commentsField);
}

// Clamps the stored size into the int range. For example, 5000000000 becomes 2147483647 and -3
// becomes 0.
int boxSize(qint64 size) { return static_cast<int>(std::clamp<qint64>(size, 0, std::numeric_limits<int>::max())); }

// The image tags of a picture, its preview measured once: those in the
// box, and the HTML5 ones of the preview copy with the alt text.
struct ImageTags {
    // These are references into one record, so makeImageTags writes straight into that record's
    // fields. An ImageTags must not outlive the record it points into.
    QString& index;
    QString& detail;
    QString& imageIndex;
    QString& imageDetail;
};

void makeImageTags(TProgramDataForm& dm, qint64 pictureId, qint64 box, const QString& alt, const ImageTags& tags)
{
    // The placeholder picture, ID -1, takes the no-photo size without a preview look-up.
    const QSize preview = pictureId == -1 ? pictures::NoPhotoSize() : pictures::GetPreviewSize(dm, pictureId);
    const QSize size = ImageTagSize(preview, boxSize(box));
    tags.index = ImageTag(true, pictureId, size);
    tags.detail = ImageTag(false, pictureId, size);
    // If the measured preview is empty, the HTML5 tags fall back to the no-photo size. The boxed
    // tags above still use the preview as measured.
    const QSize copy = preview.isEmpty() ? pictures::NoPhotoSize() : preview;
    tags.imageIndex = PreviewImage(true, pictureId, copy, alt);
    tags.imageDetail = PreviewImage(false, pictureId, copy, alt);
}

void makePictureTags(TProgramDataForm& dm, TPictureInfoData& picture)
{
    makeImageTags(dm, picture.PictureID, data::SystemInfo().PicturePreviewSize, picture.Description,
                  {picture.PreviewIndexTag, picture.PreviewDetailTag, picture.ImageIndexTag, picture.ImageDetailTag});
}

void makePersonTags(TProgramDataForm& dm, TPersonData& person)
{
    makeImageTags(dm, person.PictureID, data::SystemInfo().PersonPreviewSize, person.Name,
                  {person.PreviewIndexTag, person.PreviewDetailTag, person.ImageIndexTag, person.ImageDetailTag});
}

void resetPicture(TPictureInfoData& picture)
{
    // Every field goes back to its default except the navigation links and the four tags.
    // LoadPictureDetails overwrites the tags at its end through makePictureTags.
    TPictureInfoData reset;
    reset.NextLink = picture.NextLink;
    reset.PreviousLink = picture.PreviousLink;
    reset.PreviewIndexTag = picture.PreviewIndexTag;
    reset.PreviewDetailTag = picture.PreviewDetailTag;
    reset.ImageIndexTag = picture.ImageIndexTag;
    reset.ImageDetailTag = picture.ImageDetailTag;
    picture = std::move(reset);
}

// Today as a day number, taken from the generation's clock rather than the system clock.
double today() { return common::DesktopDays(Generation().Now().date()); }

}  // namespace

void LoadPlaceData(TProgramDataForm& dm, qint64 placeId) { loadReference(dm, kPlaceLoad, placeId); }
void LoadCategoryData(TProgramDataForm& dm, qint64 categoryId) { loadReference(dm, kCategoryLoad, categoryId); }
void LoadSubCategoryData(TProgramDataForm& dm, qint64 subCategoryId)
{
    loadReference(dm, kSubCategoryLoad, subCategoryId);
}
void LoadRatingData(TProgramDataForm& dm, qint64 ratingId) { loadReference(dm, kRatingLoad, ratingId); }
void LoadMediaTypeData(TProgramDataForm& dm, qint64 mediaTypeId) { loadReference(dm, kMediaTypeLoad, mediaTypeId); }

// Same shape as loadReference, but with more columns than ReferenceLoad describes, so it is
// written out in full.
void LoadStorageLocationData(TProgramDataForm& dm, qint64 storageLocationId)
{
    TStorageLocation& location = CurrentRecords().StorageLocation;
    location = TStorageLocation();
    Query& q = dm.StorageLocationQuery;
    QueryScope closed(q);
    openWithId(q, selectById("StorageLocation.db", "StorageLocationID"), storageLocationId);
    if (q.isEmpty())
        return;
    location.StorageLocationID = integer(q, "StorageLocationID");
    location.Description = field(q, "StorageLocationDescriptio");
    location.Directory = field(q, "Directory");
    location.DiscLabel = field(q, "DiscLabel");
    location.Tray = field(q, "Tray");
    location.Book = field(q, "Book");
    location.Shelve = field(q, "Shelve");
    location.LocationWhereStored = field(q, "LocaitonWhereStored");
    location.Comments = memo(q, "StorageLocationComments");
}

void LoadAlbumData(TProgramDataForm& dm, qint64 albumId)
{
    TAlbum& album = CurrentRecords().Album;
    album = TAlbum();
    Query& q = dm.AlbumQuery;
    QueryScope closed(q);
    openWithId(q, selectById("Album.db", "AlbumID"), albumId);
    if (q.isEmpty())
        return;
    album.AlbumID = integer(q, "AlbumID");
    album.Name = field(q, "AlbumDescription");
    // A NULL template leaves the field at the default of the fresh TAlbum assigned above.
    if (!q.isNull(data::fields::AlbumIndexTemplate))
        album.IndexTemplate = field(q, "AlbumIndexTemplate");
    if (!q.isNull(data::fields::AlbumDetailTemplate))
        album.DetailTemplate = field(q, "AlbumDetailTemplate");
    album.Comments = memo(q, "AlbumComments");
}

void LoadPersonData(TProgramDataForm& dm, TPersonData& person, qint64 personId, double ref, PersonImageTags tags)
{
    person = TPersonData();
    {
        // Built once and reused. The LEFT OUTER JOIN still returns a person who has no matching
        // group; GroupName then comes from a NULL column.
        static const QStringList lines = {
            QStringLiteral("Select P.*, PG.*"),
            QStringLiteral("From \"Person.db\" P"),
            QStringLiteral("LEFT OUTER JOIN \"PersonGroup.db\" PG"),
            QStringLiteral("ON (P.GroupType = PG.PersonGroupID)"),
            QStringLiteral("Where P.PersonID = ?"),
        };
        Query& q = dm.PersonQuery;
        QueryScope closed(q);
        openWithId(q, lines, personId);
        if (!q.isEmpty()) {
            person.PersonID = integer(q, "PersonID");
            person.Name = field(q, "PersonDescription");
            person.Birthdate = date(q, "Birthdate");
            person.DeathDate = date(q, "DeathDate");
            // Three ages from one pair of dates: at today, at ref (for example a picture's date
            // taken), and at the birthday that falls in the generation's current year.
            person.CurrentAge = AgeText(today(), person.DeathDate, person.Birthdate);
            person.AgeWhenTaken = AgeText(ref, person.DeathDate, person.Birthdate);
            person.AgeThisYear = AgeText(BirthdayInYear(person.Birthdate, Generation().Now().date().year()),
                                         person.DeathDate, person.Birthdate);
            person.PictureID = integer(q, "PersonPicture");
            person.Address1 = field(q, "Address1");
            person.Address2 = field(q, "Address2");
            person.City = field(q, "City");
            person.Country = field(q, "Country");
            person.State = field(q, "State");
            person.ZipCode = TrimZipCode(field(q, "ZipCode"));
            person.WorkPhone = field(q, "WorkPhone");
            person.HomePhone = field(q, "HomePhone");
            person.CellPhone = field(q, "CellPhone");
            person.Email = field(q, "Email");
            person.WebPage = field(q, "WebPage");
            person.GroupName = field(q, "PersonGroupDescription");
            person.LastFirst = LastNameFirst(person.Name);
            person.BirthSortKey = BirthdaySortKey(person.Birthdate);
            person.EmailLink = EmailLink(person.Email);
            person.WebPageLink = WebPageLink(person.WebPage);
            person.Comments = memo(q, "PersonComments");
        }
    }
    // With Skip, the tag fields keep the empty values of the reset above. That empty
    // PreviewIndexTag is what RemakeImageTags checks before it rebuilds a person's tags.
    if (tags == PersonImageTags::Skip)
        return;
    // Asked after the person query is closed: the rating check runs a query
    // of its own. (The user's own EnforceRating flag decides.)
    if (person.PictureID != -1 && !search::IsPictureRatingAllowed(dm, person.PictureID))
        person.PictureID = -1;
    // Runs whether or not the person was found. A missing person keeps PictureID -1 and so gets
    // the placeholder picture's tags.
    makePersonTags(dm, person);
}

void LoadPictureAlbums(TProgramDataForm& dm, qint64 pictureId)
{
    static const QStringList lines = {
        QStringLiteral("Select AL.AlbumID, "),         QStringLiteral("A.AlbumDescription"),
        QStringLiteral("From \"AlbumList.db\" AL"),    QStringLiteral("LEFT OUTER JOIN \"Album.db\" A"),
        QStringLiteral("ON (AL.AlbumID = A.AlbumID)"), QStringLiteral("Where AL.AlbumPictureID = ?"),
        QStringLiteral("Order By A.AlbumDescription"),
    };
    Query& q = dm.AlbumListQuery;
    // There is no QueryScope here: the query stays open on its first row, so the caller can step
    // through the picture's albums.
    openWithId(q, lines, pictureId);
    // With no album rows, the album record is reset directly instead of being loaded with an ID.
    if (q.isEmpty())
        CurrentRecords().Album = TAlbum();
    else
        LoadAlbumData(dm, integer(q, "AlbumID"));
}

void LoadPicturePeople(TProgramDataForm& dm, qint64 pictureId)
{
    static const QStringList lines = {
        QStringLiteral("Select PP.PersonID, "),
        QStringLiteral("P.PersonDescription,"),
        QStringLiteral("PP.PicturePeopleComments"),
        QStringLiteral("From \"PicturePeople.db\" PP"),
        QStringLiteral("LEFT OUTER JOIN \"Person.db\" P"),
        QStringLiteral("ON (PP.PersonID = P.PersonID)"),
        QStringLiteral("Where PP.PictureID = ?"),
        QStringLiteral("Order By P.PersonDescription"),
    };
    Query& q = dm.PicturePeopleQuery;
    openWithId(q, lines, pictureId);
    if (!q.isEmpty()) {
        // Loads the first row's person. The query is left open for moving through the other rows.
        LoadPictureRowPerson(dm);
        return;
    }
    // No people: nothing of the previous picture's person may remain.
    TCurrentRecords& records = CurrentRecords();
    records.PersonPictureComments.clear();
    // ID -1 resets the person record and still gives it the placeholder picture's image tags.
    LoadPersonData(dm, records.Person, -1, records.Picture.DateTaken);
}

void LoadPictureRowPerson(TProgramDataForm& dm)
{
    TCurrentRecords& records = CurrentRecords();
    // Reads the row the query is on now, so PicturePeopleQuery must already be open, as
    // LoadPicturePeople leaves it.
    const Query& q = dm.PicturePeopleQuery;
    const qint64 personId = integer(q, "PersonID");
    records.PersonPictureComments = memo(q, "PicturePeopleComments");
    LoadPersonData(dm, records.Person, personId, records.Picture.DateTaken);
}

void LoadPictureDetails(TProgramDataForm& dm, qint64 pictureId)
{
    TCurrentRecords& records = CurrentRecords();
    TPictureInfoData& picture = records.Picture;
    // Clears the previous picture's values while keeping its Next and Previous links.
    resetPicture(picture);
    {
        Query& q = dm.PictureInfoQuery;
        QueryScope closed(q);
        openWithId(q, selectById("PictureInfo.db", "PictureID"), pictureId);
        if (!q.isEmpty()) {
            picture.PictureID = integer(q, "PictureID");
            picture.Description = field(q, "PictureDescription");
            picture.DateTaken = date(q, "DateTaken");
            picture.PlaceID = integer(q, "PlaceID");
            picture.CategoryID = integer(q, "CatagoryID");
            picture.SubCategoryID = integer(q, "SubCatagoryID");
            picture.PhotographerID = integer(q, "PhotograherID");
            picture.RatingID = integer(q, "RatingID");
            picture.MediaTypeID = integer(q, "MediaTypeID");
            picture.StorageLocationID = integer(q, "StorageLocationID");
            // An unreadable rotation falls back to 0 rather than to the -1 used for IDs.
            picture.RotateImage = integer(q, "RotateImage", 0);
            picture.FileName = field(q, "FileName");
            picture.Slide = field(q, "Slide");
            picture.PageName = field(q, "PageName");
            picture.PictureLocation = field(q, "PictureLocation");
            picture.TimeIndex = field(q, "TimeIndex");
            picture.TimeLength = field(q, "TimeLength");
            picture.Comments = memo(q, "PictureComments");
        }
    }
    // The related records are loaded even for a picture that does not
    // exist (every ID -1), so that none shows a value of the picture before.
    LoadPlaceData(dm, picture.PlaceID);
    LoadCategoryData(dm, picture.CategoryID);
    LoadSubCategoryData(dm, picture.SubCategoryID);
    // The photographer's ages are taken on the day the picture was taken.
    LoadPersonData(dm, records.Photographer, picture.PhotographerID, picture.DateTaken);
    LoadRatingData(dm, picture.RatingID);
    LoadMediaTypeData(dm, picture.MediaTypeID);
    LoadStorageLocationData(dm, picture.StorageLocationID);
    // Uses the loaded ID, not the argument. A picture that was not found therefore queries albums
    // and people for ID -1.
    LoadPictureAlbums(dm, picture.PictureID);
    LoadPicturePeople(dm, picture.PictureID);
    // Built last, in the PicturePreviewSize box that is in force at this moment.
    makePictureTags(dm, picture);
}

void RemakeImageTags(TProgramDataForm& dm)
{
    TCurrentRecords& records = CurrentRecords();
    makePictureTags(dm, records.Picture);
    // The photographer and the person of the current people row. Each is rebuilt only if it was
    // loaded with tags.
    for (TPersonData* person : {&records.Photographer, &records.Person})
        if (!person->PreviewIndexTag.isEmpty())
            makePersonTags(dm, *person);
}

QString PersonAgeText(TProgramDataForm& dm, qint64 personId, double ref)
{
    Query& q = dm.PersonQuery;
    QueryScope closed(q);
    // Shares PersonQuery with LoadPersonData and replaces its statement. Both close the query on
    // return, so neither finds it open.
    openWithId(q, selectById("Person.db", "PersonID"), personId);
    if (q.isEmpty())
        return {};
    return AgeText(ref, date(q, "DeathDate"), date(q, "Birthdate"));
}

QString CurrentPersonAgeText(TProgramDataForm& dm, double ref)
{
    // Reads PersonTable's current row as it stands, without running a query. An empty table gives
    // empty text.
    const data::DataSet& person = dm.PersonTable;
    if (person.isEmpty())
        return {};
    return AgeText(ref, readFloat(person, data::fields::DeathDate, 0.0),
                   readFloat(person, data::fields::Birthdate, 0.0));
}

}  // namespace kv::web
