/*
 * Imports a legacy catalogue directory of table files into a new catalogue database. It also
 * copies the previews, re-keying them where needed, and writes a report of what was taken, changed
 * or left out. ImportLegacyCatalogue hands the options to an Importer, whose run checks the
 * directories and opens each schema table's file with a code-page decoder. It then builds the
 * catalogue in a hidden directory beside the target, inside one write transaction. Each row passes
 * field by field through convert, which decodes text, moves stored paths by the mappings, clips
 * widths and turns numbers and dates into the catalogue's forms, noting every loss in the report.
 * The PictureInfo rows collected on the way drive the preview copy; then the report file is
 * written and the build directory takes the new name, while a thrown error or a cancellation
 * leaves it to be removed.
 */
#include "legacy/LegacyImport.h"

#include "legacy/CodePage.h"
#include "legacy/LegacyTableFile.h"

#include "admin/DatabaseMaintenance.h"
#include "common/FileOperations.h"
#include "common/SafeFile.h"
#include "data/CatalogueSchema.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Scrambling.h"
#include "security/Passwords.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace kv::legacy {

namespace {

using data::FieldType;

// Day numbers and timestamps of the legacy files count from 1 January of
// the year 1; the Julian day number of that day's eve.
constexpr qint64 kJulianDayOfDayZero = 1721425;
constexpr double kMillisecondsADay = 86400000.0;

// Written between rows: how often the progress is told and Cancel asked.
constexpr int kRowsBetweenSteps = 256;

// Settings fields whose text is a path of the old machine; isStoredPath matches them without
// regard to letter case.
const char* const kSettingsPaths[] = {
    "BackgroundBitmap", "CalDirectory", "DefaultIndexTemplate", "DefaultDetailTemplate", "GenerateLocation",
    "ImageDirectory",   "ExtraFiles",   "AddressTemplate",      "BirthdayTemplate",      "PersonTemplate"};

// Stored paths of the old machine: the settings' directories and
// templates, storage-location directories and album templates.
bool isStoredPath(const QString& table, const QString& field)
{
    // Settings field names are compared without regard to case, the other tables' field names
    // exactly.
    if (table == u"Settings") {
        for (const char* name : kSettingsPaths)
            if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    if (table == u"StorageLocation")
        return field == u"Directory";
    if (table == u"Album")
        return field == u"AlbumIndexTemplate" || field == u"AlbumDetailTemplate";
    return false;
}

// File names within a storage location, whose separators become "/".
bool isLocationName(const QString& table, const QString& field)
{
    // Only these two PictureInfo fields are touched; convert turns their backslashes into slashes
    // and counts each changed field once.
    return table == u"PictureInfo" && (field == u"FileName" || field == u"PictureLocation");
}

// Takes the raw type code of a file field; these types may feed Number, Integer, Logical and
// AutoInc fields alike.
bool isNumeric(int t)
{
    const auto type = LegacyType(t);
    return type == LegacyType::Short || type == LegacyType::Long || type == LegacyType::AutoInc
           || type == LegacyType::Number || type == LegacyType::Currency;
}

// Only these types feed Alpha and Memo fields; their bytes go through the table's code-page
// decoder.
bool isText(int t)
{
    const auto type = LegacyType(t);
    return type == LegacyType::Alpha || type == LegacyType::Memo || type == LegacyType::FormattedMemo;
}

// Whether a field of the file's type can become the catalogue's field.
bool fits(int legacyType, FieldType target)
{
    const auto type = LegacyType(legacyType);
    switch (target) {
    case FieldType::Alpha:
    case FieldType::Memo: return isText(legacyType);
    // Only Number also takes Bcd; convert reads any value that is neither integer nor float from
    // its bytes as text.
    case FieldType::Number: return isNumeric(legacyType) || type == LegacyType::Bcd;
    case FieldType::Integer:
    // Logical takes numeric types too; convert treats any nonzero value as true.
    case FieldType::Logical: return isNumeric(legacyType) || type == LegacyType::Logical;
    case FieldType::AutoInc: return isNumeric(legacyType);
    case FieldType::Date:
    // Dates and timestamps may feed each other: a Date becomes midnight, and a Timestamp loses its
    // time when the target is a Date.
    case FieldType::Timestamp: return type == LegacyType::Date || type == LegacyType::Timestamp;
    }
    // Reached only for a target type outside the enumerated cases.
    return false;
}

// The text cut to the width, counted in characters as the catalogue counts
// them; length receives the characters it had.
QString cutToWidth(const QString& text, int width, int& length)
{
    // Counts characters as code points: a low surrogate right after a high one is not counted, so
    // a character outside the basic plane counts once. Example: width 3 and "abcd" give length 4
    // and cut 3, so "abc" is returned; three characters whose last is a surrogate pair give length
    // 3, and the text comes back unchanged.
    length = 0;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        // The first time the count reaches the width, this UTF-16 index is where the cut falls;
        // later characters only add to length.
        if (length == width && cut < 0)
            cut = i;
        ++length;
    }
    return cut < 0 ? text : text.left(cut);
}

// Day 1 is 1 January of the year 1, by the constant above; invalid dates and years outside 1 to
// 9999 give nothing, so convert can report them.
std::optional<QDate> dayToDate(qint64 day)
{
    const QDate d = QDate::fromJulianDay(day + kJulianDayOfDayZero);
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return std::nullopt;
    return d;
}

// A timestamp's date and its time to the second (fractions dropped).
std::optional<std::pair<QDate, QTime>> millisecondsToStamp(double ms)
{
    // Negative, infinite, NaN and over-range counts are refused before any arithmetic.
    if (!std::isfinite(ms) || ms < 0 || ms > 4e14)
        return std::nullopt;
    // Whole days since day zero; the remainder is the time of day. Example: 90061000 ms is 1 day
    // and 3661000 ms, so day 1 at 01:01:01.
    const double days = std::floor(ms / kMillisecondsADay);
    const std::optional<QDate> date = dayToDate(qint64(days));
    if (!date)
        return std::nullopt;
    const int secondsOfDay = int((ms - days * kMillisecondsADay) / 1000.0);
    // Clamped to 86399 so that rounding in the floating subtraction cannot wrap the time to
    // midnight.
    return std::pair{*date, QTime(0, 0).addSecs(std::min(secondsOfDay, 86399))};
}

QString plural(qint64 n, const char* one, const char* many)
{
    // Example: plural(1, "row", "rows") gives "1 row", and plural(0, ...) gives "0 rows".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The files of a directory by their names in lower case (the legacy
// machine found them in any letter case).
std::map<QString, QString> filesByLowerName(const QString& directory)
{
    // Keys are lower-cased names. When two files differ only in case, emplace keeps the first one
    // the listing gave. Hidden and system files are included.
    std::map<QString, QString> files;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries)
        files.emplace(e.fileName().toLower(), e.absoluteFilePath());
    return files;
}

// A directory made beside the new one, removed again unless kept.
class BuildDirectory {
public:
    // Makes the target's parent if need be, then tries up to 100 hidden names of the form
    // .NAME.import-PID-RANDOM. EEXIST only moves on to the next try, while any other mkdir error
    // stops at once.
    explicit BuildDirectory(const QString& newDirectory)
    {
        const QFileInfo target(newDirectory);
        const QString parent = target.absolutePath();
        if (!QDir().mkpath(parent))
            throw LegacyImportError(QStringLiteral("The directory %1 cannot be made.").arg(parent));
        for (int attempt = 0; attempt < 100 && m_path.isEmpty(); ++attempt) {
            const QString candidate = QDir(parent).filePath(QStringLiteral(".%1.import-%2-%3")
                                                                .arg(target.fileName())
                                                                .arg(::getpid())
                                                                .arg(QRandomGenerator::global()->generate() % 1000000));
            // ::mkdir is used so that a name already taken fails with EEXIST rather than being
            // reused.
            if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0)
                m_path = candidate;
            else if (errno != EEXIST)
                throw LegacyImportError(QStringLiteral("Nothing can be written beside %1: %2.")
                                            .arg(newDirectory, common::SystemMessage(errno)));
        }
        if (m_path.isEmpty())
            throw LegacyImportError(QStringLiteral("No working directory could be made beside %1.").arg(newDirectory));
    }
    // Removes the directory and all it holds unless keepAs succeeded, so an exception anywhere in
    // run leaves nothing beside the target.
    ~BuildDirectory()
    {
        if (!m_kept)
            QDir(m_path).removeRecursively();
    }
    // Not copyable: two copies would both remove the same directory.
    BuildDirectory(const BuildDirectory&) = delete;
    BuildDirectory& operator=(const BuildDirectory&) = delete;

    const QString& path() const { return m_path; }

    // Flushes what was written and gives the directory the new name, which
    // must be free (an empty directory of that name is taken away first).
    void keepAs(const QString& newDirectory)
    {
        // Flushes the file system holding the build directory before the rename, so the files are
        // on disk when the new name appears. If the directory cannot be opened, only the flush is
        // skipped.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
        // checkDirectories allowed the target to exist only as an empty directory; rmdir removes
        // only an empty one, which frees the name for the rename.
        if (QFileInfo(newDirectory).isDir())
            QDir().rmdir(newDirectory);
        const int error = common::RenameFile(QFile::encodeName(m_path), QFile::encodeName(newDirectory),
                                             common::ExistingFile::Keep);
        if (error != 0)
            throw LegacyImportError(QStringLiteral("The new catalogue cannot take the name %1: %2.")
                                        .arg(newDirectory, common::SystemMessage(error)));
        // Set only after a successful rename, so a failed rename still lets the destructor remove
        // the build directory.
        m_kept = true;
        // The parent directory is synced so that the rename itself is made durable.
        const int parent = ::open(QFile::encodeName(QFileInfo(newDirectory).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            ::fsync(parent);
            ::close(parent);
        }
    }

private:
    QString m_path;
    bool m_kept = false;
};

// A table of the catalogue and the file that holds it in the legacy
// directory, opened before anything is written.
struct SourceTable {
    // def points at an entry of data::catalogueSchema(). file and decoder are owned here;
    // openSources sets the decoder from the file's code page.
    const data::TableDef* def = nullptr;
    // The file's name as found on disk, in its own letter case, used in the report.
    QString fileName;
    std::unique_ptr<LegacyTableFile> file;
    std::unique_ptr<CodePageDecoder> decoder;
};

// One field of the file that becomes a field of the catalogue.
struct Column {
    // legacyIndex is the field's position in the file's record, as passed to
    // LegacyTableFile::value. legacyType is its raw type code, which decides in convert whether a
    // date is read as a day number or as milliseconds.
    int legacyIndex = 0;
    int legacyType = 0;
    const data::FieldDef* def = nullptr;
};

// One imported PictureInfo row, kept for the preview copy. id is the ID as written, a new one if
// the file's was missing or repeated; previewAvailable is the row's PreviewAvailable flag.
struct PictureRow {
    qint64 id = 0;
    bool previewAvailable = false;
};

// Holds only a reference to the options, so they must outlive it; ImportLegacyCatalogue keeps them
// for the whole run.
class Importer {
public:
    Importer(const LegacyImportOptions& options, LegacyImportProgress* progress)
        : m_options(options)
        , m_progress(progress)
        , m_mapper(options.pathMappings)
    {
    }

    LegacyImportReport run();

private:
    void checkDirectories();
    void openSources();
    void importTable(data::Database& db, SourceTable& source);
    void importUpdateTable(SourceTable& source, TableImport& report);
    QVariant convert(const SourceTable& source, const Column& column, const LegacyValue& value, const QString& row);
    QString decodeText(const SourceTable& source, QByteArray bytes, const QString& row, const QString& field);
    QString movedPath(const QString& table, const QString& field, const QString& path, const QString& row);
    void setPreviewDirectory(data::Database& db);
    void copyPreviews(const QString& previewDirectory);
    QString previewSource() const;
    void throwIfCancelled();
    // Progress is optional: with a null sink, stage, step and the cancel check do nothing.
    void stage(const QString& text, qint64 total)
    {
        if (m_progress)
            m_progress->stage(text, total);
    }
    void step(qint64 done)
    {
        if (m_progress)
            m_progress->step(done);
    }
    // The final absolute preview path under the new name. It is what Settings stores, although the
    // files are first copied into the build directory.
    QString newPreviewDirectory() const
    {
        return QDir(QFileInfo(m_options.newDirectory).absoluteFilePath()).filePath(QStringLiteral("Previews"));
    }

    const LegacyImportOptions& m_options;
    LegacyImportProgress* m_progress;
    PathMapper m_mapper;
    LegacyImportReport m_report;
    std::vector<SourceTable> m_sources;  // the catalogue's tables that have a file
    std::vector<PictureRow> m_pictures;
    QByteArray m_legacyKey;      // EncryptionKey as the legacy table holds it
    QString m_key;               // the same in Unicode
    QString m_legacyPreviewDir;  // PreviewDir, moved by the mappings when one holds it
};

// Cancellation is checked only between rows, between previews and before the final rename.
// Throwing unwinds through run to BuildDirectory, which removes the partly built catalogue.
void Importer::throwIfCancelled()
{
    if (m_progress && m_progress->cancelled())
        throw LegacyImportError(QStringLiteral("The import was cancelled."));
}

// Runs before anything is made. The target may be missing or an empty directory; any entry, hidden
// ones included, makes it not empty.
void Importer::checkDirectories()
{
    if (!QFileInfo(m_options.legacyDirectory).isDir())
        throw LegacyImportError(
            QStringLiteral("The legacy catalogue directory %1 does not exist.").arg(m_options.legacyDirectory));
    const QFileInfo target(m_options.newDirectory);
    if (target.exists()) {
        if (!target.isDir()
            || !QDir(m_options.newDirectory)
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            throw LegacyImportError(
                QStringLiteral(
                    "%1 exists already and is not an empty directory; the new catalogue needs a directory of its own.")
                    .arg(m_options.newDirectory));
    }
    if (!m_options.previewDirectory.isEmpty() && !QFileInfo(m_options.previewDirectory).isDir())
        throw LegacyImportError(
            QStringLiteral("The preview directory %1 does not exist.").arg(m_options.previewDirectory));
}

void Importer::openSources()
{
    // Tables are matched to files by name without regard to case. Each file is opened here, before
    // the build directory exists, so an unreadable table stops the import with nothing written.
    const std::map<QString, QString> files = filesByLowerName(m_options.legacyDirectory);
    QSet<QString> used;
    for (const data::TableDef& def : data::catalogueSchema()) {
        const QString key = def.fileName.toLower();
        const auto found = files.find(key);
        if (found == files.end()) {
            m_report.missingTables << def.name;
            continue;
        }
        used.insert(key);
        // The memo file shares the base name with the last three characters replaced; for example
        // "album.db" gives "album.mb".
        const QString memoKey = key.left(key.size() - 3) + QStringLiteral(".mb");
        const auto memo = files.find(memoKey);
        if (memo != files.end())
            used.insert(memoKey);
        SourceTable source;
        source.def = &def;
        source.fileName = QFileInfo(found->second).fileName();
        // The third argument is false only for Update, whose memos are never read.
        try {
            // The update statements are not taken: their memos are never read.
            source.file = std::make_unique<LegacyTableFile>(
                found->second, memo == files.end() ? QString() : memo->second, def.name != u"Update");
        } catch (const LegacyFileError& e) {
            // Nothing of the update statements is taken, so they cannot spoil the import.
            if (def.name == u"Update") {
                // The table's key was added to used before the try, so an unreadable Update file
                // is not listed again among other files.
                m_report.notes << QStringLiteral("The update statements were not read (%1); they are not taken anyway.")
                                      .arg(e.message());
                continue;
            }
            throw LegacyImportError(QStringLiteral("%1: %2").arg(def.name, e.message()));
        }
        // An unknown field type stops the import even in a field the catalogue would not take,
        // since the whole table file is refused.
        for (const LegacyField& f : source.file->fields())
            if (!IsKnownLegacyType(f.type))
                throw LegacyImportError(QStringLiteral("%1 (%2): the field \"%3\" is of a type the table files cannot "
                                                       "hold (code %4); the table cannot be read.")
                                            .arg(def.name, source.fileName, QString::fromLatin1(f.name))
                                            .arg(f.type));
        // A file that names no code page (zero or less) is read as code page 1252.
        const int codePage = source.file->codePage() > 0 ? source.file->codePage() : 1252;
        source.decoder = CodePageDecoder::forCodePage(codePage);
        if (!source.decoder)
            throw LegacyImportError(
                QStringLiteral("%1 (%2): its text is in code page %3, which this system cannot read.")
                    .arg(def.name, source.fileName)
                    .arg(codePage));
        m_sources.push_back(std::move(source));
    }
    // Every other .db or .mb file in the directory is listed as belonging to no catalogue table.
    for (const auto& [name, path] : files)
        if ((name.endsWith(QStringLiteral(".db")) || name.endsWith(QStringLiteral(".mb"))) && !used.contains(name))
            m_report.otherFiles << QFileInfo(path).fileName();
    // Missing tables alone are only reported; finding no table at all is an error.
    if (m_sources.empty())
        throw LegacyImportError(
            QStringLiteral("No table of a legacy catalogue was found in %1.").arg(m_options.legacyDirectory));
}

QString Importer::decodeText(const SourceTable& source, QByteArray bytes, const QString& row, const QString& field)
{
    // The text ends at the first zero byte; anything after it is dropped.
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    // Each field with a byte the code page lacks is reported once, with its row and field; the
    // text keeps the replacement character.
    bool lost = false;
    const QString text = source.decoder->decode(bytes, &lost);
    if (lost)
        m_report.damaged << QStringLiteral("%1, %2: a character code page %3 does not have became \uFFFD")
                                .arg(row, field)
                                .arg(source.decoder->codePage());
    return text;
}

QString Importer::movedPath(const QString& table, const QString& field, const QString& path, const QString& row)
{
    // Empty paths are neither mapped nor reported.
    if (path.isEmpty())
        return path;
    // A mapped path is counted. An unmapped one is kept unchanged and listed only when
    // IsForeignPath holds for it; Settings has one row, so its table name stands for the row.
    if (const std::optional<QString> moved = m_mapper.map(path)) {
        ++m_report.pathsMapped;
        return *moved;
    }
    if (IsForeignPath(path))
        m_report.unmappedPaths << QStringLiteral("%1, %2: %3").arg(table == u"Settings" ? table : row, field, path);
    return path;
}

// Turns one file value into what the catalogue's field gets, by the target type. Every loss is
// noted under the row's name, and the row itself is always kept.
QVariant Importer::convert(const SourceTable& source, const Column& column, const LegacyValue& value,
                           const QString& row)
{
    const data::FieldDef& def = *column.def;
    const QString& table = source.def->name;
    auto damaged = [&](const QString& why) {
        m_report.damaged << QStringLiteral("%1, %2: %3").arg(row, def.name, why);
    };
    // Null fields become SQL NULL. Unreadable memo blocks become NULL too, with a note, so the row
    // is still written.
    switch (value.kind) {
    case LegacyValue::Kind::Null: return {};
    case LegacyValue::Kind::Broken:
        damaged(QStringLiteral("its memo blocks cannot be read (%1): left empty").arg(value.why));
        return {};
    default: break;
    }
    switch (def.type) {
    case FieldType::Alpha:
    case FieldType::Memo: {
        QString text = decodeText(source, value.bytes, row, def.name);
        // Kept in both forms for copyPreviews, which compares the legacy scrambling state with the
        // new one; the field itself is written as decoded.
        if (table == u"Settings" && def.name == u"EncryptionKey") {
            // Previews are scrambled with the key's bytes as the table holds them.
            m_legacyKey = value.bytes;
            m_key = text;
        } else if (table == u"Settings" && def.name == u"PreviewDir") {
            const std::optional<QString> moved = m_mapper.map(text);
            m_legacyPreviewDir = moved ? *moved : text;
            return {};  // set to the new catalogue's own directory
        } else if (isStoredPath(table, def.name)) {
            text = movedPath(table, def.name, text, row);
        } else if (isLocationName(table, def.name) && text.contains(QLatin1Char('\\'))) {
            text.replace(QLatin1Char('\\'), QLatin1Char('/'));
            ++m_report.backslashesReplaced;
        }
        // Only Alpha fields with a positive width are clipped. Example: width 5 and "abcdefg" are
        // written as "abcde" and reported as having held 7.
        if (def.type == FieldType::Alpha && def.width > 0) {
            int length = 0;
            const QString cut = cutToWidth(text, def.width, length);
            if (length > def.width) {
                damaged(QStringLiteral("cut to %1 characters (it held %2)").arg(def.width).arg(length));
                text = cut;
            }
        }
        // Empty text is written as NULL, not as an empty string.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case FieldType::Number: {
        double d = 0;
        // Integer and float kinds are taken as they are. Any other kind is parsed from its bytes
        // as Latin-1 text, and a parse failure leaves the field empty.
        if (value.kind == LegacyValue::Kind::Integer) {
            d = double(value.integer);
        } else if (value.kind == LegacyValue::Kind::Float) {
            d = value.number;
        } else {
            bool ok = false;
            d = QString::fromLatin1(value.bytes).toDouble(&ok);
            if (!ok) {
                damaged(
                    QStringLiteral("the number %1 cannot be read: left empty").arg(QString::fromLatin1(value.bytes)));
                return {};
            }
        }
        // Infinite and NaN values are left empty and reported.
        if (!std::isfinite(d)) {
            damaged(QStringLiteral("not a number: left empty"));
            return {};
        }
        return d;
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
        // A float is rounded to the nearest whole number, and any change is reported. Example: 2.5
        // becomes 3, since llround rounds halves away from zero, while 2.0 is kept without a note.
        if (value.kind == LegacyValue::Kind::Integer)
            return QVariant::fromValue<qint64>(value.integer);
        const double d = value.number;
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15) {
            damaged(QStringLiteral("the number %1 is no whole number the catalogue can keep: left empty").arg(d));
            return {};
        }
        const qint64 whole = qint64(std::llround(d));
        if (double(whole) != d)
            damaged(QStringLiteral("%1 rounded to %2").arg(d).arg(whole));
        return QVariant::fromValue<qint64>(whole);
    }
    case FieldType::Logical: {
        // Any nonzero value is true; logicals are stored as 1 or 0.
        const bool on = value.kind == LegacyValue::Kind::Integer ? value.integer != 0 : value.number != 0;
        return QVariant::fromValue<qint64>(on ? 1 : 0);
    }
    case FieldType::Date:
    case FieldType::Timestamp: {
        std::optional<std::pair<QDate, QTime>> stamp;
        // The file's field type, not the target's, decides the reading: a Date field gives a day
        // number in integer, any other a millisecond count in number.
        if (LegacyType(column.legacyType) == LegacyType::Date) {
            if (const std::optional<QDate> d = dayToDate(value.integer))
                stamp = std::pair{*d, QTime(0, 0)};
        } else {
            stamp = millisecondsToStamp(value.number);
        }
        if (!stamp) {
            damaged(QStringLiteral("not a date the catalogue can keep: left empty"));
            return {};
        }
        // Dates are written as ISO text. A timestamp adds a space and the time to the second, so
        // day 1 at 3661000 ms ends in " 01:01:01".
        if (def.type == FieldType::Date)
            return data::isoDate(stamp->first);
        return data::isoDate(stamp->first) + QLatin1Char(' ') + stamp->second.toString(QStringLiteral("HH:mm:ss"));
    }
    }
    // Reached only for a target type outside the enumerated cases.
    return {};
}

// Rows are only counted, never written, so rowsWritten stays zero; the note appears only when
// there is at least one row.
void Importer::importUpdateTable(SourceTable& source, TableImport& report)
{
    report.rowsRead = source.file->recordCount();
    if (report.rowsRead > 0)
        report.notes << QStringLiteral("%1 not taken: the new catalogue keeps its own schema level and statements")
                            .arg(plural(report.rowsRead, "update statement", "update statements"));
}

// Maps the file's fields onto the schema, then inserts row by row with one prepared statement,
// keeping the file's IDs where they are usable. Finally it sets the table's auto-increment counter
// past every ID used.
void Importer::importTable(data::Database& db, SourceTable& source)
{
    const data::TableDef& def = *source.def;
    LegacyTableFile& file = *source.file;
    // The report entry is made first, so a skipped Update table still gets its line.
    TableImport& report = m_report.tables.emplace_back();
    report.table = def.name;
    report.file = source.fileName;
    if (file.passwordProtected())
        report.notes << QStringLiteral("the table is password-protected; it was read without its password");
    if (def.name == u"Update") {
        importUpdateTable(source, report);
        return;
    }

    // Which field of the file goes where.
    std::vector<Column> columns;
    std::vector<bool> present(def.fields.size(), false);
    int keyColumn = -1;
    const QString keyField = def.keyField();
    // Field names are decoded with the table's code page before def.field looks them up.
    for (int i = 0; i < int(file.fields().size()); ++i) {
        const LegacyField& f = file.fields()[size_t(i)];
        const QString name = source.decoder->decode(f.name);
        const data::FieldDef* target = def.field(name);
        if (!target) {
            report.unknownFields << name;
            continue;
        }
        // Index of the target within def.fields, used to mark that field present.
        const size_t targetIndex = size_t(target - def.fields.data());
        if (present[targetIndex])
            continue;  // a second field of the same name: the first counts
        // ProductID counts as present but is never read: the statement writes the catalogue's own
        // level for it.
        if (def.name == u"Settings" && target->name == u"ProductID") {
            present[targetIndex] = true;
            report.notes
                << QStringLiteral("ProductID stays the new catalogue's %1").arg(QLatin1String(data::kProductLevel));
            continue;
        }
        // A field of an unsuitable type is listed and still marked present, so it is not also
        // reported as absent.
        if (!fits(f.type, target->type)) {
            report.unsuitableFields << QStringLiteral("%1 (%2)").arg(name, LegacyTypeName(f.type));
            present[targetIndex] = true;
            continue;
        }
        present[targetIndex] = true;
        // keyColumn indexes columns, not the file's fields.
        if (target->name == keyField)
            keyColumn = int(columns.size());
        columns.push_back({i, f.type, target});
    }
    // Schema fields that no file field supplied are not named in the insert.
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (!present[i])
            report.absentFields << def.fields[i].name;

    // One placeholder per column. Settings also gets ProductID as a literal, so its statement
    // always exists.
    QStringList names, marks;
    for (const Column& c : columns) {
        names << data::sqliteIdentifier(c.def->name);
        marks << QStringLiteral("?");
    }
    const bool settings = def.name == u"Settings";
    if (settings) {
        names << QStringLiteral("\"ProductID\"");
        marks << QStringLiteral("'%1'").arg(QLatin1String(data::kProductLevel));
    }
    std::unique_ptr<data::Statement> insert;
    // OR REPLACE lets a file row whose key is already present, such as the new catalogue's own
    // user 1 or profile 1, replace it. With no column at all, insert stays null and rows are only
    // read and counted.
    if (!names.isEmpty())
        insert = std::make_unique<data::Statement>(
            db, QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                    .arg(data::sqliteIdentifier(def.name), names.join(QStringLiteral(", ")),
                         marks.join(QStringLiteral(", "))));

    const int rows = file.recordCount();
    // Security and User start with a first row in the new catalogue; the notes below tell whether
    // the file's row 1 replaced it.
    const bool keepsFirstRows = def.name == u"Security" || def.name == u"User";
    const int previewColumn = [&] {
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].def->name == u"PreviewAvailable")
                return int(c);
        return -1;
    }();
    // ids holds every ID written so far, so a repeat is detected. highestId feeds the counter set
    // at the end: a header's last number of 120 and a highest kept ID of 150 make the next ID 151.
    std::unordered_set<qint64> ids;
    qint64 highestId = 0;
    bool replacedFirstRow = false;
    stage(def.name, rows);
    for (int r = 0; r < rows; ++r) {
        // Every 256 rows the cancel flag is checked and progress told, with r being the rows done
        // so far.
        if (r % kRowsBetweenSteps == 0) {
            throwIfCancelled();
            step(r);
        }
        try {
            // Every record is read, even those then skipped, so a damaged record stops the import
            // and rowsRead counts the whole file.
            file.readRecord(r);
        } catch (const LegacyFileError& e) {
            throw LegacyImportError(QStringLiteral("%1: %2").arg(def.name, e.message()));
        }
        ++report.rowsRead;
        if (settings && r > 0)
            continue;  // the one settings row is the first
        if (!insert)
            continue;
        // The new catalogue's settings row is deleted just before the file's first row goes in, so
        // Settings ends with one row; a file with no rows leaves the new one in place.
        if (settings)
            db.exec(QStringLiteral("DELETE FROM \"Settings\""));

        // The row's own ID names it in the report.
        qint64 id = 0;
        bool idKept = false;
        // A float key is rounded. Any other kind, or a value of zero or less, leaves the row
        // without a kept ID.
        if (keyColumn >= 0) {
            const LegacyValue key = file.value(columns[size_t(keyColumn)].legacyIndex);
            if (key.kind == LegacyValue::Kind::Integer)
                id = key.integer;
            else if (key.kind == LegacyValue::Kind::Float && std::isfinite(key.number))
                id = qint64(std::llround(key.number));
            // Zero, negative and repeated IDs are not kept: the key is bound as NULL, and the ID
            // the database gives is read back below.
            idKept = id > 0 && !ids.count(id);
        }
        // A usable ID names the row by the key field, for example "PictureInfo, <key field> 42";
        // otherwise the name uses the 1-based row number.
        const QString row = keyColumn >= 0 && id > 0 ? QStringLiteral("%1, %2 %3").arg(def.name, keyField).arg(id)
                                                     : QStringLiteral("%1, row %2").arg(def.name).arg(r + 1);
        bool previewAvailable = false;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& column = columns[c];
            QVariant v;
            // The key column is not converted; it is bound from the id already read.
            if (int(c) == keyColumn) {
                v = idKept ? QVariant::fromValue<qint64>(id) : QVariant();
            } else {
                v = convert(source, column, file.value(column.legacyIndex), row);
                // The preview flag is taken from the converted value, with false when it is empty.
                if (int(c) == previewColumn)
                    previewAvailable = data::valueBool(v, false);
            }
            insert->bind(int(c) + 1, v);
        }
        // reset lets the prepared statement run again for the next row with fresh binds.
        insert->step();
        insert->reset();
        ++report.rowsWritten;
        qint64 newId = id;
        // last_insert_rowid gives the ID chosen for the NULL key. The note tells both why the row
        // got a new ID and which one.
        if (keyColumn >= 0 && !idKept) {
            newId = sqlite3_last_insert_rowid(db.handle());
            m_report.damaged << QStringLiteral("%1: %2; the row got the ID %3")
                                    .arg(row, id > 0 ? QStringLiteral("its ID appears twice")
                                                     : QStringLiteral("it has no ID"))
                                    .arg(newId);
        }
        // The new ID joins ids too, so a later row that carries it in the file is treated as a
        // duplicate.
        if (keyColumn >= 0) {
            ids.insert(newId);
            highestId = std::max(highestId, newId);
            // Only the file's own ID 1, kept as it stood, counts as replacing the first row.
            if (keepsFirstRows && idKept && id == 1)
                replacedFirstRow = true;
        }
        // PictureInfo rows are remembered in file order, by the ID they got, for copyPreviews.
        if (def.name == u"PictureInfo")
            m_pictures.push_back({newId, previewAvailable});
    }
    step(rows);

    if (settings) {
        if (rows == 0)
            report.notes << QStringLiteral("the file holds no settings row: the new catalogue's stays");
        else if (rows > 1)
            report.notes << QStringLiteral("%1 after the first left out: the catalogue has one settings row")
                                .arg(plural(rows - 1, "row", "rows"));
    }
    if (keepsFirstRows && !replacedFirstRow)
        report.notes << (def.name == u"User"
                             ? QStringLiteral("the file has no user 1: the new catalogue's Supervisor stays")
                             : QStringLiteral("the file has no profile 1: the new catalogue's Administrator stays"));
    if (keepsFirstRows && replacedFirstRow)
        report.notes << (def.name == u"User"
                             ? QStringLiteral("the file's user 1 replaces the new catalogue's Supervisor")
                             : QStringLiteral("the file's profile 1 replaces the new catalogue's Administrator"));
    // A number the legacy table gave once is never given again, even when
    // its row was deleted since: the counter goes past both the header's
    // last number and every ID kept.
    if (!keyField.isEmpty() && (highestId > 0 || file.lastAutoIncrement() > 0))
        admin::SetNextAutoIncrement(db, def.name, std::max(file.lastAutoIncrement(), highestId) + 1);
}

// Runs after every table inside the same transaction, so it sets the row the import left in
// Settings; the path is the final one, not the build directory's.
void Importer::setPreviewDirectory(data::Database& db)
{
    data::Statement set(db, QStringLiteral("UPDATE \"Settings\" SET \"PreviewDir\" = ?"));
    set.bind(1, newPreviewDirectory());
    set.step();
}

// An explicit directory wins. Otherwise the legacy PreviewDir, after mapping, is used only if it
// exists on this machine; empty means none.
QString Importer::previewSource() const
{
    if (!m_options.previewDirectory.isEmpty())
        return m_options.previewDirectory;
    if (!m_legacyPreviewDir.isEmpty() && QFileInfo(m_legacyPreviewDir).isDir())
        return m_legacyPreviewDir;
    return {};
}

void Importer::copyPreviews(const QString& previewDirectory)
{
    const QString source = previewSource();
    // With no legacy key a default-constructed state is used; otherwise the state is built from
    // the hash of the key's bytes as the table held them.
    const pictures::PreviewKeyState legacyState = m_legacyKey.isEmpty() ? pictures::PreviewKeyState{}
                                                                        : pictures::PreviewKeyState::scrambled(
                                                                            pictures::KeyHash(m_legacyKey));
    // The new state comes from the key's Unicode text. When the two states differ, every copied
    // preview goes through the rekeyer.
    const pictures::PreviewKeyState newState = pictures::PreviewKeyState::of(m_key);
    const bool rekey = !(legacyState == newState);
    if (rekey) {
        m_report.notes << QStringLiteral(
            "The preview key's bytes in Kestrelview differ from the legacy table's: the "
            "copied previews are re-keyed to them.");
        // Tells once, at the first key character that KeyKeepsCharacter refuses.
        for (const QChar c : m_key)
            if (!pictures::KeyKeepsCharacter(c)) {
                m_report.notes << QStringLiteral(
                    "The preview key holds characters Kestrelview keeps as \"?\" in the "
                    "key's bytes; the previews are scrambled with those bytes.");
                break;
            }
    }
    // The key notes above are given even when no preview is copied.
    if (source.isEmpty()) {
        m_report.notes
            << (m_legacyPreviewDir.isEmpty()
                    ? QStringLiteral("No previews were copied: the legacy settings name no preview directory; "
                                     "give --previews DIR.")
                    : QStringLiteral("No previews were copied: the legacy preview directory %1 is not here; give "
                                     "--previews DIR.")
                          .arg(m_legacyPreviewDir));
        return;
    }
    m_report.previewSource = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    // Files are looked up by lower-cased name and erased once dealt with, so whatever remains at
    // the end belongs to no picture.
    std::map<QString, QString> files = filesByLowerName(source);
    std::unique_ptr<pictures::PreviewRekeyer> rekeyer;
    if (rekey)
        rekeyer = std::make_unique<pictures::PreviewRekeyer>(legacyState, newState);
    stage(QStringLiteral("Previews"), qint64(m_pictures.size()));
    int done = 0;
    for (const PictureRow& picture : m_pictures) {
        // done counts the pictures begun, so progress is told as done - 1 before each 256th
        // picture.
        if (done++ % kRowsBetweenSteps == 0) {
            throwIfCancelled();
            step(done - 1);
        }
        // Previews are named by the ID the picture got; ID 42 looks for 42.jpg in any letter case.
        const QString name = QString::number(picture.id) + QStringLiteral(".jpg");
        const auto found = files.find(name);
        if (found == files.end()) {
            // A missing file is counted only for a picture marked as having a preview.
            if (picture.previewAvailable)
                ++m_report.previewsMissing;
            continue;
        }
        QByteArray bytes;
        // An unreadable file is listed and erased, so it is not also counted as belonging to no
        // picture.
        if (!common::ReadWholeFile(found->second, bytes)) {
            m_report.previewsUnreadable << found->second;
            files.erase(found);
            continue;
        }
        if (rekeyer) {
            // Rekeyed and Left outcomes are counted; other outcomes are copied without a count.
            const pictures::RekeyOutcome outcome = rekeyer->rekeyBytes(bytes);
            if (outcome == pictures::RekeyOutcome::Rekeyed)
                ++m_report.previewsRekeyed;
            else if (outcome == pictures::RekeyOutcome::Left)
                ++m_report.previewsUnopened;
        }
        common::SafeWriteOptions options;
        options.flush = common::FileFlush::Deferred;  // the whole directory is flushed once at the end
        options.existing = common::ExistingFile::Keep;
        // The copy takes the source's modification time when stat succeeds.
        struct stat st {};
        if (::stat(QFile::encodeName(found->second).constData(), &st) == 0)
            options.modified = st.st_mtim;
        try {
            // Writes into the build directory; a failed write stops the whole import.
            common::WriteFileSafely(QDir(previewDirectory).filePath(name), bytes, options);
        } catch (const common::FileWriteError& e) {
            throw LegacyImportError(e.message());
        }
        files.erase(found);
        ++m_report.previewsCopied;
    }
    step(qint64(m_pictures.size()));
    m_report.previewsOfNoPicture = int(files.size());
}

// Order matters: the checks and table opening precede the build directory, the database is closed
// before the previews are copied, and the rename comes last.
LegacyImportReport Importer::run()
{
    m_report.newDirectory = m_options.newDirectory;
    // Directories are checked and every table opened before the build directory is made, so those
    // errors leave nothing behind; the row timer includes the opening.
    checkDirectories();
    QElapsedTimer rowsTimer;
    rowsTimer.start();
    openSources();

    BuildDirectory build(m_options.newDirectory);
    try {
        // The transaction commits only after every table, the preview path and the password
        // hashing, so a failure writes no part of them. Database errors come out as
        // LegacyImportError.
        data::Database::create(build.path());
        std::unique_ptr<data::Database> db = data::Database::open(build.path(), false);
        {
            data::WriteTransaction tx(*db);
            for (SourceTable& source : m_sources)
                importTable(*db, source);
            setPreviewDirectory(*db);
            // The legacy tables keep passwords as typed; the new catalogue
            // keeps only their hashes.
            security::HashStoredPasswords(*db);
            tx.commit();
        }
        // Closes the database before the previews are copied and the directory is renamed.
        db.reset();
    } catch (const data::EngineError& e) {
        throw LegacyImportError(QStringLiteral("The new catalogue cannot be written: %1").arg(e.message()));
    }
    // The other tables, in the catalogue's order.
    std::vector<TableImport> ordered;
    // Each report entry is moved into the schema's order; every table name appears once, so no
    // entry is moved twice.
    for (const data::TableDef& def : data::catalogueSchema())
        for (TableImport& t : m_report.tables)
            if (t.table == def.name)
                ordered.push_back(std::move(t));
    m_report.tables = std::move(ordered);
    m_report.rowMilliseconds = rowsTimer.elapsed();

    QElapsedTimer previewTimer;
    previewTimer.start();
    // Previews go into the build directory's Previews folder, while Settings already names the
    // final path.
    const QString previews = QDir(build.path()).filePath(QStringLiteral("Previews"));
    if (!QDir().mkpath(previews))
        throw LegacyImportError(QStringLiteral("The preview directory %1 cannot be made.").arg(previews));
    copyPreviews(previews);
    m_report.previewMilliseconds = previewTimer.elapsed();

    try {
        // Written before the rename, so the report lies inside the new catalogue; its text is that
        // of lines() with a closing newline.
        common::WriteFileSafely(QDir(build.path()).filePath(QLatin1String(kImportReportFile)),
                                m_report.lines().join(QLatin1Char('\n')).toUtf8() + '\n');
    } catch (const common::FileWriteError& e) {
        throw LegacyImportError(e.message());
    }
    // A last cancel check, since after keepAs the import can no longer be undone.
    throwIfCancelled();
    build.keepAs(m_options.newDirectory);
    return m_report;
}

}  // namespace

// Gives a header and a table of rows read and written per table. Then come only the sections that
// have entries, but always the backslash and path counts and the timings.
QStringList LegacyImportReport::lines() const
{
    QStringList out;
    out << QStringLiteral("Imported the legacy catalogue into %1.").arg(newDirectory);
    // Width -18 pads the table name on the right and 10 pads the numbers on the left, so the
    // columns line up.
    out << QStringLiteral("%1%2%3")
               .arg(QStringLiteral("Table"), -18)
               .arg(QStringLiteral("Read"), 10)
               .arg(QStringLiteral("Written"), 10);
    for (const TableImport& t : tables)
        out << QStringLiteral("%1%2%3").arg(t.table, -18).arg(t.rowsRead, 10).arg(t.rowsWritten, 10);
    auto list = [&out](const QString& heading, const QStringList& items) {
        if (items.isEmpty())
            return;
        out << heading;
        for (const QString& item : items)
            out << QStringLiteral("  ") + item;
    };
    // Takes a pointer to one of TableImport's lists so the three field lists share one format;
    // each table with entries gives one comma-joined line.
    auto perTable = [&](const QString& heading, QStringList TableImport::*items) {
        QStringList lines;
        for (const TableImport& t : tables)
            if (!(t.*items).isEmpty())
                lines << QStringLiteral("%1: %2").arg(t.table, (t.*items).join(QStringLiteral(", ")));
        list(heading, lines);
    };
    if (!missingTables.isEmpty())
        out << QStringLiteral("Tables missing (left as a new catalogue has them): %1")
                   .arg(missingTables.join(QStringLiteral(", ")));
    if (!otherFiles.isEmpty())
        out << QStringLiteral("Files of no catalogue table (not read): %1").arg(otherFiles.join(QStringLiteral(", ")));
    perTable(QStringLiteral("Fields kept out (the catalogue has no field of that name):"), &TableImport::unknownFields);
    perTable(QStringLiteral("Fields kept out (of a type the catalogue's field cannot take):"),
             &TableImport::unsuitableFields);
    perTable(QStringLiteral("Fields the files lack (left empty):"), &TableImport::absentFields);
    list(QStringLiteral("Damaged fields (the rows are kept):"), damaged);
    out << QStringLiteral("Backslashes replaced by \"/\" in FileName and PictureLocation: %1")
               .arg(plural(backslashesReplaced, "field", "fields"));
    out << QStringLiteral("Stored paths moved by --map-path: %1").arg(pathsMapped);
    list(QStringLiteral("Stored paths still of the old machine (give --map-path OLD=NEW):"), unmappedPaths);
    // The preview lines appear only when a source directory was used.
    if (!previewSource.isEmpty()) {
        QString line = QStringLiteral("Previews: %1 copied from %2").arg(previewsCopied).arg(previewSource);
        if (previewsRekeyed > 0)
            line += QStringLiteral(", %1 of them re-keyed").arg(previewsRekeyed);
        out << line;
        if (previewsUnopened > 0)
            out << QStringLiteral("  %1 copied as they were: neither key opens them")
                       .arg(plural(previewsUnopened, "preview", "previews"));
        if (previewsMissing > 0)
            out << QStringLiteral("  %1 marked as having a preview without a preview file")
                       .arg(plural(previewsMissing, "picture", "pictures"));
        for (const QString& file : previewsUnreadable)
            out << QStringLiteral("  %1 cannot be read: not copied").arg(file);
        if (previewsOfNoPicture > 0)
            out << QStringLiteral("  %1 of the preview directory %2 to no picture: not copied")
                       .arg(plural(previewsOfNoPicture, "file", "files"),
                            QLatin1String(previewsOfNoPicture == 1 ? "belongs" : "belong"));
    }
    // Table notes come first, each prefixed by its table, then the import's own notes.
    QStringList allNotes;
    for (const TableImport& t : tables)
        for (const QString& note : t.notes)
            allNotes << QStringLiteral("%1: %2").arg(t.table, note);
    list(QStringLiteral("Notes:"), allNotes + notes);
    // Times in seconds with one decimal; 1234 ms prints as 1.2.
    out << QStringLiteral("Rows read and written in %1 s; previews copied in %2 s.")
               .arg(double(rowMilliseconds) / 1000.0, 0, 'f', 1)
               .arg(double(previewMilliseconds) / 1000.0, 0, 'f', 1);
    return out;
}

// Runs one whole import with a fresh Importer. Errors reach the caller as LegacyImportError, and
// progress may be null.
LegacyImportReport ImportLegacyCatalogue(const LegacyImportOptions& options, LegacyImportProgress* progress)
{
    Importer importer(options, progress);
    return importer.run();
}

}  // namespace kv::legacy
