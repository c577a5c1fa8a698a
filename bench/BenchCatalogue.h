#pragma once

#include <QString>

namespace kv::bench {

// Pictures in the generated benchmark catalogue. Each has two people (of
// 200) and one album (of 50); places 1-300, categories 1-40 (3 sub-categories
// each), ratings 1-5, all named; dates from 01/01/1990 over about 33 years,
// descriptions "Picture N of the M trip", file names "IMG_N.JPG", and a
// small preview each.
inline constexpr int kPictures = 100000;
inline constexpr int kMillion = 1000000;

// The generated catalogue of that many pictures: made once per run in a
// temporary directory, or kept in $KV_BENCH_CATALOGUE/pictures-N when that
// is set (made there once and reused).
QString catalogueDir(int pictures = kPictures);

// Its preview directory (the previews are hard links to a few small files).
QString previewDir(int pictures = kPictures);

}  // namespace kv::bench
