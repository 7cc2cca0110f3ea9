// Generators of hostile DICOM files for the tests: deep nesting in each encoding, tiny files claiming
// huge images, long zero tails. Built byte by byte or with the library, never copied from elsewhere.
#pragma once

#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdint>
#include <string>

namespace tavolin::test {

// How the nested sequences are encoded.
enum class ENesting {
    ExplicitUndefined, // SQ elements and items of undefined length, closed by delimiters
    ExplicitDefined,   // SQ elements and items with their lengths
    ImplicitDefined,   // implicit VR: no VR, lengths only
    UnknownVR,         // one UN element (explicit file) holding implicit VR sequences
};

// A Part 10 file: preamble, meta header for transferSyntax, then dataset bytes as given.
std::string Part10(const std::string& transferSyntax, const std::string& dataset);

// The identifying elements of an image (group 0008 and 0010) in the file's encoding.
std::string IdentifyingElements(bool bImplicit);

// depth sequences (0008,1115) nested one inside the other's only item, encoded as kind.
std::string NestedSequences(int depth, ENesting kind);

// A whole file: identifying elements then the nesting; its transfer syntax follows from kind.
std::string DeeplyNestedFile(int depth, ENesting kind);

// An image whose header claims rows x columns 8-bit samples while its one fragment holds fragmentBytes
// bytes, in the encapsulated syntax xfer. Written at path; false when it cannot be.
bool WriteEncapsulatedClaim(const std::string& path, E_TransferSyntax xfer, uint16_t rows, uint16_t columns,
                            size_t fragmentBytes);

// Writes bytes to path.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Extends the file at path by bytes zero bytes (sparse: nothing is written).
bool AppendZeros(const std::string& path, uint64_t bytes);

} // namespace tavolin::test
