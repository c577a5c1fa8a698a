/*
 * Picture files get their kind in two ways: from the name's extension through the kKinds table, or
 * from the content's first bytes through magic-number checks, with ISO base media brands checked
 * last. The same table gives each kind's message name and whether it may be rewritten. A kind with
 * no row, such as Other, is named "unknown" and is not rewritable.
 */
#include "pictures/ImageKinds.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace kv::pictures {

namespace {

struct KindInfo {
    ImageKind kind;
    const char* name;
    // Held in the row itself (unused places null): an initializer_list here
    // would point at a temporary array gone once the table is made.
    std::array<const char*, 8> extensions;
    bool rewritable;
};

// Every extension here is one of common::PictureFileMask's.
constexpr std::array kKinds{
    KindInfo{.kind = ImageKind::Jpeg, .name = "JPEG", .extensions = {"jpg", "jpeg"}, .rewritable = true},
    KindInfo{.kind = ImageKind::Bmp, .name = "BMP", .extensions = {"bmp"}, .rewritable = true},
    KindInfo{.kind = ImageKind::Png, .name = "PNG", .extensions = {"png"}, .rewritable = false},
    KindInfo{.kind = ImageKind::WebP, .name = "WebP", .extensions = {"webp"}, .rewritable = false},
    KindInfo{.kind = ImageKind::Heif, .name = "HEIF", .extensions = {"heic", "heif"}, .rewritable = false},
    KindInfo{.kind = ImageKind::Raw,
             .name = "camera RAW",
             .extensions = {"cr2", "cr3", "nef", "arw", "dng", "orf", "raf", "rw2"},
             .rewritable = false},
};

// ISO base media brands of HEIF still pictures and sequences.
constexpr std::array kHeifBrands{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};

using namespace std::string_view_literals;
// Held as string_views because "II*\0", "MM\0*" and "IIU\0" contain a null byte, which a
// strlen-style length would cut short.
constexpr std::array kRawMagics{"II*\0"sv, "MM\0*"sv, "IIRO"sv, "IIRS"sv, "MMOR"sv, "IIU\0"sv, "FUJIFILMCCD-RAW"sv};

// Never reads past the head: a head too short to hold the magic at that offset does not match.
bool startsWith(const QByteArray& head, qsizetype at, const char* magic, qsizetype length)
{
    return head.size() >= at + length && std::equal(magic, magic + length, head.constData() + at);
}

// Measures the magic up to its first null byte, so a magic with an embedded null must use the
// overload above.
bool startsWith(const QByteArray& head, const char* magic)
{
    return startsWith(head, 0, magic, static_cast<qsizetype>(std::char_traits<char>::length(magic)));
}

ImageKind isoMediaKind(const QByteArray& head)
{
    // The head needs 12 bytes: the box size, "ftyp" and the major brand.
    if (!startsWith(head, 4, "ftyp", 4) || head.size() < 12)
        return ImageKind::Other;
    // The major brand, then the compatible brands up to the box's end.
    const quint32 boxSize = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16)
                            | (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
    // The brand scan stops at the box's end or the head's end, whichever comes first.
    const qsizetype end = std::min<qsizetype>(head.size(), boxSize);
    // Offset 8 is the major brand; 12 holds the minor version and is skipped; compatible brands
    // follow at 16, 20, 24 and so on.
    for (qsizetype at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        // At any brand position, "crx " gives RAW before the HEIF brands there are tried.
        if (startsWith(head, at, "crx ", 4))
            return ImageKind::Raw;
        for (const char* brand : kHeifBrands)
            if (startsWith(head, at, brand, 4))
                return ImageKind::Heif;
    }
    return ImageKind::Other;
}

}  // namespace

ImageKind ImageKindOf(const QString& fileName)
{
    if (fileName.endsWith(QLatin1Char('.')))
        return ImageKind::Other;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Null slots are skipped, and the first row whose extension matches decides the kind.
    for (const KindInfo& info : kKinds)
        for (const char* extension : info.extensions)
            if (extension != nullptr && suffix == QLatin1String(extension))
                return info.kind;
    return ImageKind::Other;
}

ImageKind ContentKindOf(const QByteArray& head)
{
    if (startsWith(head, "\xFF\xD8\xFF"))
        return ImageKind::Jpeg;
    // Only two bytes are checked, so any content starting with "BM" counts as BMP.
    if (startsWith(head, "BM"))
        return ImageKind::Bmp;
    if (startsWith(head, "\x89PNG\r\n\x1A\n"))
        return ImageKind::Png;
    // Other RIFF files fall through to the checks below.
    if (startsWith(head, "RIFF") && startsWith(head, 8, "WEBP", 4))
        return ImageKind::WebP;
    // TIFF in either byte order, and the TIFF variants of Olympus
    // ("IIRO", "IIRS", "MMOR") and Panasonic ("IIU"), and Fujifilm's RAF.
    for (const std::string_view magic : kRawMagics)
        if (startsWith(head, 0, magic.data(), static_cast<qsizetype>(magic.size())))
            return ImageKind::Raw;
    return isoMediaKind(head);
}

QString ImageKindName(ImageKind kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return QString::fromLatin1(info.name);
    return QStringLiteral("unknown");
}

bool IsRewritableKind(ImageKind kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return info.rewritable;
    return false;
}

}  // namespace kv::pictures
