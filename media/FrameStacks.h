// The stacks of an enhanced multi-frame image: frames told apart by their Stack ID (Frame Content), or,
// where the file names none, by their orientation (a three-plane localizer). A file whose frames form
// several stacks is catalogued as one series entry per stack, each holding one image entry per position
// of the stack; the frames of one position that differ only in time stay together and play as cine.
#pragma once

#include "media/Catalogue.h"

#include <string>
#include <vector>

class DcmItem;

struct CFrameStack {
    std::string m_strStackID;     // the frames' Stack ID, "" when told apart by orientation
    std::string m_strOrientation; // "axial", "coronal", "sagittal", or "" without a plane
    // The stack's positions in order: runs of consecutive frames of the file {first frame, count}.
    std::vector<std::pair<int, int>> m_positions;
    // Where each position lies along its plane's normal (as Slice Location gives it), 0 without a plane.
    std::vector<double> m_locations;
};

// The largest number of frames whose stacks are told apart: a file claiming more is left whole.
constexpr int kMaxStackedFrames = 65536;

// The stacks of the dataset's frames, in the order their first frames come in the file; empty when the
// frames form fewer than two stacks, or the per-frame functional groups do not describe every frame.
// Frames are ordered in a stack by In-Stack Position Number when every frame of it has one, else as
// the file holds them; frames at the same in-stack position with different Temporal Position Index
// that follow each other in the file are one position.
std::vector<CFrameStack> ReadFrameStacks(DcmItem& dataset);

// "stack 2, coronal": how the browser tells the stacks of one series apart. index is the stack's place
// in the file (from 0), used when its frames name no Stack ID.
std::string StackLabel(const CFrameStack& stack, int index);

// Whether a SOP class is one of the enhanced (or legacy-converted) multi-frame image classes whose
// frames may form stacks.
bool IsStackedImageClass(const std::string& sopClassUID);

// Replaces every image entry of an enhanced multi-frame file whose frames form several stacks by one
// series entry per stack, placed where the series was (its other images stay in it; a series left empty
// goes). Only the headers of files of the enhanced classes (kept in their entries' SOP Class UID) are
// read, up to their pixel data; a file that cannot be read stays whole.
void SplitStacks(CPatientList& patients);
