#pragma once

#include <QString>

namespace kv::pictures {

// The title and comment a camera or photo editor stored inside a picture
// file, read on every call: from a JPEG file by the program's own bounded
// reader (JpegMetadata), from the TIFF-based files with Exiv2. Only .jpg,
// .jpeg, .jpe, .tif, .tiff and .nef files (any letter case) are examined;
// other files, files without the item and files whose metadata cannot be
// read give an empty text. Exiv2's warnings go to the program's log.
//
// The Exif title and comment (tags 0x9C9B and 0x9C9C of the first image
// directory) are UTF-16LE text. The IPTC caption (2:120) and special
// instructions (2:40) are text in UTF-8 when the coded character set (1:90)
// says so, else Latin-1; when a JPEG file repeats one, the last counts. A
// non-empty IPTC value replaces the Exif value.
//
// The comment taken from IPTC keeps one leading blank before the text,
// as the bulk load has always stored it.
QString MetadataTitle(const QString& fileName);
QString MetadataComment(const QString& fileName);

// The Exif orientation tag (1 to 8) of a picture file: a JPEG file's by the
// program's own reader, any other kind Exiv2 reads (PNG, WebP, HEIF, the
// TIFF-based camera files, CR3) by Exiv2; 0 when the file has none or
// cannot be read.
int MetadataOrientation(const QString& fileName);

}  // namespace kv::pictures
