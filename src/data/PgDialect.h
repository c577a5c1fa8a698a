#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kv::data {

// A statement of the engine written for PostgreSQL.
struct PostgresStatement {
    QString sql;
    int parameters = 0;    // "$1" … "$n"
    bool readOnly = true;  // reads only (SELECT, WITH … SELECT)
    bool inserts = false;  // an INSERT: returns the new rows' ids
    QString writtenTable;  // the table an INSERT, UPDATE or DELETE writes
};

// The engine's own statements are SQLite text. For a catalogue on a server
// they are written for PostgreSQL with the same meaning:
//   "?" marks become "$1" … "$n";
//   tables and columns written without quotes are quoted as the catalogue
//   spells them (SQLite reads names in any letter case);
//   "rowid" becomes the table's automatic number (keyColumn gives it, by the
//   statement's table; a table without one has a column "rowid" of its own);
//   an INSERT returns that id (as SQLite's last insert rowid);
//   "x COLLATE NOCASE" compares as SQLite does, folding only A-Z;
//   upper() and lower() know every alphabet;
//   every ORDER BY term puts Nulls first ascending and last descending;
//   IFNULL is COALESCE and BEGIN IMMEDIATE a plain BEGIN.
struct PostgresNames {
    // The automatic number of a table (empty: none).
    std::function<QString(const QString& table)> keyColumn;
    // A table or column of the catalogue written in any letter case, as
    // the catalogue spells it.
    std::function<std::optional<QString>(const QString& name)> exactName;
};
PostgresStatement postgresFromSqlite(const QString& sqliteSql, const PostgresNames& names);

// Upper() and Lower() of a PostgreSQL statement run under the database's own
// character type (every alphabet; never C, refused when the catalogue is
// opened) and their result sorts by code point again; every ORDER BY term
// puts Nulls where SQLite does.
QString postgresCaseAndNulls(const QString& sql);

// A statement the Local SQL adapter wrote for PostgreSQL: only its "?"
// marks are numbered.
PostgresStatement postgresFromAdapter(const QString& sql);

// The values an INSERT … VALUES or an UPDATE … SET of a statement ("?"
// marks, SQLite's or the adapter's text) gives to columns, where a value is
// a mark or a text written out; values computed by an expression are left
// out. For telling which field a refused text was meant for.
struct AssignedValue {
    QString column;
    int mark = 0;  // the "?" mark's number, from 1; 0: the text
    QString text;
};
struct AssignedValues {
    QString table;
    std::vector<AssignedValue> values;
};
AssignedValues assignedValues(const QString& sql);

}  // namespace kv::data
