#include "codec/VideoStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <dcmtk/dcmdata/dcerror.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

const size_t DcmVideoStream::kPadding = AV_INPUT_BUFFER_PADDING_SIZE;

namespace {

makeOFConditionConst(ECVideoUndecodable, OFM_dcmdata, 0x0F01, OF_error,
                     "Video stream does not decode to any frame");
makeOFConditionConst(ECVideoDecoder, OFM_dcmdata, 0x0F02, OF_error,
                     "No video decoder for this transfer syntax");

AVCodecID CodecFor(E_TransferSyntax xfer)
{
    switch (xfer) {
    case EXS_MPEG2MainProfileAtMainLevel:
    case EXS_MPEG2MainProfileAtHighLevel:
        return AV_CODEC_ID_MPEG2VIDEO;
    case EXS_MPEG4HighProfileLevel4_1:
    case EXS_MPEG4BDcompatibleHighProfileLevel4_1:
    case EXS_MPEG4HighProfileLevel4_2_For2DVideo:
    case EXS_MPEG4HighProfileLevel4_2_For3DVideo:
    case EXS_MPEG4StereoHighProfileLevel4_2:
        return AV_CODEC_ID_H264;
    case EXS_HEVCMainProfileLevel5_1:
    case EXS_HEVCMain10ProfileLevel5_1:
        return AV_CODEC_ID_HEVC;
    default:
        return AV_CODEC_ID_NONE;
    }
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

// 8-bit planar Y'CbCr, whose luminance plane is the grey picture as it stands.
bool IsPlanarYuv8(const AVPixFmtDescriptor* desc)
{
    return desc && desc->nb_components == 3 && (desc->flags & AV_PIX_FMT_FLAG_PLANAR) &&
           !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->comp[0].depth == 8 && desc->comp[1].plane == 1 &&
           desc->comp[2].plane == 2;
}

// Every chroma sample within a hair of neutral: the frame shows no colour.
bool ChromaIsNeutral(const AVFrame& frame, const AVPixFmtDescriptor& desc)
{
    const int width = AV_CEIL_RSHIFT(frame.width, desc.log2_chroma_w);
    const int height = AV_CEIL_RSHIFT(frame.height, desc.log2_chroma_h);
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
            for (int x = 0; x < width; ++x)
                if (std::abs(int(row[x]) - 128) > 2)
                    return false;
        }
    }
    return true;
}

// Turns decoded frames into the caller's grey or RGB pictures of the declared size.
class FrameConverter {
public:
    FrameConverter(int nColumns, int nRows, bool bColour)
        : m_nColumns(nColumns), m_nRows(nRows), m_bColour(bColour),
          m_picture(static_cast<size_t>(nColumns) * nRows * (bColour ? 3 : 1))
    {
    }

    // The picture of frame, or null when it cannot be converted.
    const uint8_t* convert(const AVFrame& frame)
    {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        if (!m_bColour && frame.width == m_nColumns && frame.height == m_nRows) {
            for (int y = 0; y < m_nRows; ++y)
                std::memcpy(m_picture.data() + static_cast<size_t>(y) * m_nColumns,
                            frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0], m_nColumns);
            return m_picture.data();
        }
        // A grey picture of another size scales the luminance plane alone, so its values stay the stream's.
        const AVPixelFormat source = m_bColour ? format : AV_PIX_FMT_GRAY8;
        const AVPixelFormat target = m_bColour ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_GRAY8;
        m_pScale.reset(sws_getCachedContext(m_pScale.release(), frame.width, frame.height, source, m_nColumns,
                                            m_nRows, target, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                            nullptr, nullptr));
        if (!m_pScale)
            return nullptr;
        if (m_bColour) {
            // The stream's own matrix and range, to full-range RGB.
            const int space = frame.colorspace == AVCOL_SPC_UNSPECIFIED || frame.colorspace == AVCOL_SPC_RGB
                                  ? SWS_CS_DEFAULT
                                  : static_cast<int>(frame.colorspace);
            const int fullRange = frame.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                                  format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
            sws_setColorspaceDetails(m_pScale.get(), sws_getCoefficients(space), fullRange,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
        uint8_t* planes[4] = {m_picture.data(), nullptr, nullptr, nullptr};
        int strides[4] = {m_nColumns * (m_bColour ? 3 : 1), 0, 0, 0};
        const int rows =
            sws_scale(m_pScale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
        return rows == m_nRows ? m_picture.data() : nullptr;
    }

private:
    int m_nColumns;
    int m_nRows;
    bool m_bColour;
    std::vector<uint8_t> m_picture;
    std::unique_ptr<SwsContext, ScaleDeleter> m_pScale;
};

// Cuts the stream into the coded pictures the decoder takes, one call of visit each, then flushes the
// parser for the last one; visit returns false to stop.
template <typename Visit>
void ForEachPicture(AVCodecParserContext& parser, AVCodecContext& context, const uint8_t* pData,
                    size_t nLength, Visit visit)
{
    while (true) {
        uint8_t* pOut = nullptr;
        int nOut = 0;
        const int nChunk = static_cast<int>(std::min<size_t>(nLength, INT_MAX / 2));
        const int nUsed = av_parser_parse2(&parser, &context, &pOut, &nOut, nLength ? pData : nullptr, nChunk,
                                           AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (nUsed < 0)
            return;
        pData += nUsed;
        nLength -= static_cast<size_t>(nUsed);
        if (nOut > 0 && !visit(pOut, nOut))
            return;
        // Flushing goes on while the parser still gives pictures; a parser that takes nothing ends it too.
        if (nOut == 0 && (nChunk == 0 || nUsed == 0))
            return;
    }
}

} // namespace

int VideoDecoderId(E_TransferSyntax xfer)
{
    return static_cast<int>(CodecFor(xfer));
}

bool IsVideoTransferSyntax(E_TransferSyntax xfer)
{
    return CodecFor(xfer) != AV_CODEC_ID_NONE;
}

DcmVideoStream::DcmVideoStream(E_TransferSyntax xfer, const uint8_t* pData, size_t nLength, int nColumns,
                               int nRows)
    : m_xfer(xfer), m_pData(pData), m_nLength(nLength), m_nColumns(nColumns), m_nRows(nRows)
{
}

uint32_t DcmVideoStream::countPictures(uint32_t nLimit) const
{
    const AVCodec* codec = avcodec_find_decoder(CodecFor(m_xfer));
    if (!codec || !m_pData)
        return 0;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(codec->id));
    if (!context || !parser)
        return 0;
    uint32_t nPictures = 0;
    ForEachPicture(*parser, *context, m_pData, m_nLength,
                   [&](const uint8_t*, int) { return ++nPictures < nLimit; });
    return nPictures;
}

OFCondition DcmVideoStream::decode(uint32_t nFirst, bool bColour, const FrameSink& sink,
                                   DcmVideoStreamInfo& info) const
{
    info = DcmVideoStreamInfo();
    info.bColour = bColour;
    if (m_nColumns <= 0 || m_nRows <= 0 || !m_pData)
        return EC_IllegalCall;
    const AVCodec* codec = avcodec_find_decoder(CodecFor(m_xfer));
    if (!codec)
        return ECVideoDecoder;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(codec->id));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!context || !parser || !frame || !packet)
        return EC_MemoryExhausted;
    // Coded sizes round up to whole macroblocks or coding units; a stream claiming much more than the
    // image it is filed as is refused by the decoder before it allocates such frames.
    // (The decoder's scratch buffers count too, hence the floor for small images.)
    context->max_pixels = std::max<int64_t>(int64_t(m_nColumns) * m_nRows * 8, int64_t(256) * 1024);
    // The decode pool already runs one decode per core.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return ECVideoDecoder;

    FrameConverter converter(m_nColumns, m_nRows, bColour);
    uint32_t nDecoded = 0;
    bool bStop = false;
    OFCondition result = EC_Normal;
    // Takes every frame the decoder has ready; false once the caller has what it wants or on an error.
    auto receive = [&]() {
        while (!bStop) {
            const int status = avcodec_receive_frame(context.get(), frame.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return;
            if (status < 0) {
                bStop = true;
                return;
            }
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
            if (frame->width <= 0 || frame->height <= 0 || !desc) {
                av_frame_unref(frame.get());
                continue;
            }
            const bool bGreyFormat =
                !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components == 1 && desc->comp[0].depth == 8;
            if (!bColour && !bGreyFormat && (!IsPlanarYuv8(desc) || !ChromaIsNeutral(*frame, *desc))) {
                info.bColour = true;
                result = EC_IllegalCall;
                bStop = true;
                av_frame_unref(frame.get());
                return;
            }
            if (info.dFrameRate == 0.0 && context->framerate.num > 0 && context->framerate.den > 0) {
                const double rate = av_q2d(context->framerate);
                if (rate >= 0.1 && rate <= 1000.0)
                    info.dFrameRate = rate;
            }
            const uint32_t nIndex = nDecoded++;
            if (nIndex >= nFirst) {
                const uint8_t* picture = converter.convert(*frame);
                if (!picture) {
                    result = EC_MemoryExhausted;
                    bStop = true;
                } else {
                    ++info.nFrames;
                    bStop = !sink(nIndex, picture);
                }
            }
            av_frame_unref(frame.get());
        }
    };
    auto send = [&](const uint8_t* data, int size) {
        packet->data = const_cast<uint8_t*>(data);
        packet->size = size;
        // A damaged packet is skipped; the frames around it may still decode.
        if (avcodec_send_packet(context.get(), data ? packet.get() : nullptr) >= 0 || data)
            receive();
    };

    ForEachPicture(*parser, *context, m_pData, m_nLength, [&](const uint8_t* pPicture, int nSize) {
        send(pPicture, nSize);
        return !bStop;
    });
    if (!bStop) {
        send(nullptr, 0); // drains the frames the decoder still holds
    }
    if (result.bad())
        return result;
    if (nDecoded == 0)
        return ECVideoUndecodable;
    return EC_Normal;
}
