#include "data/CatalogueSchema.h"

#include "data/QuickSearchTables.h"
#include "data/TextWidthChecks.h"

#include "data/localsql/LocalSqlAdapter.h"

namespace kv::data {

namespace {

using T = FieldType;

// An Alpha field with its width in characters; F makes every other type and leaves its width at 0.
FieldDef A(const char* name, int width) { return {QString::fromLatin1(name), T::Alpha, width}; }
FieldDef F(const char* name, T type) { return {QString::fromLatin1(name), type, 0}; }

// Fields are given by name as written in the field list; indexColumns later matches them against
// the table's fields without regard to letter case.
IndexDef I(const char* name, std::initializer_list<const char*> fields)
{
    IndexDef index{QString::fromLatin1(name), {}};
    for (const char* f : fields)
        index.fields << QString::fromLatin1(f);
    return index;
}

// Arguments run in this order: name, this table's key field, the other table, that table's key
// field, and the field shown. For example, L("RatingDescription", "RatingID", "Rating",
// "RatingID", "RatingDescription") shows Rating.RatingDescription for the row whose RatingID
// matches.
LookupDef L(const char* name, const char* key, const char* table, const char* tableKey, const char* result)
{
    return {QString::fromLatin1(name),     QString::fromLatin1(key),    QString::fromLatin1(table),
            QString::fromLatin1(tableKey), QString::fromLatin1(result), 50};
}

// The widths of descriptions follow the 50 columns that lookups and text
// exports give them; picture descriptions get more room.
std::vector<TableDef> makeSchema()
{
    // Tables are pushed in creation order, which catalogueSchema promises its callers and
    // catalogueCreateStatements follows.
    std::vector<TableDef> s;

    // Settings has no AutoInc field and no indexes, so keyField() is empty for it. Its defaults
    // are plain Integer fields, not lookups.
    s.push_back(
        {QStringLiteral("Settings"),
         QStringLiteral("Settings.db"),
         {F("DisableLogin", T::Logical), F("AutoLogin", T::Logical), F("ShowPreview", T::Logical),
          F("FTPPassive", T::Logical), F("ShowOnTop", T::Logical), F("ProgramSoundEnabled", T::Logical),
          F("PreviewSizeX", T::Integer), F("PreviewSizeY", T::Integer), F("DefaultPlaceID", T::Integer),
          F("DefaultCatagoryID", T::Integer), F("DefaultPhotographerID", T::Integer), F("DefaultRatingID", T::Integer),
          F("DefaultMediaTypeID", T::Integer), F("DefaultStorageLocationID", T::Integer),
          F("DefaultAlbumID", T::Integer), F("FTPPort", T::Integer), F("ShowBackground", T::Integer),
          F("ShowInterval", T::Integer), F("ShowMinutes", T::Integer), F("ShowMaxSize", T::Integer),
          A("BackgroundBitmap", 255), A("EncryptionKey", 255), A("CalDirectory", 255), A("PreviewDir", 255),
          A("DefaultIndexTemplate", 255), A("DefaultDetailTemplate", 255), A("GenerateLocation", 255),
          A("ImageDirectory", 255), A("FTPSite", 255), A("FTPUserName", 255), A("FTPPassword", 255),
          A("FTPLocation", 255), A("ExtraFiles", 255), A("AddressTemplate", 255), A("BirthdayTemplate", 255),
          A("PersonTemplate", 255), A("ProductID", 12),
          // Added by level 047100-03-22 (see SchemaUpdates.cpp).
          F("DetailPictureSize", T::Integer)},
         {},
         {},
         {}});

    // Update has no AutoInc field either; its only index orders rows by ProductID and then
    // Sequance.
    s.push_back({QStringLiteral("Update"),
                 QStringLiteral("Update.db"),
                 {A("ProductID", 12), F("Sequance", T::Number), F("QueryStatement", T::Memo)},
                 {I("ProductIDIndex", {"ProductID", "Sequance"})},
                 {},
                 {}});

    // Each right becomes a Logical field appended after the four fixed Security fields, in this
    // order. catalogueFirstRows later sets every Logical field of Security to true, Supervisor and
    // EnforceRating included.
    const char* const rights[] = {
        "CanModifySettings", "CanViewSettings", "CanAddUsers",       "CanPackDatabase",   "CanViewSecurity",
        "CanAddPicture",     "CanEditPicture",  "CanDeletePicture",  "CanCopyPictures",   "CanAddPlace",
        "CanEditPlace",      "CanDeletePlace",  "CanAddPerson",      "CanEditPerson",     "CanDeletePerson",
        "CanAddCatatory",    "CanEditCatagory", "CanDeleteCatagory", "CanAddSubCat",      "CanEditSubCat",
        "CanDeleteSubCat",   "CanAddRating",    "CanEditRating",     "CanDeleteRating",   "CanAddMedia",
        "CanEditMedia",      "CanDeleteMedia",  "CanAddStorageLoc",  "CanEditStorageLoc", "CanDeleteStorageLoc",
        "CanMoveLocations",  "CanViewModified", "CanAddAlbum",       "CanEditAlbum",      "CanDeleteAlbum",
        "CanSaveSearch",     "CanEditSearch",   "CanDeleteSearch",   "CanImport",         "CanExport",
        "CanUploadHTML",     "CanAddGroup",     "CanEditGroup",      "CanDeleteGroup"};
    TableDef security{QStringLiteral("Security"),
                      QStringLiteral("Security.db"),
                      {F("SecurityID", T::AutoInc), A("SecurityDescription", 50), F("Supervisor", T::Logical),
                       F("EnforceRating", T::Logical)},
                      {I("SecurityDescription", {"SecurityDescription"})},
                      {},
                      {}};
    // Appending here makes the rights' column order the order of the array above.
    for (const char* r : rights)
        security.fields.push_back(F(r, T::Logical));
    s.push_back(security);

    // Its one index is on LoginName. The Supervisor row made by catalogueFirstRows leaves both
    // UserPassword and UserPasswordHash unset.
    s.push_back({QStringLiteral("User"),
                 QStringLiteral("User.db"),
                 {F("UserID", T::AutoInc), A("LoginName", 50), A("UserName", 50), A("UserPassword", 50),
                  F("SecurityID", T::Integer), A("UserPasswordHash", 128)},
                 {I("LoginName", {"LoginName"})},
                 {},
                 {}});

    // Builds the six-field shape shared by Place, Catagory, Rating and PersonGroup: prefix + ID as
    // AutoInc key, prefix + Description (Alpha 50), prefix + Comments (Memo), prefix +
    // CommentsChar (Alpha 250), then the modified-by and modified-date fields. Those last two
    // names are passed in because they do not all follow the prefix, e.g. RatingModifedBy. The
    // file name is always table + ".db", and the one index covers the description.
    auto simpleReference = [](const char* table, const char* prefix, const char* index, const char* by,
                              const char* date) {
        const QString p = QString::fromLatin1(prefix);
        return TableDef{QString::fromLatin1(table),
                        QString::fromLatin1(table) + QStringLiteral(".db"),
                        {{p + QStringLiteral("ID"), T::AutoInc, 0},
                         {p + QStringLiteral("Description"), T::Alpha, 50},
                         {p + QStringLiteral("Comments"), T::Memo, 0},
                         {p + QStringLiteral("CommentsChar"), T::Alpha, 250},
                         {QString::fromLatin1(by), T::Number, 0},
                         {QString::fromLatin1(date), T::Timestamp, 0}},
                        {{QString::fromLatin1(index), {p + QStringLiteral("Description")}}},
                        {},
                        {}};
    };
    // For Place this yields PlaceID, PlaceDescription, PlaceComments, PlaceCommentsChar,
    // PlaceModifiedBy and PlaceModifiedDate, with file Place.db and index PlaceDescriptionIndex.
    s.push_back(simpleReference("Place", "Place", "PlaceDescriptionIndex", "PlaceModifiedBy", "PlaceModifiedDate"));
    // The index name is passed as the catalogue spells it, because sqliteIndexName builds the
    // SQLite index name from it.
    s.push_back(simpleReference("Catagory", "Catagory", "CatatoryDescriptionIndex", "CatagoryModifiedBy",
                                "CatagoryModifiedDate"));

    // Person has one named index on PersonDescription and search indexes on GroupType and
    // PersonPicture. Its lookup shows the PersonGroup description for the group held in GroupType.
    s.push_back({QStringLiteral("Person"),
                 QStringLiteral("Person.db"),
                 {F("PersonID", T::AutoInc),
                  A("PersonDescription", 50),
                  F("GroupType", T::Number),
                  F("Birthdate", T::Date),
                  F("DeathDate", T::Date),
                  F("PersonModifiedBy", T::Number),
                  F("PersonModifiedDate", T::Timestamp),
                  F("PersonComments", T::Memo),
                  F("PersonPicture", T::Number),
                  A("Address1", 40),
                  A("Address2", 40),
                  A("City", 40),
                  A("State", 40),
                  A("Country", 40),
                  A("ZipCode", 10),
                  A("HomePhone", 14),
                  A("WorkPhone", 14),
                  A("CellPhone", 14),
                  A("Email", 40),
                  A("WebPage", 50),
                  A("PersonCommentsChar", 250)},
                 {I("PersonDescriptionIndex", {"PersonDescription"})},
                 {I("GroupType", {"GroupType"}), I("PersonPicture", {"PersonPicture"})},
                 {L("PersonGroupDescription", "GroupType", "PersonGroup", "PersonGroupID", "PersonGroupDescription")}});

    s.push_back(simpleReference("Rating", "Rating", "RatingDescriptionIndex", "RatingModifedBy", "RatingModifedDate"));

    // The Show flags and RemovableMedia are Logical fields; the lone index has the same name as
    // the field it covers.
    s.push_back({QStringLiteral("MediaType"),
                 QStringLiteral("MediaType.db"),
                 {F("MediaTypeID", T::AutoInc), A("MediaTypeDescription", 50), F("ShowFileName", T::Logical),
                  F("ShowSlide", T::Logical), F("ShowPicture", T::Logical), F("ShowTimeIndex", T::Logical),
                  F("ShowDiscLabel", T::Logical), F("ShowPage", T::Logical), F("RemovableMedia", T::Logical),
                  F("MediaTypeComments", T::Memo), A("MediaTypeCommentsChar", 250), F("MediaTypeModifedBy", T::Number),
                  F("MediaTypeModifiedDate", T::Timestamp)},
                 {I("MediaTypeDescription", {"MediaTypeDescription"})},
                 {},
                 {}});

    // Its text fields are 200 wide. The lookup shows the media type's description through the
    // MediaType field, which holds a MediaTypeID.
    s.push_back({QStringLiteral("StorageLocation"),
                 QStringLiteral("StorageLocation.db"),
                 {F("StorageLocationID", T::AutoInc), F("MediaType", T::Number), A("StorageLocationDescriptio", 200),
                  A("Directory", 200), A("DiscLabel", 200), A("Tray", 200), A("Book", 200), A("Shelve", 200),
                  A("LocaitonWhereStored", 200), F("StorageLocationModifiedBy", T::Number),
                  F("StorageLocaitonModifiedDa", T::Timestamp), F("StorageLocationComments", T::Memo),
                  A("StorageLocationCommentsCh", 250)},
                 {I("MediaTypeIdIdx", {"MediaType"}), I("StorageLocationDescriptio", {"StorageLocationDescriptio"})},
                 {},
                 {L("MediaTypeDescription", "MediaType", "MediaType", "MediaTypeID", "MediaTypeDescription")}});

    // RatingList has no AutoInc field, so keyField() is empty for it. Each row pairs a UserID with
    // a RatingID, as LoadPermittedRatings reads them.
    s.push_back({QStringLiteral("RatingList"),
                 QStringLiteral("RatingList.db"),
                 {F("UserID", T::Number), F("RatingID", T::Number)},
                 {I("UserIDIndex", {"UserID"})},
                 {I("RatingID", {"RatingID"})},
                 {L("RatingDescription", "RatingID", "Rating", "RatingID", "RatingDescription")}});

    // PictureDescription is 100 wide, twice the usual description width. The search index
    // StorageLocationFile covers StorageLocationID and then FileName, and indexColumns gives
    // FileName COLLATE NOCASE. The range queries of catalogueFileHolds, which use that collation,
    // can therefore read it.
    s.push_back({QStringLiteral("PictureInfo"),
                 QStringLiteral("PictureInfo.db"),
                 {F("PictureID", T::AutoInc),
                  A("PictureDescription", 100),
                  F("DateTaken", T::Date),
                  F("PlaceID", T::Number),
                  F("CatagoryID", T::Number),
                  F("SubCatagoryID", T::Number),
                  F("PhotograherID", T::Number),
                  F("RatingID", T::Number),
                  F("MediaTypeID", T::Number),
                  F("StorageLocationID", T::Number),
                  A("FileName", 255),
                  A("PictureLocation", 100),
                  A("Slide", 50),
                  A("PageName", 50),
                  A("TimeIndex", 50),
                  A("TimeLength", 50),
                  F("RotateImage", T::Integer),
                  F("PreviewAvailable", T::Logical),
                  F("ImageSizeX", T::Integer),
                  F("ImageSizeY", T::Integer),
                  F("PictureComments", T::Memo),
                  A("PictureCommentsChar", 250),
                  F("PictureModifiedBy", T::Number),
                  F("PictureModifiedDate", T::Timestamp)},
                 {I("PictureDescriptionIndex", {"PictureDescription"}), I("DateTakenIDX", {"DateTaken"})},
                 {I("PlaceID", {"PlaceID"}), I("CatagoryID", {"CatagoryID"}), I("SubCatagoryID", {"SubCatagoryID"}),
                  I("PhotograherID", {"PhotograherID"}), I("RatingID", {"RatingID"}), I("MediaTypeID", {"MediaTypeID"}),
                  I("StorageLocationFile", {"StorageLocationID", "FileName"})},
                 {}});

    // Links pictures and people; the lookup PersonName shows the linked person's
    // PersonDescription.
    s.push_back({QStringLiteral("PicturePeople"),
                 QStringLiteral("PicturePeople.db"),
                 {F("PicturePeopleID", T::AutoInc), F("PictureID", T::Number), F("PersonID", T::Number),
                  F("PicturePeopleModifedBy", T::Number), F("PicturePeopleModifedDate", T::Timestamp),
                  F("PicturePeopleComments", T::Memo), A("PicturePeopleCommentsChar", 250)},
                 {I("PictureID", {"PictureID"})},
                 {I("PersonID", {"PersonID"})},
                 {L("PersonName", "PersonID", "Person", "PersonID", "PersonDescription")}});

    // The index named CategoryID covers the field CatagoryID; the lookup CatDescription shows the
    // parent category's description.
    s.push_back({QStringLiteral("SubCatagory"),
                 QStringLiteral("SubCatagory.db"),
                 {F("SubCatagoryID", T::AutoInc), F("CatagoryID", T::Number), A("SubCatagoryDescription", 50),
                  F("SubCatagoryModifiedBy", T::Number), F("SubCatagoryModifiedDate", T::Timestamp),
                  F("SubCatagoryComments", T::Memo), A("SubCatagoryCommentsChar", 250)},
                 {I("CategoryID", {"CatagoryID"}), I("SubCatagoryDescription", {"SubCatagoryDescription"})},
                 {},
                 {L("CatDescription", "CatagoryID", "Catagory", "CatagoryID", "CatagoryDescription")}});

    s.push_back({QStringLiteral("Album"),
                 QStringLiteral("Album.db"),
                 {F("AlbumID", T::AutoInc), A("AlbumDescription", 50), A("AlbumIndexTemplate", 200),
                  A("AlbumDetailTemplate", 200), F("AlbumComments", T::Memo), A("AlbumCommentsChar", 250),
                  F("AlbumModifiedBy", T::Number), F("AlbumModifiedDate", T::Timestamp)},
                 {I("AlbumDescription", {"AlbumDescription"})},
                 {},
                 {}});

    // Each row puts one picture (AlbumPictureID) in one album (AlbumID); RemovePictureFromAlbums
    // and RemoveAlbumFromPictures delete rows by these two fields.
    s.push_back({QStringLiteral("AlbumList"),
                 QStringLiteral("AlbumList.db"),
                 {F("AlbumListID", T::AutoInc), F("AlbumID", T::Number), F("AlbumPictureID", T::Number),
                  F("AlbumListModifiedBy", T::Number), F("AlbumListModifiedDate", T::Timestamp)},
                 {I("AlbumPictuerIDIndex", {"AlbumPictureID"})},
                 {I("AlbumID", {"AlbumID"})},
                 {L("AlbumDescription", "AlbumID", "Album", "AlbumID", "AlbumDescription")}});

    // The upper-case extension still resolves in findTableDef, which strips ".db" in any letter
    // case.
    s.push_back({QStringLiteral("Search"),
                 QStringLiteral("Search.DB"),
                 {F("SearchID", T::AutoInc), A("SearchDescription", 50), A("SearchType", 10), F("SearchData", T::Memo),
                  F("SearchComments", T::Memo), A("SearchCommentsChar", 250), F("SearchModifiedBy", T::Number),
                  F("SearchModifiedDate", T::Timestamp)},
                 {I("SearchDescriptionidx", {"SearchDescription"})},
                 {},
                 {}});

    // The helper always names the file with a lower-case ".db" extension.
    s.push_back(simpleReference("PersonGroup", "PersonGroup", "PersonGroupDescriptionI", "PersonGroupModifiedBy",
                                "PersonGroupModifiedDate"));
    // Must follow the push_back, since it changes s.back(): PersonGroup's file name is replaced
    // with "PersonGroup.DB".
    s.back().fileName = QStringLiteral("PersonGroup.DB");

    // Unlike the other tables with comments, FileExtensions has no CommentsChar field; its
    // description is 20 wide.
    s.push_back({QStringLiteral("FileExtensions"),
                 QStringLiteral("FileExtensions.db"),
                 {F("FileExtensionID", T::AutoInc), A("FileExtensionDescription", 20),
                  F("FileExtensionAllowDelete", T::Logical), F("IsVideoExtension", T::Logical),
                  F("FileExtensionComments", T::Memo), F("FileExtensionModifiedBy", T::Number),
                  F("FileExtensionModifiedDate", T::Timestamp)},
                 {I("FileExtensionDescIDX", {"FileExtensionDescription"})},
                 {},
                 {}});
    return s;
}

// Joins the index's fields as sqliteIdentifier renders them and adds COLLATE NOCASE to Alpha and
// Memo fields. StorageLocationFile, for example, gives the StorageLocationID identifier, then the
// FileName identifier followed by COLLATE NOCASE. A field name not found in the table gets no
// collation and causes no error.
QString indexColumns(const TableDef& t, const IndexDef& index)
{
    QStringList cols;
    for (const QString& f : index.fields) {
        const FieldDef* def = t.field(f);
        const bool text = def && (def->type == FieldType::Alpha || def->type == FieldType::Memo);
        cols << sqliteIdentifier(f) + (text ? QStringLiteral(" COLLATE NOCASE") : QString());
    }
    return cols.join(QStringLiteral(", "));
}

}  // namespace

// Linear search; the pointer returned points into fields and lasts as long as this TableDef, which
// for the shared schema means the whole program.
const FieldDef* TableDef::field(const QString& fieldName) const
{
    for (const FieldDef& f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// Named indexes are searched before search indexes, and the first match by name wins.
// PictureInfo's RatingID, for instance, is found in searchIndexes.
const IndexDef* TableDef::index(const QString& indexName) const
{
    for (const auto* list : {&indexes, &searchIndexes})
        for (const IndexDef& i : *list)
            if (i.name.compare(indexName, Qt::CaseInsensitive) == 0)
                return &i;
    return nullptr;
}

// Returns the first AutoInc field in field order; Settings, Update and RatingList have none and
// give an empty string.
QString TableDef::keyField() const
{
    for (const FieldDef& f : fields)
        if (f.type == FieldType::AutoInc)
            return f.name;
    return {};
}

const std::vector<TableDef>& catalogueSchema()
{
    // Built on the first call only; C++ initialises a function-local static once, even when
    // several threads make that first call at the same time.
    static const std::vector<TableDef> schema = makeSchema();
    return schema;
}

// Trims surrounding whitespace and drops a trailing ".db" in any letter case before comparing, so
// "PictureInfo.db", " pictureinfo " and "Search.DB" all resolve. The result is a pointer into the
// shared schema, or nullptr.
const TableDef* findTableDef(const QString& nameOrFileName)
{
    QString name = nameOrFileName.trimmed();
    if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        name.chop(3);
    for (const TableDef& t : catalogueSchema())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Table PictureInfo with index RatingID gives PictureInfo_RatingID, so same-named indexes of
// different tables (RatingID on both PictureInfo and RatingList) do not collide.
QString sqliteIndexName(const QString& table, const QString& index) { return table + QLatin1Char('_') + index; }

QStringList catalogueCreateStatements()
{
    QStringList out;
    for (const TableDef& t : catalogueSchema()) {
        QStringList cols;
        for (const FieldDef& f : t.fields) {
            // Each column is its identifier plus the type that declaredSqliteType gives for the
            // field's type and width.
            QString col = sqliteIdentifier(f.name) + QLatin1Char(' ') + declaredSqliteType(f.type, f.width);
            // Only AutoInc fields get PRIMARY KEY AUTOINCREMENT, so tables without one declare no
            // primary key.
            if (f.type == FieldType::AutoInc)
                col += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
            cols << col;
        }
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(sqliteIdentifier(t.name), cols.join(QStringLiteral(", ")));
        // Named indexes and search indexes become SQLite indexes alike, named indexes first.
        for (const auto* list : {&t.indexes, &t.searchIndexes})
            for (const IndexDef& i : *list)
                out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                           .arg(sqliteIdentifier(sqliteIndexName(t.name, i.name)), sqliteIdentifier(t.name),
                                indexColumns(t, i));
        // The width triggers come after the table and its indexes and are built from the same
        // field list.
        for (const WidthTrigger& w : textWidthTriggers(t.name, t.fields))
            out << w.sql;
    }
    // The quick search's notes of changed pictures, after every table they watch.
    for (const TrackingObject& o : quickSearchTracking([](const QString& table) -> const std::vector<FieldDef>* {
             // Lets the quick search read field lists from the schema; an unknown table gives
             // nullptr.
             const TableDef* def = findTableDef(table);
             return def ? &def->fields : nullptr;
         }))
        out << o.sql;
    return out;
}

// A new catalogue shows previews and gives new albums the shipped
// templates, named relative to the Templates folder so that every
// workstation finds its own installed copy; the administrator profile has
// every right and the Supervisor user logs on with it.
QStringList catalogueFirstRows(const QString& trueValue)
{
    // A new catalogue shows previews and gives new albums the shipped
    // gallery templates, named relative to the Templates folder so that
    // every workstation finds its own installed copy.
    QStringList rows;
    // ProductID is written as kProductLevel, the schema level the new catalogue starts at.
    // ShowPreview takes trueValue, so the caller decides how a Logical true is spelt in SQL.
    rows << QStringLiteral(
                "INSERT INTO \"Settings\" (\"ProductID\", \"ShowPreview\", "
                "\"DefaultIndexTemplate\", \"DefaultDetailTemplate\") "
                "VALUES ('%1', %2, 'Gallery/Index.html', 'Gallery/Detail.html')")
                .arg(QString::fromLatin1(kProductLevel), trueValue);
    // Collects every Logical field of Security from the schema, so a right added to the rights
    // array is granted here with no further change. findTableDef finds Security because makeSchema
    // always adds it.
    QStringList rightColumns, rightValues;
    for (const FieldDef& f : findTableDef(QStringLiteral("Security"))->fields) {
        if (f.type == FieldType::Logical) {
            rightColumns << sqliteIdentifier(f.name);
            rightValues << trueValue;
        }
    }
    // The administrator profile takes SecurityID 1 explicitly so that the User row below can refer
    // to it.
    rows << QStringLiteral(
                "INSERT INTO \"Security\" (\"SecurityID\", \"SecurityDescription\", %1) "
                "VALUES (1, 'Administrator', %2)")
                .arg(rightColumns.join(QStringLiteral(", ")), rightValues.join(QStringLiteral(", ")));
    // The Supervisor user gets UserID 1 and profile 1, with neither password field set.
    rows << QStringLiteral(
        "INSERT INTO \"User\" (\"UserID\", \"LoginName\", \"UserName\", \"SecurityID\") "
        "VALUES (1, 'Supervisor', 'Supervisor', 1)");
    return rows;
}

}  // namespace kv::data
