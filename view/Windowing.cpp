#include "view/Windowing.h"

#include "media/FunctionalGroups.h"
#include "view/ImageScaler.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Tables larger than this (a 32-bit image with a wide range) are left to the library.
constexpr long kMaxTableEntries = 1L << 22;

bool IsIntegral(double v)
{
    return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9;
}

template <typename T>
void WindowInter(const T* data, long columns, const CRect& rect, const CWindowTable& table, uint8_t* out,
                 int outStride)
{
    const long first = table.First(), last = table.Last();
    const uint8_t* lut = table.Data();
    for (int y = rect.top; y < rect.bottom; ++y) {
        const T* in = data + static_cast<size_t>(y) * static_cast<size_t>(columns) + rect.left;
        uint8_t* row = out + static_cast<size_t>(y - rect.top) * static_cast<size_t>(outStride);
        for (int x = 0; x < rect.Width(); ++x)
            row[x] = lut[std::clamp<long>(static_cast<long>(in[x]), first, last) - first];
    }
}

// The stored values straight from the file's pixel data: bitsStored bits ending at highBit, two's
// complement when signed. The table is indexed by the stored value.
template <typename T>
void WindowStored(const T* data, long columns, const CRect& rect, int bitsStored, int highBit, bool isSigned,
                  const CWindowTable& table, uint8_t* out, int outStride)
{
    const int up = 31 - highBit;      // the high bit moves to bit 31
    const int down = 32 - bitsStored; // and back, sign-extended or not
    const long first = table.First();
    const uint8_t* lut = table.Data();
    for (int y = rect.top; y < rect.bottom; ++y) {
        const T* in = data + static_cast<size_t>(y) * static_cast<size_t>(columns) + rect.left;
        uint8_t* row = out + static_cast<size_t>(y - rect.top) * static_cast<size_t>(outStride);
        for (int x = 0; x < rect.Width(); ++x) {
            const uint32_t shifted = static_cast<uint32_t>(in[x]) << up;
            const long s = isSigned ? static_cast<long>(static_cast<int32_t>(shifted) >> down)
                                    : static_cast<long>(shifted >> down);
            row[x] = lut[s - first];
        }
    }
}

// The stored value of pixel index i, as WindowStored reads it.
template <typename T> long StoredValue(const T* data, size_t i, int bitsStored, int highBit, bool isSigned)
{
    const uint32_t shifted = static_cast<uint32_t>(data[i]) << (31 - highBit);
    return isSigned ? static_cast<long>(static_cast<int32_t>(shifted) >> (32 - bitsStored))
                    : static_cast<long>(shifted >> (32 - bitsStored));
}

template <typename T> long InterValue(const void* data, size_t i)
{
    return static_cast<long>(static_cast<const T*>(data)[i]);
}

long InterAt(const DiPixel& pixels, size_t i)
{
    const void* data = pixels.getData();
    switch (pixels.getRepresentation()) {
    case EPR_Uint8:
        return InterValue<Uint8>(data, i);
    case EPR_Sint8:
        return InterValue<Sint8>(data, i);
    case EPR_Uint16:
        return InterValue<Uint16>(data, i);
    case EPR_Sint16:
        return InterValue<Sint16>(data, i);
    case EPR_Uint32:
        return InterValue<Uint32>(data, i);
    case EPR_Sint32:
        return InterValue<Sint32>(data, i);
    }
    return 0;
}

// The file's own pixel data for a fractional rescale, which the library keeps only truncated. Used
// only while the decoded image still matches it pixel for pixel (not rotated or flipped): checked on a
// spread of samples against the library's values, which are the same values truncated.
struct CStoredPixels {
    const void* pData = nullptr;
    int nBytes = 0; // 1 or 2 per sample
    int nBitsStored = 0;
    int nHighBit = 0;
    bool bSigned = false;

    long At(size_t i) const
    {
        return nBytes == 1
                   ? StoredValue(static_cast<const Uint8*>(pData), i, nBitsStored, nHighBit, bSigned)
                   : StoredValue(static_cast<const Uint16*>(pData), i, nBitsStored, nHighBit, bSigned);
    }
};

// frame is the decoded frame; its stored values are those of the file's frame it was decoded from.
bool FindStoredPixels(DicomImage& image, DcmItem& dataset, int frame, double slope, double intercept,
                      CStoredPixels& stored)
{
    const size_t fileFrame = static_cast<size_t>(frame) + image.getFirstFrame();
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0, bitsStored = 0, highBit = 0, sign = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() ||
        dataset.findAndGetUint16(DCM_BitsStored, bitsStored).bad() ||
        dataset.findAndGetUint16(DCM_HighBit, highBit).bad())
        return false;
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_PixelRepresentation, sign);
    if (samples != 1 || (bitsAllocated != 8 && bitsAllocated != 16) || bitsStored == 0 ||
        bitsStored > bitsAllocated || highBit >= bitsAllocated || highBit + 1 < bitsStored)
        return false;
    if (image.getWidth() != columns || image.getHeight() != rows)
        return false;
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || !element)
        return false;
    auto* pixelData = dynamic_cast<DcmPixelData*>(element);
    if (!pixelData)
        return false;
    E_TransferSyntax current = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    pixelData->getCurrentRepresentationKey(current, parameter);
    if (current != EXS_Unknown && DcmXfer(current).isEncapsulated())
        return false;
    const size_t frameSize = static_cast<size_t>(rows) * columns;
    const size_t bytes = bitsAllocated / 8;
    if (static_cast<size_t>(pixelData->getLength()) < frameSize * bytes * (fileFrame + 1))
        return false;
    const void* data = nullptr;
    if (bytes == 1) {
        Uint8* p = nullptr;
        if (pixelData->getUint8Array(p).bad() || !p)
            return false;
        data = p + frameSize * fileFrame;
    } else {
        Uint16* p = nullptr;
        if (pixelData->getUint16Array(p).bad() || !p)
            return false;
        data = p + frameSize * fileFrame;
    }
    stored = {data, static_cast<int>(bytes), bitsStored, highBit, sign != 0};
    const DiPixel* inter = image.getInterData();
    if (!inter || inter->getCount() < frameSize * (static_cast<size_t>(frame) + 1))
        return false;
    // The library computes the same double and truncates it; one step of difference is left for a
    // different rounding of the multiply-add.
    const size_t step = std::max<size_t>(frameSize / 997, 1);
    for (size_t i = 0; i < frameSize; i += step) {
        const double x = static_cast<double>(stored.At(i)) * slope + intercept;
        const long m = InterAt(*inter, frameSize * static_cast<size_t>(frame) + i);
        if (std::fabs(static_cast<double>(m) - std::trunc(x)) > 1.0)
            return false;
    }
    return true;
}

} // namespace

double CWindowFunction::Exact(double x) const
{
    double y;
    if (eFunction == EVoiFunction::Sigmoid) {
        y = 255.0 / (1.0 + std::exp(-4.0 * (x - dCentre) / dWidth));
    } else {
        // The linear function of the VOI LUT module is the exact one about a centre half a level lower
        // and over a width one less: a width of 1 is a threshold at the centre.
        const bool bExact = eFunction == EVoiFunction::LinearExact;
        const double c = bExact ? dCentre : dCentre - 0.5;
        const double w = bExact ? dWidth : dWidth - 1.0;
        if (w <= 0.0)
            y = x <= c ? 0.0 : 255.0;
        else if (x <= c - w / 2.0)
            y = 0.0;
        else if (x > c + w / 2.0)
            y = 255.0;
        else
            y = std::clamp(((x - c) / w + 0.5) * 255.0, 0.0, 255.0);
    }
    return bInvert ? 255.0 - y : y;
}

uint8_t CWindowFunction::Level(double x) const
{
    return static_cast<uint8_t>(std::floor(Exact(x) + 0.5));
}

void CWindowTable::Build(long nFirst, long nLast, double dSlope, double dIntercept,
                         const CWindowFunction& function)
{
    m_nFirst = nFirst;
    m_table.resize(static_cast<size_t>(std::max(nLast - nFirst + 1, 1L)));
    for (size_t i = 0; i < m_table.size(); ++i)
        m_table[i] = function.Level(static_cast<double>(nFirst + static_cast<long>(i)) * dSlope + dIntercept);
}

namespace {

// The image's VOI LUT Function. The library knows no exact linear function (it reads it as the linear
// one), so the dataset is asked first.
EVoiFunction VoiFunctionOf(DicomImage& image, DcmItem* dataset)
{
    OFString text;
    if (dataset && dataset->findAndGetOFString(DCM_VOILUTFunction, text).good()) {
        if (text == "LINEAR_EXACT")
            return EVoiFunction::LinearExact;
        if (text == "SIGMOID")
            return EVoiFunction::Sigmoid;
    }
    return image.getVoiLutFunction() == EFV_Sigmoid ? EVoiFunction::Sigmoid : EVoiFunction::Linear;
}

// The window, polarity and function of a monochrome image when one of the VOI functions describes it.
// A presentation shape in the image (multi-frame, mammography and radiography images carry one) says
// whether the output is inverted, IDENTITY or INVERSE, in place of the photometric interpretation, as
// the library has it; without one, MONOCHROME1 is inverted.
bool DescribeWindow(DicomImage& image, EVoiFunction voiFunction, CWindowFunction& function)
{
    if (image.getStatus() != EIS_Normal)
        return false;
    const EP_Interpretation photometric = image.getPhotometricInterpretation();
    if (photometric != EPI_Monochrome1 && photometric != EPI_Monochrome2)
        return false;
    const ES_PresentationLut shape = image.getPresentationLutShape();
    if (shape != ESP_Default && shape != ESP_Identity && shape != ESP_Inverse)
        return false; // optical density: the library's
    const bool bInverted = shape == ESP_Default ? photometric == EPI_Monochrome1 : shape == ESP_Inverse;
    if (!image.getWindow(function.dCentre, function.dWidth))
        return false; // a VOI LUT, or no VOI at all
    function.eFunction = voiFunction;
    // The linear function takes a width of 1 and up; the others any positive width.
    function.dWidth = voiFunction == EVoiFunction::Linear ? std::max(function.dWidth, 1.0)
                                                          : std::max(function.dWidth, 1e-6);
    function.bInvert = bInverted != (image.getPolarity() == EPP_Reverse);
    return true;
}

// Where the input values of a frame come from: the library's modality values (exact when the rescale
// is integral), or the file's stored values under a fractional rescale.
struct CInput {
    bool bStored = false;
    const DiPixel* pInter = nullptr;
    size_t nOffset = 0; // first value of the frame in the library's data
    CStoredPixels stored;
    long nFirst = 0, nLast = 0;
    double dSlope = 1.0, dIntercept = 0.0;

    long At(size_t i) const { return bStored ? stored.At(i) : InterAt(*pInter, nOffset + i); }
};

bool DescribeInput(DicomImage& image, DcmItem* dataset, int frame, CInput& input)
{
    const DiPixel* inter = image.getInterData();
    if (!inter || !inter->getData() || frame < 0 ||
        static_cast<unsigned long>(frame) >= image.getFrameCount())
        return false;
    const size_t frameSize = static_cast<size_t>(image.getWidth()) * static_cast<size_t>(image.getHeight());
    if (inter->getCount() < frameSize * (static_cast<size_t>(frame) + 1))
        return false;
    double slope = 1.0, intercept = 0.0;
    bool modalityLut = false;
    if (dataset) {
        modalityLut = dataset->tagExists(DCM_ModalityLUTSequence);
        // The rescale of the dataset, or as the library takes it for multi-frame images that have none,
        // the one their shared functional groups give every frame.
        DcmItem* rescale = dataset;
        DcmItem* shared = nullptr;
        if (!modalityLut && !dataset->tagExists(DCM_RescaleSlope) &&
            !dataset->tagExists(DCM_RescaleIntercept) &&
            dataset->findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good() && shared) {
            DcmItem* transformation = nullptr;
            if (shared->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0)
                    .good() &&
                transformation)
                rescale = transformation;
        }
        // An enhanced image's rescale for each frame: the library takes only the shared one, so under a
        // per-frame rescale its values are the stored ones, and the frame's rescale is applied here.
        double s = 1.0, i = 0.0;
        if (GetPerFrameRescale(*dataset, frame + static_cast<int>(image.getFirstFrame()), s, i)) {
            double minimum = 0.0, maximum = 0.0;
            if (!image.getMinMaxValues(minimum, maximum, 0) || maximum < minimum ||
                maximum - minimum >= static_cast<double>(kMaxTableEntries))
                return false;
            input.pInter = inter;
            input.nOffset = frameSize * static_cast<size_t>(frame);
            input.nFirst = static_cast<long>(std::floor(minimum));
            input.nLast = static_cast<long>(std::ceil(maximum));
            input.dSlope = s;
            input.dIntercept = i;
            return true;
        }
        Float64 value = 0.0;
        if (rescale->findAndGetFloat64(DCM_RescaleSlope, value).good())
            slope = value;
        if (rescale->findAndGetFloat64(DCM_RescaleIntercept, value).good())
            intercept = value;
    }
    input.pInter = inter;
    input.nOffset = frameSize * static_cast<size_t>(frame);
    if (modalityLut || (IsIntegral(slope) && IsIntegral(intercept))) {
        // The library's values are the modality values themselves.
        double minimum = 0.0, maximum = 0.0;
        if (!image.getMinMaxValues(minimum, maximum, 0) || maximum < minimum ||
            maximum - minimum >= static_cast<double>(kMaxTableEntries))
            return false;
        input.nFirst = static_cast<long>(std::floor(minimum));
        input.nLast = static_cast<long>(std::ceil(maximum));
        return true;
    }
    if (slope == 0.0 || !std::isfinite(slope) || !std::isfinite(intercept) || !dataset)
        return false;
    if (!FindStoredPixels(image, *dataset, frame, slope, intercept, input.stored))
        return false;
    input.bStored = true;
    input.dSlope = slope;
    input.dIntercept = intercept;
    const int bits = input.stored.nBitsStored;
    input.nFirst = input.stored.bSigned ? -(1L << (bits - 1)) : 0;
    input.nLast = input.stored.bSigned ? (1L << (bits - 1)) - 1 : (1L << bits) - 1;
    return true;
}

template <typename T>
void WindowInterFrame(const DiPixel& inter, size_t offset, long columns, const CRect& rect,
                      const CWindowTable& table, uint8_t* out, int outStride)
{
    WindowInter(static_cast<const T*>(inter.getData()) + offset, columns, rect, table, out, outStride);
}

} // namespace

bool WindowMonochrome(DicomImage& image, DcmItem* dataset, int frame, const CRect& rect, uint8_t* out,
                      int outStride)
{
    CWindowFunction function;
    if (rect.IsRectEmpty() || !DescribeWindow(image, VoiFunctionOf(image, dataset), function))
        return false;
    const long columns = static_cast<long>(image.getWidth()), rows = static_cast<long>(image.getHeight());
    if (rect.left < 0 || rect.top < 0 || rect.right > columns || rect.bottom > rows)
        return false;
    CInput input;
    if (!DescribeInput(image, dataset, frame, input))
        return false;
    CWindowTable table;
    table.Build(input.nFirst, input.nLast, input.dSlope, input.dIntercept, function);
    if (input.bStored) {
        const CStoredPixels& stored = input.stored;
        if (stored.nBytes == 1)
            WindowStored(static_cast<const Uint8*>(stored.pData), columns, rect, stored.nBitsStored,
                         stored.nHighBit, stored.bSigned, table, out, outStride);
        else
            WindowStored(static_cast<const Uint16*>(stored.pData), columns, rect, stored.nBitsStored,
                         stored.nHighBit, stored.bSigned, table, out, outStride);
        return true;
    }
    const DiPixel& inter = *input.pInter;
    switch (inter.getRepresentation()) {
    case EPR_Uint8:
        WindowInterFrame<Uint8>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    case EPR_Sint8:
        WindowInterFrame<Sint8>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    case EPR_Uint16:
        WindowInterFrame<Uint16>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    case EPR_Sint16:
        WindowInterFrame<Sint16>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    case EPR_Uint32:
        WindowInterFrame<Uint32>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    case EPR_Sint32:
        WindowInterFrame<Sint32>(inter, input.nOffset, columns, rect, table, out, outStride);
        return true;
    }
    return false;
}

bool ReduceMonochrome(DicomImage& image, DcmItem* dataset, int frame, const CRect& rect, int width,
                      int height, CImageScaler& scaler, CReducedValues& reduced)
{
    CWindowFunction function;
    const EVoiFunction voiFunction = VoiFunctionOf(image, dataset);
    if (rect.IsRectEmpty() || width <= 0 || height <= 0 || !DescribeWindow(image, voiFunction, function))
        return false;
    const long columns = static_cast<long>(image.getWidth()), rows = static_cast<long>(image.getHeight());
    if (rect.left < 0 || rect.top < 0 || rect.right > columns || rect.bottom > rows)
        return false;
    CInput input;
    if (!DescribeInput(image, dataset, frame, input) || input.nLast - input.nFirst > 65535)
        return false;
    std::vector<uint16_t> source(static_cast<size_t>(rect.Width()) * static_cast<size_t>(rect.Height()));
    uint16_t* q = source.data();
    for (int y = rect.top; y < rect.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(columns);
        for (int x = rect.left; x < rect.right; ++x)
            *q++ = static_cast<uint16_t>(
                std::clamp(input.At(row + static_cast<size_t>(x)), input.nFirst, input.nLast) - input.nFirst);
    }
    reduced.values.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (!scaler.ScaleGray16(source.data(), rect.Width(), rect.Height(), reduced.values.data(), width, height))
        return false;
    reduced.nWidth = width;
    reduced.nHeight = height;
    reduced.nFirst = input.nFirst;
    reduced.nLast = input.nLast;
    reduced.dSlope = input.dSlope;
    reduced.dIntercept = input.dIntercept;
    reduced.eFunction = voiFunction;
    return true;
}

bool WindowReduced(DicomImage& image, const CReducedValues& reduced, uint8_t* out, int outStride)
{
    CWindowFunction function;
    if (reduced.values.empty() || !DescribeWindow(image, reduced.eFunction, function))
        return false;
    CWindowTable table;
    table.Build(reduced.nFirst, reduced.nLast, reduced.dSlope, reduced.dIntercept, function);
    const uint8_t* lut = table.Data();
    const long top = reduced.nLast - reduced.nFirst;
    for (int y = 0; y < reduced.nHeight; ++y) {
        const uint16_t* in =
            reduced.values.data() + static_cast<size_t>(y) * static_cast<size_t>(reduced.nWidth);
        uint8_t* row = out + static_cast<size_t>(y) * static_cast<size_t>(outStride);
        for (int x = 0; x < reduced.nWidth; ++x)
            row[x] = lut[std::min<long>(in[x], top)];
    }
    return true;
}
