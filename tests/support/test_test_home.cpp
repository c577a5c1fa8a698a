// Every test program runs in a home of its own: what a test writes through
// the usual folders lands there, never in the user's own, and two test
// programs never share one.
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QString testHome() { return QDir(qEnvironmentVariable(kv::test::TestHome::kVariable)).canonicalPath(); }

// The account's own home, from the system's user database.
QString accountHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QDir(QString::fromLocal8Bit(entry->pw_dir)).canonicalPath() : QString();
}

// The path with links resolved in the part of it that exists.
QString resolved(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

bool inside(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(path);
    return !folder.isEmpty() && (clean == folder || clean.startsWith(folder + QLatin1Char('/')));
}

TEST(TestHome, EveryWritableFolderLiesInTheTestsOwnHome)
{
    const QString home = testHome();
    ASSERT_FALSE(home.isEmpty());
    ASSERT_TRUE(QFileInfo(home).isDir());
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"home", QStandardPaths::writableLocation(QStandardPaths::HomeLocation)},
        {"config", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {"data", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
        {"cache", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)},
        {"runtime", QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)},
        {"temporary", QDir::tempPath()},
        {"settings", QSettings(QStringLiteral("Marrowind"), QStringLiteral("Kestrelview")).fileName()},
        {"autostart", QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart")},
    };
    for (const auto& c : cases) {
        const QString real = resolved(c.path);  // as the files would be written
        EXPECT_TRUE(inside(real, home)) << c.name << ": " << c.path.toStdString();
        if (accountHome() != QLatin1String("/") && !inside(home, accountHome())) {
            EXPECT_FALSE(inside(real, accountHome())) << c.name << ": " << c.path.toStdString();
        }
    }
}

// Run by the next test in programs of their own: writes where its home is.
TEST(TestHome, ReportsItsHome)
{
    const QString report = qEnvironmentVariable("KV_TEST_HOME_REPORT");
    if (report.isEmpty())
        GTEST_SKIP() << "run by EachProgramHasAFreshHomeRemovedWhenItEnds";
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testHome().toUtf8());
}

TEST(TestHome, EachProgramHasAFreshHomeRemovedWhenItEnds)
{
    // Started as ctest starts it, not as a program of this test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(kv::test::TestHome::kVariable));
    QStringList homes;
    for (int run = 0; run < 2; ++run) {
        const QString report = QDir::temp().filePath(QStringLiteral("home-%1.txt").arg(run));
        env.insert(QStringLiteral("KV_TEST_HOME_REPORT"), report);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KV_TEST_PROGRAM), {QStringLiteral("--gtest_filter=TestHome.ReportsItsHome")});
        ASSERT_TRUE(program.waitForFinished(60000));
        ASSERT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        homes << QString::fromUtf8(file.readAll());
        ASSERT_FALSE(homes.last().isEmpty());
        EXPECT_NE(homes.last(), testHome());
        EXPECT_FALSE(QFileInfo::exists(homes.last())) << "left behind: " << homes.last().toStdString();
    }
    EXPECT_NE(homes[0], homes[1]);
}

}  // namespace
