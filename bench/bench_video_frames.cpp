// Previews of video clips: a 200 x 200 preview (enlargement 1.5) from a
// generated 1920 x 1080 clip of 3 seconds at 30 frames a second, a key
// frame every second (H.264 through libx264 when the FFmpeg build has it,
// else MPEG-4 Visual):
//  (a) at 10% into the clip (no time index): seek, decode forward from the
//      key frame at 0 to frame 9, scale straight to 200 x 113;
//  (b) at "2.97", the last frame of the last second: a whole second of
//      frames decoded forward from its key frame;
//  (c) for comparison, a 1920 x 1080 JPEG of a frame's picture through
//      LoadAndFit into the same box.
// Counter "previews/s": previews made per second of wall time.
#include "BenchPictures.h"
#include "pictures/ImageFiles.h"
#include "pictures/VideoFrames.h"
#include "support/ClipWriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kBox = 200;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Clip {
    QTemporaryDir dir;
    QString file;
    QString jpeg;
    QString codec;
    QString error;

    Clip()
    {
        std::vector<QImage> pictures;
        for (quint32 seed = 0; seed < 6; ++seed)
            pictures.push_back(kv::bench::cameraPicture(seed, kWidth, kHeight));
        kv::test::ClipSpec spec;
        spec.container = QStringLiteral("mp4");
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = 90;
        spec.rate = 30;
        spec.keyEvery = 30;
        spec.quantiser = 24;
        spec.picture = [&pictures](int frame) { return pictures[static_cast<size_t>(frame) % pictures.size()]; };
        file = dir.filePath(QStringLiteral("clip.mp4"));
        for (const char* name : {"libx264", "mpeg4"}) {
            spec.codec = QString::fromLatin1(name);
            if (kv::test::writeClip(file, spec, &error)) {
                codec = spec.codec;
                break;
            }
        }
        jpeg = dir.filePath(QStringLiteral("frame.jpg"));
        kv::pictures::SaveBitmapAsJpeg(jpeg, pictures.front());
    }
};

Clip& clip()
{
    static Clip c;
    return c;
}

void report(benchmark::State& state, const QImage& preview)
{
    state.counters["previews/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["preview_w"] = preview.width();
    state.counters["preview_h"] = preview.height();
}

void BM_VideoPreview(benchmark::State& state, const char* timeIndex)
{
    Clip& c = clip();
    if (c.codec.isEmpty()) {
        state.SkipWithError(("the clip could not be written: " + c.error.toStdString()).c_str());
        return;
    }
    state.SetLabel(c.codec.toStdString());
    QImage preview;
    for (auto _ : state) {
        bool ok = false;
        preview = kv::pictures::VideoFrameAndFit(c.file, QString::fromLatin1(timeIndex), kBox, kBox, true, 1.5, &ok,
                                                 nullptr);
        if (!ok) {
            state.SkipWithError("no frame");
            return;
        }
    }
    report(state, preview);
}
BENCHMARK_CAPTURE(BM_VideoPreview, at_10_percent, "")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_VideoPreview, end_of_key_interval, "2.97")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegPreviewSamePixels(benchmark::State& state)
{
    Clip& c = clip();
    QImage preview;
    for (auto _ : state)
        preview = kv::pictures::LoadAndFit(c.jpeg, kBox, kBox, true, 1.5);
    report(state, preview);
}
BENCHMARK(BM_JpegPreviewSamePixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
