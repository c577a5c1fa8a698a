// An album site of 1,000 pictures from the catalogue of 100,000 pictures:
// the index page, 1,000 detail pages with each picture's two people and its
// album, the person pages of every person linked, and plain copies of the
// 1,000 scrambled previews (no extra files or images). The templates are
// the test fixtures (picture, person and album sections, person template).
// One iteration is one whole run of GenerateAlbumSite.
#include "BenchCatalogue.h"
#include "common/FileOperations.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/Previews.h"
#include "search/QueryBuilder.h"
#include "security/SecurityData.h"
#include "web/CurrentRecords.h"
#include "web/PageGeneration.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace kv::data;
using namespace kv::web;

namespace {

constexpr int kAlbumPictures = 1000;
const QString kTemplates = QStringLiteral(KV_SITE_FIXTURES);

struct Setup {
    QTemporaryDir previews;
    QTemporaryDir site;
    std::unique_ptr<TProgramDataForm> dm;
    QStringList found;
};

// The first 1,000 pictures of album 1 by description, each with a
// scrambled preview file.
Setup& setup()
{
    static Setup s = [] {
        Setup made;
        made.dm = std::make_unique<TProgramDataForm>();
        made.dm->setDatabase(Database::open(kv::bench::catalogueDir(), false));
        made.dm->openTables(false);
        for (int rating = 1; rating <= 5; ++rating)
            made.dm->PermittedRatings.append(rating);
        kv::security::SecurityData().EnforceRating = true;

        TSystemInfo& info = SystemInfo();
        info.PreviewDir = kv::common::AddTrailingBackslash(made.previews.path());
        info.EncryptionKey = QStringLiteral("bench key");
        info.GenerateLocation = kv::common::AddTrailingBackslash(made.site.path());
        info.ExtraFiles.clear();
        info.ImageDirectory.clear();
        info.PersonTemplate = kTemplates + QStringLiteral("/Person.htm");

        kv::search::FindPicturesByValue(*made.dm, QStringLiteral("AL.AlbumID"), QStringLiteral("1"),
                                        QStringLiteral("PI.PictureDescription"));
        made.found = made.dm->SearchResult.items().mid(0, kAlbumPictures);
        QImage picture(200, 150, QImage::Format_RGB888);
        picture.fill(QColor(90, 140, 200));
        const QByteArray preview = kv::pictures::PreviewBytes(picture, info.EncryptionKey);
        for (const QString& id : made.found)
            kv::common::WriteFileReplacing(info.PreviewDir + id + QStringLiteral(".jpg"), preview);
        return made;
    }();
    return s;
}

void BM_AlbumSite1000(benchmark::State& state)
{
    Setup& s = setup();
    qsizetype pages = 0;
    for (auto _ : state) {
        s.dm->SearchResult.clear();
        for (const QString& id : s.found)
            s.dm->SearchResult.append(id);
        const GenerationResult result = GenerateAlbumSite(*s.dm, kTemplates + QStringLiteral("/Index.html"),
                                                          kTemplates + QStringLiteral("/Detail.html"), false);
        if (!result.ok)
            state.SkipWithError(result.error.toStdString().c_str());
        pages = result.pagesWritten.size();
    }
    state.counters["pages"] = double(pages);
    state.counters["previews"] = double(
        QDir(SystemInfo().GenerateLocation + QStringLiteral("preview")).entryList(QDir::Files).size());
}
BENCHMARK(BM_AlbumSite1000)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
