/*
 * Builds DICOM files byte by byte for tests with damaged or extreme input. Small writers append
 * little-endian 16- and 32-bit values, tags and short elements to a string. Part10 wraps a dataset
 * string in the 128-byte preamble, the DICM marker and a file meta group, and DeeplyNestedFile
 * pairs that with a few identifying elements and sequences nested to any depth.
 * WriteEncapsulatedClaim goes through DCMTK instead, writing encapsulated pixel data whose rows
 * and columns need not match the fragment it holds. WriteBytes and AppendZeros put raw bytes or
 * zero padding on disk.
 */
#include "tests/media/HostileFiles.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace tavolin::test {

namespace {

void U16(std::string& out, uint16_t v)
{
    // Low byte first: U16(out, 0x1234) appends 0x34 and then 0x12.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void U32(std::string& out, uint32_t v)
{
    // The low half is written first, so U32 is little-endian as well.
    U16(out, static_cast<uint16_t>(v & 0xFFFF));
    U16(out, static_cast<uint16_t>(v >> 16));
}

void Tag(std::string& out, uint16_t group, uint16_t element)
{
    U16(out, group);
    U16(out, element);
}

// A short-VR explicit element, or an implicit one, with its value padded to even length.
void Element(std::string& out, bool bImplicit, uint16_t group, uint16_t element, const char* vr,
             std::string value, char pad = ' ')
{
    // An odd-length value gets one pad byte, so a 3-byte value is written as 4 bytes.
    if (value.size() % 2)
        value += pad;
    Tag(out, group, element);
    // Implicit elements carry no VR and a 32-bit length; explicit short-VR elements carry the two
    // VR letters and a 16-bit length.
    if (bImplicit) {
        U32(out, static_cast<uint32_t>(value.size()));
    } else {
        out += vr;
        U16(out, static_cast<uint16_t>(value.size()));
    }
    out += value;
}

constexpr uint16_t kSequenceGroup = 0x0008, kSequenceElement = 0x1115;

} // namespace

std::string Part10(const std::string& transferSyntax, const std::string& dataset)
{
    std::string out(128, '\0');
    out += "DICM";
    // The meta elements are built separately first, because the group length written before them
    // must hold their total size.
    std::string meta;
    Tag(meta, 0x0002, 0x0001);
    // The version element uses a long VR: two reserved zero bytes, a 32-bit length of 2, then the
    // value bytes 00 01.
    meta += "OB";
    U16(meta, 0);
    U32(meta, 2);
    meta += std::string("\0\1", 2);
    Element(meta, false, 0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7", '\0');
    Element(meta, false, 0x0002, 0x0003, "UI", "1.2.826.0.1.3680043.9.7777.99", '\0');
    Element(meta, false, 0x0002, 0x0010, "UI", transferSyntax, '\0');
    Tag(out, 0x0002, 0x0000);
    out += "UL";
    U16(out, 4);
    U32(out, static_cast<uint32_t>(meta.size()));
    return out + meta + dataset;
}

std::string IdentifyingElements(bool bImplicit)
{
    std::string out;
    Element(out, bImplicit, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7", '\0');
    Element(out, bImplicit, 0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.9.7777.99", '\0');
    Element(out, bImplicit, 0x0010, 0x0020, "LO", "DEEP");
    return out;
}

std::string NestedSequences(int depth, ENesting kind)
{
    std::string out;
    // With undefined lengths, every sequence and item header comes first, then one item delimiter
    // and one sequence delimiter per level, each with a zero length.
    if (kind == ENesting::ExplicitUndefined) {
        for (int i = 0; i < depth; ++i) {
            Tag(out, kSequenceGroup, kSequenceElement);
            out += "SQ";
            U16(out, 0);
            U32(out, 0xFFFFFFFF);
            Tag(out, 0xFFFE, 0xE000);
            U32(out, 0xFFFFFFFF);
        }
        for (int i = 0; i < depth; ++i) {
            Tag(out, 0xFFFE, 0xE00D);
            U32(out, 0);
            Tag(out, 0xFFFE, 0xE0DD);
            U32(out, 0);
        }
        return out;
    }
    // With lengths, each level is a sequence header and an item header around the levels inside it.
    const bool bExplicit = kind == ENesting::ExplicitDefined;
    // Bytes per level: an explicit SQ header takes 12 (tag, VR, reserved, length) and an implicit
    // one 8, plus 8 for the item header.
    const uint32_t level = (bExplicit ? 12 : 8) + 8;
    for (int i = 0; i < depth; ++i) {
        // Counts the bytes of the levels below this one. With explicit headers and depth 3, level
        // 0 holds 40, so its sequence length is 48 and its item length 40; the last level gets 8
        // and 0.
        const uint32_t inside = static_cast<uint32_t>(depth - 1 - i) * level;
        Tag(out, kSequenceGroup, kSequenceElement);
        if (bExplicit || (kind == ENesting::UnknownVR && i == 0)) {
            out += i == 0 && kind == ENesting::UnknownVR ? "UN" : "SQ";
            U16(out, 0);
        }
        // Below a UN element every level is implicit.
        const uint32_t levelInside =
            kind == ENesting::UnknownVR ? static_cast<uint32_t>(depth - 1 - i) * 16 : inside;
        // The sequence length is the item header's 8 plus what the item holds.
        U32(out, 8 + levelInside);
        Tag(out, 0xFFFE, 0xE000);
        U32(out, levelInside);
    }
    return out;
}

std::string DeeplyNestedFile(int depth, ENesting kind)
{
    // Only ImplicitDefined declares the implicit syntax. Every other kind, UnknownVR included,
    // declares the other syntax.
    const bool bImplicit = kind == ENesting::ImplicitDefined;
    return Part10(bImplicit ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1",
                  IdentifyingElements(bImplicit) + NestedSequences(depth, kind));
}

bool WriteEncapsulatedClaim(const std::string& path, E_TransferSyntax xfer, uint16_t rows, uint16_t columns,
                            size_t fragmentBytes)
{
    DcmFileFormat file;
    DcmDataset* ds = file.getDataset();
    ds->putAndInsertString(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.7");
    ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7777.98");
    ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    ds->putAndInsertUint16(DCM_Rows, rows);
    ds->putAndInsertUint16(DCM_Columns, columns);
    ds->putAndInsertUint16(DCM_BitsAllocated, 8);
    ds->putAndInsertUint16(DCM_BitsStored, 8);
    ds->putAndInsertUint16(DCM_HighBit, 7);
    ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
    // The sequence gets an empty first item and then one fragment of fragmentBytes bytes, whatever
    // rows and columns claim. For example, 1000 by 1000 at 8 bits claims 1,000,000 bytes even for
    // a 16-byte fragment.
    auto* sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
    sequence->insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
    auto* fragment = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    std::vector<Uint8> bytes(fragmentBytes, 0x5A);
    fragment->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    sequence->insert(fragment);
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    // The sequence is attached as the encoding for xfer, and the file is saved in that same
    // syntax.
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    ds->insert(pixelData);
    return file.saveFile(path.c_str(), xfer).good();
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    // trunc replaces any earlier content; the result is the stream's state after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool AppendZeros(const std::string& path, uint64_t bytes)
{
    // Truncating past the end extends the file with bytes that read as zeros. The function returns
    // false if stat or truncate fails.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 &&
           ::truncate(path.c_str(), st.st_size + static_cast<off_t>(bytes)) == 0;
}

} // namespace tavolin::test
