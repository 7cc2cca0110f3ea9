// Images for the graphic object tests: small files saved into a temporary folder and loaded, each with
// its view data mapped at a chosen zoom and centre, and the objects' maker registered.
#pragma once

#include "graphics/GraphicObjects.h"
#include "media/ImageEntry.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/view/RenderFixture.h"
#include "view/GraphicObject.h"
#include "view/ViewData.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tavolin::test {

// The SOP classes whose pixel values may be measured, and one that may not.
constexpr const char* kCtClass = "1.2.840.10008.5.1.4.1.1.2";
constexpr const char* kMrClass = "1.2.840.10008.5.1.4.1.1.4";
constexpr const char* kCaptureClass = "1.2.840.10008.5.1.4.1.1.7";

// A CT image of signed 16-bit stored values (rescale intercept -1024); the values are given as stored.
inline fixture::CImageSpec CtSpec(uint16_t columns, uint16_t rows, const std::vector<int>& stored,
                                  const std::string& pixelSpacing = "")
{
    fixture::CImageSpec desc;
    desc.sopClassUID = kCtClass;
    desc.modality = "CT";
    desc.columns = columns;
    desc.rows = rows;
    desc.pixelRepresentation = 1;
    desc.rescaleIntercept = "-1024";
    desc.rescaleSlope = "1";
    desc.pixelSpacing = pixelSpacing;
    desc.pixels = fixture::Samples16(stored);
    desc.windows = {{40.0, 400.0}};
    return desc;
}

// Values that vary from pixel to pixel without a pattern a mean could hide behind.
inline std::vector<int> Scattered(int count, int lo, int hi)
{
    std::vector<int> values(static_cast<size_t>(count));
    uint32_t h = 2166136261u;
    for (int i = 0; i < count; ++i) {
        h = (h ^ static_cast<uint32_t>(i)) * 16777619u;
        values[static_cast<size_t>(i)] = lo + static_cast<int>((h >> 8) % static_cast<uint32_t>(hi - lo + 1));
    }
    return values;
}

// The modality values of an image file read straight from its stored pixels, without the image library:
// stored value x slope + intercept, truncated towards zero as the library's integer modality values are.
struct CModalityPixels {
    int nColumns = 0, nRows = 0;
    std::vector<long> values; // frame by frame, row by row
    long At(int x, int y, int frame = 0) const
    {
        return values[(static_cast<size_t>(frame) * nRows + y) * nColumns + x];
    }
};

inline CModalityPixels ReadModalityPixels(const std::filesystem::path& path)
{
    CModalityPixels pixels;
    DcmFileFormat file;
    EXPECT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset& ds = *file.getDataset();
    Uint16 rows = 0, columns = 0, bits = 0, representation = 0;
    ds.findAndGetUint16(DCM_Rows, rows);
    ds.findAndGetUint16(DCM_Columns, columns);
    ds.findAndGetUint16(DCM_BitsAllocated, bits);
    ds.findAndGetUint16(DCM_PixelRepresentation, representation);
    Float64 slope = 1.0, intercept = 0.0;
    if (ds.findAndGetFloat64(DCM_RescaleSlope, slope).bad())
        slope = 1.0;
    ds.findAndGetFloat64(DCM_RescaleIntercept, intercept);
    pixels.nColumns = columns;
    pixels.nRows = rows;
    auto add = [&](long stored) {
        pixels.values.push_back(static_cast<long>(std::trunc(stored * slope + intercept)));
    };
    if (bits == 8) {
        const Uint8* bytes = nullptr;
        unsigned long count = 0;
        EXPECT_TRUE(ds.findAndGetUint8Array(DCM_PixelData, bytes, &count).good());
        for (unsigned long i = 0; i < count; ++i)
            add(representation ? static_cast<Sint8>(bytes[i]) : bytes[i]);
    } else {
        const Uint16* words = nullptr;
        unsigned long count = 0;
        EXPECT_TRUE(ds.findAndGetUint16Array(DCM_PixelData, words, &count).good());
        for (unsigned long i = 0; i < count; ++i)
            add(representation ? static_cast<Sint16>(words[i]) : words[i]);
    }
    return pixels;
}

class CGraphicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterGraphicObjects(); }

    // The view data of the image saved from desc, at zoom 1 centred on the image (fit off).
    CViewData& Load(const fixture::CImageSpec& desc)
    {
        m_lastFile = m_dir.path() / ("IMG" + std::to_string(m_entries.size()));
        m_entries.push_back(MakeEntry(m_dir, desc, m_lastFile.filename().string()));
        m_viewData.push_back(std::make_shared<CViewData>(m_entries.back().get(), nullptr));
        CViewData& vd = *m_viewData.back();
        vd.SetFit(0);
        return vd;
    }
    // The view data of a file built by the caller (MakeImage and more), saved and loaded, initialised.
    CViewData& LoadFile(DcmFileFormat& file)
    {
        m_lastFile = m_dir.path() / ("FILE" + std::to_string(m_entries.size()));
        EXPECT_TRUE(fixture::SaveFile(m_lastFile.string(), file));
        m_entries.push_back(LoadEntry(m_lastFile));
        m_viewData.push_back(std::make_shared<CViewData>(m_entries.back().get(), nullptr));
        CViewData& vd = *m_viewData.back();
        vd.SetFit(0);
        vd.Initialise();
        return vd;
    }
    // A plain grey image of columns x rows, 8-bit, with the given Pixel Spacing ("" for none).
    CViewData& LoadPlain(uint16_t columns, uint16_t rows, const std::string& pixelSpacing = "")
    {
        fixture::CImageSpec desc = GraySpec(columns, rows, std::vector<uint8_t>(size_t(columns) * rows, 100));
        desc.pixelSpacing = pixelSpacing;
        return Load(desc);
    }
    static void SetView(CViewData& vd, double zoom, int centreX, int centreY)
    {
        vd.SetZoom(zoom);
        vd.m_nCenterX = centreX;
        vd.m_nCenterY = centreY;
    }
    template <typename T = CGraphicObject>
    static std::unique_ptr<T> Make(CViewData& vd, int kind, int x, int y)
    {
        std::unique_ptr<CGraphicObject> object = CreateGraphicObject(&vd, kind, x, y);
        T* typed = dynamic_cast<T*>(object.get());
        EXPECT_NE(typed, nullptr);
        object.release();
        return std::unique_ptr<T>(typed);
    }

    CTempDir m_dir;
    std::filesystem::path m_lastFile; // the file Load saved last
    std::vector<std::unique_ptr<CImageEntry>> m_entries;
    std::vector<std::shared_ptr<CViewData>> m_viewData;
};

// The cell every drawing test uses: 200 x 200 at the origin, so image pixel (centre) lands on (100, 100).
inline const CRect kCell(0, 0, 200, 200);

// The label box of a drawing: the FillRect in the label colour.
inline std::vector<CRect> LabelBoxes(const CRecordingCanvas& canvas)
{
    std::vector<CRect> boxes;
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::FillRect))
        if (call.brush == CBrush(GetSysColor(COLOR_INFOBK)))
            boxes.push_back(call.rect);
    return boxes;
}

// The texts drawn, in order.
inline std::vector<std::string> Texts(const CRecordingCanvas& canvas)
{
    std::vector<std::string> texts;
    for (const CRecordedCall& call : canvas.Calls(CRecordedCall::Text))
        texts.push_back(call.text);
    return texts;
}

// The label size the recording canvas gives text in the objects' font (2 pixels of margin each side).
inline CSize LabelSize(const std::string& text)
{
    const CSize size = CRecordingCanvas::MeasureLines(GetStockFont(DEFAULT_GUI_FONT), text);
    return CSize(size.cx + 4, size.cy + 4);
}

} // namespace tavolin::test
