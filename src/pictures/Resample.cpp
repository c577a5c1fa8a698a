/*
 * Resizes a picture to an exact size by area averaging with 14-bit fixed-point weights. For one
 * axis, contributions lists the source positions each result position covers and the weight of
 * each. AreaAverage first applies the horizontal weights to every source row, keeping the results
 * in a 16-bit buffer. It then combines those rows with the vertical weights. Input is worked on as
 * BGR888, three bytes per pixel, and the result is in that format.
 */
#include "pictures/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv::pictures {

namespace {

// Weights are out of 1 << 14 = 16384. Sums reach about 255 × 2^14 in pass 1 and 2^28 in pass 2,
// both inside 32 bits.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// For each result position: the first source position it covers and the
// fixed-point weights of the source positions it covers, summing to one.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;  // into weights
    std::vector<std::int32_t> weights;
};

// Result position x spans [x·scale, (x+1)·scale) in the source. Each source pixel weighs its
// overlap with that span divided by the span's width. Example: 10 pixels into 4 gives scale 2.5,
// and x = 1 spans 2.5 to 5.0. Pixels 2, 3 and 4 overlap 0.5, 1 and 1, giving weights 3277, 6554
// and 6554, which sum to 16385. The first largest weight, pixel 3's, drops to 6553.
Contributions contributions(int sourceSize, int resultSize)
{
    Contributions c;
    c.first.resize(resultSize);
    c.count.resize(resultSize);
    c.offset.resize(resultSize);
    const double scale = double(sourceSize) / double(resultSize);
    // Reserving ceil(scale) + 2 weights per position is meant to cover the widest span, so most
    // calls avoid reallocation.
    c.weights.reserve(static_cast<size_t>(resultSize) * (static_cast<size_t>(std::ceil(scale)) + 2));
    for (int x = 0; x < resultSize; ++x) {
        const double left = x * scale;
        const double right = std::min(double(sourceSize), (x + 1) * scale);
        // from stays on a real pixel, and to is at least from + 1. Every result position therefore
        // covers at least one source pixel, including when enlarging: 2 into 4 maps x = 1 to pixel
        // 0 alone.
        const int from = std::min(sourceSize - 1, static_cast<int>(std::floor(left)));
        const int to = std::clamp(static_cast<int>(std::ceil(right)), from + 1, sourceSize);
        c.first[x] = from;
        c.offset[x] = static_cast<int>(c.weights.size());
        int sum = 0;
        int largest = -1;
        for (int i = from; i < to; ++i) {
            const double overlap = std::min(right, double(i + 1)) - std::max(left, double(i));
            // A slightly negative overlap from floating-point rounding becomes a zero weight.
            const int w = std::max(0, static_cast<int>(std::lround(overlap / (right - left) * kWeightOne)));
            c.weights.push_back(w);
            sum += w;
            if (largest < 0 || w > c.weights[static_cast<size_t>(c.offset[x] + largest)])
                largest = i - from;
        }
        // Rounding may leave the sum a little off one: the largest weight takes it.
        c.weights[static_cast<size_t>(c.offset[x] + largest)] += kWeightOne - sum;
        c.count[x] = to - from;
    }
    return c;
}

}  // namespace

QImage AreaAverage(const QImage& input, int width, int height)
{
    if (input.isNull() || input.width() <= 0 || input.height() <= 0 || width <= 0 || height <= 0)
        return QImage();
    // Converting once lets both passes assume three bytes per pixel in B, G, R order.
    const QImage source = input.format() == QImage::Format_BGR888 ? input
                                                                  : input.convertToFormat(QImage::Format_BGR888);
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    QImage result(width, height, QImage::Format_BGR888);
    // A null result means the image could not be allocated at the requested size.
    if (result.isNull())
        return QImage();

    // An equal size needs no resampling. copy() returns a detached image rather than one sharing
    // the input.
    if (sourceWidth == width && sourceHeight == height)
        return source.copy();

    const Contributions across = contributions(sourceWidth, width);
    const Contributions down = contributions(sourceHeight, height);

    // Pass 1: each source row narrowed to the result width, kept with
    // eight extra bits of precision.
    std::vector<std::uint16_t> narrowed(static_cast<size_t>(sourceHeight) * width * 3);
    for (int y = 0; y < sourceHeight; ++y) {
        const uchar* in = source.constScanLine(y);
        std::uint16_t* out = narrowed.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const std::int32_t* w = across.weights.data() + across.offset[x];
            const uchar* p = in + static_cast<size_t>(across.first[x]) * 3;
            std::uint32_t b = 0, g = 0, r = 0;
            for (int k = 0; k < across.count[x]; ++k, p += 3) {
                b += std::uint32_t(w[k]) * p[0];
                g += std::uint32_t(w[k]) * p[1];
                r += std::uint32_t(w[k]) * p[2];
            }
            // A shift of 6 keeps 8 extra bits: a full-white sample gives (255 × 16384 + 32) >> 6 =
            // 65280, which fits in uint16.
            constexpr int shift = kWeightBits - 8;
            constexpr std::uint32_t half = 1u << (shift - 1);
            out[3 * x] = static_cast<std::uint16_t>((b + half) >> shift);
            out[3 * x + 1] = static_cast<std::uint16_t>((g + half) >> shift);
            out[3 * x + 2] = static_cast<std::uint16_t>((r + half) >> shift);
        }
    }

    // Pass 2: the narrowed rows combined down to the result height.
    const int rowValues = width * 3;
    // One row of 32-bit sums is reused for every result row.
    std::vector<std::uint32_t> sums(static_cast<size_t>(rowValues));
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const std::int32_t* w = down.weights.data() + down.offset[y];
        for (int k = 0; k < down.count[y]; ++k) {
            // Only the narrowed rows covered by result row y are read. narrowed holds every source
            // row, sourceHeight × width × 3 values of two bytes.
            const std::uint16_t* row = narrowed.data() + static_cast<size_t>(down.first[y] + k) * rowValues;
            const std::uint32_t weight = static_cast<std::uint32_t>(w[k]);
            for (int i = 0; i < rowValues; ++i)
                sums[static_cast<size_t>(i)] += weight * row[i];
        }
        uchar* out = result.scanLine(y);
        // A shift of 22 removes both the 14 weight bits and the 8 extra bits. Example: (65280 ×
        // 16384 + 2^21) >> 22 = 255. The clamp keeps any rounding carry within a byte.
        constexpr int shift = kWeightBits + 8;
        constexpr std::uint32_t half = 1u << (shift - 1);
        for (int i = 0; i < rowValues; ++i)
            out[i] = static_cast<uchar>(std::min<std::uint32_t>(255u, (sums[static_cast<size_t>(i)] + half) >> shift));
    }
    return result;
}

}  // namespace kv::pictures
