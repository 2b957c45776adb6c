#pragma once
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "platform/ScreenFit.h"
#include "platform/ui/WindowHints.h"

class QMenuBar;
class QScrollArea;
class QTimer;
class TMenuItem;

// A window with a fixed-layout client area. Closing a window other than the main one only hides it.
//
// The window opens where it was placed (its design position) when it fits the screen's usable area
// there, and is moved, and if need be made smaller, to fit that area otherwise. A window without a
// place of its own opens centred over the main window (the first window made), or, without one in
// view, where the window manager puts it, moved only as far as the area needs. Shown again, a
// window keeps the place it had. The client area keeps its design size whatever the window's size:
// where the window is smaller, it scrolls, so that no control is drawn over another.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);
    ~TForm() override;
    // The client area: controls are placed on it at absolute positions.
    QWidget* Client() const { return client_; }
    // Adds a top-level menu item to the window's menu bar.
    void AddMenu(TMenuItem* item);
    // Shows the window in front of the others with the keyboard: a user asked for it.
    void Show();
    // Brings the window back at its normal size (from hidden, minimised or maximised), shown and in
    // front of other programs' windows, below the program's own others, with the message boxes
    // that it holds, and never takes the keyboard: it stays with the window the user is typing in:
    // until the window manager has settled (or the user clicks it, or TakeKeyboard, Show or
    // BringBackAsked runs) it declares that it takes no keyboard input; a pick of the user's takes
    // it after that. Where it is not the active window it asks for attention. A window brought back
    // from minimised keeps its place.
    void BringBack();
    // The same at the user's request: the window takes the keyboard.
    void BringBackAsked();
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
    // Whether the window is still held at its place after a show, until the window manager has
    // settled: where it stands before then is not yet where it stays.
    bool HoldsPlace() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The place keeping (PlaceKeeping.cpp): where the window is fitted into the screen, the frame
    // that fit goes by, and the hold that keeps a newly shown window at its place for a moment.
    //
    void StartPlaceKeeping();
    // Fits the window, at the size it has apart from an earlier fit, into the screen's usable area.
    void FitIntoScreen(TFitPlace place = {});
    // Fits the window at the size wanted; keepHeight: the height is not made larger for a
    // horizontal scroll bar.
    void FitIntoScreen(QSize wanted, bool keepHeight, TFitPlace place = {});
    // The first fit: at the window's own place, centred over the main window, or where the window
    // manager puts it.
    void FitFirstShow();
    // Fits the window again now that its frame is known, at the place the first fit chose.
    void FitFramed();
    // Guesses the frame before a show: what the window manager announced for the window, or the
    // frame of another window it framed.
    void GuessFrame();
    // Puts the client area there (the window's own placing, not the program's move).
    void Place(const QRect& client);
    // Keeps the window's frame at outerAt for a moment, against the window manager's moves.
    void HoldPlace(QPoint outerAt);
    // Puts the window back at the place held where the X server has it elsewhere; ends the hold
    // once the window has stood still on screen for a moment, or the user drags it.
    void KeepHeldPlace();
    void EndHold();
    // Whether the window manager has framed the window and Qt knows the frame.
    bool Framed() const;
    // The frame's width on each side that the fit goes by: Qt's once the window is framed, the
    // guessed one before. A frame that would leave the window no room on the screen counts as none.
    QMargins Frame() const;
    // The window with its frame, where it is (or is placed, before the first fit).
    QRect Outer() const;
    // The same, where the X server has it: Qt misses a move that a window manager makes while it
    // frames or withdraws a window.
    QRect OuterOnServer() const;
    // Where the client area lies when the frame's top-left corner is at outerAt.
    QPoint ClientAt(QPoint outerAt) const;
    // The size the window has apart from what the last fit into the screen changed.
    QSize UnfittedSize() const;

    // The quiet show (QuietShow.cpp): the window brought back with or without the keyboard, its
    // boxes with it, and mapped again where the window manager kept or gave it up.
    //
    // Shows the window at its normal size, in front, with its boxes.
    void ShowNormal();
    // Whether the window declares that it takes no keyboard input (brought back by the program,
    // not yet picked by the user), and the end of that declaration, without taking the keyboard.
    bool Quiet() const;
    void EndQuiet();
    // Raises the program's other windows in view above this one, the active one last.
    void KeepOtherWindowsAbove();
    // Shows again the message boxes that belong to the window, where the window manager minimised
    // them with it, above it.
    void BringBackBoxes();
    // Maps the window again, a few times at most for each show (NoteShown).
    void Remap();
    // A new show, its map marked (MarkBeforeMap, MapWindow): the remaps it allows start again.
    void NoteShown(quint16 mark);
    // How many times a window is mapped again for one show at most: a manager that gives it up at
    // every map is left to it.
    static constexpr int kMostRemaps = 3;
    // How long after the window manager changed a shown window's state it is looked at for having
    // been given up.
    static constexpr int kGivenUpCheckMs = 250;

    void PlaceBottomBar();
    void GiveControlsTheWindowFont();

    // The first window made, the program's main window: a window without a place of its own opens
    // over it.
    static TForm* mainForm_;

    QScrollArea* scroll_;
    QWidget* client_;
    QSize designClient_;  // the client area's least size
    QWidget* bar_ = nullptr;
    // Set while shown until the window system has told the frame's size: the window is fitted to
    // the screen again once it is known.
    bool fitOnceFramed_ = false;
    // Set while the window asks for attention, from BringBack until it is activated.
    bool urgent_ = false;

    // Set once the window has been shown: it has a place from then on.
    bool shownOnce_ = false;
    // Where the last fit put the frame; empty when the window manager placed it.
    std::optional<QPoint> fittedPlace_;
    // Where the frame was when the window was last hidden, and the client area's size then.
    std::optional<QRect> hiddenAt_;
    // The hold after a show (holdTimer_ running): a window manager's move is undone until the
    // window, on screen, has stood still at lastSeen_ until settled_, and at the latest until
    // holdLimit_.
    QDeadlineTimer holdLimit_;
    QDeadlineTimer settled_;
    QDeadlineTimer shownFor_;  // the least hold, from the window's first look on screen
    std::optional<QPoint> lastSeen_;
    TServerLook look_;
    int remapsLeft_ = 0;      // for this show
    QDeadlineTimer remapAt_;  // while held unshown: when the window may be mapped again
    bool seenShown_ = false;  // the held window has been on screen since the show
    // The requests sent up to the window's last map, and whether the window manager has changed
    // the window's state since: only a change after the map can be a giving up of it.
    quint16 mappedAt_ = 0;
    bool stateChangedSinceMap_ = false;
    QTimer* holdTimer_;
    bool placing_ = false;  // set while the window places itself
    // The frame guessed before the window is framed: as the window manager announced it, or
    // another window's; null when there is none to go by.
    QMargins guessedFrame_;
    // The size the last fit gave the window, and the size it had before.
    QSize fitted_;
    QSize unfitted_;
};
