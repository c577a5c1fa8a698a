/*
 * Runs the import-legacy command. It parses the arguments into import options and passes them to
 * the legacy import, together with a progress object. That object writes stage counts to the error
 * stream and reports cancellation from a flag that a signal handler sets. While the import runs, a
 * scope object sends SIGINT and SIGTERM to that handler and puts the previous handlers back when
 * it ends. The report goes to the output stream; import or standard exceptions exit 1, and bad
 * arguments exit 2 with the usage.
 */
#include "tools/catalogue/LegacyCommands.h"

#include "legacy/LegacyImport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

namespace kv::tools {

// The seven leading spaces line this up under "usage: "; the caller drops six of them with mid(6),
// so one space follows "usage:".
const char* const kLegacyUsage =
    "       kestrelview-catalogue import-legacy LEGACY_DIR NEW_DIR [--map-path OLD=NEW]... [--previews DIR]\n";

namespace {

// Atomic because the signal handler writes it while the import reads it through cancelled().
std::atomic<bool> g_interrupted{false};

void onInterrupt(int) { g_interrupted = true; }

// Ctrl+C (or a TERM signal) asks the import to stop while this lives.
class InterruptScope {
public:
    InterruptScope()
    {
        // Reset first, so that an interrupt seen by an earlier scope in the same process does not
        // cancel this import at once.
        g_interrupted = false;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // The old handlers are saved so the destructor can restore them exactly.
        sigaction(SIGINT, &action, &m_previousInt);
        sigaction(SIGTERM, &action, &m_previousTerm);
    }
    ~InterruptScope()
    {
        sigaction(SIGINT, &m_previousInt, nullptr);
        sigaction(SIGTERM, &m_previousTerm, nullptr);
    }
    // A copy would restore the saved handlers a second time when it is destroyed.
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
};

// "Pictures: 20000 of 100000" now and then, and at the end of each stage.
class StreamProgress : public legacy::LegacyImportProgress {
public:
    explicit StreamProgress(QTextStream& err)
        : m_err(err)
    {
    }
    // A new stage clears m_lastShown, so its counts can print even if they equal the last stage's.
    void stage(const QString& text, qint64 total) override
    {
        m_stage = text;
        m_total = total;
        m_lastShown = -1;
    }
    void step(qint64 done) override
    {
        // For a total of 100000 this is 10000, giving ten lines. For a total of 5000 it is still
        // 10000, so only the final step, where done equals the total, prints.
        const qint64 every = std::max<qint64>(10000, m_total / 10);
        // The done == m_lastShown check stops a repeated call with the same count from printing
        // twice.
        if (m_total == 0 || done <= 0 || done == m_lastShown || (done % every != 0 && done != m_total))
            return;
        m_lastShown = done;
        m_err << "  " << m_stage << ": " << done << " of " << m_total << "\n" << Qt::flush;
    }
    bool cancelled() override { return g_interrupted; }

private:
    QTextStream& m_err;
    QString m_stage;
    qint64 m_total = 0;
    qint64 m_lastShown = -1;
};

// arguments[0] is the command. The two directories must not look like options, and every option
// needs a value, so a trailing "--previews" fails. --map-path may repeat, but --previews is
// accepted once; a second one is a usage error.
std::optional<legacy::LegacyImportOptions> parse(const QStringList& arguments)
{
    if (arguments.size() < 3 || arguments[1].startsWith(u"--") || arguments[2].startsWith(u"--"))
        return std::nullopt;
    legacy::LegacyImportOptions o;
    o.legacyDirectory = arguments[1];
    o.newDirectory = arguments[2];
    for (int i = 3; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i + 1 >= arguments.size())
            return std::nullopt;
        if (a == u"--map-path") {
            const std::optional<legacy::PathMapping> m = legacy::ParsePathMapping(arguments[++i]);
            if (!m)
                return std::nullopt;
            o.pathMappings.push_back(*m);
        } else if (a == u"--previews" && o.previewDirectory.isEmpty()) {
            o.previewDirectory = arguments[++i];
        } else {
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace

bool isLegacyCommand(const QString& command) { return command == u"import-legacy"; }

int runLegacyCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const std::optional<legacy::LegacyImportOptions> options = parse(arguments);
    if (!options) {
        err << "usage:" << QString::fromLatin1(kLegacyUsage).mid(6);
        return 2;
    }
    // Lives until the function returns, so the handlers cover the whole import and the printing of
    // its report.
    InterruptScope interrupts;
    StreamProgress progress(err);
    try {
        const legacy::LegacyImportReport report = legacy::ImportLegacyCatalogue(*options, &progress);
        for (const QString& line : report.lines())
            out << line << "\n";
        out << "The report is kept in " << options->newDirectory << "/" << legacy::kImportReportFile << "\n";
        return 0;
    } catch (const legacy::LegacyImportError& e) {
        err << "kestrelview-catalogue: " << e.message() << "\n"
            << "Nothing was written to " << options->newDirectory << ".\n";
        return 1;
    } catch (const std::exception& e) {
        err << "kestrelview-catalogue: " << e.what() << "\n"
            << "Nothing was written to " << options->newDirectory << ".\n";
        return 1;
    }
}

}  // namespace kv::tools
