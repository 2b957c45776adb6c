#pragma once
// Answering the modal message boxes of a test. A box's modal loop runs inside the test's own
// waits, so the boxes are looked at and answered from a timer.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

// Message boxes visible right now.
inline QList<QMessageBox*> OpenMessageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
    return boxes;
}
inline int VisibleMessageBoxes() { return int(OpenMessageBoxes().size()); }

// Clicks the box's OK button, as a user closes it.
inline void PressOk(QMessageBox* box) {
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    if (!ok) ok = box->defaultButton();
    QVERIFY2(ok && ok->isVisible() && ok->isEnabled(), qPrintable(box->text()));
    QTest::mouseClick(ok, Qt::LeftButton);
}

// From its construction until Stop() or its end, every 5 ms: notes the most boxes visible at once
// and hands the box open in front, if one is, to onOpen, which answers it (PressOk) or leaves it
// open for now. Without onOpen every box is answered OK at once and its text kept in texts.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(QMessageBox* box)> onOpen = {}) : onOpen_(std::move(onOpen)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            Note();
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            if (onOpen_) {
                onOpen_(box);
                return;
            }
            texts << box->text();
            formats << box->textFormat();
            PressOk(box);
        });
        timer_.start();
    }
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }

    // The texts of the boxes answered without onOpen, in the order they came, and their formats.
    QStringList texts;
    QList<Qt::TextFormat> formats;
    // Waits until that many boxes have been answered without onOpen; false on time-out.
    bool WaitForAnswers(int count, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return texts.size() >= count; }, timeoutMs);
    }

    // Counts the boxes visible now too: for a check made outside the timer.
    void Note() { most_ = std::max(most_, VisibleMessageBoxes()); }
    int MostBoxes() const { return most_; }

private:
    std::function<void(QMessageBox*)> onOpen_;
    QTimer timer_;
    int most_ = 0;
};

// Runs action, then answers OK the box it opened (also one that opens once it has returned);
// returns the box's text, empty when no box came within the time-out.
inline QString AnswerBox(const std::function<void()>& action, int timeoutMs = 5000) {
    BoxAnswerer boxes;
    action();
    boxes.WaitForAnswers(1, timeoutMs);
    return boxes.texts.value(0);
}

// The first box that opens once action has returned: its text, how long after that it was seen
// open (-1: none within the time-out), its frame and the usable area of its screen. Answered OK.
struct SeenBox {
    QString text;
    qint64 afterMs = -1;
    QRect frame;
    QRect room;
};
inline SeenBox FirstBoxAfter(const std::function<void()>& action, int timeoutMs = 30000) {
    SeenBox seen;
    QElapsedTimer clock;
    BoxAnswerer boxes([&](QMessageBox* box) {
        if (seen.afterMs >= 0) return;
        seen = {box->text(), clock.elapsed(), box->frameGeometry(), box->screen()->availableGeometry()};
        PressOk(box);
    });
    action();
    clock.start();
    (void)QTest::qWaitFor([&] { return seen.afterMs >= 0 && VisibleMessageBoxes() == 0; }, timeoutMs);
    return seen;
}
