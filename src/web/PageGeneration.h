#pragma once

#include "web/Templates.h"

#include <QString>
#include <QStringList>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::web {

// Writing a static web site into the generate directory (GenerateLocation):
// the album site (an index page over the search result and one detail page
// per picture), the address or birthday page, the person pages of every
// person linked, and the files they need (plain copies of the previews, the
// placeholder picture, the extra files and images of the album site).
//
// Site layout: IndexName, "address.html" and "birthday.html" at the top;
// "detail/<picture>.html" and "detail/p<person>.html"; "preview/<picture>.jpg"
// ("-1.jpg" the placeholder); "images/..." and the extra files at any depth.

// What a generation run holds; every list is empty between runs.
struct TPageRun {
    TAlbumTemplates Album;
    QStringList IndexPage;
    QStringList DetailPage;
    QStringList PersonTemplateLines;
    TReportTemplate Report;
    QStringList ReportPage;
    // "key" TAB person ID, sorted by key without regard to case; filled by
    // the address and birthday reports before GenerateReportPage.
    QStringList ReportEntries;
    // The pages written so far, as full paths.
    QStringList WrittenPages;
};

TPageRun& PageRun();

enum class ReportKind { Address, Birthday };

// How a run ended: the pages written and, when it failed, why (the message
// has been shown through the message service too).
struct GenerationResult {
    bool ok = false;
    QStringList pagesWritten;
    QString error;
};

// Writes the album site for dm.SearchResult from the two template files.
// Refused before anything is written, with a message, when the settings
// cannot make a sound site (see CheckSiteSettings). A page or file that
// cannot be written ends the run with a message naming it. With askToOpen,
// a finished site offers to open its index page.
GenerationResult GenerateAlbumSite(data::TProgramDataForm& dm, const QString& indexTemplate,
                                   const QString& detailTemplate, bool askToOpen);

// Writes "address.html" or "birthday.html" from PageRun().ReportEntries and
// the report template parsed into PageRun().Report, then offers to open it.
// Groups are the entries' first letter (address) or birth month (birthday),
// letter case ignored.
GenerationResult GenerateReportPage(data::TProgramDataForm& dm, ReportKind kind);

// Parses the address or birthday template file into PageRun().Report.
void ParseReportTemplate(const QString& fileName);

// Why the settings cannot make a site, or empty when they can: no generate
// directory, a generate directory that is a file or cannot be made, one
// that is or holds the preview directory; for the album site also a tree
// copy (ExtraFiles into the generate directory, ImageDirectory into its
// "images") whose destination lies inside its source, or whose source
// holds the catalogue.
QString CheckSiteSettings(data::TProgramDataForm& dm, bool albumSite);

// The page text as written: every line followed by CR LF, UTF-8.
QByteArray PageBytes(const QStringList& lines);

}  // namespace kv::web
