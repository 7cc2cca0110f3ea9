#include "volume/VolumeLoader.h"

#include "media/DecoderPool.h"
#include "media/DicomFile.h"
#include "media/FunctionalGroups.h"
#include "media/ImageEntry.h"
#include "media/MediaPath.h"
#include "res/Translate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// What the header of one image says beyond its plane.
struct CHeader {
    CImagePlaneData plane;
    double low = 0.0, high = 0.0; // declared modality range
    std::string units;
};

// One frame of an enhanced multi-frame image taken as a slice: its plane, and its own rescale where
// the imaging library leaves it to the caller.
struct CFrameHeader {
    CImagePlaneData plane;
    CVolumeLoader::CFrameRescale rescale;
};

// More frames than this are not stacked (a volume of them would not fit in memory anyway).
constexpr Sint32 kMaxStackFrames = 16384;

// The declared modality range of stored values of bitsStored bits through a rescale.
void RescaledRange(Uint16 bitsStored, Uint16 sign, double slope, double intercept, double& low, double& high)
{
    const double storedLow = sign ? -std::ldexp(1.0, bitsStored - 1) : 0.0;
    const double storedHigh =
        sign ? std::ldexp(1.0, bitsStored - 1) - 1.0 : std::ldexp(1.0, bitsStored) - 1.0;
    low = std::min(storedLow * slope, storedHigh * slope) + intercept;
    high = std::max(storedLow * slope, storedHigh * slope) + intercept;
}

bool ReadHeader(const CImageEntry& entry, CHeader& header, std::string& reason,
                std::vector<CFrameHeader>* pFrames = nullptr)
{
    const std::string path = ResolveReferencedFile(entry.m_strMediaDir, entry.m_fileIDComponents);
    DcmFileFormat file;
    std::string readError;
    try {
        if (path.empty() || !ReadDicomFile(path, file, true, 4096, readError)) {
            reason = Tr("Volume", "An image of the series cannot be read.");
            return false;
        }
    } catch (const std::exception&) {
        reason = Tr("Volume", "An image of the series cannot be read.");
        return false;
    }
    DcmDataset& ds = *file.getDataset();
    Uint16 samples = 1, bitsStored = 0, sign = 0;
    ds.findAndGetUint16(DCM_SamplesPerPixel, samples);
    ds.findAndGetUint16(DCM_BitsStored, bitsStored);
    ds.findAndGetUint16(DCM_PixelRepresentation, sign);
    Sint32 frames = 1;
    ds.findAndGetSint32(DCM_NumberOfFrames, frames);
    OFString photometric;
    ds.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (samples != 1 || (photometric != "MONOCHROME1" && photometric != "MONOCHROME2")) {
        reason = Tr("Volume", "The images are not greyscale.");
        return false;
    }
    if (frames > 1 && (!pFrames || !HasPerFrameGroups(ds))) {
        reason = Tr("Volume", "Multi-frame images are not stacked into a volume.");
        return false;
    }
    if (frames > kMaxStackFrames) {
        reason = Tr("Volume", "The image has too many frames for a volume.");
        return false;
    }
    if (bitsStored == 0 || bitsStored > 16) {
        reason = Tr("Volume", "The values span more than 16 bits.");
        return false;
    }
    Float64 slope = 1.0, intercept = 0.0;
    if (ds.findAndGetFloat64(DCM_RescaleSlope, slope).bad() || slope == 0.0)
        slope = 1.0;
    ds.findAndGetFloat64(DCM_RescaleIntercept, intercept);
    RescaledRange(bitsStored, sign, slope, intercept, header.low, header.high);
    header.plane = CImagePlaneData(ds);
    GetPixelUnits(ds, header.units);
    if (frames > 1) {
        // An enhanced image: each frame is a slice with the plane and rescale of its functional groups.
        pFrames->resize(size_t(frames));
        for (Sint32 f = 0; f < frames; ++f) {
            CFrameHeader& frame = (*pFrames)[size_t(f)];
            frame.plane = CImagePlaneData(ds, int(f));
            double s = slope, i = intercept;
            CVolumeLoader::CFrameRescale& r = frame.rescale;
            r.bRescale = GetPerFrameRescale(ds, int(f), r.dSlope, r.dIntercept);
            if (r.bRescale) {
                s = r.dSlope;
                i = r.dIntercept;
            } else if (DcmItem* group = FindFrameGroup(ds, int(f), DCM_PixelValueTransformationSequence)) {
                // The shared rescale, which the imaging library applies itself.
                Float64 gs = 1.0, gi = 0.0;
                if (group->findAndGetFloat64(DCM_RescaleSlope, gs).good() && gs != 0.0 &&
                    group->findAndGetFloat64(DCM_RescaleIntercept, gi).good()) {
                    s = gs;
                    i = gi;
                }
            }
            double low = 0.0, high = 0.0;
            RescaledRange(bitsStored, sign, s, i, low, high);
            header.low = f == 0 ? low : std::min(header.low, low);
            header.high = f == 0 ? high : std::max(header.high, high);
        }
    }
    return true;
}

template <typename T> void CopyValues(const void* data, size_t count, long offset, uint16_t* out)
{
    const T* in = static_cast<const T*>(data);
    // Values of 16 bits or fewer within the declared range need no clamping: a plain vector subtraction.
    if (sizeof(T) <= 2 && offset >= -65536 && offset <= 65535) {
        const int32_t first = int32_t(offset), last = int32_t(offset) + 65535;
        bool inRange = true;
        for (size_t i = 0; i < count; ++i)
            inRange &= int32_t(in[i]) >= first && int32_t(in[i]) <= last;
        if (inRange) {
            for (size_t i = 0; i < count; ++i)
                out[i] = static_cast<uint16_t>(int32_t(in[i]) - first);
            return;
        }
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(std::clamp<long>(static_cast<long>(in[i]) - offset, 0, 65535));
}

// Calls fn with a value of the sample type of a representation; false for one it does not know.
template <typename Fn> bool WithSampleType(EP_Representation representation, Fn fn)
{
    switch (representation) {
    case EPR_Uint8:
        fn(Uint8());
        return true;
    case EPR_Sint8:
        fn(Sint8());
        return true;
    case EPR_Uint16:
        fn(Uint16());
        return true;
    case EPR_Sint16:
        fn(Sint16());
        return true;
    case EPR_Uint32:
        fn(Uint32());
        return true;
    case EPR_Sint32:
        fn(Sint32());
        return true;
    }
    return false;
}

// A frame's values through its own rescale.
template <typename T>
void CopyRescaled(const void* data, size_t count, long offset, double slope, double intercept, uint16_t* out)
{
    const T* in = static_cast<const T*>(data);
    for (size_t i = 0; i < count; ++i) {
        const double value = std::floor(double(in[i]) * slope + intercept + 0.5) - double(offset);
        out[i] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
    }
}

// The modality values of a decoded image (of one of its frames) into its slice; false when it is not
// the image the header described.
bool CopySlice(const CImageEntry& image, int width, int height, long offset, uint16_t* out, int frame = 0,
               const CVolumeLoader::CFrameRescale* pRescale = nullptr)
{
    if (!image.m_pImage || !image.m_pImage->isMonochrome() || int(image.m_pImage->getWidth()) != width ||
        int(image.m_pImage->getHeight()) != height || frame < 0 ||
        unsigned(frame) >= image.m_pImage->getFrameCount())
        return false;
    const DiPixel* pixels = image.m_pImage->getInterData();
    const size_t count = size_t(width) * size_t(height);
    if (!pixels || pixels->getCount() < count * (size_t(frame) + 1) || !pixels->getData())
        return false;
    return WithSampleType(pixels->getRepresentation(), [&](auto sample) {
        using T = decltype(sample);
        const void* data = static_cast<const T*>(pixels->getData()) + count * size_t(frame);
        if (pRescale && pRescale->bRescale)
            CopyRescaled<T>(data, count, offset, pRescale->dSlope, pRescale->dIntercept, out);
        else
            CopyValues<T>(data, count, offset, out);
    });
}

} // namespace

CVolumeLoader::CVolumeLoader() = default;

CVolumeLoader::~CVolumeLoader()
{
    m_pPool.reset();
}

size_t CVolumeLoader::Bytes() const
{
    return m_pVolume
               ? size_t(m_pVolume->m_nWidth) * size_t(m_pVolume->m_nHeight) * size_t(m_layout.nDepth) * 2
               : 0;
}

bool CVolumeLoader::Start(const std::vector<const CImageEntry*>& images, size_t nMaxBytes,
                          std::string& reason, std::function<void()> notify, int nThreads)
{
    std::vector<CHeader> headers(images.size());
    // A series of one image may be an enhanced multi-frame image, whose frames are the slices.
    std::vector<CFrameHeader> frames;
    for (size_t i = 0; i < images.size(); ++i)
        if (!ReadHeader(*images[i], headers[i], reason, images.size() == 1 ? &frames : nullptr))
            return false;
    std::vector<CImagePlaneData> planes;
    double low = 0.0, high = 0.0;
    for (const CHeader& h : headers) {
        planes.push_back(h.plane);
        low = planes.size() == 1 ? h.low : std::min(low, h.low);
        high = planes.size() == 1 ? h.high : std::max(high, h.high);
    }
    if (!frames.empty()) {
        planes.clear();
        for (const CFrameHeader& f : frames) {
            planes.push_back(f.plane);
            m_frames.push_back(f.rescale);
        }
    }
    if (!PlanVolume(planes, m_layout, reason))
        return false;
    const CImagePlaneData& first = planes[m_layout.order.front()];
    const size_t plane = size_t(first.m_nRows) * first.m_nColumns;
    const size_t bytes = plane * 2 * std::max<size_t>(size_t(m_layout.nDepth), planes.size());
    if (bytes > nMaxBytes) {
        reason = Tr("Volume", "The volume (%1 MB) is larger than the memory allows.");
        if (const size_t at = reason.find("%1"); at != std::string::npos)
            reason.replace(at, 2, std::to_string(bytes >> 20));
        return false;
    }
    m_pVolume = std::make_unique<CVolume>();
    SetVolumeGeometry(first, m_layout, *m_pVolume);
    // The declared range fixes the offset; a range wider than 16 bits keeps its lowest 65,536 values.
    m_pVolume->m_nOffset = static_cast<long>(std::floor(low));
    m_pVolume->m_strUnits = headers[m_frames.empty() ? m_layout.order.front() : 0].units;
    if (high - low > 65535.0) {
        std::string clipped = Tr("Volume", "Values above %1 are clipped.");
        if (const size_t at = clipped.find("%1"); at != std::string::npos)
            clipped.replace(at, 2, std::to_string(m_pVolume->m_nOffset + 65535));
        m_pVolume->m_strNotice += (m_pVolume->m_strNotice.empty() ? "" : " ") + clipped;
    }
    try {
        m_acquired.resize(plane * planes.size()); // each slice is written as its image arrives
    } catch (const std::bad_alloc&) {
        reason = Tr("Volume", "There is not enough memory for the volume.");
        m_pVolume.reset();
        return false;
    }
    std::vector<CDecodeJob> jobs;
    if (!m_frames.empty())
        m_slots.push_back({images[0]->m_strMediaDir, images[0]->m_fileIDComponents});
    else
        for (size_t i = 0; i < m_layout.order.size(); ++i) {
            const CImageEntry& entry = *images[m_layout.order[i]];
            m_slots.push_back({entry.m_strMediaDir, entry.m_fileIDComponents});
        }
    for (size_t i = 0; i < m_slots.size(); ++i)
        jobs.push_back({&m_slots[i], i + 1, m_slots[i].strMediaDir, m_slots[i].fileIDComponents});
    m_notify = std::move(notify);
    // The workers copy what they decode into its slice themselves, so that the copying (and the kernel's
    // first touch of the volume's pages) runs on every core beside the decoding. Each result has a slice
    // of its own; the volume and its buffer stay in place until the pool is gone.
    m_pPool =
        std::make_unique<CDecoderPool>(nThreads > 0 ? nThreads : CDecoderPool::DefaultThreadCount(), [this] {
            size_t nCopied = 0;
            bool bFailed = false;
            for (CDecodeResult& result : m_pWorkers.load()->TakeResults()) {
                if (result.nSerial == 0 || result.nSerial > m_slots.size())
                    continue;
                bFailed = bFailed || !CopyResult(result);
                ++nCopied;
            }
            if (nCopied == 0)
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_nArrived += nCopied;
                m_bCopyFailed = m_bCopyFailed || bFailed;
            }
            m_arrived.notify_all();
            if (m_notify)
                m_notify();
        });
    m_pWorkers = m_pPool.get();
    m_pPool->Submit(std::move(jobs), false);
    return true;
}

bool CVolumeLoader::CopyResult(const CDecodeResult& result)
{
    if (!result.bLoaded || !result.pImage)
        return false;
    const size_t plane = size_t(m_pVolume->m_nWidth) * size_t(m_pVolume->m_nHeight);
    if (m_frames.empty())
        return CopySlice(*result.pImage, m_pVolume->m_nWidth, m_pVolume->m_nHeight, m_pVolume->m_nOffset,
                         m_acquired.data() + (result.nSerial - 1) * plane);
    // Each frame into its slice, in the layout's order.
    for (size_t i = 0; i < m_layout.order.size(); ++i) {
        const size_t frame = m_layout.order[i];
        if (!CopySlice(*result.pImage, m_pVolume->m_nWidth, m_pVolume->m_nHeight, m_pVolume->m_nOffset,
                       m_acquired.data() + i * plane, int(frame), &m_frames[frame]))
            return false;
    }
    return true;
}

bool CVolumeLoader::Poll()
{
    if (!m_pPool)
        return true;
    bool bFailed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nDone = static_cast<int>(m_nArrived);
        bFailed = m_bCopyFailed;
    }
    if (bFailed) {
        m_strReason = Tr("Volume", "An image of the series cannot be decoded.");
        Cancel();
        return true;
    }
    if (m_nDone == Total()) {
        m_pPool.reset();
        return true;
    }
    return false;
}

bool CVolumeLoader::Wait()
{
    while (!Poll()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_arrived.wait(lock, [this] { return m_nArrived > size_t(m_nDone); });
    }
    return !Failed();
}

void CVolumeLoader::Cancel()
{
    m_pPool.reset();
    m_acquired.clear();
    m_acquired.shrink_to_fit();
    if (m_strReason.empty())
        m_strReason = Tr("Volume", "Loading was cancelled.");
}

std::unique_ptr<CVolume> CVolumeLoader::TakeVolume()
{
    if (!m_pVolume || Failed() || m_nDone != Total())
        return nullptr;
    ResampleSlices(m_layout, std::move(m_acquired), *m_pVolume);
    return std::move(m_pVolume);
}
