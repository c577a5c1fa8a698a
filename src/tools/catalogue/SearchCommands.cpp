/*
 * Runs the find command. The arguments become a directory, an optional login and the search words.
 * The catalogue is opened read-only unless it can be written here, its settings are loaded and the
 * user is logged on. The quick search then runs with a progress object that reports on the error
 * stream. Each picture found is printed to the output stream as its ID, a TAB and its description.
 * Exit 0 means results; 1 means no such user, nothing found or an engine error; 2 means bad
 * arguments or no words.
 */
#include "tools/catalogue/SearchCommands.h"

#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolResponder.h"

#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "search/QueryBuilder.h"
#include "search/QuickSearch.h"

#include <optional>

namespace kv::tools {

const char* const kSearchUsage = "       kestrelview-catalogue find DIR [--user LOGIN] WORDS...\n";

namespace {

struct FindOptions {
    QString directory;
    QString user;
    QStringList words;
};

std::optional<FindOptions> parse(const QStringList& arguments)
{
    // The command, the directory and at least one more argument are needed.
    if (arguments.size() < 3)
        return std::nullopt;
    FindOptions o{.directory = arguments[1]};
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        // Only the first --user that has a non-empty value after it is taken as the login. A
        // trailing "--user", as in "find D a --user", becomes a search word.
        if (arguments[i] == u"--user" && o.user.isEmpty() && i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
            o.user = arguments[++i];
        else
            o.words << arguments[i];
    }
    // Fails when every argument after the directory went to the login, as in "find D --user bob".
    if (o.words.isEmpty())
        return std::nullopt;
    return o;
}

// The index's work told on the error stream: where it begins, then about
// every tenth of the way.
class StreamProgress : public search::QuickSearchProgress {
public:
    explicit StreamProgress(QTextStream& err)
        : m_err(err)
    {
    }
    // m_next is reset to zero, so the first keepGoing call of this run prints a count.
    void begin(const QString& what, int total) override
    {
        m_what = what;
        m_total = total;
        m_next = 0;
        m_err << what << ": " << total << " pictures\n";
        m_err.flush();
    }
    bool keepGoing(int done) override
    {
        // Only totals of 1000 or more get counts. With 5000, the first call prints "0 of 5000" and
        // the next prints once done reaches 500 more.
        if (m_total >= 1000 && done >= m_next) {
            m_err << m_what << ": " << done << " of " << m_total << "\n";
            m_err.flush();
            m_next = done + m_total / 10;
        }
        // Always true, so the search cannot be cancelled from the tool.
        return true;
    }

private:
    QTextStream& m_err;
    QString m_what;
    int m_total = 0;
    int m_next = 0;
};

int find(const FindOptions& o, QTextStream& out, QTextStream& err)
{
    // A catalogue that may be written keeps its index; any other is
    // searched as it is.
    const bool readOnly = !CatalogueWritableHere(o.directory);
    data::TProgramDataForm dm;
    dm.setDatabase(data::Database::open(o.directory, readOnly));
    dm.openTables(readOnly);
    data::LoadSettings(dm.SettingsTable);
    if (!LogonToolUser(dm, o.user)) {
        // When no login was given, the message names user 1.
        err << "kestrelview-catalogue: Error: There Is No User " << (o.user.isEmpty() ? QStringLiteral("1") : o.user)
            << "\n";
        return 1;
    }
    StreamProgress progress(err);
    // The words are joined with single spaces, so "find D 'red kite'" and "find D red kite" search
    // for the same text.
    const search::QuickSearchOutcome outcome = search::QuickSearch(dm, o.words.join(QLatin1Char(' ')), &progress);
    // No usable words exits 2, the same code as a usage error.
    if (outcome.noWords) {
        err << "kestrelview-catalogue: no words to search for\n";
        return 2;
    }
    if (!outcome.notice.isEmpty())
        err << outcome.notice << "\n";
    if (outcome.found.empty()) {
        // Carriage returns become spaces so the message stays on one line.
        err << "kestrelview-catalogue: " << search::NothingFoundMessage(dm).replace(QLatin1Char('\r'), QLatin1Char(' '))
            << "\n";
        return 1;
    }
    for (const search::FoundPicture& p : outcome.found) {
        QString description = p.description;
        // Tabs and newlines become spaces, so each picture takes one line and the TAB separates
        // only the ID from the description.
        description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << p.id << "\t" << description << "\n";
    }
    return 0;
}

}  // namespace

bool isSearchCommand(const QString& command) { return command == u"find"; }

int runSearchCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const std::optional<FindOptions> o = parse(arguments);
    // parse does not look at the command name, so it is checked here.
    if (!o || !isSearchCommand(arguments.value(0))) {
        err << "usage:" << QString::fromLatin1(kSearchUsage).mid(6);
        return 2;
    }
    // Installed before find, so it covers the opening, the logon and the search.
    ToolResponder responder(err, true);
    common::ResponderScope scope(responder);
    try {
        return find(*o, out, err);
    } catch (const data::EngineError& e) {
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    }
}

}  // namespace kv::tools
