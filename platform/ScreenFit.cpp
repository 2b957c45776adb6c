/*
 * Turns a wanted client size into one that fits the screen area with its frame, and clamps the
 * frame's corner into that area. FrameThatCounts filters out implausible frames and returns zero
 * margins for them.
 */
#include "platform/ScreenFit.h"

#include <algorithm>

TFit FitIntoArea(const TFitAsk& ask) {
    const QSize most = ask.area.size().shrunkBy(ask.frame).expandedTo(QSize(1, 1));
    QSize size = ask.wanted;
    if (size.height() > most.height()) size.rwidth() += ask.scrollBar;
    // Tests the width already widened above: with 800x600 of room, a bar of 16 and 790x700 wanted,
    // the width becomes 806, so both bars are needed.
    if (size.width() > most.width() && !ask.keepHeight) size.rheight() += ask.scrollBar;
    size = size.boundedTo(most);
    if (ask.place.kind == TFitPlace::ByManager) return {size, std::nullopt};
    const QSize outerSize = size.grownBy(ask.frame);
    QPoint outerAt = ask.place.rect.topLeft();
    if (ask.place.kind == TFitPlace::CentredOver)
        outerAt = ask.place.rect.center() - QPoint(outerSize.width() / 2, outerSize.height() / 2);
    // The low edge wins when room is negative, keeping the top-left corner visible.
    const auto fit = [](int at, int low, int room) { return std::max(low, std::min(at, low + room)); };
    const QRect& area = ask.area;
    return {size, QPoint(fit(outerAt.x(), area.left(), area.width() - outerSize.width()),
                         fit(outerAt.y(), area.top(), area.height() - outerSize.height()))};
}

QMargins FrameThatCounts(const QMargins& frame, const QSize& area) {
    if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return QMargins();
    const QSize room = area.shrunkBy(frame);
    return room.width() > 0 && room.height() > 0 ? frame : QMargins();
}
