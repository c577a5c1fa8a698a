// The text import on any file: the encodings, the line splitting, the
// three layouts, the column analysis of fixed-length files, the preview
// the Import window shows and the values of each line as the import reads
// them. The input's first two bytes choose the layout, the lines to skip
// and the date format; the rest is the file's contents.
// What must hold: a file is either refused with a note or previewed whole
// (every row with the promised number of cells); the fixed-length columns
// are in order, inside the last line and do not overlap; a line's values
// are read whole or refused with a message, never half; values written in
// a delimited layout read back as written.
#include "FuzzCheck.h"

#include "common/DateText.h"
#include "reference/FieldSpecs.h"
#include "reference/FixedColumns.h"
#include "reference/ImportData.h"
#include "reference/ImportPreview.h"
#include "reference/TextFiles.h"
#include "reference/TextLayouts.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kv::reference;

// The fields read from each line: one of each type the import knows, a
// text field narrower than the values a file may hold, and the key.
const QStringList kChosenFields = {
    QStringLiteral("Name\tPersonDescription\tRequired\tText\t1\t0"),
    QStringLiteral("Birthday\tBirthdate\tNot Required\tDate\t2\t0"),
    QStringLiteral("Group\tGroupType\tNot Required\tInteger\t3\t0"),
    QStringLiteral("Zip\tZipCode\tNot Required\tText\t4\t0"),
    QStringLiteral("Flag\tCity\tNot Required\tBoolean\t5\t0"),
};
const QString kTable = QStringLiteral("Person.db");
const QString kKey = QStringLiteral("PersonDescription");

QString fileFor(const QByteArray& contents)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("import.txt"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(contents) == contents.size());
    return path;
}

void checkDecoding(const QByteArray& contents)
{
    TextEncoding encoding = TextEncoding::Utf8;
    const QString text = DecodeTextBytes(contents, &encoding);
    switch (encoding) {
    case TextEncoding::Utf8: {
        // Valid UTF-8 only, so it encodes back to the same bytes (a
        // second byte order mark may be dropped as well).
        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray body = contents.startsWith(bom) ? contents.mid(3) : contents;
        FUZZ_CHECK(text.toUtf8() == body || bom + text.toUtf8() == body);
        break;
    }
    case TextEncoding::Windows1252:
        FUZZ_CHECK(text.size() == contents.size() - (contents.startsWith("\xEF\xBB\xBF") ? 3 : 0));
        break;
    case TextEncoding::Utf16: FUZZ_CHECK(text.size() <= (contents.size() - 2) / 2 + 1); break;
    }
    const QStringList lines = SplitTextLines(text);
    qsizetype characters = 0;
    for (const QString& line : lines) {
        FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));
        characters += line.size();
    }
    FUZZ_CHECK(characters <= text.size());
}

void checkColumns(const FixedColumnTable& table, const QStringList& lines)
{
    FUZZ_CHECK(table.count >= 0 && table.count < FixedColumnTable::kMaxColumns);
    const qsizetype lastLength = lines.isEmpty() ? 0 : lines.last().size();
    int previousEnd = 0;
    for (int n = 1; n <= table.count; ++n) {
        const FixedColumn c = table.column(n);
        FUZZ_CHECK(c.start > previousEnd);
        FUZZ_CHECK(c.start <= c.end);
        FUZZ_CHECK(c.start <= lastLength);
        previousEnd = c.end;
    }
}

void checkPreview(const ImportPreview& preview, TextLayout layout, const QStringList& records)
{
    if (!preview.loaded) {
        FUZZ_CHECK(preview.rows.isEmpty());
        return;
    }
    FUZZ_CHECK(preview.fileUsable);
    FUZZ_CHECK(preview.columnCount >= 0 && preview.columnCount <= ImportPreview::kMaxColumns);
    FUZZ_CHECK(preview.rows.size() == std::min<qsizetype>(records.size(), ImportPreview::kLines));
    for (qsizetype i = 0; i < preview.rows.size(); ++i) {
        const QStringList& row = preview.rows.at(i);
        FUZZ_CHECK(row.size() == preview.columnCount);
        for (int n = 1; n <= preview.columnCount; ++n)
            FUZZ_CHECK(row.at(n - 1) == ReadLineField(records.at(i), layout, n, preview.fixedColumns));
    }
}

// Reads each record's chosen values: whole, or refused with a message.
void checkImportLines(const QStringList& records, TextLayout layout, const QString& dateFormat,
                      const FixedColumnTable& columns)
{
    const QList<ImportFieldSpec> fields = parseImportSpecs(kChosenFields);
    for (const QString& record : records.mid(0, ImportPreview::kLines)) {
        ImportLine line;
        try {
            line = ReadImportLine(fields, record, kTable, dateFormat, layout, kKey, columns);
        } catch (const ImportValueError& e) {
            FUZZ_CHECK(e.message(1).startsWith(QStringLiteral("Error: Line 1: ")));
            continue;
        }
        FUZZ_CHECK(line.values.size() <= fields.size());
        for (const ImportValue& v : line.values) {
            FUZZ_CHECK(!v.text.isEmpty());
            FUZZ_CHECK(v.text == v.text.trimmed());
            if (v.field == QLatin1String("Birthdate"))
                FUZZ_CHECK(kv::common::ReadShortDateText(v.text).isValid());
            else if (v.field == QLatin1String("GroupType")) {
                bool ok = false;
                v.text.toLongLong(&ok);
                FUZZ_CHECK(ok);
            } else if (v.field == QLatin1String("City"))
                FUZZ_CHECK(v.text == QLatin1String("0") || v.text == QLatin1String("1"));
            else if (v.field == QLatin1String("ZipCode"))
                FUZZ_CHECK(v.text.size() <= 10);
            else if (v.field == QLatin1String("PersonDescription"))
                FUZZ_CHECK(v.text.size() <= 50 && v.text == line.keyValue);
        }
        const QString statement = UpdateStatementFor(line, kTable, kKey);
        FUZZ_CHECK(statement.isEmpty() == line.skipped());
    }
}

// The values of each row written as a line of the layout read back as the
// values written: trimmed, with line breaks (and tabs) as blanks.
void checkRoundTrip(const ImportPreview& preview, TextLayout layout, bool quoted)
{
    if (layout == TextLayout::FixedLength)
        return;
    QStringList written;
    for (const QStringList& row : preview.rows) {
        QString line;
        for (qsizetype n = 0; n < row.size(); ++n)
            AppendValue(line, layout, row.at(n), 0, quoted, n == 0);
        written << line;
    }
    FUZZ_CHECK(DataRecords(written, 0, layout) == written);
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QStringList& row = preview.rows.at(i);
        if (row.isEmpty())
            continue;
        const QStringList back = SplitDelimitedLine(written.at(i), layout);
        FUZZ_CHECK(back.size() == row.size());
        for (qsizetype n = 0; n < row.size(); ++n) {
            QString expected = row.at(n);
            for (QChar& c : expected)
                if (c == u'\r' || c == u'\n' || (layout == TextLayout::TabDelimited && c == u'\t'))
                    c = u' ';
            FUZZ_CHECK(back.at(n) == expected.trimmed());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_text_import";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    if (size < 2)
        return 0;
    const TextLayout layout = static_cast<TextLayout>(data[0] % 3);
    const bool quoted = data[0] & 0x80;
    const int linesToSkip = data[1] & 0x03;
    const QStringList formats = kv::common::DateFormatNames();
    const QString dateFormat = formats.value((data[1] >> 2) % (formats.size() + 1));
    const QByteArray contents(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    checkDecoding(contents);
    const QString path = fileFor(contents);
    const TextFileLines file = ReadTextFileLines(path);
    const ImportPreview preview = BuildImportPreview(path, TextLayoutName(layout), linesToSkip);
    if (file.status != TextFileLines::Status::Ok) {
        FUZZ_CHECK(file.status == TextFileLines::Status::Binary);
        FUZZ_CHECK(!preview.loaded && !preview.note.isEmpty());
        return 0;
    }
    if (file.lines.size() <= linesToSkip) {
        FUZZ_CHECK(!preview.loaded && !preview.note.isEmpty());
        return 0;
    }
    const QStringList records = DataRecords(file.lines, linesToSkip, layout);
    FUZZ_CHECK(!records.isEmpty());
    FUZZ_CHECK(preview.loaded);
    if (layout == TextLayout::FixedLength) {
        checkColumns(preview.fixedColumns, file.lines);
        FUZZ_CHECK(preview.columnCount == preview.fixedColumns.count);
    }
    checkPreview(preview, layout, records);
    checkImportLines(records, layout, dateFormat, preview.fixedColumns);
    checkRoundTrip(preview, layout, quoted);
    return 0;
}
