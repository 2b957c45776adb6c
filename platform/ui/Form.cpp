#include "platform/ui/Form.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/WindowFrame.h"
#include "platform/ui/WindowHints.h"

TForm* TForm::mainForm_ = nullptr;

TForm::TForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QMainWindow(parent),
      // Made without a parent: a child's arrival is an event, which this window must not see
      // before its members are made. setCentralWidget gives it its place.
      scroll_(new QScrollArea),
      client_(new QWidget),
      designClient_(clientWidth, clientHeight),
      holdTimer_(new QTimer(this)) {
    setWindowTitle(caption);
    // At the design size the scroll area shows nothing of its own: no frame, no scroll bars, no
    // place in the keyboard's Tab order. The client area follows the window's size but never gets
    // smaller than its design size.
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    client_->setMinimumSize(designClient_);
    scroll_->setWidget(client_);
    client_->resize(designClient_);
    setCentralWidget(scroll_);
    resize(clientWidth, clientHeight);
    StartPlaceKeeping();
    if (!mainForm_) {
        mainForm_ = this;
        // Its answer comes while the other windows are made, before the main window's first show.
        ProbeFrame();
    }
}

TForm::~TForm() {
    if (mainForm_ == this) mainForm_ = nullptr;
}

void TForm::AddMenu(TMenuItem* item) {
    QMenuBar* bar = menuBar();
    // The menu bar sits above the client area: the window grows by its height once, so the
    // client area keeps its size.
    const bool first = bar->actions().isEmpty();
    bar->addAction(item->Action());
    if (first) resize(width(), height() + bar->sizeHint().height());
    if (!item->parent()) item->setParent(this);
}

void TForm::SetWidth(int outerWidth) {
    const QMargins frame = Frame();
    const int width = std::max(0, outerWidth - frame.left() - frame.right());
    client_->setMinimumWidth(std::max(designClient_.width(), width));
    // The height without the room that a fit gave a horizontal scroll bar.
    const QSize wanted(width, UnfittedSize().height());
    if (isVisible())
        FitIntoScreen(wanted, true);
    else
        resize(wanted);
}

void TForm::DockAtBottom(QWidget* bar) {
    const int height = bar->height();
    // The bar lies in a strip below the scroll area, as wide as the window, and is moved sideways
    // in it as the client area scrolls.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    takeCentralWidget();
    layout->addWidget(scroll_, 1);
    // The strip clips the bar to the scrolled area's width.
    auto* strip = new QWidget;
    strip->setFixedHeight(height);
    layout->addWidget(strip);
    bar->setParent(strip);
    bar->show();
    bar_ = bar;
    setCentralWidget(column);

    designClient_.setHeight(designClient_.height() - height);
    client_->setMinimumHeight(designClient_.height());
    client_->resize(client_->width(), designClient_.height());
    client_->installEventFilter(this);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceBottomBar(); });
    PlaceBottomBar();
}

void TForm::PlaceBottomBar() {
    bar_->setGeometry(-scroll_->horizontalScrollBar()->value(), 0, client_->width(), bar_->height());
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && bar_) PlaceBottomBar();
    // A click on a window brought back without the keyboard: the user wants it.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) TakeKeyboard();
    return QMainWindow::eventFilter(watched, event);
}

void TForm::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    if (showing) {
        GiveControlsTheWindowFont();
        // The fit needs the frame: the window manager's title bar and borders count. Until it
        // answers (it may answer late, or never), another window's frame stands in for it.
        if (!Framed()) GuessFrame();
    }
    if (!visible && isVisible()) {
        fitOnceFramed_ = false;
        EndHold();
        hiddenAt_ = QRect(OuterOnServer().topLeft(), size());
    }
    const quint16 mark = showing ? MarkBeforeMap(this) : 0;
    QMainWindow::setVisible(visible);
    if (showing) NoteShown(mark);
}

void TForm::GiveControlsTheWindowFont() {
    // While a style sheet is in force (the styles, or -stylesheet), Qt no longer hands a window's
    // font down to the controls made under it: they take the application's font, and their texts
    // outgrow their design places. A font given to a control itself is kept under a style sheet,
    // so each control without one of its own gets its parent's, before the controls are polished
    // and sized for showing. A window without a font of its own follows the application's.
    if (!testAttribute(Qt::WA_SetFont)) return;
    const auto give = [](const auto& self, QWidget* parent) -> void {
        for (QObject* child : parent->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (!control || control->isWindow()) continue;
            if (!control->testAttribute(Qt::WA_SetFont)) control->setFont(parent->font());
            self(self, control);
        }
    };
    give(give, this);
}

void TForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window system's own showing (after a minimise) keeps the place the window had.
    if (event->spontaneous()) return;
    if (!shownOnce_) {
        FitFirstShow();
        shownOnce_ = true;
    } else {
        // Shown again, the window keeps the place it had when hidden, partly off the screen too, as
        // the user left it; it is fitted only when its size changed while hidden or none of it
        // would be in view.
        const QRect hidden = hiddenAt_.value_or(QRect(Outer().topLeft(), size()));
        const QPoint was = hidden.topLeft();
        const QScreen* screen = this->screen();
        const QRect outer(was, size().grownBy(Frame()));
        if (size() == hidden.size() && (!screen || screen->availableGeometry().intersects(outer)))
            fittedPlace_ = was;
        else
            FitIntoScreen({TFitPlace::At, QRect(was, QSize())});
    }
    // Until the frame is known (the window manager's answer or Qt's own), the fit is a guess: fitted
    // again then.
    fitOnceFramed_ = !Framed();
    if (fittedPlace_) HoldPlace(*fittedPlace_);
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && urgent_) {
        urgent_ = false;
        SetUrgency(this, false);
    }
    const bool result = QMainWindow::event(event);
    if (fitOnceFramed_ && Framed()) {
        fitOnceFramed_ = false;
        FitFramed();
    } else if (event->type() == QEvent::Move && !event->spontaneous() && !placing_) {
        // Moved by the program itself: that is its place now.
        EndHold();
    }
    return result;
}
