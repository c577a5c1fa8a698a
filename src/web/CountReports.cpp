/*
 * Counts how often each person, place, photographer, rating, category, media type, sub-category,
 * storage location or album appears in the pictures, and opens the pictures behind a chosen count.
 * countModes is a fixed table of nine modes, each naming the data form's query member to run, its
 * statement lines and the fields to read. countMode finds a mode by its 1-based number,
 * CountPictures runs it into display rows, and ViewCountedPictures turns a row's ID into a picture
 * search of the mode's kind.
 */
#include "web/CountReports.h"

#include "common/MessageService.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "pictures/SummaryWindow.h"
#include "search/QueryBuilder.h"

namespace kv::web {

using data::TProgramDataForm;

// The refusal for a Count By Rating row whose rating is not among the user's permitted ratings.
const char* const kRatingAccessDenied =
    "Error: Access Denied To This Rating.  You Are Not Authorized To View Pictures With This Rating!";

const std::vector<CountMode>& countModes()
{
    // Built once on first call. Each mode's number equals its position plus one, which countMode
    // relies on, so a new mode must keep that order. idField, nameField, secondNameField and
    // countField must name columns the statement selects, spelled as they are there, because
    // CountPictures reads each row by those names. Each count comes from an outer join with a
    // description table, so IDs without a description row are still counted. Modes 7 and 8 join a
    // second table for a two-part name. Person and Album search by ID without a pictureField,
    // while the others search that picture column.
    static const std::vector<CountMode> modes = {
        {.mode = 1,
         .caption = "Count By Person",
         .helpContext = 3410,
         .headings = {"ID", "Name", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Person Appears In Database!",
         .query = &TProgramDataForm::PicturePeopleQuery,
         .lines = {"Select Count (PP.PersonID) AS PeopleCount, PP.PersonID, P.PersonDescription",
                   "From \"PicturePeople.db\" PP", "LEFT OUTER JOIN \"Person.db\" P", "ON (PP.PersonID = P.PersonID)",
                   "Group By P.PersonDescription, PP.PersonID"},
         .idField = "PersonID",
         .nameField = "PersonDescription",
         .secondNameField = nullptr,
         .countField = "PeopleCount",
         .search = CountSearch::Person,
         .pictureField = nullptr},
        {.mode = 2,
         .caption = "Count By Place",
         .helpContext = 3610,
         .headings = {"ID", "Place", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Place Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.PlaceID) AS PlaceCount, PI.PlaceID, PL.PlaceDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"Place.db\" PL", "ON (PI.PlaceID = PL.PlaceID)",
                   "Group By PL.PlaceDescription, PI.PlaceID"},
         .idField = "PlaceID",
         .nameField = "PlaceDescription",
         .secondNameField = nullptr,
         .countField = "PlaceCount",
         .search = CountSearch::Attribute,
         .pictureField = "PlaceID"},
        {.mode = 3,
         .caption = "Count By Photographer",
         .helpContext = 3710,
         .headings = {"ID", "Photographer", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Photographer Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.PhotograherID) AS PhotographerCount, PI.PhotograherID, P.PersonDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"Person.db\" P",
                   "ON (PI.PhotograherID = P.PersonID)", "Group By P.PersonDescription, PI.PhotograherID"},
         .idField = "PhotograherID",
         .nameField = "PersonDescription",
         .secondNameField = nullptr,
         .countField = "PhotographerCount",
         .search = CountSearch::Attribute,
         .pictureField = "PhotograherID"},
        {.mode = 4,
         .caption = "Count By Rating",
         .helpContext = 3810,
         .headings = {"ID", "Rating", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Rating Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.RatingID) AS RatingCount, PI.RatingID, R.RatingDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"Rating.db\" R", "ON (PI.RatingID = R.RatingID)",
                   "Group By R.RatingDescription, PI.RatingID"},
         .idField = "RatingID",
         .nameField = "RatingDescription",
         .secondNameField = nullptr,
         .countField = "RatingCount",
         .search = CountSearch::Rating,
         .pictureField = "RatingID"},
        {.mode = 5,
         .caption = "Count By Category",
         .helpContext = 3910,
         .headings = {"ID", "Category", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Category Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.CatagoryID) AS CategoryCount, PI.CatagoryID, C.CatagoryDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"Catagory.db\" C",
                   "ON (PI.CatagoryID = C.CatagoryID)", "Group By C.CatagoryDescription, PI.CatagoryID"},
         .idField = "CatagoryID",
         .nameField = "CatagoryDescription",
         .secondNameField = nullptr,
         .countField = "CategoryCount",
         .search = CountSearch::Attribute,
         .pictureField = "CatagoryID"},
        {.mode = 6,
         .caption = "Count By Media Type",
         .helpContext = 3961,
         .headings = {"ID", "Media Type", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Media Type Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.MediaTypeID) AS MediaTypeCount, PI.MediaTypeID, M.MediaTypeDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"MediaType.db\" M",
                   "ON (PI.MediaTypeID = M.MediaTypeID)", "Group By M.MediaTypeDescription, PI.MediaTypeID"},
         .idField = "MediaTypeID",
         .nameField = "MediaTypeDescription",
         .secondNameField = nullptr,
         .countField = "MediaTypeCount",
         .search = CountSearch::Attribute,
         .pictureField = "MediaTypeID"},
        {.mode = 7,
         .caption = "Count By Sub-Category",
         .helpContext = 3951,
         .headings = {"ID", "Category : Sub-Category", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Sub-Category Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.SubCatagoryID) AS SubCatagoryCount, PI.SubCatagoryID, "
                   "SC.SubCatagoryDescription ,C.CatagoryDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"SubCatagory.db\" SC",
                   "ON (PI.SubCatagoryID = SC.SubCatagoryID)", "LEFT OUTER JOIN \"Catagory.db\" C",
                   "ON (SC.CatagoryID = C.CatagoryID)",
                   "Group By C.CatagoryDescription ,SC.SubCatagoryDescription, PI.SubCatagoryID"},
         .idField = "SubCatagoryID",
         .nameField = "CatagoryDescription",
         .secondNameField = "SubCatagoryDescription",
         .countField = "SubCatagoryCount",
         .search = CountSearch::Attribute,
         .pictureField = "SubCatagoryID"},
        {.mode = 8,
         .caption = "Count By Storage Location",
         .helpContext = 3971,
         .headings = {"ID", "Media Type : Storage Location", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Storage Location Appears In Database!",
         .query = &TProgramDataForm::PictureInfoQuery,
         .lines = {"Select Count (PI.StorageLocationID) AS StorageLocationCount, PI.StorageLocationID, "
                   "SL.StorageLocationDescriptio ,M.MediaTypeDescription",
                   "From \"PictureInfo.db\" PI", "LEFT OUTER JOIN \"StorageLocation.db\" SL",
                   "ON (PI.StorageLocationID = SL.StorageLocationID)", "LEFT OUTER JOIN \"MediaType.db\" M",
                   "ON (SL.MediaType = M.MediaTypeID)",
                   "Group By M.MediaTypeDescription ,SL.StorageLocationDescriptio, PI.StorageLocationID"},
         .idField = "StorageLocationID",
         .nameField = "MediaTypeDescription",
         .secondNameField = "StorageLocationDescriptio",
         .countField = "StorageLocationCount",
         .search = CountSearch::Attribute,
         .pictureField = "StorageLocationID"},
        {.mode = 9,
         .caption = "Count By Album",
         .helpContext = 3510,
         .headings = {"ID", "Album", "Count"},
         .statusText = "Please Wait: Counting Number Of Times Album Appears In Database!",
         .query = &TProgramDataForm::AlbumListQuery,
         .lines = {"Select Count (AL.AlbumID) AS AlbumCount, AL.AlbumID, A.AlbumDescription",
                   "From \"AlbumList.db\" AL", "LEFT OUTER JOIN \"Album.db\" A", "ON (AL.AlbumID = A.AlbumID)",
                   "Group By A.AlbumDescription, AL.AlbumID"},
         .idField = "AlbumID",
         .nameField = "AlbumDescription",
         .secondNameField = nullptr,
         .countField = "AlbumCount",
         .search = CountSearch::Album,
         .pictureField = nullptr},
    };
    return modes;
}

const CountMode* countMode(int mode)
{
    // Numbers outside 1 to 9, such as 0 or 10, give nullptr; mode 9 gives modes[8].
    const auto& modes = countModes();
    if (mode < 1 || mode > static_cast<int>(modes.size()))
        return nullptr;
    return &modes[static_cast<size_t>(mode - 1)];
}

std::vector<CountRow> CountPictures(TProgramDataForm& dm, const CountMode& mode)
{
    // Picks the form's query member that the mode names; most modes share PictureInfoQuery.
    data::Query& query = dm.*mode.query;
    const data::QueryScope scope(query);
    QStringList lines;
    for (const char* line : mode.lines)
        lines << QString::fromLatin1(line);
    query.openLines(lines);

    const QString idField = QString::fromLatin1(mode.idField);
    const QString nameField = QString::fromLatin1(mode.nameField);
    const QString secondNameField = mode.secondNameField ? QString::fromLatin1(mode.secondNameField) : QString();
    const QString countField = QString::fromLatin1(mode.countField);
    std::vector<CountRow> rows;
    // recordCount is only an upper bound, because rows with a null ID are skipped below.
    rows.reserve(static_cast<size_t>(query.recordCount()));
    for (query.first(); !query.eof(); query.next()) {
        // The group of pictures without a value has a null ID, and Count over the null column
        // gives it 0. It is left out.
        if (query.isNull(idField))
            continue;
        // ID, name and count are all kept as text for the list.
        CountRow row{.id = data::valueText(query.fieldValue(idField)),
                     .name = data::valueText(query.fieldValue(nameField)),
                     .count = data::valueText(query.fieldValue(countField))};
        // A category "Holidays" with sub-category "Summer" gives "Holidays : Summer". A null
        // second part leaves the first name alone.
        if (!secondNameField.isEmpty() && !query.isNull(secondNameField))
            row.name += QStringLiteral(" : ") + data::valueText(query.fieldValue(secondNameField));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ViewCountedPictures(TProgramDataForm& dm, const CountMode& mode, qint64 id)
{
    switch (mode.search) {
    case CountSearch::Person: search::FindPicturesWithPerson(dm, id); break;
    case CountSearch::Album: search::FindPicturesInAlbum(dm, id); break;
    case CountSearch::Rating:
        // Only the rating mode checks permission. A refused rating shows the error and returns
        // false without searching or opening the summary.
        if (!dm.PermittedRatings.contains(id)) {
            common::showError(QString::fromLatin1(kRatingAccessDenied));
            return false;
        }
        // A permitted rating is then searched like any other attribute, on the "RatingID" picture
        // column.
        [[fallthrough]];
    case CountSearch::Attribute:
        search::FindPicturesWithAttribute(dm, QString::fromLatin1(mode.pictureField), id);
        break;
    }
    // Opened whatever the search found. True is returned once a search has run, and the summary's
    // own result is not used.
    pictures::OpenPicturesSummary(dm, true);
    return true;
}

}  // namespace kv::web
