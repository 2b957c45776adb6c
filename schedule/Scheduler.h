#pragma once
// The schedule as the scheduler reads it (views on the window's controls, never copies), its time
// rules and one evaluation tick.
#include <QDateTime>
#include <QString>
#include <functional>

#include "schedule/ScheduleFormat.h"

class TTimerSlot {
public:
    TTimerSlot(const ScheduleControls& c, int n, int k) : c_(c), n_(n), k_(k) {}
    bool SlotEnabled() const { return c_.Checked(SlotEnableBox(n_, k_)); }
    // Hour, ":", minute, ":", second, joined exactly as the boxes hold them.
    QString SwitchOnTime() const;
    QString SwitchOffTime() const;

private:
    const ScheduleControls& c_;
    int n_, k_;
};

class TOutputTimer {
public:
    TOutputTimer(const ScheduleControls& c, int n) : c_(c), n_(n) {}
    bool WeekDays(int d) const { return c_.Checked(WeekDayBox(n_, d)); }  // 1 = Sunday
    TTimerSlot Slots(int k) const { return TTimerSlot(c_, n_, k); }
    bool AnySlotEnabled() const;

private:
    const ScheduleControls& c_;
    int n_;
};

class TTimerSchedule {
public:
    explicit TTimerSchedule(const ScheduleControls& c) : c_(c) {}
    TOutputTimer Output(int n) const { return TOutputTimer(c_, n); }

private:
    const ScheduleControls& c_;
};

// The scheduler's clock (local date and time). Tests set their own; an empty one restores the
// system clock. Returns the previous one.
using ScheduleClock = std::function<QDateTime()>;
ScheduleClock SetScheduleClock(ScheduleClock clock);
QDateTime ScheduleNow();

// 1 = Sunday .. 7 = Saturday.
int WeekDayNumber(const QDate& date);
// Time of day in whole seconds, milliseconds dropped.
int SecondsOfDay(const QTime& time);

// Whether now lies strictly inside the window. The OFF text is converted only when now is later
// than the ON time; a text that does not convert raises EVariantTypeCastError.
bool SlotWindowContains(const QString& onText, const QString& offText, int nowSeconds);

// One tick: today's weekday read once, the time read anew for each evaluated slot, then per output
// in ascending order drive(n, true) inside an enabled window on one of its weekdays, drive(n, false)
// when any slot is enabled otherwise, nothing when none is. The first error ends the tick.
void EvaluateSchedule(const TTimerSchedule& schedule, const std::function<void(int n, bool on)>& drive);
