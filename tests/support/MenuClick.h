#pragma once
// A user's pick from a window's menu bar, with the mouse: a click on the top-level item, a click
// on each submenu item on the way, and a click on the item itself. Disabled or hidden items take
// the click as they would from a user.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <initializer_list>

#include "platform/ui/Controls.h"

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
