#pragma once

#include <QString>

namespace kv::data {
class Database;
class DataSet;
class Table;
}  // namespace kv::data

namespace kv::security {

// Passwords are kept only as Argon2id hashes (libsodium's crypto_pwhash_str:
// the hash with its salt and parameters) in UserPasswordHash. UserPassword
// then holds this marker, which no password can equal: it starts with a
// control character, which the logon window cannot type and which no
// password may contain. A program that compares UserPassword with what was
// typed therefore never logs such a user on. An empty password stays empty
// in both fields.
inline const QString kHashedPasswordMarker = QStringLiteral(
    "\x01"
    "argon2id");

// The longest password the windows take.
inline constexpr int kLongestPassword = 128;

// The hash of a password, made with the INTERACTIVE limits (about 0.1 s and
// 64 MiB). Throws std::runtime_error when no memory is left for it.
QString HashPassword(const QString& password);

// Whether the password matches the stored hash (libsodium's check, which
// takes the same time whatever part differs). False for anything that is
// not such a hash.
bool PasswordMatchesHash(const QString& hash, const QString& password);

// Whether a hash was made with other limits than the program's own.
bool HashNeedsRenewal(const QString& hash);

// Whether a password stored as typed by an older program equals the typed
// one, compared in constant time.
bool PlainPasswordMatches(const QString& stored, const QString& typed);

// Why a new password cannot be taken, empty when it can: a control
// character (which would let it equal the marker).
QString PasswordRefusal(const QString& password);

// The user row's password fields as they are stored for a new password:
// the hash and the marker, or both empty for no password. The row must be
// in edit or insert. Hashes only when the table has the hash field;
// otherwise (a catalogue an update has not reached) refuses with
// EngineError rather than store the password as typed.
void StorePassword(data::Table& users, const QString& password);

// Replaces every password stored as typed in the catalogue by its hash and
// the marker, inside the caller's write transaction. Returns how many.
int HashStoredPasswords(data::Database& db);

// Whether the current row of a User table or query has a password.
bool HasPassword(const data::DataSet& userRow);

// Tests only: hashes are made with libsodium's minimum limits, so that a
// test makes hundreds of them in a moment. The program never calls it.
void UseMinimumHashLimitsForTests();

}  // namespace kv::security
