/*
 * Turns records into text lines and back in three layouts: fixed length, comma delimited and tab
 * delimited. DataRecords groups the physical lines into records, joining comma-delimited lines
 * whose quoted field spans a line break. SplitDelimitedLine, ReadLineField and LineColumnCount
 * read fields from one record, and AppendValue writes one field onto a line. A layout's value is
 * also its index in TextLayoutNames, so TextLayoutName and TextLayoutFromName both depend on the
 * order of that list.
 */
#include "reference/TextLayouts.h"

#include <algorithm>

namespace kv::reference {

namespace {

const QChar kQuote(u'"');
const QChar kComma(u',');
const QChar kTab(u'\t');

// Splits at separators outside double quotes (commas only) or at every
// separator (tabs), keeping the raw field texts.
QStringList splitRaw(const QString& line, QChar separator, bool quotes)
{
    // A quote flips `inside` each time it appears, so a doubled quote flips it twice and leaves it
    // unchanged; `a,"b,c",d` gives `a`, `"b,c"` and `d`.
    QStringList fields;
    bool inside = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quotes && c == kQuote)
            inside = !inside;
        else if (c == separator && !inside) {
            fields << line.mid(start, i - start);
            start = i + 1;
        }
    }
    // The last field is always added, so an empty line gives one empty field and a trailing
    // separator gives a trailing empty field.
    fields << line.mid(start);
    return fields;
}

QString unquoted(const QString& raw)
{
    // The field is trimmed before the quote test, so spaces around a quoted field are dropped
    // along with its quotes.
    QString field = raw.trimmed();
    // A wrapped field loses its outer quotes and has its doubled quotes collapsed: `"say ""hi"""`
    // becomes `say "hi"`.
    if (field.size() >= 2 && field.startsWith(kQuote) && field.endsWith(kQuote))
        return field.mid(1, field.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    // An unmatched quote at either end is dropped on its own; a field of a single `"` becomes
    // empty.
    if (field.startsWith(kQuote))
        field.remove(0, 1);
    if (field.endsWith(kQuote))
        field.chop(1);
    return field;
}

QString withoutBreaks(const QString& value, bool tabsToo)
{
    // The value is returned as is when there is nothing to replace.
    bool clean = true;
    for (const QChar c : value)
        if (c == u'\r' || c == u'\n' || (tabsToo && c == kTab)) {
            clean = false;
            break;
        }
    if (clean)
        return value;
    QString out = value;
    // Each CR or LF (and each tab, when tabsToo is set) becomes one space, so `a\r\nb` becomes `a
    // b`; the value then can't split a line, or a tab-delimited field.
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || (tabsToo && c == kTab))
            c = u' ';
    return out;
}

// Whether a comma-delimited line, read on from inside a quoted field or
// from the start of a field, ends inside a quoted field.
bool endsInsideQuotes(const QString& line, bool inside)
{
    // A quote opens a field only at the field's start, with leading spaces skipped, so `5" pipe`
    // does not open one.
    bool fieldStart = !inside;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (inside) {
            if (c == kQuote) {
                if (i + 1 < n && line.at(i + 1) == kQuote)
                    ++i;  // a doubled quote stands for one quote
                else
                    inside = false;
            }
        } else if (c == kComma) {
            fieldStart = true;
        } else if (c == kQuote && fieldStart) {
            inside = true;
            fieldStart = false;
        } else if (c != u' ') {
            fieldStart = false;
        }
    }
    return inside;
}

}  // namespace

QStringList DataRecords(const QStringList& lines, int linesToSkip, TextLayout layout, QList<int>* lineNumbers)
{
    QStringList records;
    const int count = static_cast<int>(lines.size());
    // The skip is clamped to the list, so skipping 5 of 3 lines yields no records, and a negative
    // skip reads from the first line.
    const int first = std::clamp(linesToSkip, 0, count);
    if (lineNumbers)
        lineNumbers->clear();
    for (int i = first; i < count;) {
        int end = i;  // the record's last line
        if (layout == TextLayout::CommaDelimited) {
            // `1,"first` ends inside quotes, so the next line, `second",x`, is read on with inside
            // set; its quote closes the field and the record covers both lines.
            bool inside = endsInsideQuotes(lines.at(i), false);
            while (inside && end + 1 < count)
                inside = endsInsideQuotes(lines.at(++end), true);
            if (inside)
                end = i;  // never closed: a stray quote, not a line break in a field
        }
        // The lines of a record that spans several lines are joined with '\n', the break the
        // quoted field held.
        records << (end == i ? lines.at(i) : lines.mid(i, end - i + 1).join(u'\n'));
        if (lineNumbers)
            lineNumbers->append(i + 1);
        // A record with an unclosed quote only covers line i, so the scan goes on at the very next
        // line.
        i = end + 1;
    }
    return records;
}

QStringList TextLayoutNames()
{
    return {QStringLiteral("ASCII Fixed Length"), QStringLiteral("ASCII Coma Delimited"),
            QStringLiteral("ASCII Tab Delimited")};
}

QString TextLayoutName(TextLayout layout) { return TextLayoutNames().at(static_cast<int>(layout)); }

std::optional<TextLayout> TextLayoutFromName(const QString& name)
{
    const int i = static_cast<int>(TextLayoutNames().indexOf(name));
    if (i < 0)
        return std::nullopt;
    return static_cast<TextLayout>(i);
}

void AppendValue(QString& line, TextLayout layout, const QString& value, int width, bool quoted, bool first)
{
    switch (layout) {
    case TextLayout::FixedLength: {
        const QString v = withoutBreaks(value, false);
        line += v;
        // Only shorter values are padded with spaces; a longer value is appended whole, not cut to
        // width. Fixed-length values are not trimmed.
        if (v.size() < width)
            line += QString(width - v.size(), u' ');
        return;
    }
    case TextLayout::CommaDelimited: {
        if (!first)
            line += kComma;
        const QString v = withoutBreaks(value, false).trimmed();
        // The value is quoted when asked, or when it holds a comma or a quote, and its quotes are
        // doubled: `5" x` is written as `"5"" x"`, which unquoted reads back.
        if (quoted || v.contains(kComma) || v.contains(kQuote)) {
            line += kQuote;
            line += QString(v).replace(QStringLiteral("\""), QStringLiteral("\"\""));
            line += kQuote;
        } else {
            line += v;
        }
        return;
    }
    case TextLayout::TabDelimited:
        if (!first)
            line += kTab;
        // Tab-delimited values are never quoted; their tabs and breaks become spaces instead.
        line += withoutBreaks(value, true).trimmed();
        return;
    }
}

QStringList SplitDelimitedLine(const QString& line, TextLayout layout)
{
    switch (layout) {
    case TextLayout::CommaDelimited: {
        QStringList fields = splitRaw(line, kComma, true);
        for (QString& f : fields)
            f = unquoted(f);
        return fields;
    }
    case TextLayout::TabDelimited: return splitRaw(line, kTab, false);
    case TextLayout::FixedLength: break;
    }
    // Fixed-length lines have no separators, so they split into an empty list.
    return {};
}

QString ReadLineField(const QString& line, TextLayout layout, int n, const FixedColumnTable& columns)
{
    if (layout == TextLayout::FixedLength)
        return columns.field(line, n);
    const QStringList fields = SplitDelimitedLine(line, layout);
    // n is 1-based; a field beyond the line, or n below 1, reads as an empty string.
    return n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
}

int LineColumnCount(const QString& line, TextLayout layout, const FixedColumnTable& columns)
{
    if (layout == TextLayout::FixedLength)
        return columns.count;
    // Counts the raw fields, with quotes honoured for commas, without unquoting them.
    const QStringList raw = splitRaw(line, layout == TextLayout::CommaDelimited ? kComma : kTab,
                                     layout == TextLayout::CommaDelimited);
    int count = static_cast<int>(raw.size());
    // One trailing empty field is not counted: `a,b,` counts 2. An empty line counts 1.
    if (count > 1 && raw.last().isEmpty())
        --count;
    return count;
}

}  // namespace kv::reference
