/*
 * Splits multi-frame enhanced images into the stacks they hold. ReadFrameStacks reads each frame's
 * Stack ID, position numbers and plane. It groups the frames by Stack ID when every frame has one,
 * or else by orientation when every frame has a plane. Each group becomes a list of positions,
 * each a run of frames given as first frame and count, with a location along the normal.
 * SplitStacks replaces each whole-file entry of such a file with one new series per stack, placed
 * right after its own series.
 */
#include "media/FrameStacks.h"

#include "media/DicomFile.h"
#include "media/FunctionalGroups.h"
#include "media/ImagePlaneData.h"
#include "media/MediaPath.h"
#include "media/PatientEntry.h"
#include "res/Translate.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <tuple>

namespace {

OFLogger& StackLogger()
{
    static OFLogger logger = OFLog::getLogger("tavolin.media.stacks");
    return logger;
}

// What grouping and ordering need to know about one frame: nFrame is its zero-based index, and
// normal is unit length whenever bHasPlane is set.
struct CFrameFacts {
    int nFrame = 0;
    std::string strStackID;
    bool bHasStackID = false;
    long nInStack = -1; // In-Stack Position Number, -1 when absent
    long nTemporal = -1;
    CVector3 normal{};
    CVector3 position{};
    bool bHasPlane = false;
};

CFrameFacts ReadFacts(DcmItem& ds, int frame)
{
    CFrameFacts facts;
    facts.nFrame = frame;
    // The Stack ID counts only when it is present and not empty; the position numbers stay -1
    // unless the frame's content group holds them.
    if (DcmItem* content = FindFrameGroup(ds, frame, DCM_FrameContentSequence)) {
        OFString id;
        if (content->findAndGetOFString(DCM_StackID, id).good() && !id.empty()) {
            facts.strStackID = id.c_str();
            facts.bHasStackID = true;
        }
        Uint32 value = 0;
        if (content->findAndGetUint32(DCM_InStackPositionNumber, value).good())
            facts.nInStack = static_cast<long>(value);
        if (content->findAndGetUint32(DCM_TemporalPositionIndex, value).good())
            facts.nTemporal = static_cast<long>(value);
    }
    // The normal is scaled to unit length. One of length 0.5 or less, or not finite, leaves the
    // frame without a plane, so the frame cannot be grouped by orientation.
    if (FindFrameGroup(ds, frame, DCM_PlaneOrientationSequence) ||
        ds.tagExists(DCM_ImageOrientationPatient)) {
        const CImagePlaneData plane(ds, frame);
        const double length =
            std::sqrt(plane.m_normal[0] * plane.m_normal[0] + plane.m_normal[1] * plane.m_normal[1] +
                      plane.m_normal[2] * plane.m_normal[2]);
        if (std::isfinite(length) && length > 0.5) {
            for (int i = 0; i < 3; ++i)
                facts.normal[i] = plane.m_normal[i] / length;
            facts.position = plane.m_position;
            facts.bHasPlane = true;
        }
    }
    return facts;
}

// Planes within about 8 degrees of each other (or of each other's reverse) belong to one stack.
bool SameOrientation(const CVector3& a, const CVector3& b)
{
    // ReadFacts made both normals unit length, so the dot product is the cosine of the angle
    // between them.
    return std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) > 0.99;
}

std::string OrientationName(const CFrameFacts& facts)
{
    if (!facts.bHasPlane)
        return std::string();
    const CVector3& n = facts.normal;
    const double x = std::fabs(n[0]), y = std::fabs(n[1]), z = std::fabs(n[2]);
    // The largest absolute component of the normal names the view, with ties going to axial, then
    // coronal: (0.1, 0.2, 0.97) is axial and (0.9, 0.3, 0.1) is sagittal. The name is stored
    // untranslated, and StackLabel translates it.
    if (z >= x && z >= y)
        return TR_NOOP("Browser", "axial");
    return y >= x ? TR_NOOP("Browser", "coronal") : TR_NOOP("Browser", "sagittal");
}

bool SamePosition(const CFrameFacts& a, const CFrameFacts& b, bool byInStack)
{
    // When every frame carries an In-Stack Position Number, that number alone decides. Otherwise
    // the positions must agree within 0.001 on each axis, and a frame without a plane matches
    // nothing.
    if (byInStack)
        return a.nInStack == b.nInStack;
    if (!a.bHasPlane || !b.bHasPlane)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.position[i] - b.position[i]) > 1e-3)
            return false;
    return true;
}

double Location(const CFrameFacts& f)
{
    // The signed distance of the position along the normal: normal (0, 0, 1) and position (10, 20,
    // -35) give -35, and a frame without a plane gives 0.
    return f.bHasPlane
               ? f.normal[0] * f.position[0] + f.normal[1] * f.position[1] + f.normal[2] * f.position[2]
               : 0.0;
}

std::vector<std::pair<int, int>> OrderPositions(std::vector<CFrameFacts>& frames,
                                                std::vector<double>& locations)
{
    // The frames are sorted by In-Stack Position, then time, then frame only when all of them
    // carry that number; otherwise they keep their grouping order, which is file order.
    const bool byInStack =
        std::all_of(frames.begin(), frames.end(), [](const CFrameFacts& f) { return f.nInStack >= 0; });
    if (byInStack)
        std::stable_sort(frames.begin(), frames.end(), [](const CFrameFacts& a, const CFrameFacts& b) {
            return std::tie(a.nInStack, a.nTemporal, a.nFrame) < std::tie(b.nInStack, b.nTemporal, b.nFrame);
        });
    std::vector<std::pair<int, int>> positions;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frames of one position join it in time only when they follow each other in the file, as the
        // imaging library decodes runs of frames.
        const bool joins = i > 0 && frames[i].nFrame == frames[i - 1].nFrame + 1 &&
                           frames[i].nTemporal != frames[i - 1].nTemporal &&
                           SamePosition(frames[i], frames[i - 1], byInStack);
        // For example, frames 4, 5 and 6 at In-Stack Position 1 with temporal indices 1, 2 and 3
        // make (4, 3), and frame 7 at position 2 starts (7, 1). The list of locations gets one
        // value per pair, in the same order.
        if (joins) {
            ++positions.back().second;
        } else {
            positions.emplace_back(frames[i].nFrame, 1);
            locations.push_back(Location(frames[i]));
        }
    }
    return positions;
}

} // namespace

std::vector<CFrameStack> ReadFrameStacks(DcmItem& ds)
{
    Sint32 frameCount = 0;
    DcmSequenceOfItems* perFrame = nullptr;
    // There is no split unless the file has 2 to kMaxStackedFrames frames and its per-frame
    // sequence holds exactly one item for each of them.
    if (ds.findAndGetSint32(DCM_NumberOfFrames, frameCount).bad() || frameCount < 2 ||
        frameCount > kMaxStackedFrames ||
        ds.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame).bad() || !perFrame ||
        perFrame->card() != static_cast<unsigned long>(frameCount))
        return {};
    std::vector<CFrameFacts> facts;
    facts.reserve(static_cast<size_t>(frameCount));
    for (int k = 0; k < frameCount; ++k)
        facts.push_back(ReadFacts(ds, k));
    // One criterion serves the whole file. A file whose frames are mixed, some with a Stack ID or
    // plane and some without, gives no split.
    const bool byStackID =
        std::all_of(facts.begin(), facts.end(), [](const CFrameFacts& f) { return f.bHasStackID; });
    const bool byOrientation = !byStackID && std::all_of(facts.begin(), facts.end(),
                                                         [](const CFrameFacts& f) { return f.bHasPlane; });
    if (!byStackID && !byOrientation)
        return {};
    std::vector<std::vector<CFrameFacts>> groups;
    for (const CFrameFacts& f : facts) {
        // Each frame is compared only with the first frame of each group, so a slow turn across
        // many frames does not chain them into one group. Groups keep the order of their first
        // frame.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<CFrameFacts>& g) {
            return byStackID ? g.front().strStackID == f.strStackID
                             : SameOrientation(g.front().normal, f.normal);
        });
        if (group == groups.end())
            groups.emplace_back(1, f);
        else
            group->push_back(f);
    }
    // A file that forms a single stack returns empty, so its entry stays whole.
    if (groups.size() < 2)
        return {};
    std::vector<CFrameStack> stacks;
    for (auto& group : groups) {
        CFrameStack stack;
        // Without a Stack ID, StackLabel numbers the stack by its index instead.
        if (byStackID)
            stack.m_strStackID = group.front().strStackID;
        stack.m_strOrientation = OrientationName(group.front());
        stack.m_positions = OrderPositions(group, stack.m_locations);
        stacks.push_back(std::move(stack));
    }
    return stacks;
}

std::string StackLabel(const CFrameStack& stack, int index)
{
    // Made with the catalogue, which is read after the interface's language is set.
    std::string label = Tr("Browser", "stack %1");
    // A stack with ID "2" and orientation axial reads "stack 2, axial". Without an ID, the first
    // stack reads "stack 1".
    const std::string number = stack.m_strStackID.empty() ? std::to_string(index + 1) : stack.m_strStackID;
    if (const size_t at = label.find("%1"); at != std::string::npos)
        label.replace(at, 2, number);
    if (!stack.m_strOrientation.empty())
        label += ", " + Tr("Browser", stack.m_strOrientation);
    return label;
}

bool IsStackedImageClass(const std::string& uid)
{
    static const char* const kClasses[] = {
        "1.2.840.10008.5.1.4.1.1.2.1",    // Enhanced CT
        "1.2.840.10008.5.1.4.1.1.2.2",    // Legacy Converted Enhanced CT
        "1.2.840.10008.5.1.4.1.1.4.1",    // Enhanced MR
        "1.2.840.10008.5.1.4.1.1.4.3",    // Enhanced MR Color
        "1.2.840.10008.5.1.4.1.1.4.4",    // Legacy Converted Enhanced MR
        "1.2.840.10008.5.1.4.1.1.128.1",  // Legacy Converted Enhanced PET
        "1.2.840.10008.5.1.4.1.1.130",    // Enhanced PET
        "1.2.840.10008.5.1.4.1.1.12.1.1", // Enhanced XA
        "1.2.840.10008.5.1.4.1.1.12.2.1", // Enhanced XRF
    };
    return std::any_of(std::begin(kClasses), std::end(kClasses), [&](const char* c) { return uid == c; });
}

namespace {

// The stacks of the file an entry references; empty when it forms one stack or cannot be read.
std::vector<CFrameStack> StacksOfEntry(const CImageEntry& image)
{
    // An entry that already names a frame range (m_nFirstFrame of 0 or more, as PositionEntry sets
    // it) is not split again.
    if (image.m_eKind != EObjectKind::Image || image.m_nFirstFrame >= 0 ||
        !IsStackedImageClass(image.m_strSOPClassUID))
        return {};
    const std::string path = ResolveReferencedFile(image.m_strMediaDir, image.m_fileIDComponents);
    if (path.empty())
        return {};
    // A file that cannot be read, or that throws while being read, is logged and gives no stacks,
    // so its entry stays whole.
    try {
        DcmFileFormat file;
        std::string reason;
        if (!ReadDicomFile(path, file, true, 1024, reason)) {
            OFLOG_WARN(StackLogger(), reason << " reading the stacks of " << path);
            return {};
        }
        return ReadFrameStacks(*file.getDataset());
    } catch (const std::exception& e) {
        OFLOG_WARN(StackLogger(), e.what() << " reading the stacks of " << path);
        return {};
    }
}

std::unique_ptr<CImageEntry> PositionEntry(const CImageEntry& file, std::pair<int, int> frames,
                                           double location)
{
    // Each position entry names the same file as the whole-file entry, with its own frame range
    // and with the stack's location in place of the slice location.
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strMediaDir = file.m_strMediaDir;
    entry->m_fileIDComponents = file.m_fileIDComponents;
    entry->m_strFilePath = file.m_strFilePath;
    entry->m_strSOPInstanceUID = file.m_strSOPInstanceUID;
    entry->m_strSOPClassUID = file.m_strSOPClassUID;
    entry->m_eKind = file.m_eKind;
    entry->m_nInstanceNumber = file.m_nInstanceNumber;
    entry->m_dSliceLocation = location; // the scroll synchronisation keeps the distance between them
    entry->m_nFirstFrame = frames.first;
    entry->m_nFrameCount = frames.second;
    return entry;
}

} // namespace

void SplitStacks(CPatientList& patients)
{
    for (auto& patient : patients) {
        for (auto& study : patient->m_studies) {
            auto& list = study->m_series;
            // The loop uses an index, not an iterator, because it inserts into and erases from the
            // list it walks.
            for (size_t i = 0; i < list.size(); ++i) {
                CSeriesEntry& series = *list[i];
                std::vector<std::unique_ptr<CSeriesEntry>> stackSeries;
                for (auto it = series.m_images.begin(); it != series.m_images.end();) {
                    const std::vector<CFrameStack> stacks =
                        *it ? StacksOfEntry(**it) : std::vector<CFrameStack>();
                    if (stacks.empty()) {
                        ++it;
                        continue;
                    }
                    for (size_t s = 0; s < stacks.size(); ++s) {
                        auto entry = SiblingSeries(series);
                        entry->m_strStackLabel = StackLabel(stacks[s], static_cast<int>(s));
                        for (size_t p = 0; p < stacks[s].m_positions.size(); ++p)
                            entry->m_images.push_back(
                                PositionEntry(**it, stacks[s].m_positions[p], stacks[s].m_locations[p]));
                        stackSeries.push_back(std::move(entry));
                    }
                    // The whole-file entry is dropped only after every position entry has copied
                    // from it.
                    it = series.m_images.erase(it);
                }
                if (stackSeries.empty())
                    continue;
                const size_t count = stackSeries.size();
                auto at = list.begin() + static_cast<std::ptrdiff_t>(i) + 1;
                list.insert(at, std::make_move_iterator(stackSeries.begin()),
                            std::make_move_iterator(stackSeries.end()));
                // This moves i past the inserted series. Say the series at 3 splits into 2 and is
                // left empty: they go in at 4 and 5, the erase shifts them to 3 and 4, i becomes 4
                // and the loop makes it 5. If the series is not empty, i becomes 5, then 6.
                if (series.m_images.empty()) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    i += count - 1;
                } else {
                    i += count;
                }
            }
        }
    }
}
