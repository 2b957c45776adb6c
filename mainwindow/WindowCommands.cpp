// The main window's small commands: showing the other windows, exit, minimising to the tray and
// the tray's "Show", the alarm-sound switch and the visual styles.
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"
#include "platform/ui/Style.h"
#include "platform/ui/WindowHints.h"

void TForm1::N1Click() { ShowWindow(TWindow::Form3); }
void TForm1::config1Click() { ShowWindow(TWindow::Form2); }
void TForm1::Config2Click() { ShowWindow(TWindow::Form7); }
void TForm1::imer1Click() { ShowWindow(TWindow::Form6); }
void TForm1::N12Click() { ShowWindow(TWindow::Form4); }
void TForm1::N20Click() { ShowWindow(TWindow::Form8); }

void TForm1::Exit1Click() { close(); }
void TForm1::Exit2Click() { close(); }

// The user's own request: the window comes back with the keyboard.
void TForm1::Show1Click() { BringBackAsked(); }

void TForm1::RestoreAndShow() { BringBack(); }

void TForm1::changeEvent(QEvent* event) {
    TForm::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
    // Without a tray to bring it back from, a hidden window would be out of reach: it only
    // minimises.
    if (!TrayIcon1->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    HideOnceMinimised(0);
}

void TForm1::HideOnceMinimised(int tries) {
    // The hide waits for the state change to finish, and for the window manager to have minimised
    // the window: Qt may report a minimised state that a window shown again has left (a state the
    // window manager sets before it says the window is shown).
    QTimer::singleShot(tries ? 20 : 0, this, [this, tries] {
        if (!(windowState() & Qt::WindowMinimized) || !isVisible()) return;
        if (MinimisedByWindowManager(this))
            hide();
        else if (tries < 250)
            HideOnceMinimised(tries + 1);
    });
}

void TForm1::AlarmVoice1Click() { AlarmVoice1->SetChecked(!AlarmVoice1->Checked()); }

void TForm1::Style11Click() { TStyleManager::SetStyle(QStringLiteral("Sky")); }
// "GLow" is the design's own spelling; style names match without regard to case, so it picks Glow.
void TForm1::Style21Click() { TStyleManager::SetStyle(QStringLiteral("GLow")); }
void TForm1::Style31Click() { TStyleManager::SetStyle(QStringLiteral("Silver")); }
void TForm1::Style41Click() { TStyleManager::SetStyle(QStringLiteral("Carbon")); }
