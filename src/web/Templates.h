#pragma once

#include <QString>
#include <QStringList>

namespace kv::web {

// Template files of the generated pages and their parsed form. A section
// marker is recognised when a line contains it (letter case ignored); the
// whole marker line is consumed, other text on it is lost. In the parsed
// form a section stands as one insertion line.

inline constexpr const char* kDeleteLine = "%DeleteLine%";
inline constexpr const char* kInsertPictureDetail = "%InsertPictureDetail%";
inline constexpr const char* kInsertPersonDetail = "%InsertPersonDetail%";
inline constexpr const char* kInsertAlbumDetail = "%InsertAlbumDetail%";
inline constexpr const char* kInsertReportData = "%InsertReportData%";
inline constexpr const char* kInsertReportDetail = "%InsertReportDetail%";

// The parsed album templates: the index and detail templates' lines outside
// sections, and the three sections, which both templates share (the detail
// template, parsed second, replaces a section the index template defined).
struct TAlbumTemplates {
    QStringList Index;
    QStringList Detail;
    QStringList PictureSection;
    QStringList PersonSection;
    QStringList AlbumSection;
};

// The parsed address or birthday template: the lines outside the report
// section (followed by the page footer), the report section (repeated per
// group) and the detail section inside it (repeated per person).
struct TReportTemplate {
    QStringList Outer;
    QStringList ReportSection;
    QStringList DetailSection;
};

// The two lines every page ends with.
const QStringList& PageFooter();

// The lines of a template file; no lines (found false) when the file does
// not exist on a ready volume or cannot be read as text.
QStringList ReadTemplateLines(const QString& fileName, bool* found = nullptr);

// Parses album template lines into target: each line is tested for the
// person, album and picture start and end markers in that order; a line
// that then reads exactly "%DeleteLine%" is dropped, the others go to the
// open sections, or to target when none is open. A start marker clears its
// section and puts its insertion line into target.
void ParseAlbumLines(const QStringList& lines, QStringList& target, TAlbumTemplates& templates);

// The same for a file; a missing file leaves target empty and the sections
// as they were.
void ParseAlbumTemplate(const QString& fileName, QStringList& target, TAlbumTemplates& templates);

// Parses address or birthday template lines: the lines from one containing
// "%ReportStart%" up to one containing "%ReportEnd%" (or the end) make the
// report section, inside it the lines after "%ReportDetailStart%" up to
// "%ReportDetailEnd%" the detail section. Empty lines outside the report
// section are dropped; the footer follows the outer lines.
void ParseReportLines(const QStringList& lines, TReportTemplate& report);

// The same for a file; a missing file leaves every list empty (no footer).
void ParseReportTemplate(const QString& fileName, TReportTemplate& report);

}  // namespace kv::web
