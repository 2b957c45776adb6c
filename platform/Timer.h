#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

// A timer with the semantics the forms rely on: enabling a running timer does not restart it, and
// a tick whose handler raised keeps the timer running (the handler runs through Guarded()).
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr, int interval = 1000, bool enabled = true);
    int Interval() const;
    void SetInterval(int ms);
    bool Enabled() const;
    void SetEnabled(bool on);
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};
