/*
 * Draws and measures text in QImages with FreeType. PictureFontFile looks up a font file for each
 * weight through fontconfig once and keeps the result. Each measuring or drawing call builds a
 * short-lived Face at the requested pixel size. Face::walk steps through the glyphs with kerning,
 * so measuring and drawing use the same pen positions. DrawPictureText renders each outline glyph
 * to a grey coverage bitmap and blends it into the image pixel by pixel. Without a font file or a
 * usable face, calls measure 0 and draw nothing.
 */
#include "pictures/PictureText.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <optional>

namespace kv::pictures {

namespace {

// The file fontconfig gives for DejaVu Sans (or the nearest it has).
QString matchFontFile(bool bold)
{
    if (!FcInit())
        return QString();
    FcPattern* pattern = FcNameParse(
        reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:weight=bold" : "DejaVu Sans:style=Book"));
    if (!pattern)
        return QString();
    // fontconfig's configured substitutions and defaults are applied before matching. The match
    // may be another family when DejaVu Sans is not installed.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString file;
    FcChar8* path = nullptr;
    // The path points into the match, so it is copied into a QString before the match is
    // destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = QFile::decodeName(reinterpret_cast<const char*>(path));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

// One face of the font at a pixel size, for one drawing or measuring.
class Face {
public:
    explicit Face(const PictureFont& font)
    {
        const QString file = PictureFontFile(font.bold);
        // A missing font file or a failed FreeType start leaves both handles null, so every method
        // below yields 0 or nothing.
        if (file.isEmpty() || FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return;
        }
        // The pixel size is at least 1. A face that fails to open or to size is dropped, and the
        // library is still freed by the destructor.
        if (FT_New_Face(m_library, QFile::encodeName(file).constData(), 0, &m_face) != 0
            || FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(std::max(1, font.pixelSize))) != 0) {
            if (m_face)
                FT_Done_Face(m_face);
            m_face = nullptr;
        }
    }
    ~Face()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face get() const { return m_face; }
    // Ascender and line height in pixels, rounded up.
    int ascender() const { return m_face ? static_cast<int>((m_face->size->metrics.ascender + 63) >> 6) : 0; }
    // Metrics are 26.6 fixed point and the descender is negative. For example, an ascender of 608
    // (9.5 px) and a descender of -144 give 752, which rounds up to 12 px.
    int lineHeight() const
    {
        if (!m_face)
            return 0;
        const FT_Pos height = m_face->size->metrics.ascender - m_face->size->metrics.descender;
        return static_cast<int>((height + 63) >> 6);
    }

    // Walks the text's glyphs: each is loaded unhinted at its pen position
    // (26.6 fixed point, kerning applied) and handed to draw when given.
    // Returns the advance in 26.6.
    template <typename Draw>
    FT_Pos walk(const QString& text, Draw draw) const
    {
        if (!m_face)
            return 0;
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        // The text is walked by Unicode code point, so a character outside the BMP is one glyph
        // rather than two UTF-16 halves.
        for (const char32_t code : text.toUcs4()) {
            const FT_UInt glyph = FT_Get_Char_Index(m_face, code);
            // Unfitted kerning keeps its fractional 26.6 value. Unmapped glyph 0, or a first
            // glyph, gets no kerning.
            if (previous && glyph && FT_HAS_KERNING(m_face)) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(m_face, previous, glyph, FT_KERNING_UNFITTED, &kerning) == 0)
                    pen += kerning.x;
            }
            // A glyph that fails to load adds no advance and does not become the previous glyph
            // for kerning.
            if (FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            draw(m_face->glyph, pen);
            pen += m_face->glyph->advance.x;
            previous = glyph;
        }
        return pen;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

QRgb blend(QRgb under, QRgb colour, int coverage)
{
    // Each channel is mixed linearly with rounding, and the result is opaque. Coverage 0 keeps the
    // pixel underneath and 255 gives the colour. For example, 255 under 0 at coverage 128 gives
    // (255*127+127)/255 = 127.
    const auto mix = [coverage](int a, int b) { return (a * (255 - coverage) + b * coverage + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(colour)), mix(qGreen(under), qGreen(colour)), mix(qBlue(under), qBlue(colour)));
}

}  // namespace

QString PictureFontFile(bool bold)
{
    // The static cache is guarded by a mutex, so fontconfig is asked at most once per weight. An
    // empty result is cached too, so the warning appears once.
    static QMutex mutex;
    static std::optional<QString> files[2];
    QMutexLocker lock(&mutex);
    std::optional<QString>& file = files[bold ? 1 : 0];
    if (!file) {
        file = matchFontFile(bold);
        if (file->isEmpty())
            qWarning().noquote() << "No font file found for the text of the program's own pictures";
    }
    return *file;
}

int PictureTextWidth(const QString& text, const PictureFont& font)
{
    const Face face(font);
    // Measuring walks the text with a draw that does nothing, so the width agrees with where
    // DrawPictureText places the glyphs.
    const FT_Pos advance = face.walk(text, [](FT_GlyphSlot, FT_Pos) {});
    return static_cast<int>((advance + 63) >> 6);
}

int PictureLineHeight(const PictureFont& font) { return Face(font).lineHeight(); }

void DrawPictureText(QImage& image, int x, int y, const QString& text, const PictureFont& font, QRgb colour)
{
    const Face face(font);
    // y is the top of the line box, so the baseline lies one rounded-up ascender below it.
    const int baseline = y + face.ascender();
    face.walk(text, [&](FT_GlyphSlot slot, FT_Pos pen) {
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return;
        // The glyph keeps its fraction of a pixel: placed where it falls.
        FT_Outline_Translate(&slot->outline, pen & 63, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The whole-pixel part of the pen places the bitmap, because the fraction was already
        // moved into the outline.
        const int left = x + static_cast<int>(pen >> 6) + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int py = top + static_cast<int>(row);
            // Rows and pixels outside the image are skipped one by one. Zero coverage is skipped
            // too, so the background stays untouched there.
            if (py < 0 || py >= image.height())
                continue;
            const unsigned char* coverage = bitmap.buffer + static_cast<qsizetype>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < 0 || px >= image.width() || coverage[column] == 0)
                    continue;
                image.setPixel(px, py, blend(image.pixel(px, py), colour, coverage[column]));
            }
        }
    });
}

void DrawPictureTextCentred(QImage& image, const QRect& box, const QString& text, const PictureFont& font, QRgb colour)
{
    // Integer halving puts an odd leftover pixel on the right or bottom. Text wider than the box
    // starts left of it and is clipped at the image edges.
    const int width = PictureTextWidth(text, font);
    const int height = PictureLineHeight(font);
    DrawPictureText(image, box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2, text, font,
                    colour);
}

}  // namespace kv::pictures
