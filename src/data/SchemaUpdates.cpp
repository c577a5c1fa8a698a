#include "data/SchemaUpdates.h"

#include "data/CatalogueNames.h"
#include "data/PgConnection.h"
#include "data/ServerRights.h"
#include "data/ServerUserRules.h"

#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/StatusNotice.h"

#include <optional>

namespace kv::data {

namespace {

std::function<void()>& eventPump()
{
    static std::function<void()> pump;
    return pump;
}

struct UpdateStatement {
    QString level;
    QVariant statement;
};

// Read inside the level's write transaction: the catalogue's level as it
// is now, after any program that started at the same time updated it.
bool levelStillPending(TProgramDataForm& dm, const QString& level)
{
    Query& q = dm.SettingsQuery;
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("Select ProductID From \"Settings.db\""));
    q.open();
    const bool pending = !q.isEmpty() && !q.isNull(fields::ProductID) && readText(q, fields::ProductID) < level;
    q.close();
    return pending;
}

}  // namespace

void setSchemaUpdateEventPump(std::function<void()> pump) { eventPump() = std::move(pump); }

void RunSchemaUpdates(TProgramDataForm& dm)
{
    Table& settings = dm.SettingsTable;
    if (settings.isEmpty() || settings.isNull(fields::ProductID))
        return;
    const QString level = readText(settings, fields::ProductID);
    if (!(level < QString::fromLatin1(kProductLevel)))
        return;

    settings.close();
    // Settings opens again on every path, also when an update fails.
    struct Reopen {
        Table& t;
        ~Reopen()
        {
            try {
                t.open();
            } catch (const EngineError&) {
                // the update's own error is the one to report
            }
        }
    } reopen{settings};

    Query& select = dm.UpdateQuery;
    select.close();
    select.clearSql();
    select.addLine(QStringLiteral("Select * From \"Update.db\" Where ProductID > ") + localSqlText(level)
                   + QStringLiteral(" Order By ") + QStringLiteral("ProductID") + QStringLiteral(", ")
                   + QStringLiteral("Sequance"));
    select.prepare();
    select.open();
    std::vector<UpdateStatement> rows;
    for (select.first(); !select.eof(); select.next())
        rows.push_back({readText(select, fields::ProductID), select.fieldValue(fields::QueryStatement)});
    select.close();
    select.unprepare();
    if (rows.empty())
        return;

    StatusNotice notice(QStringLiteral("Please Wait Updating database!"));
    Database& db = *dm.KestrelviewDatabase();
    Query& run = dm.UpdateStatmentQuery;
    size_t i = 0;
    while (i < rows.size()) {
        const QString rowLevel = rows[i].level;
        try {
            WriteTransaction levelTransaction(db);
            if (!levelStillPending(dm, rowLevel)) {
                // Another program applied it since the level was read.
                while (i < rows.size() && rows[i].level == rowLevel)
                    ++i;
                db.schemaChanged();
                continue;
            }
            for (; i < rows.size() && rows[i].level == rowLevel; ++i) {
                const QVariant& statement = rows[i].statement;
                if (!statement.isValid() || statement.isNull())
                    continue;
                if (eventPump())
                    eventPump()();
                run.close();
                run.clearSql();
                run.addLine(valueText(statement));
                try {
                    run.prepare();
                    run.execSQL();
                } catch (...) {
                    run.unprepare();
                    throw;
                }
                run.unprepare();
            }
            levelTransaction.commit();
        } catch (const EngineError& e) {
            db.schemaChanged();  // columns added by the undone level are gone again
            QStringList stack = e.errorStack();
            stack << QStringLiteral("Schema update level %1 was not applied.").arg(rowLevel);
            throw EngineError(stack);
        }
        db.schemaChanged();
    }
}

// ---- The levels this release brings

const std::vector<ShippedUpdate>& ShippedSchemaUpdates()
{
    static const std::vector<ShippedUpdate> updates = {
        // Passwords are kept as Argon2id hashes with their salt and
        // parameters; UserPassword then holds a marker no password equals.
        {"047100-03-21", 1, "ALTER TABLE \"User.db\" ADD UserPasswordHash CHAR(128)"},
        {"047100-03-21", 2, "Update \"Settings.db\" Set ProductID = \"047100-03-21\""},
        // Settings gains DetailPictureSize, the longest side of the larger
        // picture copies on generated detail pages; an older program
        // ignores the field.
        {"047100-03-22", 1, R"(ALTER TABLE "Settings.db" ADD DetailPictureSize INTEGER)"},
        {"047100-03-22", 2, R"(Update "Settings.db" Set ProductID = "047100-03-22")"},
    };
    return updates;
}

void RunShippedSchemaUpdates(TProgramDataForm& dm)
{
    Table& settings = dm.SettingsTable;
    // On a catalogue server that enforces the rights the owner role updates
    // the schema: a user who may pack the database takes it on; for anyone
    // else an older catalogue stays as it is until such a user starts.
    Database& server = *dm.KestrelviewDatabase();
    std::optional<OwnerRoleScope> owner;
    if (!settings.isEmpty() && readText(settings, fields::ProductID) < QLatin1String(kProductLevel)
        && !takeOwnerRoleForUpkeep(server, owner))
        return;
    if (!settings.isEmpty() && !settings.isNull(fields::ProductID)) {
        const QString level = readText(settings, fields::ProductID);
        Database& db = *dm.KestrelviewDatabase();
        Query& q = dm.UpdateStatmentQuery;
        WriteTransaction transaction(db);
        QString lastChecked;
        bool present = false;
        for (const ShippedUpdate& u : ShippedSchemaUpdates()) {
            const QString rowLevel = QString::fromLatin1(u.level);
            if (!(level < rowLevel))
                continue;
            if (rowLevel != lastChecked) {
                lastChecked = rowLevel;
                q.close();
                q.clearSql();
                q.addLine(QStringLiteral("Select ProductID From \"Update.db\" Where ProductID = ")
                          + localSqlText(rowLevel));
                q.open();
                present = !q.isEmpty();
                q.close();
            }
            if (present)
                continue;
            q.clearSql();
            q.addLine(QStringLiteral("Insert Into \"Update.db\" (ProductID, Sequance, QueryStatement) Values (")
                      + localSqlText(rowLevel) + QStringLiteral(", ") + QString::number(u.sequance)
                      + QStringLiteral(", ") + localSqlText(QString::fromLatin1(u.statement)) + QStringLiteral(")"));
            q.execSQL();
        }
        transaction.commit();
    }
    RunSchemaUpdates(dm);
    // New columns are granted as the profiles give them.
    if (owner)
        server.withServer([](PgConnection& c) { syncServerRights(c); });
}

}  // namespace kv::data
