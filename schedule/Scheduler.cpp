/*
 * Works out at each tick which outputs to switch, reading the controls through small views, so an
 * edit in the window counts before it is saved. The views hold a reference to the controls, which
 * must outlive them. The decisions leave through the drive callback, and the time comes from one
 * replaceable clock.
 */
#include "schedule/Scheduler.h"

#include "platform/Convert.h"

static QString JoinTime(const QString& h, const QString& m, const QString& s) {
    return h + QLatin1Char(':') + m + QLatin1Char(':') + s;
}

QString TTimerSlot::SwitchOnTime() const {
    return JoinTime(c_.Text(OnHourBox(n_, k_)), c_.Text(OnMinuteBox(n_, k_)), c_.Text(OnSecondBox(n_, k_)));
}

QString TTimerSlot::SwitchOffTime() const {
    return JoinTime(c_.Text(OffHourBox(n_, k_)), c_.Text(OffMinuteBox(n_, k_)),
                    c_.Text(OffSecondBox(n_, k_)));
}

bool TOutputTimer::AnySlotEnabled() const {
    for (int k = 1; k <= kScheduleSlots; ++k)
        if (Slots(k).SlotEnabled()) return true;
    return false;
}

static ScheduleClock& Clock() {
    static ScheduleClock clock;
    return clock;
}

ScheduleClock SetScheduleClock(ScheduleClock clock) {
    ScheduleClock previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

QDateTime ScheduleNow() {
    const ScheduleClock& clock = Clock();
    return clock ? clock() : QDateTime::currentDateTime();
}

int WeekDayNumber(const QDate& date) {
    // Sunday gives 7 % 7 + 1 = 1, Saturday 6 % 7 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;  // Qt counts Monday = 1 .. Sunday = 7
}

int SecondsOfDay(const QTime& time) { return time.msecsSinceStartOfDay() / 1000; }

bool SlotWindowContains(const QString& onText, const QString& offText, int nowSeconds) {
    // From 08:00:00 to 08:00:10 the seconds 28801 to 28809 are inside.
    return nowSeconds > TimeOfDaySeconds(onText) && nowSeconds < TimeOfDaySeconds(offText);
}

void EvaluateSchedule(const TTimerSchedule& schedule, const std::function<void(int n, bool on)>& drive) {
    const int today = WeekDayNumber(ScheduleNow().date());
    for (int n = 1; n <= kScheduleOutputs; ++n) {
        const TOutputTimer output = schedule.Output(n);
        const bool dayMatch = output.WeekDays(today);
        bool inWindow = false;
        bool anyEnabled = false;
        for (int k = 1; k <= kScheduleSlots; ++k) {
            const TTimerSlot slot = output.Slots(k);
            if (!slot.SlotEnabled()) continue;
            anyEnabled = true;
            // This test follows anyEnabled, so an output with an enabled slot is still switched
            // off on its other weekdays.
            if (!dayMatch) continue;
            const QString on = slot.SwitchOnTime();
            const QString off = slot.SwitchOffTime();
            const int now = SecondsOfDay(ScheduleNow().time());
            // The loop goes on after a hit: a later enabled slot whose text does not convert ends
            // the tick before this output is driven.
            if (SlotWindowContains(on, off, now)) inWindow = true;
        }
        if (inWindow)
            drive(n, true);
        else if (anyEnabled)
            drive(n, false);
    }
}
