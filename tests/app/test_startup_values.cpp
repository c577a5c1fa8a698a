// The ini reader, the catalogue directory resolution and the switches.
#include "app/ReadSettings.h"
#include "app/EngineCheck.h"
#include "app/StartupValues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace kv::app;

namespace {

// Writes content to name inside dir and returns the full path; a failed open only records a
// failure, so the caller goes on.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

}  // namespace

// A letter whose capital is longer ("ß" -> "SS") neither matches another
// key nor shifts the value read after it.
TEST(ReadSettings, KeyWithLetterWhoseCapitalIsLonger)
{
    // "SS=" matches the lowercase ss line by case alone, while "STRASSE=" matches no line even
    // though the third key's capital spells it that way, and so yields the default.
    QTemporaryDir dir;
    const QString ini = writeFile(dir, "k.ini",
                                  "[Settings]\nss=a\n\xc3\x9f=b\nStra\xc3\x9f"
                                  "e=c\n");
    TReadSettings r(ini);
    EXPECT_EQ(r.ReadString("Settings", QString::fromUtf8("\xc3\x9f="), "def"), "b");
    EXPECT_EQ(r.ReadString("Settings", "SS=", "def"), "a");
    EXPECT_EQ(r.ReadString("Settings",
                           QString::fromUtf8("STRA\xc3\x9f"
                                             "E="),
                           "def"),
              "c");
    EXPECT_EQ(r.ReadString("Settings", "STRASSE=", "def"), "def");
}

TEST(ReadSettings, SectionAndKeyRules)
{
    QTemporaryDir dir;
    // The lines before any header and under [Other] must not count for Settings, and neither the
    // ';' line nor the indented one matches, which is why DatabaseReadOnly reads y further down.
    const QString ini = writeFile(dir, "k.ini",
                                  "DatabaseLocation=before any section\r\n"
                                  "[Other]\r\n"
                                  "DatabaseLocation=other section\r\n"
                                  "[settings]\r\n"
                                  ";DatabaseLocation=commented\r\n"
                                  "  DatabaseReadOnly=indented\r\n"
                                  "databaselocation= C:\\Pictures\r\n"
                                  "DatabaseLocation=second\r\n"
                                  "DatabaseReadOnly=y\r\n"
                                  "Flag1=1\r\n"
                                  "FlagS=s\r\n"
                                  "FlagE=E\r\n"
                                  "FlagT=T\r\n"
                                  "FlagNo=No\r\n"
                                  "FlagYe=ye\r\n"
                                  "FlagEmpty=\r\n"
                                  "[Settings ]\r\n"
                                  "Trailing=blank header\r\n");
    TReadSettings r(ini);
    // The first matching line of the section wins; nothing is trimmed.
    EXPECT_EQ(r.ReadString("Settings", "DatabaseLocation=", "def"), " C:\\Pictures");
    // Section and key match in any case, and the section may be passed with or without its
    // brackets.
    EXPECT_EQ(r.ReadString("[Settings]", "DATABASELOCATION=", "def"), " C:\\Pictures");
    EXPECT_EQ(r.ReadString("Settings", "Missing=", "def"), "def");
    EXPECT_EQ(r.ReadString("Settings", "Trailing=", "def"), "def");  // "[Settings ]" is another section
    EXPECT_EQ(r.ReadString("Other", "DatabaseLocation=", "def"), "other section");

    // The rows show that a value counts as true when its capital form lies inside YES or TRUE, as
    // false when it lies inside NO or FALSE, and that 1 gives the default. S and E also lie inside
    // YES, yet read false, so a value matching both sides reads false.
    const struct {
        const char* key;
        bool defaultValue;
        bool expected;
    } bools[] = {
        {"DatabaseReadOnly=", false, true},  // y is in YES
        {"Flag1=", false, false},            // 1: default
        {"Flag1=", true, true},
        {"FlagS=", true, false},  // S is inside FALSE
        {"FlagE=", true, false},  // E too
        {"FlagT=", false, true},  // T is in TRUE
        {"FlagNo=", true, false},
        {"FlagYe=", false, true},
        {"FlagEmpty=", true, true},
        {"Missing=", true, true},
    };
    for (const auto& b : bools)
        EXPECT_EQ(r.ReadBool("Settings", QString::fromUtf8(b.key), b.defaultValue), b.expected)
            << b.key << " default " << b.defaultValue;
}

TEST(ReadSettings, BadFilesGiveDefaults)
{
    QTemporaryDir dir;
    // 37 is odd, so i * 37 % 256 runs through all 256 byte values, each sixteen times in 4096
    // bytes.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 37 % 256));
    // A missing file, an empty one, the binary one and one of stray brackets must all give the
    // defaults.
    const QString files[] = {dir.filePath("missing.ini"), writeFile(dir, "empty.ini", ""),
                             writeFile(dir, "binary.ini", binary), writeFile(dir, "odd.ini", "[[[\n]]]\n[\n=\n")};
    for (const QString& f : files) {
        TReadSettings r(f);
        EXPECT_EQ(r.ReadString("Settings", "DatabaseLocation=", "def"), "def") << f.toStdString();
        EXPECT_FALSE(r.ReadBool("Settings", "DatabaseReadOnly=", false));
    }
    // Only the missing brackets are added: "[a]b" starts with '[' but does not end with ']', so
    // just the closing one is appended.
    EXPECT_EQ(TReadSettings::normalizedSection("Settings"), "[Settings]");
    EXPECT_EQ(TReadSettings::normalizedSection("[Settings]"), "[Settings]");
    EXPECT_EQ(TReadSettings::normalizedSection("[a]b"), "[a]b]");
}

// Each test gets a fresh tree with Pictures under the common folder and Local under the current
// one; no Database folder exists anywhere.
class DatabaseLocationTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    LocationFolders folders;
    void SetUp() override
    {
        for (const char* d : {"common", "exe", "current", "common/Pictures", "current/Local"})
            QDir().mkpath(root.filePath(QString::fromUtf8(d)));
        // The common folder carries a trailing '/' and the other two do not; the expected paths
        // show the separator is added where it is missing.
        folders = {root.filePath("common") + "/", root.filePath("exe"), root.filePath("current")};
    }
};

TEST_F(DatabaseLocationTest, ResolutionAndFallbacks)
{
    const QString common = folders.commonAppData;
    // The rows show that Database, in any case, resolves under the exe folder though no such
    // folder exists; a name found under the current or common folder resolves there; an unknown
    // name falls back to the common Database folder; an empty value gives the common folder
    // itself; an absolute path is kept even when missing. 1 and s are not a yes, and [Other] is
    // not read.
    const struct {
        const char* ini;  // nullptr: no Kestrelview.ini
        QString directory;
        bool readOnly;
    } cases[] = {
        {nullptr, common + "Database/", false},
        {"[Settings]\nDatabaseLocation=Database\n", root.filePath("exe") + "/Database/", false},
        {"[Settings]\nDatabaseLocation=dAtAbAsE\nDatabaseReadOnly=Yes\n", root.filePath("exe") + "/Database/", true},
        {"[Settings]\nDatabaseLocation=Local\n", root.filePath("current") + "/Local/", false},
        {"[Settings]\nDatabaseLocation=Pictures\n", common + "Pictures/", false},
        {"[Settings]\nDatabaseLocation=Nowhere\n", common + "Database/", false},
        {"[Settings]\nDatabaseLocation=\n", common, false},
        {"[Settings]\nDatabaseLocation=/no/such/catalogue\nDatabaseReadOnly=1\n", "/no/such/catalogue/", false},
        {"[Settings]\nDatabaseReadOnly=s\n", common + "Database/", false},
        {"[Other]\nDatabaseLocation=Local\n", common + "Database/", false},
    };
    for (const auto& c : cases) {
        // Removing the ini first keeps a row without one from seeing the previous row's file.
        QFile::remove(root.filePath("current/Kestrelview.ini"));
        if (c.ini)
            writeFile(root, "current/Kestrelview.ini", c.ini);
        const DatabaseLocation loc = resolveDatabaseLocation(folders);
        EXPECT_EQ(loc.directory, c.directory) << (c.ini ? c.ini : "(no ini)");
        EXPECT_EQ(loc.readOnly, c.readOnly) << (c.ini ? c.ini : "(no ini)");
    }
}

// Only a regular file of at most 1 MiB is read as Kestrelview.ini: a FIFO
// would hold up the start waiting for a writer, a device would be read
// without end. Anything else counts as no file at all.
TEST_F(DatabaseLocationTest, OnlyASmallRegularFileIsReadAsTheIni)
{
    const QByteArray settings = "[Settings]\nDatabaseLocation=Local\nDatabaseReadOnly=Yes\n";
    const QString ini = root.filePath("current/Kestrelview.ini");
    const QString local = root.filePath("current") + "/Local/";
    const QString fallback = folders.commonAppData + "Database/";
    // padded fills up to exactly size bytes with ';' after the last newline, one extra line that
    // matches no key, so only the size differs between rows.
    const auto padded = [&settings](qint64 size) { return settings + QByteArray(size - settings.size(), ';'); };
    // 1 << 20 is 1 048 576 bytes: exactly that size is still read, one byte more falls back to the
    // defaults. A link to a small regular file counts as that file.
    const struct {
        const char* name;
        std::function<void()> make;
        QString directory;
        bool readOnly;
    } cases[] = {
        {"a file of 1 MiB", [&] { writeFile(root, "current/Kestrelview.ini", padded(1 << 20)); }, local, true},
        {"a link to a small file", [&] { QFile::link(writeFile(root, "real.ini", settings), ini); }, local, true},
        {"a file one byte over 1 MiB", [&] { writeFile(root, "current/Kestrelview.ini", padded((1 << 20) + 1)); },
         fallback, false},
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0); }, fallback,
         false},
        {"a device without end", [&] { QFile::link("/dev/zero", ini); }, fallback, false},
        {"a directory", [&] { QDir().mkpath(ini); }, fallback, false},
    };
    for (const auto& c : cases) {
        // Both removals run because the previous row may have left a file, a link, a FIFO or a
        // directory at that path.
        QFile::remove(ini);
        QDir(ini).removeRecursively();
        c.make();
        const DatabaseLocation loc = resolveDatabaseLocation(folders);
        EXPECT_EQ(loc.directory, c.directory) << c.name;
        EXPECT_EQ(loc.readOnly, c.readOnly) << c.name;
    }
}

TEST(CommandLine, SwitchesAreUpperCasedAndFoundAnywhere)
{
    // The rows show that -s or /s sets noSplash and -r or /r sets resetPositions in either case
    // and any position, that x is ignored, and that reset sets showClearDatabase whatever its
    // case.
    const struct {
        QStringList params;
        bool reset, noSplash, clear;
    } cases[] = {
        {{}, false, false, false},
        {{"-s"}, false, true, false},
        {{"x", "/S", "/r"}, true, true, false},
        {{"reset"}, false, false, true},
        {{"-R", "Reset"}, true, false, false},  // "Reset" counts only first
        {{"RESET", "-r"}, true, false, true},
    };
    for (const auto& c : cases) {
        const CommandLineSwitches s = parseCommandLine(c.params);
        EXPECT_EQ(s.resetPositions, c.reset) << c.params.join(' ').toStdString();
        EXPECT_EQ(s.noSplash, c.noSplash) << c.params.join(' ').toStdString();
        EXPECT_EQ(s.showClearDatabase, c.clear) << c.params.join(' ').toStdString();
    }
}

TEST(StartupChecks, EngineVersionAndDirectoryLength)
{
    // The requirement and anything above it give no message, anything below gives one text naming
    // the lowest accepted release, the same for 0 and 1; the last check asserts that the linked
    // SQLite library passes.
    EXPECT_TRUE(engineCheckMessage(3040001).isEmpty());
    EXPECT_TRUE(engineCheckMessage(kRequiredSqliteVersion).isEmpty());
    EXPECT_EQ(engineCheckMessage(3034999), "This Application Requires SQLite 3.35.0 Or Higher To Be Installed");
    EXPECT_EQ(engineCheckMessage(0), engineCheckMessage(1));
    EXPECT_TRUE(engineCheckMessage(sqliteVersionNumber()).isEmpty());

    // The limit itself passes and one byte more does not; ASCII letters are one byte each.
    EXPECT_FALSE(databaseDirectoryTooLong(QString(kMaxDatabaseDirectoryBytes, 'a')));
    EXPECT_TRUE(databaseDirectoryTooLong(QString(kMaxDatabaseDirectoryBytes + 1, 'a')));
    // Bytes count, not characters: 300 two-byte letters are too long.
    EXPECT_TRUE(databaseDirectoryTooLong(QString(300, QChar(0x00E9))));
    EXPECT_TRUE(maximumLengthMessage().contains(QString::number(kMaxDatabaseDirectoryBytes)));
}
