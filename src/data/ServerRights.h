#pragma once

// Rights that the PostgreSQL server itself enforces for a catalogue on it:
// every user is a role of the server, the pictures a user may not see are
// rows his role cannot read, and what his profile forbids his role cannot
// do, whichever client it uses.
//
// The roles of the catalogue in database D (names in small letters):
//   kv_D_<login>  one per User row, LOGIN NOINHERIT, the user's password;
//                 holds the table privileges his profile gives, directly.
//   kv_D$owner    owns the tables; schema updates, Pack and Clear run under
//                 it (SET ROLE). Only roles of profiles with the right to
//                 pack the database are its members; NOINHERIT keeps them
//                 from its privileges (and from passing row security) until
//                 they take it on.
//   kv_D$users    marks the roles that belong to this catalogue.
//   kv_D$roles    CREATEROLE, no members: owns the functions that make,
//                 rename and drop the catalogue's roles and give them their
//                 privileges, which touch no role outside the catalogue.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kv::data {

class PgConnection;

// "kv_<database>_<login>" in small letters; empty when the name would be
// longer than the server keeps (63 bytes), so that it is never cut short
// onto another user's role.
QString serverUserRole(const QString& database, const QString& loginName);
QString serverOwnerRole(const QString& database);

// One table privilege and the profile rights that give it: a user gets the
// privilege when his profile holds any of the rights ("*" is everyone,
// "Profile1" the built-in administrator profile). Columns, when given,
// narrow the privilege to them.
struct ServerGrant {
    const char* table;
    const char* privilege;  // SELECT, INSERT, UPDATE, DELETE
    std::vector<const char*> rights;
    std::vector<const char*> columns = {};
};
const std::vector<ServerGrant>& serverGrants();

// The statements that put the rights into a catalogue just made on the
// server (run in the transaction that makes it, by a role that may create
// roles): the catalogue's roles, the tables handed to the owner role, row
// security, the functions of User Setup, the view read before logon.
QStringList serverRightsStatements(const QString& database);

// The quick search's pending table, its index (where it exists) and its
// triggers' functions protected like the catalogue's tables: owned by the
// owner role; a user reads and removes the notes and texts of the pictures
// he sees (and the notes of pictures that are gone) only, and the triggers
// note every picture a change touches, whoever made the change. Run by a
// member of the owner role after any of them was (re)made.
QStringList serverQuickSearchRightsStatements();

// The cascades that follow a delete of a referenced row into the pictures
// and their links: the rows hidden from the user by row security follow
// through the server (as the owner), so that none keeps a reference to a
// row that is gone. None is made while the referenced row exists.
struct ServerCascade {
    const char* table;     // PictureInfo, PicturePeople or AlbumList
    const char* field;     // the reference
    const char* refTable;  // the row it names
    const char* refKey;
};
const std::vector<ServerCascade>& serverCascades();

// The hidden rows whose field names the deleted row: removed (remove), or
// given the new value (Null when newValue is negative; another row of the
// same table, which only a user who may delete ratings gives). Throws
// PgError.
void cascadeHiddenRows(PgConnection& c, const ServerCascade& cascade, qint64 oldValue, bool remove,
                       qint64 newValue = -1);

// The hidden pictures of a sub-category or a storage location follow its
// new category or media type, as the row now names them. Throws PgError.
enum class ServerFollow { CategoryOfSubCategory, MediaTypeOfLocation };
void followHiddenRows(PgConnection& c, ServerFollow what, qint64 key);

// Refuses, before a catalogue is made in the connection's database, when
// the server still keeps the catalogue roles of an earlier database of the
// same name (roles outlive a dropped database): they are never taken over
// unasked. Throws EngineError naming them and what to do.
void refuseEarlierCatalogueRoles(PgConnection& c);

// Makes every user's role that is missing and gives every role the
// privileges and memberships of its user's profile; drops the roles of
// users that are gone. Run after a change of users or profiles. Throws
// PgError.
void syncServerRights(PgConnection& c);

// User Setup's changes to roles, by a role whose profile may modify users.
// The password travels as the server's SCRAM verifier, never as typed.
// Throw PgError (a refusal of the server: no right, a role of another
// catalogue, a name too long).
void makeServerRole(PgConnection& c, const QString& loginName);
void renameServerRole(PgConnection& c, const QString& oldLoginName, const QString& newLoginName);
void dropServerRole(PgConnection& c, const QString& loginName);
void setServerRolePassword(PgConnection& c, const QString& loginName, const QString& password);

// The database holds a catalogue whose rights the server enforces.
bool serverEnforcesRights(PgConnection& c);

// What the logon needs before anybody is logged on, from the view every
// role may read.
struct ServerLogonSettings {
    bool autoLogin = false;
    bool disableLogin = false;
    bool loneSupervisor = false;  // the one user is "Supervisor" without a password
};
ServerLogonSettings readServerLogonSettings(PgConnection& c);

// Connects to the catalogue at uri as the user's own role with his
// password (none: the server must know him otherwise, e.g. peer or GSS).
// Throws EngineError with the server's refusal.
std::unique_ptr<PgConnection> connectAsUser(const QString& uri, const QString& loginName, const QString& password,
                                            const QString& applicationName);

// The connection's role may take on the catalogue's owner role (or holds
// its privileges already).
bool mayTakeOwnerRole(PgConnection& c);

// Takes on the catalogue's owner role for work only the owner may do
// (VACUUM, TRUNCATE, schema updates) and gives it up again when it ends.
// Does nothing on a catalogue without server rights or for a role that
// is the owner already (a superuser). Throws EngineError when the user's
// role is no member of the owner role.
class OwnerRoleScope {
public:
    explicit OwnerRoleScope(PgConnection& c);
    ~OwnerRoleScope();
    OwnerRoleScope(const OwnerRoleScope&) = delete;
    OwnerRoleScope& operator=(const OwnerRoleScope&) = delete;

private:
    PgConnection& m_c;
    bool m_taken = false;
};

}  // namespace kv::data
