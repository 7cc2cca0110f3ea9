// Small JPEG 2000 fixtures for the codec tests: code streams made with OpenJPEG directly (so they can
// disagree with a dataset on purpose) and datasets holding them as encapsulated pixel data.
#pragma once

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/ofstd/ofcond.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavolin::test {

struct CStreamSpec {
    int nWidth = 4;
    int nHeight = 4;
    int nComps = 1;
    int nPrecision = 8;
    bool bSigned = false;
    int nSubsampling = 1; // dx and dy of every component after the first
    bool bJP2 = false;
    // Sample value of component c at pixel i (row-major).
    std::function<int32_t(int c, int i)> value = [](int c, int i) { return (c * 50 + i) & 0xFF; };
};

// A lossless code stream; empty when OpenJPEG refused the description.
std::vector<uint8_t> MakeStream(const CStreamSpec& desc);

struct CImageSpec {
    int nRows = 4;
    int nColumns = 4;
    int nSamplesPerPixel = 1;
    int nBitsAllocated = 8;
    int nBitsStored = 8;
    int nPixelRepresentation = 0;
    int nPlanar = 0;
    std::string strPhotometric = "MONOCHROME2";
    std::string strFrames = ""; // Number of Frames, not written when empty
    bool bWriteBitsAllocated = true;
};

// A dataset with the image attributes of desc and nothing else.
std::unique_ptr<DcmDataset> MakeImageDataset(const CImageSpec& desc);

// Adds encapsulated pixel data: fragments in order, with an offset table given as byte offsets (none when
// empty).
void PutEncapsulated(DcmDataset& dataset, E_TransferSyntax xfer,
                     const std::vector<std::vector<uint8_t>>& fragments,
                     const std::vector<uint32_t>& offsetTable = {});

// Adds native pixel data (bytes in local order).
void PutNative(DcmDataset& dataset, const std::vector<uint8_t>& bytes);

// Decompresses through DCMTK's codec list into Explicit VR Little Endian and returns the pixel bytes.
OFCondition DecodeToNative(DcmDataset& dataset, std::vector<uint8_t>& pixels);

// The pixel bytes of a dataset already in a native transfer syntax.
std::vector<uint8_t> NativePixels(DcmDataset& dataset);

// Splits bytes into n fragments of about equal, even length.
std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& bytes, int n);

} // namespace tavolin::test
