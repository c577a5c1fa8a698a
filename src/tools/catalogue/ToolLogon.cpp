#include "tools/catalogue/ToolLogon.h"

#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "security/Logon.h"

namespace kv::tools {

bool LogonToolUser(data::TProgramDataForm& dm, const QString& loginName)
{
    QString name = loginName;
    if (name.isEmpty()) {
        data::Query& q = dm.UserSettingsQuery;
        q.close();
        q.clearSql();
        q.addLine(QStringLiteral("Select LoginName From \"User.db\" Where UserID = 1"));
        q.prepare();
        q.open();
        if (!q.isEmpty())
            name = data::readText(q, data::fields::LoginName);
        q.close();
        q.unprepare();
    }
    const bool readOnly = dm.KestrelviewDatabase() && dm.KestrelviewDatabase()->readOnly();
    return security::LogonUser(dm, name, QString(), false, readOnly);
}

}  // namespace kv::tools
