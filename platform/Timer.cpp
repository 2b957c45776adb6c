#include "platform/Timer.h"

#include "platform/ErrorGuard.h"

TTimer::TTimer(QObject* parent, int interval, bool enabled) : QObject(parent) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Copy first: the handler may replace OnTimer while it runs.
        const std::function<void()> handler = OnTimer;
        if (handler) Guarded(handler);
    });
    if (enabled) timer_.start();
}

int TTimer::Interval() const { return timer_.interval(); }

void TTimer::SetInterval(int ms) {
    if (ms == timer_.interval()) return;
    if (timer_.isActive())
        timer_.start(ms);  // a new interval restarts the count
    else
        timer_.setInterval(ms);
}

bool TTimer::Enabled() const { return timer_.isActive(); }

void TTimer::SetEnabled(bool on) {
    if (on == timer_.isActive()) return;  // enabling a running timer keeps its phase
    if (on)
        timer_.start();
    else
        timer_.stop();
}
