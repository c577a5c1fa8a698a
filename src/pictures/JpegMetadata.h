#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

namespace kv::pictures {

// What the program reads itself from the segments of a JPEG file before its
// picture data: the IPTC-IIM datasets of the "Photoshop 3.0" APP13
// segments and the orientation tag of the "Exif" APP1 segment. Every count
// and length read from the file is checked against what is left, and the
// reading stops at the start of the picture data, so a damaged or hostile
// file costs at most its own size in memory and one pass over its head.

// One IPTC dataset: its record, its number and its bytes.
struct IptcDataset {
    int record = 0;
    int number = 0;
    QByteArray value;
};

struct JpegMetadata {
    bool isJpeg = false;  // the bytes start with a JPEG start marker
    // Every IPTC dataset, in the order the file holds them.
    std::vector<IptcDataset> iptc;
    // The TIFF data of the first "Exif" APP1 segment; empty when none.
    QByteArray exif;
};

// Reads the segments from the device's current position, which must be a
// JPEG start marker; an empty result for anything else.
JpegMetadata ReadJpegMetadata(QIODevice& device);
// Reads the file; an empty result when it cannot be opened.
JpegMetadata ReadJpegMetadataFile(const QString& fileName);

// The IPTC datasets of the bytes that follow "Photoshop 3.0" and its zero
// byte in APP13: those of every IPTC resource (8BIM 0x0404) in order; when
// the bytes hold no image resources, those from the first 0x1C byte that is
// followed by the record number 2 or 8.
std::vector<IptcDataset> IptcDatasetsOfResources(const QByteArray& resources);
// The datasets of a run of IPTC data, from its first byte to the first byte
// that does not start a dataset (or a dataset longer than what is left).
std::vector<IptcDataset> IptcDatasets(const QByteArray& iptc);

// The text of the last dataset 2:number (the last one counts when a file
// repeats one), in UTF-8 when the coded character set 1:90 says so, else
// in Latin-1; nothing when there is none.
std::optional<QString> LastIptcText(const std::vector<IptcDataset>& datasets, int number);

// The orientation tag (0x0112) of the first image directory of TIFF data
// ("II" or "MM" byte order); 0 when there is none or it is out of 1 to 8.
int TiffOrientation(const QByteArray& tiff);
// The bytes of a BYTE or UNDEFINED tag of the first image directory;
// nothing when the directory has no such tag or its bytes lie outside the
// data.
std::optional<QByteArray> TiffBytesTag(const QByteArray& tiff, int tag);

}  // namespace kv::pictures
