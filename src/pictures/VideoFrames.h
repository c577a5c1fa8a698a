#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace kv::pictures {

// Previews of video clips: one frame of the clip, read with FFmpeg's
// libraries (libavformat, libavcodec, libswscale).

// A position in a clip as the picture's time index text gives it: seconds
// plus frames (frames count at the clip's frame rate).
struct ClipPosition {
    double seconds = 0;
    qint64 frames = 0;
};

// Reads a time index text, ignoring blanks around it and letter case:
//   "75", "75.5", "75,5"          seconds;
//   "1:15", "0:01:15.5"           minutes:seconds, hours:minutes:seconds;
//   "00:01:15:12"                 hours:minutes:seconds:frames;
//   "1h 2m 3.5s", "2 min", "90 sec", "1500ms", "250 frames", "f250"
//                                 numbers with units, added up.
// Minutes and seconds after the first field of the colon forms are below 60.
// Nothing for an empty or unreadable text.
std::optional<ClipPosition> ParseTimeIndex(const QString& text);

// Where the frame is taken when the time index is empty, unreadable or past
// the clip's end: this share of the clip's length.
inline constexpr double kDefaultClipShare = 0.1;

// The largest frame decoded: 8192 x 8192 pixels, and 16384 on a side.
inline constexpr qint64 kMaxVideoPixels = qint64(1) << 26;
inline constexpr int kMaxVideoSide = 16384;
// How many packets are read after the seek before the frame is given up
// (a stream that yields no frame, or a time far past its key frame).
inline constexpr int kMaxVideoPackets = 6000;

// The frame of the clip at the time index (or kDefaultClipShare into it),
// fitted into the box by the rules of FittedSize and turned upright by the
// clip's display rotation: 24-bit (Format_BGR888), scaled once from the
// decoded frame straight to the fitted size. The frame shown at a time is
// the last one starting at or before it; a clip that ends before the time
// gives its last frame. *ok is false and *reason says why when no frame
// was found; the result is then the placeholder filling the box when the
// file holds no video stream, and the error image (fitted as LoadAndFit
// fits it) when it cannot be read as a clip: missing, damaged, truncated
// before its first frame, not a clip at all, or a frame beyond the limits
// above. Every fallback and its reason is written to the log. Safe on any
// thread, the fallback images aside (they draw text: the application's
// thread).
QImage VideoFrameAndFit(const QString& file, const QString& timeIndex, int boxWidth, int boxHeight, bool keepAspect,
                        double enlargement, bool* ok, QString* reason);
QImage VideoFrameAndFit(const QString& file, const QString& timeIndex, int boxWidth, int boxHeight, bool keepAspect,
                        double enlargement);

}  // namespace kv::pictures
