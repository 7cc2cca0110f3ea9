// Reads one element from the head of a DICOM file without loading its pixel data.
#pragma once

#include <string>

class DcmTagKey;

// The value of the top-level element tag of the file at path (values above 4096 bytes are not read, nor
// anything from Pixel Data on), or false when the file cannot be read or has no such element. Never throws: a
// damaged file is just unreadable.
bool ReadFileElement(const std::string& path, const DcmTagKey& tag, std::string& value);

// Whether the file at path is a regular file whose first bytes are prefix. Opened without following a
// final symbolic link and without blocking, so a FIFO or a device put in a file's place is refused at once.
bool FileStartsWith(const std::string& path, const std::string& prefix);
