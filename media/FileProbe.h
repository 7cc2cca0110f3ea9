// Reads one element from the head of a DICOM file without loading its pixel data.
#pragma once

#include <string>

class DcmTagKey;

// The value of the top-level element tag of the file at path (values above 4096 bytes are not read),
// or false when the file cannot be read or has no such element. Never throws: a damaged file is just
// unreadable.
bool ReadFileElement(const std::string& path, const DcmTagKey& tag, std::string& value);
