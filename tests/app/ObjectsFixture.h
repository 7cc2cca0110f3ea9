// A series view on real image files for the drawing-tool tests: three 100 x 100 CT images with a pixel
// spacing of 0.5 mm shown one at a time at zoom 4 in a fake window, so image pixel (x, y) lies at
// screen (203 + 4 (x - 50), 203 + 4 (y - 50)). Image 0 holds a stored line from (60, 80) to (90, 80).
#pragma once

#include "FakeSeriesViewWindow.h"

#include "graphics/GraphicObjects.h"
#include "media/SeriesEntry.h"
#include "res/Resource.h"
#include "tests/support/RecordingCanvas.h"
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "view/GraphicObject.h"
#include "view/ViewData.h"

#include <algorithm>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrsl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavolin::test {

// Stored value of image 0 at (x, y): x + 100 y, so the modality value is x + 100 y - 1024. Image 1 is
// water (0 HU) left of column 50 and air (-1000 HU) from there on. Image 2 is a secondary capture,
// whose values are not measurable.
constexpr int kSize = 100;

inline int StoredValue0(int x, int y)
{
    return x + 100 * y;
}

inline void PutStoredLine(DcmDataset& ds, const CPoint& a, const CPoint& b)
{
    ds.putAndInsertString(DcmTag(0x0071, 0x0010, EVR_LO), "TAVOLIN ANNOTATIONS");
    auto* sequence = new DcmSequenceOfItems(DcmTag(0x0071, 0x1010, EVR_SQ));
    auto* item = new DcmItem();
    item->putAndInsertString(DcmTag(0x0071, 0x1011, EVR_LO), "Line");
    for (const auto& [element, p] : {std::make_pair(Uint16(0x1012), a), std::make_pair(Uint16(0x1013), b)}) {
        const Sint32 values[2] = {p.x, p.y};
        auto* point = new DcmSignedLong(DcmTag(0x0071, element, EVR_SL));
        point->putSint32Array(values, 2);
        item->insert(point, true);
    }
    sequence->append(item);
    ds.insert(sequence, true);
}

// An image point inside an object's label as last drawn, towards its right end and halfway down (its
// width and height are screen pixels).
inline CPoint LabelPoint(const CGraphicObject& object)
{
    const CRect& r = object.GetLabelRect();
    const double zoom = object.GetViewData()->GetZoom();
    return CPoint(r.left + static_cast<int>((r.right - r.left) / zoom) - 1,
                  r.top + static_cast<int>((r.bottom - r.top) / zoom / 2));
}

// The objects the user drew on an image (those after the stored ones).
inline std::vector<CGraphicObject*> DrawnObjects(const CViewData& viewData)
{
    std::vector<CGraphicObject*> drawn;
    for (const auto& object : viewData.m_objects)
        if (!object->m_bStored)
            drawn.push_back(object.get());
    return drawn;
}

// Writes the three images into dir and lists them in series.
inline void MakeObjectsSeries(const CTempDir& dir, CSeriesEntry& series)
{
    for (int i = 0; i < 3; ++i) {
        fixture::CImageSpec desc;
        desc.sopClassUID = i == 2 ? "1.2.840.10008.5.1.4.1.1.7" : "1.2.840.10008.5.1.4.1.1.2";
        desc.modality = i == 2 ? "OT" : "CT";
        desc.instanceNumber = i + 1;
        desc.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.77." + std::to_string(i + 1);
        desc.columns = desc.rows = kSize;
        desc.pixelRepresentation = 1;
        desc.rescaleIntercept = "-1024";
        desc.rescaleSlope = "1";
        desc.pixelSpacing = "0.5\\0.5";
        desc.windows = {{40.0, 400.0}};
        std::vector<int> values(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                values[y * kSize + x] = i == 1 ? (x < 50 ? 1024 : 24) : StoredValue0(x, y);
        desc.pixels = fixture::Samples16(values);
        std::unique_ptr<DcmFileFormat> file = fixture::MakeImage(desc);
        if (i == 0)
            PutStoredLine(*file->getDataset(), {60, 80}, {90, 80});
        const std::string name = "IMG" + std::to_string(i);
        EXPECT_TRUE(fixture::SaveFile((dir.path() / name).string(), *file));
        auto entry = std::make_unique<CImageEntry>();
        entry->m_strMediaDir = dir.path().string();
        entry->m_fileIDComponents = {name};
        entry->m_nInstanceNumber = i + 1;
        series.m_images.push_back(std::move(entry));
    }
}

class CObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterGraphicObjects(); }

    void SetUp() override
    {
        MakeObjectsSeries(m_dir, m_series);
        m_window.m_panes = {&m_view};
        m_window.m_pCanvas = &m_canvas;
        // One cell of 402 x 402 (inner 400 x 400): the 100-pixel images fit at zoom 4.
        m_window.m_size = CSize(406, 406);
        m_view.LoadSeries(&m_series, 0);
        m_view.OnCmdMsg(ID_GRID_1X1, nullptr);
        Paint();
    }

    // A full repaint, as the window's paint event gives it.
    void Paint()
    {
        m_view.RedrawAll();
        m_view.OnPaint(CRect(0, 0, 406, 406));
    }

    // The screen point of image pixel (x, y) in the single cell (2, 2, 404, 404) at zoom 4.
    static CPoint Screen(int x, int y) { return CPoint(203 + 4 * (x - 50), 203 + 4 * (y - 50)); }
    static CPoint Screen(const CPoint& p) { return Screen(p.x, p.y); }
    void Press(const CPoint& p)
    {
        m_view.OnMouseMove(p);
        m_view.OnLButtonDown(p);
    }
    void Drag(const CPoint& p) { m_view.OnMouseMove(p); }
    void Release(const CPoint& p) { m_view.OnLButtonUp(p); }
    void Click(const CPoint& p)
    {
        Press(p);
        Release(p);
    }
    void DragFromTo(const CPoint& from, const CPoint& to)
    {
        Press(from);
        Drag(CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        Drag(to);
        Release(to);
    }
    void SelectTool(int nID) { ASSERT_TRUE(m_view.OnCmdMsg(nID, nullptr)); }

    // The cursor the view sets with the pointer at p.
    int CursorAt(const CPoint& p)
    {
        m_view.OnMouseMove(p);
        m_view.OnSetCursor(p);
        return m_window.m_nCursor;
    }

    CCmdUI Update(int nID)
    {
        CCmdUI ui(nID);
        EXPECT_TRUE(m_view.OnCmdMsg(nID, &ui));
        return ui;
    }

    // Right-click at p with the fake menu answering nChoice; the texts of the items shown ("" for a
    // separator).
    std::vector<std::string> ContextMenu(const CPoint& p, int nChoice = 0)
    {
        m_window.m_nPopupChoice = nChoice;
        m_view.OnRButtonDown(p);
        m_view.OnRButtonUp(p);
        std::vector<std::string> texts;
        for (const CMenuItemDef& item : m_window.m_popupItems) {
            std::string strText = item.strText; // as read, without the mnemonic's mark
            strText.erase(std::remove(strText.begin(), strText.end(), '&'), strText.end());
            texts.push_back(strText);
        }
        return texts;
    }

    CViewData& Current() { return *m_view.GetCurrentViewData(); }
    std::vector<CGraphicObject*> Drawn() { return DrawnObjects(Current()); }
    CGraphicObject* Stored()
    {
        for (const auto& object : Current().m_objects)
            if (object->m_bStored)
                return object.get();
        return nullptr;
    }
    // The texts drawn into the back buffer since the last call.
    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        for (const CRecordedCall& call : m_canvas.Calls(CRecordedCall::Text))
            texts.push_back(call.text);
        m_canvas.m_calls.clear();
        return texts;
    }
    static bool Holds(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    CTempDir m_dir;
    CSeriesEntry m_series;
    CRecordingCanvas m_canvas;
    CFakeSeriesViewWindow m_window;
    CSeriesView m_view{&m_window};
};

} // namespace tavolin::test
