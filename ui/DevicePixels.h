// Conversions between Qt's layout pixels and the device pixels the views draw in. On a scaled screen
// (150 %, 200 %) a view's back buffer has the screen's own resolution, so images are scaled once,
// straight to the pixels shown, and text and lines are drawn sharp; Qt's events, sizes and repaints
// speak layout pixels.
#pragma once

#include "view/Canvas.h"

#include <QPointF>
#include <QRect>
#include <QSize>

// The device pixel under a layout point.
CPoint DevicePoint(const QPointF& point, double dScale);
// A layout size in device pixels (rounded: the buffer that covers the widget).
CSize DeviceSize(const QSize& size, double dScale);
// The layout rectangle covering a device rectangle, and the device rectangle covering a layout one.
QRect LogicalRect(const CRect& rect, double dScale);
CRect DeviceRect(const QRect& rect, double dScale);
// Where a device point of a widget lies in its layout pixels.
QPoint LogicalPoint(const CPoint& point, double dScale);
