#pragma once
// A user's clicks and menu picks. UserClick and UserPick refuse (return false) what a user cannot
// reach: a control hidden in its window or disabled, a menu item hidden or disabled, or inside a
// submenu that is. What they reach runs the way a user's click or pick runs it, through the error
// guard, so that an error becomes a report.
//
// Menus: UserPick by default; ClickMenu, which opens the menus on the screen and clicks through
// them with the mouse, where what the menus draw or where they open is part of the test (it
// shows the window and waits for each menu to open, so it is slower).
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QtTest>
#include <initializer_list>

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

// A user's pick from a window's menu bar with the mouse: a click on the top-level item, a click on
// each submenu item on the way, and a click on the item itself. Disabled or hidden items take the
// click as they would from a user.
// path: the top-level item first, the item to pick last. False when a menu on the way did not
// open or an item was not on screen; the menus are closed again then.
inline bool ClickMenu(QMainWindow* window, std::initializer_list<TMenuItem*> path) {
    if (path.size() < 2) return false;
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) return false;
    }
    QMenuBar* bar = window->menuBar();
    auto it = path.begin();
    const QRect top = bar->actionGeometry((*it)->Action());
    if (!top.isValid()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, top.center());
    QMenu* menu = (*it)->Action()->menu();
    for (++it; it != path.end(); ++it) {
        // A submenu may open after the style's delay.
        if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000) ||
            !QTest::qWaitForWindowExposed(menu)) {
            if (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) open->close();
            return false;
        }
        const QRect r = menu->actionGeometry((*it)->Action());
        if (!r.isValid()) {
            menu->close();
            return false;
        }
        QTest::mouseMove(menu, r.center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
        menu = (*it)->Action()->menu();
    }
    return true;
}
