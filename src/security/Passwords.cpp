/*
 * Hashes, checks and stores user passwords with libsodium's crypto_pwhash string format, and
 * matches passwords stored as typed. StorePassword writes either the hash plus
 * kHashedPasswordMarker in UserPassword or clears both fields, while HasPassword treats either
 * field being non-empty as a password. HashStoredPasswords converts every plain UserPassword in
 * bulk, and UseMinimumHashLimitsForTests lowers the cost limits used by every later hash and
 * renewal check.
 */
#include "security/Passwords.h"

#include "data/CatalogueNames.h"
#include "data/ServerUserRules.h"

#include "data/DataSet.h"
#include "data/Database.h"
#include "data/EngineError.h"
#include "data/Table.h"

#include <sodium.h>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kv::security {

namespace {

// When true, opsLimit and memLimit return libsodium's minimum cost instead of the interactive
// cost.
std::atomic<bool> g_minimumLimits{false};

unsigned long long opsLimit()
{
    return g_minimumLimits ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

size_t memLimit() { return g_minimumLimits ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE; }

void initialise()
{
    // sodium_init runs once through the static initialiser. If it fails, every later call throws
    // instead of hashing.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The password library (libsodium) could not be started.");
}

}  // namespace

QString HashPassword(const QString& password)
{
    initialise();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str writes a nul-terminated ASCII string that fits in this buffer, so
    // converting it from Latin-1 is lossless.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()), opsLimit(), memLimit())
        != 0)
        throw std::runtime_error("There was not enough memory to protect the password.");
    return QString::fromLatin1(hash);
}

bool PasswordMatchesHash(const QString& hash, const QString& password)
{
    initialise();
    const QByteArray stored = hash.toLatin1();
    // The verifier expects a nul-terminated string shorter than crypto_pwhash_STRBYTES, so a
    // longer stored value is rejected before it is read.
    if (hash.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()))
           == 0;
}

bool HashNeedsRenewal(const QString& hash)
{
    initialise();
    const QByteArray stored = hash.toLatin1();
    // A non-zero result, either for different cost limits or for an unreadable hash string, asks
    // for renewal. Switching the test limits therefore makes existing hashes renewable.
    return crypto_pwhash_str_needs_rehash(stored.constData(), opsLimit(), memLimit()) != 0;
}

bool PlainPasswordMatches(const QString& stored, const QString& typed)
{
    initialise();
    // Both sides are reduced to digests of one length first, so the
    // comparison takes the same time whatever their lengths and contents.
    auto digest = [](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        QByteArray out(crypto_generichash_BYTES, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                           reinterpret_cast<const unsigned char*>(utf8.constData()),
                           static_cast<unsigned long long>(utf8.size()), nullptr, 0);
        return out;
    };
    const QByteArray a = digest(stored);
    const QByteArray b = digest(typed);
    // sodium_memcmp compares the two equal-length digests in constant time.
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QString PasswordRefusal(const QString& password)
{
    for (const QChar c : password)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Error: A Password Cannot Hold Control Characters");
    return QString();
}

void StorePassword(data::Table& users, const QString& password)
{
    // On a catalogue server that enforces the rights it is also the
    // password of the user's role, once the row is posted.
    data::setServerPasswordOnPost(users, password);
    const QString hashField = data::fields::UserPasswordHash;
    // An empty password clears both fields, so HasPassword is false for the row and the user may
    // log on without typing one.
    if (password.isEmpty()) {
        users.setFieldValue(data::fields::UserPassword, QVariant());
        if (users.hasField(hashField))
            users.setFieldValue(hashField, QVariant());
        return;
    }
    // Without the hash field the password is refused outright, so it is never stored as typed.
    if (!users.hasField(hashField))
        throw data::EngineError(QStringList{
            QStringLiteral("This catalogue has not been brought up to date yet (the field %1 is missing), so the "
                           "password cannot be stored safely.")
                .arg(hashField),
            QStringLiteral("Start Kestrelview once on a writable catalogue to update it.")});
    if (const QString refusal = PasswordRefusal(password); !refusal.isEmpty())
        throw data::EngineError(refusal);
    users.setFieldValue(hashField, HashPassword(password));
    users.setFieldValue(data::fields::UserPassword, kHashedPasswordMarker);
}

int HashStoredPasswords(data::Database& db)
{
    std::vector<std::pair<qint64, QString>> plain;
    {
        // The rows are collected in this scope, so the select statement ends before any update
        // runs on the same table.
        data::Statement st(db, QStringLiteral("SELECT \"UserID\", \"UserPassword\" FROM \"User\" WHERE "
                                              "\"UserPassword\" <> '' AND \"UserPassword\" <> ?"));
        st.bind(1, kHashedPasswordMarker);
        while (st.step())
            plain.emplace_back(st.rowId(0), st.column(1).toString());
    }
    for (const auto& [userId, password] : plain) {
        data::Statement st(db, QStringLiteral("UPDATE \"User\" SET \"UserPasswordHash\" = ?, \"UserPassword\" = ? "
                                              "WHERE \"UserID\" = ?"));
        st.bind(1, HashPassword(password));
        st.bind(2, kHashedPasswordMarker);
        st.bind(3, userId);
        st.step();
    }
    // The count of passwords that were converted; 0 when none was stored as typed.
    return static_cast<int>(plain.size());
}

bool HasPassword(const data::DataSet& userRow)
{
    const QString hashField = data::fields::UserPasswordHash;
    if (userRow.hasField(hashField) && !data::readText(userRow, hashField).isEmpty())
        return true;
    // The marker alone counts as a password here, even when the hash field is missing or empty.
    return !data::readText(userRow, data::fields::UserPassword).isEmpty();
}

void UseMinimumHashLimitsForTests() { g_minimumLimits = true; }

}  // namespace kv::security
