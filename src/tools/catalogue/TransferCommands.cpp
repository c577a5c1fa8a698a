/*
 * Runs the tool's "export" and "import" commands between a reference table and a text file. parse
 * reads the positional DIR, TABLE and FILE plus the options, and requires "--layout".
 * runTransferCommand then finds the table's editor family, installs a ToolResponder and opens the
 * catalogue, read-only for export. It hands the work to exportRows or importRows, which print a
 * one-line summary on success. Usage errors exit with 2, and failures, including EngineError, exit
 * with 1.
 */
#include "tools/catalogue/TransferCommands.h"

#include "tools/catalogue/ToolResponder.h"

#include "common/MessageService.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "reference/ImportData.h"
#include "reference/TextLayouts.h"
#include "reference/editors/EditorFamily.h"
#include "reference/editors/ReferenceTransfer.h"

#include <optional>

namespace kv::tools {

// Each line starts with seven spaces; runTransferCommand drops six of them after "usage:", leaving
// "usage: kestrelview-catalogue export ...".
const char* const kTransferUsage =
    "       kestrelview-catalogue export DIR TABLE FILE --layout fixed|comma|tab [--header]\n"
    "       kestrelview-catalogue import DIR TABLE FILE --layout fixed|comma|tab [--skip N]\n";

namespace {

using reference::TextLayout;

struct TransferOptions {
    QString command;
    QString directory;
    QString table;
    QString file;
    // parse refuses a command line without "--layout", so this default is always overwritten.
    TextLayout layout = TextLayout::TabDelimited;
    bool header = false;
    int skip = 0;
};

// The match is exact and case-sensitive: "Comma" is refused.
std::optional<TextLayout> layoutFromOption(const QString& name)
{
    const struct {
        const char* option;
        TextLayout layout;
    } layouts[] = {
        {"fixed", TextLayout::FixedLength},
        {"comma", TextLayout::CommaDelimited},
        {"tab", TextLayout::TabDelimited},
    };
    for (const auto& l : layouts)
        if (name == QLatin1String(l.option))
            return l.layout;
    return std::nullopt;
}

// The options, or nothing when the command line is not one of the two forms.
std::optional<TransferOptions> parse(const QStringList& arguments)
{
    // Positions 0 to 3 are the command word, DIR, TABLE and FILE; only options may follow them.
    if (arguments.size() < 4)
        return std::nullopt;
    TransferOptions o{arguments[0], arguments[1], arguments[2], arguments[3]};
    bool layoutGiven = false;
    for (int i = 4; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // "--layout" may be repeated, and the last one wins. Without a value it falls through to
        // the final else and is refused.
        if (a == u"--layout" && i + 1 < arguments.size()) {
            const std::optional<TextLayout> layout = layoutFromOption(arguments[++i]);
            if (!layout)
                return std::nullopt;
            o.layout = *layout;
            layoutGiven = true;
        } else if (a == u"--header" && o.command == u"export") {
            o.header = true;
        } else if (a == u"--skip" && o.command == u"import" && i + 1 < arguments.size()) {
            bool ok = false;
            o.skip = arguments[++i].toInt(&ok);
            // A non-number or a negative count is refused, as in "--skip -1" or "--skip x".
            if (!ok || o.skip < 0)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!layoutGiven)
        return std::nullopt;
    return o;
}

int exportRows(data::TProgramDataForm& dm, const reference::EditorFamily& family, const TransferOptions& o,
               QTextStream& out)
{
    const int rows = reference::ExportReferenceRows(dm, family, family.exportSpecs, reference::TextLayoutName(o.layout),
                                                    QString(), o.header, o.file);
    // A negative row count means the export failed, and no summary is printed.
    if (rows < 0)
        return 1;
    out << "Exported " << rows << " rows of " << family.fileName << " to " << o.file << "\n";
    return 0;
}

int importRows(data::TProgramDataForm& dm, const reference::EditorFamily& family, const TransferOptions& o,
               QTextStream& out, QTextStream& err)
{
    // A family whose importSpecs are empty cannot be imported into.
    if (family.importSpecs.isEmpty()) {
        err << "kestrelview-catalogue: " << family.fileName << " offers no import\n";
        return 1;
    }
    dm.ValidateOnPost = true;  // as in the editor
    const reference::ImportResult result = reference::ImportFileIntoTable(
        dm, o.file, QString(), reference::TextLayoutName(o.layout), family.table(dm),
        reference::ImportFieldsInOfferedOrder(family), o.skip, family.importKeyField, family.importTableFile);
    if (!result.completed)
        return 1;
    out << "Imported " << o.file << " into " << family.fileName << ": " << result.appendedRows << " rows appended, "
        << result.updatedLines << " lines updated existing rows, " << result.skippedLines << " lines skipped\n";
    return 0;
}

}  // namespace

bool isTransferCommand(const QString& command) { return command == u"export" || command == u"import"; }

int runTransferCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const std::optional<TransferOptions> o = parse(arguments);
    // parse does not check the command word, so any other word is refused here with the usage
    // text.
    if (!o || !isTransferCommand(o->command)) {
        err << "usage:" << QString::fromLatin1(kTransferUsage).mid(6);
        return 2;
    }
    const reference::EditorFamily* family = reference::editorFamilyForTable(o->table);
    if (!family) {
        err << "kestrelview-catalogue: " << o->table
            << " is not a reference table; one of: " << reference::referenceEditorTables().join(QStringLiteral(", "))
            << "\n";
        return 2;
    }
    ToolResponder responder(err);
    common::ResponderScope scope(responder);
    // Logging is switched off for the rest of the command.
    common::setLoggingEnabled(false);
    try {
        data::TProgramDataForm dm;
        // Export opens the database and its tables read-only, while import opens both for writing.
        dm.setDatabase(data::Database::open(o->directory, o->command == u"export"));
        dm.openTables(o->command == u"export");
        return o->command == u"export" ? exportRows(dm, *family, *o, out) : importRows(dm, *family, *o, out, err);
    } catch (const data::EngineError& e) {
        // Each entry of the error stack goes on its own indented line.
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    }
}

}  // namespace kv::tools
