/*
 * Decodes video pixel data into native frames for DCMTK and registers these decoders in its codec
 * list. Each decoding call reads Rows, Columns and Number of Frames and joins the fragments into
 * one padded stream. It hands that stream to DcmVideoStream, which parses and decodes it. decode
 * copies the frames of the window into a buffer it allocates at the first decoded frame, then
 * rewrites the image attributes and Frame Time. The window's size is process-wide while its first
 * frame is per thread, set by DcmVideoWindowStart around a decode. registerCodecs must run before
 * DCMTK can pick these decoders; cleanup deregisters and frees them.
 */
#include "codec/VideoCodecDecoder.h"

#include "codec/VideoCodec.h"
#include "codec/VideoStream.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/oflog/oflog.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Atomic so that a window set on one thread is seen by decodes on every other thread; 0 stands for
// the default.
std::atomic<uint64_t> g_nWindowBytes{0};
// The stream's frame the window decoded on this thread starts at.
thread_local uint32_t t_nWindowFirst = 0;

// The defaults stand for an image whose Number of Frames is absent: a single frame.
struct VideoAttributes {
    Uint16 nRows = 0;
    Uint16 nColumns = 0;
    Uint32 nFrames = 1;
};

// Fails with the lookup's own condition when Rows or Columns is missing, and with
// EC_CannotChangeRepresentation when either is 0. An absent, unreadable or non-positive Number of
// Frames counts as 1, so -5 gives 1.
OFCondition ReadVideoAttributes(DcmItem& item, VideoAttributes& a)
{
    OFCondition result = item.findAndGetUint16(DCM_Rows, a.nRows);
    if (result.good())
        result = item.findAndGetUint16(DCM_Columns, a.nColumns);
    if (result.bad())
        return result;
    if (a.nRows == 0 || a.nColumns == 0)
        return EC_CannotChangeRepresentation;
    Sint32 nFrames = 1;
    if (item.findAndGetSint32(DCM_NumberOfFrames, nFrames).bad() || nFrames < 1)
        nFrames = 1;
    a.nFrames = static_cast<Uint32>(nFrames);
    return EC_Normal;
}

// The stream: every fragment after the offset table, joined, with the zeroed tail libavcodec reads into.
OFCondition JoinFragments(DcmPixelSequence& sequence, std::vector<Uint8>& stream)
try {
    size_t nTotal = 0;
    // Starts at item 1 so the offset table is skipped; this first pass only sums the lengths so
    // the second pass can reserve once.
    for (unsigned long i = 1; i < sequence.card(); ++i) {
        DcmPixelItem* fragment = nullptr;
        if (sequence.getItem(fragment, i).good() && fragment)
            nTotal += fragment->getLength();
    }
    stream.clear();
    stream.reserve(nTotal + DcmVideoStream::kPadding);
    for (unsigned long i = 1; i < sequence.card(); ++i) {
        DcmPixelItem* fragment = nullptr;
        Uint8* pData = nullptr;
        if (sequence.getItem(fragment, i).good() && fragment && fragment->getLength() > 0 &&
            fragment->getUint8Array(pData).good() && pData)
            stream.insert(stream.end(), pData, pData + fragment->getLength());
    }
    // A sequence holding only an offset table, or only empty fragments, has no stream to decode.
    if (stream.empty())
        return EC_CannotChangeRepresentation;
    // The zeroed padding is not part of the stream's length; callers subtract kPadding again
    // before building a DcmVideoStream.
    stream.resize(stream.size() + DcmVideoStream::kPadding, 0);
    return EC_Normal;
} catch (const std::bad_alloc&) {
    // A failing reserve or insert is reported as a condition rather than thrown through DCMTK.
    return EC_MemoryExhausted;
}

// The loop's rate when the file does not give a Frame Time: its Cine Rate, or else the stream's own.
OFCondition CompleteFrameTime(DcmItem& item, double dStreamRate)
{
    Float64 frameTime = 0.0;
    // A positive Frame Time already present is kept untouched.
    if (item.findAndGetFloat64(DCM_FrameTime, frameTime).good() && frameTime > 0.0)
        return EC_Normal;
    Sint32 cineRate = 0;
    double rate = dStreamRate;
    // Cine Rate wins over the stream's rate; Cine Rate 25 gives 1000 / 25 = "40" ms.
    if (item.findAndGetSint32(DCM_CineRate, cineRate).good() && cineRate > 0)
        rate = cineRate;
    // With neither source giving a rate, nothing is written and this is not an error.
    if (rate <= 0.0)
        return EC_Normal;
    char text[32];
    // %.6g keeps six significant digits, so a rate of 30 gives "33.3333".
    std::snprintf(text, sizeof text, "%.6g", 1000.0 / rate);
    OFCondition result = item.putAndInsertString(DCM_FrameTime, text);
    // An existing Frame Increment Pointer is left as it stands; only a missing one is pointed at
    // Frame Time.
    if (result.good() && !item.tagExists(DCM_FrameIncrementPointer))
        result = item.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
    return result;
}

// What the decoded pixel data now is: 8-bit grey or interleaved RGB, of the frames that decoded.
OFCondition DescribeDecoded(DcmItem& item, bool bColour, Uint32 nFrames, Uint32 nDeclared)
{
    OFCondition result = item.putAndInsertUint16(DCM_SamplesPerPixel, bColour ? 3 : 1);
    if (result.good())
        result = item.putAndInsertString(DCM_PhotometricInterpretation, bColour ? "RGB" : "MONOCHROME2");
    // Planar Configuration 0 matches the interleaved RGB that decode writes; grey pixel data
    // carries none, and the result of that deletion is not checked.
    if (result.good() && bColour)
        result = item.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    else if (result.good())
        item.findAndDeleteElement(DCM_PlanarConfiguration);
    if (result.good())
        result = item.putAndInsertUint16(DCM_BitsAllocated, 8);
    if (result.good())
        result = item.putAndInsertUint16(DCM_BitsStored, 8);
    if (result.good())
        result = item.putAndInsertUint16(DCM_HighBit, 7);
    if (result.good())
        result = item.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // Number of Frames is rewritten only when the decoded count differs, so 120 declared and 90
    // decoded in the window gives "90".
    if (result.good() && nFrames != nDeclared)
        result = item.putAndInsertString(DCM_NumberOfFrames, std::to_string(nFrames).c_str());
    return result;
}

} // namespace

uint64_t VideoWindowBytes()
{
    const uint64_t nBytes = g_nWindowBytes.load();
    return nBytes ? nBytes : kVideoWindowBytes;
}

void SetVideoWindowBytes(uint64_t nBytes)
{
    g_nWindowBytes.store(nBytes);
}

// Saves the thread's current start for the destructor to put back.
DcmVideoWindowStart::DcmVideoWindowStart(uint32_t nFirst) : m_nPrevious(t_nWindowFirst)
{
    t_nWindowFirst = nFirst;
}

DcmVideoWindowStart::~DcmVideoWindowStart()
{
    // Restoring the saved value rather than 0 lets an inner scope end without clearing an outer
    // scope's start.
    t_nWindowFirst = m_nPrevious;
}

uint32_t CountVideoFrames(DcmItem& item, E_TransferSyntax xfer)
{
    VideoAttributes a;
    DcmElement* element = nullptr;
    DcmPixelSequence* sequence = nullptr;
    // Any failure (attributes, no Pixel Data, no encapsulated representation for xfer, empty
    // stream) yields 0, not a condition.
    if (ReadVideoAttributes(item, a).bad() || item.findAndGetElement(DCM_PixelData, element).bad())
        return 0;
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    if (!pixelData || pixelData->getEncapsulatedRepresentation(xfer, nullptr, sequence).bad() || !sequence)
        return 0;
    std::vector<Uint8> stream;
    if (JoinFragments(*sequence, stream).bad())
        return 0;
    // Counting stops at the declared Number of Frames even when the stream holds more pictures.
    const DcmVideoStream video(xfer, stream.data(), stream.size() - DcmVideoStream::kPadding, a.nColumns,
                               a.nRows);
    return video.countPictures(a.nFrames);
}

uint32_t VideoFramesKept(uint32_t nColumns, uint32_t nRows, uint32_t nFrames)
{
    // Each frame counts 3 bytes a pixel even when it will decode grey. At 1920x1080 that is
    // 6,220,800 bytes, so the 402,653,184-byte default fits 64 frames: 300 frames keep 64, 10 keep
    // 10.
    const uint64_t nFrameBytes = uint64_t(nColumns) * nRows * 3;
    // Only reached when a dimension is 0; then the frame count alone decides.
    if (nFrameBytes == 0)
        return std::max<uint32_t>(nFrames, 1);
    // At least one frame is kept, even when a single frame exceeds the window.
    const uint64_t nFit = std::max<uint64_t>(VideoWindowBytes() / nFrameBytes, 1);
    return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint32_t>(nFrames, 1), nFit));
}

OFCondition DcmVideoCodecDecoder::decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq,
                                         DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter*,
                                         const DcmStack& objStack, OFBool&) const
{
    // The top of the stack is popped and skipped; the object beneath it must be the dataset or
    // item holding the pixel data.
    DcmStack localStack(objStack);
    (void)localStack.pop();
    DcmObject* pObject = localStack.pop();
    if (!pObject || (pObject->ident() != EVR_dataset && pObject->ident() != EVR_item))
        return EC_InvalidTag;
    auto& item = *static_cast<DcmItem*>(pObject);
    if (!pixSeq)
        return EC_IllegalCall;
    VideoAttributes a;
    OFCondition result = ReadVideoAttributes(item, a);
    if (result.bad())
        return result;
    std::vector<Uint8> stream;
    result = JoinFragments(*pixSeq, stream);
    if (result.bad())
        return result;

    const DcmVideoStream video(m_xfer, stream.data(), stream.size() - DcmVideoStream::kPadding, a.nColumns,
                               a.nRows);
    // The window: from the frame asked for on, room for the frames the stream can hold there, not for
    // what the header claims.
    const Uint32 nFirst = t_nWindowFirst;
    // A window start at or past the declared frames has nothing to decode.
    if (nFirst >= a.nFrames)
        return EC_CannotChangeRepresentation;
    // With 300 declared frames, nFirst 256 and room for 64 frames, nWindow is 44.
    const Uint32 nWindow = VideoFramesKept(a.nColumns, a.nRows, a.nFrames - nFirst);
    // Parses without decoding at most nFirst + nWindow pictures; a stream that ends at 280
    // pictures gives nKept 24.
    const Uint32 nPictures = video.countPictures(nFirst + nWindow);
    if (nPictures <= nFirst)
        return EC_CannotChangeRepresentation;
    const Uint32 nKept = std::min(nWindow, nPictures - nFirst);
    DcmVideoStreamInfo info;
    bool bColour = false;
    // Pass 0 decodes grey. When that decode stops on a colour frame, pass 1 starts over as RGB;
    // any other outcome ends the loop with its condition.
    for (int pass = 0; pass < 2; ++pass) {
        // The output is allocated when the first frame has decoded, so a stream that yields nothing
        // costs nothing beyond itself, and it holds no more than the window.
        const size_t nFrameBytes = size_t(a.nColumns) * a.nRows * (bColour ? 3 : 1);
        Uint8* pOutput = nullptr;
        // nIndex counts from the stream's first frame, so the slot is nIndex - nFirst; returning
        // false once the last slot is filled stops the decode.
        auto sink = [&](uint32_t nIndex, const uint8_t* pPixels) {
            const uint32_t nSlot = nIndex - nFirst;
            if (!pOutput) {
                Uint16* pWords = nullptr;
                const size_t nBytes = nFrameBytes * nKept;
                // createUint16Array takes words, so the byte count rounds up and an odd last byte
                // is zeroed: a 3x3 grey single frame is 9 bytes, 5 words, and byte 9 is cleared.
                if (uncompressedPixelData.createUint16Array(static_cast<Uint32>((nBytes + 1) / 2), pWords)
                        .bad() ||
                    !pWords)
                    return false;
                pOutput = reinterpret_cast<Uint8*>(pWords);
                if (nBytes % 2)
                    pOutput[nBytes] = 0;
            }
            std::memcpy(pOutput + size_t(nSlot) * nFrameBytes, pPixels, nFrameBytes);
            return nSlot + 1 < nKept;
        };
        result = video.decode(nFirst, bColour, sink, info);
        // Covers both an allocation that failed inside the sink, which only stops the decode, and
        // a decode that yielded no frame of the window.
        if (result.good() && !pOutput)
            result = EC_MemoryExhausted;
        if (result.good() || !info.bColour || bColour)
            break;
        bColour = true; // a frame showed colour: the whole loop is decoded again as RGB
    }
    // The attributes are rewritten only after a successful decode, so a failed decode leaves the
    // item's description as it was.
    if (result.good())
        result = DescribeDecoded(item, bColour, info.nFrames, a.nFrames);
    if (result.good())
        result = CompleteFrameTime(item, info.dFrameRate);
    return result;
}

// Always produces RGB, so the buffer must hold Columns x Rows x 3 bytes, e.g. 921,600 for 640x480.
// frameNo counts from the stream's first picture, and the thread's window start plays no part. The
// sink keeps the first frame it receives, which is frame frameNo, and stops there.
OFCondition DcmVideoCodecDecoder::decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq,
                                              const DcmCodecParameter*, DcmItem* dataset, Uint32 frameNo,
                                              Uint32& startFragment, void* buffer, Uint32 bufSize,
                                              OFString& decompressedColorModel) const
{
    if (!fromPixSeq || !dataset || !buffer)
        return EC_IllegalCall;
    VideoAttributes a;
    OFCondition result = ReadVideoAttributes(*dataset, a);
    if (result.bad())
        return result;
    const size_t nFrameBytes = size_t(a.nColumns) * a.nRows * 3;
    // frameNo is checked against the declared count only; a frame beyond the stream's end fails as
    // EC_CannotChangeRepresentation below.
    if (frameNo >= a.nFrames || bufSize < nFrameBytes)
        return EC_IllegalCall;
    std::vector<Uint8> stream;
    result = JoinFragments(*fromPixSeq, stream);
    if (result.bad())
        return result;
    const DcmVideoStream video(m_xfer, stream.data(), stream.size() - DcmVideoStream::kPadding, a.nColumns,
                               a.nRows);
    bool bFound = false;
    DcmVideoStreamInfo info;
    result = video.decode(
        frameNo, true,
        [&](uint32_t, const uint8_t* pPixels) {
            std::memcpy(buffer, pPixels, nFrameBytes);
            bFound = true;
            return false;
        },
        info);
    if (result.good() && !bFound)
        result = EC_CannotChangeRepresentation;
    if (result.good()) {
        // Every fragment was consumed by the join, so startFragment is set past the last item.
        startFragment = static_cast<Uint32>(fromPixSeq->card());
        decompressedColorModel = "RGB";
    }
    return result;
}

OFCondition DcmVideoCodecDecoder::encode(const Uint16*, const Uint32, const DcmRepresentationParameter*,
                                         DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                                         OFBool&) const
{
    return EC_IllegalCall;
}

OFCondition DcmVideoCodecDecoder::encode(const E_TransferSyntax, const DcmRepresentationParameter*,
                                         DcmPixelSequence*, const DcmRepresentationParameter*,
                                         DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                                         OFBool&) const
{
    return EC_IllegalCall;
}

OFBool DcmVideoCodecDecoder::canChangeCoding(const E_TransferSyntax oldRepType,
                                             const E_TransferSyntax newRepType) const
{
    // Accepts any syntax sharing m_xfer's libavcodec codec, so the MPEG-2 instance also serves
    // MPEG-2 High Level, and only when the target is native.
    return VideoDecoderId(oldRepType) != 0 && VideoDecoderId(oldRepType) == VideoDecoderId(m_xfer) &&
           !DcmXfer(newRepType).isEncapsulated();
}

OFCondition DcmVideoCodecDecoder::determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                                  DcmPixelSequence*, const DcmCodecParameter*,
                                                                  DcmItem* dataset,
                                                                  OFString& decompressedColorModel) const
{
    if (!dataset)
        return EC_IllegalCall;
    // Answers RGB whenever a dataset is given; the stream is not inspected.
    decompressedColorModel = "RGB";
    return EC_Normal;
}

namespace {

OFLogger& VideoLogger()
{
    // A function-local static, so the logger is created on first use.
    static OFLogger logger = OFLog::getLogger("tavolin.video");
    return logger;
}

// libavcodec's diagnostics (a damaged stream's complaints) go where the rest of the libraries' go:
// silent unless the logger is turned up.
void ForwardLibavLog(void* pContext, int nLevel, const char* pszFormat, va_list args)
{
    // Levels above AV_LOG_WARNING are less severe in libav and are dropped. When the logger is
    // below WARN, every message is dropped before any formatting.
    if (nLevel > AV_LOG_WARNING || !VideoLogger().isEnabledFor(OFLogger::WARN_LOG_LEVEL))
        return;
    char line[1024];
    // A prefix value of 1 asks for libav's context prefix on the line; longer messages are cut to
    // 1024 bytes.
    int nPrefix = 1;
    av_log_format_line2(pContext, nLevel, pszFormat, args, line, sizeof line, &nPrefix);
    OFLOG_WARN(VideoLogger(), line);
}

// The codec list takes no codec without parameters; the video decoders have none to give.
class DcmVideoCodecParameter : public DcmCodecParameter {
public:
    DcmCodecParameter* clone() const override { return new DcmVideoCodecParameter(); }
    const char* className() const override { return "DcmVideoCodecParameter"; }
};

struct VideoDecoders {
    bool bRegistered = false;
    DcmVideoCodecParameter* pParameter = nullptr;
    std::vector<DcmVideoCodecDecoder*> decoders;
};

VideoDecoders g_video;

} // namespace

void DcmVideoDecoderRegistration::registerCodecs()
{
    // Idempotent through bRegistered alone.
    if (g_video.bRegistered)
        return;
    // The callback is process-wide and covers every libav diagnostic, not only this decoder's.
    av_log_set_callback(ForwardLibavLog);
    // One parameter object is shared by every registered decoder and freed once in cleanup.
    g_video.pParameter = new (std::nothrow) DcmVideoCodecParameter();
    // A failed allocation leaves bRegistered false, so a later call tries again.
    if (!g_video.pParameter)
        return;
    for (E_TransferSyntax xfer :
         {EXS_MPEG2MainProfileAtMainLevel, EXS_MPEG4HighProfileLevel4_1, EXS_HEVCMainProfileLevel5_1}) {
        auto* pDecoder = new (std::nothrow) DcmVideoCodecDecoder(xfer);
        // A decoder that fails to allocate is skipped; the others still register, and the
        // registration counts as done.
        if (!pDecoder)
            continue;
        DcmCodecList::registerCodec(pDecoder, nullptr, g_video.pParameter);
        g_video.decoders.push_back(pDecoder);
    }
    g_video.bRegistered = true;
}

void DcmVideoDecoderRegistration::cleanup()
{
    if (!g_video.bRegistered)
        return;
    for (DcmVideoCodecDecoder* pDecoder : g_video.decoders) {
        DcmCodecList::deregisterCodec(pDecoder);
        delete pDecoder;
    }
    delete g_video.pParameter;
    // Returns to an empty, unregistered state so that registerCodecs can register afresh.
    g_video = VideoDecoders();
}

bool DcmVideoDecoderRegistration::isRegistered()
{
    return g_video.bRegistered;
}
