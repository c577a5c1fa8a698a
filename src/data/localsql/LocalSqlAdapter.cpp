/*
 * Translates one statement of the desktop Local SQL dialect into SQLite or PostgreSQL text.
 * Translator splits the statement into tokens and fills two arrays parallel to them: role_, what
 * each token is, and out_, the text it becomes. run checks the statement's kind, then markTables
 * turns file names into table names, markWords settles every other token, convertDates and
 * convertBlankComparisons rewrite strings and comparisons using the roles already set, and
 * orderGroups may append an ORDER BY; joined glues out_ back into text. ALTER TABLE takes its own
 * path, one statement per clause. refuse never returns.
 */
#include "data/localsql/LocalSqlAdapter.h"

#include "data/PgDialect.h"
#include "data/localsql/LocalSqlTokenizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <utility>
#include <vector>

namespace kv::data {

namespace {

using localsql::Token;
using localsql::TokenKind;

// Words of the dialect that SQLite reads the same way.
const QSet<QString>& localKeywords()
{
    static const QSet<QString> words = {
        u"SELECT"_qs, u"DISTINCT"_qs, u"ALL"_qs,   u"FROM"_qs,   u"WHERE"_qs,   u"AND"_qs,    u"OR"_qs,
        u"NOT"_qs,    u"IN"_qs,       u"LIKE"_qs,  u"ESCAPE"_qs, u"BETWEEN"_qs, u"IS"_qs,     u"NULL"_qs,
        u"ORDER"_qs,  u"BY"_qs,       u"ASC"_qs,   u"DESC"_qs,   u"GROUP"_qs,   u"HAVING"_qs, u"AS"_qs,
        u"JOIN"_qs,   u"LEFT"_qs,     u"RIGHT"_qs, u"FULL"_qs,   u"INNER"_qs,   u"OUTER"_qs,  u"CROSS"_qs,
        u"ON"_qs,     u"INSERT"_qs,   u"INTO"_qs,  u"VALUES"_qs, u"UPDATE"_qs,  u"SET"_qs,    u"DELETE"_qs,
        u"UNION"_qs,  u"EXISTS"_qs,
    };
    return words;
}

// Words of the dialect that SQLite spells differently.
const QHash<QString, QString>& renamedWords()
{
    // TRUE and FALSE become 1 and 0, as SQLite holds Logical fields as 0/1; the CURRENT_ words
    // read the local clock, as the catalogue's dates are local.
    static const QHash<QString, QString> words = {
        {u"TRUE"_qs, u"1"_qs},
        {u"FALSE"_qs, u"0"_qs},
        {u"ASCENDING"_qs, u"ASC"_qs},
        {u"DESCENDING"_qs, u"DESC"_qs},
        {u"CURRENT_DATE"_qs, u"date('now', 'localtime')"_qs},
        {u"CURRENT_TIME"_qs, u"time('now', 'localtime')"_qs},
        {u"CURRENT_TIMESTAMP"_qs, u"datetime('now', 'localtime')"_qs},
    };
    return words;
}

// Words of the dialect that PostgreSQL spells differently. Times are the
// local ones without time zone, to the second, as the catalogue keeps them.
const QHash<QString, QString>& postgresRenamedWords()
{
    // Entries that map a word to itself still count: a word found neither here nor in
    // localKeywords becomes a quoted column name, so without them TRUE would be read as a column
    // "TRUE".
    static const QHash<QString, QString> words = {
        {u"TRUE"_qs, u"TRUE"_qs},
        {u"FALSE"_qs, u"FALSE"_qs},
        {u"ASCENDING"_qs, u"ASC"_qs},
        {u"DESCENDING"_qs, u"DESC"_qs},
        {u"CURRENT_DATE"_qs, u"CURRENT_DATE"_qs},
        {u"CURRENT_TIME"_qs, u"LOCALTIME(0)"_qs},
        {u"CURRENT_TIMESTAMP"_qs, u"LOCALTIMESTAMP(0)"_qs},
    };
    return words;
}

// The only functions passed on; anything else SQLite might run is refused.
const QSet<QString>& knownFunctions()
{
    // A word followed by '(' that is neither listed here nor a keyword refuses the statement, so
    // only these calls reach the backend.
    static const QSet<QString> names = {u"UPPER"_qs, u"LOWER"_qs, u"COUNT"_qs, u"SUM"_qs,
                                        u"AVG"_qs,   u"MIN"_qs,   u"MAX"_qs};
    return names;
}

// SQLite's keywords: a column or alias spelt like one is quoted on output.
const QSet<QString>& sqliteKeywords()
{
    // A name that matches one of these is quoted by identifier: a column called Order is written
    // "Order".
    static const QSet<QString> words = [] {
        const QString all = QStringLiteral(
            "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE BEGIN "
            "BETWEEN BY CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT CREATE CROSS "
            "CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT DEFERRABLE DEFERRED "
            "DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT EXCLUDE EXCLUSIVE EXISTS "
            "EXPLAIN FAIL FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL GENERATED GLOB GROUP GROUPS HAVING "
            "IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INTERSECT INTO IS ISNULL "
            "JOIN KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF "
            "OFFSET ON OR ORDER OTHERS OUTER OVER PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE "
            "RANGE RECURSIVE REFERENCES REGEXP REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT "
            "ROLLBACK ROW ROWS SAVEPOINT SELECT SET TABLE TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER "
            "UNBOUNDED UNION UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN WHERE WINDOW WITH WITHOUT");
        const QStringList list = all.split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

// Double quotes inside are doubled: a"b becomes "a""b".
QString quotedIdentifier(const QString& name) { return u'"' + QString(name).replace(u'"', u"\"\""_qs) + u'"'; }

// Single quotes inside are doubled: O'Neil becomes 'O''Neil'.
QString quotedString(const QString& value) { return u'\'' + QString(value).replace(u'\'', u"''"_qs) + u'\''; }

// A column or alias: bare when SQLite reads it as a name anyway, else quoted.
QString identifier(const QString& name)
{
    // A name with a space, a leading digit or a letter outside A to Z is quoted as well: 2ndName
    // becomes "2ndName".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch() && !sqliteKeywords().contains(name.toUpper()))
        return name;
    return quotedIdentifier(name);
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "mm/dd/yyyy" (and for a timestamp "mm/dd/yyyy hh:mm[:ss]") -> ISO text as stored.
std::optional<QString> isoDate(const QString& text, FieldType type)
{
    // Month first, then day, then a four-digit year; the time is optional, and so are its seconds.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(?:\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int month = m.captured(1).toInt();
    const int day = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    // February's 28 gets one more day for a leap year below, so 2/29/2024 passes and 2/29/2023 is
    // refused.
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    if (day > monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return std::nullopt;
    // Zero-padded: 3/7/2024 gives 2024-03-07.
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
    const bool hasTime = m.hasCaptured(4);
    // A date column refuses a text that carries a time instead of dropping the time.
    if (type == FieldType::Date)
        return hasTime ? std::nullopt : std::optional<QString>(date);
    // A timestamp written without a time is midnight: 3/7/2024 gives 2024-03-07 00:00:00.
    const int hour = hasTime ? m.captured(4).toInt() : 0;
    const int minute = hasTime ? m.captured(5).toInt() : 0;
    const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    // Hours run 0 to 23, so 24:00 is refused.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QStringLiteral("%1 %2:%3:%4")
        .arg(date)
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

enum class Role {
    Keyword,       // passed on in capitals (or renamed)
    Identifier,    // column, alias, or a word SQLite takes as a name
    QuotedColumn,  // a double-quoted column name
    Table,         // a table, given by file name or name
    Function,
    Literal,  // a string
    Other,    // numbers and symbols
};

class Translator {
public:
    // role_ and out_ start with one entry per token, every role Other and every output empty; each
    // pass fills them by token index. stmt_ refers to the caller's statement, so a Translator must
    // not outlive it.
    Translator(const QString& statement, const SqlSchemaInfo& schema, SqlDialect dialect)
        : stmt_(statement)
        , schema_(schema)
        , pg_(dialect == SqlDialect::Postgres)
        , t_(localsql::tokenizeLocalSql(statement))
        , role_(t_.size(), Role::Other)
        , out_(t_.size())
    {
    }

    TranslatedSql run()
    {
        // wordAt gives an empty string when the first token is not a word, so such a statement is
        // refused below as well.
        const QString kind = wordAt(0);
        // ALTER TABLE returns before every pass below.
        if (kind == u"ALTER")
            return {alterTable(), false, true};
        if (kind != u"SELECT" && kind != u"INSERT" && kind != u"UPDATE" && kind != u"DELETE") {
            refuse(QStringLiteral("only SELECT, INSERT, UPDATE, DELETE and ALTER TABLE statements can be run, "
                                  "not %1")
                       .arg(t_[0].kind == TokenKind::Word ? kind : t_[0].text));
        }
        if (kind == u"INSERT" && wordAt(1) != u"INTO")
            refuse(QStringLiteral("INSERT must be followed by INTO"));
        if (kind == u"DELETE" && wordAt(1) != u"FROM")
            refuse(QStringLiteral("DELETE must be followed by FROM"));
        // The order matters: markTables sets table roles first so markWords skips those tokens,
        // the date and blank passes need every role set, and orderGroups reads the outputs those
        // passes left.
        markTables();
        markWords();
        // Only an INSERT pairs its VALUES strings with their columns.
        convertDates(kind == u"INSERT");
        convertBlankComparisons();
        if (kind == u"SELECT")
            orderGroups();
        // PostgreSQL's Upper and Lower follow their argument's collation
        // (the catalogue's texts have "C", which changes ASCII letters only),
        // and it puts Nulls last in ascending orders.
        return {{pg_ ? postgresCaseAndNulls(joined()) : joined()}, kind == u"SELECT", false};
    }

private:
    [[noreturn]] void refuse(const QString& problem) const { localsql::refuseStatement(problem, stmt_); }

    // A column or alias for the backend: PostgreSQL takes unquoted names as
    // small letters, so each is quoted in the catalogue's own spelling.
    QString name(const QString& written) const
    {
        if (!pg_)
            return identifier(written);
        // The catalogue's spelling is used when the schema knows the name, so a written
        // picturename is sent as the column's exact spelling, quoted; an unknown name keeps the
        // spelling it was written with.
        return postgresIdentifier(schema_.exactColumnName(written).value_or(written));
    }

    const QHash<QString, QString>& renamed() const { return pg_ ? postgresRenamedWords() : renamedWords(); }

    qsizetype size() const { return qsizetype(t_.size()); }
    bool inRange(qsizetype i) const { return i >= 0 && i < size(); }

    QString wordAt(qsizetype i) const
    {
        // Empty for a token that is not a word and for an index outside the statement, so callers
        // may look one past either end.
        return inRange(i) && t_[i].kind == TokenKind::Word ? t_[i].text.toUpper() : QString();
    }
    bool isSymbol(qsizetype i, QStringView s) const
    {
        return inRange(i) && t_[i].kind == TokenKind::Symbol && t_[i].text == s;
    }
    bool isLiteral(qsizetype i) const { return inRange(i) && role_[i] == Role::Literal; }
    bool isComparison(qsizetype i) const
    {
        static const QSet<QString> ops = {u"="_qs, u"<>"_qs, u"!="_qs, u"<"_qs, u"<="_qs, u">"_qs, u">="_qs};
        return inRange(i) && t_[i].kind == TokenKind::Symbol && ops.contains(t_[i].text);
    }

    void setTable(qsizetype i, const QString& after)
    {
        // A table may be written as a word or as a double-quoted file name.
        if (!inRange(i) || (t_[i].kind != TokenKind::Word && t_[i].kind != TokenKind::DoubleText))
            refuse(QStringLiteral("a table name is missing after %1").arg(after));
        // An unknown table refuses the statement; a known one is always written quoted.
        const auto table = schema_.tableForFileName(t_[i].text);
        if (!table)
            refuse(QStringLiteral("unknown table \"%1\"").arg(t_[i].text));
        role_[i] = Role::Table;
        out_[i] = quotedIdentifier(*table);
    }

    // Finds the tables: after FROM, JOIN, INTO, a leading UPDATE, a comma of a
    // FROM list, and a double-quoted file name used as a qualifier ("X.db".Col).
    void markTables()
    {
        // Words that end a FROM list at its own depth: after them a comma no longer brings a
        // table.
        static const QSet<QString> endsFromList = {u"WHERE"_qs, u"GROUP"_qs, u"ORDER"_qs, u"HAVING"_qs,
                                                   u"UNION"_qs, u"JOIN"_qs,  u"LEFT"_qs,  u"RIGHT"_qs,
                                                   u"FULL"_qs,  u"INNER"_qs, u"CROSS"_qs, u"ON"_qs};
        std::vector<int> fromLists;  // parenthesis depths of the open FROM lists
        int depth = 0;
        for (qsizetype i = 0; i < size(); ++i) {
            const Token& tok = t_[i];
            if (tok.kind == TokenKind::Symbol) {
                if (tok.text == u"(")
                    ++depth;
                else if (tok.text == u")")
                    --depth;
                // Leaving a parenthesis closes every FROM list opened inside it, such as the one
                // of a subquery.
                while (!fromLists.empty() && fromLists.back() > depth)
                    fromLists.pop_back();
                // In FROM a, b the token after the comma is a table; ++i moves past it, so the
                // loop does not look at it again.
                if (tok.text == u"," && !fromLists.empty() && fromLists.back() == depth)
                    setTable(++i, QStringLiteral("\",\""));
                continue;
            }
            if (tok.kind == TokenKind::DoubleText) {
                // A double-quoted token before a '.' and not after one is a table qualifier, as in
                // "X.db".Col; one after a dot is a column, left to markWords.
                if (isSymbol(i + 1, u".") && !isSymbol(i - 1, u"."))
                    setTable(i, QString());
                continue;
            }
            if (tok.kind != TokenKind::Word)
                continue;
            const QString word = tok.text.toUpper();
            if (!fromLists.empty() && fromLists.back() == depth && endsFromList.contains(word))
                fromLists.pop_back();
            if (word == u"FROM") {
                fromLists.push_back(depth);
                setTable(++i, word);
            } else if (word == u"JOIN" || word == u"INTO" || (i == 0 && word == u"UPDATE")) {
                setTable(++i, word);
                if (word == u"INTO" && isSymbol(i + 1, u"("))
                    markInsertColumns(i + 2);
            }
        }
    }

    // Double-quoted names in INSERT's column list are columns, not strings.
    void markInsertColumns(qsizetype i)
    {
        // Stops at the first ')', taking the list to hold names only.
        for (; inRange(i) && !isSymbol(i, u")"); ++i) {
            if (t_[i].kind == TokenKind::DoubleText) {
                role_[i] = Role::QuotedColumn;
                out_[i] = quotedIdentifier(t_[i].text);
            }
        }
    }

    void markWords()
    {
        for (qsizetype i = 0; i < size(); ++i) {
            // Tokens an earlier pass settled, tables and insert columns, keep their output.
            if (role_[i] != Role::Other)
                continue;
            const Token& tok = t_[i];
            switch (tok.kind) {
            case TokenKind::DoubleText:
                // A double-quoted text after a dot is a column; anywhere else it falls through and
                // is a string, as the dialect writes strings in double quotes too.
                if (isSymbol(i - 1, u".")) {
                    role_[i] = Role::QuotedColumn;
                    out_[i] = quotedIdentifier(tok.text);
                    break;
                }
                [[fallthrough]];
            case TokenKind::SingleText:
                role_[i] = Role::Literal;
                out_[i] = quotedString(tok.text);
                break;
            case TokenKind::Word: markWord(i); break;
            case TokenKind::Number:
            // Numbers and symbols pass unchanged.
            case TokenKind::Symbol: out_[i] = tok.text; break;
            }
        }
    }

    void markWord(qsizetype i)
    {
        const QString word = t_[i].text.toUpper();
        // After a dot a word is always a column, even one spelt like a keyword or a function.
        if (isSymbol(i - 1, u".")) {
            role_[i] = Role::Identifier;
            out_[i] = name(t_[i].text);
        } else if (isSymbol(i + 1, u"(") && !localKeywords().contains(word)) {
            if (!knownFunctions().contains(word))
                refuse(QStringLiteral("unknown function \"%1\"").arg(t_[i].text));
            role_[i] = Role::Function;
            out_[i] = word;
        } else if (localKeywords().contains(word)) {
            role_[i] = Role::Keyword;
            out_[i] = word;
        } else if (const auto renamedWord = renamed().find(word); renamedWord != renamed().end()) {
            // A renamed word keeps the role Other, so later passes never take it for a column.
            out_[i] = *renamedWord;
        } else {
            role_[i] = Role::Identifier;
            // Any other word is taken as a column or alias; it is not checked against the schema
            // here.
            out_[i] = name(t_[i].text);
        }
    }

    // The bare name of a column reference "[alias.]name" ending at token i.
    std::optional<QString> columnEndingAt(qsizetype i) const
    {
        // The last token only: for t.Name this gives Name, dropping the qualifier.
        if (!inRange(i) || (role_[i] != Role::Identifier && role_[i] != Role::QuotedColumn))
            return std::nullopt;
        return t_[i].text;
    }

    // The bare name of a column reference "[alias.]name" starting at token i.
    std::optional<QString> columnStartingAt(qsizetype i) const
    {
        // Skips a leading qualifier, a table or alias followed by '.'.
        if (inRange(i) && (role_[i] == Role::Identifier || role_[i] == Role::Table) && isSymbol(i + 1, u"."))
            i += 2;
        // A name followed by '.' or '(' is a qualifier or a function, not a whole column.
        if (isSymbol(i + 1, u".") || isSymbol(i + 1, u"("))
            return std::nullopt;
        return columnEndingAt(i);
    }

    // Strings compared with, or assigned to, a date or timestamp column become
    // ISO text, as those columns hold it.
    void convertDates(bool isInsert)
    {
        std::vector<std::pair<qsizetype, QString>> compared;  // literal token, column
        auto add = [&compared](qsizetype literal, const std::optional<QString>& column) {
            if (column)
                compared.emplace_back(literal, *column);
        };
        for (qsizetype i = 0; i < size(); ++i) {
            // col = 'x' and 'x' = col both pair the string with the column; a column wrapped in a
            // function is not found, so its strings stay as written.
            if (isLiteral(i) && isComparison(i - 1))
                add(i, columnEndingAt(i - 2));
            else if (isLiteral(i) && isComparison(i + 1))
                add(i, columnStartingAt(i + 2));
            const QString word = role_[i] == Role::Keyword ? wordAt(i) : QString();
            if (word != u"IN" && word != u"BETWEEN")
                continue;
            // NOT IN and NOT BETWEEN look past the NOT for the column.
            const auto column = columnEndingAt(wordAt(i - 1) == u"NOT" ? i - 2 : i - 1);
            if (!column)
                continue;
            if (word == u"BETWEEN") {
                // For d BETWEEN '1/1/2024' AND '12/31/2024' both strings pair with d; either side
                // alone may be something other than a string.
                if (isLiteral(i + 1) && wordAt(i + 2) == u"AND")
                    add(i + 1, column);
                if (wordAt(i + 2) == u"AND" && isLiteral(i + 3))
                    add(i + 3, column);
            } else if (isSymbol(i + 1, u"(") && wordAt(i + 2) != u"SELECT") {
                // Stops at a nested '(' too, so strings inside an expression of the list are not
                // paired.
                for (qsizetype j = i + 2; inRange(j) && !isSymbol(j, u")") && !isSymbol(j, u"("); ++j) {
                    if (isLiteral(j) && (isSymbol(j - 1, u"(") || isSymbol(j - 1, u","))
                        && (isSymbol(j + 1, u",") || isSymbol(j + 1, u")")))
                        add(j, column);
                }
            }
        }
        if (isInsert)
            addInsertValues(compared);
        for (const auto& [literal, column] : compared) {
            // Strings compared with a column the schema does not know, or one that is neither Date
            // nor Timestamp, stay as written.
            const auto type = schema_.columnType(column);
            if (!type || !isDateLike(*type))
                continue;
            const auto iso = isoDate(t_[literal].text, *type);
            // A string that does not read as mm/dd/yyyy refuses the statement: '2024-03-07'
            // compared with a Date column is refused.
            if (!iso) {
                localsql::refuseTypeMismatch(
                    QStringLiteral("\"%1\" is not a %2 for column %3")
                        .arg(t_[literal].text, *type == FieldType::Date ? u"date"_qs : u"timestamp"_qs, column),
                    stmt_);
            }
            out_[literal] = quotedString(*iso);
        }
    }

    // A blank text field is stored as Null, as the desktop engine keeps blank
    // fields. So "col = ''" must also match Null, and "col <> ''" must not:
    // the column is read through IFNULL(col, '').
    void convertBlankComparisons()
    {
        // Opens the call before the first token and closes it after the last, so a qualified name
        // is wrapped whole: t.Name = '' becomes IFNULL(t.Name, '') = ''.
        auto wrap = [this](qsizetype first, qsizetype last) {
            out_[first] = (pg_ ? QStringLiteral("COALESCE(") : QStringLiteral("IFNULL(")) + out_[first];
            out_[last] += QStringLiteral(", '')");
        };
        // Only the empty string with =, <> or != counts; other comparisons and LIKE stay as
        // written.
        auto isBlankTest = [this](qsizetype literal, qsizetype op) {
            return isLiteral(literal) && t_[literal].text.isEmpty() && inRange(op)
                   && (t_[op].text == u"=" || t_[op].text == u"<>" || t_[op].text == u"!=");
        };
        auto isTextColumn = [this](const QString& column) {
            const auto type = schema_.columnType(column);
            // A column the schema does not know is treated as text.
            return !type || *type == FieldType::Alpha || *type == FieldType::Memo;
        };
        for (qsizetype i = 0; i < size(); ++i) {
            if (isBlankTest(i, i - 1)) {
                const auto column = columnEndingAt(i - 2);
                if (!column || !isTextColumn(*column) || isSymbol(i - 3, u")"))
                    continue;
                // With a qualifier the wrapper starts two tokens earlier, at the alias.
                wrap(isSymbol(i - 3, u".") ? i - 4 : i - 2, i - 2);
            } else if (isBlankTest(i, i + 1)) {
                const auto column = columnStartingAt(i + 2);
                if (!column || !isTextColumn(*column))
                    continue;
                wrap(i + 2, isSymbol(i + 3, u".") ? i + 4 : i + 2);
            }
        }
    }

    // SQLite promises no row order for a GROUP BY. A grouped SELECT without
    // its own ORDER BY lists its groups in the order of the group terms, as
    // the desktop engine did: text ignoring letter case, as the catalogue's
    // browse orders, and Null (an empty name) first.
    void orderGroups()
    {
        qsizetype groupAt = -1;
        const qsizetype last = size() - 1;
        int depth = 0;
        for (qsizetype i = 0; i < size(); ++i) {
            if (isSymbol(i, u"("))
                ++depth;
            else if (isSymbol(i, u")"))
                --depth;
            if (depth != 0)
                continue;
            const QString word = role_[i] == Role::Keyword ? wordAt(i) : QString();
            // An ORDER BY of its own or a UNION at the outer level leaves the statement as
            // written.
            if (word == u"ORDER" || word == u"UNION")
                return;
            // The last GROUP BY at the outer level is used.
            if (word == u"GROUP" && wordAt(i + 1) == u"BY")
                groupAt = i + 2;
        }
        if (groupAt < 0)
            return;
        QStringList terms;
        QString term;
        depth = 0;
        // Terms are split at top-level commas and rebuilt from out_ through textAt, so they carry
        // what the earlier passes wrote.
        for (qsizetype i = groupAt; i <= last; ++i) {
            if (isSymbol(i, u"("))
                ++depth;
            else if (isSymbol(i, u")"))
                --depth;
            // HAVING ends the group terms.
            if (depth == 0 && role_[i] == Role::Keyword && wordAt(i) == u"HAVING")
                break;
            if (depth == 0 && isSymbol(i, u",")) {
                terms << term;
                term.clear();
                continue;
            }
            term += textAt(i, groupAt);
        }
        terms << term;
        // Groups that differ in letter case only follow in code point order,
        // the same on every backend.
        for (QString& t : terms) {
            const QString term = t.trimmed();
            // For a term Name, SQLite gets Name COLLATE NOCASE, Name: case-blind first, then
            // exact. PostgreSQL folds ASCII capitals through postgresNoCase and is told NULLS
            // FIRST, which SQLite does by default in ascending order.
            t = pg_ ? postgresNoCase(term) + QStringLiteral(" NULLS FIRST, ") + term + QStringLiteral(" NULLS FIRST")
                    : term + QStringLiteral(" COLLATE NOCASE, ") + term;
        }
        // Appended to the last token's output, on a line of its own.
        out_[last] += QStringLiteral("\nORDER BY ") + terms.join(QStringLiteral(", "));
    }

    // INSERT INTO t (c1, c2) VALUES (v1, v2): pairs each lone string with its column.
    void addInsertValues(std::vector<std::pair<qsizetype, QString>>& compared) const
    {
        // Fixed places: tokens 0 to 2 are INSERT, INTO and the table, so a column list must start
        // at token 3.
        qsizetype i = 3;  // INSERT INTO table (
        if (!isSymbol(i, u"("))
            return;
        QStringList columns;
        // Columns in list order; a token that is not a column adds nothing.
        for (++i; inRange(i) && !isSymbol(i, u")"); ++i) {
            if (const auto c = columnEndingAt(i))
                columns << *c;
        }
        if (wordAt(i + 1) != u"VALUES" || !isSymbol(i + 2, u"("))
            return;
        int position = 0;
        int depth = 0;
        // depth falls below 0 at the ')' that closes the first VALUES list, which ends the loop,
        // so only the first row of values is paired.
        for (i += 3; inRange(i) && depth >= 0; ++i) {
            if (isSymbol(i, u"("))
                ++depth;
            else if (isSymbol(i, u")"))
                --depth;
            else if (depth == 0 && isSymbol(i, u","))
                ++position;
            else if (depth == 0 && isLiteral(i) && position < columns.size()
                     && (isSymbol(i - 1, u"(") || isSymbol(i - 1, u","))
                     && (isSymbol(i + 1, u",") || isSymbol(i + 1, u")")))
                compared.emplace_back(i, columns[position]);
        }
    }

    // A + or - is a sign when a number or word follows and it starts the statement or follows a
    // keyword or one of these symbols; it is then glued to what follows, so -1 is written rather
    // than - 1.
    bool isUnarySign(qsizetype i) const
    {
        static const QSet<QString> before = {u"("_qs, u","_qs,  u"="_qs, u"<>"_qs, u"!="_qs, u"<"_qs, u"<="_qs,
                                             u">"_qs, u">="_qs, u"+"_qs, u"-"_qs,  u"/"_qs,  u"||"_qs};
        if (!isSymbol(i, u"-") && !isSymbol(i, u"+"))
            return false;
        if (!inRange(i + 1) || (t_[i + 1].kind != TokenKind::Number && t_[i + 1].kind != TokenKind::Word))
            return false;
        return i == 0 || role_[i - 1] == Role::Keyword
               || (t_[i - 1].kind == TokenKind::Symbol && before.contains(t_[i - 1].text));
    }

    // The output of token i with the blank or line break before it, for a
    // text that starts at token first.
    QString textAt(qsizetype i, qsizetype first) const
    {
        // No blank after '(', '.' or a sign, none before ')', ',' or '.', and none between a
        // function and its '(', so COUNT(*) stays as it is.
        const bool glued = isSymbol(i - 1, u"(") || isSymbol(i - 1, u".") || isUnarySign(i - 1) || isSymbol(i, u")")
                           || isSymbol(i, u",") || isSymbol(i, u".")
                           || (i > 0 && isSymbol(i, u"(") && role_[i - 1] == Role::Function);
        // A token that began a line in the statement begins one in the output.
        if (i > first && t_[i].lineBreakBefore)
            return u'\n' + out_[i];
        if (i > first && !glued)
            return u' ' + out_[i];
        return out_[i];
    }

    QString joined() const
    {
        QString sql;
        for (qsizetype i = 0; i < size(); ++i)
            sql += textAt(i, 0);
        return sql;
    }

    // ALTER TABLE t ADD c type, DROP c, ...: one SQLite statement per clause.
    QStringList alterTable()
    {
        if (wordAt(1) != u"TABLE")
            refuse(QStringLiteral("ALTER must be followed by TABLE"));
        setTable(2, QStringLiteral("ALTER TABLE"));
        // The table name as setTable quoted it, used in every statement.
        const QString table = out_[2];
        QStringList statements;
        qsizetype i = 3;
        while (true) {
            const QString action = wordAt(i++);
            if (action != u"ADD" && action != u"DROP")
                refuse(QStringLiteral("ALTER TABLE takes only ADD and DROP clauses"));
            // COLUMN is optional; when a comma follows it or it ends the statement, COLUMN itself
            // is the column's name.
            if (wordAt(i) == u"COLUMN" && inRange(i + 1) && !isSymbol(i + 1, u","))
                ++i;
            if (!inRange(i) || (t_[i].kind != TokenKind::Word && t_[i].kind != TokenKind::DoubleText))
                refuse(QStringLiteral("a column name is missing after %1").arg(action));
            // A word goes through name() like any column; a double-quoted name keeps its spelling,
            // quoted.
            const QString column = t_[i].kind == TokenKind::Word ? name(t_[i].text) : quotedIdentifier(t_[i].text);
            ++i;
            // ALTER TABLE t ADD a CHAR(20), DROP b gives two statements: one adding column a as
            // VARCHAR(20), one dropping column b.
            if (action == u"DROP")
                statements << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column);
            else
                statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, columnType(i));
            if (!inRange(i))
                return statements;
            if (!isSymbol(i, u","))
                refuse(QStringLiteral("unexpected \"%1\" in ALTER TABLE").arg(t_[i].text));
            ++i;
        }
    }

    // Reads "TYPE", "TYPE(n)" or "TYPE(n, m)" at i, moving i past it.
    QString columnType(qsizetype& i) const
    {
        if (!inRange(i) || t_[i].kind != TokenKind::Word)
            refuse(QStringLiteral("a column type is missing"));
        QString localType = t_[i++].text;
        if (isSymbol(i, u"(")) {
            localType += u'(';
            for (++i; inRange(i) && !isSymbol(i, u")"); ++i) {
                // Only numbers and commas may stand inside the parentheses: BLOB(1,1) is rebuilt
                // as the text BLOB(1,1) for fieldTypeFromLocalSql.
                if (t_[i].kind != TokenKind::Number && !isSymbol(i, u","))
                    refuse(QStringLiteral("unknown column type \"%1\"").arg(localType + t_[i].text));
                localType += t_[i].text;
            }
            localType += u')';
            ++i;
        }
        const auto type = fieldTypeFromLocalSql(localType);
        if (!type)
            refuse(QStringLiteral("unknown column type \"%1\"").arg(localType));
        // The declared type of the backend in use, so an added column reads back as its catalogue
        // type.
        return pg_ ? declaredPostgresType(type->type, type->width) : declaredSqliteType(type->type, type->width);
    }

    const QString& stmt_;
    const SqlSchemaInfo& schema_;
    bool pg_ = false;
    std::vector<Token> t_;
    std::vector<Role> role_;
    std::vector<QString> out_;
};

}  // namespace

QString sqliteIdentifier(const QString& name) { return quotedIdentifier(name); }

// Local SQL's strings are written in double quotes, with any inside doubled.
QString localSqlText(const QString& value) { return u'"' + QString(value).replace(u'"', u"\"\""_qs) + u'"'; }

QString postgresIdentifier(const QString& name) { return quotedIdentifier(name); }

QString postgresNoCase(const QString& expression)
{
    // Folds only A to Z to small letters and compares under the "C" collation, so letters outside
    // ASCII keep their case and order by code point.
    return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE \"C\"")
        .arg(expression);
}

TranslatedSql translateLocalSql(const QString& statement, const SqlSchemaInfo& schema, SqlDialect dialect)
{
    return Translator(statement, schema, dialect).run();
}

}  // namespace kv::data
