#pragma once
// A user's clicks and menu picks. Each one refuses (returns false) what a user cannot reach: a
// control hidden in its window or disabled, a menu item hidden or disabled, or inside a submenu
// that is. What it does reach runs the way a user's click or pick runs it, through the error
// guard, so that an error becomes a report.
#include <QAction>
#include <QWidget>
#include <QtTest>

#include "platform/ui/Controls.h"

// Whether a user can reach the control: shown within its window and enabled. The window itself
// need not be on screen, which a test without a display often leaves it.
inline bool UserCanReach(const QWidget* control) {
    return control->isVisibleTo(control->window()) && control->isEnabled();
}

// A left click in the middle of the control.
[[nodiscard]] inline bool UserClick(QWidget* control) {
    if (!UserCanReach(control)) return false;
    QTest::mouseClick(control, Qt::LeftButton);
    return true;
}

// Whether a user can pick the item: it and every item above it are visible and enabled.
inline bool UserCanPick(const TMenuItem* item) {
    for (const TMenuItem* it = item; it; it = it->Parent())
        if (!it->Visible() || !it->Enabled()) return false;
    return true;
}

// Picks the item as its menu does when the user chooses it: the item's action is triggered.
[[nodiscard]] inline bool UserPick(TMenuItem* item) {
    if (!UserCanPick(item)) return false;
    item->Action()->trigger();
    return true;
}
