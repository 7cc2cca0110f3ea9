// Pixel data the imaging library refuses, turned into a form it takes before the image is decoded:
// Float and Double Float Pixel Data (parametric maps) become 16-bit values with a rescale that gives back
// the real values (through the Real World Value Mapping when there is one), colour samples of 32 bits
// become 16-bit ones, segmented palettes are expanded into plain palette tables, and one-bit images
// compressed with RLE or JPEG 2000 are decoded into bytes of 0 and 1. Images of every
// other kind are left exactly as they are.
#pragma once

#include <string>

class DcmItem;

// Converts the dataset in place; false with a reason when it holds one of these kinds but not in a form
// that can be shown (too short, too large, malformed segments). Never throws.
bool ConvertForImaging(DcmItem& dataset, bool bigEndianFile, std::string& reason);
