// The functional groups of enhanced and legacy-converted multi-frame images: where the attributes of one
// frame (its plane, spacing, rescale, window...) are found, in its Per-Frame Functional Groups item or in
// the Shared Functional Groups that hold for every frame.
#pragma once

#include <utility>
#include <vector>

class DcmItem;
class DcmTagKey;

// The first item of the functional group macro sequence (Pixel Measures, Plane Position...) for frame
// `frame`: from the frame's own item first, then from the shared item; null when neither holds it. A
// per-frame sequence with fewer items than frames gives the missing frames the shared values only.
DcmItem* FindFrameGroup(DcmItem& dataset, int frame, const DcmTagKey& macro);

// The windows {centre, width} of frame `frame`'s Frame VOI LUT (its own or the shared one), in file
// order; windows that are not finite or not wider than 0 are left out. Empty without one.
std::vector<std::pair<double, double>> GetFrameWindows(DcmItem& dataset, int frame);

// Whether the dataset has per-frame functional groups at all.
bool HasPerFrameGroups(DcmItem& dataset);

// The rescale of a frame that has its own Pixel Value Transformation while neither the dataset nor the
// shared groups give one (nor a Modality LUT): the imaging library applies only the shared rescale, so
// its values for such a frame are the stored ones and this rescale is the caller's to apply. False
// otherwise, and for a rescale that is not finite or has a slope of 0.
bool GetPerFrameRescale(DcmItem& dataset, int frame, double& slope, double& intercept);
