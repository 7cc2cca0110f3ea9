// The catalogue's series level and the image set a series view shows: its images in the order of their
// DICOMDIR records (never sorted).
#pragma once

#include "media/ImageEntry.h"

#include <memory>
#include <string>
#include <vector>

struct CStudyEntry;
struct CPresentationEntry;

struct CSeriesEntry {
    std::string m_strSeriesInstanceUID; // the key within the study
    std::vector<std::unique_ptr<CImageEntry>> m_images;
    CStudyEntry* m_pStudy = nullptr;
    std::string m_strModality;
    std::string m_strSeriesNumber;
    std::string m_strSeriesDescription;
    std::string m_strProtocolName;
    // For the series of a key selection: what its window is titled ("Key Images: Of Interest, ..."); ""
    // for a series of the media.
    std::string m_strKeyTitle;
    // "stack 2, coronal" for one stack of an enhanced multi-frame file (FrameStacks.h), else "".
    std::string m_strStackLabel;
    // The presentation states that reference images of this series (LinkPresentationStates).
    std::vector<std::shared_ptr<CPresentationEntry>> m_presentations;

    // Image when any instance is an image (the series view shows those), else the kind of its first
    // instance: a series of reports, documents or waveforms opens in their window, never as cells.
    EObjectKind GetKind() const
    {
        for (const auto& image : m_images)
            if (!image || image->m_eKind == EObjectKind::Image)
                return EObjectKind::Image;
        return m_images.empty() ? EObjectKind::Image : m_images.front()->m_eKind;
    }
    bool IsImageSeries() const { return GetKind() == EObjectKind::Image; }
    // How many of its images a key object document selects.
    int KeyImageCount() const
    {
        int n = 0;
        for (const auto& image : m_images)
            n += image && image->m_bKeyImage ? 1 : 0;
        return n;
    }
};

// The nearest series of a study from index in the direction step (+1 or -1) that the series view can
// show (an image series); -1 when there is none.
template <typename CSeriesList> int NeighbourImageSeries(const CSeriesList& series, int index, int step)
{
    for (int i = index + step; i >= 0 && i < static_cast<int>(series.size()); i += step)
        if (series[static_cast<size_t>(i)]->IsImageSeries())
            return i;
    return -1;
}
