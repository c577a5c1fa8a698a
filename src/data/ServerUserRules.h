#pragma once

// The User and Security tables of a catalogue whose rights the server
// enforces: whatever window posts a user or a profile, the roles follow in
// the same transaction (a renamed login renames its role, so that its
// password stays; a new user gets his role; every role gets the privileges
// of its profile), and a password typed for a user becomes his role's.

#include "data/ServerRights.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kv::data {

class Database;
class Table;
class TProgramDataForm;

// The database is a catalogue on a server that enforces the rights.
bool serverEnforcesRights(Database& db);

// After a cascade of the data module (Update/Delete of every row of a
// picture table whose field names oldValue): on a catalogue whose rights
// the server enforces, the rows of that table hidden from the user follow
// through the server. Does nothing elsewhere, or for a table and field no
// row security hides (tableName as the engine names it, "PictureInfo").
void cascadeHiddenRows(Database& db, const QString& tableName, const QString& field, qint64 oldValue, bool remove,
                       qint64 newValue = -1);
void followHiddenRows(Database& db, ServerFollow what, qint64 key);

// Work that is the owner's on a catalogue whose rights the server enforces
// (schema updates, the quick search's tracking): the owner role is taken on
// into owner where the rights need it. False for a user who may not take
// it on, who then leaves the work to one who may.
bool takeOwnerRoleForUpkeep(Database& db, std::optional<OwnerRoleScope>& owner);

// Hooks the rules into the data module's User and Security tables.
void installServerUserRules(TProgramDataForm& dm);

// The password typed for the row of the User table now in edit or insert:
// when its post stands, it is its user's role's password too. Does
// nothing on a catalogue without server rights.
void setServerPasswordOnPost(Table& users, const QString& password);

}  // namespace kv::data
