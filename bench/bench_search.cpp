// Searches on the catalogue of 100,000 pictures (two people and one album
// each), run as the search windows run them, through the data module's
// PictureInfoQuery and the Local SQL adapter:
//  (a) the basic search on one place;
//  (b) the advanced search with a description, a date and a person
//      condition, sorted by date;
//  (c) a broad advanced search sorted by a person field, where most
//      pictures come back on two rows and are listed once;
//  (d) searches made by the advanced search's own rows (ConditionLines
//      and OrderText): a memo "Contains" in an Or group, a person "In
//      List", a date range, an album "Not In List", and eight conditions
//      together sorted on a person field.
#include "BenchCatalogue.h"
#include "BenchSearches.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "search/AdvancedSearch.h"
#include "search/QueryBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace kv::data;
using namespace kv::search;
using kv::bench::advancedSearch;

namespace {

// A data module on the benchmark catalogue for a user who may see ratings
// 1 to 4 of 5.
std::unique_ptr<TProgramDataForm> searchModule()
{
    auto dm = std::make_unique<TProgramDataForm>();
    dm->setDatabase(Database::open(kv::bench::catalogueDir(), true));
    for (int rating = 1; rating <= 4; ++rating)
        dm->PermittedRatings.append(rating);
    return dm;
}

void BM_FindPicturesByValueOnePlace(benchmark::State& state)
{
    auto dm = searchModule();
    for (auto _ : state)
        FindPicturesByValue(*dm, QStringLiteral("PI.PlaceID"), QStringLiteral("17"), QStringLiteral("PI.DateTaken"));
    state.counters["found"] = double(dm->SearchResult.size());
}
BENCHMARK(BM_FindPicturesByValueOnePlace)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FindPicturesByThreeConditions(benchmark::State& state)
{
    auto dm = searchModule();
    const QStringList conditions = {
        QStringLiteral("("),
        QStringLiteral("(Upper(PI.PictureDescription) Like Upper(\"%the 5%\"))"),
        QStringLiteral("And (PI.DateTaken > \"01/01/2010\")"),
        QStringLiteral("And (PP.PersonID In (3,7,11))"),
        QStringLiteral(")"),
    };
    for (auto _ : state)
        FindPicturesByConditions(*dm, conditions, QStringLiteral("PI.DateTaken"));
    state.counters["found"] = double(dm->SearchResult.size());
}
BENCHMARK(BM_FindPicturesByThreeConditions)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FindPicturesByConditionSortedByPerson(benchmark::State& state)
{
    auto dm = searchModule();
    const QStringList conditions = {
        QStringLiteral("("),
        QStringLiteral("(PI.DateTaken > \"01/01/2010\")"),
        QStringLiteral(")"),
    };
    for (auto _ : state)
        FindPicturesByConditions(*dm, conditions, QStringLiteral("P.PersonDescription DESC"));
    state.counters["found"] = double(dm->SearchResult.size());
}
BENCHMARK(BM_FindPicturesByConditionSortedByPerson)->Unit(benchmark::kMillisecond)->Iterations(3);

void runAdvanced(benchmark::State& state, const AdvancedSearchChoice& search)
{
    auto dm = searchModule();
    const QStringList lines = search.ConditionLines();
    const QString order = search.OrderText();
    for (auto _ : state)
        FindPicturesByConditions(*dm, lines, order);
    state.counters["found"] = double(dm->SearchResult.size());
}

void BM_AdvancedMemoContainsOrGroup(benchmark::State& state)
{
    runAdvanced(state, advancedSearch({{"", "Picture Comments", "Contains", "harbour", "("},
                                       {"Or", "Picture Description", "Contains", "of the 5 trip", "", ")"}}));
}
BENCHMARK(BM_AdvancedMemoContainsOrGroup)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AdvancedPersonInList(benchmark::State& state)
{
    runAdvanced(state, advancedSearch({{"", "Person", "In List", "3,7,11"}}));
}
BENCHMARK(BM_AdvancedPersonInList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AdvancedDateRange(benchmark::State& state)
{
    runAdvanced(state, advancedSearch({{"", "Date Taken", "Greater Than Equals", "\"01/01/2005\""},
                                       {"And", "Date Taken", "Less Than", "\"01/01/2006\""}},
                                      {{"Date Taken", "Descending"}}));
}
BENCHMARK(BM_AdvancedDateRange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AdvancedAlbumNotInListOnePlace(benchmark::State& state)
{
    runAdvanced(state, advancedSearch({{"", "Place", "Equals", "17"}, {"And", "Album", "Not In List", "1,2,3"}}));
}
BENCHMARK(BM_AdvancedAlbumNotInListOnePlace)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Every kind at once, sorted on the person shown, then by date.
void BM_AdvancedEightConditionsSortedByPerson(benchmark::State& state)
{
    runAdvanced(state, kv::bench::eightConditionSearch());
}
BENCHMARK(BM_AdvancedEightConditionsSortedByPerson)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The broad end: an album "Not In List" alone finds most pictures, each on
// two rows of people, sorted on the person.
void BM_AdvancedAlbumNotInListSortedByPerson(benchmark::State& state)
{
    runAdvanced(state, advancedSearch({{"", "Album", "Not In List", "1,2,3"}}, {{"Person", "Ascending"}}));
}
BENCHMARK(BM_AdvancedAlbumNotInListSortedByPerson)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
