#pragma once

#include <QString>

namespace kv::data {

// The logged-on user. Its UserID goes into every ...ModifiedBy stamp.
struct TLoginData {
    qint64 UserID = -1;
    QString LoginName;  // upper-cased
    qint64 SecurityID = -1;
    QString UserName;
};

TLoginData& LoginData();

class Database;

// The name of a user by ID, as the "Modified By:" boxes show it; empty for
// -1 or a user who is gone.
QString UserNameOf(Database* db, qint64 userId);

}  // namespace kv::data
