/*
 * Maps the labels of searchable reference fields to the data source, table and fields behind each
 * one, and turns stored ID lists into readable descriptions. kRows is a fixed table searched in
 * order by label. SearchAttributeMap turns a matching row into a SearchAttribute bound to the
 * given form's data source. ValueDescriptions uses that attribute to build one parameterised query
 * and runs it once for each ID in the value text.
 */
#include "search/SearchAttributeMap.h"

#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"

namespace kv::search {

namespace {

// One entry per label, with members in SearchAttribute's order. Plain char pointers let the table
// be constexpr.
struct Row {
    const char* label;
    // A pointer to member, so one static table serves any TProgramDataForm; it is resolved with
    // dm.*source.
    data::DataSource data::TProgramDataForm::*source;
    const char* shownFields;
    const char* keyField;
    const char* tableFile;
    const char* prefix;
    const char* pictureField;
};

using DM = data::TProgramDataForm;

// Names are used as spelled here because they go straight into queries. "Photographer" and
// "Person" share PersonSource and Person.db but differ in alias and picture-side field. Two
// entries list two shown fields separated by ";".
constexpr Row kRows[] = {
    {"Place", &DM::PlaceSource, "PlaceDescription", "PlaceID", "Place.db", "PI.", "PlaceID"},
    {"Category", &DM::CategorySource, "CatagoryDescription", "CatagoryID", "Catagory.db", "PI.", "CatagoryID"},
    {"Photographer", &DM::PersonSource, "PersonDescription", "PersonID", "Person.db", "PI.", "PhotograherID"},
    {"Rating", &DM::RatingSource, "RatingDescription", "RatingID", "Rating.db", "PI.", "RatingID"},
    {"Media Type", &DM::MeditaTypeSource, "MediaTypeDescription", "MediaTypeID", "MediaType.db", "PI.", "MediaTypeID"},
    {"Person", &DM::PersonSource, "PersonDescription", "PersonID", "Person.db", "PP.", "PersonID"},
    {"Album", &DM::AlbumSource, "AlbumDescription", "AlbumID", "Album.db", "AL.", "AlbumID"},
    {"Sub-Category", &DM::SubCategorySource, "SubCatagoryDescription;CatDescription", "SubCatagoryID", "SubCatagory.db",
     "PI.", "SubCatagoryID"},
    {"Storage Location", &DM::StorageLocationSource, "StorageLocationDescriptio;MediaTypeDescription",
     "StorageLocationID", "StorageLocation.db", "PI.", "StorageLocationID"},
};

}  // namespace

std::optional<SearchAttribute> SearchAttributeMap(data::TProgramDataForm& dm, const QString& label)
{
    for (const Row& r : kRows) {
        // Exact, case-sensitive comparison; the first matching entry wins.
        if (label != QLatin1String(r.label))
            continue;
        return SearchAttribute{&(dm.*r.source),
                               QString::fromLatin1(r.shownFields),
                               QString::fromLatin1(r.keyField),
                               QString::fromLatin1(r.tableFile),
                               QString::fromLatin1(r.prefix),
                               QString::fromLatin1(r.pictureField)};
    }
    return std::nullopt;
}

QString ValueDescriptions(data::TProgramDataForm& dm, const QString& label, const QString& valueText)
{
    const std::optional<SearchAttribute> attribute = SearchAttributeMap(dm, label);
    if (!attribute || valueText.trimmed().isEmpty())
        return valueText;
    // Only the first shown field is queried; for "Sub-Category" that is "SubCatagoryDescription".
    const QString shown = attribute->shownFields.section(QLatin1Char(';'), 0, 0);
    data::Query query(dm.KestrelviewDatabase());
    // The query text is built once, and only the bound ID changes from piece to piece.
    query.setLines({QStringLiteral("Select ") + shown,
                    QStringLiteral("From \"") + attribute->tableFile + QLatin1Char('"'),
                    QStringLiteral("Where ") + attribute->keyField + QStringLiteral(" = ?")});
    QStringList names;
    // Example: "3, x,,7" splits into "3", " x" and "7" because the empty piece is skipped. "3" and
    // "7" are looked up, while " x" is not a number and shows as "x".
    for (const QString& piece : valueText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const qint64 id = piece.trimmed().toLongLong(&isNumber);
        QString name;
        if (isNumber) {
            // Each ID opens the query and closes it again before the next piece, so openWith
            // always starts from a closed query.
            query.openWith({id});
            if (!query.isEmpty())
                name = data::readText(query, shown);
            query.close();
        }
        // A row gone since (or a piece that is no ID) shows as it stands.
        names << (name.isEmpty() ? piece.trimmed() : name);
    }
    // The join uses ", " for display, unlike the plain "," separating the stored IDs.
    return names.join(QStringLiteral(", "));
}

}  // namespace kv::search
