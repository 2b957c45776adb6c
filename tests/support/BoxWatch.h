#pragma once
// Watching the modal message boxes of a test. A box's modal loop runs inside the test's own waits,
// so a test looks at and closes its boxes from a timer.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <functional>

// Message boxes visible right now.
inline int VisibleMessageBoxes() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++count;
    return count;
}

// From Start() until Stop() or its end, every 5 ms: notes the most boxes visible at once and hands
// the box open in front, if one is, to onOpen.
class BoxWatch {
public:
    explicit BoxWatch(std::function<void(QMessageBox* box)> onOpen) : onOpen_(std::move(onOpen)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            Note();
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) onOpen_(box);
        });
    }
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }
    // Counts the boxes visible now too: for a check made outside the timer.
    void Note() { most_ = std::max(most_, VisibleMessageBoxes()); }
    int MostBoxes() const { return most_; }

private:
    std::function<void(QMessageBox*)> onOpen_;
    QTimer timer_;
    int most_ = 0;
};
