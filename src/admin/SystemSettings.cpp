#include "admin/SystemSettings.h"

#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/Table.h"
#include "pictures/Previews.h"
#include "reference/TransferProgress.h"
#include "security/SecurityData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <limits>

namespace kv::admin {

namespace {

using pictures::KeyChangeLock;
using pictures::PreviewKeyChange;
using pictures::PreviewKeyState;

const QString kKeyField = QStringLiteral("EncryptionKey");
const QString kStatusText = QStringLiteral("Please Wait Changing Encryption Key");

QVariant textValue(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// Whether the catalogue holds Null in the field of the settings row now
// (another workstation may have set it since this row was read).
bool storedNull(data::TProgramDataForm& dm, const QString& field)
{
    data::Statement st(*dm.KestrelviewDatabase(),
                       QStringLiteral("SELECT \"%1\" IS NULL FROM Settings LIMIT 1").arg(field));
    return !st.step() || st.column(0).toInt() != 0;
}

// Brings the directory through the change with the status window's gauge.
pictures::RekeyTotals rekeyWithProgress(const QString& directory, const PreviewKeyChange& change)
{
    reference::ProgressRun run(reference::installedTransferProgress(), kStatusText,
                               static_cast<int>(pictures::CountPreviewFiles(directory).files));
    pictures::RekeyTotals totals = pictures::RekeyPreviewDirectory(directory, change, [&run](int, int) { run.step(); });
    for (const QString& left : totals.left)
        common::logMessage({.kind = common::MessageKind::Warning,
                            .text = QStringLiteral("Preview left as it was by the key change: ") + left});
    for (const QString& later : totals.notConverted)
        common::logMessage({.kind = common::MessageKind::Warning,
                            .text = QStringLiteral("Preview not changed to the new key yet: ") + later});
    return totals;
}

// Ends a run over the previews: the record of the change goes only when
// every preview is converted or cannot be by any key; otherwise it stays,
// and with it the old key's hash, so that every preview still reads until a
// later run converts the rest.
void endRun(KeyChangeLock& lock, const pictures::RekeyTotals& totals)
{
    if (totals.complete())
        lock.finish();
}

// Free room beside the previews for one more file, in bytes; -1 unknown.
qint64 freeBytes(const QString& directory)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(directory).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

}  // namespace

const std::vector<SettingsNumberField>& SettingsNumberFields()
{
    using Info = data::TSystemInfo;
    constexpr qint64 kNoLimit = std::numeric_limits<int>::max();
    static const std::vector<SettingsNumberField> fields{
        {.field = "PreviewSizeX", .member = &Info::PreviewSizeX, .minimum = 10, .maximum = 500},
        {.field = "PreviewSizeY", .member = &Info::PreviewSizeY, .minimum = 10, .maximum = 500},
        {.field = "FTPPort", .member = &Info::FTPPort, .minimum = -kNoLimit - 1, .maximum = kNoLimit},
        {.field = "ShowBackground", .member = &Info::ShowBackground, .minimum = 0, .maximum = 0xFFFFFF},
        {.field = "ShowInterval", .member = &Info::ShowInterval, .minimum = 1, .maximum = 100},
        {.field = "ShowMaxSize", .member = &Info::ShowMaxSize, .minimum = 100, .maximum = 500},
        {.field = "DetailPictureSize", .member = &Info::DetailPictureSize, .minimum = 100, .maximum = 8000},
    };
    return fields;
}

qint64 ShownNumber(const data::DataSet& settings, const SettingsNumberField& field)
{
    const data::TSystemInfo defaults;
    const QString name = QString::fromLatin1(field.field);
    // A field a catalogue of an older level does not have shows its default.
    if (!settings.hasField(name))
        return defaults.*field.member;
    return data::readInteger(settings, name, defaults.*field.member);
}

const QStringList& SettingsPathFields()
{
    static const QStringList fields{
        QStringLiteral("BackgroundBitmap"), QStringLiteral("PreviewDir"),      QStringLiteral("CalDirectory"),
        QStringLiteral("GenerateLocation"), QStringLiteral("ImageDirectory"),  QStringLiteral("ExtraFiles"),
        QStringLiteral("PersonTemplate"),   QStringLiteral("AddressTemplate"), QStringLiteral("BirthdayTemplate")};
    return fields;
}

QString SettingsFieldDefault(const QString& field, const data::ProgramFolders& folders)
{
    const QString value = data::SettingsTextDefault(field, folders);
    if (field == QLatin1String("BackgroundBitmap"))
        return folders.shipped + value;
    return value;
}

QString PreviewDirectoryOf(const data::DataSet& settings, const data::ProgramFolders& folders)
{
    const QString field = QStringLiteral("PreviewDir");
    return common::AddTrailingBackslash(data::readText(settings, field, SettingsFieldDefault(field, folders)));
}

bool CanSaveSettings(bool databaseReadOnly) { return !databaseReadOnly && security::SecurityData().CanModifySettings; }

// ---- The editor

SystemSettingsEditor::SystemSettingsEditor(data::TProgramDataForm& dm, bool databaseReadOnly,
                                           data::ProgramFolders folders)
    : m_dm(dm)
    , m_folders(std::move(folders))
    , m_canSave(CanSaveSettings(databaseReadOnly))
    , m_oldKey(data::readText(dm.SettingsTable, kKeyField))
{
    for (const SettingsNumberField& f : SettingsNumberFields()) {
        const qint64 shown = ShownNumber(dm.SettingsTable, f);
        m_shownNumbers[QString::fromLatin1(f.field)] = shown;
        m_numbers[QString::fromLatin1(f.field)] = shown;
    }
}

QString SystemSettingsEditor::shownText(const QString& field) const
{
    const data::Table& t = m_dm.SettingsTable;
    if (!t.isNull(field))
        return data::readText(t, field);
    return SettingsPathFields().contains(field) ? SettingsFieldDefault(field, m_folders) : QString();
}

qint64 SystemSettingsEditor::number(const QString& field) const
{
    const auto found = m_numbers.find(field);
    return found == m_numbers.end() ? 0 : found->second;
}

bool SystemSettingsEditor::hasChanges() const
{
    const data::Table& t = m_dm.SettingsTable;
    if (t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert)
        return true;
    return m_numbers != m_shownNumbers;
}

void SystemSettingsEditor::rememberMediaType()
{
    m_enteredMediaType = data::readInteger(m_dm.SettingsTable, data::fields::DefaultMediaTypeID);
}

void SystemSettingsEditor::mediaTypeLeft()
{
    data::Table& t = m_dm.SettingsTable;
    const qint64 now = data::readInteger(t, data::fields::DefaultMediaTypeID);
    if (now != m_enteredMediaType && m_canSave && t.edit())
        t.setFieldValue(data::fields::DefaultStorageLocationID, QVariant());
    m_enteredMediaType = now;
}

bool SystemSettingsEditor::save(const std::function<bool()>& confirmKeyChange, KeyChangeReport* report)
{
    if (!m_canSave)
        return true;
    data::Table& t = m_dm.SettingsTable;
    // A line break would end the password early on the FTP control channel.
    // The message never repeats the password.
    const QString password = data::readText(t, data::fields::FTPPassword);
    if (password.contains(QLatin1Char('\r')) || password.contains(QLatin1Char('\n'))) {
        common::showError(
            QStringLiteral("The FTP password holds a line break, which cannot be sent to an FTP "
                           "server. Type the password again without one."));
        return false;
    }
    // Not yet editing: the row as the catalogue holds it now, so that only
    // what changed here is written over another workstation's changes.
    if (!t.edit())
        return false;
    // The boxes changed here; the defaults shown for Null fields are stored
    // where the field is still Null.
    for (const SettingsNumberField& f : SettingsNumberFields()) {
        const QString field = QString::fromLatin1(f.field);
        if (!t.hasField(field))
            continue;
        if (m_numbers[field] != m_shownNumbers[field] || (t.isNull(field) && storedNull(m_dm, field)))
            t.setFieldValue(field, m_numbers[field]);
    }
    for (const QString& field : SettingsPathFields())
        if (t.isNull(field) && storedNull(m_dm, field))
            t.setFieldValue(field, SettingsFieldDefault(field, m_folders));

    const QString oldKey = m_oldKey;
    const QString newKey = data::readText(t, kKeyField);
    bool changeKey = false;
    if (newKey != oldKey) {
        changeKey = confirmKeyChange && confirmKeyChange();
        if (!changeKey)
            t.setFieldValue(kKeyField, textValue(oldKey));
    }
    m_oldKey = data::readText(t, kKeyField);

    KeyChangeReport unused;
    KeyChangeReport& r = report ? *report : unused;
    bool posted = false;
    if (changeKey) {
        posted = ChangeEncryptionKey(m_dm, PreviewDirectoryOf(t, m_folders), oldKey, newKey, r);
        if (!r.changed)
            m_oldKey = oldKey;
    } else {
        posted = t.post();
        // A change of the preview key left unfinished is finished by the
        // next OK too.
        if (posted)
            ResumeKeyChange(PreviewDirectoryOf(t, m_folders), m_oldKey, &r.totals);
    }
    if (posted)
        m_shownNumbers = m_numbers;
    return posted;
}

void SystemSettingsEditor::cancel()
{
    m_dm.SettingsTable.cancel();
    m_numbers = m_shownNumbers;
}

// ---- The key change

bool ChangeEncryptionKey(data::TProgramDataForm& dm, const QString& previewDirectory, const QString& oldKey,
                         const QString& newKey, KeyChangeReport& report)
{
    data::Table& t = dm.SettingsTable;
    report = KeyChangeReport();
    auto keepOldKey = [&](const QString& why) {
        report.refusal = why;
        t.setFieldValue(kKeyField, textValue(oldKey));
        return t.post();
    };

    // No previews yet: nothing to bring along.
    if (!QFileInfo(previewDirectory).isDir()) {
        const bool posted = t.post();
        report.changed = posted;
        return posted;
    }
    if (ResumeKeyChange(previewDirectory, oldKey, &report.totals) == KeyChangeLock::Status::Busy)
        return keepOldKey(
            QStringLiteral("Another program is changing the key of the preview images. "
                           "The encryption key was not changed."));
    // An earlier change that still cannot be finished is finished first.
    if (pictures::RecordedKeyChange(previewDirectory))
        return keepOldKey(QStringLiteral("An earlier change of the key of the preview images could not be "
                                         "finished yet. The encryption key was not changed.\r")
                          + LeftFilesNotice(report.totals));
    // Each preview is rewritten beside itself: without room for the largest
    // one, none could be converted.
    const qint64 needed = pictures::LargestPreviewFile(previewDirectory);
    const qint64 free = freeBytes(previewDirectory);
    if (free >= 0 && free < needed)
        return keepOldKey(QStringLiteral("The preview directory %1 has %2 bytes free, and changing the key of a "
                                         "preview image needs up to %3. The encryption key was not changed.")
                              .arg(previewDirectory)
                              .arg(free)
                              .arg(needed));
    KeyChangeLock::Status status = KeyChangeLock::Status::None;
    std::unique_ptr<KeyChangeLock> lock;
    try {
        lock = KeyChangeLock::record(previewDirectory, {PreviewKeyState::of(oldKey), PreviewKeyState::of(newKey)},
                                     status);
    } catch (const common::FileWriteError& error) {
        return keepOldKey(QStringLiteral("The preview directory cannot be written, so the encryption key was not "
                                         "changed: ")
                          + QString::fromStdString(error.what()));
    }
    if (!lock)
        return keepOldKey(
            QStringLiteral("Another program is changing the key of the preview images. "
                           "The encryption key was not changed."));

    // The key in force changes before the first file does: from now on every
    // preview is written with it, and the record says where the others are.
    bool posted = false;
    try {
        posted = t.post();
    } catch (...) {
        lock->finish();
        throw;
    }
    if (!posted) {
        lock->finish();
        return false;
    }
    report.totals = rekeyWithProgress(previewDirectory, lock->change());
    endRun(*lock, report.totals);
    report.changed = true;
    return true;
}

KeyChangeLock::Status ResumeKeyChange(const QString& previewDirectory, const QString& keyInForce,
                                      pictures::RekeyTotals* totals)
{
    KeyChangeLock::Status status = KeyChangeLock::Status::None;
    std::unique_ptr<KeyChangeLock> lock = KeyChangeLock::takeOver(previewDirectory, status);
    if (!lock)
        return status;
    PreviewKeyChange change = lock->change();
    const PreviewKeyState inForce = PreviewKeyState::of(keyInForce);
    // Stopped before the new key was saved: the previews go back to the old.
    if (inForce == change.from && inForce != change.to)
        change = {change.to, change.from};
    const pictures::RekeyTotals done = rekeyWithProgress(previewDirectory, change);
    if (totals)
        *totals = done;
    endRun(*lock, done);
    return status;
}

QString LeftFilesNotice(const pictures::RekeyTotals& totals)
{
    QStringList text;
    if (!totals.left.isEmpty())
        text << QStringLiteral(
                    "%1 of %2 preview images could not be changed to the new encryption key and were "
                    "left as they are. The log file lists them.")
                    .arg(totals.left.size())
                    .arg(totals.files);
    if (!totals.notConverted.isEmpty())
        text << QStringLiteral(
                    "%1 of %2 preview images could not be changed to the new encryption key now%3. They "
                    "still show: the change is finished the next time the program starts or the "
                    "settings are saved. The log file lists them.")
                    .arg(totals.notConverted.size())
                    .arg(totals.files)
                    .arg(totals.stoppedBy.isEmpty() ? QString()
                                                    : QStringLiteral(" (") + totals.stoppedBy + QLatin1Char(')'));
    return text.join(QLatin1Char('\r'));
}

}  // namespace kv::admin
