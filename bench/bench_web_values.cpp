// Template values on the catalogue of 100,000 pictures, as the page
// generator uses them for each detail page:
//  (a) LoadPictureDetails of 1,000 pictures chosen at random (the picture,
//      its place, category, photographer, rating, media type, storage
//      location, first album and first person, with image tags);
//  (b) SubstitutePlaceholders over every line of a detail template;
//  (c) both, per picture.
// The user may see ratings 1 to 4 of 5; the sampled pictures and the
// people's default pictures have preview files with stored sizes.
#include "BenchCatalogue.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "security/SecurityData.h"
#include "web/CurrentRecords.h"
#include "web/Placeholders.h"
#include "web/RecordLoads.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace kv::data;
using namespace kv::web;

namespace {

// The number of sampled pictures. setup() gives default pictures to people 1 to 200 from indices 1
// to 200 of the sample, so this must stay above 200, and items processed per iteration are counted
// with it.
constexpr int kSample = 1000;

// The shared state of the benchmarks: empty preview files in a temporary folder that lives as long
// as the static, the sampled picture IDs, and a data form opened on the catalogue after the writes
// below.
struct Setup {
    QTemporaryDir previews;
    std::vector<qint64> pictures;
    std::unique_ptr<TProgramDataForm> dm;
};

// Reference rows, birthdays and default pictures for the generated
// catalogue (kept when already there), 1,000 random pictures with previews.
Setup& setup()
{
    // The lambda runs once, on the first call, so the first benchmark to run pays for the setup.
    // The fixed seed 18 gives the same sample on each run.
    static Setup s = [] {
        Setup made;
        const QString dir = kv::bench::catalogueDir();
        std::mt19937 random(18);
        // Both ends are inclusive and draws are with replacement, so the sample may hold the same
        // ID more than once.
        std::uniform_int_distribution<qint64> anyPicture(1, kv::bench::kPictures);
        for (int i = 0; i < kSample; ++i)
            made.pictures.push_back(anyPicture(random));
        {
            // All writes go into one transaction that is committed at the end. This handle's scope
            // ends before the form opens the catalogue for its own use.
            auto db = Database::open(dir, false);
            WriteTransaction tx(*db);
            // INSERT OR IGNORE keeps rows that already exist, so running again over a catalogue
            // made earlier leaves its reference rows as they are.
            for (int i = 1; i <= 300; ++i)
                db->exec(QStringLiteral("INSERT OR IGNORE INTO Place (PlaceID, PlaceDescription, PlaceComments) "
                                        "VALUES (%1, 'Place %1', 'Seen from the <b>hill</b>')")
                             .arg(i));
            for (int i = 1; i <= 40; ++i)
                db->exec(QStringLiteral("INSERT OR IGNORE INTO Catagory (CatagoryID, CatagoryDescription) "
                                        "VALUES (%1, 'Category %1')")
                             .arg(i));
            for (int i = 1; i <= 5; ++i)
                db->exec(QStringLiteral("INSERT OR IGNORE INTO Rating (RatingID, RatingDescription) "
                                        "VALUES (%1, 'Rating %1')")
                             .arg(i));
            db->exec(
                QStringLiteral("INSERT OR IGNORE INTO MediaType (MediaTypeID, MediaTypeDescription) "
                               "VALUES (1, 'Files')"));
            db->exec(
                QStringLiteral("INSERT OR IGNORE INTO StorageLocation (StorageLocationID, "
                               "StorageLocationDescriptio, Directory) VALUES (1, 'Disk', '/pictures')"));
            db->exec(
                QStringLiteral("INSERT OR IGNORE INTO PersonGroup (PersonGroupID, PersonGroupDescription) "
                               "VALUES (1, 'Family')"));
            // One prepared statement serves all 200 people. reset() before each new binding and
            // step lets it run again.
            Statement person(*db, QStringLiteral("UPDATE Person SET Birthdate = ?, GroupType = 1, PersonPicture = ?, "
                                                 "Email = 'p@example.org', WebPage = 'www.example.org', "
                                                 "ZipCode = '12345-' WHERE PersonID = ?"));
            for (int i = 1; i <= 200; ++i) {
                person.reset();
                // Person i is born i*97 days after 1 January 1940. For example, i = 1 gives
                // 1940-04-07, taking 1940 as a leap year, and i = 200 gives a date in 1993.
                person.bind(1, QDate(1940, 1, 1).addDays(i * 97).toString(Qt::ISODate));
                // The value is bound as a double. Indices 1 to 200 are used and index 0 is not, so
                // each person's picture is a sampled one with a preview file.
                person.bind(2, double(made.pictures[static_cast<size_t>(i)]));
                person.bind(3, i);
                person.step();
            }
            Statement size(*db, QStringLiteral("UPDATE PictureInfo SET ImageSizeX = 200, ImageSizeY = 150 "
                                               "WHERE PictureID = ?"));
            // Each sampled picture gets a stored size of 200 x 150 and an empty "<id>.jpg" in the
            // preview folder. Opening the file for writing creates it, and the temporary QFile
            // closes it at once.
            for (qint64 id : made.pictures) {
                size.reset();
                size.bind(1, id);
                size.step();
                QFile(made.previews.filePath(QString::number(id) + QStringLiteral(".jpg"))).open(QIODevice::WriteOnly);
            }
            tx.commit();
        }
        // The second open and openTables both pass true, unlike the write handle above.
        made.dm = std::make_unique<TProgramDataForm>();
        made.dm->setDatabase(Database::open(dir, true));
        made.dm->openTables(true);
        // Ratings 1 to 4 are permitted and EnforceRating is switched on, so a picture rated 5 is
        // outside what the user may see.
        for (int rating = 1; rating <= 4; ++rating)
            made.dm->PermittedRatings.append(rating);
        kv::security::SecurityData().EnforceRating = true;
        SystemInfo().PreviewDir = made.previews.path();
        return made;
    }();
    return s;
}

// A detail template as a site would have it: one picture with its
// photographer, people and album, and the links to its neighbours.
const QStringList& detailTemplate()
{
    // Built once on first use. The navigation line is one string joined from three literals, so
    // the template has 28 entries.
    static const QStringList lines = {
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD><TITLE>%PictureDescription%</TITLE></HEAD>"),
        QStringLiteral("<BODY>"),
        QStringLiteral("<H1>%PictureDescription%</H1>"),
        QStringLiteral("<P>%PreviousPictureHyperLinkStart%Previous%PreviousPictureHyperLinkEnd% | "
                       "%IndexHyperlinkStart%Index%IndexHyperLinkEnd% | "
                       "%NextPictureHyperLinkStart%Next%NextPictureHyperLinkEnd%</P>"),
        QStringLiteral("<P>%PicturePreviewHyperLinkStartDetail%%PicturePreviewDetail%"
                       "%PicturePreviewHyperLinkEndDetail%</P>"),
        QStringLiteral("<TABLE>"),
        QStringLiteral("<TR><TD>Taken</TD><TD>%PictureDateTaken%</TD></TR>"),
        QStringLiteral("<TR><TD>Place</TD><TD>%PicturePlace%</TD></TR>"),
        QStringLiteral("<TR><TD>Category</TD><TD>%PictureCategory% / %PictureSub-Category%</TD></TR>"),
        QStringLiteral("<TR><TD>Rating</TD><TD>%PictureRating%</TD></TR>"),
        QStringLiteral("<TR><TD>Media</TD><TD>%PictureMediaType% in %PictureStorageLocation%</TD></TR>"),
        QStringLiteral("<TR><TD>File</TD><TD>%StorageLocationDirectory%/%PictureFileName%</TD></TR>"),
        QStringLiteral("<TR><TD>Photographer</TD><TD>%PhotographerDetailPageHyperLinkStartDetail%"
                       "%PicturePhotographer%%PhotographerDetailPageHyperLinkEndDetailk% "
                       "(%PhotographerAgeWhenTaken%)</TD></TR>"),
        QStringLiteral("</TABLE>"),
        QStringLiteral("<P>%PictureComments%</P>"),
        QStringLiteral("<P>%PlaceComments%</P>"),
        QStringLiteral("<H2>People</H2>"),
        QStringLiteral("<P>%PersonDetailPageHyperLinkStartDetail%%PersonPreviewDetail%"
                       "%PersonDetailPageHyperLinkEndDetail%</P>"),
        QStringLiteral("<P>%PersonName% (%PersonLastNameFirstName%), %PersonAgeWhenTaken% on this picture, "
                       "now %PersonCurrentAge%</P>"),
        QStringLiteral("<P>Born %PersonBirthday%, %PersonGroup%, %PersonEMailAddress% %PersonWebPageAddress%</P>"),
        QStringLiteral("<P>%PersonPictureComments%</P>"),
        QStringLiteral("<H2>Album</H2>"),
        QStringLiteral("<P>%AlbumName%: %AlbumComments%</P>"),
        QStringLiteral("<HR>"),
        QStringLiteral("<P>Made on %Today% at %Time%, &copy; %Year%</P>"),
        QStringLiteral("</BODY>"),
        QStringLiteral("</HTML>"),
    };
    return lines;
}

// Each template line is copied and substituted in place, so the static template keeps its
// placeholders for the next call. DoNotOptimize runs only when a state is given.
void substituteTemplate(benchmark::State* state)
{
    for (const QString& line : detailTemplate()) {
        QString text = line;
        SubstitutePlaceholders(text);
        if (state)
            benchmark::DoNotOptimize(text);
    }
}

// BeginGenerationRun is called once, before timing starts. Each iteration then loads all kSample
// pictures again.
void BM_LoadPictureDetails1000(benchmark::State& state)
{
    Setup& s = setup();
    BeginGenerationRun();
    for (auto _ : state)
        for (qint64 id : s.pictures)
            LoadPictureDetails(*s.dm, id);
    // The time of one iteration in ms is the time per picture in µs.
    state.SetItemsProcessed(state.iterations() * kSample);
}
// The run lasts at least 2 seconds, so the count of iterations is steady enough to average.
BENCHMARK(BM_LoadPictureDetails1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Only the template work is timed. The first sampled picture is loaded once before the loop, so
// every iteration substitutes that picture's values.
void BM_SubstituteDetailTemplate(benchmark::State& state)
{
    Setup& s = setup();
    BeginGenerationRun();
    // Set after BeginGenerationRun, as in BM_DetailPageValues, so the substitutions run with
    // person pages collected.
    Generation().CollectPersonPages = true;
    LoadPictureDetails(*s.dm, s.pictures.front());
    for (auto _ : state)
        substituteTemplate(&state);
    // Reports the template's 28 lines, so the time per line is the iteration time divided by this
    // count.
    state.counters["lines"] = double(detailTemplate().size());
}
BENCHMARK(BM_SubstituteDetailTemplate)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_DetailPageValues(benchmark::State& state)
{
    Setup& s = setup();
    BeginGenerationRun();
    Generation().CollectPersonPages = true;
    // Cycles through the sample, so iteration 1,000 comes back to the first picture. Each
    // iteration loads one picture and then substitutes the whole template.
    std::size_t next = 0;
    for (auto _ : state) {
        LoadPictureDetails(*s.dm, s.pictures[next++ % s.pictures.size()]);
        substituteTemplate(&state);
    }
}
BENCHMARK(BM_DetailPageValues)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Provides main, which runs the three benchmarks registered above.
BENCHMARK_MAIN();
