// The quick search on the catalogue of 100,000 pictures: two words found
// through the index, against the same words found by LIKE over the picture
// table joined to everything its text comes from (what a search without the
// index reads). Also how long the index takes to build, and a short word,
// which the index cannot serve. Ends with the ratios of the pairs.
#include "BenchCatalogue.h"
#include "BenchRatios.h"

#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/QuickSearchTables.h"
#include "search/QuickSearch.h"

#include <QCoreApplication>

#include <memory>

using namespace kv::data;
using namespace kv::search;

namespace {

const QString kTwoWords = QStringLiteral("4711 trip");
const QString kPersonWords = QStringLiteral("person 142");

TProgramDataForm& dataModule()
{
    static std::unique_ptr<TProgramDataForm> dm = [] {
        auto d = std::make_unique<TProgramDataForm>();
        d->setDatabase(Database::open(kv::bench::catalogueDir(), false));
        for (int rating = 1; rating <= 4; ++rating)
            d->PermittedRatings.append(rating);
        // The index as the first quick search leaves it.
        UpdateQuickSearchIndex(*d->KestrelviewDatabase(), nullptr);
        return d;
    }();
    return *dm;
}

// Every word in any of the picture's texts, each compared as the catalogue
// compares "contains": upper-cased on both sides.
qint64 likeSearch(Database& db, const QStringList& words)
{
    const QStringList fields = {"PI.PictureDescription",      "PI.PictureComments",          "PI.FileName",
                                "substr(PI.DateTaken, 1, 4)", "PL.PlaceDescription",         "C.CatagoryDescription",
                                "SC.SubCatagoryDescription",  "PH.PersonDescription",        "P.PersonDescription",
                                "A.AlbumDescription",         "SL.StorageLocationDescriptio"};
    QStringList conditions;
    for (const QString& word : words) {
        QStringList any;
        for (const QString& f : fields)
            any << QStringLiteral("upper(%1) LIKE '%%2%'").arg(f, word.toUpper());
        conditions << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    Statement st(db, QStringLiteral("SELECT DISTINCT PI.PictureID, PI.PictureDescription FROM PictureInfo PI "
                                    "LEFT JOIN Place PL ON PL.PlaceID = PI.PlaceID "
                                    "LEFT JOIN Catagory C ON C.CatagoryID = PI.CatagoryID "
                                    "LEFT JOIN SubCatagory SC ON SC.SubCatagoryID = PI.SubCatagoryID "
                                    "LEFT JOIN Person PH ON PH.PersonID = PI.PhotograherID "
                                    "LEFT JOIN StorageLocation SL ON SL.StorageLocationID = PI.StorageLocationID "
                                    "LEFT JOIN PicturePeople PP ON PP.PictureID = PI.PictureID "
                                    "LEFT JOIN Person P ON P.PersonID = PP.PersonID "
                                    "LEFT JOIN AlbumList AL ON AL.AlbumPictureID = PI.PictureID "
                                    "LEFT JOIN Album A ON A.AlbumID = AL.AlbumID "
                                    "WHERE %1 AND PI.RatingID IN (-1, 1, 2, 3, 4) "
                                    "ORDER BY PI.PictureDescription COLLATE NOCASE, PI.PictureID")
                         .arg(conditions.join(QStringLiteral(" AND "))));
    qint64 found = 0;
    while (st.step())
        ++found;
    return found;
}

void quick(benchmark::State& state, const QString& words)
{
    TProgramDataForm& dm = dataModule();
    size_t found = 0;
    for (auto _ : state)
        found = QuickSearch(dm, words, nullptr).found.size();
    state.counters["found"] = static_cast<double>(found);
}

void like(benchmark::State& state, const QString& words)
{
    TProgramDataForm& dm = dataModule();
    qint64 found = 0;
    for (auto _ : state)
        found = likeSearch(*dm.KestrelviewDatabase(), words.split(QLatin1Char(' ')));
    state.counters["found"] = static_cast<double>(found);
}

void BM_QuickSearchTwoWords(benchmark::State& state) { quick(state, kTwoWords); }
BENCHMARK(BM_QuickSearchTwoWords)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LikeTwoWords(benchmark::State& state) { like(state, kTwoWords); }
BENCHMARK(BM_LikeTwoWords)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QuickSearchPerson(benchmark::State& state) { quick(state, kPersonWords); }
BENCHMARK(BM_QuickSearchPerson)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LikePerson(benchmark::State& state) { like(state, kPersonWords); }
BENCHMARK(BM_LikePerson)->Unit(benchmark::kMillisecond)->Iterations(3);

// A word of two letters: read from the folded texts, not the index.
void BM_QuickSearchShortWord(benchmark::State& state) { quick(state, QStringLiteral("trip 47")); }
BENCHMARK(BM_QuickSearchShortWord)->Unit(benchmark::kMillisecond)->Iterations(5);

// One picture changed: noted by the triggers, indexed again before the search.
void BM_QuickSearchAfterAnEdit(benchmark::State& state)
{
    TProgramDataForm& dm = dataModule();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dm.KestrelviewDatabase()->exec(
            QStringLiteral("UPDATE PictureInfo SET PictureDescription = 'Edited %1 of the 3 trip' WHERE PictureID = 77")
                .arg(++n));
        state.ResumeTiming();
        QuickSearch(dm, kTwoWords, nullptr);
    }
}
BENCHMARK(BM_QuickSearchAfterAnEdit)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole index made again, as after a pack.
void BM_RebuildIndex(benchmark::State& state)
{
    TProgramDataForm& dm = dataModule();
    for (auto _ : state)
        RebuildQuickSearchIndex(*dm.KestrelviewDatabase(), nullptr);
}
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return kv::bench::runWithRatios(argc, argv,
                                    {{"BM_QuickSearchTwoWords/iterations:20", "BM_LikeTwoWords/iterations:3"},
                                     {"BM_QuickSearchPerson/iterations:20", "BM_LikePerson/iterations:3"}});
}
