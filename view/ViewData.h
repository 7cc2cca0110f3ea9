// The display state of one image in one series view.
#pragma once

struct CImageEntry;
class CSeriesView;

class CViewData {
public:
    CViewData(CImageEntry* image, CSeriesView* view) : m_pImage(image), m_pView(view) {}
    void DeleteBitmap() {}

private:
    CImageEntry* m_pImage;
    CSeriesView* m_pView;
};
