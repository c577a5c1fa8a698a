// The slide show's two costs on a camera-sized picture (12 MP, 4000 x 3000
// JPEG, a noisy gradient that compresses like a photograph):
//  (a) loading a slide: DecodeSlide decodes the file once, scaled in the
//      DCT domain to about the size it takes on a 1920 x 1080 screen,
//      averaged down to that size and turned (0 and 90 degrees);
//  (b) a re-fit on a paint after a resize: FitSlide of the kept slide into
//      client areas of a few sizes, by area averaging.
// Goals: a slide under 300 ms, a re-fit under 30 ms.
#include "BenchPictures.h"
#include "pictures/ImageFiles.h"
#include "show/SlideImage.h"
#include "show/SlideShow.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QSize kScreen(1920, 1080);
constexpr double kEnlargement = 1.5;

struct CameraFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    CameraFile() { kv::pictures::SaveBitmapAsJpeg(file, kv::bench::cameraPicture(1)); }
};

const QString& cameraFile()
{
    static CameraFile camera;
    return camera.file;
}

void BM_LoadSlide(benchmark::State& state)
{
    const kv::show::SlideSource source{.imagePath = cameraFile(), .turn = static_cast<int>(state.range(0))};
    for (auto _ : state) {
        const kv::show::SlideImage slide = kv::show::DecodeSlide(source, QString(), kScreen, kEnlargement);
        benchmark::DoNotOptimize(slide.picture.constBits());
    }
    state.SetLabel("turn " + std::to_string(state.range(0)));
}
BENCHMARK(BM_LoadSlide)->Arg(0)->Arg(90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefitSlide(benchmark::State& state)
{
    const kv::show::SlideImage slide = kv::show::DecodeSlide({.imagePath = cameraFile()}, QString(), kScreen,
                                                             kEnlargement);
    const QSize clients[] = {{1920, 1080}, {1280, 800}, {800, 600}, {568, 395}};
    const QSize client = clients[state.range(0)];
    for (auto _ : state) {
        const QImage fitted = kv::show::FitSlide(slide, client, kEnlargement);
        benchmark::DoNotOptimize(fitted.constBits());
    }
    state.SetLabel(std::to_string(client.width()) + "x" + std::to_string(client.height()) + " from "
                   + std::to_string(slide.picture.width()) + "x" + std::to_string(slide.picture.height()));
}
BENCHMARK(BM_RefitSlide)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
