#pragma once

#include <QString>
#include <QStringList>

class QSettings;

namespace kv::show {

// The screen-saver program's settings, kept in QSettings of organisation
// "Marrowind", application "Driftglass". This program reads them, writes
// back only the "Images" group list, and keeps the two start-up entries as
// the program's flags say; every other value is left as found.
inline constexpr const char* kScreenSaverOrganisation = "Marrowind";
inline constexpr const char* kScreenSaverApplication = "Driftglass";
inline constexpr const char* kScreenSaverProgram = "Driftglass.exe";

// Where the program is installed when its settings do not say.
QString DefaultScreenSaverInstallDir();

struct ScreenSaverSettings {
    QString installDir;  // without a trailing separator
    bool setWallpaper = false;
    bool slideShowStartup = false;
    QString selectedGroup;
    QStringList groups;     // the image groups, sorted, no duplicates
    QStringList imageList;  // the selected group's images that exist
};

// The screen-saver program's own settings store.
QSettings* NewScreenSaverStore();

// The settings, each value only when present (the defaults otherwise), the
// group list of "Images" and the selected group's image list. Group names
// are read in the order of their numbers; a gap does not hide the names
// after it, so rewriting the list loses none. With no group at all the
// selected group is this program's name and is put in the list.
ScreenSaverSettings ReadScreenSaverSettings(QSettings& store);
ScreenSaverSettings ReadScreenSaverSettings();

// True when the screen-saver program's settings exist and its program file
// is in its install dir.
bool ScreenSaverInstalled(QSettings& store);
bool ScreenSaverInstalled();

// The image group file of a group: install dir, "Image Data", group + ".dat".
QString ImageDataFolder(const QString& installDir);
QString ImageGroupFile(const QString& installDir, const QString& group);

// The lines of a group file that name existing files; none when it is missing.
QStringList ReadImageGroupFile(const QString& path);

// Writes the group file (its folder made when missing) with the paths that
// exist, one per line. Throws common::FileWriteError.
void WriteImageGroupFile(const QString& path, const QStringList& images);

// Adds a group to a sorted group list without duplicating it.
void AddGroup(QStringList& groups, const QString& group);

// Why a group name cannot be used as a file name in "Image Data": empty,
// "." or "..", or holding "/", "\" or a control character. Empty when fine.
QString GroupNameProblem(const QString& group);

// The program and its arguments for a group: install dir + the program,
// "/s" and the group as one argument each, never one command line.
struct ScreenSaverCommand {
    QString program;
    QStringList arguments;
};
ScreenSaverCommand ScreenSaverCommandFor(const QString& installDir, const QString& group);

// The start-up entries as XDG autostart files of the user: "WallPaper
// Changer" runs the program with "/w" and is present exactly while
// setWallpaper; "Slide Show" runs the program alone and is present exactly
// while slideShowStartup.
QString AutostartFolder();
QString WallpaperAutostartFile();
QString SlideShowAutostartFile();
// The text of an autostart file running the program with the arguments.
QString AutostartEntry(const QString& name, const QString& program, const QStringList& arguments);

// Writes the start-up entries and the group list ("Images" removed and
// written again as "0", "1", ...). An error text when a file or the store
// could not be written, else empty.
QString WriteScreenSaverRegistry(QSettings& store, const ScreenSaverSettings& settings);

}  // namespace kv::show
