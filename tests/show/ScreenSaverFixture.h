#pragma once

// A catalogue with pictures to export, a screen-saver program installed in
// a temporary folder, its settings kept in a folder of the test's own and
// no start-up entries left behind.
#include "pictures/PictureTestFiles.h"
#include "support/TempCatalogue.h"
#include "support/TestFiles.h"

#include "data/SystemInfo.h"
#include "pictures/Previews.h"
#include "show/ScreenSaverSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

// The non-empty lines of a text file.
inline QStringList fileLines(const QString& path)
{
    return QString::fromUtf8(readBytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Pictures in location 1 (the folder "pictures"), all rating 1:
//   1 "Turned"   up.jpg (40 x 20 JPEG), RotateImage 90
//   2 "Bitmap"   old.bmp (30 x 10 BMP)
//   3 "Gone"     gone.jpg (missing), a preview
//   4 "Lost"     lost.jpg (missing), no preview
//   5 "No file"  no file name, a preview
class ScreenSaverFixture {
public:
    QTemporaryDir files;
    QTemporaryDir settingsDir;

    void setUpScreenSaver(data::Database& db)
    {
        if (!QCoreApplication::instance())
            pictureApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        removeAutostartFiles();
        QDir().mkpath(path("pictures"));
        QDir().mkpath(path("previews"));
        QDir().mkpath(installDir());
        data::SystemInfo() = data::TSystemInfo();
        data::SystemInfo().PreviewDir = path("previews") + "/";
        data::SystemInfo().ShowPreview = true;
        db.exec(QStringLiteral("INSERT INTO StorageLocation (StorageLocationID, StorageLocationDescriptio, "
                               "Directory, DiscLabel) VALUES (1, 'Disk', '%1', 'HOLIDAY01')")
                    .arg(path("pictures")));
        db.exec(
            "INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID, StorageLocationID, FileName, "
            "RotateImage) VALUES (1, 'Turned', 1, 1, 'up.jpg', 90), (2, 'Bitmap', 1, 1, 'old.bmp', 0), "
            "(3, 'Gone', 1, 1, 'gone.jpg', 0), (4, 'Lost', 1, 1, 'lost.jpg', 0), (5, 'No file', 1, 1, NULL, 0)");
        writeQtJpeg(path("pictures/up.jpg"), gradientPicture(40, 20));
        ASSERT_TRUE(gradientPicture(30, 10).save(path("pictures/old.bmp"), "BMP"));
        for (qint64 id : {3, 5})
            pictures::WritePreview(id, gradientPicture(16, 12));
    }
    void tearDownScreenSaver()
    {
        removeAutostartFiles();
        data::SystemInfo() = data::TSystemInfo();
    }

    QString path(const QString& name) const { return files.filePath(name); }
    QString installDir() const { return path("Driftglass"); }
    QString copyTo() const { return path("copies"); }

    std::unique_ptr<QSettings> store() const { return std::unique_ptr<QSettings>(show::NewScreenSaverStore()); }

    // The program's settings as its installer leaves them, and the program:
    // a script that writes each argument it gets on a line of args.txt.
    void installScreenSaver()
    {
        auto s = store();
        s->setValue("Install Dir", installDir() + "/");
        s->setValue("Timer interval", 7000);
        s->setValue("Max Percent", 0.5);
        s->sync();
        const QString program = installDir() + "/Driftglass.exe";
        writeBytes(program,
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                   "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }

    static void removeAutostartFiles()
    {
        QFile::remove(show::WallpaperAutostartFile());
        QFile::remove(show::SlideShowAutostartFile());
    }
};

}  // namespace kv::test
