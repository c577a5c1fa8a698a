#include "web/PageGeneration.h"

#include "common/DateText.h"
#include "common/FileCopy.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/PathRelations.h"
#include "common/SafeFile.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/EngineError.h"
#include "data/FieldValue.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"
#include "reference/TransferProgress.h"
#include "pictures/Resample.h"
#include "search/QueryBuilder.h"
#include "show/SlideImage.h"
#include "show/SlideShow.h"
#include "web/CurrentRecords.h"
#include "web/PageLinks.h"
#include "web/Placeholders.h"
#include "web/RecordLoads.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace kv::web {

namespace {

using common::AddTrailingBackslash;
using common::ContainsText;
using data::SystemInfo;

const QString kCreatingReport = QStringLiteral("Please Wait: Creating Web Page Based Report!");
const QString kOpenQuestion = QStringLiteral("Web Page Based Report Created, Do You Want To Open The Report?");

// Ends a run with its message.
class PageError : public std::runtime_error {
public:
    explicit PageError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Ends a run after the user chose to keep an unlisted generate directory.
class UnlistedKept : public std::runtime_error {
public:
    UnlistedKept()
        : std::runtime_error("kept")
    {
    }
};

QString generateDirectory() { return AddTrailingBackslash(SystemInfo().GenerateLocation); }

void makeDirectory(const QString& directory)
{
    if (!QDir().mkpath(directory) || !QFileInfo(directory).isDir())
        throw PageError(QStringLiteral("Error: Could Not Create Directory: ") + directory);
}

GeneratedSite& site()
{
    GeneratedSite* s = PageRun().Site.get();
    if (!s)
        throw PageError(QStringLiteral("Error: No Web Page Run Is Open"));
    return *s;
}

qint64 currentUser() { return data::LoginData().UserID; }

// Lists the files before they are written, so that a run stopped part way
// leaves none that the list does not name.
void listBeforeWriting(const QStringList& relativePaths)
{
    for (const QString& path : relativePaths)
        if (!IsSitePath(path))
            throw PageError(QStringLiteral("Error: Could Not Write File: ") + generateDirectory() + path
                            + QStringLiteral("\nThe name does not lie inside the generate directory."));
    if (site().add(relativePaths, currentUser())) {
        try {
            site().save();
        } catch (const common::FileWriteError& e) {
            throw PageError(QStringLiteral("Error: Could Not Write File: ") + site().listPath() + QStringLiteral("\n")
                            + QString::fromStdString(e.what()));
        }
    }
}

// Makes the folder of the site (and those above it), never through a link.
void makeSiteFolder(const QString& folder, const QString& forFile)
{
    const QString blocked = site().blockedFolder(folder + QStringLiteral("/x"));
    if (!blocked.isEmpty())
        throw PageError(QStringLiteral("Error: Could Not Write File: ") + site().absolute(forFile)
                        + QStringLiteral("\n") + blocked
                        + QStringLiteral(" is a link or a file, not a folder of the generate directory."));
    makeDirectory(site().absolute(folder));
}

// The full path of a file about to be written: listed, its folders made.
QString sitePathFor(const QString& relative)
{
    listBeforeWriting({relative});
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        makeSiteFolder(relative.left(slash), relative);
    return site().absolute(relative);
}

// Writes one file of the site; a failure ends the run, naming the file.
void writeFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = sitePathFor(relative);
    try {
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            throw common::FileWriteError("a directory has that name");
        // Made again at will: no disk flush for each of thousands of pages.
        common::WriteFileSafely(path, bytes, {.flush = common::FileFlush::Deferred});
    } catch (const common::FileWriteError& e) {
        throw PageError(QStringLiteral("Error: Could Not Write File: ") + path + QStringLiteral("\n")
                        + QString::fromStdString(e.what()));
    }
}

// Writes the lines as they are (the caller has put the footer in them).
void writePage(const QStringList& lines, const QString& relative)
{
    writeFile(relative, PageBytes(lines));
    PageRun().WrittenPages << site().absolute(relative);
}

void WriteHtmlFile(const QStringList& lines, const QString& path) { writePage(lines + PageFooter(), path); }

void useSizes(const TPageRun::Sizes& sizes)
{
    SystemInfo().PicturePreviewSize = sizes.picture;
    SystemInfo().PersonPreviewSize = sizes.person;
}

// The sizes a template's pages use: those the run began with, changed by
// the template's own directives (which also take effect as they are met).
TPageRun::Sizes templateSizes(const QStringList& lines)
{
    useSizes(PageRun().Base);
    ApplyDirectives(lines);
    return {SystemInfo().PicturePreviewSize, SystemInfo().PersonPreviewSize};
}

// Remembers the folder of a template the run reads.
void addTemplateFolder(const QString& templateFile)
{
    const QString path = data::TemplateFile(templateFile);
    if (path.isEmpty() || !common::FileExistsOnReadyDrive(path))
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (!PageRun().TemplateFolders.contains(folder))
        PageRun().TemplateFolders << folder;
}

void addSubstituted(QString line, QStringList& page)
{
    SubstitutePlaceholders(line);
    page << line;
}

double todayDays() { return common::DesktopDays(Generation().Now().date()); }

// Clears what a run holds on every way out, and stops collecting people.
// The run's result is taken before this ends.
// The box sizes and index name the template directives changed go back to
// what they were before the run.
class RunScope {
public:
    RunScope()
    {
        TPageRun& run = PageRun();
        run.WrittenPages.clear();
        run.Site.reset();
        const data::TSystemInfo& info = SystemInfo();
        run.Base = {info.PicturePreviewSize, info.PersonPreviewSize};
        run.IndexSizes = run.DetailSizes = run.Base;
        run.BaseIndexName = info.IndexName;
    }
    ~RunScope()
    {
        data::TSystemInfo& info = SystemInfo();
        info.PicturePreviewSize = PageRun().Base.picture;
        info.PersonPreviewSize = PageRun().Base.person;
        info.IndexName = PageRun().BaseIndexName;
        PageRun() = TPageRun();
        Generation().NeededPreviews.clear();
        Generation().CollectPersonPages = false;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// Runs the body of a generation: refusals, page errors and engine errors
// end it with their message.
template <class Body>
GenerationResult runGeneration(Body&& body)
{
    GenerationResult result;
    bool stopped = false;
    try {
        // Pages are made in the generate directory only: a run may stop at
        // any page, and a stopped site is never uploaded.
        const reference::StoppableRuns stoppable;
        body();
        result.ok = true;
    } catch (const UnlistedKept&) {
        result.unlistedKept = true;
    } catch (const reference::RunStopped& e) {
        result.error = QString::fromLatin1(e.what());
        stopped = true;
    } catch (const PageError& e) {
        result.error = QString::fromStdString(e.what());
    } catch (const data::EngineError& e) {
        result.error = e.errorStack().join(QStringLiteral("\n"));
    } catch (const common::FileWriteError& e) {
        result.error = QString::fromStdString(e.what());
    }
    result.pagesWritten = PageRun().WrittenPages;
    if (stopped)
        common::showInformation(result.error);
    else if (!result.ok && !result.unlistedKept)
        common::showError(result.error);
    return result;
}

void refuseUnsoundSettings(data::TProgramDataForm& dm, bool albumSite)
{
    const QString refusal = CheckSiteSettings(dm, albumSite);
    if (!refusal.isEmpty())
        throw PageError(refusal);
}

// ---- The generate directory's list

const QRegularExpression& picturePagePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:detail/(\\d+)\\.html|(?:preview|large)/(\\d+)\\.jpg)$"));
    return pattern;
}

// The picture a listed detail page, preview or larger copy shows; -1 for
// other files.
qint64 listedPicture(const QString& path)
{
    const QRegularExpressionMatch match = picturePagePattern().match(path);
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const qint64 id = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toLongLong(&ok);
    return ok ? id : -1;
}

// Of the pictures, those the user may see: catalogued with a permitted rating.
QSet<qint64> visiblePictures(data::TProgramDataForm& dm, const QList<qint64>& ids)
{
    QSet<qint64> visible;
    data::Query& q = dm.PictureInfoQuery;
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < ids.size(); at += kChunk) {
        QStringList chunk;
        for (qint64 id : ids.mid(at, kChunk))
            chunk << QString::number(id);
        data::QueryScope scope(q);
        q.openLines({QStringLiteral("Select PI.PictureID"), QStringLiteral("From \"PictureInfo.db\" PI"),
                     QStringLiteral("Where (PI.PictureID In (") + chunk.join(QLatin1Char(',')) + QStringLiteral("))"),
                     QStringLiteral("And (") + search::RatingRestriction(dm) + QLatin1Char(')')});
        for (q.first(); !q.eof(); q.next())
            visible.insert(data::readInteger(q, data::fields::PictureID));
    }
    return visible;
}

// The top folders of the extra files: their copies are the site's too.
QStringList extraFolders()
{
    const QString extra = SystemInfo().ExtraFiles;
    if (extra.isEmpty())
        return {};
    return QDir(extra).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
}

QString unlistedQuestion(const QString& directory)
{
    return common::FormatMessage(
        QStringLiteral("The generate directory %s% holds files that Kestrelview has no list of (an earlier version "
                       "made them, or they were put there by hand).\rDelete the files at its top and in its folders "
                       "detail, preview, large, images and those of the extra files?"),
        QDir::toNativeSeparators(directory));
}

QString untrustedList(const GeneratedSite& s)
{
    return QStringLiteral("Error: The list of generated files ") + s.listPath() + QStringLiteral(" cannot be trusted: ")
           + s.refusal() + QStringLiteral(". Nothing was deleted or written.");
}

// Reads the generate directory's list and clears what `chosen` picks; a
// directory without a list is cleared only when the user agrees. The list
// is written before anything else is.
void prepareSite(GeneratedSite& s, const GeneratedSite::Choice& chosen, common::ProgressLabel* label,
                 common::ProgressGauge* gauge)
{
    switch (s.read()) {
    case GeneratedSite::State::Refused: throw PageError(untrustedList(s));
    case GeneratedSite::State::Unlisted:
        if (!ReplaceUnlistedSite() && !common::askDestructive(unlistedQuestion(s.directory())))
            throw UnlistedKept();
        s.clearUnlisted(extraFolders(), label, gauge);
        break;
    case GeneratedSite::State::Listed: s.removeListed(chosen, label, gauge); break;
    case GeneratedSite::State::Empty: break;
    }
    makeDirectory(s.directory());
    try {
        s.save();
    } catch (const common::FileWriteError& e) {
        throw PageError(QStringLiteral("Error: Could Not Write File: ") + s.listPath() + QStringLiteral("\n")
                        + QString::fromStdString(e.what()));
    }
}

// A run's start: the files another user's runs wrote go, and so do the
// user's own pages and previews of pictures he may no longer see.
void openSite(data::TProgramDataForm& dm)
{
    PageRun().Site = std::make_unique<GeneratedSite>(generateDirectory());
    GeneratedSite& s = *PageRun().Site;
    const qint64 user = currentUser();
    QSet<qint64> visible;
    if (s.read() == GeneratedSite::State::Listed) {
        QList<qint64> shown;
        for (const auto& [path, writer] : s.files())
            if (writer == user && listedPicture(path) >= 0)
                shown << listedPicture(path);
        visible = visiblePictures(dm, shown);
    }
    prepareSite(
        s,
        [&](const QString& path, qint64 writer) {
            if (writer != user)
                return true;
            const qint64 picture = listedPicture(path);
            return picture >= 0 && !visible.contains(picture);
        },
        nullptr, nullptr);
}

void offerToOpen(const QString& page)
{
    if (common::askQuestion(kOpenQuestion))
        common::OpenWithAssociatedProgram(page, false);
}

// ---- Person pages and the files the pages need

QString personPage(qint64 personId)
{
    return QStringLiteral("detail/p") + QString::number(personId) + QStringLiteral(".html");
}

void WritePersonPage(data::TProgramDataForm& dm, qint64 personId)
{
    makeSiteFolder(QStringLiteral("detail"), personPage(personId));
    const QStringList& lines = PageRun().PersonTemplateLines;
    if (lines.isEmpty())
        return;
    data::TSystemInfo& info = SystemInfo();
    TPersonData& person = CurrentRecords().Person;
    struct Restore {
        data::TSystemInfo& info;
        TPersonData& person;
        const qint64 pictureSize;
        const qint64 personSize;
        const TPersonData kept;
        ~Restore()
        {
            person = kept;
            info.PicturePreviewSize = pictureSize;
            info.PersonPreviewSize = personSize;
        }
    } restore{info, person, info.PicturePreviewSize, info.PersonPreviewSize, person};
    // The template's size and name directives take effect before the person
    // is loaded, so the person's image tags use the person template's size;
    // sizes it does not set are those the run began with.
    useSizes(PageRun().Base);
    for (QString line : lines)
        SubstitutePlaceholders(line);
    LoadPersonData(dm, person, personId, todayDays());
    QStringList page;
    for (const QString& line : lines)
        addSubstituted(line, page);
    writePage(page, personPage(personId));
}

void WritePersonPages(data::TProgramDataForm& dm)
{
    TGenerationState& state = Generation();
    if (state.PersonPages.isEmpty())
        return;
    state.CollectPersonPages = false;
    TPageRun& run = PageRun();
    bool found = false;
    run.PersonTemplateLines = ReadTemplateLines(SystemInfo().PersonTemplate, &found);
    if (found) {
        run.PersonTemplateLines << PageFooter();
        addTemplateFolder(SystemInfo().PersonTemplate);
    }
    const QStringList people = state.PersonPages;
    if (!run.PersonTemplateLines.isEmpty()) {
        QStringList pages;
        for (const QString& id : people)
            pages << personPage(id.toLongLong());
        listBeforeWriting(pages);
    }
    {
        reference::ProgressRun progress(nullptr, QStringLiteral("Please Wait Creating Person Detail Files!"),
                                        int(people.size()));
        for (const QString& id : people) {
            progress.step();
            WritePersonPage(dm, id.toLongLong());
        }
    }
    run.PersonTemplateLines.clear();
    state.CollectPersonPages = true;
}

QString previewCopy(const QString& id) { return QStringLiteral("preview/") + id + QStringLiteral(".jpg"); }

// A plain copy of the picture's preview. A picture without a readable
// preview gets the placeholder picture under its name, so that its image
// tag and preview link still lead to a file.
void copyPreview(const QString& id, const QString& destination)
{
    QByteArray bytes;
    const bool hasPreview = id != u"-1" && !SystemInfo().PreviewDir.isEmpty()
                            && common::ReadWholeFile(pictures::PreviewPath(id.toLongLong()), bytes);
    if (!hasPreview) {
        static const QByteArray placeholder = pictures::PreviewBytes(pictures::NoPhotoImage(), QString());
        writeFile(destination, placeholder);
        return;
    }
    writeFile(destination, pictures::PlainPreviewBytes(bytes, SystemInfo().EncryptionKey, SystemInfo().PreviewDir));
}

// The stylesheets and scripts beside the templates the run read, copied to
// the top of the site, where the pages link them.
void copyTemplateCompanions()
{
    QStringList sources;
    QStringList targets;
    for (const QString& folder : PageRun().TemplateFolders) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.css"), QStringLiteral("*.js")},
                                                               QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& file : files) {
            if (targets.contains(file.fileName()))
                continue;
            sources << file.absoluteFilePath();
            targets << file.fileName();
        }
    }
    listBeforeWriting(targets);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QByteArray bytes;
        if (!common::ReadWholeFile(sources.at(i), bytes))
            throw PageError(QStringLiteral("Error Copying File: ") + sources.at(i));
        writeFile(targets.at(i), bytes);
    }
}

void FinishSite(data::TProgramDataForm& dm)
{
    WritePersonPages(dm);
    copyTemplateCompanions();
    TGenerationState& state = Generation();
    if (!state.NeededPreviews.isEmpty()) {
        const QStringList needed = state.NeededPreviews;
        QStringList copies;
        for (const QString& id : needed)
            copies << previewCopy(id);
        listBeforeWriting(copies);
        reference::ProgressRun progress(
            nullptr, QStringLiteral("Please Wait Copying Needed Files To Final Destination!"), int(needed.size()));
        for (const QString& id : needed) {
            progress.step();
            copyPreview(id, previewCopy(id));
        }
    }
    state.NeededPreviews.clear();
}

// Copies every file below the source into the site below the folder
// (empty: the top), keeping the sub-folders; each copy is listed first.
void copyTree(const QString& source, const QString& folder)
{
    if (source.isEmpty())
        return;  // never the current directory
    QStringList files;
    common::ListFiles(source, QStringLiteral("*.*"), true, files);
    QStringList targets;
    for (const QString& file : files) {
        const QString relative = QDir(source).relativeFilePath(file);
        const QString target = folder.isEmpty() ? relative : folder + QLatin1Char('/') + relative;
        if (!IsSitePath(target))
            throw PageError(QStringLiteral("Error Copying File: ") + file
                            + QStringLiteral("\nIts name cannot be kept in the list of generated files."));
        targets << target;
    }
    if (!folder.isEmpty())
        makeSiteFolder(folder, folder);
    listBeforeWriting(targets);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString destination = sitePathFor(targets.at(i));
        const QFileInfo info(destination);
        if (common::CopyOneFile(files.at(i), info.absolutePath(), info.fileName()) == common::CopyOutcome::Failed)
            throw PageError(QStringLiteral("Error Copying File: ") + files.at(i));
    }
}

// ---- The album site

QString largeCopy(qint64 pictureId)
{
    return QStringLiteral("large/") + QString::number(pictureId) + QStringLiteral(".jpg");
}

// The larger copy a detail page shows: made from the picture's own file
// when it can be found (on its disc too), no larger than DetailPictureSize
// and turned as RotateImage says, encoded afresh so that none of the
// file's Exif, IPTC or XMP data (a GPS position) goes along. A picture the
// user may not see gets none; one whose file cannot be found or read keeps
// its preview copy, which is the preview made larger no further.
void makeLargeCopy(data::TProgramDataForm& dm, TPictureInfoData& picture)
{
    const show::SlideSource source = show::ReadSlideSource(dm, QString::number(picture.PictureID));
    if (source.imagePath.isEmpty() || source.isPreview)
        return;
    const int box = int(std::clamp<qint64>(SystemInfo().DetailPictureSize, 1, 16384));
    const show::SlideImage decoded = show::DecodeTurnedPicture(source.imagePath, source.turn, QSize(box, box), 1.0);
    if (decoded.isNull())
        return;
    QImage image = decoded.picture;
    const QSize size = pictures::FittedSize(decoded.fullSize, box, box, true, 1.0);
    if (size.isValid() && image.size() != size)
        image = pictures::AreaAverage(image, size.width(), size.height());
    writeFile(largeCopy(picture.PictureID), pictures::JpegBytes(image));
    picture.ImageDetailTag = PageImage(QStringLiteral("../") + largeCopy(picture.PictureID), image.size(),
                                       picture.Description);
}

QString detailPage(qint64 pictureId)
{
    return QStringLiteral("detail/") + QString::number(pictureId) + QStringLiteral(".html");
}

void writeDetailPage(data::TProgramDataForm& dm, qint64 pageId)
{
    makeSiteFolder(QStringLiteral("preview"), previewCopy(QString::number(pageId)));
    TPageRun& run = PageRun();
    run.DetailPage.clear();
    TCurrentRecords& records = CurrentRecords();
    for (const QString& line : run.Album.Detail) {
        if (ContainsText(line, QString::fromLatin1(kInsertPersonDetail))) {
            data::Query& people = dm.PicturePeopleQuery;
            if (!people.active() || people.isEmpty())
                continue;
            for (people.first(); !people.eof(); people.next()) {
                LoadPictureRowPerson(dm);
                for (const QString& sectionLine : run.Album.PersonSection)
                    addSubstituted(sectionLine, run.DetailPage);
            }
        } else if (ContainsText(line, QString::fromLatin1(kInsertAlbumDetail))) {
            data::Query& albums = dm.AlbumListQuery;
            if (!albums.active() || albums.isEmpty())
                continue;
            for (albums.first(); !albums.eof(); albums.next()) {
                LoadAlbumData(dm, data::readInteger(albums, data::fields::AlbumID));
                for (const QString& sectionLine : run.Album.AlbumSection)
                    addSubstituted(sectionLine, run.DetailPage);
            }
        } else {
            addSubstituted(line, run.DetailPage);
        }
    }
    WriteHtmlFile(run.DetailPage, detailPage(pageId));
    AddNeededPreview(records.Picture.PictureID);
}

// The picture section once per found picture, each with its detail page.
// The neighbour links go round: the first picture's previous page is the
// last one's, the last picture's next page the first one's.
void pictureLoop(data::TProgramDataForm& dm)
{
    const QStringList& ids = dm.SearchResult.items();
    const qsizetype count = ids.size();
    QStringList files;
    for (const QString& id : ids)
        files << detailPage(id.toLongLong()) << previewCopy(QString::number(id.toLongLong()));
    listBeforeWriting(files);
    reference::ProgressRun progress(nullptr, kCreatingReport, int(count));
    TPageRun& run = PageRun();
    TPictureInfoData& picture = CurrentRecords().Picture;
    for (qsizetype i = 0; i < count; ++i) {
        progress.step();
        const qint64 id = ids[i].toLongLong();
        useSizes(run.IndexSizes);
        LoadPictureDetails(dm, id);
        progress.setItem(picture.Description);
        picture.NextLink = NeighbourLink(ids[(i + 1) % count].toLongLong());
        picture.PreviousLink = NeighbourLink(ids[(i + count - 1) % count].toLongLong());
        for (const QString& line : run.Album.PictureSection)
            addSubstituted(line, run.IndexPage);
        // The detail page's image tags in the detail template's sizes.
        useSizes(run.DetailSizes);
        RemakeImageTags(dm);
        if (run.LargeCopies && picture.PictureID == id)
            makeLargeCopy(dm, picture);
        // Named by the ID its neighbours link to, also for a picture deleted
        // meanwhile (which shows as the placeholder picture).
        writeDetailPage(dm, id);
    }
    // The index lines after the section show the last picture in the
    // index template's sizes.
    useSizes(run.IndexSizes);
    RemakeImageTags(dm);
}

void generateAlbumSite(data::TProgramDataForm& dm, const QString& indexTemplate, const QString& detailTemplate,
                       bool askToOpen)
{
    Generation().CollectPersonPages = true;
    refuseUnsoundSettings(dm, true);
    TPageRun& run = PageRun();
    run.TemplateFolders.clear();
    ParseAlbumTemplate(indexTemplate, run.Album.Index, run.Album);
    ParseAlbumTemplate(detailTemplate, run.Album.Detail, run.Album);
    addTemplateFolder(indexTemplate);
    addTemplateFolder(detailTemplate);
    // Each template's directives hold for its own pages.
    const QStringList detailLines = ReadTemplateLines(detailTemplate);
    run.DetailSizes = templateSizes(detailLines);
    run.LargeCopies = false;
    for (const QString& line : detailLines)
        run.LargeCopies = run.LargeCopies || ContainsText(line, QStringLiteral("%PictureImageDetail%"));
    run.IndexSizes = templateSizes(ReadTemplateLines(indexTemplate));
    const QString top = generateDirectory();
    openSite(dm);
    run.IndexPage.clear();
    if (!dm.SearchResult.isEmpty())
        LoadPictureDetails(dm, dm.SearchResult.at(0).toLongLong());
    for (const QString& line : run.Album.Index) {
        if (ContainsText(line, QString::fromLatin1(kInsertPictureDetail)))
            pictureLoop(dm);
        else
            addSubstituted(line, run.IndexPage);
    }
    // Read only now: a template line may have named the page.
    const QString indexPage = top + SystemInfo().IndexName;
    WriteHtmlFile(run.IndexPage, SystemInfo().IndexName);
    copyTree(SystemInfo().ExtraFiles, QString());
    copyTree(SystemInfo().ImageDirectory, QStringLiteral("images"));
    FinishSite(dm);
    if (askToOpen)
        offerToOpen(indexPage);
}

// ---- Address and birthday pages

struct ReportEntry {
    QString group;
    qint64 personId = -1;
    double reference = 0.0;
};

// The first letter without its accents: the entries are in the locale's
// order, which puts "Émile" between "Eaton" and "Evans", so "É" and "E" make
// one group rather than three.
QString baseLetter(const QString& entry)
{
    const qsizetype length = entry.size() > 1 && entry.at(0).isHighSurrogate() ? 2 : 1;
    const QString letter = entry.left(length).normalized(QString::NormalizationForm_D);
    return letter.left(letter.size() > 1 && letter.at(0).isHighSurrogate() ? 2 : 1);
}

ReportEntry readEntry(const QString& entry, ReportKind kind, double today)
{
    ReportEntry e;
    const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
    e.personId = tab < 0 ? -1 : entry.mid(tab + 1).toLongLong();
    if (kind == ReportKind::Address) {
        e.group = baseLetter(entry);
        e.reference = today;
        return e;
    }
    // Ages on the birthday page are those reached by the end of the month.
    e.group = entry.left(2);
    const int month = e.group.toInt();
    const QDate now = Generation().Now().date();
    if (month < 1 || month > 12) {
        e.reference = today;
        return e;
    }
    const QDate last = QDate(now.year(), month, 1).addMonths(1).addDays(-1);
    e.reference = common::DesktopDays(last) + 86399.999 / 86400.0;
    return e;
}

bool sameGroup(const ReportEntry& a, const ReportEntry& b)
{
    return a.group.compare(b.group, Qt::CaseInsensitive) == 0;
}

void buildReportPage(data::TProgramDataForm& dm, ReportKind kind, reference::ProgressRun& progress)
{
    TPageRun& run = PageRun();
    const double today = todayDays();
    std::vector<ReportEntry> entries;
    entries.reserve(size_t(run.ReportEntries.size()));
    for (const QString& entry : run.ReportEntries)
        entries.push_back(readEntry(entry, kind, today));
    const size_t count = entries.size();
    TPersonData& person = CurrentRecords().Person;
    auto load = [&](size_t k) { LoadPersonData(dm, person, entries[k].personId, entries[k].reference); };
    const QString deleteLine = QString::fromLatin1(kDeleteLine);

    size_t k = 0;
    load(0);
    ReportEntry current = entries[0];
    for (const QString& line : run.Report.Outer) {
        if (!ContainsText(line, QString::fromLatin1(kInsertReportData))) {
            if (line != deleteLine)
                addSubstituted(line, run.ReportPage);
            continue;
        }
        // The report section once per group; each detail insertion writes
        // the group's people. The groups end when the entries wrap round.
        bool wrapped = false;
        while (!wrapped) {
            bool detailWritten = false;
            for (const QString& sectionLine : run.Report.ReportSection) {
                if (ContainsText(sectionLine, QString::fromLatin1(kInsertReportDetail))) {
                    detailWritten = true;
                    do {
                        progress.step();
                        load(k);
                        for (const QString& detail : run.Report.DetailSection)
                            addSubstituted(detail, run.ReportPage);
                        k = (k + 1) % count;
                        wrapped = wrapped || k == 0;
                    } while (k != 0 && sameGroup(entries[k], current));
                } else if (sectionLine != deleteLine) {
                    addSubstituted(sectionLine, run.ReportPage);
                }
            }
            // A section without its detail part still moves on by a group.
            if (!detailWritten) {
                do {
                    k = (k + 1) % count;
                } while (k != 0 && sameGroup(entries[k], current));
                wrapped = k == 0;
            }
            load(k);
            current = entries[k];
        }
    }
}

void generateReportPage(data::TProgramDataForm& dm, ReportKind kind)
{
    Generation().CollectPersonPages = true;
    refuseUnsoundSettings(dm, false);
    openSite(dm);
    TPageRun& run = PageRun();
    run.ReportPage.clear();
    // The template's sizes hold from its first person on.
    templateSizes(run.Report.Outer + run.Report.ReportSection + run.Report.DetailSection);
    const QString name = kind == ReportKind::Address ? QStringLiteral("address.html") : QStringLiteral("birthday.html");
    {
        reference::ProgressRun progress(nullptr, kCreatingReport, int(run.ReportEntries.size()));
        if (run.ReportEntries.isEmpty())
            return;
        buildReportPage(dm, kind, progress);
        writePage(run.ReportPage, name);
    }
    FinishSite(dm);
    offerToOpen(site().absolute(name));
}

}  // namespace

TPageRun& PageRun()
{
    static TPageRun run;
    return run;
}

bool& ReplaceUnlistedSite()
{
    static bool replace = false;
    return replace;
}

bool ClearGenerateDirectory(data::TProgramDataForm& dm, common::ProgressLabel* label, common::ProgressGauge* gauge)
{
    const GenerationResult result = runGeneration([&] {
        refuseUnsoundSettings(dm, true);
        GeneratedSite s(generateDirectory());
        prepareSite(
            s, [](const QString&, qint64) { return true; }, label, gauge);
    });
    return result.ok;
}

QByteArray PageBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void ParseReportTemplate(const QString& fileName)
{
    web::ParseReportTemplate(fileName, PageRun().Report);
    addTemplateFolder(fileName);
}

namespace {

// A folder the generate directory must keep clear of.
struct GuardedFolder {
    QString what;  // as the message names it
    QString path;
    bool insideAllowed = false;  // only being or holding it is refused
};

// The rows of a statement, each as its column texts.
QList<QStringList> catalogueRows(data::TProgramDataForm& dm, const QString& statement, int columns)
{
    QList<QStringList> rows;
    if (!dm.KestrelviewDatabase())
        return rows;
    data::LocalSqlResult result = dm.KestrelviewDatabase()->runLocalSql(statement);
    while (result.rows && result.rows->step()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << data::valueText(result.rows->column(c));
        rows << row;
    }
    return rows;
}

QList<GuardedFolder> guardedFolders(data::TProgramDataForm& dm)
{
    const data::TSystemInfo& info = SystemInfo();
    QList<GuardedFolder> folders = {
        {QStringLiteral("The Root Directory"), QDir::rootPath(), true},
        {QStringLiteral("The Home Directory"), QDir::homePath(), true},
        {QStringLiteral("The Catalogue Directory"),
         dm.KestrelviewDatabase() ? dm.KestrelviewDatabase()->directory() : QString()},
        {QStringLiteral("The Preview Directory"), info.PreviewDir},
        {QStringLiteral("The Extra Files Directory"), info.ExtraFiles},
        {QStringLiteral("The Image Directory"), info.ImageDirectory},
    };
    // A templates' folder is kept apart from the site both ways: a site that
    // is, holds or lies inside it could mix its pages with the templates.
    auto templateFolder = [&folders](const QString& file) {
        if (!file.trimmed().isEmpty())
            folders.append({QStringLiteral("The Folder Of The Template ") + file,
                            QFileInfo(data::TemplateFile(file)).absolutePath()});
    };
    templateFolder(info.PersonTemplate);
    templateFolder(info.AddressTemplate);
    templateFolder(info.BirthdayTemplate);
    for (const QStringList& album :
         catalogueRows(dm, QStringLiteral("Select AlbumIndexTemplate, AlbumDetailTemplate From \"Album.db\""), 2)) {
        templateFolder(album.at(0));
        templateFolder(album.at(1));
    }
    for (const QStringList& location : catalogueRows(
             dm, QStringLiteral("Select StorageLocationDescriptio, Directory From \"StorageLocation.db\""), 2))
        if (!location.at(1).trimmed().isEmpty())
            folders.append(
                {QStringLiteral("The Directory Of The Storage Location \"") + location.at(0) + QLatin1Char('"'),
                 location.at(1)});
    return folders;
}

}  // namespace

QString GenerateLocationRefusal(data::TProgramDataForm& dm, const QString& generateLocation)
{
    if (generateLocation.trimmed().isEmpty())
        return QStringLiteral("Error: No Generate Location Is Set, Cannot Create Web Pages!");
    for (const GuardedFolder& folder : guardedFolders(dm)) {
        if (folder.path.trimmed().isEmpty())
            continue;
        const bool same = common::ComparablePath(folder.path) == common::ComparablePath(generateLocation);
        const bool holds = !same && common::IsSameOrInside(folder.path, generateLocation);
        const bool inside = !same && !folder.insideAllowed && common::IsSameOrInside(generateLocation, folder.path);
        if (!same && !holds && !inside)
            continue;
        const QString relation = same    ? QStringLiteral("Is")
                                 : holds ? QStringLiteral("Holds")
                                         : QStringLiteral("Lies Inside");
        return QStringLiteral(
                   "Error: The Generate Location %1 %2 %3 (%4), Cannot Create Web Pages! Choose A Folder Of "
                   "Its Own For The Web Pages.")
            .arg(QDir::toNativeSeparators(generateLocation), relation, folder.what,
                 QDir::toNativeSeparators(folder.path));
    }
    return {};
}

QString CheckSiteSettings(data::TProgramDataForm& dm, bool albumSite)
{
    const data::TSystemInfo& info = SystemInfo();
    const QString generate = info.GenerateLocation;
    if (generate.isEmpty())
        return QStringLiteral("Error: No Generate Location Is Set, Cannot Create Web Pages!");
    const QFileInfo generateInfo(generate);
    if ((generateInfo.exists() || generateInfo.isSymLink()) && !generateInfo.isDir())
        return QStringLiteral("Error: The Generate Location Is Not A Directory: ") + generate;
    const QString refusal = GenerateLocationRefusal(dm, generate);
    if (!refusal.isEmpty() || !albumSite)
        return refusal;
    const QString catalogue = dm.KestrelviewDatabase() ? dm.KestrelviewDatabase()->directory() : QString();
    for (const QString& source : {info.ExtraFiles, info.ImageDirectory})
        if (!source.isEmpty() && common::IsSameOrInside(catalogue, source))
            return QStringLiteral("Error: Cannot Copy ") + source
                   + QStringLiteral(" To The Web Site, It Holds The Catalogue!");
    return {};
}

GenerationResult GenerateAlbumSite(data::TProgramDataForm& dm, const QString& indexTemplate,
                                   const QString& detailTemplate, bool askToOpen)
{
    RunScope scope;
    BeginGenerationRun();
    return runGeneration([&] { generateAlbumSite(dm, indexTemplate, detailTemplate, askToOpen); });
}

GenerationResult GenerateReportPage(data::TProgramDataForm& dm, ReportKind kind)
{
    RunScope scope;
    BeginGenerationRun();
    return runGeneration([&] { generateReportPage(dm, kind); });
}

}  // namespace kv::web
