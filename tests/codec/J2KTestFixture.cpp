/*
 * Builds JPEG 2000 code streams with OpenJPEG directly and DCMTK datasets holding image attributes
 * and pixel data for the codec tests, and converts datasets back to native pixels. MakeStream
 * encodes an in-memory image into a byte vector through a DcmJ2KMemoryStream sink. PutEncapsulated
 * and PutNative attach pixel data to a dataset from MakeImageDataset, replacing any already there.
 * DecodeToNative runs DCMTK's registered decoders and reads the bytes back with NativePixels;
 * Split cuts a stream into fragments for PutEncapsulated.
 */
#include "J2KTestFixture.h"

#include "codec/J2KMemoryStream.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <openjpeg.h>

namespace tavolin::test {

std::vector<uint8_t> MakeStream(const CStreamSpec& desc)
{
    std::vector<opj_image_cmptparm_t> comps(desc.nComps);
    for (int c = 0; c < desc.nComps; ++c) {
        opj_image_cmptparm_t& p = comps[c];
        p = opj_image_cmptparm_t();
        // The first component is full size and the others subsampled; sizes round up, so 5 pixels
        // with dx 2 give 3.
        p.dx = p.dy = c == 0 ? 1 : desc.nSubsampling;
        p.w = (desc.nWidth + p.dx - 1) / p.dx;
        p.h = (desc.nHeight + p.dy - 1) / p.dy;
        p.prec = desc.nPrecision;
        p.sgnd = desc.bSigned;
    }
    opj_image_t* image =
        opj_image_create(desc.nComps, comps.data(), desc.nComps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    // The image area is the full size, whatever the subsampling of later components.
    image->x1 = desc.nWidth;
    image->y1 = desc.nHeight;
    // The index i runs over each component's own, possibly subsampled, grid.
    for (int c = 0; c < desc.nComps; ++c)
        for (OPJ_UINT32 i = 0; i < comps[c].w * comps[c].h; ++i)
            image->comps[c].data[i] = desc.value(c, static_cast<int>(i));

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One resolution, one layer and a rate of 0 with distortion allocation make a lossless stream
    // without wavelet decomposition levels.
    parameters.numresolution = 1;
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(desc.bJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    DcmJ2KMemoryStream::SetMessageHandlers(codec, false);
    std::vector<uint8_t> bytes;
    bool ok = opj_setup_encoder(codec, &parameters, image);
    {
        DcmJ2KMemoryStream sink(&bytes);
        // Short-circuiting stops the remaining steps after the first failure.
        ok = ok && opj_start_compress(codec, image, sink.stream()) && opj_encode(codec, sink.stream()) &&
             opj_end_compress(codec, sink.stream());
    }
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // Any failure gives an empty result.
    if (!ok)
        bytes.clear();
    return bytes;
}

std::unique_ptr<DcmDataset> MakeImageDataset(const CImageSpec& desc)
{
    auto dataset = std::make_unique<DcmDataset>();
    dataset->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    // A fixed UID, which the lossy encoder test expects to find in the source reference.
    dataset->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4.5.6.7");
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(desc.nSamplesPerPixel));
    dataset->putAndInsertString(DCM_PhotometricInterpretation, desc.strPhotometric.c_str());
    // Planar Configuration is written only for more than one sample per pixel.
    if (desc.nSamplesPerPixel > 1)
        dataset->putAndInsertUint16(DCM_PlanarConfiguration, static_cast<Uint16>(desc.nPlanar));
    if (!desc.strFrames.empty())
        dataset->putAndInsertString(DCM_NumberOfFrames, desc.strFrames.c_str());
    dataset->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(desc.nRows));
    dataset->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(desc.nColumns));
    // Can be left out so that a test can build a dataset without Bits Allocated.
    if (desc.bWriteBitsAllocated)
        dataset->putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(desc.nBitsAllocated));
    dataset->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(desc.nBitsStored));
    dataset->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(desc.nBitsStored - 1));
    dataset->putAndInsertUint16(DCM_PixelRepresentation, static_cast<Uint16>(desc.nPixelRepresentation));
    return dataset;
}

void PutEncapsulated(DcmDataset& dataset, E_TransferSyntax xfer,
                     const std::vector<std::vector<uint8_t>>& fragments,
                     const std::vector<uint32_t>& offsetTable)
{
    // The first item is the offset table, left empty when no offsets are given.
    auto* sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    auto* table = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    if (!offsetTable.empty()) {
        std::vector<Uint8> raw;
        for (uint32_t v : offsetTable)
            for (int b = 0; b < 4; ++b)
                raw.push_back(static_cast<Uint8>(v >> (8 * b)));
        table->putUint8Array(raw.data(), static_cast<Uint32>(raw.size()));
    }
    sequence->insert(table);
    for (const auto& fragment : fragments) {
        auto* item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
        item->putUint8Array(fragment.data(), static_cast<Uint32>(fragment.size()));
        sequence->insert(item);
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    // Passing true replaces Pixel Data that is already present.
    dataset.insert(pixelData, true);
}

void PutNative(DcmDataset& dataset, const std::vector<uint8_t>& bytes)
{
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    dataset.insert(pixelData, true);
}

std::vector<uint8_t> NativePixels(DcmDataset& dataset)
{
    DcmElement* element = nullptr;
    Uint8* bytes = nullptr;
    // Missing Pixel Data or no byte array both give an empty vector.
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || element->getUint8Array(bytes).bad() ||
        !bytes)
        return {};
    return std::vector<uint8_t>(bytes, bytes + element->getLength());
}

OFCondition DecodeToNative(DcmDataset& dataset, std::vector<uint8_t>& pixels)
{
    OFCondition result = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    // The conversion counts only when the dataset can really be written in Explicit VR Little
    // Endian.
    if (result.good() && !dataset.canWriteXfer(EXS_LittleEndianExplicit))
        result = EC_CannotChangeRepresentation;
    pixels = result.good() ? NativePixels(dataset) : std::vector<uint8_t>();
    return result;
}

std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& bytes, int n)
{
    std::vector<std::vector<uint8_t>> parts;
    // The step is rounded down to even: 11 bytes into 3 gives 2, so the parts are 2, 2 and 7.
    size_t step = (bytes.size() / n) & ~size_t(1);
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        // The last part takes all the remaining bytes.
        const size_t end = i + 1 == n ? bytes.size() : pos + step;
        parts.emplace_back(bytes.begin() + pos, bytes.begin() + end);
        pos = end;
    }
    return parts;
}

} // namespace tavolin::test
