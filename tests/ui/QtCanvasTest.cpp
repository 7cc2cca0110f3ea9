// The QPainter canvas's text: labels of several lines are measured and drawn a font height apart, and the
// stock GUI font the labels use maps to the installed Arial-metric face.
#include "ui/QtCanvas.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Rows of the image holding a dark pixel.
std::vector<bool> InkedRows(const QImage& image)
{
    std::vector<bool> rows(static_cast<size_t>(image.height()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                rows[static_cast<size_t>(y)] = true;
    return rows;
}

TEST(QtCanvas, TextBreaksIntoLinesAFontHeightApart)
{
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CQtCanvas canvas(painter);
    canvas.SelectFont(GetStockFont(DEFAULT_GUI_FONT));
    const std::string first = "Area: 9.21 sq. cm", second = "Mean: -1000.00 HU";
    CRect one, other, both, single;
    const int h = canvas.DrawText(first, one, DT_CALCRECT | DT_SINGLELINE);
    canvas.DrawText(second, other, DT_CALCRECT | DT_SINGLELINE);
    canvas.DrawText(first + "\n" + second, both, DT_CALCRECT);
    EXPECT_GT(h, 0);
    EXPECT_EQ(both.Height(), 2 * h);
    EXPECT_EQ(both.Width(), std::max(one.Width(), other.Width()));
    // With DT_SINGLELINE the break is not a new line.
    canvas.DrawText(first + "\n" + second, single, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(single.Height(), h);

    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextColor(RGB(0, 0, 0));
    CRect box(10, 10, 10 + both.Width(), 10 + both.Height());
    canvas.DrawText(first + "\n" + second, box, 0);
    painter.end();
    const std::vector<bool> rows = InkedRows(image);
    auto inked = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            if (rows[static_cast<size_t>(y)])
                return true;
        return false;
    };
    EXPECT_TRUE(inked(10, 10 + h));
    EXPECT_TRUE(inked(10 + h, 10 + 2 * h));
    EXPECT_FALSE(inked(0, 10));
    EXPECT_FALSE(inked(10 + 2 * h, 100));
}

TEST(QtCanvas, GuiFontIsTheArialMetricFaceAtEightPoints)
{
    const QFont font = CQtCanvas::ToQFont(GetStockFont(DEFAULT_GUI_FONT));
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
}

// On a 200 % screen the canvas draws in device pixels: text and lines twice as many pixels, so they keep
// their size on the screen; at 150 % one and a half times.
TEST(QtCanvas, TextAndLinesGrowWithTheScreensScale)
{
    struct CCase {
        double dScale;
        int nFontPixels; // 10 points at 96 dots per inch is 13.33 pixels, rounded once at each scale
        int nLinePixels; // a frame of one layout pixel
    };
    for (const CCase& c : {CCase{1.0, 13, 1}, CCase{1.25, 17, 1}, CCase{1.5, 20, 2}, CCase{2.0, 27, 2}}) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            CQtCanvas canvas(painter, c.dScale);
            canvas.SelectFont(CFont("Arial", 100));
            EXPECT_EQ(painter.font().pixelSize(), c.nFontPixels) << c.dScale;
            EXPECT_DOUBLE_EQ(canvas.DeviceScale(), c.dScale);
            canvas.FrameRect(CRect(10, 10, 90, 90), CBrush(RGB(255, 255, 255)));
        }
        int nThickness = 0;
        while (nThickness < 40 && image.pixel(50, 10 + nThickness) == qRgb(255, 255, 255))
            ++nThickness;
        EXPECT_EQ(nThickness, c.nLinePixels) << c.dScale;
    }
}

} // namespace

// Outlined text drawn through the canvas's cached image matches the plain eight-offsets-then-front
// drawing, reads on white and on black, and keeps to its rectangle plus the one-pixel outline.
TEST(QtCanvas, OutlinedTextMatchesTheEightOffsetDrawingAndReadsOnAnyBackground)
{
    struct CPlainCanvas : CQtCanvas {
        using CQtCanvas::CQtCanvas;
        void DrawOutlinedText(const std::string& text, const CRect& rect, unsigned flags,
                              COLORREF outline) override
        {
            CCanvas::DrawOutlinedText(text, rect, flags, outline);
        }
    };
    const CRect rect(20, 10, 180, 40);
    const unsigned flags = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    for (const QColor background : {QColor(Qt::white), QColor(Qt::black), QColor(128, 128, 128)}) {
        QImage cached(200, 50, QImage::Format_RGB32), plain(200, 50, QImage::Format_RGB32);
        cached.fill(background);
        plain.fill(background);
        for (int pass = 0; pass < 2; ++pass) { // the second pass draws from the cache
            QPainter painter(&cached);
            CQtCanvas canvas(painter);
            canvas.SelectFont(CFont("Ariel", 140, FW_BOLD));
            canvas.SetTextColor(RGB(255, 255, 255));
            canvas.DrawOutlinedText("W: 400 L: 40", rect, flags, RGB(0, 0, 0));
        }
        {
            QPainter painter(&plain);
            CPlainCanvas canvas(painter);
            canvas.SelectFont(CFont("Ariel", 140, FW_BOLD));
            canvas.SetTextColor(RGB(255, 255, 255));
            canvas.DrawOutlinedText("W: 400 L: 40", rect, flags, RGB(0, 0, 0));
        }
        // Glyph edges blend a little differently through a transparent image (its own gamma), so the two
        // are compared by their ink: where it lies, and how much of it is dark and how much light.
        struct CInk {
            QRect bounds;
            int dark = 0, light = 0;
        };
        auto inkOf = [&](const QImage& image) {
            CInk ink;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) == background.rgb())
                        continue;
                    ink.bounds |= QRect(x, y, 1, 1);
                    ink.dark += qGray(image.pixel(x, y)) < 64;
                    ink.light += qGray(image.pixel(x, y)) > 192;
                }
            return ink;
        };
        const CInk a = inkOf(cached), b = inkOf(plain);
        const std::string name = background.name().toStdString();
        EXPECT_EQ(a.bounds, b.bounds) << name;
        // The text keeps to its rectangle, the outline one pixel beyond.
        EXPECT_TRUE(
            QRect(rect.left - 1, rect.top - 1, rect.Width() + 2, rect.Height() + 2).contains(a.bounds))
            << name;
        EXPECT_NEAR(a.dark, b.dark, b.dark / 6 + 2) << name;
        EXPECT_NEAR(a.light, b.light, b.light / 6 + 2) << name;
        const int black = a.dark, white = a.light;
        // The black ring shows on a light background and the white face on a dark one.
        if (background != Qt::black) {
            EXPECT_GT(black, 30) << name;
        }
        if (background != Qt::white) {
            EXPECT_GT(white, 30) << name;
        }
    }
}

// On a scaled screen the outline around overlay text keeps its width on the screen: on white, the black
// ring left of a glyph's stem is twice as many device pixels at 200 % as at 100 %, and stays within that
// many pixels of the text's rectangle.
TEST(QtCanvas, TextOutlineGrowsWithTheScreensScale)
{
    auto ringWidth = [](double dScale, QRect& inked) {
        QImage image(120, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        const CRect rect(40, 10, 80, 50);
        {
            QPainter painter(&image);
            CQtCanvas canvas(painter, dScale);
            canvas.SelectFont(CFont("Ariel", 140, FW_BOLD));
            canvas.SetTextColor(RGB(255, 255, 255));
            canvas.DrawOutlinedText("I", rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE, RGB(0, 0, 0));
        }
        inked = QRect();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    inked |= QRect(x, y, 1, 1);
        // Across the middle row, from the left: the dark pixels before the glyph's white face.
        int width = 0;
        const int y = inked.center().y();
        for (int x = inked.left(); x <= inked.right() && qGray(image.pixel(x, y)) < 128; ++x)
            ++width;
        return width;
    };
    QRect atOne, atTwo;
    const int one = ringWidth(1.0, atOne), two = ringWidth(2.0, atTwo);
    EXPECT_GE(one, 1);
    EXPECT_GE(two, 2 * one);
    EXPECT_GE(atTwo.left(), 40 - 2);
    EXPECT_GE(atOne.left(), 40 - 1);
}
