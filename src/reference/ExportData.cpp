/*
 * Writes query rows to a text file in a chosen layout, and builds and runs the SQL behind the
 * picture export and the picture-summary export. Every public export ends in exportRows. It
 * resolves the chosen field specs against the query once, writes an optional header, then walks
 * the query from its current row to eof, formatting each value by its spec. The picture variants
 * add a row filter that checks the PictureID and RatingID columns against the data form's search
 * result and permitted ratings. RunPictureExport and RunSummaryExport build a statement, run it on
 * dm.PersonQuery (closed again on return) and pass it to ExportPicturesToFile.
 */
#include "reference/ExportData.h"

#include "common/DateText.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/EngineError.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "reference/FieldSpecs.h"
#include "reference/TextFiles.h"
#include "reference/TextLayouts.h"
#include "reference/TransferProgress.h"

#include <functional>
#include <vector>

namespace kv::reference {

using data::FieldType;
using data::Query;

namespace {

// Source format for every date conversion in this file, and the target used when the requested
// format name is not one of DateFormatNames.
const QString kProgramDateFormat = QStringLiteral("MM-DD-YYYY");

// The column of a result field, looked up once for all rows. A field the
// query lacks raises the engine's own error.
int columnOf(const Query& query, const QString& field)
{
    // Matching ignores case, so a spec naming "pictureid" finds a "PictureID" column; the first
    // match wins.
    const QStringList names = query.fieldNames();
    for (int c = 0; c < names.size(); ++c)
        if (names[c].compare(field, Qt::CaseInsensitive) == 0)
            return c;
    // Asking the engine for the missing field lets it raise its own message; the explicit throw
    // below runs only if this call returns normally.
    query.fieldValue(field);
    throw data::EngineError(QStringLiteral("Field '%1' not found.").arg(field));
}

// One output column: the parsed spec, the query column index found by columnOf, and the engine's
// field type, which decides whether logical values become True/False. exportRows overwrites the
// defaults before any use.
struct ExportColumn {
    ExportFieldSpec spec;
    int column = -1;
    FieldType type = FieldType::Memo;
};

// Formats one cell. Null or invalid values become empty text. For a Date spec, a value that does
// not read as a date is written as its plain text rather than dropped. The Logical check uses the
// engine's field type, not the spec's type text.
QString exportText(const QVariant& value, const ExportColumn& c, const QString& dateFormat)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (c.spec.isDate()) {
        const QDate date = data::valueDate(value);
        if (!date.isValid())
            return data::valueText(value);
        // The date's short text is read in the program format and rewritten in the chosen format.
        return common::ConvertDateText(kProgramDateFormat, dateFormat, common::ShortDateText(date));
    }
    if (c.type == FieldType::Logical)
        return data::valueBool(value, false) ? QStringLiteral("True") : QStringLiteral("False");
    return data::valueText(value);
}

using RowFilter = std::function<bool(const Query&)>;

// Shared body of both exports. It shows a message and returns false when the layout is unknown,
// the file cannot be created, an engine error occurs while resolving columns or reading rows, or
// the commit fails. When accept is set, rejected rows are not written but still step the gauge.
bool exportRows(Query& query, const QString& layoutName, const QString& dateFormatName, bool header,
                const QStringList& chosenSpecs, const QString& fileName, TransferProgress* progress,
                const RowFilter& accept)
{
    // The layout is checked before the writer exists, so an unknown layout never touches fileName.
    const std::optional<TextLayout> layout = TextLayoutFromName(layoutName);
    if (!layout) {
        common::showError(common::FormatMessage(QStringLiteral("Error: Unknown Export Format %s%!"), layoutName));
        return false;
    }
    // Without a known date format, dates are written as the program writes them.
    const QString dateFormat = common::DateFormatNames().contains(dateFormatName) ? dateFormatName : kProgramDateFormat;

    // Output is finalised only by commit below; every earlier return leaves it uncommitted.
    TextFileWriter writer(fileName);
    if (!writer.open()) {
        common::showError(common::FormatMessage(QStringLiteral("Error: Could Not Create Export File %s%!"), fileName)
                          + QLatin1Char('\r') + writer.errorString());
        return false;
    }
    try {
        std::vector<ExportColumn> columns;
        // All columns are resolved before the header, so an unknown result field stops the export
        // before anything is written.
        for (const QString& text : chosenSpecs) {
            ExportColumn c;
            c.spec = ExportFieldSpec::parse(text);
            c.column = columnOf(query, c.spec.resultField);
            // The type is asked for under the query's own spelling of the name, because the spec's
            // result field may differ in case.
            c.type = query.fieldType(query.fieldNames().at(c.column));
            columns.push_back(c);
        }
        // The gauge covers the query's whole record count, even though writing starts at the
        // current row and filtered rows are included.
        ProgressRun run(progress, QStringLiteral("Please Wait: Exporting Data"), query.recordCount());
        QString line;
        if (header) {
            for (size_t i = 0; i < columns.size(); ++i)
                AppendValue(line, *layout, columns[i].spec.label, columns[i].spec.width, true, i == 0);
            writer.writeLine(line);
        }
        // Writing starts at the query's current row; the callers position it with first()
        // beforehand.
        for (; !query.eof(); query.next()) {
            run.step();
            if (accept && !accept(query))
                continue;
            // One buffer is reused for every row, so it must be emptied before each row is
            // appended.
            line.clear();
            for (size_t i = 0; i < columns.size(); ++i) {
                const ExportColumn& c = columns[i];
                // Integer specs pass false here, which is what leaves their values unquoted in the
                // written line.
                AppendValue(line, *layout, exportText(query.value(c.column), c, dateFormat), c.spec.width,
                            !c.spec.isInteger(), i == 0);
            }
            writer.writeLine(line);
        }
    } catch (const data::EngineError& e) {
        common::showError(e.message());
        return false;
    }
    if (!writer.commit()) {
        common::showError(common::FormatMessage(QStringLiteral("Error: Could Not Write Export File %s%!"), fileName)
                          + QLatin1Char('\r') + writer.errorString());
        return false;
    }
    // Reached only after a successful commit.
    common::showInformation(
        common::FormatMessage(QStringLiteral("Export Compleated; Data Exported To: %s%"), fileName));
    return true;
}

}  // namespace

bool ExportDataSetToFile(Query& query, const QString& layout, const QString& dateFormat, bool header,
                         const QStringList& chosenSpecs, const QString& fileName, TransferProgress* progress)
{
    // An empty RowFilter makes exportRows write every row from the current one on.
    return exportRows(query, layout, dateFormat, header, chosenSpecs, fileName, progress, {});
}

bool ExportPicturesToFile(const data::TProgramDataForm& dm, Query& query, const QString& layout,
                          const QString& dateFormat, bool header, const QStringList& chosenSpecs,
                          const QString& fileName, TransferProgress* progress)
{
    int pictureColumn = -1;
    int ratingColumn = -1;
    try {
        // Both ID columns are resolved up front because the filter reads them by index on every
        // row. A missing one shows the engine error before any file is created.
        pictureColumn = columnOf(query, QStringLiteral("PictureID"));
        ratingColumn = columnOf(query, QStringLiteral("RatingID"));
    } catch (const data::EngineError& e) {
        common::showError(e.message());
        return false;
    }
    // Captures dm by reference, so each row sees ShowSearchResult and the lists as they are at
    // that moment. A Null PictureID is looked up as "-1", and a Null RatingID reads as -1 through
    // valueInteger's default. Such rows therefore pass only if those lists hold -1.
    const RowFilter accept = [&dm, pictureColumn, ratingColumn](const Query& q) {
        if (dm.ShowSearchResult) {
            const QVariant picture = q.value(pictureColumn);
            const bool hasPicture = picture.isValid() && !picture.isNull();
            if (!dm.SearchResult.contains(hasPicture ? data::valueText(picture) : QStringLiteral("-1")))
                return false;
        }
        return dm.PermittedRatings.contains(data::valueInteger(q.value(ratingColumn), -1));
    };
    return exportRows(query, layout, dateFormat, header, chosenSpecs, fileName, progress, accept);
}

QString PictureExportSelectList(const QString& windowSelectList)
{
    QString list = windowSelectList;
    // This is a plain substring test: any mention, such as "PI.PictureID" or a longer name
    // containing it, counts as present. For example, "PI.FileName" becomes "PI.FileName,
    // PI.PictureID, PI.RatingID".
    if (!list.contains(QLatin1String("PictureID")))
        list += QStringLiteral(", PI.PictureID");
    if (!list.contains(QLatin1String("RatingID")))
        list += QStringLiteral(", PI.RatingID");
    return list;
}

QStringList PictureExportStatement(const QString& selectList)
{
    // Each element is one SQL line, added in order. DISTINCT collapses the duplicates that the
    // album and people link joins create. SummaryExportStatement reuses the first 16 lines,
    // through the storage location join, so adding lines before that point changes what it
    // receives.
    return {
        QStringLiteral("Select DISTINCT ") + selectList,
        QStringLiteral("From \"PictureInfo.db\" PI"),
        QStringLiteral("LEFT OUTER JOIN \"Place.db\" PL"),
        QStringLiteral("ON (PI.PlaceID = PL.PlaceID)"),
        QStringLiteral("LEFT OUTER JOIN \"Catagory.db\" C"),
        QStringLiteral("ON (PI.CatagoryID = C.CatagoryID)"),
        QStringLiteral("LEFT OUTER JOIN \"SubCatagory.db\" SC"),
        QStringLiteral("ON (PI.SubCatagoryID = SC.SubCatagoryID)"),
        QStringLiteral("LEFT OUTER JOIN \"Person.db\" PH"),
        QStringLiteral("ON (PI.PhotograherID = PH.PersonID)"),
        QStringLiteral("LEFT OUTER JOIN \"Rating.db\" R"),
        QStringLiteral("ON (PI.RatingID = R.RatingID)"),
        QStringLiteral("LEFT OUTER JOIN \"MediaType.db\" M"),
        QStringLiteral("ON (PI.MediaTypeID = M.MediaTypeID)"),
        QStringLiteral("LEFT OUTER JOIN \"StorageLocation.db\" SL"),
        QStringLiteral("ON (PI.StorageLocationID = SL.StorageLocationID)"),
        QStringLiteral("LEFT OUTER JOIN \"AlbumList.db\" AL"),
        QStringLiteral("ON (PI.PictureID = AL.AlbumPictureID)"),
        QStringLiteral("LEFT OUTER JOIN \"Album.db\" A"),
        QStringLiteral("ON (AL.AlbumID = A.AlbumID)"),
        QStringLiteral("LEFT OUTER JOIN \"PicturePeople.db\" PP"),
        QStringLiteral("ON (PI.PictureID = PP.PictureID)"),
        QStringLiteral("LEFT OUTER JOIN \"Person.db\" P"),
        QStringLiteral("ON (PP.PersonID = P.PersonID)"),
        QStringLiteral("LEFT OUTER JOIN \"PersonGroup.db\" PG"),
        QStringLiteral("ON (P.GroupType = PG.PersonGroupID)"),
    };
}

namespace {

// Runs the statement on dm.PersonQuery and exports its rows; the rows are
// let go afterwards.
bool runPictureStatement(data::TProgramDataForm& dm, const QStringList& statement, const QString& layout,
                         const QString& dateFormat, bool header, const QStringList& chosenSpecs,
                         const QString& fileName, TransferProgress* progress)
{
    // Reuses the form's shared PersonQuery; any SQL it held before is discarded.
    Query& query = dm.PersonQuery;
    // Closes the query on every way out of this function, including after the export itself
    // returns.
    struct Release {
        Query& query;
        ~Release() { query.close(); }
    } release{query};
    try {
        // The query is closed before its SQL is replaced.
        query.close();
        query.clearSql();
        for (const QString& line : statement)
            query.addLine(line);
        query.open();
        // Positions the query on its first row, where exportRows starts writing.
        query.first();
        // An empty result is reported before the writer is created, so no file is made.
        if (query.isEmpty()) {
            common::showError(QStringLiteral("Error: No Records Found To Export!"));
            return false;
        }
    } catch (const data::EngineError& e) {
        common::showError(e.message());
        return false;
    }
    return ExportPicturesToFile(dm, query, layout, dateFormat, header, chosenSpecs, fileName, progress);
}

}  // namespace

bool RunPictureExport(data::TProgramDataForm& dm, const QString& windowSelectList, const QString& layout,
                      const QString& dateFormat, bool header, const QStringList& chosenSpecs, const QString& fileName,
                      TransferProgress* progress)
{
    // The found pictures are shown only while the export runs.
    struct Restore {
        data::TProgramDataForm& dm;
        // Clears the flag on every return path, including the early error returns.
        ~Restore() { dm.ShowSearchResult = false; }
    } restore{dm};
    // Set before the statement runs so that the export filter tests each row against
    // dm.SearchResult.
    dm.ShowSearchResult = true;
    return runPictureStatement(dm, PictureExportStatement(PictureExportSelectList(windowSelectList)), layout,
                               dateFormat, header, chosenSpecs, fileName, progress);
}

QStringList SummaryExportSpecs()
{
    // Same result fields as the first sixteen picture specs, with shorter labels. Here the
    // photographer is read as PersonDescription without an alias, because this statement has no P
    // join that would repeat that name.
    return {
        QStringLiteral("Picture ID\t10\tPI.PictureID\tPictureID\tInteger"),
        QStringLiteral("Description\t50\tPI.PictureDescription\tPictureDescription\tText"),
        QStringLiteral("Date Taken\t50\tPI.DateTaken\tDateTaken\tDate"),
        QStringLiteral("Place\t50\tPL.PlaceDescription\tPlaceDescription\tText"),
        QStringLiteral("Category\t50\tC.CatagoryDescription\tCatagoryDescription\tText"),
        QStringLiteral("Sub-Category\t50\tSC.SubCatagoryDescription\tSubCatagoryDescription\tText"),
        QStringLiteral("Photographer\t50\tPH.PersonDescription\tPersonDescription\tText"),
        QStringLiteral("Rating\t50\tR.RatingDescription\tRatingDescription\tText"),
        QStringLiteral("Media Type\t50\tM.MediaTypeDescription\tMediaTypeDescription\tText"),
        QStringLiteral("Storage Location\t50\tSL.StorageLocationDescriptio\tStorageLocationDescriptio\tText"),
        QStringLiteral("FileName\t50\tPI.FileName\tFileName\tText"),
        QStringLiteral("Slide\t50\tPI.Slide\tSlide\tText"),
        QStringLiteral("Page\t50\tPI.PageName\tPageName\tText"),
        QStringLiteral("Picture Location\t50\tPI.PictureLocation\tPictureLocation\tText"),
        QStringLiteral("Time Index\t50\tPI.TimeIndex\tTimeIndex\tText"),
        QStringLiteral("Length\t50\tPI.TimeLength\tTimeLength\tText"),
    };
}

QStringList SummaryExportStatement(const QString& selectList, const QString& startDate, const QString& stopDate)
{
    // The search export's joins up to the storage location: the link
    // tables would list a picture once per person and album.
    QStringList lines = PictureExportStatement(selectList).mid(0, 16);
    // The first line is replaced so that DISTINCT is dropped.
    lines[0] = QStringLiteral("Select ") + selectList;
    // Both dates are placed into the SQL text as given, inside double quotes, and both bounds are
    // inclusive; a start and stop on the same day select that day's pictures.
    lines << QStringLiteral("Where (PI.DateTaken >= \"") + startDate + QStringLiteral("\")")
          << QStringLiteral("And (PI.DateTaken <= \"") + stopDate + QStringLiteral("\")");
    return lines;
}

bool RunSummaryExport(data::TProgramDataForm& dm, const QString& windowSelectList, const QString& startDate,
                      const QString& stopDate, const QString& layout, const QString& dateFormat, bool header,
                      const QStringList& chosenSpecs, const QString& fileName, TransferProgress* progress)
{
    // Unlike RunPictureExport, this leaves dm.ShowSearchResult as the caller set it, so the search
    // filter applies only if it is already on; the rating filter always applies.
    return runPictureStatement(dm,
                               SummaryExportStatement(PictureExportSelectList(windowSelectList), startDate, stopDate),
                               layout, dateFormat, header, chosenSpecs, fileName, progress);
}

}  // namespace kv::reference
