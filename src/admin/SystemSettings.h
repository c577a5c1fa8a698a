#pragma once

#include "data/SystemInfo.h"
#include "pictures/PreviewKeyChange.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace kv::data {
class DataSet;
class Table;
class TProgramDataForm;
}  // namespace kv::data

namespace kv::admin {

// A settings field shown in a number box (or, for ShowBackground, the
// colour sample): its range and its default, LoadSettings' own.
struct SettingsNumberField {
    const char* field;
    qint64 data::TSystemInfo::*member;
    qint64 minimum;
    qint64 maximum;
};

// PreviewSizeX, PreviewSizeY, FTPPort (no limits), ShowBackground,
// ShowInterval, ShowMaxSize, DetailPictureSize, in the order they are
// written.
const std::vector<SettingsNumberField>& SettingsNumberFields();

// What a number box shows for the row: the stored value, or the default
// when it is Null.
qint64 ShownNumber(const data::DataSet& settings, const SettingsNumberField& field);

// What the settings window shows for a Null path field (BackgroundBitmap,
// PreviewDir, CalDirectory, GenerateLocation, ImageDirectory, ExtraFiles and
// the three templates): LoadSettings' default, the background picture with
// the shipped folder in front.
QString SettingsFieldDefault(const QString& field, const data::ProgramFolders& folders);
const QStringList& SettingsPathFields();

// The preview directory of the row, its default when Null, with a trailing
// separator.
QString PreviewDirectoryOf(const data::DataSet& settings, const data::ProgramFolders& folders);

// Whether the settings may be saved at all: a writable catalogue and the
// right CanModifySettings.
bool CanSaveSettings(bool databaseReadOnly);

// What the key change did, for the window to tell.
struct KeyChangeReport {
    bool changed = false;  // the new key is saved and the previews follow it
    QString refusal;       // why the key was not changed (the old one kept)
    pictures::RekeyTotals totals;
};

// The settings window's editing of the Settings row, without widgets.
// Opening writes nothing: Null fields are shown with their defaults and
// stored only when the row is saved.
class SystemSettingsEditor {
public:
    SystemSettingsEditor(data::TProgramDataForm& dm, bool databaseReadOnly,
                         data::ProgramFolders folders = data::installedProgramFolders());

    bool canSave() const { return m_canSave; }
    const data::ProgramFolders& folders() const { return m_folders; }

    // The text shown for a field: its value, or its default when Null.
    QString shownText(const QString& field) const;

    // The number boxes as the window shows them now.
    void setNumber(const QString& field, qint64 value) { m_numbers[field] = value; }
    qint64 number(const QString& field) const;

    // Something to save: the row is being edited or a box was changed.
    bool hasChanges() const;

    // The key the previews are under: the row's key when the window opened,
    // then the key each save left in the row.
    const QString& oldKey() const { return m_oldKey; }

    // The default media type when its box was entered; when it is left
    // with another one, the default storage location (which belongs to a
    // media type) is cleared.
    void rememberMediaType();
    void mediaTypeLeft();

    // Saves the row: the changed number boxes, the defaults of the path
    // fields still Null, then the key. A changed key is first confirmed
    // (confirmKeyChange asks the warning): on No the old key goes back
    // into the row and the rest is saved; on Yes ChangeEncryptionKey runs.
    // Without a key change, a change of the preview key left unfinished is
    // finished after the post. Nothing happens without canSave(). False
    // when the post was refused, or when the FTP password holds a line break
    // (said in a message that does not repeat it; nothing is saved).
    bool save(const std::function<bool()>& confirmKeyChange, KeyChangeReport* report = nullptr);

    // Drops the unsaved changes of the row and the boxes.
    void cancel();

private:
    data::TProgramDataForm& m_dm;
    data::ProgramFolders m_folders;
    bool m_canSave;
    QString m_oldKey;
    qint64 m_enteredMediaType = -1;
    std::map<QString, qint64> m_shownNumbers;
    std::map<QString, qint64> m_numbers;
};

// Changes the preview key with the settings row in edit state holding the
// new key: a change interrupted earlier is finished first; then the change
// is recorded beside the previews (KeyChangeLock), the row is posted, every
// preview is brought to the new key under the "Please Wait Changing
// Encryption Key" gauge, and the record is removed. When the change cannot
// be recorded (another program is changing the key, the directory cannot
// be written) the old key goes back into the row, which is posted, and the
// report says why. Files that cannot be changed are left, logged and
// counted in the report. False when the post was refused.
bool ChangeEncryptionKey(data::TProgramDataForm& dm, const QString& previewDirectory, const QString& oldKey,
                         const QString& newKey, KeyChangeReport& report);

// Finishes a key change of the preview directory that a program left
// unfinished (it ended or was stopped part way), under the lock of its
// record, towards the key in force: the change's new key, or its old one
// when the new key never reached the settings. Nothing when no change is
// recorded or a running program holds it. Run when a program that can
// write the catalogue starts and before every key change.
pictures::KeyChangeLock::Status ResumeKeyChange(const QString& previewDirectory, const QString& keyInForce,
                                                pictures::RekeyTotals* totals = nullptr);

// The text that tells of files left by a key change; empty when none was.
QString LeftFilesNotice(const pictures::RekeyTotals& totals);

}  // namespace kv::admin
