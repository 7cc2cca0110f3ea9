// Whether an image went through lossy compression, for the mark the viewer shows over it: a reader must
// never take such an image for an original.
#pragma once

#include <dcmtk/dcmdata/dcxfer.h>

#include <cstddef>
#include <cstdint>
#include <string>

class DcmItem;

// "LOSSY", with the stored ratio when there is one ("LOSSY 338:1"), or "" for an image that was not
// lossy-compressed. Lossy means Lossy Image Compression (0028,2110) "01", or pixel data in a lossy
// transfer syntax: JPEG baseline or extended, JPEG-LS near-lossless, or JPEG 2000 whose code stream uses
// the irreversible wavelet (a JPEG 2000 stream that cannot be read counts as lossy).
std::string LossyMarkText(DcmItem& dataset, E_TransferSyntax transferSyntax);

// Whether a JPEG 2000 code stream (or JP2 file) uses the irreversible 9-7 wavelet: true, false, or
// unknown (-1) when no coding style segment is found in the first bytes.
int IsIrreversibleJ2K(const uint8_t* data, size_t length);
