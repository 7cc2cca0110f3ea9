// The measurements and notes stored in an image file: the private sequence (0071,1010) at the top level
// of the dataset, one item per object. Read as the file holds them; what becomes of them (which kinds
// are shown, how points are kept inside the image) is the view's business.
#pragma once

#include <optional>
#include <string>
#include <vector>

class DcmItem;

struct CStoredPoint {
    int x = 0;
    int y = 0;
};

// One item of the sequence. Points are image pixels (x column, y row).
struct CStoredAnnotation {
    std::string strType;                       // (0071,1011): "Line", "Angle", "Ellipse"...
    CStoredPoint first;                        // (0071,1012)
    std::string strLabelState;                 // (0071,1017), "" when absent
    std::optional<CStoredPoint> labelPosition; // (0071,1015)
    std::string strText;                       // (0071,1016), "" when absent
    std::optional<CStoredPoint> second;        // (0071,1013)
    std::optional<CStoredPoint> third;         // (0071,1014)
};

// The items of the sequence in file order. An item without a type name, or whose first point is not
// exactly two values, is left out; the other points count only with exactly two values. Files written in
// implicit VR hold the sequence and its elements as UN; they are read from their bytes (integers
// little-endian, text in the dataset's character set, given in UTF-8).
std::vector<CStoredAnnotation> ReadStoredAnnotations(DcmItem& dataset);
