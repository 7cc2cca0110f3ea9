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

} // namespace
