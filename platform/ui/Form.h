#pragma once
#include <QMainWindow>
#include <QMargins>
#include <QSize>
#include <QString>

class QMenuBar;
class QScrollArea;
class TMenuItem;

// A window with a fixed-layout client area. Closing a window other than the main one only hides it.
//
// The window opens where it was placed (its design position) when it fits the screen's usable area
// there, and is moved, and if need be made smaller, to fit that area otherwise. The client area
// keeps its design size whatever the window's size: where the window is smaller, it scrolls, so
// that no control is drawn over another.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);
    // The client area: controls are placed on it at absolute positions.
    QWidget* Client() const { return client_; }
    // Adds a top-level menu item to the window's menu bar.
    void AddMenu(TMenuItem* item);
    // Shows the window in front of the others with the keyboard: a user asked for it.
    void Show();
    // Brings the window back at its normal size (from hidden, minimised or maximised), shown and in
    // front of the others, with the message boxes that it holds, and never takes the keyboard: it
    // stays with the window the user is typing in: until the user clicks it (or TakeKeyboard, Show
    // or Restore runs) it declares that it takes no keyboard input. Where it is not the active
    // window it asks for attention. A window brought back from minimised keeps its place.
    void BringBack();
    // The same at the user's request: the window takes the keyboard.
    void Restore();
    // The user asked for the window: it takes the keyboard again, and gets it.
    void TakeKeyboard();
    // The window's outer width, frame included; the height and position stay. The client area
    // becomes as wide; a window wider than the screen stays within it and the client area scrolls
    // (the height stays then too, the horizontal scroll bar taking its room from the client area).
    void SetWidth(int outerWidth);
    // Moves bar (a child of the client area, along its bottom edge) below the scrolled client area:
    // it stays in view along the window's bottom edge, as wide as the client area, and scrolls
    // sideways with it. The client area's design height becomes the part above the bar.
    void DockAtBottom(QWidget* bar);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits the window, at the size it has apart from an earlier fit, into the screen's usable area.
    void FitIntoScreen();
    // Fits the window at the size wanted; keepHeight: the height is not made larger for a
    // horizontal scroll bar.
    void FitIntoScreen(QSize wanted, bool keepHeight);
    // Whether Qt knows the window's frame (it does once the window has been on screen).
    bool frameKnown() const;
    // The frame's width on each side: as Qt knows it, or before that as the window manager told.
    QMargins Frame() const;
    // The size the window has apart from what the last fit into the screen changed.
    QSize UnfittedSize() const;
    void PlaceBottomBar();
    void GiveControlsTheWindowFont();
    // Shows the window at its normal size, in front, with its boxes.
    void ShowNormal();
    // Shows again the message boxes that belong to the window, where the window manager minimised
    // them with it, above it.
    void BringBackBoxes();

    QScrollArea* scroll_;
    QWidget* client_;
    QSize designClient_;  // the client area's least size
    QWidget* bar_ = nullptr;
    // Set while shown until the window system has told the frame's size: the window is fitted to
    // the screen again once it is known.
    bool fitOnceFramed_ = false;
    // Set while the window asks for attention, from BringBack until it is activated.
    bool urgent_ = false;
    // The frame as the window manager told it before the first show; null when it did not.
    QMargins shownFrame_;
    // The size the last fit gave the window, and the size it had before.
    QSize fitted_;
    QSize unfitted_;
};
