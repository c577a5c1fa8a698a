/*
 * Builds what the Import window shows of a file. ReadTextFileLines reads it; an unreadable, binary
 * or empty file ends with a note, and a missing file or unknown layout name ends with nothing
 * loaded. For the fixed-length layout, the column analysis of the lines after the skip gives both
 * the column count and the cuts for each shown line. Delimited lines are split one by one. Every
 * row is trimmed or padded to the column count taken from the first data record.
 */
#include "reference/ImportPreview.h"

#include "reference/TextFiles.h"
#include "reference/TextLayouts.h"

#include <algorithm>

namespace kv::reference {

ImportPreview BuildImportPreview(const QString& fileName, const QString& layoutName, int linesToSkip)
{
    ImportPreview preview;
    const TextFileLines file = ReadTextFileLines(fileName);
    switch (file.status) {
    case TextFileLines::Status::Missing: return preview;
    case TextFileLines::Status::Unreadable: preview.note = QStringLiteral("The file cannot be opened."); return preview;
    case TextFileLines::Status::Binary: preview.note = QStringLiteral("This is not a text file."); return preview;
    case TextFileLines::Status::Ok: break;
    }
    if (file.lines.isEmpty()) {
        preview.note = QStringLiteral("The file is empty.");
        return preview;
    }
    // Set before the layout check, so an unknown layout name still reports a usable file, but with
    // nothing loaded and no note.
    preview.fileUsable = true;
    const std::optional<TextLayout> layout = TextLayoutFromName(layoutName);
    if (!layout)
        return preview;
    // A negative count skips nothing, and a count past the end skips every line. For example, 5
    // lines with 9 to skip gives 5, which leads to the note below.
    const qsizetype skip = std::clamp<qsizetype>(linesToSkip, 0, file.lines.size());
    if (skip == file.lines.size()) {
        preview.note = QStringLiteral("There are no lines after the lines to skip.");
        return preview;
    }
    if (*layout == TextLayout::FixedLength)
        preview.fixedColumns = AnalyseFixedColumns(file.lines, static_cast<int>(skip));
    const QStringList records = DataRecords(file.lines, static_cast<int>(skip), *layout);
    const int found = LineColumnCount(records.first(), *layout, preview.fixedColumns);
    // For example, 130 columns found gives 100 columns and the note. The analysis's moreColumns
    // flag gives the note even when the first record has 100 or fewer.
    preview.columnCount = std::min(found, ImportPreview::kMaxColumns);
    if (found > ImportPreview::kMaxColumns || preview.fixedColumns.moreColumns)
        preview.note = QStringLiteral("The file has more columns than can be imported; only the first %1 are shown.")
                           .arg(preview.columnCount);
    preview.loaded = true;
    const qsizetype end = std::min<qsizetype>(records.size(), ImportPreview::kLines);
    for (qsizetype i = 0; i < end; ++i) {
        const QString& line = records.at(i);
        QStringList cells;
        cells.reserve(preview.columnCount);
        if (*layout == TextLayout::FixedLength) {
            for (int c = 1; c <= preview.columnCount; ++c)
                cells << preview.fixedColumns.field(line, c);
        } else {
            // Extra fields are dropped and short lines padded with empty texts. For example, 3
            // fields with columnCount 5 give the 3 texts and 2 empty ones, so each row holds
            // exactly columnCount cells.
            cells = SplitDelimitedLine(line, *layout).mid(0, preview.columnCount);
            while (cells.size() < preview.columnCount)
                cells << QString();
        }
        preview.rows << cells;
    }
    return preview;
}

}  // namespace kv::reference
