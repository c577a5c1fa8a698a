/*
 * Builds the shared data module. The constructor names each table, data source and query, binds
 * each source to its table, sets browse orders and master-detail links, and installs the record
 * and server-user rules. setDatabase closes everything and hands one owned connection to every
 * table and query. OpenCatalogue and openTables open tables in the order of tables(), and
 * closeTables closes them in reverse. BuildCatalogueTables refreshes the captioned table list
 * after opening.
 */
#include "data/ProgramDataForm.h"

#include "data/CatalogueNames.h"
#include "data/ServerUserRules.h"

#include "data/ErrorDisplay.h"

namespace kv::data {

TProgramDataForm::TProgramDataForm(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ProgramDataForm"));
    // A failed window operation cancels the edits it left in these tables.
    WatchDataModule(this);
    // Table names are passed exactly as spelled here, including "Catagory.db" and
    // "PersonGroup.DB". The MediaType table's source is MeditaTypeSource, the spelling the header
    // declares and the StorageLocation link below uses.
    setUp(PictureInfoTable, PictureInfoSource, "PictureInfo.db", "PictureInfoTable", "PictureInfoSource");
    setUp(PicturePeopleTable, PicturePeopleSource, "PicturePeople.db", "PicturePeopleTable", "PicturePeopleSource");
    setUp(AlbumListTable, AlbumListSource, "AlbumList.db", "AlbumListTable", "AlbumListSource");
    setUp(AlbumTable, AlbumSource, "Album.db", "AlbumTable", "AlbumSource");
    setUp(PersonTable, PersonSource, "Person.db", "PersonTable", "PersonSource");
    setUp(PersonGroupTable, PersonGroupSource, "PersonGroup.DB", "PersonGroupTable", "PersonGroupSource");
    setUp(PlaceTable, PlaceSource, "Place.db", "PlaceTable", "PlaceSource");
    setUp(CategoryTable, CategorySource, "Catagory.db", "CategoryTable", "CategorySource");
    setUp(SubCategoryTable, SubCategorySource, "SubCatagory.db", "SubCategoryTable", "SubCategorySource");
    setUp(RatingTable, RatingSource, "Rating.db", "RatingTable", "RatingSource");
    setUp(RatingListTable, RatingListSource, "RatingList.db", "RatingListTable", "RatingListSource");
    setUp(MediaTypeTable, MeditaTypeSource, "MediaType.db", "MediaTypeTable", "MeditaTypeSource");
    setUp(StorageLocationTable, StorageLocationSource, "StorageLocation.db", "StorageLocationTable",
          "StorageLocationSource");
    setUp(UserSettingsTable, UserSettingsSource, "User.db", "UserSettingsTable", "UserSettingsSource");
    setUp(SecurityTable, SecuritySource, "Security.db", "SecurityTable", "SecuritySource");
    setUp(SettingsTable, SettingsSource, "Settings.db", "SettingsTable", "SettingsSource");
    setUp(SearchTable, SearchSource, "Search.DB", "SearchTable", "SearchSource");
    setUp(FileExtensionsTable, FileExtensionsSource, "FileExtensions.db", "FileExtensionsTable",
          "FileExtensionsSource");
    setUp(UpdateTable, UpdateSource, "Update.db", "UpdateTable", "UpdateSource");

    // Every query listed here must also be in queries(), or setDatabase and closeTables will not
    // reach it. UpdateStatmentQuery has no matching table.
    const std::pair<Query*, const char*> queryNames[] = {{&PictureInfoQuery, "PictureInfoQuery"},
                                                         {&PicturePeopleQuery, "PicturePeopleQuery"},
                                                         {&AlbumListQuery, "AlbumListQuery"},
                                                         {&AlbumQuery, "AlbumQuery"},
                                                         {&PersonQuery, "PersonQuery"},
                                                         {&PersonGroupQuery, "PersonGroupQuery"},
                                                         {&PlaceQuery, "PlaceQuery"},
                                                         {&CategoryQuery, "CategoryQuery"},
                                                         {&SubCategoryQuery, "SubCategoryQuery"},
                                                         {&RatingQuery, "RatingQuery"},
                                                         {&RatingListQuery, "RatingListQuery"},
                                                         {&MediaTypeQuery, "MediaTypeQuery"},
                                                         {&StorageLocationQuery, "StorageLocationQuery"},
                                                         {&UserSettingsQuery, "UserSettingsQuery"},
                                                         {&SecurityQuery, "SecurityQuery"},
                                                         {&SettingsQuery, "SettingsQuery"},
                                                         {&FileExtensionsQuery, "FileExtensionsQuery"},
                                                         {&UpdateQuery, "UpdateQuery"},
                                                         {&UpdateStatmentQuery, "UpdateStatmentQuery"}};
    for (const auto& [query, name] : queryNames)
        query->setObjectName(QString::fromLatin1(name));

    // Browse orders.
    PictureInfoTable.setIndexFieldNames(fields::PictureDescription);
    PicturePeopleTable.setIndexFieldNames(fields::PictureID);
    AlbumListTable.setIndexName(QStringLiteral("AlbumPictuerIDIndex"));
    AlbumTable.setIndexFieldNames(fields::AlbumDescription);
    PersonTable.setIndexName(QStringLiteral("PersonDescriptionIndex"));
    PersonGroupTable.setIndexName(QStringLiteral("PersonGroupDescriptionI"));
    PlaceTable.setIndexName(QStringLiteral("PlaceDescriptionIndex"));
    CategoryTable.setIndexName(QStringLiteral("CatatoryDescriptionIndex"));
    SubCategoryTable.setIndexName(QStringLiteral("CategoryID"));
    RatingTable.setIndexName(QStringLiteral("RatingDescriptionIndex"));
    RatingListTable.setIndexName(QStringLiteral("UserIDIndex"));
    MediaTypeTable.setIndexFieldNames(fields::MediaTypeDescription);
    StorageLocationTable.setIndexName(QStringLiteral("MediaTypeIdIdx"));
    SecurityTable.setIndexFieldNames(fields::SecurityDescription);
    SearchTable.setIndexName(QStringLiteral("SearchDescriptionidx"));
    FileExtensionsTable.setIndexName(QStringLiteral("FileExtensionDescIDX"));

    // Master-detail links.
    SubCategoryTable.setMasterLink(&CategorySource, fields::CatagoryID, fields::CatagoryID);
    // Unlike the other links, the StorageLocation link and the AlbumList link pair fields with
    // different names: MediaTypeID with MediaType, and PictureID with AlbumPictureID.
    StorageLocationTable.setMasterLink(&MeditaTypeSource, fields::MediaTypeID, fields::MediaType);
    PicturePeopleTable.setMasterLink(&PictureInfoSource, fields::PictureID, fields::PictureID);
    RatingListTable.setMasterLink(&UserSettingsSource, fields::UserID, fields::UserID);
    AlbumListTable.setMasterLink(&PictureInfoSource, fields::PictureID, fields::AlbumPictureID);

    // The rule installers run last, once every component has its name, table, order and links.
    installRecordRules();
    installServerUserRules(*this);
}

TProgramDataForm::~TProgramDataForm()
{
    UnwatchDataModule(this);
    // Details first, so that no link reacts to a closing master.
    closeTables();
}

// Gives the table its file name and both components their object names, then makes the source show
// the table.
void TProgramDataForm::setUp(Table& table, DataSource& source, const char* tableName, const char* componentName,
                             const char* sourceName)
{
    table.setTableName(QString::fromLatin1(tableName));
    table.setObjectName(QString::fromLatin1(componentName));
    source.setObjectName(QString::fromLatin1(sourceName));
    source.setDataSet(&table);
}

// Components are closed while the old connection still exists. Reassigning the unique_ptr then
// destroys it, and the new pointer, possibly null, goes to every table and query.
void TProgramDataForm::setDatabase(std::unique_ptr<Database> database)
{
    closeTables();
    m_database = std::move(database);
    for (Table* t : tables())
        t->setDatabase(m_database.get());
    for (Query* q : queries())
        q->setDatabase(m_database.get());
}

std::vector<Table*> TProgramDataForm::tables()
{
    // The order matters: each master (Category, MediaType, UserSettings, PictureInfo) comes before
    // its linked details. Settings is first and Update last, which OpenCatalogue relies on when it
    // handles those two separately.
    return {&SettingsTable,    &SecurityTable,      &UserSettingsTable,   &PlaceTable,           &CategoryTable,
            &PersonTable,      &RatingTable,        &MediaTypeTable,      &StorageLocationTable, &RatingListTable,
            &PictureInfoTable, &PicturePeopleTable, &SubCategoryTable,    &AlbumTable,           &AlbumListTable,
            &SearchTable,      &PersonGroupTable,   &FileExtensionsTable, &UpdateTable};
}

std::vector<Query*> TProgramDataForm::queries()
{
    // Must hold the same queries as the constructor's naming list.
    return {&PictureInfoQuery, &PicturePeopleQuery,  &AlbumListQuery,       &AlbumQuery,         &PersonQuery,
            &PersonGroupQuery, &PlaceQuery,          &CategoryQuery,        &SubCategoryQuery,   &RatingQuery,
            &RatingListQuery,  &MediaTypeQuery,      &StorageLocationQuery, &UserSettingsQuery,  &SecurityQuery,
            &SettingsQuery,    &FileExtensionsQuery, &UpdateQuery,          &UpdateStatmentQuery};
}

void TProgramDataForm::OpenCatalogue(const QString& directory, bool readOnly)
{
    // setDatabase closes every component before the new connection replaces the old one.
    setDatabase(Database::open(directory, readOnly));
    for (Table* t : tables())
        if (t != &UpdateTable)
            t->setReadOnly(readOnly);
    SettingsTable.open();
    if (!readOnly) {
        // Update is open only for the schema-update hook and is closed again, so it never stays
        // open after OpenCatalogue. A read-only catalogue skips it and the hook entirely.
        UpdateTable.open();
        if (runSchemaUpdates)
            runSchemaUpdates(*this);
        UpdateTable.close();
    }
    for (Table* t : tables())
        if (t != &SettingsTable && t != &UpdateTable)
            t->open();
    BuildCatalogueTables();
}

void TProgramDataForm::openTables(bool readOnly)
{
    // Unlike OpenCatalogue, this neither changes the connection nor runs schema updates. Settings
    // opens first simply because it is first in tables().
    for (Table* t : tables()) {
        if (t == &UpdateTable)
            continue;
        t->setReadOnly(readOnly);
        t->open();
    }
    BuildCatalogueTables();
}

void TProgramDataForm::closeTables()
{
    // Runs in reverse of tables(), so details close before their masters. The queries then close
    // in list order, and Update is included.
    auto all = tables();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->close();
    for (Query* q : queries())
        q->close();
}

void TProgramDataForm::BuildCatalogueTables()
{
    // The list is rebuilt on each call. It has one entry for every table except Settings and
    // Update, so 17 in all. Captions are not unique ("Rating" names both RatingTable and
    // RatingListTable), and tableName does not always match the component's file, as with "User"
    // for User.db and "PeopleGroups" for PersonGroup.DB.
    m_catalogueTables = {
        {QStringLiteral("Users"), QStringLiteral("User"), &UserSettingsTable},
        {QStringLiteral("Security-Profile"), QStringLiteral("Security"), &SecurityTable},
        {QStringLiteral("Place"), QStringLiteral("Place"), &PlaceTable},
        {QStringLiteral("Category"), QStringLiteral("Catagory"), &CategoryTable},
        {QStringLiteral("Person"), QStringLiteral("Person"), &PersonTable},
        {QStringLiteral("Rating"), QStringLiteral("Rating"), &RatingTable},
        {QStringLiteral("Media Type"), QStringLiteral("MediaType"), &MediaTypeTable},
        {QStringLiteral("Storage Location"), QStringLiteral("StorageLocation"), &StorageLocationTable},
        {QStringLiteral("Rating"), QStringLiteral("RatingList"), &RatingListTable},
        {QStringLiteral("Pictures"), QStringLiteral("PictureInfo"), &PictureInfoTable},
        {QStringLiteral("People in Pictures"), QStringLiteral("PicturePeople"), &PicturePeopleTable},
        {QStringLiteral("Sub Category"), QStringLiteral("SubCatagory"), &SubCategoryTable},
        {QStringLiteral("Albums"), QStringLiteral("Album"), &AlbumTable},
        {QStringLiteral("Album List"), QStringLiteral("AlbumList"), &AlbumListTable},
        {QStringLiteral("Saved Searches"), QStringLiteral("Search"), &SearchTable},
        {QStringLiteral("Person Group"), QStringLiteral("PeopleGroups"), &PersonGroupTable},
        {QStringLiteral("File Extensions"), QStringLiteral("FileExtensions"), &FileExtensionsTable},
    };
}

}  // namespace kv::data
