/*
 * Builds synthetic test videos. A per-pixel pattern is encoded by a named libavcodec encoder into
 * a bare bitstream. That stream can be decoded back to luminance planes through a parser, or
 * wrapped as encapsulated pixel data in a DICOM ultrasound file built by the fixture's MakeImage.
 * NumberedFrames paints each frame's index as 12 bright or dark blocks, and FrameNumber reads the
 * index back, so a test can tell which frame a decoder returned.
 */
#include "tests/support/VideoEncode.h"

#include "codec/VideoCodec.h"
#include "tools/fixture/Fixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <random>

namespace tavolin::test {

std::vector<uint8_t> EncodeVideoStream(const CVideoSpec& videoDesc)
{
    std::vector<uint8_t> stream;
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are of no interest here
    const AVCodec* codec = avcodec_find_encoder_by_name(videoDesc.strEncoder.c_str());
    if (!codec)
        return stream;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = videoDesc.nWidth;
    context->height = videoDesc.nHeight;
    // One tick per frame, so pts f below puts frame f at f / nRate seconds.
    context->time_base = AVRational{1, videoDesc.nRate};
    context->framerate = AVRational{videoDesc.nRate, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->gop_size = 6;
    context->max_b_frames = 2; // frames out of order, as real streams have them
    context->thread_count = 1;
    context->bit_rate = 2000000;
    if (videoDesc.strEncoder == "libx265")
        av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
    if (videoDesc.strEncoder == "libx264")
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return stream;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = videoDesc.nWidth;
    frame->height = videoDesc.nHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            stream.insert(stream.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (int f = 0; f < videoDesc.nFrames; ++f) {
        av_frame_make_writable(frame);
        // Luma is set for every pixel, but Cb and Cr only at even x and y, so each 4:2:0 chroma
        // sample takes the pattern at the top-left pixel of its 2 x 2 block: pixel (4, 6) sets
        // chroma (2, 3).
        for (int y = 0; y < videoDesc.nHeight; ++y) {
            for (int x = 0; x < videoDesc.nWidth; ++x) {
                uint8_t luma = 0, cb = 128, cr = 128;
                videoDesc.pattern(f, x, y, luma, cb, cr);
                frame->data[0][y * frame->linesize[0] + x] = luma;
                if (x % 2 == 0 && y % 2 == 0) {
                    frame->data[1][(y / 2) * frame->linesize[1] + x / 2] = cb;
                    frame->data[2][(y / 2) * frame->linesize[2] + x / 2] = cr;
                }
            }
        }
        frame->pts = f;
        // Every accepted frame is followed by draining the packets that are ready, which may be
        // none while the encoder buffers frames.
        if (avcodec_send_frame(context, frame) >= 0)
            drain();
    }
    // A null frame flushes the encoder so its last buffered packets are appended.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return stream;
}

std::vector<std::vector<uint8_t>> DecodeLumaPlanes(const std::string& strDecoder,
                                                   const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> planes;
    const AVCodec* codec = avcodec_find_decoder_by_name(strDecoder.c_str());
    if (!codec)
        return planes;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVCodecParserContext* parser = av_parser_init(codec->id);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // libavcodec may read past the end of an input buffer, so the parser gets a copy with
    // AV_INPUT_BUFFER_PADDING_SIZE zero bytes added.
    std::vector<uint8_t> padded(stream);
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // The plane is packed at width bytes per row, which drops the frame's linesize
            // padding.
            std::vector<uint8_t> plane(static_cast<size_t>(frame->width) * frame->height);
            for (int y = 0; y < frame->height; ++y)
                std::copy_n(frame->data[0] + y * frame->linesize[0], frame->width,
                            plane.begin() + y * frame->width);
            planes.push_back(std::move(plane));
        }
    };
    const uint8_t* data = padded.data();
    int left = static_cast<int>(stream.size());
    while (true) {
        uint8_t* out = nullptr;
        int size = 0;
        // Once no input is left, a null buffer of size 0 makes the parser emit its last buffered
        // packet.
        const int used = av_parser_parse2(parser, context, &out, &size, left ? data : nullptr, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= used;
        if (size > 0) {
            packet->data = out;
            packet->size = size;
            if (avcodec_send_packet(context, packet) >= 0)
                receive();
        }
        // The loop ends only after all input is consumed and a flushing call returned no data and
        // consumed nothing.
        if (left == 0 && size == 0 && used == 0)
            break; // flushed
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&context);
    return planes;
}

// Writes stream as the encapsulated pixel data of a multi-frame ultrasound image.
std::filesystem::path WriteVideoFile(const std::filesystem::path& dir, const std::string& name,
                                     const CVideoFile& desc, const std::vector<uint8_t>& stream)
{
    // A 2 x 2 single-frame template gives MakeImage a consistent header. The real rows, columns
    // and frame count are then written from desc, and the pixel data is replaced.
    tavolin::fixture::CImageSpec image;
    image.sopClassUID = "1.2.840.10008.5.1.4.1.1.3.1";
    image.modality = "US";
    image.rows = 2;
    image.columns = 2;
    image.samplesPerPixel = 3;
    image.photometric = "YBR_PARTIAL_420";
    image.bitsAllocated = 8;
    image.bitsStored = 8;
    image.numberOfFrames = 1;
    image.extra = desc.extra;
    std::unique_ptr<DcmFileFormat> file = tavolin::fixture::MakeImage(image);
    DcmDataset& ds = *file->getDataset();
    ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(desc.nRows));
    ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(desc.nColumns));
    ds.putAndInsertString(DCM_NumberOfFrames, std::to_string(desc.nFrames).c_str());
    ds.findAndDeleteElement(DCM_PixelData);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // an empty offset table
    // The stream is cut into pieces of nFragment bytes, with a shorter last piece: 2500 bytes at
    // 1000 give fragments of 1000, 1000 and 500.
    for (size_t at = 0; at < stream.size(); at += desc.nFragment) {
        const size_t length = std::min(desc.nFragment, stream.size() - at);
        auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
        fragment->putUint8Array(stream.data() + at, static_cast<unsigned long>(length));
        sequence->insert(fragment);
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(desc.xfer, nullptr, sequence);
    ds.insert(pixelData, true);
    const std::filesystem::path path = dir / name;
    file->saveFile(path.c_str(), desc.xfer);
    return path;
}

CVideoSpec NumberedFrames(int nFrames)
{
    CVideoSpec videoDesc;
    videoDesc.nFrames = nFrames;
    videoDesc.pattern = [](int f, int x, int y, uint8_t& luma, uint8_t& cb, uint8_t& cr) {
        // The top 32 rows hold the number. The block at column x / 16 and row y / 16 carries bit
        // (y / 16) * 6 + x / 16, at 200 for 1 and 50 for 0. Frame 5 (binary 101) lights blocks 0
        // and 2 of the first row.
        if (y < 32)
            luma = (f >> ((y / 16) * 6 + x / 16)) & 1 ? 200 : 50;
        else
            luma = static_cast<uint8_t>(32 + ((x * 2 + y + f * 6) % 180));
        cb = cr = 128;
    };
    return videoDesc;
}

int FrameNumber(const std::function<int(int x, int y)>& pixel, int nWidth, int nHeight)
{
    int number = 0;
    for (int bit = 0; bit < 12; ++bit) {
        // Each bit is sampled at the centre of its block, scaled to the picture's size: bit 7 is
        // read at (24, 24) for 96 x 64 and at (48, 48) for 192 x 128.
        const int x = ((bit % 6) * 16 + 8) * nWidth / 96, y = ((bit / 6) * 16 + 8) * nHeight / 64;
        // 125 lies midway between the dark 50 and the bright 200, which leaves room for coding
        // loss.
        if (pixel(x, y) > 125)
            number |= 1 << bit;
    }
    return number;
}

int FrameNumber(const std::vector<uint8_t>& luma)
{
    // A shorter plane cannot be a 96 x 64 frame, so -1 marks it as unreadable.
    if (luma.size() < size_t(96) * 64)
        return -1;
    return FrameNumber([&](int x, int y) { return int(luma[size_t(y) * 96 + size_t(x)]); }, 96, 64);
}

std::filesystem::path WriteNumberedVideo(const std::filesystem::path& dir, const std::string& name,
                                         int nFrames, int nDeclared)
{
    const std::vector<uint8_t> stream = EncodeVideoStream(NumberedFrames(nFrames));
    if (stream.empty())
        return {};
    CVideoFile file;
    // A positive nDeclared lets the file claim a different frame count from the one the stream
    // holds.
    file.nFrames = nDeclared > 0 ? nDeclared : nFrames;
    return WriteVideoFile(dir, name, file, stream);
}

std::vector<int> FrameVisits(int nFrames)
{
    std::vector<int> visits;
    for (int f = 0; f < nFrames; ++f)
        visits.push_back(f);
    for (int f = nFrames - 1; f >= 0; --f)
        visits.push_back(f);
    // A fixed seed makes the random jumps the same on every run.
    std::mt19937 random(21);
    for (int k = 0; k < 40; ++k)
        visits.push_back(static_cast<int>(random() % static_cast<unsigned>(nFrames)));
    // Adding nFrames before the modulo wraps negative indices: with nFrames 1, -1 becomes 0.
    for (int f : {nFrames - 2, nFrames - 1, 0, 1})
        visits.push_back((f + nFrames) % nFrames);
    return visits;
}

CVideoWindowBytes::CVideoWindowBytes(uint64_t nBytes)
{
    SetVideoWindowBytes(nBytes);
}

CVideoWindowBytes::~CVideoWindowBytes()
{
    // The window is set to 0, not to the value it had before construction.
    SetVideoWindowBytes(0);
}

} // namespace tavolin::test
