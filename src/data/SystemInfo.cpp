/*
 * Supplies defaults for the text fields of the settings, converts template names between their
 * stored form and a file path relative to the shipped Templates folder, and copies the Settings
 * row into a TSystemInfo record. LoadSettings reads each field through small lambdas. Boolean and
 * integer fields fall back to the struct's own initial values, and Null text fields to
 * SettingsTextDefault, which also creates missing default folders. Each one-argument form passes
 * the installed program folders to the form that takes folders explicitly.
 */
#include "data/SystemInfo.h"

#include "data/CatalogueNames.h"

#include "common/FileOperations.h"
#include "data/DataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv::data {

namespace {

// The text fields whose Null stands for more than an empty text.
struct TextDefault {
    const char* field;
    const char* name;
    bool ownFolder;  // a folder of the data folder, made when missing
};
// Looked up by exact, case-sensitive field name; a text field not listed here defaults to an empty
// text.
constexpr TextDefault kTextDefaults[] = {
    {.field = "CalDirectory", .name = "Calendar", .ownFolder = true},
    {.field = "PreviewDir", .name = "Previews", .ownFolder = true},
    {.field = "BackgroundBitmap", .name = "beach.jpg", .ownFolder = false},
    {.field = "GenerateLocation", .name = "Generate", .ownFolder = true},
    {.field = "ImageDirectory", .name = "Image", .ownFolder = true},
    {.field = "ExtraFiles", .name = "ExtraFiles", .ownFolder = true},
    // The shipped gallery set; the older templates stay beside it for
    // catalogues that name them.
    {.field = "AddressTemplate", .name = "Templates/Gallery/Address.html", .ownFolder = false},
    {.field = "BirthdayTemplate", .name = "Templates/Gallery/Birthday.html", .ownFolder = false},
    {.field = "PersonTemplate", .name = "Templates/Gallery/Person.html", .ownFolder = false},
};

// Linear search over the nine entries; null for any other field name.
const TextDefault* textDefault(const QString& field)
{
    for (const TextDefault& d : kTextDefaults)
        if (field == QLatin1String(d.field))
            return &d;
    return nullptr;
}

}  // namespace

// For example, with folders.shipped "/app/", PersonTemplate gives the full path
// "/app/Templates/Gallery/Person.html"; an unknown field gives a null QString.
QString SettingsTextDefault(const QString& field, const ProgramFolders& folders)
{
    const TextDefault* d = textDefault(field);
    if (!d)
        return QString();
    const QString name = QString::fromLatin1(d->name);
    // Tested before ownFolder because CalDirectory alone gets the trailing separator.
    if (field == QLatin1String("CalDirectory"))
        return common::AddTrailingBackslash(folders.data + name);
    if (d->ownFolder)
        return folders.data + name;
    // The background keeps its bare file name, joined to no folder.
    if (field == QLatin1String("BackgroundBitmap"))
        return name;
    return folders.shipped + name;
}

TSystemInfo& SystemInfo()
{
    // Created on the first call and shared by every caller for the life of the program.
    static TSystemInfo info;
    return info;
}

QString ShippedTemplatesFolder(const ProgramFolders& folders) { return folders.shipped + QStringLiteral("Templates/"); }

QString ShippedTemplatesFolder() { return ShippedTemplatesFolder(installedProgramFolders()); }

// For example, "Gallery/Person.html" becomes shipped + "Templates/Gallery/Person.html"; cleanPath
// also resolves any ".." in the stored name.
QString TemplateFile(const QString& stored, const ProgramFolders& folders)
{
    if (stored.isEmpty() || !QDir::isRelativePath(stored))
        return stored;
    return QDir::cleanPath(ShippedTemplatesFolder(folders) + stored);
}

QString TemplateFile(const QString& stored) { return TemplateFile(stored, installedProgramFolders()); }

// The inverse of TemplateFile: shipped + "Templates/Gallery/A.html" gives "Gallery/A.html", which
// TemplateFile turns back into the same path. A name that is already relative is returned
// unchanged.
QString StoredTemplateName(const QString& path, const ProgramFolders& folders)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return path;
    const QString relative = QDir(ShippedTemplatesFolder(folders)).relativeFilePath(QDir::cleanPath(path));
    // A file outside the folder yields a path beginning with "..", and a result that is still
    // absolute cannot be joined to the folder; both keep the path as chosen.
    if (relative.startsWith(QLatin1String("..")) || !QDir::isRelativePath(relative))
        return path;
    return relative;
}

QString StoredTemplateName(const QString& path) { return StoredTemplateName(path, installedProgramFolders()); }

void LoadSettings(const DataSet& s, const ProgramFolders& folders, TSystemInfo& info)
{
    // These three are not stored in the row; every load sets them back to 100, 100 and index.html.
    info.PicturePreviewSize = 100;
    info.PersonPreviewSize = 100;
    info.IndexName = QStringLiteral("index.html");

    // Without an active, non-empty data set every field takes its default.
    const bool hasRow = s.active() && !s.isEmpty();
    // A freshly built record, so the fallbacks are TSystemInfo's initial values, not whatever info
    // held before.
    const TSystemInfo defaults;
    auto b = [&](const char* f, bool d) { return hasRow ? readBool(s, QString::fromLatin1(f), d) : d; };
    auto i = [&](const char* f, qint64 d) { return hasRow ? readInteger(s, QString::fromLatin1(f), d) : d; };
    // An empty text field is Null in the catalogue: it takes the default. A
    // default folder of our own is made when missing, so that it exists when
    // first needed.
    auto t = [&](const char* f) {
        const QString field = QString::fromLatin1(f);
        // A field the user's role may not read (a secret on a server) is
        // no field of his settings.
        if (hasRow && s.hasField(field) && !s.isNull(field))
            return readText(s, field);
        // Only reached for a missing or Null field, or when there is no row; a stored text, even
        // an empty one, is kept as read.
        const QString d = SettingsTextDefault(field, folders);
        const TextDefault* own = textDefault(field);
        // mkpath runs on every load, also creating missing parent folders, so a deleted default
        // folder comes back.
        if (own && own->ownFolder)
            QDir().mkpath(d);
        return d;
    };

    info.DisableLogin = b("DisableLogin", defaults.DisableLogin);
    info.AutoLogin = b("AutoLogin", defaults.AutoLogin);
    info.ProgramSoundEnabled = b("ProgramSoundEnabled", defaults.ProgramSoundEnabled);
    info.ShowPreview = b("ShowPreview", defaults.ShowPreview);
    info.PreviewSizeX = i("PreviewSizeX", defaults.PreviewSizeX);
    info.PreviewSizeY = i("PreviewSizeY", defaults.PreviewSizeY);
    info.DefaultPlaceID = i("DefaultPlaceID", defaults.DefaultPlaceID);
    info.DefaultCatagoryID = i("DefaultCatagoryID", defaults.DefaultCatagoryID);
    info.DefaultPhotographerID = i("DefaultPhotographerID", defaults.DefaultPhotographerID);
    info.DefaultRatingID = i("DefaultRatingID", defaults.DefaultRatingID);
    info.DefaultMediaTypeID = i("DefaultMediaTypeID", defaults.DefaultMediaTypeID);
    info.DefaultStorageLocationID = i("DefaultStorageLocationID", defaults.DefaultStorageLocationID);
    info.DefaultAlbumID = i("DefaultAlbumID", defaults.DefaultAlbumID);
    info.DefaultIndexTemplate = t("DefaultIndexTemplate");
    info.DefaultDetailTemplate = t("DefaultDetailTemplate");
    info.CalDirectory = t("CalDirectory");
    info.PreviewDir = t("PreviewDir");
    info.EncryptionKey = t("EncryptionKey");
    info.BackgroundBitmap = t("BackgroundBitmap");
    info.GenerateLocation = t("GenerateLocation");
    info.ImageDirectory = t("ImageDirectory");
    info.ExtraFiles = t("ExtraFiles");
    info.FTPSite = t("FTPSite");
    info.FTPPort = i("FTPPort", defaults.FTPPort);
    info.FTPUserName = t("FTPUserName");
    info.FTPPassword = t("FTPPassword");
    info.FTPLocation = t("FTPLocation");
    info.FTPPassive = b("FTPPassive", defaults.FTPPassive);
    info.AddressTemplate = t("AddressTemplate");
    info.BirthdayTemplate = t("BirthdayTemplate");
    info.PersonTemplate = t("PersonTemplate");
    info.ShowBackground = i("ShowBackground", defaults.ShowBackground);
    info.ShowInterval = i("ShowInterval", defaults.ShowInterval);
    info.ShowMinutes = i("ShowMinutes", defaults.ShowMinutes);
    info.ShowOnTop = b("ShowOnTop", defaults.ShowOnTop);
    info.ShowMaxSize = i("ShowMaxSize", defaults.ShowMaxSize);
    // Absent from a read-only catalogue of an older level.
    info.DetailPictureSize = hasRow && s.hasField(data::fields::DetailPictureSize)
                                 ? i("DetailPictureSize", defaults.DetailPictureSize)
                                 : defaults.DetailPictureSize;
    // A stored size of zero or less also falls back to the default.
    if (info.DetailPictureSize < 1)
        info.DetailPictureSize = defaults.DetailPictureSize;

    // These four end with a separator whether stored or defaulted, so file names can be appended;
    // CalDirectory gets one only through its default.
    info.ExtraFiles = common::AddTrailingBackslash(info.ExtraFiles);
    info.PreviewDir = common::AddTrailingBackslash(info.PreviewDir);
    info.GenerateLocation = common::AddTrailingBackslash(info.GenerateLocation);
    info.ImageDirectory = common::AddTrailingBackslash(info.ImageDirectory);
}

void LoadSettings(const DataSet& settings, TSystemInfo& info)
{
    LoadSettings(settings, installedProgramFolders(), info);
}

}  // namespace kv::data
