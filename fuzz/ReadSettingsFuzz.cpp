// The Kestrelview.ini reader on any file: it must read every line without
// a line break left in it, and a value it returns must
// be the rest of a line of the section that starts with the key.
#include "FuzzCheck.h"

#include "app/ReadSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

// The reader takes a file name: each input is written to this file first.
QString inputFile()
{
    // Kept to the very end: the exit handler that removes the file needs it.
    static const QString* const file = new QString(
        QDir::temp().filePath(QStringLiteral("kv-fuzz-%1.ini").arg(QCoreApplication::applicationPid())));
    return *file;
}

void removeInputFile() { QFile::remove(inputFile()); }

// No line of the file holds a line break, and no value can either: the
// default that tells "not found" apart.
const QString kNotFound = QStringLiteral("\n");

// The value read for a key is the rest of a line of the section whose
// beginning is the key, letter case ignored.
bool isValueOfSectionLine(const kv::app::TReadSettings& settings, const QString& key, const QString& value)
{
    for (const QString& line : settings.sectionLines())
        if (line.size() == key.size() + value.size() && line.endsWith(value)
            && line.left(key.size()).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void checkSection(kv::app::TReadSettings& settings, const QString& section)
{
    // The first lines of the section give keys that must be found: up to
    // and including the "=", or the first half of a line without one.
    const QString found = settings.ReadString(section, QStringLiteral("\x01no such key="), kNotFound);
    FUZZ_CHECK(found == kNotFound || isValueOfSectionLine(settings, QStringLiteral("\x01no such key="), found));
    const QStringList lines = settings.sectionLines();
    for (qsizetype i = 0; i < lines.size() && i < 8; ++i) {
        const QString& line = lines[i];
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals >= 0 ? line.left(equals + 1) : line.left(line.size() / 2);
        const QString value = settings.ReadString(section, key, kNotFound);
        FUZZ_CHECK(value != kNotFound);
        FUZZ_CHECK(isValueOfSectionLine(settings, key, value));
        settings.ReadBool(section, key, false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(removeInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(inputFile());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    kv::app::TReadSettings settings(inputFile());
    for (const QString& line : settings.allLines())
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));
    // The sections the file names (a few), and one it does not.
    int sections = 0;
    for (const QString& line : settings.allLines()) {
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        checkSection(settings, line);
        if (++sections == 4)
            break;
    }
    checkSection(settings, QStringLiteral("Settings"));
    return 0;
}
