#pragma once

#include "common/ProgramFolders.h"

#include <QString>

namespace kv::data {

class DataSet;

// The system settings: the one Settings row with a default for every Null
// field, read by every part of the program.
struct TSystemInfo {
    bool DisableLogin = false;
    bool AutoLogin = false;
    bool ProgramSoundEnabled = true;
    bool ShowPreview = false;
    qint64 PreviewSizeX = 200;
    qint64 PreviewSizeY = 200;
    qint64 DefaultPlaceID = -1;
    qint64 DefaultCatagoryID = -1;
    qint64 DefaultPhotographerID = -1;
    qint64 DefaultRatingID = -1;
    qint64 DefaultMediaTypeID = -1;
    qint64 DefaultStorageLocationID = -1;
    qint64 DefaultAlbumID = -1;
    QString DefaultIndexTemplate;
    QString DefaultDetailTemplate;
    QString CalDirectory;
    QString PreviewDir;
    QString EncryptionKey;
    QString BackgroundBitmap;
    QString GenerateLocation;
    QString ImageDirectory;
    QString ExtraFiles;
    QString FTPSite;
    qint64 FTPPort = 22;
    QString FTPUserName;
    QString FTPPassword;
    QString FTPLocation;
    bool FTPPassive = false;
    QString AddressTemplate;
    QString BirthdayTemplate;
    QString PersonTemplate;
    qint64 ShowBackground = 0;
    qint64 ShowInterval = 5;
    qint64 ShowMinutes = 0;
    bool ShowOnTop = true;
    qint64 ShowMaxSize = 150;
    // The longest side of the larger picture copies on generated detail
    // pages; a catalogue of an older level has no such field.
    qint64 DetailPictureSize = 1200;

    // Page-generation values, reset on every load; templates change them.
    qint64 PicturePreviewSize = 100;
    qint64 PersonPreviewSize = 100;
    QString IndexName = QStringLiteral("index.html");
};

TSystemInfo& SystemInfo();

// Where the defaults point (common/ProgramFolders.h).
using common::installedProgramFolders;
using common::ProgramFolders;

// The shipped templates: ProgramFolders::shipped + "Templates/".
QString ShippedTemplatesFolder(const ProgramFolders& folders);
QString ShippedTemplatesFolder();

// The file a stored template name stands for. A new catalogue stores its
// default templates by a name relative to the shipped Templates folder, so
// that every workstation finds its own installed copy: a relative name is
// found there; an absolute one (what older catalogues and chosen files
// hold) stands as it is. Empty stays empty.
QString TemplateFile(const QString& stored, const ProgramFolders& folders);
QString TemplateFile(const QString& stored);

// What is stored for a chosen template file: its name relative to the
// shipped Templates folder when it lies there, else its path as chosen.
QString StoredTemplateName(const QString& path, const ProgramFolders& folders);
QString StoredTemplateName(const QString& path);

// The text LoadSettings gives a Null text field: the writable folders of
// the data folder (CalDirectory with its trailing separator, the others
// without), the shipped templates, "beach.jpg" for the background; empty
// for the other fields. The other defaults are TSystemInfo's own values.
QString SettingsTextDefault(const QString& field, const ProgramFolders& folders);

// Copies the Settings row the data set is on into the record, with the
// defaults; a missing row gives every default. Default writable folders are
// made when missing.
void LoadSettings(const DataSet& settings, const ProgramFolders& folders, TSystemInfo& info);
void LoadSettings(const DataSet& settings, TSystemInfo& info = SystemInfo());

}  // namespace kv::data
