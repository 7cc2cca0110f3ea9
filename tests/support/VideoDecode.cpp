/*
 * Decodes the best video stream of a file with libavformat and libavcodec, converting each decoded
 * frame to a BGRX32 CImageBuffer through a swscale context of the same size. Only packets of the
 * chosen stream go to the decoder. Each send is followed by draining every frame that is ready.
 * After the file ends, a null packet flushes the frames the decoder still holds. The rate is the
 * average frame rate, or the base rate when the average's numerator is 0.
 */
#include "tests/support/VideoDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tavolin::test {

CDecodedVideo DecodeVideo(const std::string& path)
{
    CDecodedVideo result;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return result;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return result;
    }
    AVStream* stream = format->streams[index];
    result.dRate = av_q2d(stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        // One packet may yield no frame or several, so frames are received until the decoder wants
        // more input or reaches end of stream.
        while (avcodec_receive_frame(context, frame) == 0) {
            CImageBuffer picture;
            picture.Allocate(frame->width, frame->height, EPixelFormat::BGRX32);
            SwsContext* scale =
                sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* out[1] = {picture.data.data()};
            const int stride[1] = {picture.nStride};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, out, stride);
            sws_freeContext(scale);
            result.frames.push_back(std::move(picture));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
            receive();
        av_packet_unref(packet);
    }
    // A null packet puts the decoder in drain mode, so the frames it held back for reordering are
    // still received and appended.
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return result;
}

} // namespace tavolin::test
