// Making one 200 x 200 preview (LoadAndFit with the preview box and
// enlargement 1.5) from a 24-megapixel picture (6000 x 4000, a noisy
// gradient) stored in each format the catalogue reads:
//  - JPEG (quality 90): decoded at 1/8 scale in the DCT domain;
//  - PNG: decoded whole, then averaged down;
//  - WebP (quality 90): scaled by libwebp while decoding;
//  - HEIC with a 320 x 213 thumbnail as phones store one: the thumbnail;
//  - HEIC without a thumbnail: the whole picture decoded;
//  - DNG with a 1620 x 1080 JPEG preview as cameras embed one: the preview;
//  - DNG without a preview: the sensor developed at half size.
// HEIC needs libheif's HEVC encoder; without it those cases are skipped.
// Counter "previews/s": previews made per second of wall time.
#include "BenchPictures.h"
#include "FormatFixtures.h"
#include "pictures/ImageFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

namespace formats = kv::test::formats;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kBox = 200;

enum Corpus { Jpeg, Png, Webp, HeicThumbnail, HeicWhole, DngPreview, DngSensor };

QByteArray bytesOf(Corpus kind, const QImage& picture)
{
    switch (kind) {
    case Jpeg: return formats::JpegBytes(picture, 90);
    case Png: return formats::PngBytes(picture);
    case Webp: return formats::WebpBytes(picture);
    case HeicThumbnail:
        return formats::HeifBytes({.primary = picture, .thumbnail = picture.scaled(320, 213), .quality = 80});
    case HeicWhole: return formats::HeifBytes({.primary = picture, .quality = 80});
    case DngPreview:
        return formats::DngBytes({.sensor = {kWidth, kHeight},
                                  .previewJpeg = formats::JpegBytes(picture.scaled(1620, 1080)),
                                  .previewSize = {1620, 1080}});
    case DngSensor: return formats::DngBytes({.sensor = {kWidth, kHeight}});
    }
    return QByteArray();
}

const char* extensionOf(Corpus kind)
{
    switch (kind) {
    case Jpeg: return "jpg";
    case Png: return "png";
    case Webp: return "webp";
    case HeicThumbnail:
    case HeicWhole: return "heic";
    case DngPreview:
    case DngSensor: return "dng";
    }
    return "";
}

// The corpus, each file written the first time it is asked for.
QString corpusFile(Corpus kind)
{
    static QTemporaryDir dir;
    static const QImage picture = kv::bench::cameraPicture(7, kWidth, kHeight);
    static std::map<Corpus, QString> files;
    if (const auto found = files.find(kind); found != files.end())
        return found->second;
    const QByteArray bytes = bytesOf(kind, picture);
    QString file;
    if (!bytes.isEmpty()) {
        file = dir.filePath(QStringLiteral("picture%1.%2").arg(int(kind)).arg(QLatin1String(extensionOf(kind))));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            file.clear();
    }
    files[kind] = file;
    return file;
}

void BM_PreviewOf24Megapixels(benchmark::State& state)
{
    const auto kind = static_cast<Corpus>(state.range(0));
    const QString file = corpusFile(kind);
    if (file.isEmpty()) {
        state.SkipWithError("this format cannot be written here");
        return;
    }
    QSize last;
    bool ok = false;
    for (auto _ : state) {
        const QImage preview = kv::pictures::LoadAndFit(file, kBox, kBox, true, 1.5, &ok);
        benchmark::DoNotOptimize(preview.constBits());
        last = preview.size();
    }
    if (!ok)
        state.SkipWithError("the file did not decode");
    state.counters["previews/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
    state.counters["preview_w"] = last.width();
    state.counters["preview_h"] = last.height();
}
BENCHMARK(BM_PreviewOf24Megapixels)
    ->ArgName("format")
    ->DenseRange(Jpeg, DngSensor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
