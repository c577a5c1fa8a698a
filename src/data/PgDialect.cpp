/*
 * Rewrites SQL text by splitting it into tokens, editing the tokens in place and joining them
 * back. tokenize keeps the whitespace before each token, so Rewriter::text gives back the input,
 * minus trailing whitespace, until a pass changes a token's text or adds a prefix or suffix around
 * it. postgresFromSqlite runs the passes in a fixed order: mark numbering, function rewrites,
 * NOCASE folding, ORDER BY null placement, then rowid and name replacement keyed on the main
 * table, then Boolean numbers. postgresCaseAndNulls and postgresFromAdapter run subsets of these
 * passes. assignedValues only reads the tokens, to pair INSERT or UPDATE columns with marks or
 * string literals.
 */
#include "data/PgDialect.h"

#include "data/localsql/LocalSqlAdapter.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace kv::data {

namespace {

enum class Kind { Word, Quoted, String, Number, Symbol, Mark };

// Passes that must leave a token's text readable for later passes add to prefix and suffix
// instead. For example, the ")" of an UPPER call keeps its text so that parenthesis matching still
// finds it.
struct Tok {
    Kind kind;
    QString text;  // as written (changed by the rewrite)
    // The whitespace before the token in the input, written back ahead of the prefix so the output
    // keeps the original spacing.
    QString spaceBefore;
    QString prefix;  // written before the token
    QString suffix;  // written after it
};

// Whitespace after the last token is dropped, because the loop breaks before making a token from
// it. A quote runs to its matching quote, and an unterminated quote runs to the end of the input.
// A word starts with a letter or "_" and may then also take digits and "$".
std::vector<Tok> tokenize(const QString& s)
{
    std::vector<Tok> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype spaceStart = i;
        while (i < n && s[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const QString space = s.mid(spaceStart, i - spaceStart);
        const QChar c = s[i];
        const qsizetype start = i;
        Kind kind = Kind::Symbol;
        if (c == u'\'' || c == u'"') {
            kind = c == u'\'' ? Kind::String : Kind::Quoted;
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled quote inside a quoted token ("it''s") is part of its text and does
                    // not end it.
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c.isLetter() || c == u'_') {
            kind = Kind::Word;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_' || s[i] == u'$'))
                ++i;
        } else if (c.isDigit()) {
            kind = Kind::Number;
            // Letters and dots are taken too, so "2.5" and "1e5" are single Number tokens; a sign
            // before a number is a separate Symbol.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'.'))
                ++i;
        } else if (c == u'?') {
            kind = Kind::Mark;
            ++i;
        } else {
            ++i;
            // Two-character operators stay whole.
            if (i < n
                && ((c == u'<' && (s[i] == u'=' || s[i] == u'>')) || (c == u'>' && s[i] == u'=')
                    || (c == u'!' && s[i] == u'=') || (c == u'|' && s[i] == u'|')))
                ++i;
        }
        out.push_back({kind, s.mid(start, i - start), space, {}, {}});
    }
    return out;
}

// Words of the statements themselves, never names (the tables "User" and
// "Update" are always written quoted).
const QSet<QString>& sqlWords()
{
    // Callers compare against upper-cased words, so a name spelled like one of these words, in any
    // case, is never looked up through exactName.
    static const QSet<QString> words = [] {
        const QStringList list =
            QStringLiteral(
                "SELECT DISTINCT ALL FROM WHERE AND OR NOT IN LIKE ESCAPE BETWEEN IS NULL ORDER BY ASC DESC GROUP "
                "HAVING AS JOIN LEFT RIGHT FULL INNER OUTER CROSS ON INSERT INTO VALUES UPDATE SET DELETE UNION "
                "EXISTS LIMIT OFFSET BEGIN IMMEDIATE COMMIT ROLLBACK SAVEPOINT RELEASE TO DEFAULT CASE WHEN THEN "
                "ELSE END COLLATE NOCASE RETURNING TRUE FALSE USER CAST WITH NULLS FIRST LAST")
                .split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

// Every member is public so that the free functions below can edit t_ directly, for example by
// erasing a token or renaming words.
class Rewriter {
public:
    explicit Rewriter(const QString& sql)
        : t_(tokenize(sql))
    {
    }

    qsizetype size() const { return qsizetype(t_.size()); }
    bool in(qsizetype i) const { return i >= 0 && i < size(); }
    // Returns an empty string for non-words and for indices out of range, so callers can probe i -
    // 1 or i + 1 without bounds checks. Upper-casing makes keyword tests case-insensitive.
    QString word(qsizetype i) const { return in(i) && t_[i].kind == Kind::Word ? t_[i].text.toUpper() : QString(); }
    bool symbol(qsizetype i, QStringView s) const { return in(i) && t_[i].kind == Kind::Symbol && t_[i].text == s; }

    // open must index a "("; the result is -1 when the parentheses never balance, as in an
    // unclosed call.
    qsizetype matchingClose(qsizetype open) const
    {
        int depth = 0;
        for (qsizetype i = open; i < size(); ++i) {
            if (symbol(i, u"("))
                ++depth;
            else if (symbol(i, u")") && --depth == 0)
                return i;
        }
        return -1;
    }

    qsizetype matchingOpen(qsizetype close) const
    {
        int depth = 0;
        for (qsizetype i = close; i >= 0; --i) {
            if (symbol(i, u")"))
                ++depth;
            else if (symbol(i, u"(") && --depth == 0)
                return i;
        }
        return -1;
    }

    // The first token of the operand that ends at token i: a (qualified)
    // name, or a parenthesised group with the function it belongs to.
    qsizetype operandStart(qsizetype i) const
    {
        // Example "lower(t.x) COLLATE NOCASE" with i at ")": matchingOpen finds "(", and the word
        // "lower" before it becomes the start. Unbalanced parentheses give back i itself.
        if (symbol(i, u")")) {
            qsizetype open = matchingOpen(i);
            if (open > 0 && t_[open - 1].kind == Kind::Word)
                --open;
            return open < 0 ? i : open;
        }
        // Steps back over ". name" pairs, so in "a.b.c" ending at c the start is a.
        while (symbol(i - 1, u".") && in(i - 2))
            i -= 2;
        return i;
    }

    // Numbers the marks left to right from 1. For example, "a = ? AND b = ?" gets "$1" and "$2",
    // and the call returns 2. A "?" inside a string literal is not a Mark token and is left alone.
    int numberMarks()
    {
        int n = 0;
        for (Tok& t : t_)
            if (t.kind == Kind::Mark)
                t.text = QStringLiteral("$%1").arg(++n);
        return n;
    }

    // IFNULL is only renamed. "UPPER(x)" becomes "(UPPER(x COLLATE "default") COLLATE "C")": the
    // argument maps case under the default collation, and the result compares by code point. A
    // call whose "(" never closes is left unchanged.
    void rewriteFunctions()
    {
        for (qsizetype i = 0; i + 1 < size(); ++i) {
            const QString w = word(i);
            if (!symbol(i + 1, u"("))
                continue;
            if (w == u"IFNULL") {
                t_[i].text = QStringLiteral("COALESCE");
            } else if (w == u"UPPER" || w == u"LOWER") {
                const qsizetype close = matchingClose(i + 1);
                if (close < 0)
                    continue;
                t_[i].prefix += u'(';
                t_[close].prefix += QStringLiteral(" COLLATE \"default\"");
                t_[close].suffix += QStringLiteral(" COLLATE \"C\")");
            }
        }
    }

    // "x COLLATE NOCASE" becomes "translate(x, 'ABC…', 'abc…') COLLATE "C"", which folds only A-Z.
    // The COLLATE token turns into the argument tail with its space removed, and NOCASE becomes
    // the collation. "translate(" is put before any existing prefix, so it wraps the "(" that
    // rewriteFunctions added to an UPPER operand.
    void rewriteNoCase()
    {
        for (qsizetype i = 1; i + 1 < size(); ++i) {
            if (word(i) != u"COLLATE" || word(i + 1) != u"NOCASE")
                continue;
            const qsizetype start = operandStart(i - 1);
            t_[start].prefix = QStringLiteral("translate(") + t_[start].prefix;
            t_[i].text = QStringLiteral(", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')");
            t_[i].spaceBefore.clear();
            t_[i + 1].text = QStringLiteral("COLLATE \"C\"");
        }
    }

    // Each top-level ORDER BY term that does not already end in FIRST or LAST gets " NULLS LAST"
    // after DESC and " NULLS FIRST" otherwise. Example "ORDER BY a DESC, b LIMIT 5": the comma
    // ends "a DESC", and LIMIT ends "b", which gets NULLS FIRST. The suffix is appended, so it
    // follows any COLLATE that rewriteFunctions put after a ")".
    void placeNulls()
    {
        static const QSet<QString> ends = {u"LIMIT"_qs, u"OFFSET"_qs, u"UNION"_qs, u"FOR"_qs};
        for (qsizetype i = 0; i + 1 < size(); ++i) {
            if (word(i) != u"ORDER" || word(i + 1) != u"BY")
                continue;
            int depth = 0;
            qsizetype j = i + 2;
            auto endTerm = [this](qsizetype last) {
                if (last < 0 || word(last) == u"FIRST" || word(last) == u"LAST")
                    return;
                t_[last].suffix += word(last) == u"DESC" ? QStringLiteral(" NULLS LAST")
                                                         : QStringLiteral(" NULLS FIRST");
            };
            for (; j < size(); ++j) {
                if (symbol(j, u"(")) {
                    ++depth;
                } else if (symbol(j, u")")) {
                    // A ")" that closes an enclosing subquery ends the list.
                    if (--depth < 0)
                        break;
                } else if (depth == 0 && symbol(j, u",")) {
                    endTerm(j - 1);
                } else if (depth == 0 && ends.contains(word(j))) {
                    break;
                }
            }
            endTerm(j - 1);
            // The scan resumes at the token that ended the list, so an outer query's later ORDER
            // BY is handled too.
            i = j - 1;
        }
    }

    // SQLite takes 0 and 1 for false and true where a condition stands
    // ("x IS NULL OR 0", "WHERE … AND 0"); PostgreSQL wants Booleans there.
    void booleanNumbers()
    {
        static const QSet<QString> before = {u"AND"_qs,    u"OR"_qs, u"NOT"_qs, u"WHERE"_qs,
                                             u"HAVING"_qs, u"ON"_qs, u"WHEN"_qs};
        static const QSet<QString> after = {u"AND"_qs,   u"OR"_qs,   u"ORDER"_qs, u"GROUP"_qs,
                                            u"LIMIT"_qs, u"THEN"_qs, u"HAVING"_qs};
        // A 0 or 1 becomes FALSE or TRUE only if it follows a condition keyword (directly or after
        // "(") and is followed by the end, ")" or a clause keyword. So "WHERE 1 AND y" becomes
        // "WHERE TRUE AND y", while "WHERE x = 1" and "LIMIT 1" stay as they are.
        for (qsizetype i = 1; i < size(); ++i) {
            Tok& t = t_[i];
            if (t.kind != Kind::Number || (t.text != u"0" && t.text != u"1"))
                continue;
            const bool condition = before.contains(word(i - 1))
                                   || (symbol(i - 1, u"(") && before.contains(word(i - 2)));
            const bool ends = i + 1 == size() || symbol(i + 1, u")") || after.contains(word(i + 1));
            if (condition && ends)
                t.text = t.text == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
    }

    // Strips the outer double quotes and undoubles inner ones: the token "A""B" gives A"B. Other
    // kinds come back as written.
    static QString unquoted(const Tok& t)
    {
        if (t.kind != Kind::Quoted)
            return t.text;
        return t.text.mid(1, t.text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }

    // The table after the statement's first FROM (outside subqueries), INTO or leading UPDATE.
    QString mainTable() const
    {
        // The result is the name as written (unquoted but not case-corrected), or empty when there
        // is none, as in "SELECT 1". Parenthesised FROMs, such as those of subqueries, are skipped
        // by depth.
        int depth = 0;
        for (qsizetype i = 0; i + 1 < size(); ++i) {
            if (symbol(i, u"("))
                ++depth;
            else if (symbol(i, u")"))
                --depth;
            if (depth != 0)
                continue;
            const QString w = word(i);
            if (w == u"FROM" || w == u"INTO" || (i == 0 && w == u"UPDATE"))
                if (t_[i + 1].kind == Kind::Quoted || t_[i + 1].kind == Kind::Word)
                    return unquoted(t_[i + 1]);
        }
        return {};
    }

    QString text() const
    {
        // Each token is written as space, prefix, text, suffix, so text added by a rewrite sits
        // after the original spacing.
        QString out;
        for (const Tok& t : t_)
            out += t.spaceBefore + t.prefix + t.text + t.suffix;
        return out;
    }

    std::vector<Tok> t_;
};

}  // namespace

// IMMEDIATE is erased before marks are counted. mainTable runs before names are rewritten, so
// keyColumn receives the table name as written. Without a table, without keyColumn, or when
// keyColumn gives an empty string, rowid stays "rowid". A word that exactName resolves is replaced
// through postgresIdentifier, unless it precedes "(". After INTO it is always replaced, so in
// "INSERT INTO T (a)" T is resolved but in "count(x)" count is not.
PostgresStatement postgresFromSqlite(const QString& sqliteSql, const PostgresNames& names)
{
    Rewriter r(sqliteSql);
    PostgresStatement out;
    const QString first = r.word(0);
    if (first == u"BEGIN" && r.word(1) == u"IMMEDIATE")
        r.t_.erase(r.t_.begin() + 1);
    out.parameters = r.numberMarks();
    r.rewriteFunctions();
    r.rewriteNoCase();
    r.placeNulls();
    const QString table = r.mainTable();
    const QString key = table.isEmpty() || !names.keyColumn ? QString() : names.keyColumn(table);
    const QString rowId = key.isEmpty() ? QStringLiteral("rowid") : postgresIdentifier(key);
    for (qsizetype i = 0; i < r.size(); ++i) {
        Tok& t = r.t_[i];
        if (t.kind != Kind::Word)
            continue;
        // Only bare words match, in any case ("ROWID" too); a quoted "rowid" is left as it is.
        if (t.text.compare(u"rowid", Qt::CaseInsensitive) == 0) {
            t.text = rowId;
        } else if (names.exactName && !sqlWords().contains(t.text.toUpper())) {
            // A name before "(" is a function, unless a table's (INSERT INTO T (…)).
            const auto exact = names.exactName(t.text);
            if (exact && (!r.symbol(i + 1, u"(") || r.word(i - 1) == u"INTO"))
                t.text = postgresIdentifier(*exact);
        }
    }
    r.booleanNumbers();
    // writtenTable is set only for INSERT, UPDATE and DELETE; it is the name as written in the
    // statement.
    out.readOnly = first == u"SELECT" || first == u"WITH" || first == u"SHOW";
    if (first == u"INSERT" || first == u"UPDATE" || first == u"DELETE")
        out.writtenTable = table;
    out.sql = r.text();
    // Any RETURNING word anywhere suppresses the appended clause. Otherwise, for example, "INSERT
    // INTO T (a) VALUES ($1)" gains " RETURNING " plus the key column, so the new row's id comes
    // back.
    if (first == u"INSERT") {
        out.inserts = true;
        bool returning = false;
        for (qsizetype i = 0; i < r.size(); ++i)
            returning = returning || r.word(i) == u"RETURNING";
        if (!returning)
            out.sql += QStringLiteral(" RETURNING ") + rowId;
    }
    return out;
}

// Only the UPPER/LOWER collation wrapping (with the IFNULL rename) and the ORDER BY null placement
// are applied; marks, names, rowid and NOCASE pass through unchanged.
QString postgresCaseAndNulls(const QString& sql)
{
    Rewriter r(sql);
    r.rewriteFunctions();
    r.placeNulls();
    return r.text();
}

// No rewriting apart from mark numbering. writtenTable is read from the unchanged tokens, and only
// a leading SELECT counts as read-only.
PostgresStatement postgresFromAdapter(const QString& sql)
{
    Rewriter r(sql);
    PostgresStatement out;
    const QString first = r.word(0);
    out.parameters = r.numberMarks();
    out.readOnly = first == u"SELECT";
    if (first == u"INSERT" || first == u"UPDATE" || first == u"DELETE")
        out.writtenTable = r.mainTable();
    out.sql = r.text();
    return out;
}

// Example "INSERT INTO T (a, b, c) VALUES (?, 'x''y', ? + 1)" gives a with mark 1 and b with the
// text x'y. c is left out because its value spans several tokens. Its "?" is still mark 2, since
// markOf counts every mark in the statement, as numberMarks does.
AssignedValues assignedValues(const QString& sql)
{
    const Rewriter r(sql);
    AssignedValues out;
    std::vector<int> markOf(size_t(r.size()), 0);
    int marks = 0;
    for (qsizetype i = 0; i < r.size(); ++i)
        if (r.t_[i].kind == Kind::Mark)
            markOf[size_t(i)] = ++marks;
    const auto isName = [&r](qsizetype i) {
        return r.in(i) && (r.t_[i].kind == Kind::Quoted || r.t_[i].kind == Kind::Word);
    };
    // A value standing alone before the given ends: a mark or a text.
    const auto take = [&](qsizetype i, const QString& column) {
        const Tok& t = r.t_[i];
        // Number and word values, such as 5 or NULL, produce no entry.
        if (t.kind == Kind::Mark)
            out.values.push_back({column, markOf[size_t(i)], {}});
        else if (t.kind == Kind::String)
            out.values.push_back(
                {column, 0, t.text.mid(1, t.text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"))});
    };
    // The end of the value starting at i: the next "," or ")" outside
    // brackets, or WHERE.
    const auto valueEnd = [&r](qsizetype i) {
        int depth = 0;
        for (; i < r.size(); ++i) {
            if (r.symbol(i, u"("))
                ++depth;
            else if (r.symbol(i, u")") && depth-- == 0)
                return i;
            else if (depth == 0 && (r.symbol(i, u",") || r.word(i) == u"WHERE" || r.word(i) == u"RETURNING"))
                return i;
        }
        return i;
    };
    // A column list is required; "INSERT INTO T VALUES (…)" leaves table empty and values empty.
    if (r.word(0) == u"INSERT" && r.word(1) == u"INTO" && isName(2) && r.symbol(3, u"(")) {
        out.table = Rewriter::unquoted(r.t_[2]);
        QStringList columns;
        qsizetype i = 4;
        for (; r.in(i) && !r.symbol(i, u")"); ++i)
            if (isName(i))
                columns << Rewriter::unquoted(r.t_[i]);
        // After the column loop, i is on ")". Anything other than VALUES next, such as INSERT …
        // SELECT, returns the table with no values.
        if (r.word(++i) != u"VALUES")
            return out;
        // Walks "VALUES (…), (…)" row by row. The column counter restarts for each row, so every
        // row reports against the same column names, and values beyond the column list are
        // skipped.
        while (r.symbol(++i, u"(")) {
            for (qsizetype column = 0; r.in(++i); ++column) {
                const qsizetype end = valueEnd(i);
                if (end == i + 1 && column < columns.size())
                    take(i, columns[column]);
                i = end;
                if (!r.symbol(i, u","))
                    break;
            }
            if (!r.symbol(++i, u","))
                break;
        }
    } else if (r.word(0) == u"UPDATE" && isName(1) && r.word(2) == u"SET") {
        out.table = Rewriter::unquoted(r.t_[1]);
        // Example "UPDATE T SET a = ?, b = 1 WHERE …": at i = 3, valueEnd(5) stops at the comma (6
        // = i + 3), so a takes mark 1. Then i becomes 6 and ++i reaches b. Its value ends at
        // WHERE, and since it is a Number, nothing is taken. The walk stops at the first item not
        // shaped "name =".
        for (qsizetype i = 3; isName(i) && r.symbol(i + 1, u"="); ++i) {
            const qsizetype end = valueEnd(i + 2);
            if (end == i + 3)
                take(i + 2, Rewriter::unquoted(r.t_[i]));
            i = end;
            if (!r.symbol(i, u","))
                break;
        }
    }
    return out;
}

}  // namespace kv::data
