/*
 * Writes small test clips with FFmpeg. writeClip builds a Writer, which allocates a muxer for the
 * spec's container and adds a video stream. That stream is either an encoder fed QImages through a
 * swscale converter, or raw packets from the spec copied as they are. A silent mono PCM stream can
 * be added too. The Writer then opens the file, writes the header, sends frame i and audio chunk i
 * in one loop, flushes each encoder and writes the trailer; any failed step stops the run with its
 * reason in Writer::error. The default pictures are painted in a colour from which clipFrameOf
 * reads the frame number back.
 */
#include "support/ClipWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kv::test {

namespace {

// Deleter for each FFmpeg object the writer owns. For the format context it first closes the file,
// if avio_open got that far, and then frees the muxer and its streams.
struct Freer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* s) const { sws_freeContext(s); }
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
// unique_ptr skips null pointers, so Freer only ever sees objects that exist.
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// Silence comes in chunks of 800 samples at 8000 a second, so ten chunks make one second.
constexpr int kSampleRate = 8000;
constexpr int kSamplesPerChunk = 800;

// One encoder feeding one stream of the muxer.
struct Encoder {
    Owned<AVCodecContext> codec;
    // Owned by the muxer context; codec stays null when the stream carries the spec's packets as
    // they are.
    AVStream* stream = nullptr;
};

// Keeps only a reference to the spec, so the spec must outlive the Writer; run is called once.
class Writer {
public:
    Writer(const QString& path, const ClipSpec& spec)
        : m_path(path)
        , m_spec(spec)
    {
    }

    bool run()
    {
        AVFormatContext* raw = nullptr;
        const QByteArray file = QFile::encodeName(m_path);
        if (avformat_alloc_output_context2(&raw, nullptr, m_spec.container.toUtf8().constData(), file.constData()) < 0)
            return fail("no muxer " + m_spec.container);
        m_format.reset(raw);
        // Video is added first, so it gets stream index 0 when present; every stream must exist
        // before the header.
        if (!m_spec.codec.isEmpty() && !openVideo())
            return false;
        if (m_spec.audio && !openAudio())
            return false;
        // Opened after the streams are added and before the header, which is the first write.
        if (avio_open(&m_format->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
            return fail("cannot open the file");
        if (avformat_write_header(m_format.get(), nullptr) < 0)
            return fail("cannot write the header");
        // Audio matches the video's length: 30 frames at 10 fps give 30 * 8000 / 800 / 10 = 30
        // chunks, or 3 s. Without video it is 10 chunks, 1 s.
        const int chunks = m_spec.codec.isEmpty() ? kSampleRate / kSamplesPerChunk
                                                  : m_spec.frames * kSampleRate / kSamplesPerChunk / m_spec.rate;
        // One pass sends frame i and chunk i together, keeping both streams near each other in
        // time for the muxer; the loop runs to the longer of the two counts.
        for (int i = 0; i < std::max(m_spec.codec.isEmpty() ? 0 : m_spec.frames, m_spec.audio ? chunks : 0); ++i) {
            if (!m_spec.codec.isEmpty() && i < m_spec.frames && !sendVideo(i))
                return false;
            if (m_spec.audio && i < chunks && !sendAudio(i))
                return false;
        }
        // A null frame drains each encoder; the packet stream has no codec and is skipped.
        for (Encoder* e : {&m_video, &m_audio})
            if (e->codec && !send(*e, nullptr))
                return false;
        if (av_write_trailer(m_format.get()) < 0)
            return fail("cannot write the trailer");
        return true;
    }

    QString error;

private:
    // Keeps the reason and returns false, so each step can return fail(...).
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    bool open(Encoder& e, const AVCodec* codec)
    {
        // Containers that want global headers need this flag set before the encoder opens.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e.codec.get(), codec, nullptr) < 0)
            return fail(QStringLiteral("cannot open the encoder ") + QString::fromUtf8(codec->name));
        e.stream = avformat_new_stream(m_format.get(), nullptr);
        if (!e.stream || avcodec_parameters_from_context(e.stream->codecpar, e.codec.get()) < 0)
            return fail("cannot add a stream");
        // The stream starts in the encoder's time base; the muxer may change it at the header,
        // which is why sent packets are rescaled.
        e.stream->time_base = e.codec->time_base;
        return true;
    }

    bool openVideo()
    {
        // Raw packets need a stream but no encoder.
        if (m_spec.packets)
            return addPacketStream();
        const AVCodec* codec = avcodec_find_encoder_by_name(m_spec.codec.toUtf8().constData());
        if (!codec)
            return fail("no encoder " + m_spec.codec);
        m_video.codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *m_video.codec;
        c.width = m_spec.width;
        c.height = m_spec.height;
        c.time_base = {1, m_spec.rate};
        c.framerate = {m_spec.rate, 1};
        c.gop_size = m_spec.keyEvery;
        c.max_b_frames = m_spec.bFrames;
        // The encoder's first listed pixel format, or YUV 4:2:0 when it lists none.
        c.pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        // Fixed quantiser, with lambda = FF_QP2LAMBDA * quantiser (the default quantiser is 2).
        c.flags |= AV_CODEC_FLAG_QSCALE;
        c.global_quality = FF_QP2LAMBDA * m_spec.quantiser;
        if (!open(m_video, codec))
            return false;
        if (m_spec.rotate != 0) {
            // A 3x3 display matrix; the side data takes it on success, and on failure it is freed
            // below.
            auto* matrix = reinterpret_cast<int32_t*>(av_malloc(9 * sizeof(int32_t)));
            av_display_rotation_set(matrix, m_spec.rotate);  // clockwise
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
            if (!av_packet_side_data_add(&m_video.stream->codecpar->coded_side_data,
                                         &m_video.stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX,
                                         matrix, 9 * sizeof(int32_t), 0))
#else
            if (av_stream_add_side_data(m_video.stream, AV_PKT_DATA_DISPLAYMATRIX, reinterpret_cast<uint8_t*>(matrix),
                                        9 * sizeof(int32_t))
                < 0)
#endif
            {
                av_free(matrix);
                return fail("cannot set the rotation");
            }
        }
        // Converts BGRA pictures to the encoder's format at the same size.
        m_scaler.reset(sws_getContext(c.width, c.height, AV_PIX_FMT_BGRA, c.width, c.height, c.pix_fmt, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr));
        return m_scaler ? true : fail("no scaler");
    }

    bool addPacketStream()
    {
        // The descriptor only supplies the codec ID of the packets' codec.
        const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(m_spec.codec.toUtf8().constData());
        m_video.stream = avformat_new_stream(m_format.get(), nullptr);
        if (!codec || !m_video.stream)
            return fail("no codec " + m_spec.codec);
        AVCodecParameters& p = *m_video.stream->codecpar;
        p.codec_type = AVMEDIA_TYPE_VIDEO;
        p.codec_id = codec->id;
        p.width = m_spec.width;
        p.height = m_spec.height;
        // One tick per frame, which writePacket counts in.
        m_video.stream->time_base = {1, m_spec.rate};
        return true;
    }

    bool writePacket(int index)
    {
        const QByteArray bytes = m_spec.packets(index);
        Owned<AVPacket> packet(av_packet_alloc());
        if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
            return fail("no packet");
        std::memcpy(packet->data, bytes.constData(), static_cast<size_t>(bytes.size()));
        packet->pts = packet->dts = index;
        packet->duration = 1;
        // Every packet is marked as a key frame, with pts and dts both equal to the frame number.
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->stream_index = m_video.stream->index;
        // Rescales from one tick per frame to whatever time base the muxer chose at the header.
        av_packet_rescale_ts(packet.get(), AVRational{1, m_spec.rate}, m_video.stream->time_base);
        return av_interleaved_write_frame(m_format.get(), packet.get()) >= 0 ? true : fail("cannot write a packet");
    }

    bool openAudio()
    {
        // Uncompressed 16-bit little-endian mono at 8000 Hz.
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!codec)
            return fail("no PCM encoder");
        m_audio.codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *m_audio.codec;
        c.sample_fmt = AV_SAMPLE_FMT_S16;
        c.sample_rate = kSampleRate;
        c.time_base = {1, kSampleRate};
        av_channel_layout_default(&c.ch_layout, 1);
        return open(m_audio, codec);
    }

    bool sendVideo(int index)
    {
        if (m_spec.packets)
            return writePacket(index);
        const AVCodecContext& c = *m_video.codec;
        // Format_RGB32 holds 0xffRRGGBB words, laid out in memory as B, G, R, A on a little-endian
        // machine, which is the BGRA the scaler reads.
        QImage picture = m_spec.picture ? m_spec.picture(index) : clipFramePicture(index, c.width, c.height);
        picture = picture.convertToFormat(QImage::Format_RGB32);
        Owned<AVFrame> frame(av_frame_alloc());
        frame->format = c.pix_fmt;
        frame->width = c.width;
        frame->height = c.height;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return fail("no frame buffer");
        const uint8_t* planes[4] = {picture.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(m_scaler.get(), planes, strides, 0, c.height, frame->data, frame->linesize);
        // pts counts frames in the 1/rate time base.
        frame->pts = index;
        return send(m_video, frame.get());
    }

    bool sendAudio(int index)
    {
        Owned<AVFrame> frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = kSampleRate;
        frame->nb_samples = kSamplesPerChunk;
        av_channel_layout_default(&frame->ch_layout, 1);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return fail("no audio buffer");
        // 800 samples of 2 bytes each, all zero: silence.
        std::memset(frame->data[0], 0, kSamplesPerChunk * 2);
        // pts counts samples, so chunk 3 starts at 2400.
        frame->pts = qint64(index) * kSamplesPerChunk;
        return send(m_audio, frame.get());
    }

    // Encodes the frame (nullptr: the end) and writes what comes out.
    bool send(Encoder& e, const AVFrame* frame)
    {
        // A null frame asks the encoder to flush.
        if (avcodec_send_frame(e.codec.get(), frame) < 0)
            return fail("the encoder refused a frame");
        Owned<AVPacket> packet(av_packet_alloc());
        // Takes every packet that is ready; the loop stops when the encoder wants more input or
        // has finished.
        while (avcodec_receive_packet(e.codec.get(), packet.get()) == 0) {
            if (packet->duration == 0)  // so that the clip's length counts its last frame
                packet->duration = e.codec->codec_type == AVMEDIA_TYPE_VIDEO ? 1 : kSamplesPerChunk;
            // Rescales from the encoder's time base to the stream's.
            av_packet_rescale_ts(packet.get(), e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            if (av_interleaved_write_frame(m_format.get(), packet.get()) < 0)
                return fail("cannot write a packet");
        }
        return true;
    }

    const QString m_path;
    const ClipSpec& m_spec;
    Owned<AVFormatContext> m_format;
    Encoder m_video;
    Encoder m_audio;
    Owned<SwsContext> m_scaler;
};

}  // namespace

// error receives writer.error even on success, when it stays empty.
bool writeClip(const QString& path, const ClipSpec& spec, QString* error)
{
    Writer writer(path, spec);
    const bool written = writer.run();
    if (error)
        *error = writer.error;
    return written;
}

QColor clipFrameColour(int frame)
{
    // Frame 10 is red 80, green 175, blue 96; from frame 32 on, red stays at 255 and green at 0.
    return QColor(std::clamp(8 * frame, 0, 255), std::clamp(255 - 8 * frame, 0, 255), 96);
}

QImage clipFramePicture(int frame, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(clipFrameColour(frame));
    // White rows run from 0 to height/4 - 1, which is 12 of 48 rows at the default size.
    for (int y = 0; y < height / 4; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), width, qRgb(255, 255, 255));
    return image;
}

// Red plus 255 minus green is 16 * i, so dividing by 16 gives i, and rounding absorbs small coding
// errors. For frame 10: (80 + 80) / 16 = 10.
int clipFrameOf(QRgb pixel) { return static_cast<int>(std::lround((qRed(pixel) + (255 - qGreen(pixel))) / 16.0)); }

}  // namespace kv::test
