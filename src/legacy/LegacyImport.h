#pragma once

#include "legacy/PathMapping.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace kv::legacy {

// Brings a catalogue kept in the legacy engine's table files over into a
// new Kestrelview catalogue: every row and field by name, IDs kept, the
// counters past every ID ever given, memos, dates, logicals, text from the
// tables' code page, stored paths moved by the given mappings, and the
// preview files copied (re-keyed when Kestrelview's key bytes differ from
// the legacy ones). The new catalogue is built under a temporary name
// beside the new directory and takes its name only when complete: on any
// failure or Cancel nothing is left there.

struct LegacyImportOptions {
    QString legacyDirectory;  // the legacy catalogue directory (the ".db" files)
    QString newDirectory;     // must not exist, or be an empty directory
    std::vector<PathMapping> pathMappings;
    // Where the previews are; empty: the legacy settings' PreviewDir (moved
    // by the mappings) when it is a directory here.
    QString previewDirectory;
};

// What the caller shows while the import runs: a stage ("Pictures") and
// "done of total" within it; cancelled() is asked between rows and files.
class LegacyImportProgress {
public:
    virtual ~LegacyImportProgress() = default;
    virtual void stage(const QString& text, qint64 total) = 0;
    virtual void step(qint64 done) = 0;
    virtual bool cancelled() = 0;
};

struct TableImport {
    QString table;  // the catalogue's name
    QString file;   // the file read; empty when the table is missing
    int rowsRead = 0;
    int rowsWritten = 0;
    QStringList unknownFields;     // in the file, not in the catalogue: kept out
    QStringList unsuitableFields;  // "name (type)": a type the catalogue's field cannot take: kept out
    QStringList absentFields;      // in the catalogue, not in the file: left empty
    QStringList notes;
};

struct LegacyImportReport {
    QString newDirectory;
    std::vector<TableImport> tables;  // in the catalogue's table order
    QStringList missingTables;        // no file: left empty (or with the new catalogue's first rows)
    QStringList otherFiles;           // table files of no catalogue table: not read
    QStringList damaged;              // a row's field cut, emptied or changed, and why
    int backslashesReplaced = 0;      // FileName and PictureLocation fields given "/"
    int pathsMapped = 0;              // stored paths moved by a mapping
    QStringList unmappedPaths;        // stored paths still of the old machine
    QStringList notes;
    QString previewSource;  // empty: no previews copied
    int previewsCopied = 0;
    int previewsRekeyed = 0;         // of those, brought to Kestrelview's key bytes
    int previewsUnopened = 0;        // copied as they were: neither key opens them
    int previewsMissing = 0;         // pictures marked as having a preview without a file
    int previewsOfNoPicture = 0;     // files of the preview directory not copied
    QStringList previewsUnreadable;  // preview files that could not be read: not copied
    qint64 rowMilliseconds = 0;      // reading and writing the rows
    qint64 previewMilliseconds = 0;  // copying the previews

    // The report as the command prints it and keeps it in the new catalogue.
    QStringList lines() const;
};

// The import did not happen; message() says why (naming the file or table),
// and nothing was written to the new directory.
class LegacyImportError : public std::runtime_error {
public:
    explicit LegacyImportError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// The name of the report kept in the new catalogue directory.
inline constexpr const char* kImportReportFile = "legacy-import.txt";

// Throws LegacyImportError (also when cancelled).
LegacyImportReport ImportLegacyCatalogue(const LegacyImportOptions& options, LegacyImportProgress* progress = nullptr);

}  // namespace kv::legacy
