#pragma once

// Small video clips for the tests and benchmarks, written with FFmpeg's own
// encoders and muxers.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

namespace kv::test {

struct ClipSpec {
    QString container = QStringLiteral("matroska");  // muxer name
    QString codec = QStringLiteral("mpeg4");         // encoder name; empty: no video stream
    int width = 64;
    int height = 48;
    int frames = 30;
    int rate = 10;       // frames per second
    int keyEvery = 10;   // a key frame every so many frames
    int bFrames = 0;     // frames coded after the one they are shown before
    int quantiser = 2;   // the encoder's fixed quantiser (2: nearly lossless)
    int rotate = 0;      // display rotation: clockwise degrees that show it upright
    bool audio = false;  // a stream of silence as long as the video (1 s alone)
    // Frame i's picture; clipFramePicture when not set.
    std::function<QImage(int frame)> picture;
    // Frame i's bytes written as they are, instead of encoded pictures;
    // codec then names the codec they are in (e.g. "mjpeg"), width and
    // height are what the container claims.
    std::function<QByteArray(int frame)> packets;
};

// Writes the clip; false with the reason when a step failed.
bool writeClip(const QString& path, const ClipSpec& spec, QString* error = nullptr);

// The colour of frame i of the default pictures: red 8 * i, green
// 255 - 8 * i, blue 96, so that a frame tells its number (up to 31).
QColor clipFrameColour(int frame);
// Frame i of the default pictures: its colour, the top quarter white (to
// see which way the picture was turned).
QImage clipFramePicture(int frame, int width, int height);
// The frame number a pixel of a decoded frame's coloured part shows.
int clipFrameOf(QRgb pixel);

}  // namespace kv::test
