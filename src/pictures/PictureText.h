#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace kv::pictures {

// Text drawn into the program's own pictures (the error image, the
// placeholder) with FreeType from the DejaVu Sans font file that fontconfig
// finds, unhinted and in grey levels: the program and the command-line tool
// draw the same pixels, with or without a display. Without any font file
// nothing is drawn and the widths are 0.
struct PictureFont {
    int pixelSize = 12;
    bool bold = false;
};

// The width of the text's advance and the height of a line (ascender to
// descender), in pixels, rounded up.
int PictureTextWidth(const QString& text, const PictureFont& font);
int PictureLineHeight(const PictureFont& font);

// Draws one line of text in the colour with the top of its line box at
// (x, y); only the parts inside the image are drawn.
void DrawPictureText(QImage& image, int x, int y, const QString& text, const PictureFont& font, QRgb colour);
// The same, centred in the rectangle.
void DrawPictureTextCentred(QImage& image, const QRect& box, const QString& text, const PictureFont& font, QRgb colour);

// The font file used (empty when none is found).
QString PictureFontFile(bool bold);

}  // namespace kv::pictures
