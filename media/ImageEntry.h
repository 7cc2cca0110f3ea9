// One image file of a series: its DICOMDIR record, the lazily loaded and decoded image, the settings
// stored in the file, its cine attributes, and one CViewData per view that shows it.
//
// The entry only holds the view data; the view layer makes them (GetViewData in view/ViewData.h) and
// drops a view's cached rendering when it releases the image (UnloadImage), so nothing here knows a view.
//
// States: not loaded (no file object), loaded (decoded image present), failed (file object present,
// no image; final for the run). The decoded image owns the file object.
#pragma once

#include "media/CineInfo.h"
#include "media/ObjectKind.h"
#include "media/OverlayPlanes.h"
#include "media/UltrasoundRegions.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DcmFileFormat;
class DcmItem;
class DicomImage;
class DiPixel;
class CSeriesView;
class CViewData;

struct CImageEntry {
    CImageEntry();
    ~CImageEntry();
    CImageEntry(const CImageEntry&) = delete;
    CImageEntry& operator=(const CImageEntry&) = delete;

    DcmFileFormat* m_pFileFormat = nullptr; // owned here only in the failed state
    DicomImage* m_pImage = nullptr;         // owned; owns the file object
    std::string m_strFilePath;              // resolved path once loaded; "" when there is none
    std::string m_strMediaDir;              // the folder Referenced File IDs are relative to
    std::vector<std::string> m_fileIDComponents;
    std::string m_strPatientID;
    std::string m_strStudyID;
    std::string m_strStudyInstanceUID;
    std::string m_strSeriesInstanceUID;
    std::string m_strFrameOfReferenceUID;
    std::string m_strSOPInstanceUID;
    // What the instance is, from its SOP class (or DICOMDIR record type): only images are loaded here and
    // drawn in cells; the other kinds open in windows of their own. The class is kept for those only.
    std::string m_strSOPClassUID;
    EObjectKind m_eKind = EObjectKind::Image;
    int m_nInstanceNumber = -1;
    // Selected by a key object document on the media (marked with a star in the grid).
    bool m_bKeyImage = false;
    // One position of a stack of an enhanced multi-frame file (FrameStacks.h): the entry decodes only the
    // frames m_nFirstFrame to m_nFirstFrame + m_nFrameCount - 1 of its file, and its frame 0 is the file's
    // frame m_nFirstFrame. -1 for an entry that shows the whole file.
    int m_nFirstFrame = -1;
    int m_nFrameCount = 0;
    // A video longer than the decoder's window (VideoCodec.h) holds a window of its frames at a time: its
    // frames are the stream's (0 to m_nVideoFrames - 1, the numbers views use), of which the decoded
    // image holds those from m_nVideoFirst on. m_nVideoFrames is 0 for any other image, whose decoded
    // image holds all its frames. m_nVideoFirst is also the window the next load decodes.
    int m_nVideoFrames = 0;
    int m_nVideoFirst = 0;
    std::string m_strUnits;
    std::string m_strLossyMark; // "LOSSY", "LOSSY 338:1", or "" for an image never lossy-compressed
    bool m_bMeasurable = false;
    // Why the loaded image has no pixels to show when its cell should say so (a video stream that does
    // not decode); "" otherwise.
    std::string m_strUndecodable;
    // The decoded image was turned or flipped in place, or given a presentation state's grey
    // transformations: it is freed rather than kept for reuse, so that the next load shows it as stored.
    bool m_bReoriented = false;
    // A VOI LUT the decoded image reads its table from (a presentation state's), kept as long as it.
    std::shared_ptr<void> m_pVoiLutStorage;
    double m_dWindowWidth = 0.0;
    double m_dWindowCenter = 0.0;
    double m_dSliceLocation = 0.0;
    int m_nDefaultBrightness = 0;
    int m_nDefaultContrast = 0;
    bool m_bDefaultInvert = false;
    std::vector<std::pair<double, double>> m_pStoredWindows; // {centre, width}, file order
    int m_nStoredWindows = 0;
    // The stored windows are the Frame VOI LUT of an enhanced image's functional groups, which may differ
    // from frame to frame: GetStoredWindows gives each frame's own.
    bool m_bFrameWindows = false;
    std::map<const CSeriesView*, std::shared_ptr<CViewData>> m_viewData;
    std::unique_ptr<CCineInfo> m_pCine;
    // The calibration regions of an ultrasound image; empty for any other image.
    std::vector<CUltrasoundRegion> m_ultrasoundRegions;
    // The overlay planes read with the pixels (empty when the image has none), shared with the decode
    // cache; freed with the decoded image.
    std::shared_ptr<const std::vector<COverlayPlane>> m_pOverlayPlanes;

    bool IsLoaded() const { return m_pImage != nullptr; }
    bool IsFailed() const { return m_pFileFormat != nullptr && m_pImage == nullptr; }

    // Reads and decodes the file. On failure appends the reason to error and enters the failed state.
    // Never throws; a file whose size cannot hold what its header claims fails before decoding.
    bool Load(std::string& error);
    // Frees the decoded image (and with it the file object), the cine attributes and the stored windows;
    // with a decode cache (DecodeCache.h) they go there instead, to be taken back by the next Load.
    void Unload();
    // Takes over what loading other produced (file object, decoded image, the values read from the file,
    // cine attributes, stored windows), leaving other not loaded. Values other did not read stay.
    void MoveDecodedFrom(CImageEntry& other);
    void RemoveViewData(const CSeriesView* view);

    // The modality value of pixel (x, y) of the given frame; 0 outside the image or when the image is
    // not measurable. units receives the units text.
    int GetPixelValue(std::string& units, int x, int y, int frame = 0) const;
    // The mean modality value over one span {first column, last column} per row from firstRow to
    // lastRow. Spans are clipped to the image; pixels outside are not counted.
    double GetMeanValue(int firstRow, int lastRow, const std::vector<std::pair<int, int>>& spans,
                        std::string& units, int frame = 0) const;

    // The stored windows of decoded frame `frame`: the image's own, or the frame's Frame VOI LUT.
    std::vector<std::pair<double, double>> GetStoredWindows(int frame) const;
    // The frame of the file that decoded frame `frame` is (they differ for one position of a stack).
    int FileFrame(int frame) const;
    // The frames of the loaded image: for a long video all of its stream's, not only those decoded now.
    int FrameCount() const;
    // Where frame `frame` lies in the decoded image (a long video's window starts later); may lie
    // outside it until HoldFrame has brought the window there.
    int ImageFrame(int frame) const { return frame - (m_nVideoFrames > 0 ? m_nVideoFirst : 0); }
    // Makes the decoded image hold frame `frame`: a long video whose window lies elsewhere decodes the
    // window around it instead (the old one is freed first, so one window is held at a time), keeping
    // the current window and polarity. False when the frame cannot be held; the entry stays loaded
    // unless no window decodes any more.
    bool HoldFrame(int frame);
    // Whether the decoded image holds frame `frame` now (always, but for a long video).
    bool IsFrameHeld(int frame) const;
    // HoldFrame without waiting, for what is painted: with a decode cache, a frame of a long video that
    // lies outside the held window and was not decoded ahead asks the decode pool for its window (instead
    // of any window asked for earlier) and gives false at once, the held window staying as it is. The
    // window's arrival is told to the cache's listeners; the next call then holds the frame. Without a
    // cache, or where the frame is already at hand, it is HoldFrame and gives true (also when HoldFrame
    // fails): false means only that the frame is on its way.
    bool RequestFrame(int frame);
    // Whether RequestFrame(frame) waits: the window holding the frame is being decoded on the pool.
    bool IsFrameOnItsWay(int frame) const;
    // Whether the window last asked of the decode pool (by RequestFrame, or ahead of playing) holds
    // frame `frame`; arrived tells whether it has come (it may have failed, or been evicted since).
    bool IsWindowAsked(int frame, bool& arrived) const;

    // The dataset of the loaded (or failed) file, or null.
    DcmItem* GetDataset() const;

private:
    // Takes the decoded window of a long video that scratch loaded, with the window (when windowed) and
    // polarity given; true when it holds frame `frame`.
    bool AdoptWindow(std::unique_ptr<CImageEntry> scratch, int frame, bool windowed, double centre,
                     double width, int polarity);
    // The frames a long video's window holds, and the first frame of the window that holds `frame`.
    int WindowSize() const;
    int WindowStart(int frame) const;
    // After a failure partway through loading: frees a decoded image that was built (and with it its
    // file object), keeping the entry in the failed state.
    void DropDecodedImage();
    // The decoded modality values when the image may be measured (loaded, monochrome, with pixel data,
    // of a measurable class), else null.
    const DiPixel* MeasurablePixels() const;
};

// Units and measurability of the pixel values by SOP class: CT "HU", MR, PET (with its Units).
bool GetPixelUnits(DcmItem& dataset, std::string& units);
