// Reading the objects on the media that are not images (reports, documents, waveforms, presentation
// states, structure sets...): the file of a catalogue entry read whole through the media's safe reader,
// and the main attributes every object has, for the page that says what it is.
#pragma once

#include "media/ObjectKind.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DcmFileFormat;
struct CImageEntry;

// Values longer than this stay in the file until they are used (a PDF, waveform samples): only what is
// shown is ever read.
constexpr unsigned kObjectValueReadLength = 64 * 1024;

// Reads the entry's file whole (its text in UTF-8). False with the reason when the file is missing,
// refused by the structure checks, or not DICOM. Never throws.
bool ReadObjectFile(const CImageEntry& entry, DcmFileFormat& file, std::string& error);

// What a page about an object shows: its kind and class, and its main attributes as label/value rows.
struct CObjectInfo {
    EObjectKind eKind = EObjectKind::Other;
    std::string strClassTitle;                                   // "RT Structure Set Storage"
    std::string strTitle;                                        // the document's own title when it has one
    std::vector<std::pair<std::string, std::string>> attributes; // in reading order; empty values left out
    std::vector<std::string> contents;                           // ROI names, segment labels, ...
    int nMoreContents = 0;                                       // further contents not listed
};

// The attributes of the entry's object. False with the reason when its file cannot be read.
bool ReadObjectInfo(const CImageEntry& entry, CObjectInfo& info, std::string& error);
// The same from a file already read.
void FillObjectInfo(DcmFileFormat& file, EObjectKind kind, CObjectInfo& info);

// Reads the entry's object as what its kind says it is (the report's tree, the document's bytes, the
// waveform's channels); false with a short reason when it cannot be shown.
bool CheckObject(const CImageEntry& entry, std::string& error);
// The same for a file already read.
bool CheckObjectContent(DcmFileFormat& file, EObjectKind kind, std::string& error);
