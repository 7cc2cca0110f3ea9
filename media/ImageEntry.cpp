#include "media/ImageEntry.h"

#include "codec/VideoCodec.h"
#include "codec/VideoStream.h"
#include "media/DecodeCache.h"
#include "media/DicomFile.h"
#include "media/ElementToString.h"
#include "media/FunctionalGroups.h"
#include "media/LossyMark.h"
#include "media/MediaPath.h"
#include "media/PixelConversion.h"
#include "media/PrivateElements.h"
#include "res/Translate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmimage/diregist.h> // registers colour image support with DicomImage
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace {

// Load failures stay silent to the user; developers see them through this logger (TAVOLIN_LOG).
OFLogger& LoadLogger()
{
    static OFLogger logger = OFLog::getLogger("tavolin.media.load");
    return logger;
}

const DcmTagKey kDefaultBrightness(0x0011, 0x8C04);
const DcmTagKey kDefaultContrast(0x0011, 0x8C05);
const DcmTagKey kDefaultInvert(0x0011, 0x8C06);

// What one image may take in memory: its pixel data as stored, decoded, and the library's intermediate
// values, for all frames. One machine shows no more than this.
constexpr double kMaxImageBytes = 1024.0 * 1024 * 1024;
// Compressed data claiming more than this ratio, for an image above the size below, is not an image any
// codec wrote: the decoders size their output from the header and would fill it in.
constexpr double kMaxCompressionRatio = 1000.0;
constexpr double kRatioCheckedAbove = 64.0 * 1024 * 1024;
// Native pixel data may hold padding, but not more than this beyond what the image needs.
constexpr double kMaxExcessPixelBytes = 16.0 * 1024 * 1024;

std::string ReadString(DcmItem& ds, const DcmTagKey& tag, bool& present)
{
    OFString value;
    present = ds.findAndGetOFStringArray(tag, value, OFFalse).good();
    return CleanText(std::string(value.c_str(), value.length()));
}

void CopyIfPresent(DcmItem& ds, const DcmTagKey& tag, std::string& field)
{
    bool present = false;
    std::string value = ReadString(ds, tag, present);
    if (present)
        field = value;
}

// A private signed value: its first value, 0 when absent or unreadable (raw bytes when the VR is unknown).
long ReadPrivateSigned(DcmItem& ds, const DcmTagKey& tag, int bytes)
{
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(tag, element, OFFalse).bad() || !element)
        return 0;
    const std::vector<long> values = ReadPrivateIntegers(*element, bytes);
    return values.empty() ? 0 : values.front();
}

// The summed difference between horizontally neighbouring samples of 8-bit pixel data (a sample and
// the same channel of the next pixel in the row), with every pair of bytes exchanged when swapped.
uint64_t RowVariation(const Uint8* data, size_t count, size_t step, size_t rowPixels, bool swapped)
{
    uint64_t sum = 0;
    for (size_t k = 0; k + step < count; ++k) {
        if ((k / step + 1) % rowPixels == 0)
            continue; // the last pixel of a row has no neighbour in it
        const size_t a = swapped ? k ^ 1 : k, b = swapped ? (k + step) ^ 1 : k + step;
        if (a < count && b < count)
            sum += static_cast<uint64_t>(std::abs(int(data[a]) - int(data[b])));
    }
    return sum;
}

// 8-bit pixel data stored as OW in Explicit VR Big Endian is read with each pair of bytes exchanged, as
// words of that syntax are; but writers disagree, and some store the samples in their natural order.
// Only one order gives neighbouring pixels that follow each other, while the other trades places at
// every edge: the order in which the rows vary least is kept.
void KeepSmootherByteOrder(DcmDataset& ds)
{
    DcmElement* element = nullptr;
    Uint16 bitsAllocated = 0, columns = 0, samples = 1, planar = 0;
    if (ds.getOriginalXfer() != EXS_BigEndianExplicit ||
        ds.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() || bitsAllocated != 8 ||
        ds.findAndGetUint16(DCM_Columns, columns).bad() || columns < 2 ||
        ds.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || !element || element->getVR() != EVR_OW)
        return;
    ds.findAndGetUint16(DCM_SamplesPerPixel, samples);
    ds.findAndGetUint16(DCM_PlanarConfiguration, planar);
    Uint8* data = nullptr;
    if (element->getUint8Array(data).bad() || !data)
        return;
    const size_t count = element->getLength() & ~size_t(1);
    const size_t step = samples > 1 && planar == 0 ? samples : 1;
    if (RowVariation(data, count, step, columns, true) < RowVariation(data, count, step, columns, false))
        for (size_t k = 0; k < count; k += 2)
            std::swap(data[k], data[k + 1]);
}

// Checks, before anything is decoded, that the image the header describes is sane and that the pixel
// data can hold it: a small file claiming a huge image must fail quickly, not exhaust memory.
bool PixelDataCoversImage(DcmDataset& ds, std::string& reason)
{
    DcmElement* element = nullptr;
    if (ds.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || !element)
        return true; // no pixel data: the decoded image reports it
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0;
    ds.findAndGetUint16(DCM_Rows, rows);
    ds.findAndGetUint16(DCM_Columns, columns);
    ds.findAndGetUint16(DCM_SamplesPerPixel, samples);
    ds.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    Sint32 frames = 1;
    if (ds.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
        frames = 1;
    OFString photometric;
    ds.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    const bool video = IsVideoTransferSyntax(ds.getOriginalXfer());
    if (video) {
        // One stream holds every frame, and the decoder keeps no more frames than its window, as 8-bit
        // RGB at most: what the image costs is what that window and the stream cost.
        frames = static_cast<Sint32>(VideoFramesKept(columns, rows, static_cast<uint32_t>(frames)));
        samples = 3;
        bitsAllocated = 8;
        photometric = "RGB";
    }
    double samplesPerPixel = samples;
    if (photometric == "YBR_FULL_422" || photometric == "YBR_PARTIAL_422")
        samplesPerPixel = 2.0;
    else if (photometric == "YBR_PARTIAL_420")
        samplesPerPixel = 1.5;
    Uint16 bitsStored = bitsAllocated;
    if (!video)
        ds.findAndGetUint16(DCM_BitsStored, bitsStored);
    const double pixels = double(rows) * columns * frames;
    const double frameBytes = double(rows) * columns * samplesPerPixel * bitsAllocated / 8.0;
    const double totalBytes = frameBytes * frames;
    // The copies the viewer really holds: the stored data, the decoded data, and the intermediate values
    // (one to four bytes per sample by Bits Stored).
    const double interBytes = pixels * samples * (bitsStored <= 8 ? 1.0 : bitsStored <= 16 ? 2.0 : 4.0);
    const double storedBytes = double(element->getLength());
    if (storedBytes + totalBytes + interBytes > kMaxImageBytes) {
        reason = "Image too large for memory";
        return false;
    }
    // A damaged file can carry the pixel data tag on an element of another kind (an unknown VR, say).
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    DcmPixelSequence* sequence = nullptr;
    const E_TransferSyntax xfer = ds.getOriginalXfer();
    if (pixelData && DcmXfer(xfer).isEncapsulated() &&
        pixelData->getEncapsulatedRepresentation(xfer, nullptr, sequence).good() && sequence) {
        // A video stream may lie in one fragment and compresses far beyond a still image; the decoder
        // sizes its output only once a frame of the declared size has decoded.
        if (video && sequence->card() < 2)
            reason = "Pixel data holds no video stream";
        if (video)
            return sequence->card() > 1;
        // Every frame needs at least one fragment after the offset table.
        const unsigned long fragments = sequence->card() > 0 ? sequence->card() - 1 : 0;
        if (static_cast<unsigned long>(frames) > fragments) {
            reason = "Pixel data holds fewer fragments than frames";
            return false;
        }
        double compressed = 0.0;
        for (unsigned long i = 1; i < sequence->card(); ++i) {
            DcmPixelItem* fragment = nullptr;
            if (sequence->getItem(fragment, i).good() && fragment)
                compressed += fragment->getLength();
        }
        if (totalBytes > kRatioCheckedAbove && totalBytes > kMaxCompressionRatio * compressed) {
            reason = "Compressed pixel data far too small for the image size";
            return false;
        }
        return true;
    }
    if (storedBytes + 1.0 < totalBytes) {
        reason = "Pixel data shorter than the image size";
        return false;
    }
    if (storedBytes > totalBytes + kMaxExcessPixelBytes) {
        reason = "Pixel data far longer than the image size";
        return false;
    }
    return true;
}

// The windows of the first frame an enhanced image decodes (Frame VOI LUT, shared or its own), which the
// library does not read from the functional groups: offered as the stored windows, the first one set.
bool ReadFrameWindows(DcmItem& ds, DicomImage& image, std::vector<std::pair<double, double>>& windows)
{
    windows = GetFrameWindows(ds, static_cast<int>(image.getFirstFrame()));
    if (windows.empty())
        return false;
    image.setWindow(windows.front().first, windows.front().second);
    return true;
}

// The transfer syntax the imaging library is to read the pixel data in: the file's, unless a conversion
// replaced compressed pixel data by native data (the library would ask the file's codec for its colour
// model, and find none).
E_TransferSyntax ImagingXfer(DcmDataset& ds)
{
    const E_TransferSyntax original = ds.getOriginalXfer();
    DcmElement* element = nullptr;
    if (!DcmXfer(original).isEncapsulated() || ds.findAndGetElement(DCM_PixelData, element).bad())
        return original;
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    E_TransferSyntax current = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    if (!pixelData)
        return original;
    pixelData->getOriginalRepresentationKey(current, parameter);
    return DcmXfer(current).isEncapsulated() ? original : EXS_LittleEndianExplicit;
}

// The frames of the decoded window of a video (0 for any other image), and in nFrames the frames of a
// video longer than that window (0 when the window holds it whole).
uint32_t MeasureVideoWindow(DcmDataset& ds, E_TransferSyntax xfer, int& nFrames)
{
    nFrames = 0;
    Uint16 rows = 0, columns = 0;
    Sint32 declared = 1;
    if (!IsVideoTransferSyntax(xfer) || ds.findAndGetUint16(DCM_Rows, rows).bad() ||
        ds.findAndGetUint16(DCM_Columns, columns).bad() ||
        ds.findAndGetSint32(DCM_NumberOfFrames, declared).bad() || declared < 1)
        return 0;
    const uint32_t nWindow = VideoFramesKept(columns, rows, static_cast<uint32_t>(declared));
    if (static_cast<uint32_t>(declared) <= nWindow)
        return nWindow;
    // Longer than the window, as declared: the frames the stream really reaches tell.
    const uint32_t nReached = std::min<uint32_t>(CountVideoFrames(ds, xfer), INT32_MAX);
    if (nReached > nWindow)
        nFrames = static_cast<int>(nReached);
    return nWindow;
}

} // namespace

CImageEntry::CImageEntry() = default;

CImageEntry::~CImageEntry()
{
    if (CDecodeCache* pCache = CDecodeCache::Current())
        pCache->Forget(*this);
    m_viewData.clear();
    if (m_pImage)
        delete m_pImage; // owns the file object
    else
        delete m_pFileFormat;
}

DcmItem* CImageEntry::GetDataset() const
{
    return m_pFileFormat ? m_pFileFormat->getDataset() : nullptr;
}

bool CImageEntry::Load(std::string& error)
{
    if (m_pFileFormat)
        return IsLoaded();
    // Reports, documents and waveforms have their own readers; decoding one as an image could only fail.
    if (m_eKind != EObjectKind::Image) {
        error += std::string("not an image: ") + ObjectKindName(m_eKind);
        return false;
    }
    // Decoded ahead on a worker, or released earlier by a view: taken back without reading the file.
    if (CDecodeCache* pCache = CDecodeCache::Current(); pCache && pCache->Adopt(*this))
        return true;
    m_pFileFormat = new (std::nothrow) DcmFileFormat();
    if (!m_pFileFormat)
        return false;
    auto fail = [&](const std::string& reason, const std::string& path) {
        char text[2048];
        std::snprintf(text, sizeof text, "%s reading file %s\n", reason.c_str(), path.c_str());
        error += text;
        OFLOG_WARN(LoadLogger(), text);
        // The file object stays as the mark of the failed state; what it read is of no further use.
        if (DcmDataset* dataset = m_pFileFormat ? m_pFileFormat->getDataset() : nullptr)
            dataset->clear();
        return false;
    };
    try {
        const std::string path = ResolveReferencedFile(m_strMediaDir, m_fileIDComponents);
        if (path.empty()) {
            const std::string shown = JoinFileID(m_strMediaDir, m_fileIDComponents);
            m_strFilePath.clear();
            return fail(shown.empty() ? "Invalid file reference" : "No such file in the media folder", shown);
        }
        m_strFilePath = path;
        // Long values stay in the opened file until the header has been checked against them.
        std::string readError;
        if (!ReadDicomFile(path, *m_pFileFormat, false, 4096, readError))
            return fail(readError, path);
        DcmDataset* ds = m_pFileFormat->getDataset();
        ConvertTextToUtf8(*ds);

        CopyIfPresent(*ds, DCM_PatientID, m_strPatientID);
        CopyIfPresent(*ds, DCM_StudyID, m_strStudyID);
        CopyIfPresent(*ds, DCM_StudyInstanceUID, m_strStudyInstanceUID);
        CopyIfPresent(*ds, DCM_SeriesInstanceUID, m_strSeriesInstanceUID);
        CopyIfPresent(*ds, DCM_SOPInstanceUID, m_strSOPInstanceUID);
        CopyIfPresent(*ds, DCM_FrameOfReferenceUID, m_strFrameOfReferenceUID);
        m_nDefaultBrightness = static_cast<int>(ReadPrivateSigned(*ds, kDefaultBrightness, 4));
        m_nDefaultContrast = static_cast<int>(ReadPrivateSigned(*ds, kDefaultContrast, 4));
        m_bDefaultInvert = ReadPrivateSigned(*ds, kDefaultInvert, 2) != 0;

        std::string reason;
        if (!PixelDataCoversImage(*ds, reason))
            return fail(reason, path);
        // One position of a stack decodes its own frames only: the pixel data of the others stays in the
        // file (the library reads a frame at a time), unless a conversion below needs it whole.
        const bool bFrames = m_nFirstFrame >= 0;
        if (!bFrames)
            m_pFileFormat->loadAllDataIntoMemory();
        KeepSmootherByteOrder(*ds);
        if (!ConvertForImaging(*ds, ds->getOriginalXfer() == EXS_BigEndianExplicit, reason))
            return fail(reason, path);

        // Read while the pixel data is still as stored: the JPEG 2000 code stream tells its wavelet.
        m_strLossyMark = LossyMarkText(*ds, ds->getOriginalXfer());
        // Planes in the high bits of the pixel data are read before the imaging library takes the pixels.
        m_pOverlayPlanes = std::make_shared<const std::vector<COverlayPlane>>(ReadOverlayPlanes(*ds));
        // From here on the decoded image owns the file object.
        const E_TransferSyntax xfer = ds->getOriginalXfer();
        const uint32_t nWindow = MeasureVideoWindow(*ds, xfer, m_nVideoFrames);
        if (m_nVideoFrames > 0)
            m_nVideoFirst = std::clamp(m_nVideoFirst, 0, m_nVideoFrames - static_cast<int>(nWindow));
        // The decoder starts the window where the entry asks (nothing changes for any other image).
        const DcmVideoWindowStart windowStart(static_cast<uint32_t>(m_nVideoFrames > 0 ? m_nVideoFirst : 0));
        if (bFrames) {
            Sint32 frames = 1;
            if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
                frames = 1;
            if (m_nFrameCount < 1 || m_nFirstFrame + m_nFrameCount > frames)
                return fail("Frames past the end of the image", path);
            m_pImage = new DicomImage(m_pFileFormat, ImagingXfer(*ds),
                                      CIF_TakeOverExternalDataset | CIF_UsePartialAccessToPixelData,
                                      static_cast<unsigned long>(m_nFirstFrame),
                                      static_cast<unsigned long>(m_nFrameCount));
        } else {
            m_pImage = new DicomImage(m_pFileFormat, ImagingXfer(*ds), CIF_TakeOverExternalDataset, 0, 0);
        }
        // Any other image that fails here stays black; a video's cell says that its stream did not decode.
        m_strUndecodable.clear();
        if (IsVideoTransferSyntax(xfer) && m_pImage->getStatus() != EIS_Normal) {
            m_strUndecodable = TR_NOOP("Media", "Video stream cannot be decoded");
            OFLOG_WARN(LoadLogger(), m_strUndecodable << " in " << path);
        }
        // The overlay planes are drawn by the view over the windowed pixels, under its own switches; the
        // library must not burn them into the pixels it renders.
        m_pImage->hideAllOverlays();

        const EP_Interpretation photometric = m_pImage->getPhotometricInterpretation();
        if (photometric == EPI_Monochrome1 || photometric == EPI_Monochrome2) {
            m_nStoredWindows = static_cast<int>(m_pImage->getWindowCount());
            m_pStoredWindows.clear();
            if (m_nStoredWindows > 0) {
                for (int i = 0; i < m_nStoredWindows; ++i) {
                    double centre = 0.0, width = 0.0;
                    m_pImage->setWindow(static_cast<unsigned long>(i));
                    m_pImage->getWindow(centre, width);
                    m_pStoredWindows.emplace_back(centre, width);
                }
                m_pImage->setWindow(0);
            } else if (ReadFrameWindows(*ds, *m_pImage, m_pStoredWindows)) {
                m_bFrameWindows = true;
            } else {
                m_pImage->setMinMaxWindow(0);
            }
            m_nStoredWindows = static_cast<int>(m_pStoredWindows.size());
            m_pImage->getWindow(m_dWindowCenter, m_dWindowWidth);
        }
        if (m_nVideoFrames > 0 && m_pImage->getStatus() == EIS_Normal &&
            m_pImage->getFrameCount() < nWindow) {
            // The stream ended before the window did: it holds fewer frames than its pictures promised.
            m_nVideoFrames = m_nVideoFirst + static_cast<int>(m_pImage->getFrameCount());
        }
        if (!m_pCine) {
            m_pCine = ReadCineInfo(*ds);
            if (bFrames)
                RestrictCineToFrames(*m_pCine, *ds, m_nFirstFrame, m_nFrameCount);
        }
        // The decoder wrote the frames it decoded as the Number of Frames; a long video plays them all.
        if (m_nVideoFrames > 0)
            m_pCine->m_nNumberOfFrames = m_nVideoFrames;
        m_bMeasurable = GetPixelUnits(*ds, m_strUnits);
        m_ultrasoundRegions = ReadUltrasoundRegions(*ds);
        return true;
    } catch (const std::bad_alloc&) {
        DropDecodedImage();
        return fail("Out of memory", m_strFilePath);
    } catch (const std::exception& e) {
        DropDecodedImage();
        return fail(e.what(), m_strFilePath);
    }
}

void CImageEntry::DropDecodedImage()
{
    m_pStoredWindows.clear();
    m_nStoredWindows = 0;
    m_bFrameWindows = false;
    m_pCine.reset();
    m_pOverlayPlanes.reset();
    if (!m_pImage)
        return; // the decoded image was never built: the file object stays, the mark of the failure
    // A decoded image that was built takes its file object with it; an empty one marks the failure.
    delete m_pImage;
    m_pImage = nullptr;
    m_pVoiLutStorage.reset();
    m_pFileFormat = new (std::nothrow) DcmFileFormat();
}

void CImageEntry::Unload()
{
    if (CDecodeCache* pCache = CDecodeCache::Current()) {
        pCache->DropWindow(*this); // a window of frames on its way is no longer wanted
        if (m_pImage && !m_bReoriented)
            pCache->Release(*this);
    }
    if (m_pImage) {
        delete m_pImage;
        m_pImage = nullptr;
        m_pFileFormat = nullptr;
    }
    m_pVoiLutStorage.reset(); // after the image that read it
    m_bReoriented = false;
    m_pCine.reset();
    m_pOverlayPlanes.reset();
    m_pStoredWindows.clear();
    m_nStoredWindows = 0;
    m_bFrameWindows = false;
}

void CImageEntry::MoveDecodedFrom(CImageEntry& other)
{
    if (m_pImage)
        delete m_pImage;
    else
        delete m_pFileFormat;
    m_pFileFormat = std::exchange(other.m_pFileFormat, nullptr);
    m_pImage = std::exchange(other.m_pImage, nullptr);
    m_pVoiLutStorage = std::move(other.m_pVoiLutStorage);
    if (!other.m_strFilePath.empty())
        m_strFilePath = other.m_strFilePath;
    // Values a load copies only when the file has them.
    for (auto field : {&CImageEntry::m_strPatientID, &CImageEntry::m_strStudyID,
                       &CImageEntry::m_strStudyInstanceUID, &CImageEntry::m_strSeriesInstanceUID,
                       &CImageEntry::m_strFrameOfReferenceUID, &CImageEntry::m_strSOPInstanceUID}) {
        if (!(other.*field).empty())
            this->*field = other.*field;
    }
    m_strUnits = other.m_strUnits;
    m_strLossyMark = other.m_strLossyMark;
    m_strUndecodable = other.m_strUndecodable;
    m_nFirstFrame = other.m_nFirstFrame;
    m_nFrameCount = other.m_nFrameCount;
    m_nVideoFrames = other.m_nVideoFrames;
    m_nVideoFirst = other.m_nVideoFirst;
    m_bMeasurable = other.m_bMeasurable;
    m_ultrasoundRegions = other.m_ultrasoundRegions;
    m_pOverlayPlanes = std::move(other.m_pOverlayPlanes);
    m_bReoriented = false;
    m_dWindowWidth = other.m_dWindowWidth;
    m_dWindowCenter = other.m_dWindowCenter;
    m_nDefaultBrightness = other.m_nDefaultBrightness;
    m_nDefaultContrast = other.m_nDefaultContrast;
    m_bDefaultInvert = other.m_bDefaultInvert;
    m_pStoredWindows = std::move(other.m_pStoredWindows);
    m_bFrameWindows = std::exchange(other.m_bFrameWindows, false);
    m_nStoredWindows = std::exchange(other.m_nStoredWindows, 0);
    other.m_pStoredWindows.clear();
    if (!m_pCine)
        m_pCine = std::move(other.m_pCine);
    other.m_pCine.reset();
}

std::vector<std::pair<double, double>> CImageEntry::GetStoredWindows(int frame) const
{
    DcmItem* ds = GetDataset();
    if (!m_bFrameWindows || !ds || frame == 0)
        return m_pStoredWindows;
    return GetFrameWindows(*ds, FileFrame(frame));
}

int CImageEntry::FrameCount() const
{
    if (m_nVideoFrames > 0)
        return m_nVideoFrames;
    return m_pImage ? std::max(static_cast<int>(m_pImage->getFrameCount()), 1) : 1;
}

bool CImageEntry::HoldFrame(int frame)
{
    if (!m_pImage || m_nVideoFrames <= 0 || frame < 0 || frame >= m_nVideoFrames)
        return m_pImage != nullptr && frame >= 0 && frame < FrameCount();
    const int held = static_cast<int>(m_pImage->getFrameCount());
    CDecodeCache* pCache = CDecodeCache::Current();
    if (frame >= m_nVideoFirst && frame < m_nVideoFirst + held) {
        // Past the middle of the window going forward, the decode pool decodes the window that follows
        // (the first again from the last one, for a loop), so playing on finds it ready.
        if (pCache && frame >= m_nVideoFirst + held / 2) {
            const int next = m_nVideoFirst + held >= m_nVideoFrames
                                 ? 0
                                 : std::min(m_nVideoFirst + held - held / 8, m_nVideoFrames - held);
            pCache->PrefetchWindow(*this, next);
        }
        return true;
    }
    const int first = WindowStart(frame);
    // A window decoded ahead that holds the frame is taken as it is; otherwise the window around the frame
    // is decoded here and now.
    std::unique_ptr<CImageEntry> scratch = pCache ? pCache->TakeWindow(*this, frame) : nullptr;
    // What the user made of the window and polarity carries over to the frames decoded anew.
    DicomImage& old = *m_pImage;
    double centre = 0.0, width = 0.0;
    const bool windowed = old.isMonochrome() && old.getWindow(centre, width);
    const EP_Polarity polarity = old.getPolarity();
    const int oldFirst = m_nVideoFirst;
    // One window at a time: the old one goes before the new one is decoded.
    delete m_pImage;
    m_pImage = nullptr;
    m_pFileFormat = nullptr;
    if (scratch)
        return AdoptWindow(std::move(scratch), frame, windowed, centre, width, polarity);
    // Decoded here and now: a window still on its way for an earlier frame is not wanted any more.
    if (pCache)
        pCache->DropWindow(*this);
    auto load = [this](int start) {
        auto scratch = std::make_unique<CImageEntry>();
        scratch->m_strMediaDir = m_strMediaDir;
        scratch->m_fileIDComponents = m_fileIDComponents;
        scratch->m_nVideoFirst = start;
        std::string error;
        if (!scratch->Load(error) || scratch->m_pImage->getStatus() != EIS_Normal ||
            scratch->m_nVideoFrames <= 0)
            scratch.reset();
        return scratch;
    };
    scratch = load(first);
    if (!scratch)
        scratch = load(oldFirst); // the window that decoded before, rather than none
    if (!scratch) {
        m_pFileFormat = new (std::nothrow) DcmFileFormat(); // failed from here on
        return false;
    }
    return AdoptWindow(std::move(scratch), frame, windowed, centre, width, polarity);
}

int CImageEntry::WindowSize() const
{
    return static_cast<int>(VideoFramesKept(static_cast<uint32_t>(m_pImage->getWidth()),
                                            static_cast<uint32_t>(m_pImage->getHeight()),
                                            static_cast<uint32_t>(m_nVideoFrames)));
}

int CImageEntry::WindowStart(int frame) const
{
    const int window = WindowSize();
    // Going forward the window starts a little before the frame, going back it ends a little after it,
    // so that a step back against the direction of travel stays inside it.
    const int margin = window / 8;
    return std::clamp(frame >= m_nVideoFirst ? frame - margin : frame - window + 1 + margin, 0,
                      std::max(m_nVideoFrames - window, 0));
}

bool CImageEntry::IsFrameHeld(int frame) const
{
    if (!m_pImage || m_nVideoFrames <= 0)
        return true;
    return frame >= m_nVideoFirst && frame < m_nVideoFirst + static_cast<int>(m_pImage->getFrameCount());
}

bool CImageEntry::IsWindowAsked(int frame, bool& arrived) const
{
    arrived = false;
    const CDecodeCache* pCache = CDecodeCache::Current();
    if (!pCache || !m_pImage || m_nVideoFrames <= 0)
        return false;
    const int asked = pCache->WindowAhead(*this, arrived);
    return asked >= 0 && frame >= asked && frame < asked + WindowSize();
}

bool CImageEntry::IsFrameOnItsWay(int frame) const
{
    bool arrived = false;
    return !IsFrameHeld(frame) && IsWindowAsked(frame, arrived) && !arrived;
}

bool CImageEntry::RequestFrame(int frame)
{
    CDecodeCache* pCache = CDecodeCache::Current();
    if (!pCache || !m_pImage || m_nVideoFrames <= 0 || frame < 0 || frame >= m_nVideoFrames ||
        IsFrameHeld(frame) || pCache->HasWindow(*this, frame)) {
        HoldFrame(frame);
        return true;
    }
    bool arrived = false;
    if (IsWindowAsked(frame, arrived)) {
        // The window on its way holds the frame: it is waited for. One that came and went (evicted
        // within the budget, or failed) is not asked for again: the frame is decoded here.
        if (!arrived)
            return false;
        HoldFrame(frame);
        return true;
    }
    pCache->PrefetchWindow(*this, WindowStart(frame), true);
    return false;
}

bool CImageEntry::AdoptWindow(std::unique_ptr<CImageEntry> scratch, int frame, bool windowed, double centre,
                              double width, int polarity)
{
    if (scratch->m_pImage->isMonochrome() && windowed)
        scratch->m_pImage->setWindow(centre, width);
    scratch->m_pImage->setPolarity(static_cast<EP_Polarity>(polarity));
    m_pImage = std::exchange(scratch->m_pImage, nullptr);
    m_pFileFormat = std::exchange(scratch->m_pFileFormat, nullptr);
    m_nVideoFirst = scratch->m_nVideoFirst;
    m_nVideoFrames = scratch->m_nVideoFrames;
    if (m_pCine)
        m_pCine->m_nNumberOfFrames = m_nVideoFrames; // fewer when the stream turned out to end early
    m_pImage->hideAllOverlays();
    const int now = static_cast<int>(m_pImage->getFrameCount());
    return frame >= m_nVideoFirst && frame < m_nVideoFirst + now;
}

int CImageEntry::FileFrame(int frame) const
{
    return frame + (m_pImage ? static_cast<int>(m_pImage->getFirstFrame()) : 0);
}

void CImageEntry::RemoveViewData(const CSeriesView* view)
{
    m_viewData.erase(view);
}

namespace {

template <typename T> long long SumRange(const void* data, unsigned long first, unsigned long last)
{
    const T* values = static_cast<const T*>(data);
    long long sum = 0;
    for (unsigned long i = first; i <= last; ++i)
        sum += values[i];
    return sum;
}

// Adds the modality values at indices first to last (inclusive) of the intermediate data to sum; false,
// adding nothing, when they do not all lie in it. One dispatch on the representation per run of pixels.
bool SumValues(const DiPixel& pixels, unsigned long first, unsigned long last, long long& sum)
{
    const void* data = pixels.getData();
    if (!data || first > last || last >= pixels.getCount())
        return false;
    switch (pixels.getRepresentation()) {
    case EPR_Uint8:
        sum += SumRange<Uint8>(data, first, last);
        return true;
    case EPR_Sint8:
        sum += SumRange<Sint8>(data, first, last);
        return true;
    case EPR_Uint16:
        sum += SumRange<Uint16>(data, first, last);
        return true;
    case EPR_Sint16:
        sum += SumRange<Sint16>(data, first, last);
        return true;
    case EPR_Uint32:
        sum += SumRange<Uint32>(data, first, last);
        return true;
    case EPR_Sint32:
        sum += SumRange<Sint32>(data, first, last);
        return true;
    }
    return false;
}

// The modality value at index of the intermediate data.
bool InterValue(const DiPixel& pixels, unsigned long index, long& value)
{
    long long sum = 0;
    if (!SumValues(pixels, index, index, sum))
        return false;
    value = static_cast<long>(sum);
    return true;
}

} // namespace

const DiPixel* CImageEntry::MeasurablePixels() const
{
    DcmItem* ds = GetDataset();
    if (!m_bMeasurable || !ds || !m_pImage || !ds->tagExists(DCM_PixelData))
        return nullptr;
    // Only monochrome images hold modality values; a colour image's intermediate data is planes of
    // samples, whatever SOP class the file claims.
    const EP_Interpretation photometric = m_pImage->getPhotometricInterpretation();
    if (photometric != EPI_Monochrome1 && photometric != EPI_Monochrome2)
        return nullptr;
    return m_pImage->getInterData();
}

int CImageEntry::GetPixelValue(std::string& units, int x, int y, int frame) const
{
    units = m_strUnits;
    const DiPixel* pixels = MeasurablePixels();
    if (!pixels)
        return 0;
    const long columns = static_cast<long>(m_pImage->getWidth());
    const long rows = static_cast<long>(m_pImage->getHeight());
    if (x < 0 || y < 0 || x >= columns || y >= rows)
        return 0;
    const long held = ImageFrame(frame);
    if (held < 0 || held >= static_cast<long>(m_pImage->getFrameCount()))
        return 0;
    long value = 0;
    const unsigned long index = static_cast<unsigned long>((held * rows + y) * columns + x);
    if (!InterValue(*pixels, index, value))
        return 0;
    double slope = 1.0, intercept = 0.0;
    if (GetPerFrameRescale(*GetDataset(), FileFrame(frame), slope, intercept))
        return static_cast<int>(std::lround(value * slope + intercept));
    return static_cast<int>(value);
}

double CImageEntry::GetMeanValue(int firstRow, int lastRow, const std::vector<std::pair<int, int>>& spans,
                                 std::string& units, int frame) const
{
    units = m_strUnits;
    const DiPixel* pMeasurable = MeasurablePixels();
    if (!pMeasurable || spans.empty() || ImageFrame(frame) < 0)
        return 0.0;
    const DiPixel& pixels = *pMeasurable;
    const long columns = static_cast<long>(m_pImage->getWidth());
    const long rows = static_cast<long>(m_pImage->getHeight());
    const long held = ImageFrame(frame);
    if (held >= static_cast<long>(m_pImage->getFrameCount()))
        return 0.0;
    long long sum = 0;
    long long count = 0;
    for (long r = firstRow; r <= lastRow; ++r) {
        const size_t span = static_cast<size_t>(r - firstRow);
        if (span >= spans.size())
            break;
        if (r < 0 || r >= rows)
            continue;
        const long first = std::max<long>(spans[span].first, 0);
        const long last = std::min<long>(spans[span].second, columns - 1);
        if (first > last)
            continue;
        const unsigned long start = static_cast<unsigned long>((held * rows + r) * columns + first);
        const unsigned long end = start + static_cast<unsigned long>(last - first);
        if (SumValues(pixels, start, end, sum))
            count += last - first + 1;
    }
    if (count == 0)
        return 0.0;
    const double mean = static_cast<double>(sum) / static_cast<double>(count);
    double slope = 1.0, intercept = 0.0;
    return GetPerFrameRescale(*GetDataset(), FileFrame(frame), slope, intercept) ? mean * slope + intercept
                                                                                 : mean;
}

bool GetPixelUnits(DcmItem& ds, std::string& units)
{
    OFString sopClass;
    if (ds.findAndGetOFString(DCM_SOPClassUID, sopClass).bad())
        return false;
    // CT, Enhanced CT and Legacy Converted Enhanced CT.
    if (sopClass == "1.2.840.10008.5.1.4.1.1.2" || sopClass == "1.2.840.10008.5.1.4.1.1.2.1" ||
        sopClass == "1.2.840.10008.5.1.4.1.1.2.2") {
        units = "HU";
        return true;
    }
    // MR, Enhanced MR and Legacy Converted Enhanced MR.
    if (sopClass == "1.2.840.10008.5.1.4.1.1.4" || sopClass == "1.2.840.10008.5.1.4.1.1.4.1" ||
        sopClass == "1.2.840.10008.5.1.4.1.1.4.4") {
        units.clear();
        return true;
    }
    if (sopClass == "1.2.840.10008.5.1.4.1.1.128") {
        units.clear();
        OFString value;
        if (ds.findAndGetOFStringArray(DCM_Units, value).good())
            units = CleanText(std::string(value.c_str(), value.length()));
        return true;
    }
    return false;
}
