#pragma once
// Where a window goes on a screen: the size and place that keep it, frame included, within the
// screen's usable area. Pure geometry, in the window's own (device independent) pixels.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// Where the fit puts the window's frame, or as near to it as the area allows.
struct TFitPlace {
    enum TKind { Here, At, CentredOver, ByManager };
    TKind kind = Here;
    QRect rect;  // Here and At: the frame's top-left; CentredOver: what the frame is centred over
};

struct TFitAsk {
    QSize wanted;             // the client area's size wanted
    bool keepHeight = false;  // the height is not made larger for a horizontal scroll bar
    QMargins frame;           // the frame the window manager draws around the client area
    QRect area;               // the screen's usable area
    int scrollBar = 0;        // the room a scroll bar takes
    TFitPlace place;
};

struct TFit {
    QSize size;                     // the client area's size
    std::optional<QPoint> outerAt;  // the frame's top-left; empty: the window manager places it
};

// No larger than the area; the client area scrolls instead, and the window takes the room of its
// scroll bar where the area has it, so that it scrolls only one way where it can.
TFit FitIntoArea(const TFitAsk& ask);

// The frame that counts for a fit: a frame with a side below 0, or one that leaves the window no
// room within the area, is no frame a window manager draws.
QMargins FrameThatCounts(const QMargins& frame, const QSize& area);
