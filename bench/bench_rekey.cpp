// Changing the preview key: 10,000 generated previews of about 20 KB
// (280 x 280, a noisy gradient each, quality 90), scrambled with one key,
// brought to another and back by RekeyPreviewDirectory as the settings
// window does (read, one JPEG check, one XOR pass with the drawn streams,
// written through a temporary file and a rename, the file system flushed
// once at the end).
//  BM_RekeyDirectory: the whole directory per iteration, alternating
//      direction, so every file changes each time. Counters: files/s and
//      the time 100,000 such previews would take.
//  BM_RekeyInMemory: the same decision and XOR on bytes in memory, no
//      files: what the processor alone costs per preview.
#include "BenchPictures.h"

#include "pictures/Previews.h"
#include "pictures/PreviewKeyChange.h"
#include "pictures/Scrambling.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using kv::pictures::PreviewKeyState;

constexpr int kFiles = 10000;
constexpr int kDistinct = 50;

struct Previews {
    QTemporaryDir dir;
    std::vector<QByteArray> plain;
    qint64 bytes = 0;

    Previews()
    {
        for (int i = 0; i < kDistinct; ++i)
            plain.push_back(
                kv::pictures::PreviewBytes(kv::bench::cameraPicture(static_cast<quint32>(i + 1), 280, 280), QString()));
        for (int i = 0; i < kFiles; ++i) {
            QByteArray bytes = plain[size_t(i % kDistinct)];
            kv::pictures::ScrambleBytes(bytes, kv::pictures::KeyBytes(QStringLiteral("old key")));
            QFile file(dir.filePath(QString::number(i + 1) + QStringLiteral(".jpg")));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write the previews");
            this->bytes += bytes.size();
        }
    }
};

Previews& previews()
{
    static Previews p;
    return p;
}

void BM_RekeyDirectory(benchmark::State& state)
{
    Previews& p = previews();
    const PreviewKeyState oldKey = PreviewKeyState::of(QStringLiteral("old key"));
    const PreviewKeyState newKey = PreviewKeyState::of(QStringLiteral("new key"));
    bool forward = true;
    int changed = 0;
    for (auto _ : state) {
        const kv::pictures::PreviewKeyChange change = forward ? kv::pictures::PreviewKeyChange{oldKey, newKey}
                                                              : kv::pictures::PreviewKeyChange{newKey, oldKey};
        // As the settings window runs it: recorded, every file, flushed and
        // the record removed.
        kv::pictures::KeyChangeLock::Status status;
        auto lock = kv::pictures::KeyChangeLock::record(p.dir.path(), change, status);
        const kv::pictures::RekeyTotals totals = kv::pictures::RekeyPreviewDirectory(p.dir.path(), change);
        lock->finish();
        changed = totals.rekeyed;
        forward = !forward;
    }
    if (changed != kFiles)
        state.SkipWithError("not every preview was re-keyed");
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
    state.counters["KB/file"] = double(p.bytes) / kFiles / 1024.0;
}
BENCHMARK(BM_RekeyDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_RekeyInMemory(benchmark::State& state)
{
    Previews& p = previews();
    std::vector<QByteArray> scrambled;
    for (const QByteArray& plain : p.plain) {
        QByteArray bytes = plain;
        kv::pictures::ScrambleBytes(bytes, kv::pictures::KeyBytes(QStringLiteral("old key")));
        scrambled.push_back(bytes);
    }
    kv::pictures::PreviewRekeyer rekeyer(PreviewKeyState::of(QStringLiteral("old key")),
                                         PreviewKeyState::of(QStringLiteral("new key")));
    for (auto _ : state) {
        for (const QByteArray& bytes : scrambled) {
            QByteArray copy = bytes;
            benchmark::DoNotOptimize(rekeyer.rekeyBytes(copy));
        }
    }
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kDistinct, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RekeyInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
