/*
 * Keeps the logged-on user in a static built on first call, and reads a user's name by ID with one
 * query.
 */
#include "data/LoginData.h"

#include "data/CatalogueNames.h"
#include "data/Query.h"

namespace kv::data {

TLoginData& LoginData()
{
    static TLoginData login;
    return login;
}

QString UserNameOf(Database* db, qint64 userId)
{
    // Negative IDs, such as the unset -1, answer empty without a query.
    if (userId < 0)
        return QString();
    Query q(db);
    q.addLine(QStringLiteral("Select UserName From \"User.db\" Where UserID = ") + QString::number(userId));
    q.open();
    return readText(q, fields::UserName);
}

}  // namespace kv::data
