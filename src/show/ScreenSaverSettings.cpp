/*
 * Reads and writes the screen-saver program's settings: its QSettings store, the per-group image
 * list files under "Image Data" in its install dir, and two autostart desktop entries.
 * ReadScreenSaverSettings starts from defaults and takes stored values only when the store has any
 * keys. It rebuilds the group list from the numbered "Images" keys and loads the selected group's
 * file only when the name is usable as a file name. WriteScreenSaverRegistry first makes the
 * autostart files match the two flags, then rewrites the "Images" list. AddGroup keeps that list
 * sorted case-insensitively without duplicates.
 */
#include "show/ScreenSaverSettings.h"

#include "common/FileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <memory>

namespace kv::show {

namespace {

const QString kImages = QStringLiteral("Images");

QString thisProgramName()
{
    // completeBaseName drops only the last suffix, so "viewer.bin" gives "viewer". A fixed name is
    // used when the path yields none.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("Kestrelview") : name;
}

QString withoutTrailingSeparator(QString path)
{
    // A lone separator is kept: "/" stays "/", while "/opt/x//" becomes "/opt/x".
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// The group names of "Images" in the order of their numbers.
QStringList readGroupNames(QSettings& store)
{
    // The map orders keys numerically ("2" before "10") and drops duplicates of a number.
    // Non-numeric or negative keys are skipped.
    std::map<qint64, QString> numbered;
    store.beginGroup(kImages);
    for (const QString& key : store.childKeys()) {
        bool isNumber = false;
        const qint64 n = key.toLongLong(&isNumber);
        if (isNumber && n >= 0)
            numbered[n] = store.value(key).toString();
    }
    store.endGroup();
    QStringList groups;
    // Empty names are dropped. AddGroup re-sorts by name, so the numbers only decide which of two
    // equal names is met first.
    for (const auto& [number, name] : numbered)
        if (!name.isEmpty())
            AddGroup(groups, name);
    return groups;
}

bool programPresent(const QString& installDir)
{
    const QFileInfo program(installDir + QLatin1Char('/') + QLatin1String(kScreenSaverProgram));
    // The file must be a regular file and executable; a folder or an unexecutable file does not
    // count.
    return program.isFile() && program.isExecutable();
}

// Quotes an argument of an autostart file's Exec line and escapes it as the
// desktop entry format's string values want.
QString execArgument(const QString& argument)
{
    // Any of these characters, or an empty argument, makes the argument quoted; an empty one
    // becomes "".
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text;
    const bool quote = argument.isEmpty()
                       || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    for (QChar c : argument) {
        // Inside quotes, a double quote, backtick, dollar and backslash each get a backslash
        // first.
        if (quote
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            text += QLatin1Char('\\');
        text += c;
    }
    if (quote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    // Percent signs are doubled so they are not read as field codes.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string escapes of the format itself.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // These escapes come after the quoting, so a quoting backslash is doubled: the argument a"b
    // ends as "a\\"b".
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

// Puts an autostart file in place or takes it away. An error text or empty.
QString keepAutostartFile(const QString& file, bool present, const QString& entry)
{
    if (present) {
        // The mkpath result is not checked; a missing folder shows up as the write failing below.
        QDir().mkpath(QFileInfo(file).absolutePath());
        try {
            common::WriteFileReplacing(file, entry.toUtf8());
        } catch (const common::FileWriteError&) {
            return QStringLiteral("The start-up entry could not be written: ") + file;
        }
        return QString();
    }
    // A file that is already absent counts as success.
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return QStringLiteral("The start-up entry could not be removed: ") + file;
    return QString();
}

}  // namespace

QString DefaultScreenSaverInstallDir() { return QStringLiteral("/opt/Marrowind/Driftglass"); }

QSettings* NewScreenSaverStore()
{
    // The caller owns the returned object; the two no-argument wrappers hold it in a unique_ptr.
    return new QSettings(QLatin1String(kScreenSaverOrganisation), QLatin1String(kScreenSaverApplication));
}

ScreenSaverSettings ReadScreenSaverSettings(QSettings& store)
{
    ScreenSaverSettings settings;
    settings.installDir = DefaultScreenSaverInstallDir();
    settings.selectedGroup = thisProgramName();
    // A store with no keys at all keeps every default.
    if (!store.allKeys().isEmpty()) {
        settings.installDir = store.value(QStringLiteral("Install Dir"), settings.installDir).toString();
        settings.setWallpaper = store.value(QStringLiteral("Set Wallpaper"), false).toBool();
        settings.slideShowStartup = store.value(QStringLiteral("Slide Show Startup"), false).toBool();
        settings.selectedGroup = store.value(QStringLiteral("Selected Group"), settings.selectedGroup).toString();
        settings.groups = readGroupNames(store);
    }
    // With no groups, the selected group is forced to this program's name, even if the store named
    // another.
    if (settings.groups.isEmpty()) {
        settings.selectedGroup = thisProgramName();
        AddGroup(settings.groups, settings.selectedGroup);
    }
    // Stripped after reading so that later joins put exactly one '/' between the folder and the
    // file names.
    settings.installDir = withoutTrailingSeparator(settings.installDir);
    // A name that could lead out of "Image Data" is never read.
    if (GroupNameProblem(settings.selectedGroup).isEmpty())
        settings.imageList = ReadImageGroupFile(ImageGroupFile(settings.installDir, settings.selectedGroup));
    return settings;
}

ScreenSaverSettings ReadScreenSaverSettings()
{
    const std::unique_ptr<QSettings> store(NewScreenSaverStore());
    return ReadScreenSaverSettings(*store);
}

bool ScreenSaverInstalled(QSettings& store)
{
    // An empty store means not installed, without looking at the disk.
    if (store.allKeys().isEmpty())
        return false;
    const QString installDir = withoutTrailingSeparator(
        store.value(QStringLiteral("Install Dir"), DefaultScreenSaverInstallDir()).toString());
    return programPresent(installDir);
}

bool ScreenSaverInstalled()
{
    const std::unique_ptr<QSettings> store(NewScreenSaverStore());
    return ScreenSaverInstalled(*store);
}

QString ImageDataFolder(const QString& installDir) { return installDir + QStringLiteral("/Image Data"); }

QString ImageGroupFile(const QString& installDir, const QString& group)
{
    return ImageDataFolder(installDir) + QLatin1Char('/') + group + QStringLiteral(".dat");
}

QStringList ReadImageGroupFile(const QString& path)
{
    QByteArray bytes;
    QStringList images;
    // A missing or unreadable file gives an empty list.
    if (!common::ReadWholeFile(path, bytes))
        return images;
    for (QString line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        // CRLF line ends are accepted. Lines naming no existing file are dropped.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty() && QFileInfo(line).isFile())
            images << line;
    }
    return images;
}

void WriteImageGroupFile(const QString& path, const QStringList& images)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that cannot be made is thrown as FileWriteError, the same type WriteFileReplacing
    // throws.
    if (!QDir().mkpath(folder))
        throw common::FileWriteError("The folder cannot be made: " + folder.toStdString());
    QString text;
    for (const QString& image : images)
        if (QFileInfo(image).isFile())
            text += image + QLatin1Char('\n');
    common::WriteFileReplacing(path, text.toUtf8());
}

void AddGroup(QStringList& groups, const QString& group)
{
    // contains is case-sensitive, so "Beach" and "beach" are both kept; stable_sort then leaves
    // them in the order they were added.
    if (groups.contains(group))
        return;
    groups << group;
    std::stable_sort(groups.begin(), groups.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

QString GroupNameProblem(const QString& group)
{
    // Control characters are refused along with separators and "." or "..", since the name is
    // joined straight into a path.
    const bool control = std::any_of(group.begin(), group.end(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    if (group.isEmpty() || group == u"." || group == u".." || group.contains(QLatin1Char('/'))
        || group.contains(QLatin1Char('\\')) || control)
        return QStringLiteral(
            "Please Enter A Screen Saver Group Name: it becomes a file name, so it cannot be "
            "empty, \".\" or \"..\", or hold \"/\", \"\\\" or control characters.");
    return QString();
}

ScreenSaverCommand ScreenSaverCommandFor(const QString& installDir, const QString& group)
{
    // "/s" and the group are separate arguments, so a group with spaces needs no quoting.
    return {installDir + QLatin1Char('/') + QLatin1String(kScreenSaverProgram), {QStringLiteral("/s"), group}};
}

QString AutostartFolder()
{
    // The user's generic config location plus "autostart", where desktop environments look for
    // start-up entries.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString WallpaperAutostartFile() { return AutostartFolder() + QStringLiteral("/driftglass-wallpaper-changer.desktop"); }

QString SlideShowAutostartFile() { return AutostartFolder() + QStringLiteral("/driftglass-slide-show.desktop"); }

QString AutostartEntry(const QString& name, const QString& program, const QStringList& arguments)
{
    // Each part is quoted and escaped on its own, then joined by single spaces.
    QString exec = execArgument(program);
    for (const QString& argument : arguments)
        exec += QLatin1Char(' ') + execArgument(argument);
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=") + exec
           + QStringLiteral("\n");
}

QString WriteScreenSaverRegistry(QSettings& store, const ScreenSaverSettings& settings)
{
    const QString program = settings.installDir + QLatin1Char('/') + QLatin1String(kScreenSaverProgram);
    QString problem = keepAutostartFile(
        WallpaperAutostartFile(), settings.setWallpaper,
        AutostartEntry(QStringLiteral("WallPaper Changer"), program, {QStringLiteral("/w")}));
    // The slide-show entry is tried only after the wallpaper entry succeeded. If either fails, the
    // store is left unchanged.
    if (problem.isEmpty())
        problem = keepAutostartFile(SlideShowAutostartFile(), settings.slideShowStartup,
                                    AutostartEntry(QStringLiteral("Slide Show"), program, {}));
    if (!problem.isEmpty())
        return problem;
    // The whole group is removed first so stale higher numbers vanish: five old groups rewritten
    // as three leave only "0" to "2".
    store.remove(kImages);
    for (int i = 0; i < settings.groups.size(); ++i)
        store.setValue(kImages + QLatin1Char('/') + QString::number(i), settings.groups.at(i));
    // Syncing before reading status is what makes a failed write visible here.
    store.sync();
    if (store.status() != QSettings::NoError)
        return QStringLiteral("The screen saver settings could not be written: ") + store.fileName();
    return QString();
}

}  // namespace kv::show
