#pragma once

#include <QString>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::tools {

// Logs the catalogue tool on as the user with that login name, or as user 1
// when the name is empty, without a password: the user's rights and
// permitted ratings apply to what the command does. False when there is no
// such user.
bool LogonToolUser(data::TProgramDataForm& dm, const QString& loginName);

}  // namespace kv::tools
