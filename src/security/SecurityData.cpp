/*
 * Holds the logged-on user's rights in one process-wide record and fills it from the profile's
 * Security row. KV_SECURITY_RIGHTS expands both into the name lookup in right() and into
 * rightsList(). LoadRights can therefore walk the list and write each right through its pointer.
 * LoadRights resets the record, reads the row and, on a read-only catalogue, ends with
 * ReduceToViewingRights. The two control functions turn a loaded record into the enabled controls
 * of the Security and User Setup windows.
 */
#include "security/SecurityData.h"

#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"

namespace kv::security {

TSecurityData& SecurityData()
{
    // Built on the first call; every later call returns the same record, so the LoadRights
    // overload without a record changes what all callers see.
    static TSecurityData rights;
    return rights;
}

bool* TSecurityData::right(const QString& field)
{
#define KV_RIGHT_LOOKUP(name, caption)                                 \
    if (field.compare(QLatin1String(#name), Qt::CaseInsensitive) == 0) \
        return &name;
    // Each right in the macro list becomes one case-insensitive comparison; Supervisor and
    // EnforceRating are outside the list and follow by hand.
    KV_SECURITY_RIGHTS(KV_RIGHT_LOOKUP)
#undef KV_RIGHT_LOOKUP
    if (field.compare(QLatin1String("Supervisor"), Qt::CaseInsensitive) == 0)
        return &Supervisor;
    if (field.compare(QLatin1String("EnforceRating"), Qt::CaseInsensitive) == 0)
        return &EnforceRating;
    return nullptr;
}

const std::vector<RightInfo>& rightsList()
{
    static const std::vector<RightInfo> list = {
#define KV_RIGHT_INFO(name, caption) {#name, caption},
        KV_SECURITY_RIGHTS(KV_RIGHT_INFO)
#undef KV_RIGHT_INFO
    };
    return list;
}

void ReduceToViewingRights(TSecurityData& r)
{
    // Only the rights listed here are cleared; any right not listed, such as the viewing rights,
    // keeps the value it was loaded with.
    for (bool* right :
         {&r.CanModifySettings, &r.CanAddUsers,         &r.CanPackDatabase, &r.CanAddPicture,    &r.CanEditPicture,
          &r.CanDeletePicture,  &r.CanAddPlace,         &r.CanEditPlace,    &r.CanDeletePlace,   &r.CanAddPerson,
          &r.CanEditPerson,     &r.CanDeletePerson,     &r.CanAddCatatory,  &r.CanEditCatagory,  &r.CanDeleteCatagory,
          &r.CanAddSubCat,      &r.CanEditSubCat,       &r.CanDeleteSubCat, &r.CanAddRating,     &r.CanEditRating,
          &r.CanDeleteRating,   &r.CanAddMedia,         &r.CanEditMedia,    &r.CanDeleteMedia,   &r.CanAddStorageLoc,
          &r.CanEditStorageLoc, &r.CanDeleteStorageLoc, &r.CanAddAlbum,     &r.CanEditAlbum,     &r.CanDeleteAlbum,
          &r.CanAddGroup,       &r.CanEditGroup,        &r.CanDeleteGroup,  &r.CanMoveLocations, &r.CanSaveSearch,
          &r.CanEditSearch,     &r.CanDeleteSearch,     &r.CanImport})
        *right = false;
    r.ViewingOnly = true;
}

void LoadRights(data::TProgramDataForm& dm, qint64 securityId, bool databaseReadOnly, TSecurityData& rights)
{
    // Reset first, so a profile with no Security row leaves the defaults rather than the previous
    // user's rights.
    rights = TSecurityData();
    rights.SecurityID = securityId;
    data::Query& q = dm.SecurityQuery;
    q.close();
    q.clearSql();
    // The ID goes in double quotes; the catalogue compares it with the
    // integer key by value.
    q.addLine(QStringLiteral("Select * From \"Security.db\" Where SecurityID = \"") + QString::number(securityId)
              + QStringLiteral("\""));
    q.prepare();
    q.open();
    if (!q.isEmpty()) {
        rights.SecurityDescription = data::readText(q, data::fields::SecurityDescription, QStringLiteral("Undefined"));
        rights.Supervisor = data::readBool(q, data::fields::Supervisor, false);
        // Every field in rightsList names a member that right() also matches, so the pointer
        // dereferenced here is never null.
        for (const RightInfo& info : rightsList())
            *rights.right(QString::fromLatin1(info.field)) = data::readBool(q, QString::fromLatin1(info.field), false);
        // Unlike the other rights, EnforceRating defaults to true when the row lacks the field.
        rights.EnforceRating = data::readBool(q, data::fields::EnforceRating, true);
    }
    q.close();
    q.unprepare();
    if (databaseReadOnly)
        ReduceToViewingRights(rights);
}

void LoadRights(data::TProgramDataForm& dm, qint64 securityId, bool databaseReadOnly)
{
    LoadRights(dm, securityId, databaseReadOnly, SecurityData());
}

SecurityFormControls securityFormControls(qint64 loggedOnProfile, qint64 shownProfile, const TSecurityData& rights)
{
    SecurityFormControls c;
    if (loggedOnProfile != kAdministratorProfile || rights.ViewingOnly)
        return c;  // other users may only look, and so may everyone on a read-only catalogue
    c.insert = true;
    // Example: the administrator showing profile 1, or no profile (a negative ID), may only
    // insert; showing profile 5 enables every control.
    if (shownProfile == kAdministratorProfile || shownProfile < 0)
        return c;
    c.save = c.remove = c.description = c.rights = true;
    return c;
}

SetupUsersControls setupUsersControls(const TSecurityData& rights, bool builtInUser)
{
    const bool change = rights.CanAddUsers;
    return {
        .userInsert = change,
        .userSave = change,
        .userDelete = change && !builtInUser,
        .userFields = change,
        .security = change && !builtInUser,
        .ratings = change,
    };
}

}  // namespace kv::security
