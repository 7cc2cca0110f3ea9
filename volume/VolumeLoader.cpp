#include "volume/VolumeLoader.h"

#include "media/DecoderPool.h"
#include "media/DicomFile.h"
#include "media/ImageEntry.h"
#include "media/MediaPath.h"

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

bool ReadHeader(const CImageEntry& entry, CHeader& header, std::string& reason)
{
    const std::string path = ResolveReferencedFile(entry.m_strMediaDir, entry.m_fileIDComponents);
    DcmFileFormat file;
    std::string readError;
    try {
        if (path.empty() || !ReadDicomFile(path, file, true, 4096, readError)) {
            reason = "An image of the series cannot be read.";
            return false;
        }
    } catch (const std::exception&) {
        reason = "An image of the series cannot be read.";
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
        reason = "The images are not greyscale.";
        return false;
    }
    if (frames > 1) {
        reason = "Multi-frame images are not stacked into a volume.";
        return false;
    }
    if (bitsStored == 0 || bitsStored > 16) {
        reason = "The values span more than 16 bits.";
        return false;
    }
    Float64 slope = 1.0, intercept = 0.0;
    if (ds.findAndGetFloat64(DCM_RescaleSlope, slope).bad() || slope == 0.0)
        slope = 1.0;
    ds.findAndGetFloat64(DCM_RescaleIntercept, intercept);
    const double storedLow = sign ? -std::ldexp(1.0, bitsStored - 1) : 0.0;
    const double storedHigh =
        sign ? std::ldexp(1.0, bitsStored - 1) - 1.0 : std::ldexp(1.0, bitsStored) - 1.0;
    header.low = std::min(storedLow * slope, storedHigh * slope) + intercept;
    header.high = std::max(storedLow * slope, storedHigh * slope) + intercept;
    header.plane = CImagePlaneData(ds);
    GetPixelUnits(ds, header.units);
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

// The modality values of a decoded image into its slice; false when it is not the image the header
// described.
bool CopySlice(const CImageEntry& image, int width, int height, long offset, uint16_t* out)
{
    if (!image.m_pImage || !image.m_pImage->isMonochrome() || int(image.m_pImage->getWidth()) != width ||
        int(image.m_pImage->getHeight()) != height)
        return false;
    const DiPixel* pixels = image.m_pImage->getInterData();
    const size_t count = size_t(width) * size_t(height);
    if (!pixels || pixels->getCount() < count || !pixels->getData())
        return false;
    const void* data = pixels->getData();
    switch (pixels->getRepresentation()) {
    case EPR_Uint8:
        CopyValues<Uint8>(data, count, offset, out);
        return true;
    case EPR_Sint8:
        CopyValues<Sint8>(data, count, offset, out);
        return true;
    case EPR_Uint16:
        CopyValues<Uint16>(data, count, offset, out);
        return true;
    case EPR_Sint16:
        CopyValues<Sint16>(data, count, offset, out);
        return true;
    case EPR_Uint32:
        CopyValues<Uint32>(data, count, offset, out);
        return true;
    case EPR_Sint32:
        CopyValues<Sint32>(data, count, offset, out);
        return true;
    }
    return false;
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
    for (size_t i = 0; i < images.size(); ++i)
        if (!ReadHeader(*images[i], headers[i], reason))
            return false;
    std::vector<CImagePlaneData> planes;
    double low = 0.0, high = 0.0;
    for (const CHeader& h : headers) {
        planes.push_back(h.plane);
        low = planes.size() == 1 ? h.low : std::min(low, h.low);
        high = planes.size() == 1 ? h.high : std::max(high, h.high);
    }
    if (!PlanVolume(planes, m_layout, reason))
        return false;
    const CImagePlaneData& first = planes[m_layout.order.front()];
    const size_t plane = size_t(first.m_nRows) * first.m_nColumns;
    const size_t bytes = plane * 2 * std::max<size_t>(size_t(m_layout.nDepth), images.size());
    if (bytes > nMaxBytes) {
        reason = "The volume (" + std::to_string(bytes >> 20) + " MB) is larger than the memory allows.";
        return false;
    }
    m_pVolume = std::make_unique<CVolume>();
    SetVolumeGeometry(first, m_layout, *m_pVolume);
    // The declared range fixes the offset; a range wider than 16 bits keeps its lowest 65,536 values.
    m_pVolume->m_nOffset = static_cast<long>(std::floor(low));
    m_pVolume->m_strUnits = headers[m_layout.order.front()].units;
    if (high - low > 65535.0) {
        const std::string clipped =
            "Values above " + std::to_string(m_pVolume->m_nOffset + 65535) + " are clipped.";
        m_pVolume->m_strNotice += (m_pVolume->m_strNotice.empty() ? "" : " ") + clipped;
    }
    try {
        m_acquired.assign(plane * images.size(), 0);
    } catch (const std::bad_alloc&) {
        reason = "There is not enough memory for the volume.";
        m_pVolume.reset();
        return false;
    }
    std::vector<CDecodeJob> jobs;
    for (size_t i = 0; i < m_layout.order.size(); ++i) {
        const CImageEntry& entry = *images[m_layout.order[i]];
        m_slots.push_back({entry.m_strMediaDir, entry.m_fileIDComponents});
    }
    for (size_t i = 0; i < m_slots.size(); ++i)
        jobs.push_back({&m_slots[i], i + 1, m_slots[i].strMediaDir, m_slots[i].fileIDComponents});
    m_notify = std::move(notify);
    m_pPool =
        std::make_unique<CDecoderPool>(nThreads > 0 ? nThreads : CDecoderPool::DefaultThreadCount(), [this] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_nArrived;
            }
            m_arrived.notify_all();
            if (m_notify)
                m_notify();
        });
    m_pPool->Submit(std::move(jobs), false);
    return true;
}

bool CVolumeLoader::Poll()
{
    if (!m_pPool)
        return true;
    const size_t plane = size_t(m_pVolume->m_nWidth) * size_t(m_pVolume->m_nHeight);
    for (CDecodeResult& result : m_pPool->TakeResults()) {
        const size_t index = result.nSerial - 1;
        if (index >= m_slots.size())
            continue;
        if (!result.bLoaded || !CopySlice(*result.pImage, m_pVolume->m_nWidth, m_pVolume->m_nHeight,
                                          m_pVolume->m_nOffset, m_acquired.data() + index * plane)) {
            m_strReason = "An image of the series cannot be decoded.";
            Cancel();
            return true;
        }
        ++m_nDone;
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
        m_strReason = "Loading was cancelled.";
}

std::unique_ptr<CVolume> CVolumeLoader::TakeVolume()
{
    if (!m_pVolume || Failed() || m_nDone != Total())
        return nullptr;
    ResampleSlices(m_layout, std::move(m_acquired), *m_pVolume);
    return std::move(m_pVolume);
}
