#include "web/PageGeneration.h"

#include "common/DateText.h"
#include "common/FileCopy.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/PathRelations.h"
#include "common/TextHelpers.h"
#include "data/EngineError.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "pictures/Scrambling.h"
#include "reference/TransferProgress.h"
#include "web/CurrentRecords.h"
#include "web/PageLinks.h"
#include "web/Placeholders.h"
#include "web/RecordLoads.h"

#include <QDir>
#include <QFileInfo>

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

QString generateDirectory() { return AddTrailingBackslash(SystemInfo().GenerateLocation); }
QString siteDirectory(const QString& name) { return generateDirectory() + name + QDir::separator(); }

void makeDirectory(const QString& directory)
{
    if (!QDir().mkpath(directory) || !QFileInfo(directory).isDir())
        throw PageError(QStringLiteral("Error: Could Not Create Directory: ") + directory);
}

// Runs the write of one file; a failure ends the run, naming the file.
template <class Write>
void writeOrFail(const QString& path, Write&& write)
{
    try {
        if (QFileInfo(path).isDir())
            throw common::FileWriteError("a directory has that name");
        write();
    } catch (const common::FileWriteError& e) {
        throw PageError(QStringLiteral("Error: Could Not Write File: ") + path + QStringLiteral("\n") +
                        QString::fromStdString(e.what()));
    }
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    writeOrFail(path, [&] { common::WriteFileReplacing(path, bytes, common::FileFlush::Deferred); });
}

// Writes the lines as they are (the caller has put the footer in them).
void writePage(const QStringList& lines, const QString& path)
{
    writeFile(path, PageBytes(lines));
    PageRun().WrittenPages << path;
}

void WriteHtmlFile(const QStringList& lines, const QString& path) { writePage(lines + PageFooter(), path); }

void addSubstituted(QString line, QStringList& page)
{
    SubstitutePlaceholders(line);
    page << line;
}

double todayDays() { return common::DesktopDays(Generation().Now().date()); }

// Clears what a run holds on every way out, and stops collecting people.
// The run's result is taken before this ends.
class RunScope {
public:
    RunScope() { PageRun().WrittenPages.clear(); }
    ~RunScope()
    {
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
    else if (!result.ok)
        common::showError(result.error);
    return result;
}

void refuseUnsoundSettings(data::TProgramDataForm& dm, bool albumSite)
{
    const QString refusal = CheckSiteSettings(dm, albumSite);
    if (!refusal.isEmpty())
        throw PageError(refusal);
}

void offerToOpen(const QString& page)
{
    if (common::askQuestion(kOpenQuestion))
        common::OpenWithAssociatedProgram(page, false);
}

// ---- Person pages and the files the pages need

void WritePersonPage(data::TProgramDataForm& dm, qint64 personId)
{
    const QString detail = siteDirectory(QStringLiteral("detail"));
    makeDirectory(detail);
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
    // is loaded, so the person's image tags use the person template's size.
    for (QString line : lines)
        SubstitutePlaceholders(line);
    LoadPersonData(dm, person, personId, todayDays());
    QStringList page;
    for (const QString& line : lines)
        addSubstituted(line, page);
    writePage(page, detail + QStringLiteral("p") + QString::number(personId) + QStringLiteral(".html"));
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
    if (found)
        run.PersonTemplateLines << PageFooter();
    const QStringList people = state.PersonPages;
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

// A plain copy of the picture's preview. A picture without a readable
// preview gets the placeholder picture under its name, so that its image
// tag and preview link still lead to a file.
void copyPreview(const QString& id, const QString& destination)
{
    QByteArray bytes;
    const bool hasPreview = id != u"-1" && !SystemInfo().PreviewDir.isEmpty() &&
                            common::ReadWholeFile(pictures::PreviewPath(id.toLongLong()), bytes);
    if (!hasPreview) {
        static const QByteArray placeholder = pictures::PreviewBytes(pictures::NoPhotoImage(), QString());
        writeFile(destination, placeholder);
        return;
    }
    writeFile(destination, pictures::PlainPreviewBytes(bytes, SystemInfo().EncryptionKey, SystemInfo().PreviewDir));
}

void FinishSite(data::TProgramDataForm& dm)
{
    WritePersonPages(dm);
    TGenerationState& state = Generation();
    if (!state.NeededPreviews.isEmpty()) {
        const QString preview = siteDirectory(QStringLiteral("preview"));
        makeDirectory(preview);
        const QStringList needed = state.NeededPreviews;
        reference::ProgressRun progress(nullptr, QStringLiteral("Please Wait Copying Needed Files To Final Destination!"),
                                        int(needed.size()));
        for (const QString& id : needed) {
            progress.step();
            const QString destination = preview + id + QStringLiteral(".jpg");
            copyPreview(id, destination);
        }
    }
    state.NeededPreviews.clear();
}

void copyTree(const QString& source, const QString& destination)
{
    if (source.isEmpty())
        return;  // never the current directory
    makeDirectory(destination);
    const QStringList failed = common::CopyTree(source, QStringLiteral("*.*"), destination);
    if (!failed.isEmpty())
        throw PageError(QStringLiteral("Error Copying File: ") + failed.first());
}

// ---- The album site

void writeDetailPage(data::TProgramDataForm& dm, qint64 pageId)
{
    makeDirectory(siteDirectory(QStringLiteral("detail")));
    makeDirectory(siteDirectory(QStringLiteral("preview")));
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
                LoadAlbumData(dm, data::readInteger(albums, QStringLiteral("AlbumID")));
                for (const QString& sectionLine : run.Album.AlbumSection)
                    addSubstituted(sectionLine, run.DetailPage);
            }
        } else {
            addSubstituted(line, run.DetailPage);
        }
    }
    WriteHtmlFile(run.DetailPage, siteDirectory(QStringLiteral("detail")) + QString::number(pageId) +
                                      QStringLiteral(".html"));
    AddNeededPreview(records.Picture.PictureID);
}

// The picture section once per found picture, each with its detail page.
// The neighbour links go round: the first picture's previous page is the
// last one's, the last picture's next page the first one's.
void pictureLoop(data::TProgramDataForm& dm)
{
    const QStringList& ids = dm.SearchResult.items();
    const qsizetype count = ids.size();
    reference::ProgressRun progress(nullptr, kCreatingReport, int(count));
    TPageRun& run = PageRun();
    TPictureInfoData& picture = CurrentRecords().Picture;
    for (qsizetype i = 0; i < count; ++i) {
        progress.step();
        const qint64 id = ids[i].toLongLong();
        LoadPictureDetails(dm, id);
        progress.setItem(picture.Description);
        picture.NextLink = NeighbourLink(ids[(i + 1) % count].toLongLong());
        picture.PreviousLink = NeighbourLink(ids[(i + count - 1) % count].toLongLong());
        for (const QString& line : run.Album.PictureSection)
            addSubstituted(line, run.IndexPage);
        // Named by the ID its neighbours link to, also for a picture deleted
        // meanwhile (which shows as the placeholder picture).
        writeDetailPage(dm, id);
    }
}

void generateAlbumSite(data::TProgramDataForm& dm, const QString& indexTemplate, const QString& detailTemplate,
                       bool askToOpen)
{
    Generation().CollectPersonPages = true;
    refuseUnsoundSettings(dm, true);
    TPageRun& run = PageRun();
    ParseAlbumTemplate(indexTemplate, run.Album.Index, run.Album);
    ParseAlbumTemplate(detailTemplate, run.Album.Detail, run.Album);
    const QString top = generateDirectory();
    makeDirectory(top);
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
    WriteHtmlFile(run.IndexPage, indexPage);
    copyTree(SystemInfo().ExtraFiles, top);
    copyTree(SystemInfo().ImageDirectory, siteDirectory(QStringLiteral("images")));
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
    const QString top = generateDirectory();
    makeDirectory(top);
    TPageRun& run = PageRun();
    run.ReportPage.clear();
    const QString page = top + (kind == ReportKind::Address ? QStringLiteral("address.html")
                                                            : QStringLiteral("birthday.html"));
    {
        reference::ProgressRun progress(nullptr, kCreatingReport, int(run.ReportEntries.size()));
        if (run.ReportEntries.isEmpty())
            return;
        buildReportPage(dm, kind, progress);
        writePage(run.ReportPage, page);
    }
    FinishSite(dm);
    offerToOpen(page);
}

}  // namespace

TPageRun& PageRun()
{
    static TPageRun run;
    return run;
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

void ParseReportTemplate(const QString& fileName) { web::ParseReportTemplate(fileName, PageRun().Report); }

QString CheckSiteSettings(data::TProgramDataForm& dm, bool albumSite)
{
    const data::TSystemInfo& info = SystemInfo();
    const QString generate = info.GenerateLocation;
    if (generate.isEmpty())
        return QStringLiteral("Error: No Generate Location Is Set, Cannot Create Web Pages!");
    const QFileInfo generateInfo(generate);
    if (generateInfo.exists() && !generateInfo.isDir())
        return QStringLiteral("Error: The Generate Location Is Not A Directory: ") + generate;
    if (common::IsSameOrInside(info.PreviewDir, generate))
        return QStringLiteral("Error: The Generate Location Holds The Preview Directory, Cannot Create Web Pages: ") +
               generate;
    if (!albumSite)
        return {};
    const QString catalogue = dm.KestrelviewDatabase() ? dm.KestrelviewDatabase()->directory() : QString();
    const struct {
        QString source;
        QString destination;
    } copies[] = {
        {info.ExtraFiles, generate},
        {info.ImageDirectory, AddTrailingBackslash(generate) + QStringLiteral("images")},
    };
    for (const auto& copy : copies) {
        if (copy.source.isEmpty())
            continue;
        if (common::IsSameOrInside(copy.destination, copy.source))
            return QStringLiteral("Error: Cannot Copy ") + copy.source + QStringLiteral(" Into ") + copy.destination +
                   QStringLiteral(", Which Lies Inside It!");
        if (common::IsSameOrInside(catalogue, copy.source))
            return QStringLiteral("Error: Cannot Copy ") + copy.source +
                   QStringLiteral(" To The Web Site, It Holds The Catalogue!");
    }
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
