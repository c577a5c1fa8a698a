#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kv::data {
class Database;
class TProgramDataForm;
}  // namespace kv::data

namespace kv::search {

// The quick search finds the pictures whose text holds every typed word,
// whatever the letter case and accents. A picture's text is its
// description, comments (without tags), file name, year taken, place,
// category, sub-category, photographer, people, albums and storage
// location, folded by the program and kept in the catalogue's FTS5 index
// (trigram tokens: any part of a word of three or more characters is
// found through it; shorter words by a scan of the folded texts). The
// catalogue notes the pictures that changed (data/QuickSearchTables.h);
// each quick search first indexes those again.

// Text as the quick search compares it: letter case and accents removed
// ("Zürich" -> "zurich", "STRASSE" and "Straße" -> "strasse", "ﬁ" -> "fi"),
// every blank a space.
QString FoldForSearch(const QString& text);

// The text of comments without their tags: each tag is a blank, character
// references ("&amp;", "&#233;") are their characters.
QString TextWithoutTags(const QString& comments);

// The words typed, split at blanks, folded, each once, in typed order.
QStringList QuickSearchWords(const QString& typed);

// Whether the folded text holds every (folded) word.
bool ContainsEveryWord(const QString& folded, const QStringList& words);

// Long work of the quick search (building or catching up the index, a
// search without it) tells its progress here and asks whether to go on.
class QuickSearchProgress {
public:
    virtual ~QuickSearchProgress() = default;
    // The work and how many pictures it goes through.
    virtual void begin(const QString& what, int total) = 0;
    // Pictures done so far; false stops the work there.
    virtual bool keepGoing(int done) = 0;
};

enum class IndexState {
    UpToDate,     // every picture indexed as it is now
    Stopped,      // stopped part way; the rest stays noted for next time
    Unavailable,  // no index can be kept (read-only catalogue without one, SQLite without FTS5)
};

// Brings the index of a writable catalogue up to date: makes it when the
// catalogue has none (every picture then to be indexed), then folds and
// indexes the noted pictures, a batch per transaction, so a stop or a
// crash keeps what was done and leaves the rest noted.
IndexState UpdateQuickSearchIndex(data::Database& db, QuickSearchProgress* progress, int batchSize = 500);

// Indexes every picture again (after a pack), when the catalogue has an index.
IndexState RebuildQuickSearchIndex(data::Database& db, QuickSearchProgress* progress);

// Empties the index and the notes (the catalogue was cleared), in the
// caller's transaction.
void EmptyQuickSearchIndex(data::Database& db);

struct FoundPicture {
    qint64 id = -1;
    QString description;
};

struct QuickSearchOutcome {
    std::vector<FoundPicture> found;  // in description order
    bool noWords = false;             // nothing but blanks was typed: nothing searched
    bool stopped = false;             // the user stopped the work: nothing searched
    QString notice;                   // why the catalogue was searched without its index
};

// Finds the pictures of the permitted ratings (whatever EnforceRating
// says, as every search) whose text holds every word typed. A writable
// catalogue's index is brought up to date first. A read-only catalogue
// uses its index where it has one (noted pictures, which it cannot index,
// are scanned); without one, and where this SQLite has no FTS5, every
// permitted picture is scanned and the outcome carries a notice. Unless
// stopped or no words were typed, `SearchResult` is replaced by the IDs
// found.
QuickSearchOutcome QuickSearch(data::TProgramDataForm& dm, const QString& typed, QuickSearchProgress* progress);

}  // namespace kv::search
