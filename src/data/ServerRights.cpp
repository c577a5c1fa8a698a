/*
 * Builds the server side of a catalogue's access control and gives the program calls into it.
 * serverRightsStatements, run by whoever makes the catalogue, creates three roles per database: an
 * owner of the tables, a group for the users' roles, and a role keeper that may create roles. It
 * stores serverGrants and serverCascades in owner-only tables and defines SECURITY DEFINER
 * functions and row security policies. kv_sync_rights turns each User row's Security profile into
 * a login role and the grants that profile allows. The C++ functions below call those SQL
 * functions, and OwnerRoleScope switches a connection to the owner role and back.
 */
#include "data/ServerRights.h"

#include "data/CatalogueSchema.h"
#include "data/EngineError.h"
#include "data/PgConnection.h"
#include "data/QuickSearchTables.h"
#include "data/localsql/LocalSqlAdapter.h"

#include <libpq-fe.h>

namespace kv::data {

namespace {

// The server cuts longer names short (NAMEDATALEN - 1).
constexpr int kRoleNameBytes = 63;

// Makes an SQL string literal by doubling single quotes: O'Neil becomes 'O''Neil'.
QString quoted(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

// Makes a text[] literal: {"CanAddPlace", "CanImport"} becomes '{CanAddPlace,CanImport}'::text[],
// and an empty list becomes '{}'::text[]. Items are joined as they stand, without array quoting.
QString arrayLiteral(const std::vector<const char*>& items)
{
    QStringList parts;
    for (const char* item : items)
        parts << QString::fromLatin1(item);
    return quoted(u'{' + parts.join(u',') + u'}') + QStringLiteral("::text[]");
}

QString databaseOf(PgConnection& c) { return c.exec(QStringLiteral("SELECT current_database()")).text(0, 0); }

// Reads dbname from a connection URI or key=value string with libpq's parser. A string it cannot
// parse, or one without dbname, gives an empty name.
QString databaseNameOf(const QString& uri)
{
    QString name;
    PQconninfoOption* options = PQconninfoParse(uri.trimmed().toUtf8().constData(), nullptr);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "dbname") == 0 && o->val)
            name = QString::fromUtf8(o->val);
    PQconninfoFree(options);
    return name;
}

// For database Photos and suffix $owner this gives kv_photos$owner. The $ keeps these names apart
// from the users' roles, which follow the database name with an underscore.
QString catalogueRole(const QString& database, const char* suffix)
{
    return QStringLiteral("kv_") + database.toLower() + QString::fromLatin1(suffix);
}

// The functions' names are found in the catalogue's own schema only, never
// in one a user could make.
const char* kSearchPath = "SET search_path = pg_catalog, public, pg_temp";

}  // namespace

// Database Photos and login Anna give kv_photos_anna. The length is counted in UTF-8 bytes against
// the server's limit, and a longer name gives an empty string instead of one the server would cut
// short. kv_role_of builds the same name in SQL and returns NULL in that case, so the two must
// stay in step.
QString serverUserRole(const QString& database, const QString& loginName)
{
    const QString role = QStringLiteral("kv_") + database.toLower() + u'_' + loginName.toLower();
    return role.toUtf8().size() <= kRoleNameBytes ? role : QString();
}

QString serverOwnerRole(const QString& database) { return catalogueRole(database, "$owner"); }

// Each entry grants its privilege on its table to every user whose profile holds any one of its
// rights. "*" means every user, "Profile1" a user with SecurityID 1, and any other name a column
// of the user's Security row that is true. An empty column list grants the whole table; a list
// starting with "-" grants every column but those listed; any other list grants those columns
// only.
const std::vector<ServerGrant>& serverGrants()
{
    // Writes follow the windows' rights; a cascade of a delete (Part of the
    // record rules: references cleared or moved in other tables) needs the
    // columns it changes, so the delete right gives those too.
    static const std::vector<ServerGrant> grants = {
        // Everyone reads the catalogue (rows of pictures by row security),
        // except the secrets below, and keeps his session's row.
        {.table = "Settings", .privilege = "SELECT", .rights = {"*"}, .columns = {"-FTPPassword"}},
        {.table = "Settings",
         .privilege = "SELECT",
         .rights = {"CanUploadHTML", "CanModifySettings"},
         .columns = {"FTPPassword"}},
        {.table = "Settings", .privilege = "UPDATE", .rights = {"CanModifySettings"}},
        {.table = "Update", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Security", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Security", .privilege = "INSERT, UPDATE, DELETE", .rights = {"Profile1"}},
        // The user rows are everyone's to read, as the logon and the
        // windows read them whole; the server's own password of a role
        // (its SCRAM verifier) is no user's to read.
        {.table = "User", .privilege = "SELECT", .rights = {"*"}},
        {.table = "User", .privilege = "INSERT, UPDATE, DELETE", .rights = {"CanAddUsers"}},
        // Everyone sets his own password (row security: his own row only).
        {.table = "User", .privilege = "UPDATE", .rights = {"*"}, .columns = {"UserPassword", "UserPasswordHash"}},
        {.table = "RatingList", .privilege = "SELECT", .rights = {"*"}},
        {.table = "RatingList", .privilege = "INSERT, UPDATE, DELETE", .rights = {"CanAddUsers", "CanDeleteRating"}},
        // A new rating (made in its editor or imported) is given to its
        // maker and the supervisors at once.
        {.table = "RatingList", .privilege = "INSERT", .rights = {"CanAddRating", "CanImport"}},
        {.table = "kv_sessions", .privilege = "SELECT, INSERT, UPDATE, DELETE", .rights = {"*"}},
        // Pictures and their links to people and albums.
        {.table = "PictureInfo", .privilege = "SELECT", .rights = {"*"}},
        {.table = "PictureInfo", .privilege = "INSERT", .rights = {"CanAddPicture"}},
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"CanAddPicture", "CanEditPicture"}},
        {.table = "PictureInfo", .privilege = "DELETE", .rights = {"CanDeletePicture"}},
        {.table = "PictureInfo",
         .privilege = "UPDATE",
         .rights = {"CanMoveLocations"},
         .columns = {"MediaTypeID", "StorageLocationID"}},
        // The preview sizes are measured and kept by whoever shows a preview.
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"*"}, .columns = {"ImageSizeX", "ImageSizeY"}},
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"CanDeletePlace"}, .columns = {"PlaceID"}},
        {.table = "PictureInfo",
         .privilege = "UPDATE",
         .rights = {"CanDeleteCatagory", "CanAddSubCat", "CanEditSubCat"},
         .columns = {"CatagoryID"}},
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"CanDeleteSubCat"}, .columns = {"SubCatagoryID"}},
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"CanDeletePerson"}, .columns = {"PhotograherID"}},
        {.table = "PictureInfo", .privilege = "UPDATE", .rights = {"CanDeleteRating"}, .columns = {"RatingID"}},
        {.table = "PictureInfo",
         .privilege = "UPDATE",
         .rights = {"CanDeleteMedia", "CanAddStorageLoc", "CanEditStorageLoc"},
         .columns = {"MediaTypeID"}},
        {.table = "PictureInfo",
         .privilege = "UPDATE",
         .rights = {"CanDeleteStorageLoc"},
         .columns = {"StorageLocationID"}},
        {.table = "PicturePeople", .privilege = "SELECT", .rights = {"*"}},
        {.table = "PicturePeople", .privilege = "INSERT", .rights = {"CanAddPicture"}},
        {.table = "PicturePeople", .privilege = "UPDATE", .rights = {"CanAddPicture", "CanEditPicture"}},
        {.table = "PicturePeople", .privilege = "DELETE", .rights = {"CanDeletePicture", "CanDeletePerson"}},
        {.table = "AlbumList", .privilege = "SELECT", .rights = {"*"}},
        {.table = "AlbumList", .privilege = "INSERT", .rights = {"CanAddPicture"}},
        {.table = "AlbumList", .privilege = "UPDATE", .rights = {"CanAddPicture", "CanEditPicture"}},
        {.table = "AlbumList", .privilege = "DELETE", .rights = {"CanDeletePicture", "CanDeleteAlbum"}},
        // The reference tables, each by its editor's three rights.
        {.table = "Place", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Place", .privilege = "INSERT", .rights = {"CanAddPlace"}},
        {.table = "Place", .privilege = "UPDATE", .rights = {"CanAddPlace", "CanEditPlace"}},
        {.table = "Place", .privilege = "DELETE", .rights = {"CanDeletePlace"}},
        {.table = "Catagory", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Catagory", .privilege = "INSERT", .rights = {"CanAddCatatory"}},
        {.table = "Catagory", .privilege = "UPDATE", .rights = {"CanAddCatatory", "CanEditCatagory"}},
        {.table = "Catagory", .privilege = "DELETE", .rights = {"CanDeleteCatagory"}},
        {.table = "SubCatagory", .privilege = "SELECT", .rights = {"*"}},
        {.table = "SubCatagory", .privilege = "INSERT", .rights = {"CanAddSubCat"}},
        {.table = "SubCatagory", .privilege = "UPDATE", .rights = {"CanAddSubCat", "CanEditSubCat"}},
        {.table = "SubCatagory", .privilege = "DELETE", .rights = {"CanDeleteSubCat", "CanDeleteCatagory"}},
        {.table = "Person", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Person", .privilege = "INSERT", .rights = {"CanAddPerson"}},
        {.table = "Person", .privilege = "UPDATE", .rights = {"CanAddPerson", "CanEditPerson"}},
        {.table = "Person", .privilege = "DELETE", .rights = {"CanDeletePerson"}},
        {.table = "Person", .privilege = "UPDATE", .rights = {"CanDeleteGroup"}, .columns = {"GroupType"}},
        {.table = "PersonGroup", .privilege = "SELECT", .rights = {"*"}},
        {.table = "PersonGroup", .privilege = "INSERT", .rights = {"CanAddGroup"}},
        {.table = "PersonGroup", .privilege = "UPDATE", .rights = {"CanAddGroup", "CanEditGroup"}},
        {.table = "PersonGroup", .privilege = "DELETE", .rights = {"CanDeleteGroup"}},
        {.table = "Rating", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Rating", .privilege = "INSERT", .rights = {"CanAddRating"}},
        {.table = "Rating", .privilege = "UPDATE", .rights = {"CanAddRating", "CanEditRating"}},
        {.table = "Rating", .privilege = "DELETE", .rights = {"CanDeleteRating"}},
        {.table = "MediaType", .privilege = "SELECT", .rights = {"*"}},
        {.table = "MediaType", .privilege = "INSERT", .rights = {"CanAddMedia"}},
        {.table = "MediaType", .privilege = "UPDATE", .rights = {"CanAddMedia", "CanEditMedia"}},
        {.table = "MediaType", .privilege = "DELETE", .rights = {"CanDeleteMedia"}},
        {.table = "StorageLocation", .privilege = "SELECT", .rights = {"*"}},
        {.table = "StorageLocation", .privilege = "INSERT", .rights = {"CanAddStorageLoc"}},
        {.table = "StorageLocation", .privilege = "UPDATE", .rights = {"CanAddStorageLoc", "CanEditStorageLoc"}},
        {.table = "StorageLocation", .privilege = "DELETE", .rights = {"CanDeleteStorageLoc"}},
        {.table = "StorageLocation", .privilege = "UPDATE", .rights = {"CanDeleteMedia"}, .columns = {"MediaType"}},
        {.table = "Album", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Album", .privilege = "INSERT", .rights = {"CanAddAlbum"}},
        {.table = "Album", .privilege = "UPDATE", .rights = {"CanAddAlbum", "CanEditAlbum"}},
        {.table = "Album", .privilege = "DELETE", .rights = {"CanDeleteAlbum"}},
        {.table = "Search", .privilege = "SELECT", .rights = {"*"}},
        {.table = "Search", .privilege = "INSERT", .rights = {"CanSaveSearch"}},
        {.table = "Search", .privilege = "UPDATE", .rights = {"CanSaveSearch", "CanEditSearch"}},
        {.table = "Search", .privilege = "DELETE", .rights = {"CanDeleteSearch"}},
        // "Import" in the editors adds and updates rows of these tables.
        {.table = "Place", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "Catagory", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "Rating", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "PersonGroup", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "Album", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "MediaType", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        {.table = "Person", .privilege = "INSERT, UPDATE", .rights = {"CanImport"}},
        // Every user's quick search brings the index up to date with the
        // pictures he sees (row security: those only).
        {.table = kQuickSearchPending, .privilege = "SELECT, DELETE", .rights = {"*"}},
        {.table = kQuickSearchIndex, .privilege = "SELECT, INSERT, DELETE", .rights = {"*"}},
        {.table = "FileExtensions", .privilege = "SELECT", .rights = {"*"}},
        {.table = "FileExtensions", .privilege = "INSERT, UPDATE, DELETE", .rights = {"CanModifySettings"}},
    };
    return grants;
}

// Each entry names a referencing table and column and the table and key it refers to; kv_cascade
// acts on these pairs and no others.
const std::vector<ServerCascade>& serverCascades()
{
    static const std::vector<ServerCascade> cascades = {
        {"PictureInfo", "PlaceID", "Place", "PlaceID"},
        {"PictureInfo", "CatagoryID", "Catagory", "CatagoryID"},
        {"PictureInfo", "SubCatagoryID", "SubCatagory", "SubCatagoryID"},
        {"PictureInfo", "PhotograherID", "Person", "PersonID"},
        {"PictureInfo", "MediaTypeID", "MediaType", "MediaTypeID"},
        {"PictureInfo", "StorageLocationID", "StorageLocation", "StorageLocationID"},
        {"PictureInfo", "RatingID", "Rating", "RatingID"},
        {"PicturePeople", "PersonID", "Person", "PersonID"},
        {"AlbumList", "AlbumID", "Album", "AlbumID"},
    };
    return cascades;
}

// The order of statements matters: roles exist before anything is handed to them, tables before
// their owner changes, functions before their owners change, and all of them before the final
// kv_sync_rights.
QStringList serverRightsStatements(const QString& database)
{
    const QString owner = postgresIdentifier(serverOwnerRole(database));
    const QString users = postgresIdentifier(catalogueRole(database, "$users"));
    const QString roles = postgresIdentifier(catalogueRole(database, "$roles"));
    const QString prefix = quoted(QStringLiteral("kv_") + database.toLower() + u'_');
    const QString searchPath = QString::fromLatin1(kSearchPath);
    // @OWNER@, @USERS@ and @ROLES@ become quoted identifiers for DDL. @OWNERNAME@ and @USERSNAME@
    // become string literals of the same names, for format() and pg_has_role inside function
    // bodies. @PREFIX@ is the literal prefix of this database's user roles, and @PATH@ is the
    // fixed search_path clause.
    auto fill = [&](QString sql) {
        return sql.replace(QLatin1String("@OWNER@"), owner)
            .replace(QLatin1String("@OWNERNAME@"), quoted(serverOwnerRole(database)))
            .replace(QLatin1String("@USERSNAME@"), quoted(catalogueRole(database, "$users")))
            .replace(QLatin1String("@USERS@"), users)
            .replace(QLatin1String("@ROLES@"), roles)
            .replace(QLatin1String("@PREFIX@"), prefix)
            .replace(QLatin1String("@PATH@"), searchPath);
    };

    QStringList out;
    // The catalogue's own roles. Whoever makes the catalogue is a member of
    // the owner and the role keeper, so that he can hand them the tables and
    // functions (and later look after the catalogue as its owner).
    out << fill(QStringLiteral("CREATE ROLE @OWNER@ NOLOGIN"));
    out << fill(QStringLiteral("CREATE ROLE @USERS@ NOLOGIN"));
    // The role keeper may create roles and holds admin option on the owner and on the users group.
    // Functions it owns can therefore create users' roles inside the group and grant or revoke the
    // owner role.
    out << fill(QStringLiteral("CREATE ROLE @ROLES@ NOLOGIN CREATEROLE"));
    out << fill(QStringLiteral("GRANT @OWNER@ TO @ROLES@ WITH ADMIN OPTION"));
    out << fill(QStringLiteral("GRANT @USERS@ TO @ROLES@ WITH ADMIN OPTION"));
    out << fill(QStringLiteral("GRANT @OWNER@, @ROLES@ TO CURRENT_USER"));
    // The owner makes the objects of schema updates and remade indexes.
    out << fill(QStringLiteral(
        "DO $kv$ BEGIN EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO %I', current_schema(), @OWNERNAME@); "
        "END $kv$"));

    QStringList tables;
    for (const TableDef& t : catalogueSchema())
        tables << t.name;
    tables << QStringLiteral("kv_sessions");
    for (const QString& t : tables) {
        // Every table goes to the owner and loses PUBLIC's default privileges; from then on a user
        // reaches it only through what kv_sync_rights grants his role.
        out << fill(QStringLiteral("ALTER TABLE %1 OWNER TO @OWNER@")).arg(postgresIdentifier(t));
        out << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(postgresIdentifier(t));
    }

    // Which privileges each right gives, read by kv_sync_rights.
    // A table of the owner's that the functions read and nobody else: its
    // columns, and its rows as their values' SQL.
    const auto ownersTable = [&](const char* name, const char* columns, const std::vector<QStringList>& rows) {
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(name), QLatin1String(columns));
        for (const QStringList& row : rows)
            out << QStringLiteral("INSERT INTO %1 VALUES (%2)")
                       .arg(QLatin1String(name), row.join(QStringLiteral(", ")));
        out << fill(QStringLiteral("ALTER TABLE %1 OWNER TO @OWNER@")).arg(QLatin1String(name));
        out << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(QLatin1String(name));
    };
    const auto text = [](const char* value) { return quoted(QString::fromLatin1(value)); };
    std::vector<QStringList> grantRows;
    // Each grant becomes one row. For the first entry this is 'Settings', 'SELECT', '{*}'::text[],
    // '{-FTPPassword}'::text[].
    for (const ServerGrant& g : serverGrants())
        grantRows.push_back({text(g.table), text(g.privilege), arrayLiteral(g.rights), arrayLiteral(g.columns)});
    // ownersTable creates the table, fills it, hands it to the owner and revokes PUBLIC's rights.
    // Only the owner's members can then read it, among them the role keeper that owns
    // kv_sync_rights.
    ownersTable("kv_grants",
                "table_name text NOT NULL, privilege text NOT NULL, rights text[] NOT NULL, "
                "columns text[] NOT NULL",
                grantRows);

    // The role of a login name: NULL when the server would cut it short.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_role_of(login text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ "
        "SELECT CASE WHEN octet_length(@PREFIX@ || lower(login)) <= 63 THEN @PREFIX@ || lower(login) END $$"));
    // Whether a profile (a Security row as JSON) holds one of the rights.
    out << QStringLiteral(
        "CREATE FUNCTION kv_profile_has(profile jsonb, security_id numeric, rights text[]) RETURNS boolean "
        "LANGUAGE sql IMMUTABLE AS $$ SELECT EXISTS (SELECT FROM unnest(rights) r WHERE r = '*' "
        "OR (r = 'Profile1' AND security_id = 1) OR (profile ->> r) = 'true') $$");
    // The User row of the session's role, the rights of its profile.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_session_user() RETURNS bigint LANGUAGE sql STABLE SECURITY DEFINER @PATH@ AS $$ "
        "SELECT \"UserID\" FROM \"User\" WHERE kv_role_of(\"LoginName\") = session_user "
        "ORDER BY \"UserID\" LIMIT 1 $$"));
    // kv_profile_has, above, makes '*' always true, 'Profile1' true for SecurityID 1, and any
    // other right true when the profile's JSON holds it as true. kv_session_user picks the lowest
    // UserID whose login maps to session_user, so SET ROLE does not change who is asking. With no
    // such row it gives NULL, and kv_session_may gives false, as for the catalogue's maker.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_session_may(rights text[]) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER "
        "@PATH@ AS $$ SELECT COALESCE((SELECT kv_profile_has(to_jsonb(s), u.\"SecurityID\", rights) "
        "FROM \"User\" u LEFT JOIN \"Security\" s ON s.\"SecurityID\" = u.\"SecurityID\" "
        "WHERE u.\"UserID\" = kv_session_user()), false) $$"));

    // Row security: a picture is seen when the user's profile does not
    // enforce the ratings or its rating is one of his; a link to a person or
    // an album is seen with its picture. The functions run once a statement.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_sees_every_rating() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER @PATH@ AS $$ "
        "SELECT COALESCE((SELECT s.\"EnforceRating\" IS FALSE FROM \"User\" u JOIN \"Security\" s "
        "ON s.\"SecurityID\" = u.\"SecurityID\" WHERE u.\"UserID\" = kv_session_user()), false) $$"));
    // kv_sees_every_rating, above, is true only when the profile's EnforceRating is false; a NULL
    // EnforceRating or no User row gives false. kv_seen_ratings lists the RatingIDs the user has
    // in RatingList, and an empty array when there are none, so such a user sees only the pictures
    // of those ratings.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_seen_ratings() RETURNS double precision[] LANGUAGE sql STABLE SECURITY DEFINER "
        "@PATH@ AS $$ SELECT COALESCE(array_agg(\"RatingID\") FILTER (WHERE \"RatingID\" IS NOT NULL), '{}') "
        "FROM \"RatingList\" WHERE \"UserID\" = kv_session_user() $$"));
    // A quick search note of a picture is its user's to act on when he sees
    // the picture, or when the picture is gone (its text is then removed).
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_may_index(picture bigint) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER "
        "@PATH@ AS $$ SELECT NOT EXISTS (SELECT FROM \"PictureInfo\" WHERE \"PictureID\" = picture) "
        "OR (SELECT kv_sees_every_rating()) OR EXISTS (SELECT FROM \"PictureInfo\" WHERE \"PictureID\" = picture "
        "AND \"RatingID\" IN (SELECT unnest(kv_seen_ratings()))) $$"));
    // The owner reads every picture, past row security.
    out << fill(QStringLiteral("ALTER FUNCTION kv_may_index(bigint) OWNER TO @OWNER@"));
    // The policy below has no FOR clause, so it limits UPDATE and DELETE to the pictures a user
    // sees, as well as SELECT.
    out << QStringLiteral("ALTER TABLE \"PictureInfo\" ENABLE ROW LEVEL SECURITY");
    out << QStringLiteral(
        "CREATE POLICY kv_rating ON \"PictureInfo\" USING ((SELECT kv_sees_every_rating()) "
        "OR \"RatingID\" IN (SELECT unnest(kv_seen_ratings())))");
    // The EXISTS reads PictureInfo under the caller's own policy, so a link row is visible exactly
    // when its picture is.
    for (const auto& [table, column] : {std::pair{"PicturePeople", "PictureID"}, {"AlbumList", "AlbumPictureID"}}) {
        out << QStringLiteral("ALTER TABLE \"%1\" ENABLE ROW LEVEL SECURITY").arg(QLatin1String(table));
        out << QStringLiteral(
                   "CREATE POLICY kv_rating ON \"%1\" USING (EXISTS (SELECT FROM \"PictureInfo\" p "
                   "WHERE p.\"PictureID\" = \"%1\".\"%2\"))")
                   .arg(QLatin1String(table), QLatin1String(column));
    }

    // A user changes only his own row, unless he may modify users.
    out << QStringLiteral("ALTER TABLE \"User\" ENABLE ROW LEVEL SECURITY");
    // Reading, adding and removing users are left to the table privileges that kv_sync_rights
    // grants; these policies pass every row.
    out << QStringLiteral("CREATE POLICY kv_read ON \"User\" FOR SELECT USING (true)");
    out << QStringLiteral("CREATE POLICY kv_add ON \"User\" FOR INSERT WITH CHECK (true)");
    out << QStringLiteral("CREATE POLICY kv_remove ON \"User\" FOR DELETE USING (true)");
    // Only UPDATE is limited by row: the user's own row, found through his role name, or every row
    // for a profile with CanAddUsers. This is what limits everyone's column grant on the password
    // fields to the user's own row.
    out << QStringLiteral(
        "CREATE POLICY kv_change ON \"User\" FOR UPDATE USING (kv_role_of(\"LoginName\") = "
        "session_user OR (SELECT kv_session_may('{CanAddUsers}')))");

    // A role of this catalogue: made when missing (into the catalogue's
    // users), refused when it exists without being one of them.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_own_role(role text, make boolean) RETURNS void LANGUAGE plpgsql SECURITY DEFINER "
        "@PATH@ AS $$ BEGIN "
        "IF role IS NULL THEN RAISE EXCEPTION 'A login name is too long for a role of the server.' "
        "USING ERRCODE = '22023'; END IF; "
        "IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = role) THEN "
        "  IF NOT make THEN RAISE EXCEPTION 'The server has no role %.', role USING ERRCODE = '42704'; END IF; "
        "  EXECUTE format('CREATE ROLE %I LOGIN NOINHERIT IN ROLE %I', role, @USERSNAME@); "
        "ELSIF NOT EXISTS (SELECT FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
        "  JOIN pg_roles g ON g.oid = a.roleid WHERE m.rolname = role AND g.rolname = @USERSNAME@ "
        "  AND NOT m.rolsuper) THEN "
        "  RAISE EXCEPTION 'The role % on the server belongs to another catalogue or to nobody; it was left "
        "as it is.', role USING ERRCODE = '42501'; "
        "END IF; END $$"));
    // Every table privilege of a role taken away (its columns' with it).
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_revoke_all(role text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ AS $$ "
        "DECLARE t text; BEGIN "
        "FOR t IN SELECT DISTINCT table_name FROM kv_grants WHERE to_regclass(quote_ident(table_name)) IS NOT NULL LOOP "
        "  EXECUTE format('REVOKE ALL ON %I FROM %I', t, role); END LOOP; "
        "IF pg_has_role(role, @OWNERNAME@, 'MEMBER') THEN "
        "  EXECUTE format('REVOKE %I FROM %I', @OWNERNAME@, role); END IF; "
        "END $$"));
    // The caller: a user of this catalogue whose profile holds one of the
    // rights, or a member of the owner role (who made the catalogue).
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_caller_may(rights text[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ "
        "AS $$ BEGIN "
        "IF NOT (kv_session_may(rights) "
        "  OR (kv_session_user() IS NULL AND pg_has_role(session_user, @OWNERNAME@, 'MEMBER'))) THEN "
        "  RAISE EXCEPTION 'This user''s profile does not allow changes to users.' USING ERRCODE = '42501'; "
        "END IF; END $$"));
    // Every user's role made and given what his profile allows; the roles
    // of users that are gone dropped.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_sync_rights() RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ AS $$ "
        "DECLARE u record; g record; role text; cols text; BEGIN "
        "IF kv_session_user() IS NULL THEN PERFORM kv_caller_may('{}'); END IF; "
        "FOR u IN SELECT us.\"LoginName\" AS login, us.\"SecurityID\" AS security_id, to_jsonb(s) AS profile "
        "  FROM \"User\" us LEFT JOIN \"Security\" s ON s.\"SecurityID\" = us.\"SecurityID\" "
        "  WHERE COALESCE(us.\"LoginName\", '') <> '' ORDER BY us.\"UserID\" LOOP "
        "  role := kv_role_of(u.login); "
        "  PERFORM kv_own_role(role, true); "
        "  PERFORM kv_revoke_all(role); "
        "  FOR g IN SELECT * FROM kv_grants WHERE kv_profile_has(u.profile, u.security_id, rights) "
        "    AND to_regclass(quote_ident(table_name)) IS NOT NULL LOOP "
        "    IF cardinality(g.columns) = 0 THEN cols := ''; "
        "    ELSIF g.columns[1] LIKE '-%' THEN "
        "      SELECT ' (' || string_agg(quote_ident(attname), ', ' ORDER BY attnum) || ')' INTO cols "
        "      FROM pg_attribute WHERE attrelid = quote_ident(g.table_name)::regclass AND attnum > 0 "
        "      AND NOT attisdropped AND NOT ('-' || attname = ANY (g.columns)); "
        "    ELSE SELECT ' (' || string_agg(quote_ident(c), ', ') || ')' INTO cols FROM unnest(g.columns) c; "
        "    END IF; "
        "    EXECUTE format('GRANT %s%s ON %I TO %I', g.privilege, cols, g.table_name, role); "
        "  END LOOP; "
        "  IF kv_profile_has(u.profile, u.security_id, '{CanPackDatabase}') THEN "
        "    EXECUTE format('GRANT %I TO %I', @OWNERNAME@, role); END IF; "
        "END LOOP; "
        "FOR role IN SELECT mem.rolname FROM pg_auth_members a JOIN pg_roles mem ON mem.oid = a.member "
        "  JOIN pg_roles grp ON grp.oid = a.roleid WHERE grp.rolname = @USERSNAME@ "
        "  AND left(mem.rolname, length(@PREFIX@)) = @PREFIX@ "
        "  AND NOT EXISTS (SELECT FROM \"User\" us WHERE kv_role_of(us.\"LoginName\") = mem.rolname) LOOP "
        "  PERFORM kv_revoke_all(role); "
        "  EXECUTE format('DROP ROLE %I', role); "
        "END LOOP; END $$"));
    // The cascades into rows the user does not see: only of references to
    // a row that is gone (none while it exists; for a sub-category or a
    // storage location, to what its row names now), so that they change
    // nothing a user could not see coming. Moving pictures to another
    // rating is for users who may delete ratings.
    std::vector<QStringList> cascadeRows;
    // Each cascade pair becomes a row of kv_cascades, which kv_cascade looks up by table and
    // field.
    for (const ServerCascade& c : serverCascades())
        cascadeRows.push_back({text(c.table), text(c.field), text(c.refTable), text(c.refKey)});
    ownersTable("kv_cascades",
                "table_name text NOT NULL, field text NOT NULL, ref_table text NOT NULL, ref_key text NOT NULL",
                cascadeRows);
    // kv_cascade does nothing while a row with the old value still exists in the referenced table.
    // Otherwise it deletes the referencing rows when remove is set, or sets the field to
    // new_value, where NULL clears it. A move to another value needs CanDeleteRating or owner
    // membership. Example: after Place 7 is deleted, ('PictureInfo', 'PlaceID', 7, false, NULL)
    // clears PlaceID in every picture naming 7, seen or not.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_cascade(tbl text, fld text, old_value bigint, remove boolean, new_value bigint) "
        "RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ AS $$ DECLARE r record; found_row boolean; BEGIN "
        "SELECT * INTO r FROM kv_cascades WHERE table_name = tbl AND field = fld; "
        "IF NOT FOUND THEN RAISE EXCEPTION 'No cascade follows %.%.', tbl, fld USING ERRCODE = '22023'; END IF; "
        "EXECUTE format('SELECT EXISTS (SELECT FROM %I WHERE %I = $1)', r.ref_table, r.ref_key) "
        "  USING old_value INTO found_row; "
        "IF found_row THEN RETURN; END IF; "
        "IF NOT remove AND new_value IS NOT NULL AND NOT (kv_session_may('{CanDeleteRating}') "
        "  OR (kv_session_user() IS NULL AND pg_has_role(session_user, @OWNERNAME@, 'MEMBER'))) THEN "
        "  RAISE EXCEPTION 'The pictures of % % cannot move to %.', r.ref_table, old_value, new_value "
        "  USING ERRCODE = '42501'; "
        "END IF; "
        "IF remove THEN EXECUTE format('DELETE FROM %I WHERE %I = $1', tbl, fld) USING old_value; "
        "ELSE EXECUTE format('UPDATE %I SET %I = $2 WHERE %I = $1', tbl, fld, fld) USING old_value, new_value; "
        "END IF; END $$"));
    // kv_follow copies a sub-category's CatagoryID, or a storage location's MediaType, into every
    // picture that names it. IS DISTINCT FROM skips pictures already in step, NULLs included, and
    // an unknown what raises 22023.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_follow(what text, key bigint) RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ "
        "AS $$ BEGIN "
        "IF what = 'category' THEN UPDATE \"PictureInfo\" p SET \"CatagoryID\" = s.\"CatagoryID\" "
        "  FROM \"SubCatagory\" s WHERE s.\"SubCatagoryID\" = key AND p.\"SubCatagoryID\" = key "
        "  AND p.\"CatagoryID\" IS DISTINCT FROM s.\"CatagoryID\"; "
        "ELSIF what = 'media' THEN UPDATE \"PictureInfo\" p SET \"MediaTypeID\" = l.\"MediaType\" "
        "  FROM \"StorageLocation\" l WHERE l.\"StorageLocationID\" = key AND p.\"StorageLocationID\" = key "
        "  AND p.\"MediaTypeID\" IS DISTINCT FROM l.\"MediaType\"; "
        "ELSE RAISE EXCEPTION 'No such following: %', what USING ERRCODE = '22023'; END IF; END $$"));
    // Both belong to the owner, whom PictureInfo's policy does not bind as the table's owner. That
    // is how they reach pictures the caller cannot see.
    for (const char* f : {"kv_cascade(text, text, bigint, boolean, bigint)", "kv_follow(text, bigint)"})
        out << fill(QStringLiteral("ALTER FUNCTION %1 OWNER TO @OWNER@")).arg(QLatin1String(f));

    // User Setup's changes, one role at a time. A user may set his own
    // password; everything else needs the right to modify users.
    out << fill(QStringLiteral(
        "CREATE FUNCTION kv_user_role(action text, login text, new_login text DEFAULT NULL, "
        "verifier text DEFAULT NULL) RETURNS void LANGUAGE plpgsql SECURITY DEFINER @PATH@ AS $$ "
        "DECLARE role text := kv_role_of(login); target text := kv_role_of(new_login); BEGIN "
        "IF NOT (action = 'password' AND role = session_user) THEN PERFORM kv_caller_may('{CanAddUsers}'); END IF; "
        "IF action = 'make' THEN PERFORM kv_own_role(role, true); "
        "ELSIF action = 'rename' THEN "
        "  PERFORM kv_own_role(role, false); "
        "  IF target IS NULL THEN PERFORM kv_own_role(NULL, false); END IF; "
        "  IF target <> role THEN "
        "    IF EXISTS (SELECT FROM pg_roles WHERE rolname = target) THEN "
        "      RAISE EXCEPTION 'The server has a role % already.', target USING ERRCODE = '42710'; END IF; "
        "    EXECUTE format('ALTER ROLE %I RENAME TO %I', role, target); "
        "  END IF; "
        "ELSIF action = 'drop' THEN "
        "  IF EXISTS (SELECT FROM pg_roles WHERE rolname = role) THEN "
        "    PERFORM kv_own_role(role, false); PERFORM kv_revoke_all(role); "
        "    EXECUTE format('DROP ROLE %I', role); END IF; "
        "ELSIF action = 'password' THEN "
        "  PERFORM kv_own_role(role, false); "
        "  IF verifier IS NULL THEN EXECUTE format('ALTER ROLE %I PASSWORD NULL', role); "
        "  ELSIF verifier NOT LIKE 'SCRAM-SHA-256$%' THEN "
        "    RAISE EXCEPTION 'A password reaches the server only as its SCRAM verifier.' USING ERRCODE = '22023'; "
        "  ELSE EXECUTE format('ALTER ROLE %I PASSWORD %L', role, verifier); END IF; "
        "ELSE RAISE EXCEPTION 'No such change of a role: %', action USING ERRCODE = '22023'; "
        "END IF; END $$"));
    // The role-handling functions belong to the role keeper, whose CREATEROLE and admin option let
    // them create, rename, drop and grant roles for callers who cannot. As a member of the owner,
    // the role keeper also reads User, Security and kv_grants through them.
    for (const char* f : {"kv_session_user()", "kv_session_may(text[])", "kv_sees_every_rating()", "kv_seen_ratings()",
                          "kv_own_role(text, boolean)", "kv_revoke_all(text)", "kv_caller_may(text[])",
                          "kv_sync_rights()", "kv_user_role(text, text, text, text)"})
        out << fill(QStringLiteral("ALTER FUNCTION %1 OWNER TO @ROLES@")).arg(QLatin1String(f));
    // Only the functions a user calls are his to call.
    for (const char* f : {"kv_own_role(text, boolean)", "kv_revoke_all(text)"})
        out << QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(QLatin1String(f));

    // What the logon reads before anybody is logged on: any role that may
    // connect reads it, and nothing else.
    out << QStringLiteral(
        "CREATE VIEW kv_logon AS SELECT COALESCE(s.\"AutoLogin\", false) AS auto_login, "
        "COALESCE(s.\"DisableLogin\", false) AS disable_login, "
        "(SELECT count(*) = 1 AND bool_and(upper(u.\"LoginName\") = 'SUPERVISOR' "
        "AND COALESCE(u.\"UserPassword\", '') = '') FROM \"User\" u) AS lone_supervisor "
        "FROM \"Settings\" s LIMIT 1");
    // The view runs with its owner's rights, so any role reads these three values without any
    // right on Settings or User. lone_supervisor is true only when User holds exactly one row,
    // named SUPERVISOR in any case, with an empty password.
    out << fill(QStringLiteral("ALTER VIEW kv_logon OWNER TO @OWNER@"));
    out << QStringLiteral("GRANT SELECT ON kv_logon TO PUBLIC");

    // The quick search index is made now, while its maker may make tables:
    // a user's role may not. Every picture waits for its first search.
    out << serverQuickSearchIndexStatements();
    // ON CONFLICT DO NOTHING leaves a picture already noted as it is; every other picture is
    // queued for the quick search.
    out << QStringLiteral(
               "INSERT INTO %1 (\"PictureID\") SELECT \"PictureID\" FROM \"PictureInfo\" ON CONFLICT DO NOTHING")
               .arg(postgresIdentifier(QString::fromLatin1(kQuickSearchPending)));
    // Ends with kv_sync_rights, so the users already in the catalogue get their roles in the same
    // transaction.
    out << serverQuickSearchRightsStatements();
    return out;
}

// Can run again on a catalogue that already has these objects. Tables are touched only when
// to_regclass finds them, and a policy is made only when pg_policy has none named kv_rating on
// that table.
QStringList serverQuickSearchRightsStatements()
{
    const QString pending = postgresIdentifier(QString::fromLatin1(kQuickSearchPending));
    const QString index = postgresIdentifier(QString::fromLatin1(kQuickSearchIndex));
    // Every kv_quick_ function in the current schema becomes SECURITY DEFINER with a fixed
    // search_path and passes to the owner; the backslashes make LIKE take the underscores
    // literally. The owner's name is built in SQL from current_database, the same way
    // serverOwnerRole builds it.
    QString block = QStringLiteral(
        "DO $kv$ DECLARE owner text := 'kv_' || lower(current_database()) || '$owner'; f text; BEGIN "
        "FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p "
        "  WHERE p.pronamespace = current_schema()::regnamespace AND p.proname LIKE 'kv\\_quick\\_%' LOOP "
        "  EXECUTE format('ALTER FUNCTION %s SECURITY DEFINER SET search_path = pg_catalog, %I, pg_temp', "
        "    f, current_schema()); "
        "  EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, owner); "
        "END LOOP; ");
    // The notes by the picture's rating; the texts with their picture, as
    // the links to people and albums.
    for (const auto& [table, policy] :
         {std::pair{pending, QStringLiteral("kv_may_index(\"PictureID\")")},
          {index, QStringLiteral("EXISTS (SELECT FROM \"PictureInfo\" p WHERE p.\"PictureID\" = %1.\"PictureID\")")
                      .arg(index)}})
        block += QStringLiteral(
                     "IF to_regclass('%1') IS NOT NULL THEN "
                     "  EXECUTE format('ALTER TABLE %1 OWNER TO %I', owner); "
                     "  REVOKE ALL ON %1 FROM PUBLIC; "
                     "  ALTER TABLE %1 ENABLE ROW LEVEL SECURITY; "
                     "  IF NOT EXISTS (SELECT FROM pg_policy WHERE polrelid = '%1'::regclass "
                     "    AND polname = 'kv_rating') THEN CREATE POLICY kv_rating ON %1 USING (%2); END IF; "
                     "END IF; ")
                     .arg(table, policy);
    block += QStringLiteral("END $kv$");
    // The users' privileges on a table made again.
    return {block, QStringLiteral("SELECT kv_sync_rights()")};
}

// The three catalogue roles are named after the database and belong to the whole server, so they
// outlive a dropped database of that name. Because CREATE ROLE would fail on them later, they are
// reported at once, with the users' role pattern shown with an ellipsis for the login.
void refuseEarlierCatalogueRoles(PgConnection& c)
{
    const QString database = databaseOf(c);
    const PgResult r = c.exec(
        QStringLiteral("SELECT rolname FROM pg_roles WHERE rolname IN ($1, $2, $3) ORDER BY 1"),
        {serverOwnerRole(database), catalogueRole(database, "$users"), catalogueRole(database, "$roles")});
    if (r.rows() == 0)
        return;
    QStringList roles;
    for (int i = 0; i < r.rows(); ++i)
        roles << postgresIdentifier(r.text(i, 0));
    throw EngineError(QStringList{
        QStringLiteral("The server still keeps the roles of an earlier catalogue in a database named %1: %2.")
            .arg(database, roles.join(QStringLiteral(", "))),
        QStringLiteral("Make the catalogue in a database of another name, or have the server's administrator "
                       "drop those roles and the old users' roles (%1) first.")
            .arg(serverUserRole(database, QStringLiteral("…")))});
}

// kv_sync_rights walks every User row with a login, in UserID order. It makes the role if it is
// missing, failing on a login too long for a role or on an existing role outside this catalogue's
// group. It then revokes everything and grants each kv_grants row the profile allows, with "-"
// lists expanded to every live column but those named. CanPackDatabase adds the owner role. Roles
// with this prefix in the group and no User row are stripped and dropped.
void syncServerRights(PgConnection& c) { c.exec(QStringLiteral("SELECT kv_sync_rights()")); }

// A negative newValue is sent as NULL. With remove false, -1 clears the references, and 12 moves
// them to 12.
void cascadeHiddenRows(PgConnection& c, const ServerCascade& cascade, qint64 oldValue, bool remove, qint64 newValue)
{
    c.exec(QStringLiteral("SELECT kv_cascade($1, $2, $3, $4, $5)"),
           {QString::fromLatin1(cascade.table), QString::fromLatin1(cascade.field), oldValue, remove,
            newValue < 0 ? QVariant() : QVariant(newValue)});
}

// The enum is sent as the word kv_follow expects: category or media.
void followHiddenRows(PgConnection& c, ServerFollow what, qint64 key)
{
    c.exec(QStringLiteral("SELECT kv_follow($1, $2)"),
           {what == ServerFollow::CategoryOfSubCategory ? QStringLiteral("category") : QStringLiteral("media"), key});
}

// kv_user_role checks the caller first. Anything but setting one's own password needs CanAddUsers,
// or, for a session without a User row, owner membership. 'make' creates a LOGIN NOINHERIT role in
// the users group. It accepts an existing role only when that role is already in the group and is
// not a superuser.
void makeServerRole(PgConnection& c, const QString& loginName)
{
    c.exec(QStringLiteral("SELECT kv_user_role('make', $1)"), {loginName});
}

// The old role must exist and belong to this catalogue. A new name too long for a role, or one the
// server already has, is refused; a rename to the same role name does nothing.
void renameServerRole(PgConnection& c, const QString& oldLoginName, const QString& newLoginName)
{
    c.exec(QStringLiteral("SELECT kv_user_role('rename', $1, $2)"), {oldLoginName, newLoginName});
}

// A role that does not exist is skipped. Otherwise it must belong to this catalogue; it then loses
// its privileges and owner membership and is dropped.
void dropServerRole(PgConnection& c, const QString& loginName)
{
    c.exec(QStringLiteral("SELECT kv_user_role('drop', $1)"), {loginName});
}

// An empty password sends NULL, which removes the role's password. Otherwise libpq computes the
// SCRAM-SHA-256 verifier on the client, so the password itself never reaches the server. The
// server function accepts only a string beginning SCRAM-SHA-256$.
void setServerRolePassword(PgConnection& c, const QString& loginName, const QString& password)
{
    QVariant verifier;
    if (!password.isEmpty()) {
        const QString role = serverUserRole(databaseOf(c), loginName);
        char* made = PQencryptPasswordConn(c.handle(), password.toUtf8().constData(), role.toUtf8().constData(),
                                           "scram-sha-256");
        if (!made)
            throw PgError(QStringLiteral("The password could not be prepared for the server: %1")
                              .arg(QString::fromUtf8(PQerrorMessage(c.handle())).trimmed()),
                          QStringLiteral("XX000"));
        verifier = QString::fromUtf8(made);
        // The verifier was allocated by libpq, so it is released with PQfreemem.
        PQfreemem(made);
    }
    c.exec(QStringLiteral("SELECT kv_user_role('password', $1, NULL, $2)"), {loginName, verifier});
}

// Only serverRightsStatements makes kv_logon, so its presence marks a catalogue whose server
// enforces the rights.
bool serverEnforcesRights(PgConnection& c)
{
    return !c.exec(QStringLiteral("SELECT to_regclass('kv_logon')")).isNull(0, 0);
}

// A Settings table without rows gives an empty view, and s then keeps the values it was made with.
ServerLogonSettings readServerLogonSettings(PgConnection& c)
{
    const PgResult r = c.exec(QStringLiteral("SELECT auto_login, disable_login, lone_supervisor FROM kv_logon"));
    ServerLogonSettings s;
    if (r.rows() > 0) {
        s.autoLogin = r.value(0, 0).toLongLong() != 0;
        s.disableLogin = r.value(0, 1).toLongLong() != 0;
        s.loneSupervisor = r.value(0, 2).toLongLong() != 0;
    }
    return s;
}

// The user's role is derived from the database the connection will reach. A location without
// dbname therefore costs one extra connection to learn the server's default.
std::unique_ptr<PgConnection> connectAsUser(const QString& uri, const QString& loginName, const QString& password,
                                            const QString& applicationName)
{
    QString database = databaseNameOf(uri);
    if (database.isEmpty()) {
        // No name in the location: the server's default, as a connection
        // the location allows finds it.
        auto probe = PgConnection::connect(uri, applicationName);
        database = databaseOf(*probe);
    }
    const QString role = serverUserRole(database, loginName);
    if (role.isEmpty())
        throw EngineError(
            QStringList{QStringLiteral("The login name %1 is too long for a role of the server.").arg(loginName)});
    return PgConnection::connect(uri, applicationName, PgLogin{role, password});
}

// The test is MEMBER, not USAGE: a user's role is NOINHERIT, so it can hold the owner role without
// its privileges and must take it with SET ROLE.
bool mayTakeOwnerRole(PgConnection& c)
{
    return c.exec(QStringLiteral("SELECT pg_has_role(current_user, 'kv_' || lower(current_database()) || '$owner', "
                                 "'MEMBER')"))
               .value(0, 0)
               .toLongLong()
           != 0;
}

// Four answers decide. The first is whether kv_logon exists, meaning rights are enforced; the
// second is the owner role's name. The third is whether current_user already has the owner's
// privileges (USAGE, as a superuser has). The fourth is whether it may SET ROLE to the owner
// (MEMBER, which kv_sync_rights gives for CanPackDatabase). Without rights, or with USAGE, nothing
// changes; without membership an error is thrown; otherwise the role is set.
OwnerRoleScope::OwnerRoleScope(PgConnection& c)
    : m_c(c)
{
    serverWork([&] {
        const PgResult r = c.exec(QStringLiteral(
            "SELECT to_regclass('kv_logon') IS NOT NULL, r.rolname, "
            "pg_has_role(current_user, r.rolname, 'USAGE'), pg_has_role(current_user, r.rolname, 'MEMBER') "
            "FROM (SELECT 'kv_' || lower(current_database()) || '$owner' AS rolname) r"));
        if (r.value(0, 0).toLongLong() == 0 || r.value(0, 2).toLongLong() != 0)
            return;  // no server rights, or the owner's privileges held already
        if (r.value(0, 3).toLongLong() == 0)
            throw EngineError(QStringList{QStringLiteral("This user's profile does not allow maintenance of the "
                                                         "catalogue on the server."),
                                          QStringLiteral("It needs the right to pack the database.")});
        c.exec(QStringLiteral("SET ROLE %1").arg(postgresIdentifier(r.text(0, 1))));
        m_taken = true;
    });
}

// Only a scope that set the role resets it; RESET ROLE returns the connection to its login role.
OwnerRoleScope::~OwnerRoleScope()
{
    if (!m_taken)
        return;
    try {
        m_c.exec(QStringLiteral("RESET ROLE"));
    } catch (const PgError&) {
        // A lost connection leaves no role behind.
    }
}

}  // namespace kv::data
