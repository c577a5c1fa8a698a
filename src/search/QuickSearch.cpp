/*
 * Finds pictures whose folded text holds every typed word, either through an index kept in the
 * catalogue or by reading and folding each permitted picture's text. Changed pictures wait in the
 * pending table; indexPending takes them a batch per transaction, gathers and folds their texts
 * with pictureTexts, and writes or removes their index entries before dropping their pending rows
 * in the same transaction. On SQLite the index is an FTS5 table keyed by rowid and searched with
 * MATCH and instr; on a server it is a plain table searched with one LIKE per word. QuickSearch
 * brings a writable catalogue's index up to date first, chooses the index or a scan, and finally
 * replaces dm.SearchResult with the IDs found.
 */
#include "search/QuickSearch.h"

#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/QuickSearchTables.h"
#include "search/QueryBuilder.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

namespace kv::search {

using data::Database;
using data::Statement;
using data::WriteTransaction;

namespace {

// Letters that decomposition leaves whole but that people type without
// their mark or as two letters.
QString foldedLetter(char32_t c)
{
    // An empty result means no special case, and FoldForSearch then case-folds the character.
    // Capital and small forms give the same lowercase text, so "Straße" and "STRASSE" both become
    // "strasse".
    switch (c) {
    case U'ß':
    case U'ẞ': return QStringLiteral("ss");
    case U'æ':
    case U'Æ': return QStringLiteral("ae");
    case U'œ':
    case U'Œ': return QStringLiteral("oe");
    case U'ø':
    case U'Ø': return QStringLiteral("o");
    case U'đ':
    case U'Đ':
    case U'ð':
    case U'Ð': return QStringLiteral("d");
    case U'ł':
    case U'Ł': return QStringLiteral("l");
    case U'þ':
    case U'Þ': return QStringLiteral("th");
    case U'ħ':
    case U'Ħ': return QStringLiteral("h");
    case U'ı': return QStringLiteral("i");
    default: return {};
    }
}

bool isMark(char32_t c)
{
    // Covers all three mark categories; FoldForSearch drops them after decomposition, so "é" split
    // into "e" plus U+0301 leaves "e".
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
           || category == QChar::Mark_Enclosing;
}

// How many characters (not UTF-16 units) a word has: trigrams are of characters.
qsizetype characterCount(const QString& word)
{
    // Low surrogates are not counted, so a surrogate pair counts once: "a😀b" has four UTF-16 units
    // but three characters and so qualifies for the trigram index.
    qsizetype n = 0;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!word.at(i).isLowSurrogate())
            ++n;
    return n;
}

// The picture's texts and everything its fields name, for a batch of IDs.
const char* const kPictureTexts =
    "SELECT PI.\"PictureID\", PI.\"PictureDescription\", PI.\"PictureComments\", PI.\"PictureCommentsChar\", "
    "PI.\"FileName\", PI.\"DateTaken\", PL.\"PlaceDescription\", C.\"CatagoryDescription\", "
    "SC.\"SubCatagoryDescription\", PH.\"PersonDescription\", SL.\"StorageLocationDescriptio\", "
    "(SELECT group_concat(P.\"PersonDescription\", char(10)) FROM \"PicturePeople\" PP JOIN \"Person\" P "
    "ON P.\"PersonID\" = PP.\"PersonID\" WHERE PP.\"PictureID\" = PI.\"PictureID\"), "
    "(SELECT group_concat(A.\"AlbumDescription\", char(10)) FROM \"AlbumList\" AL JOIN \"Album\" A "
    "ON A.\"AlbumID\" = AL.\"AlbumID\" WHERE AL.\"AlbumPictureID\" = PI.\"PictureID\") "
    "FROM \"PictureInfo\" PI "
    "LEFT JOIN \"Place\" PL ON PL.\"PlaceID\" = PI.\"PlaceID\" "
    "LEFT JOIN \"Catagory\" C ON C.\"CatagoryID\" = PI.\"CatagoryID\" "
    "LEFT JOIN \"SubCatagory\" SC ON SC.\"SubCatagoryID\" = PI.\"SubCatagoryID\" "
    "LEFT JOIN \"Person\" PH ON PH.\"PersonID\" = PI.\"PhotograherID\" "
    "LEFT JOIN \"StorageLocation\" SL ON SL.\"StorageLocationID\" = PI.\"StorageLocationID\" "
    "WHERE PI.\"PictureID\" IN (%1)";

// description is kept unfolded for the result list; folded is the joined, folded text that is
// indexed or scanned.
struct PictureText {
    qint64 id = -1;
    QString description;
    QString folded;
};

// A NULL column, such as a LEFT JOIN that found no row, gives an empty string.
QString text(const Statement& st, int column)
{
    const QVariant v = st.column(column);
    return v.isNull() ? QString() : v.toString();
}

// Decimal IDs joined by commas for an IN (...) list. An empty vector gives an empty list, so
// callers pass only non-empty batches.
QString idList(const std::vector<qint64>& ids)
{
    QStringList numbers;
    numbers.reserve(static_cast<qsizetype>(ids.size()));
    for (qint64 id : ids)
        numbers << QString::number(id);
    return numbers.join(QLatin1Char(','));
}

// The folded texts of the pictures that exist among the IDs, in ID order.
std::vector<PictureText> pictureTexts(Database& db, const std::vector<qint64>& ids)
{
    std::vector<PictureText> out;
    if (ids.empty())
        return out;
    // The IDs are written into the statement text itself, not bound.
    QString sql = QString::fromLatin1(kPictureTexts).arg(idList(ids));
    // The server spells the aggregate and the newline function differently; the query is otherwise
    // the same.
    if (db.onServer())
        sql.replace(QStringLiteral("group_concat("), QStringLiteral("string_agg("))
            .replace(QStringLiteral("char(10)"), QStringLiteral("chr(10)"));
    Statement st(db, sql);
    while (st.step()) {
        PictureText p;
        p.id = st.rowId(0);
        p.description = text(st, 1);
        QString comments = text(st, 2);
        // A blank PictureComments falls back to PictureCommentsChar.
        if (comments.trimmed().isEmpty())
            comments = text(st, 3);
        const QString taken = text(st, 5);
        // Only a DateTaken starting with four digits that parse above zero gives a year; a shorter
        // or non-numeric start adds nothing.
        const QString year = taken.size() >= 4 && taken.left(4).toInt() > 0 ? taken.left(4) : QString();
        // Columns 11 and 12 are the people and albums subqueries, and column 10 is the storage
        // location, which is placed last.
        const QStringList parts = {p.description, TextWithoutTags(comments),
                                   text(st, 4),   year,
                                   text(st, 6),   text(st, 7),
                                   text(st, 8),   text(st, 9),
                                   text(st, 11),  text(st, 12),
                                   text(st, 10)};
        // The newline between parts becomes a space when folded, so the end of one part cannot
        // join the start of the next into a false match.
        p.folded = FoldForSearch(parts.join(QLatin1Char('\n')));
        out.push_back(std::move(p));
    }
    // The query's row order is not fixed. indexPending walks this vector alongside the batch, and
    // scan looks entries up with lower_bound, so both need it in ID order.
    std::sort(out.begin(), out.end(), [](const PictureText& a, const PictureText& b) { return a.id < b.id; });
    return out;
}

std::vector<qint64> ids(Database& db, const QString& sql)
{
    std::vector<qint64> out;
    Statement st(db, sql);
    while (st.step())
        out.push_back(st.rowId(0));
    return out;
}

qint64 count(Database& db, const QString& sql)
{
    Statement st(db, sql);
    // Returns the first column of the first row, or 0 when there is no row.
    return st.step() ? st.rowId(0) : 0;
}

QString pendingTable() { return data::sqliteIdentifier(QString::fromLatin1(data::kQuickSearchPending)); }
QString indexTable() { return data::sqliteIdentifier(QString::fromLatin1(data::kQuickSearchIndex)); }

// On a server the index is a table of its own, always available.
bool fts5Available(Database& db)
{
    if (db.onServer())
        return true;
    try {
        // Constructing the statement is the whole probe: if the engine rejects fts5_source_id()
        // with an EngineError, FTS5 is taken as missing.
        Statement probe(db, QStringLiteral("SELECT fts5_source_id()"));
        return true;
    } catch (const data::EngineError&) {
        return false;
    }
}

void beginWork(QuickSearchProgress* progress, const QString& what, qint64 total)
{
    // The count is clamped to int for the progress interface; a null progress gets no report.
    if (progress)
        progress->begin(what, static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max())));
}

bool keepGoing(QuickSearchProgress* progress, qint64 done)
{
    // With no progress object the work never stops.
    return !progress || progress->keepGoing(static_cast<int>(std::min<qint64>(done, std::numeric_limits<int>::max())));
}

// A batch's texts on a server: the pictures that exist get theirs (in
// place of any they had), the others lose theirs, in two statements.
void putOnServer(Database& db, const std::vector<qint64>& batch, const std::vector<PictureText>& texts)
{
    // Deleting the whole batch first makes the insert a replacement and removes the entries of
    // pictures that no longer exist, because their IDs are in the batch but not in texts.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE \"PictureID\" IN (%2)").arg(indexTable(), idList(batch)));
    if (texts.empty())
        return;
    QStringList rows;
    // One "(?, ?)" per text, bound in pairs from parameter 1: three texts give six parameters.
    for (size_t i = 0; i < texts.size(); ++i)
        rows << QStringLiteral("(?, ?)");
    Statement put(db, QStringLiteral("INSERT INTO %1 (\"PictureID\", \"Body\") VALUES %2 RETURNING \"PictureID\"")
                          .arg(indexTable(), rows.join(QStringLiteral(", "))));
    int parameter = 1;
    for (const PictureText& p : texts) {
        put.bind(parameter++, p.id);
        put.bind(parameter++, p.folded);
    }
    put.step();
}

// Indexes the noted pictures a batch per transaction: a picture that
// exists gets its text put in (in place of any it had; another program may
// have indexed it meanwhile), one that is gone loses its entry.
IndexState indexPending(Database& db, QuickSearchProgress* progress, int batchSize, const QString& what, bool fresh)
{
    // Counted once for the progress total; other programs may add notes meanwhile, so done is
    // clamped to total when reported.
    const qint64 total = count(db, QStringLiteral("SELECT count(*) FROM %1").arg(pendingTable()));
    if (total == 0)
        return IndexState::UpToDate;
    beginWork(progress, what, total);
    qint64 done = 0;
    // Each batch is the lowest pending IDs; a batchSize below 1 is treated as 1.
    const QString next = QStringLiteral("SELECT \"PictureID\" FROM %1 ORDER BY \"PictureID\" LIMIT %2")
                             .arg(pendingTable())
                             .arg(std::max(batchSize, 1));
    for (;;) {
        WriteTransaction tx(db);
        // The batch is read inside the transaction, so the index writes and the deletion of these
        // pending rows commit together or not at all.
        const std::vector<qint64> batch = ids(db, next);
        if (batch.empty())
            break;
        const std::vector<PictureText> texts = pictureTexts(db, batch);
        if (db.onServer()) {
            putOnServer(db, batch, texts);
        } else {
            Statement put(
                db, QStringLiteral("INSERT OR REPLACE INTO %1 (rowid, \"Body\") VALUES (?, ?)").arg(indexTable()));
            Statement remove(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(indexTable()));
            auto text = texts.begin();
            // Merge walk. With batch {3,5,8} and texts {3,8}, picture 3 is put, 5 is removed as
            // gone, and 8 is put.
            for (qint64 id : batch) {  // both in ID order
                while (text != texts.end() && text->id < id)
                    ++text;
                if (text != texts.end() && text->id == id) {
                    // The prepared statements are reused for each ID, so they are reset before
                    // rebinding.
                    put.reset();
                    put.bind(1, id);
                    put.bind(2, text->folded);
                    put.step();
                } else {
                    remove.reset();
                    remove.bind(1, id);
                    remove.step();
                }
            }
        }
        // Only this batch's notes are cleared; notes added for other pictures meanwhile stay for
        // the next round.
        db.exec(QStringLiteral("DELETE FROM %1 WHERE \"PictureID\" IN (%2)").arg(pendingTable(), idList(batch)));
        tx.commit();
        done += static_cast<qint64>(batch.size());
        // A stop comes after the commit, so finished batches are kept and the rest stays noted.
        if (!keepGoing(progress, std::min(done, total)))
            return IndexState::Stopped;
    }
    // A whole catalogue indexed: its many small pieces merged into one,
    // which every later search reads faster.
    // On a server the planner learns how many texts there are.
    if (fresh) {
        WriteTransaction tx(db);
        // Inserting 'optimize' into the column named after the table is FTS5's command form, not a
        // row.
        db.exec(db.onServer() ? QStringLiteral("ANALYZE %1").arg(indexTable())
                              : QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(indexTable()));
        tx.commit();
    }
    return IndexState::UpToDate;
}

// The words found through the index (those of three characters or more)
// and those looked for in the folded text.
struct WordQuery {
    QString match;       // FTS5 query: every long word as a phrase
    QStringList others;  // words too short for trigrams
};

// Words of three or more characters become quoted phrases joined by spaces, which FTS5 reads as
// all required; any inner double quote is doubled. For {"zurich","ab"}, match is "zurich" in
// quotes and others is ["ab"].
WordQuery wordQuery(const QStringList& words)
{
    WordQuery q;
    QStringList phrases;
    for (const QString& w : words) {
        if (characterCount(w) >= 3)
            phrases << QLatin1Char('"') + QString(w).replace(QLatin1Char('"'), QStringLiteral("\"\""))
                           + QLatin1Char('"');
        else
            q.others << w;
    }
    q.match = phrases.join(QLatin1Char(' '));
    return q;
}

// Case-insensitive description order, with ties broken by ID so that the order is total.
const char* const kOrder = " ORDER BY PI.\"PictureDescription\" COLLATE NOCASE, PI.\"PictureID\"";

// A word as a LIKE pattern: anywhere in the text, its own % and _ meant
// as themselves.
QString containsPattern(const QString& word)
{
    // Backslashes are escaped first; otherwise the backslashes added before % and _ would be
    // doubled. "50%_a" becomes "%50\%\_a%", matching the ESCAPE '\' of the query.
    QString escaped = word;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Through the server's index: every word a LIKE, which its trigram index
// answers (words of fewer than three characters give no trigram and are
// checked in the texts the other words leave).
std::vector<FoundPicture> searchServerIndex(data::TProgramDataForm& dm, const QStringList& words, bool skipPending)
{
    Database& db = *dm.KestrelviewDatabase();
    const QString index = indexTable();
    // The rating restriction is parenthesised so that its own operators cannot bind with the added
    // ANDs.
    QString sql = QStringLiteral(
                      "SELECT PI.\"PictureID\", PI.\"PictureDescription\" FROM %1 Q JOIN \"PictureInfo\" PI "
                      "ON PI.\"PictureID\" = Q.\"PictureID\" WHERE (%2)")
                      .arg(index, RatingRestriction(dm));
    // Every word must match; each LIKE is bound in order from parameter 1.
    for (qsizetype i = 0; i < words.size(); ++i)
        sql += QStringLiteral(" AND Q.\"Body\" LIKE ? ESCAPE '\\'");
    // Noted pictures may have stale index text, so they are left out here and scanned separately.
    if (skipPending)
        sql += QStringLiteral(" AND PI.\"PictureID\" NOT IN (SELECT \"PictureID\" FROM %1)").arg(pendingTable());
    sql += QLatin1String(kOrder);
    Statement st(db, sql);
    for (qsizetype i = 0; i < words.size(); ++i)
        st.bind(int(i) + 1, containsPattern(words[i]));
    std::vector<FoundPicture> found;
    while (st.step())
        found.push_back({st.rowId(0), text(st, 1)});
    return found;
}

// Through the index; the noted pictures left out when `skipPending`.
std::vector<FoundPicture> searchIndex(data::TProgramDataForm& dm, const QStringList& words, bool skipPending)
{
    Database& db = *dm.KestrelviewDatabase();
    if (db.onServer())
        return searchServerIndex(dm, words, skipPending);
    const WordQuery q = wordQuery(words);
    const QString index = indexTable();
    QString sql = QStringLiteral(
                      "SELECT PI.\"PictureID\", PI.\"PictureDescription\" FROM %1 JOIN \"PictureInfo\" PI "
                      "ON PI.\"PictureID\" = %1.rowid WHERE (%2)")
                      .arg(index, RatingRestriction(dm));
    // When every word is shorter than three characters there is no MATCH, and only the instr
    // checks filter the permitted indexed pictures.
    if (!q.match.isEmpty())
        sql += QStringLiteral(" AND %1 MATCH ?").arg(index);
    for (qsizetype i = 0; i < q.others.size(); ++i)
        sql += QStringLiteral(" AND instr(%1.\"Body\", ?) > 0").arg(index);
    if (skipPending)
        sql += QStringLiteral(" AND PI.\"PictureID\" NOT IN (SELECT \"PictureID\" FROM %1)").arg(pendingTable());
    sql += QLatin1String(kOrder);
    Statement st(db, sql);
    // Binding follows the placeholder order: the MATCH parameter first, then one per short word.
    int parameter = 1;
    if (!q.match.isEmpty())
        st.bind(parameter++, q.match);
    for (const QString& w : q.others)
        st.bind(parameter++, w);
    std::vector<FoundPicture> found;
    while (st.step())
        found.push_back({st.rowId(0), text(st, 1)});
    return found;
}

// By reading and folding each permitted picture's text (all of them, or
// the noted ones only), in description order. Nothing when stopped.
std::optional<std::vector<FoundPicture>> scan(data::TProgramDataForm& dm, const QStringList& words, bool pendingOnly,
                                              QuickSearchProgress* progress)
{
    Database& db = *dm.KestrelviewDatabase();
    QString sql =
        QStringLiteral("SELECT PI.\"PictureID\" FROM \"PictureInfo\" PI WHERE (%1)").arg(RatingRestriction(dm));
    if (pendingOnly)
        sql += QStringLiteral(" AND PI.\"PictureID\" IN (SELECT \"PictureID\" FROM %1)").arg(pendingTable());
    // Permitted IDs, already in description order; batches keep that order because each ID is
    // looked up rather than iterated from texts.
    const std::vector<qint64> order = ids(db, sql + QLatin1String(kOrder));
    // Only a full scan reports progress; a scan of the noted pictures runs silently and cannot be
    // stopped.
    if (!pendingOnly)
        beginWork(progress, QStringLiteral("Searching every picture"), static_cast<qint64>(order.size()));
    std::vector<FoundPicture> found;
    constexpr size_t kBatch = 500;
    for (size_t from = 0; from < order.size(); from += kBatch) {
        const std::vector<qint64> batch(
            order.begin() + static_cast<std::ptrdiff_t>(from),
            order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), from + kBatch)));
        const std::vector<PictureText> texts = pictureTexts(db, batch);
        for (qint64 id : batch) {
            const auto it = std::lower_bound(texts.begin(), texts.end(), id,
                                             [](const PictureText& p, qint64 i) { return p.id < i; });
            // A picture deleted between the two queries has no text and is skipped.
            if (it != texts.end() && it->id == id && ContainsEveryWord(it->folded, words))
                found.push_back({id, it->description});
        }
        // A stop discards the partial results rather than returning them.
        if (!pendingOnly && !keepGoing(progress, static_cast<qint64>(from + batch.size())))
            return std::nullopt;
    }
    return found;
}

// The same order as kOrder: case-insensitive description, then ID. std::merge in QuickSearch needs
// both of its inputs in this order.
bool inDescriptionOrder(const FoundPicture& a, const FoundPicture& b)
{
    const int c = a.description.compare(b.description, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.id < b.id;
}

}  // namespace

QString FoldForSearch(const QString& text)
{
    // ASCII-only text skips normalization: only A–Z are lowered and the five control blanks become
    // spaces.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    QString out;
    out.reserve(text.size());
    if (ascii) {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 'A' && u <= 'Z')
                out += QChar(u + ('a' - 'A'));
            else if (u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f')
                out += QLatin1Char(' ');
            else
                out += c;
        }
        return out;
    }
    // Compatibility decomposition separates accents from their letters and splits forms such as
    // "ﬁ" into "fi".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    // Working in UCS-4 treats a surrogate pair as one code point for the mark, letter and case
    // checks.
    for (const char32_t c : decomposed.toUcs4()) {
        if (isMark(c))
            continue;
        // The special letters are tested before case folding, which would otherwise leave them
        // whole.
        if (const QString letter = foldedLetter(c); !letter.isEmpty()) {
            out += letter;
            continue;
        }
        if (QChar::isSpace(c)) {
            out += QLatin1Char(' ');
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        out += QString::fromUcs4(&folded, 1);
    }
    return out;
}

QString TextWithoutTags(const QString& comments)
{
    QString out;
    out.reserve(comments.size());
    for (qsizetype i = 0; i < comments.size(); ++i) {
        const QChar c = comments.at(i);
        // A "<" starts a tag only when followed by a letter, "/", "!" or "?", so "a < b" is kept
        // as text.
        if (c == u'<' && i + 1 < comments.size()) {
            const QChar n = comments.at(i + 1);
            if (n.isLetter() || n == u'/' || n == u'!' || n == u'?') {
                // A comment ends at "-->", any other tag at its ">".
                const bool isComment = QStringView(comments).mid(i, 4) == QLatin1String("<!--");
                const qsizetype end = isComment ? comments.indexOf(QStringLiteral("-->"), i + 4)
                                                : comments.indexOf(QLatin1Char('>'), i + 1);
                // An unclosed tag ends the output there, dropping everything after it.
                if (end < 0)
                    break;  // a tag never closed hides the rest
                // A space stands for the tag, so "red</b>car" gives "red car" and not "redcar".
                out += QLatin1Char(' ');
                // For a comment, end is the "-" starting "-->", so adding 2 lands on its ">"; the
                // loop's increment then moves past it.
                i = end + (isComment ? 2 : 0);
                continue;
            }
        }
        if (c == u'&') {
            const qsizetype end = comments.indexOf(QLatin1Char(';'), i + 1);
            // The name must have at least one character and the ";" must be within ten characters
            // of the "&".
            if (end > i + 1 && end - i <= 10) {
                const QString name = comments.mid(i + 1, end - i - 1);
                QString replacement;
                if (name.startsWith(u'#')) {
                    bool ok = false;
                    const uint code = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive)
                                          ? name.mid(2).toUInt(&ok, 16)
                                          : name.mid(1).toUInt(&ok, 10);
                    // Only codes from 1 to 0x10FFFF outside the surrogate range are decoded; any
                    // other reference is kept as written.
                    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                        const char32_t ch = code;
                        replacement = QString::fromUcs4(&ch, 1);
                    }
                } else {
                    // Only these six names are decoded; any other, such as "&eacute;", stays
                    // literal.
                    static const std::pair<const char*, const char*> kNamed[] = {
                        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
                    for (const auto& [entity, character] : kNamed)
                        if (name == QLatin1String(entity))
                            replacement = QString::fromLatin1(character);
                }
                // An unknown or invalid reference falls through, and its "&" is copied like any
                // character.
                if (!replacement.isEmpty()) {
                    out += replacement;
                    i = end;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

QStringList QuickSearchWords(const QString& typed)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString& part : typed.split(blanks, Qt::SkipEmptyParts)) {
        // Folding can turn characters into spaces, so the folded part is trimmed, and a part that
        // folds to nothing is dropped.
        const QString folded = FoldForSearch(part).trimmed();
        // Duplicates are dropped after folding: "Zürich zurich" gives one word.
        if (!folded.isEmpty() && !words.contains(folded))
            words << folded;
    }
    return words;
}

bool ContainsEveryWord(const QString& folded, const QStringList& words)
{
    // A plain substring test; an empty word list always passes.
    return std::all_of(words.begin(), words.end(), [&folded](const QString& w) { return folded.contains(w); });
}

IndexState UpdateQuickSearchIndex(Database& db, QuickSearchProgress* progress, int batchSize)
{
    // Nothing is created or changed in a read-only catalogue or without FTS5.
    if (db.readOnly() || !fts5Available(db))
        return IndexState::Unavailable;
    bool made = false;
    if (!data::quickSearchIndexExists(db)) {
        WriteTransaction tx(db);
        // Checked again inside the write transaction so that two programs cannot both create the
        // index.
        if (!data::quickSearchIndexExists(db)) {  // another program may have made it meanwhile
            data::createQuickSearchIndex(db);
            // Every picture is noted, so indexPending fills the new index, and made asks it to
            // optimize at the end.
            data::markEveryPicturePending(db);
            made = true;
        }
        tx.commit();
    }
    return indexPending(db, progress, batchSize,
                        made ? QStringLiteral("Building the quick search index")
                             : QStringLiteral("Bringing the quick search index up to date"),
                        made);
}

IndexState RebuildQuickSearchIndex(Database& db, QuickSearchProgress* progress)
{
    if (db.readOnly() || !fts5Available(db) || !data::quickSearchIndexExists(db))
        return IndexState::Unavailable;
    {
        WriteTransaction tx(db);
        // Dropping, recreating and noting every picture commit together, so the index is never
        // left missing.
        db.exec(QStringLiteral("DROP TABLE %1").arg(indexTable()));
        data::createQuickSearchIndex(db);
        data::markEveryPicturePending(db);
        tx.commit();
    }
    return indexPending(db, progress, 500, QStringLiteral("Rebuilding the quick search index"), true);
}

void EmptyQuickSearchIndex(Database& db)
{
    // The notes are cleared even when no index exists.
    db.exec(QStringLiteral("DELETE FROM %1").arg(pendingTable()));
    if (data::quickSearchIndexExists(db) && fts5Available(db)) {
        db.exec(QStringLiteral("DROP TABLE %1").arg(indexTable()));
        data::createQuickSearchIndex(db);
    }
}

QuickSearchOutcome QuickSearch(data::TProgramDataForm& dm, const QString& typed, QuickSearchProgress* progress)
{
    QuickSearchOutcome outcome;
    const QStringList words = QuickSearchWords(typed);
    // Only blanks were typed: SearchResult is left unchanged.
    if (words.isEmpty()) {
        outcome.noWords = true;
        return outcome;
    }
    Database& db = *dm.KestrelviewDatabase();
    bool useIndex = false;
    bool pendingLeft = false;
    if (!db.readOnly()) {
        // A stop while building leaves SearchResult unchanged and searches nothing.
        const IndexState state = UpdateQuickSearchIndex(db, progress);
        if (state == IndexState::Stopped) {
            outcome.stopped = true;
            return outcome;
        }
        // Any other state than UpToDate here means Unavailable, so every permitted picture is
        // scanned and a notice is given.
        useIndex = state == IndexState::UpToDate;
        if (!useIndex)
            outcome.notice = QStringLiteral(
                "The quick search index cannot be built: this SQLite has no FTS5. Every "
                "picture was searched instead, which takes longer.");
    } else {
        useIndex = data::quickSearchIndexExists(db) && fts5Available(db);
        if (useIndex)
            pendingLeft = count(db, QStringLiteral("SELECT count(*) FROM %1").arg(pendingTable())) > 0;
        else
            outcome.notice = QStringLiteral(
                "This catalogue is open read-only and has no quick search index. Every "
                "picture was searched instead, which takes longer.");
    }
    if (useIndex) {
        outcome.found = searchIndex(dm, words, pendingLeft);
        if (pendingLeft) {
            // Changed since the index was last brought up to date, which a
            // read-only catalogue cannot do: read as they are now.
            std::optional<std::vector<FoundPicture>> changed = scan(dm, words, true, nullptr);
            std::vector<FoundPicture> merged;
            // Both lists are in description order, and no ID appears in both because the index
            // search left the noted pictures out.
            std::merge(outcome.found.begin(), outcome.found.end(), changed->begin(), changed->end(),
                       std::back_inserter(merged), inDescriptionOrder);
            outcome.found = std::move(merged);
        }
    } else {
        std::optional<std::vector<FoundPicture>> found = scan(dm, words, false, progress);
        if (!found) {
            outcome.stopped = true;
            return outcome;
        }
        outcome.found = std::move(*found);
    }
    // The old result is cleared only when a search actually ran.
    dm.SearchResult.clear();
    for (const FoundPicture& p : outcome.found)
        dm.SearchResult.append(p.id);
    return outcome;
}

}  // namespace kv::search
