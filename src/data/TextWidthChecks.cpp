/*
 * Keeps SQLite triggers in the catalogue that refuse Alpha texts longer than their field's width.
 * textWidthTriggers builds one BEFORE INSERT and one BEFORE UPDATE trigger per table from its
 * field list. wantedTriggers gathers these for every schema table the database has, and
 * storedTriggers reads the triggers the catalogue holds under the kv_width_ prefix.
 * ensureTextWidthChecks compares the two maps by name and SQL text, then drops and creates only
 * the triggers that differ, inside one write transaction. dropTextWidthChecks removes every stored
 * one.
 */
#include "data/TextWidthChecks.h"

#include "data/Database.h"

#include <map>

namespace kv::data {

namespace {

// Every trigger name starts with this, so storedTriggers finds them by prefix alone; any trigger
// whose name begins with it counts as one of these and is dropped when no field list calls for it.
const QString kPrefix = QStringLiteral("kv_width_");

// The width triggers the catalogue holds now, by name.
std::map<QString, QString> storedTriggers(Database& db)
{
    std::map<QString, QString> out;
    // The prefix's length and text are spliced in, giving substr(name, 1, 9) = 'kv_width_': the
    // name's first nine characters against the prefix.
    Statement st(
        db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND substr(name, 1, %1) = '%2'")
                .arg(kPrefix.size())
                .arg(kPrefix));
    while (st.step())
        out.emplace(st.column(0).toString(), st.column(1).toString());
    return out;
}

// Keyed by trigger name; both maps sort by name, so comparing them with == matches name against
// name and SQL text against SQL text.
std::map<QString, QString> wantedTriggers(Database& db)
{
    std::map<QString, QString> out;
    for (const TableDef& t : catalogueSchema()) {
        const std::vector<FieldDef>* fields = nullptr;
        try {
            fields = &db.tableFields(t.name);
        } catch (const EngineError&) {
            continue;  // a table an old catalogue lacks
        }
        for (WidthTrigger& w : textWidthTriggers(t.name, *fields))
            out.emplace(std::move(w.name), std::move(w.sql));
    }
    return out;
}

}  // namespace

std::vector<WidthTrigger> textWidthTriggers(const QString& table, const std::vector<FieldDef>& fields)
{
    // An update is held to the width only in the fields it changes, so that
    // a row an older program stored with a longer text can still be edited.
    QStringList insertTests, updateTests, insertCases, updateCases, columns;
    for (const FieldDef& f : fields) {
        // Only Alpha fields with a positive width are held to a width; width 0 means no test.
        if (f.type != FieldType::Alpha || f.width <= 0)
            continue;
        const QString column = sqliteIdentifier(f.name);
        // For a field Name of width 40 this reads length(NEW."Name") > 40.
        const QString tooLong = QStringLiteral("length(NEW.%1) > %2").arg(column).arg(f.width);
        // IS NOT treats Null as a value, so a change from or to Null counts as a change, while an
        // unchanged over-long text passes.
        const QString changedTooLong = QStringLiteral("(%1 AND NEW.%2 IS NOT OLD.%2)").arg(tooLong, column);
        // RAISE(ABORT) ends the statement with this message, so the row is neither inserted nor
        // updated.
        const QString refusal = QStringLiteral(
                                    "RAISE(ABORT, 'Text too long for field %1 of %2: it holds at most %3 characters.')")
                                    .arg(f.name, table)
                                    .arg(f.width);
        insertTests << tooLong;
        updateTests << changedTooLong;
        insertCases << QStringLiteral("WHEN %1 THEN %2").arg(tooLong, refusal);
        updateCases << QStringLiteral("WHEN %1 THEN %2").arg(changedTooLong, refusal);
        columns << column;
    }
    // A table with no checked field gets no triggers, and ensureTextWidthChecks drops any it held,
    // since none are wanted.
    if (columns.isEmpty())
        return {};
    // One WHEN per field inside a SELECT CASE: the first too-long field raises its own message,
    // and the trigger's WHEN has already made sure one of them holds.
    auto body = [](const QStringList& cases) {
        return QStringLiteral("BEGIN SELECT CASE %1 END; END").arg(cases.join(QLatin1Char(' ')));
    };
    const QString insertName = kPrefix + table + QStringLiteral("_insert");
    const QString updateName = kPrefix + table + QStringLiteral("_update");
    // UPDATE OF fires only for updates that set one of the checked columns; the WHEN then keeps
    // only those where a changed value is too long.
    return {
        {insertName, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 WHEN %3 %4")
                         .arg(sqliteIdentifier(insertName), sqliteIdentifier(table),
                              insertTests.join(QStringLiteral(" OR ")), body(insertCases))},
        {updateName, QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF %2 ON %3 WHEN %4 %5")
                         .arg(sqliteIdentifier(updateName), columns.join(QStringLiteral(", ")), sqliteIdentifier(table),
                              updateTests.join(QStringLiteral(" OR ")), body(updateCases))},
    };
}

void ensureTextWidthChecks(Database& db)
{
    std::map<QString, QString> wanted = wantedTriggers(db);
    // The usual case: nothing differs, and no write lock is taken.
    if (storedTriggers(db) == wanted)
        return;
    // Another program may be doing the same: look again under the lock.
    WriteTransaction tx(db);
    const std::map<QString, QString> stored = storedTriggers(db);
    // A stored trigger that is no longer wanted, or whose SQL differs, is dropped; one with other
    // SQL is then created anew by the next loop.
    for (const auto& [name, sql] : stored) {
        const auto it = wanted.find(name);
        if (it == wanted.end() || it->second != sql)
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(sqliteIdentifier(name)));
    }
    // Creation comes after the drops, since a changed trigger keeps its name and SQLite refuses
    // CREATE TRIGGER for a name that exists.
    for (const auto& [name, sql] : wanted) {
        const auto it = stored.find(name);
        if (it == stored.end() || it->second != sql)
            db.exec(sql);
    }
    // The drops and creates take effect together here.
    tx.commit();
}

void dropTextWidthChecks(Database& db)
{
    // Drops every trigger with the prefix, wanted or not, without a transaction of its own.
    for (const auto& entry : storedTriggers(db))
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(sqliteIdentifier(entry.first)));
}

}  // namespace kv::data
