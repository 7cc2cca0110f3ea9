/*
 * Converts between layout pixels and device pixels by one scale factor. Points and sizes are
 * rounded to the nearest device pixel. Rectangles are widened outward, with floor on the near
 * edges and ceil on the far ones, so each result covers its input.
 */
#include "ui/DevicePixels.h"

#include <cmath>

CPoint DevicePoint(const QPointF& point, double dScale)
{
    return CPoint(static_cast<int>(std::lround(point.x() * dScale)),
                  static_cast<int>(std::lround(point.y() * dScale)));
}

CSize DeviceSize(const QSize& size, double dScale)
{
    return CSize(static_cast<int>(std::lround(size.width() * dScale)),
                 static_cast<int>(std::lround(size.height() * dScale)));
}

QRect LogicalRect(const CRect& rect, double dScale)
{
    // Far edges are exclusive here, as the width right - left shows; e.g. CRect(3,3,7,7) at scale
    // 2 gives left floor(1.5)=1 and right ceil(3.5)=4, so QRect(1,1,3,3).
    const int nLeft = static_cast<int>(std::floor(rect.left / dScale));
    const int nTop = static_cast<int>(std::floor(rect.top / dScale));
    const int nRight = static_cast<int>(std::ceil(rect.right / dScale));
    const int nBottom = static_cast<int>(std::ceil(rect.bottom / dScale));
    return QRect(nLeft, nTop, nRight - nLeft, nBottom - nTop);
}

CRect DeviceRect(const QRect& rect, double dScale)
{
    // QRect's right() and bottom() are inclusive, so +1 turns them into exclusive far edges; e.g.
    // QRect(0,0,10,10) at 1.5 becomes CRect(0,0,15,15).
    return CRect(static_cast<int>(std::floor(rect.left() * dScale)),
                 static_cast<int>(std::floor(rect.top() * dScale)),
                 static_cast<int>(std::ceil((rect.right() + 1) * dScale)),
                 static_cast<int>(std::ceil((rect.bottom() + 1) * dScale)));
}

QPoint LogicalPoint(const CPoint& point, double dScale)
{
    // A zero-size rectangle's top-left is just the floored division; e.g. device point (3,5) at
    // scale 2 lies at layout (1,2).
    return LogicalRect(CRect(point.x, point.y, point.x, point.y), dScale).topLeft();
}
