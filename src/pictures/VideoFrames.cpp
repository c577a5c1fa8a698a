/*
 * Turns a video clip and a typed time index into a bitmap fitted into a box. `ParseTimeIndex`
 * reads the index as plain seconds, colon fields or unit terms. `decodeFrame` opens the file
 * through FFmpeg, limited to local files and a list of containers, picks the video stream, then
 * seeks and decodes up to the frame shown at the target time, returning it with its turn, pixel
 * aspect and notes. `displaySize` and `scaleFrame` convert that frame to BGR at the fitted size,
 * and `VideoFrameAndFit` turns it upright, or returns the placeholder or the error image on
 * failure. Each FFmpeg object is held by a unique_ptr with its own deleter, so every early return
 * frees it.
 */
#include "pictures/VideoFrames.h"

#include "common/FileNames.h"
#include "pictures/ImageFiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kv::pictures {

namespace {

// ---- Time index texts

// Totals beyond these are typing errors, not positions in a clip.
constexpr double kMaxSeconds = 1e9;
constexpr double kMaxFrames = 1e12;

// Accepts a comma as the decimal point: "1,5" gives 1.5. Callers pass only text their patterns
// have already matched.
double decimal(const QString& digits)
{
    QString text = digits;
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

std::optional<ClipPosition> bounded(const ClipPosition& p)
{
    // Written as a negation so that a NaN number of seconds is refused too, since every comparison
    // with NaN is false.
    if (!(p.seconds >= 0 && p.seconds <= kMaxSeconds) || p.frames < 0 || double(p.frames) > kMaxFrames)
        return std::nullopt;
    return p;
}

// "1:15", "0:01:15.5", "00:01:15:12".
std::optional<ClipPosition> colonForm(const QString& text)
{
    // The first field followed by one to three colon fields, so two to four fields, with a
    // fraction allowed only at the very end.
    static const QRegularExpression form(QStringLiteral(R"(^([0-9]+)(?::([0-9]+)){1,3}(?:[.,][0-9]+)?$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString whole = text;
    QString fraction;
    const qsizetype point = whole.indexOf(QRegularExpression(QStringLiteral("[.,]")));
    if (point >= 0) {
        fraction = whole.mid(point);
        whole.truncate(point);
    }
    const QStringList fields = whole.split(QLatin1Char(':'));
    // With four fields the last one counts frames, so "00:01:15:12.5" is refused.
    if (fields.size() == 4 && !fraction.isEmpty())
        return std::nullopt;  // frames have no fraction
    std::vector<double> values;
    for (const QString& field : fields)
        values.push_back(field.toDouble());
    ClipPosition p;
    if (fields.size() == 4) {
        // Clamping before the cast keeps a very long digit string from overflowing qint64; the
        // clamped value is still above kMaxFrames, so `bounded` refuses it.
        p.frames = static_cast<qint64>(std::min(values[3], kMaxFrames + 1));
        values.pop_back();
    }
    double seconds = 0;
    // Fields combine in base 60, and only the first may reach 60 or more: "1:15" and "0:01:15"
    // both give 75 s, "90:00" gives 5400 s, and "1:75" is refused.
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && values[i] >= 60)
            return std::nullopt;
        seconds = seconds * 60 + values[i];
    }
    if (!fraction.isEmpty())
        seconds += decimal(QLatin1Char('0') + fraction);
    p.seconds = seconds;
    return bounded(p);
}

// "1h 2m 3.5s", "90 sec", "250 frames", "f250".
std::optional<ClipPosition> unitForm(const QString& text)
{
    // Matches "f250", "frame 250" and "frame #250".
    static const QRegularExpression framePrefix(QStringLiteral(R"(^f(?:rame)?\s*#?\s*([0-9]+)$)"));
    if (const QRegularExpressionMatch m = framePrefix.match(text); m.hasMatch())
        return bounded(
            {.seconds = 0, .frames = static_cast<qint64>(std::min(m.captured(1).toDouble(), kMaxFrames + 1))});

    // Each unit's spellings, longest first as the pattern tries them.
    struct Unit {
        const char* pattern;
        // Each spelling belongs to exactly one unit, so every matched term adds to exactly one
        // total.
        double seconds;  // 0: frames
    };
    static constexpr Unit units[] = {
        {.pattern = "hours|hour|hrs|hr|h", .seconds = 3600},
        {.pattern = "milliseconds|millisecond|msecs|msec|ms", .seconds = 0.001},
        {.pattern = "minutes|minute|mins|min|m", .seconds = 60},
        {.pattern = "seconds|second|secs|sec|s", .seconds = 1},
        {.pattern = "frames|frame|f", .seconds = 0},
    };
    // Number with an optional decimal point or comma, then a unit spelling not followed by another
    // letter, with spaces allowed around both; group 1 is the number, group 2 the spelling.
    static const QRegularExpression term([] {
        QStringList spellings;
        for (const Unit& unit : units)
            spellings << QString::fromLatin1(unit.pattern);
        return QRegularExpression(QStringLiteral(R"(\s*([0-9]+(?:[.,][0-9]+)?)\s*()") + spellings.join(QLatin1Char('|'))
                                  + QStringLiteral(R"()(?![a-z])\s*)"));
    }());
    ClipPosition p;
    double frames = 0;
    qsizetype at = 0;
    bool any = false;
    while (at < text.size()) {
        // Anchoring at the offset makes each term start exactly where the previous one ended, so
        // any stray text fails the whole index: "1h 2m 3.5s" gives 3600 + 120 + 3.5 = 3723.5 s,
        // while "1h x" gives none.
        const QRegularExpressionMatch m = term.match(text, at, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
        // A zero-length match would never advance the loop, so it counts as a failure.
        if (!m.hasMatch() || m.capturedLength() == 0)
            return std::nullopt;
        const double value = decimal(m.captured(1));
        for (const Unit& unit : units) {
            // The captured spelling is looked up in each unit's own list. Repeated units add up,
            // so "1m 1m" gives 120 s.
            if (!QString::fromLatin1(unit.pattern).split(QLatin1Char('|')).contains(m.captured(2)))
                continue;
            if (unit.seconds > 0)
                p.seconds += value * unit.seconds;
            else if (value != std::floor(value))
                return std::nullopt;  // a part of a frame
            else
                frames += value;
        }
        at = m.capturedEnd();
        any = true;
    }
    // Frames are summed as doubles and checked against the limit before the cast, so the cast
    // cannot overflow.
    if (!any || frames > kMaxFrames)
        return std::nullopt;
    p.frames = static_cast<qint64>(frames);
    return bounded(p);
}

// ---- FFmpeg objects, each freed by its own call

struct FormatClose {
    // Each FFmpeg free call takes the address of a pointer; the deleter hands it its own copy.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

// The containers clips come in (demuxer names). Other formats FFmpeg could
// open, playlists above all, may name further files or addresses to read.
constexpr const char* kClipContainers = "mov,matroska,avi,asf,mpeg,mpegts,flv,ogg,dv,mxf,nut";

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Why no frame came: the file holds no video (the placeholder), or it
// cannot be read as a clip (the error image).
enum class Failure { None, NoVideo, Unreadable };

struct Decoded {
    FramePtr frame;
    // Always 0, 90, 180 or 270.
    int angle = 0;            // clockwise quarter turns to show it upright, in degrees
    AVRational aspect{1, 1};  // the pixels' width to height
    Failure failure = Failure::None;
    QString reason;
    QStringList notes;  // what was done other than asked

    static Decoded failed(Failure kind, QString why)
    {
        Decoded d;
        d.failure = kind;
        d.reason = std::move(why);
        return d;
    }
};

// The stream's display matrix as nine 32-bit values (a 3 x 3 matrix), read through whichever
// side-data call the linked libavformat offers; null when the data is missing or too short.
const int32_t* displayMatrix(const AVStream* stream)
{
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* data = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (data && data->size >= 9 * sizeof(int32_t))
        return reinterpret_cast<const int32_t*>(data->data);
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data && size >= 9 * sizeof(int32_t))
        return reinterpret_cast<const int32_t*>(data);
#endif
    return nullptr;
}

// The clockwise quarter turn that shows the stream upright: its display
// matrix, else its "rotate" tag. A mirrored matrix is taken as its turn.
int displayRotation(const AVStream* stream, QStringList& notes)
{
    double clockwise = 0;
    if (const int32_t* matrix = displayMatrix(stream)) {
        // av_display_rotation_get gives degrees counter-clockwise; a NaN result means no usable
        // turn, so none is applied.
        const double counter = av_display_rotation_get(matrix);
        if (std::isnan(counter))
            return 0;
        clockwise = -counter;
        // A negative determinant of the upper-left 2 x 2 part means the matrix also mirrors.
        if (double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3] < 0)
            notes << QStringLiteral("the display matrix mirrors the picture; only its turn is applied");
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        bool read = false;
        clockwise = QString::fromUtf8(tag->value).trimmed().toDouble(&read);
        if (!read)
            return 0;
    }
    // Rounded to the nearest quarter turn and brought into 0 to 3 quarters: -90 gives -1, then
    // ((-1 % 4) + 4) % 4 = 3, so 270; 100 gives 90.
    const long quarters = std::lround(clockwise / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

bool tooLarge(int width, int height)
{
    // The product is taken in 64 bits so that large sides cannot overflow int.
    return width > kMaxVideoSide || height > kMaxVideoSide || qint64(width) * height > kMaxVideoPixels;
}

// The stream's duration in its own time base, else the container's duration in AV_TIME_BASE units;
// 0 when neither is known.
double clipSeconds(const AVFormatContext& format, const AVStream& stream)
{
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return double(stream.duration) * av_q2d(stream.time_base);
    if (format.duration > 0 && format.duration != AV_NOPTS_VALUE)
        return double(format.duration) / AV_TIME_BASE;
    return 0;
}

double frameRate(const AVStream& stream)
{
    // The average rate is tried first, the real base rate second; 0 when neither is positive.
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    return 0;
}

// Whether the container's header names the video's codec, size, frame rate
// and length: then the streams need no probing, which decodes frames of
// its own (a third of the time a preview takes).
bool headerTellsAll(const AVFormatContext& format)
{
    // Without a header streams may appear only while reading, so probing is needed.
    if (format.ctx_flags & AVFMTCTX_NOHEADER)
        return false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& s = *format.streams[i];
        // Only the first video stream that is not cover art decides.
        if (s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s.disposition & AV_DISPOSITION_ATTACHED_PIC))
            return s.codecpar->codec_id != AV_CODEC_ID_NONE && s.codecpar->width > 0 && s.codecpar->height > 0
                   && frameRate(s) > 0 && s.duration > 0 && s.duration != AV_NOPTS_VALUE;
    }
    return false;
}

// The seconds from the start of the clip the frame is taken at.
double targetSeconds(const AVFormatContext& format, const AVStream& stream, const QString& timeIndex,
                     QStringList& notes)
{
    const double length = clipSeconds(format, stream);
    // With an unknown length this is 0, the start of the clip.
    const double fallback = length * kDefaultClipShare;
    const std::optional<ClipPosition> position = ParseTimeIndex(timeIndex);
    if (!position) {
        if (!timeIndex.trimmed().isEmpty())
            notes << QStringLiteral("the time index \"%1\" cannot be read; the frame %2% into the clip is taken")
                         .arg(timeIndex.trimmed())
                         .arg(kDefaultClipShare * 100);
        return fallback;
    }
    double seconds = position->seconds;
    if (position->frames > 0) {
        const double rate = frameRate(stream);
        if (rate <= 0) {
            notes << QStringLiteral(
                         "the clip has no frame rate to count frames with; the frame %1% into the clip "
                         "is taken")
                         .arg(kDefaultClipShare * 100);
            return fallback;
        }
        // For example "00:00:10:12" at 25 frames per second gives 10 + 12 / 25 = 10.48 s.
        seconds += double(position->frames) / rate;
    }
    // A length of 0 means unknown, and then no end check is made.
    if (length > 0 && seconds > length) {
        notes << QStringLiteral(
                     "the time index \"%1\" is past the clip's end (%2 s); the frame %3% into the clip "
                     "is taken")
                     .arg(timeIndex.trimmed())
                     .arg(length, 0, 'f', 2)
                     .arg(kDefaultClipShare * 100);
        return fallback;
    }
    return seconds;
}

// Opens the file as a clip, finds its video stream and decodes forward from
// the key frame before the time index to the frame shown at it.
Decoded decodeFrame(const QString& file, const QString& timeIndex)
{
    const QFileInfo info(file);
    if (!common::IsRegularFile(file))
        return Decoded::failed(Failure::Unreadable, common::PathExists(file)
                                                        ? QStringLiteral("not a file")
                                                        : QStringLiteral("the file does not exist"));

    AVDictionary* options = nullptr;
    // Only local files may be read, and only the listed containers may open them.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kClipContainers, 0);
    AVFormatContext* opened = nullptr;
    // "file:" keeps a name with a colon from being taken for another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + common::NativePath(info.absoluteFilePath());
    const int openResult = avformat_open_input(&opened, url.constData(), nullptr, &options);
    av_dict_free(&options);
    // EINVAL is taken as the container list refusing the file.
    if (openResult == AVERROR(EINVAL))  // what the list of containers refuses
        return Decoded::failed(Failure::Unreadable, QStringLiteral("not a video clip of a known kind"));
    if (openResult < 0)
        return Decoded::failed(Failure::Unreadable,
                               QStringLiteral("not a readable clip (%1)").arg(avError(openResult)));
    FormatPtr format(opened);
    // The sizes the container claims, refused before anything is decoded;
    // the probing decoders are held to the same limit.
    std::vector<AVDictionary*> probeOptions(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* claimed = format->streams[i]->codecpar;
        if (claimed->codec_type == AVMEDIA_TYPE_VIDEO && tooLarge(claimed->width, claimed->height)) {
            for (AVDictionary*& o : probeOptions)
                av_dict_free(&o);
            return Decoded::failed(
                Failure::Unreadable,
                QStringLiteral("its frames of %1 x %2 are too large").arg(claimed->width).arg(claimed->height));
        }
        av_dict_set_int(&probeOptions[i], "max_pixels", kMaxVideoPixels, 0);
    }
    // Probing is skipped when the header already names everything; 0 then stands for success.
    const int probed = headerTellsAll(*format) ? 0 : avformat_find_stream_info(format.get(), probeOptions.data());
    for (AVDictionary*& o : probeOptions)
        av_dict_free(&o);
    if (probed < 0)
        return Decoded::failed(Failure::Unreadable,
                               QStringLiteral("its streams cannot be read (%1)").arg(avError(probed)));

    // Cover art is a still picture, not the clip's video.
    auto isVideo = [&](int i) {
        const AVStream* s = format->streams[i];
        return s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    // The best stream may be cover art; then the first real video stream is used instead.
    int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0 && !isVideo(index)) {
        index = -1;
        for (int i = 0; i < static_cast<int>(format->nb_streams) && index < 0; ++i)
            if (isVideo(i))
                index = i;
    }
    if (index < 0)
        return Decoded::failed(Failure::NoVideo, QStringLiteral("the file holds no video stream"));
    AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (tooLarge(parameters->width, parameters->height))
        return Decoded::failed(
            Failure::Unreadable,
            QStringLiteral("its frames of %1 x %2 are too large").arg(parameters->width).arg(parameters->height));
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return Decoded::failed(Failure::Unreadable,
                               QStringLiteral("no decoder for its video (%1)")
                                   .arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id))));
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return Decoded::failed(Failure::Unreadable, QStringLiteral("its decoder cannot be set up"));
    // The decoder gets the stream's time base, the same pixel limit as the probing, and slice
    // threads only.
    decoder->pkt_timebase = stream->time_base;
    decoder->max_pixels = kMaxVideoPixels;
    decoder->thread_count = 0;  // as many as the machine has, within one frame
    decoder->thread_type = FF_THREAD_SLICE;
    if (const int r = avcodec_open2(decoder.get(), codec, nullptr); r < 0)
        return Decoded::failed(Failure::Unreadable, QStringLiteral("its video cannot be decoded (%1)").arg(avError(r)));

    // Checked because the target time and the frame times below divide by this time base.
    if (stream->time_base.num <= 0 || stream->time_base.den <= 0)
        return Decoded::failed(Failure::Unreadable, QStringLiteral("its video has no time base"));

    Decoded result;
    result.angle = displayRotation(stream, result.notes);
    const double seconds = targetSeconds(*format, *stream, timeIndex, result.notes);
    const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // The target in stream ticks: with a time base of 1/90000, a start of 0 and 2 s, it is 180000.
    const qint64 target = start + std::llround(seconds / av_q2d(stream->time_base));
    FramePtr best(av_frame_alloc());
    FramePtr work(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!best || !work || !packet)
        return Decoded::failed(Failure::Unreadable, QStringLiteral("out of memory"));
    bool haveFrame = false;
    bool overshot = false;  // the first frame after the seek starts after the target
    int decodeError = 0;
    // Takes the frames the decoder has ready; true once the frame shown at
    // the target is known (the next one starts after it).
    auto takeFrames = [&]() {
        while (true) {
            const int r = avcodec_receive_frame(decoder.get(), work.get());
            if (r < 0) {
                if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                    decodeError = r;
                return false;
            }
            const qint64 pts = work->best_effort_timestamp;
            const bool after = pts != AV_NOPTS_VALUE && pts > target;
            if (after && haveFrame) {
                av_frame_unref(work.get());
                return true;
            }
            av_frame_unref(best.get());
            av_frame_move_ref(best.get(), work.get());
            haveFrame = true;
            overshot = after;
            if (after)
                return true;
        }
    };

    // A seek can land after the time: on a key frame that frames shown
    // before it follow in the file, which cannot be decoded without the
    // key frame before. Then the seek goes one, two, four seconds further
    // back, at last to the start.
    const qint64 second = std::max<qint64>(1, std::llround(1 / av_q2d(stream->time_base)));
    qint64 seekTo = target;
    bool found = false;
    int packets = 0;
    int readResult = 0;
    for (int attempt = 0;; ++attempt) {
        // On the first pass a target at the start needs no seek. A failed seek falls back to the
        // start and sets `seekTo` to it, so this pass is the last.
        if ((seekTo > start || attempt > 0) && av_seek_frame(format.get(), index, seekTo, AVSEEK_FLAG_BACKWARD) < 0) {
            result.notes << QStringLiteral("the clip cannot seek; decoding from its start");
            av_seek_frame(format.get(), index, start, AVSEEK_FLAG_BACKWARD);
            seekTo = start;
        }
        // Flushing drops frames held from before the seek, so they cannot mix with frames after
        // it.
        avcodec_flush_buffers(decoder.get());
        av_frame_unref(best.get());
        haveFrame = overshot = found = false;
        packets = 0;
        readResult = 0;
        // The limit counts the packets of every stream, not only the video's, and is reset on each
        // pass.
        while (!found && packets < kMaxVideoPackets) {
            readResult = av_read_frame(format.get(), packet.get());
            if (readResult < 0)
                break;
            ++packets;
            if (packet->stream_index == index) {
                const int r = avcodec_send_packet(decoder.get(), packet.get());
                if (r < 0 && r != AVERROR(EAGAIN))
                    decodeError = r;  // a damaged packet: the decoder goes on with the next
                found = takeFrames();
            }
            av_packet_unref(packet.get());
        }
        // Another pass is needed only when the first frame came after the target and the seek can
        // still go back.
        if (!overshot || seekTo <= start)
            break;
        // The gap doubles from one second each pass, its shift capped at 20, and is clamped to the
        // start.
        seekTo = std::max(start, target - (second << std::min(attempt, 20)));
    }
    // The packet limit was reached before the target: the last frame decoded is used if there is
    // one.
    if (!found && packets >= kMaxVideoPackets) {
        if (!haveFrame)
            return Decoded::failed(Failure::Unreadable,
                                   QStringLiteral("no frame in the first %1 packets").arg(kMaxVideoPackets));
        result.notes
            << QStringLiteral("stopped after %1 packets; the last frame decoded is taken").arg(kMaxVideoPackets);
    } else if (!found) {
        // A null packet drains the decoder, so frames it still holds reach `takeFrames`.
        avcodec_send_packet(decoder.get(), nullptr);  // the frames still held back
        found = takeFrames();
        if (readResult != AVERROR_EOF)
            result.notes << QStringLiteral("reading stopped: %1").arg(avError(readResult));
        // The last frame is shown until one frame time after it starts.
        const double rate = frameRate(*stream);
        // The last frame's end in ticks: its start plus one frame time, e.g. 40 ticks at 25 frames
        // per second with a 1/1000 time base. With no timestamp or rate it is the target itself,
        // so no note follows.
        const qint64 lastEnd = best->best_effort_timestamp == AV_NOPTS_VALUE || rate <= 0
                                   ? target
                                   : best->best_effort_timestamp + std::llround(1 / rate / av_q2d(stream->time_base));
        if (haveFrame && !found && lastEnd < target)
            result.notes << QStringLiteral("the clip ends before the time index; its last frame is taken");
    }
    if (!haveFrame) {
        QString why = QStringLiteral("no frame could be decoded");
        if (decodeError < 0)
            why += QStringLiteral(" (%1)").arg(avError(decodeError));
        return Decoded::failed(Failure::Unreadable, why);
    }
    // The decoded size is checked again because it may differ from the size the stream claimed.
    if (tooLarge(best->width, best->height) || best->width <= 0 || best->height <= 0)
        return Decoded::failed(Failure::Unreadable,
                               QStringLiteral("a frame of %1 x %2 is refused").arg(best->width).arg(best->height));
    // The frame's own pixel aspect wins; the stream's is used when the frame has none.
    result.aspect = best->sample_aspect_ratio.num > 0 ? best->sample_aspect_ratio : stream->sample_aspect_ratio;
    result.frame = std::move(best);
    return result;
}

// The pixel formats FFmpeg marks as full range by name only.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange)
{
    struct Pair {
        AVPixelFormat full;
        AVPixelFormat plain;
    };
    // Each full-range format is replaced by its plain twin, with the full range carried by the
    // flag instead.
    static constexpr Pair pairs[] = {
        {.full = AV_PIX_FMT_YUVJ420P, .plain = AV_PIX_FMT_YUV420P},
        {.full = AV_PIX_FMT_YUVJ422P, .plain = AV_PIX_FMT_YUV422P},
        {.full = AV_PIX_FMT_YUVJ444P, .plain = AV_PIX_FMT_YUV444P},
        {.full = AV_PIX_FMT_YUVJ440P, .plain = AV_PIX_FMT_YUV440P},
        {.full = AV_PIX_FMT_YUVJ411P, .plain = AV_PIX_FMT_YUV411P},
    };
    for (const Pair& pair : pairs)
        if (pair.full == format) {
            fullRange = true;
            return pair.plain;
        }
    return format;
}

// The frame at its display size, shown upright.
QSize displaySize(const Decoded& d)
{
    // For example a 720 x 576 frame with pixels of 16:15 is shown 768 wide; a quarter turn then
    // makes it 576 x 768.
    int width = d.frame->width;
    const double aspect = d.aspect.num > 0 && d.aspect.den > 0 ? av_q2d(d.aspect) : 1.0;
    // Pixel shapes outside this range are damaged headers, not anamorphic video.
    if (aspect >= 0.1 && aspect <= 10 && aspect != 1.0)
        width = std::max(1, static_cast<int>(std::lround(width * aspect)));
    const QSize size(width, d.frame->height);
    return d.angle % 180 ? size.transposed() : size;
}

// The frame scaled straight to size (before turning) as 24-bit BGR.
QImage scaleFrame(const AVFrame& frame, const QSize& size, QString& reason)
{
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
    // Area averaging when either side shrinks, bicubic otherwise.
    const bool shrinking = size.width() < frame.width || size.height() < frame.height;
    ScalerPtr scaler(sws_getContext(frame.width, frame.height, source, size.width(), size.height(), AV_PIX_FMT_BGR24,
                                    (shrinking ? SWS_AREA : SWS_BICUBIC) | SWS_ACCURATE_RND, nullptr, nullptr,
                                    nullptr));
    if (!scaler) {
        reason = QStringLiteral("its pixel format %1 cannot be converted")
                     .arg(QString::fromUtf8(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format))));
        return QImage();
    }
    int colourSpace = frame.colorspace;
    // An unspecified colour space is taken as ITU-R BT.709 for frames 720 rows or taller, the
    // scaler's default otherwise.
    if (colourSpace == AVCOL_SPC_UNSPECIFIED)
        colourSpace = frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    // Fails harmlessly for frames that are not YUV.
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colourSpace), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    // The scaler may write whole blocks of pixels past a row's end: its own
    // buffer has room for that, then the rows are copied into the bitmap.
    const int rowBytes = size.width() * 3;
    // The row rounded up to 64 bytes plus 64 spare, and one spare row: a width of 100 gives 300
    // bytes, so 320 + 64 = 384 per row.
    const int stride = FFALIGN(rowBytes, 64) + 64;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * (size.height() + 1));
    uint8_t* planes[4] = {buffer.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) {
        reason = QStringLiteral("its frame cannot be scaled");
        return QImage();
    }
    QImage image(size, QImage::Format_BGR888);
    if (image.isNull()) {
        reason = QStringLiteral("out of memory");
        return QImage();
    }
    // Only each row's pixels are copied; BGR888 has the same byte order as BGR24.
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), buffer.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(rowBytes));
    return image;
}

void logNotes(const QString& file, const QStringList& notes)
{
    for (const QString& note : notes)
        qInfo().noquote() << QStringLiteral("Video preview: %1: %2").arg(file, note);
}

}  // namespace

std::optional<ClipPosition> ParseTimeIndex(const QString& text)
{
    // Lower-cased so that unit names are read without regard to case; then a plain number such as
    // "90" (90 s), the colon form and the unit form are tried in that order.
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression plain(QStringLiteral(R"(^[0-9]+(?:[.,][0-9]+)?$)"));
    if (plain.match(t).hasMatch())
        return bounded({.seconds = decimal(t), .frames = 0});
    if (std::optional<ClipPosition> p = colonForm(t))
        return p;
    return unitForm(t);
}

QImage VideoFrameAndFit(const QString& file, const QString& timeIndex, int boxWidth, int boxHeight, bool keepAspect,
                        double enlargement, bool* ok, QString* reason)
{
    Decoded decoded = decodeFrame(file, timeIndex);
    logNotes(file, decoded.notes);
    QString why = decoded.reason;
    if (decoded.failure == Failure::None) {
        // The box is fitted to the upright size, but the frame is scaled before turning, so for a
        // quarter turn the size is transposed back.
        const QSize upright = FittedSize(displaySize(decoded), boxWidth, boxHeight, keepAspect, enlargement);
        if (upright.isEmpty()) {
            why = QStringLiteral("the box is empty");
        } else {
            const QImage scaled = scaleFrame(*decoded.frame, decoded.angle % 180 ? upright.transposed() : upright, why);
            if (!scaled.isNull()) {
                if (ok)
                    *ok = true;
                if (reason)
                    reason->clear();
                if (!decoded.angle)
                    return scaled;
                // A plain quarter turn: every pixel kept.
                return scaled.transformed(QTransform().rotate(decoded.angle)).convertToFormat(QImage::Format_BGR888);
            }
        }
        // `why` now holds the scaling reason or the empty box, and the failure path below reports
        // it.
        decoded.failure = Failure::Unreadable;
    }
    qWarning().noquote() << QStringLiteral("Video preview: %1: %2").arg(file, why);
    if (ok)
        *ok = false;
    if (reason)
        *reason = why;
    // A file without video gets the placeholder at an enlargement of 100; every other failure gets
    // the error image at the caller's enlargement.
    if (decoded.failure == Failure::NoVideo)
        return FitBitmap(boxWidth, boxHeight, keepAspect, 100, NoPhotoImage());
    return FitBitmap(boxWidth, boxHeight, keepAspect, enlargement, ErrorImage());
}

QImage VideoFrameAndFit(const QString& file, const QString& timeIndex, int boxWidth, int boxHeight, bool keepAspect,
                        double enlargement)
{
    // The same call without the success flag and reason.
    return VideoFrameAndFit(file, timeIndex, boxWidth, boxHeight, keepAspect, enlargement, nullptr, nullptr);
}

}  // namespace kv::pictures
