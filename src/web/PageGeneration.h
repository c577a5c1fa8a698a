#pragma once

#include "web/site/SiteLists.h"
#include "web/Templates.h"

#include <QString>
#include <QStringList>

#include <memory>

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
// ("-1.jpg" the placeholder); "large/<picture>.jpg", the larger copies of
// detail pages; "images/..." and the extra files at any depth.
//
// The generate directory keeps the list of the files written and the user
// each was written for (GeneratedSite). Every run first removes the listed
// files written for another user and the listed detail pages and previews
// of pictures the user may not see; a user's earlier reports stay, so that
// one upload gathers them. A directory that holds files but no list is
// cleared only when the user agrees (or ReplaceUnlistedSite is set).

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
    // The generate directory and its list while a run writes into it.
    std::unique_ptr<GeneratedSite> Site;
    // The folders of the templates the run reads: their stylesheets and
    // scripts go to the top of the site.
    QStringList TemplateFolders;
    // The box sizes a template's directives give its pages, each template
    // starting from the sizes in force when the run began (so no template's
    // directive reaches another's pages or a later run).
    struct Sizes {
        qint64 picture = 100;
        qint64 person = 100;
    };
    Sizes Base;
    Sizes IndexSizes;
    Sizes DetailSizes;
    QString BaseIndexName;
    // The detail template shows the larger copies ("%PictureImageDetail%").
    bool LargeCopies = false;
};

TPageRun& PageRun();

enum class ReportKind { Address, Birthday };

// How a run ended: the pages written and, when it failed, why (the message
// has been shown through the message service too).
struct GenerationResult {
    bool ok = false;
    QStringList pagesWritten;
    QString error;
    // The generate directory held files without a list and they were not
    // to be deleted (nothing was written; no further message was shown).
    bool unlistedKept = false;
};

// Set by the command line's --replace: a generate directory without a list
// is cleared without the question.
bool& ReplaceUnlistedSite();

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
// directory, a generate directory that is a file, or one that is not a
// folder of its own (GenerateLocationRefusal); for the album site also a
// tree copy (ExtraFiles, ImageDirectory) whose source holds the catalogue.
QString CheckSiteSettings(data::TProgramDataForm& dm, bool albumSite);

// Why files may not be written into (or removed from) the directory:
// it is, holds or lies inside a storage location's directory, ExtraFiles,
// ImageDirectory, the preview directory or the catalogue directory; or it
// is or holds a folder of the templates (the albums' and the person,
// address and birthday templates), the home directory or the root.
// Paths are compared as the file system resolves them (links followed).
// Empty when the directory is a folder of its own.
QString GenerateLocationRefusal(data::TProgramDataForm& dm, const QString& generateLocation);

// "Upload Pictures" makes the site anew: every listed file of the generate
// directory goes, whoever it was written for; a directory without a list is
// cleared after the question. The label and gauge show the files. False
// when nothing was removed (the refusal has been shown, or the question was
// answered No).
bool ClearGenerateDirectory(data::TProgramDataForm& dm, common::ProgressLabel* label = nullptr,
                            common::ProgressGauge* gauge = nullptr);

// The page text as written: every line followed by CR LF, UTF-8.
QByteArray PageBytes(const QStringList& lines);

}  // namespace kv::web
