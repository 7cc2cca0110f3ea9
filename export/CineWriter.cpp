/*
 * Turns a run of same-sized BGRX32 pictures into an MP4 or GIF file, with every FFmpeg object
 * living in CState. Open checks the name and size, sets up the encoder, the stream and the output
 * file, and writes the container header. It also prepares one converter, one reusable frame and
 * one packet. Write converts each picture into that frame, stamps it with the next frame number
 * and hands it to CState::Encode, which writes out every packet the encoder returns. Close drains
 * the encoder and writes the trailer; a state dropped without Close frees everything and deletes
 * the file it named.
 */
#include "export/CineWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <cstdio>

struct CCineWriter::CState {
    std::string strPath;
    AVFormatContext* pFormat = nullptr;
    AVCodecContext* pCodec = nullptr;
    AVStream* pStream = nullptr;
    SwsContext* pScale = nullptr;
    AVFrame* pFrame = nullptr;
    AVPacket* pPacket = nullptr;
    int nWidth = 0, nHeight = 0; // of the pictures given
    // Timestamp of the next frame in the codec time base of one frame period, so frame n plays at
    // n divided by the rate.
    int64_t nNext = 0;
    // Set only once the container header is written; Write and Close refuse any state without it.
    bool bHeader = false;
    bool bClosed = false;

    ~CState()
    {
        // The output's I/O context is closed here because freeing the format context leaves it
        // open.
        if (pFormat && pFormat->pb)
            avio_closep(&pFormat->pb);
        avformat_free_context(pFormat);
        avcodec_free_context(&pCodec);
        sws_freeContext(pScale);
        av_frame_free(&pFrame);
        av_packet_free(&pPacket);
        // strPath is set only after avio_open has opened the file, so a failure before that point
        // deletes nothing.
        if (!bClosed && !strPath.empty())
            std::remove(strPath.c_str());
    }

    // Sends frame (null drains) and writes every packet the encoder gives back.
    bool Encode(AVFrame* frame, std::string& error)
    {
        if (avcodec_send_frame(pCodec, frame) < 0) {
            error = "The encoder refused a frame";
            return false;
        }
        while (true) {
            const int status = avcodec_receive_packet(pCodec, pPacket);
            // EAGAIN means the encoder wants more input, and EOF means draining has finished;
            // either one ends this round successfully.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0) {
                error = "The encoder failed";
                return false;
            }
            // The muxer may change the stream's time base while writing the header, so each packet
            // is moved from codec to stream units.
            av_packet_rescale_ts(pPacket, pCodec->time_base, pStream->time_base);
            pPacket->stream_index = pStream->index;
            if (av_interleaved_write_frame(pFormat, pPacket) < 0) {
                error = "The video file cannot be written";
                return false;
            }
        }
    }
};

CCineWriter::CCineWriter() = default;

CCineWriter::~CCineWriter() = default;

bool CCineWriter::Open(const std::string& path, int nWidth, int nHeight, double dFrameRate,
                       std::string& error)
{
    // The encoders' diagnostics stay quiet, as the DICOM library's do.
    av_log_set_level(AV_LOG_ERROR);
    // Replacing the state destroys any earlier unclosed one, which removes that earlier file.
    m_pState = std::make_unique<CState>();
    CState& s = *m_pState;
    // The last four characters are lowercased, so "Loop.GIF" gives ".gif".
    std::string suffix = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool gif = suffix == ".gif";
    if (!gif && suffix != ".mp4") {
        error = "Videos are written as .mp4 or .gif files";
        return false;
    }
    // For MP4 the low bit is cleared, so 513 by 301 becomes 512 by 300; GIF keeps odd sizes.
    const int width = gif ? nWidth : nWidth & ~1, height = gif ? nHeight : nHeight & ~1;
    // The negated comparison also rejects a NaN frame rate.
    if (width < 2 || height < 2 || !(dFrameRate > 0)) {
        error = "Nothing to write";
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(gif ? AV_CODEC_ID_GIF : AV_CODEC_ID_H264);
    if (!codec ||
        avformat_alloc_output_context2(&s.pFormat, nullptr, gif ? "gif" : "mp4", path.c_str()) < 0) {
        error = gif ? "No GIF encoder is available" : "No H.264 encoder is available";
        return false;
    }
    s.pCodec = avcodec_alloc_context3(codec);
    // The rate becomes a fraction with terms up to 100000, so 29.97 gives 2997/100; the time base
    // is its inverse.
    const AVRational rate = av_d2q(dFrameRate, 100000);
    s.pCodec->width = width;
    s.pCodec->height = height;
    s.pCodec->time_base = av_inv_q(rate);
    s.pCodec->framerate = rate;
    s.pCodec->pix_fmt = gif ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_YUV420P;
    s.pCodec->gop_size = 12;
    if (!gif) {
        av_opt_set(s.pCodec->priv_data, "preset", "veryfast", 0);
        // These are encoder-private options; their results are not checked.
        av_opt_set(s.pCodec->priv_data, "crf", "15", 0);
    }
    // MP4 wants the codec setup in the container header rather than repeated in the stream.
    if (s.pFormat->oformat->flags & AVFMT_GLOBALHEADER)
        s.pCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.pCodec, codec, nullptr) < 0) {
        error = "The encoder cannot be opened";
        return false;
    }
    s.pStream = avformat_new_stream(s.pFormat, nullptr);
    // The parameters are copied after the codec is opened, so they include any global header the
    // encoder made.
    avcodec_parameters_from_context(s.pStream->codecpar, s.pCodec);
    s.pStream->time_base = s.pCodec->time_base;
    s.pStream->avg_frame_rate = rate;
    if (avio_open(&s.pFormat->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = "The video file cannot be written";
        return false;
    }
    s.strPath = path;
    if (avformat_write_header(s.pFormat, nullptr) < 0) {
        error = "The video file cannot be written";
        return false;
    }
    s.bHeader = true;
    // The converter works at the same size, so SWS_POINT only changes the pixel format and does no
    // resampling.
    s.pScale = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, s.pCodec->pix_fmt, SWS_POINT,
                              nullptr, nullptr, nullptr);
    s.pFrame = av_frame_alloc();
    s.pPacket = av_packet_alloc();
    s.pFrame->format = s.pCodec->pix_fmt;
    s.pFrame->width = width;
    s.pFrame->height = height;
    if (!s.pScale || !s.pFrame || !s.pPacket || av_frame_get_buffer(s.pFrame, 0) < 0) {
        error = "Out of memory";
        return false;
    }
    // The caller's sizes are kept, not the even ones, because Write checks frames against what was
    // given to Open.
    s.nWidth = nWidth;
    s.nHeight = nHeight;
    return true;
}

bool CCineWriter::Write(const CImageBuffer& frame, std::string& error)
{
    if (!m_pState || !m_pState->bHeader || frame.format != EPixelFormat::BGRX32 ||
        frame.nWidth != m_pState->nWidth || frame.nHeight != m_pState->nHeight) {
        error = "The frame does not fit the video";
        return false;
    }
    CState& s = *m_pState;
    // The encoder may still hold the previous frame's buffers; if so, this gives the frame fresh
    // ones before it is overwritten.
    if (av_frame_make_writable(s.pFrame) < 0) {
        error = "Out of memory";
        return false;
    }
    const uint8_t* source[1] = {frame.data.data()};
    const int stride[1] = {frame.nStride};
    // Only the first codec-height rows and codec-width columns are read, which drops any odd last
    // row or column.
    sws_scale(s.pScale, source, stride, 0, s.pCodec->height, s.pFrame->data, s.pFrame->linesize);
    s.pFrame->pts = s.nNext++;
    return s.Encode(s.pFrame, error);
}

bool CCineWriter::Close(std::string& error)
{
    if (!m_pState || !m_pState->bHeader) {
        error = "Nothing was written";
        return false;
    }
    CState& s = *m_pState;
    // A null frame drains the encoder of the packets it still holds.
    if (!s.Encode(nullptr, error))
        return false;
    if (av_write_trailer(s.pFormat) < 0) {
        error = "The video file cannot be written";
        return false;
    }
    // Set before the reset so that the destructor keeps the finished file.
    s.bClosed = true;
    m_pState.reset();
    return true;
}
