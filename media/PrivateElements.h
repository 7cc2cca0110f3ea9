// Values of private elements. Files written in implicit VR carry private elements the reader has no
// dictionary entry for as UN: their bytes then stand for the values the writer stored, little-endian
// integers or text in the dataset's character set, and are read as such.
#pragma once

#include <string>
#include <vector>

class DcmElement;
class DcmItem;

// The signed integers of element: its own values for the integer VRs (SL, SS, IS, and UL, US taken as
// signed of their width); for an unknown VR its little-endian bytes as signed integers `bytes` wide (2 or
// 4), as many as whole ones fit. Empty for other VRs or when a value cannot be read.
std::vector<long> ReadPrivateIntegers(DcmElement& element, int bytes);

// The text of element: for a string VR its display text (already UTF-8, as the dataset's text is
// converted on loading); for an unknown VR its bytes without padding spaces and NULs, converted to UTF-8
// from the character set of dataset. Empty for other VRs.
std::string ReadPrivateText(DcmItem& dataset, DcmElement& element);
