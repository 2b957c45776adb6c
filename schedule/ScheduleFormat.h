#pragma once
// The weekly schedule's controls and its stored form: which check box or combo box holds which
// field, and the 1344 settings keys in the one order in which they are read and written.
#include <QString>
#include <vector>

#include "common/SettingsKeys.h"

class TIniFile;

constexpr int kScheduleOutputs = 32;
constexpr int kScheduleWeekDays = 7;  // 1 = Sunday .. 7 = Saturday
constexpr int kScheduleSlots = 5;
constexpr int kScheduleCheckBoxes = 384;
constexpr int kScheduleComboBoxes = 960;
constexpr int kScheduleKeys = 1344;

// Control numbers of output n (1..32), weekday d (1..7) and slot k (1..5). The seconds' numbers
// are also their key names ("Second641".."Second960"), so none of these may change.
constexpr int WeekDayBox(int n, int d) { return 12 * (n - 1) + d; }
constexpr int SlotEnableBox(int n, int k) { return 12 * (n - 1) + 7 + k; }
constexpr int OnHourBox(int n, int k) { return 20 * (n - 1) + 4 * (k - 1) + 1; }
constexpr int OnMinuteBox(int n, int k) { return 20 * (n - 1) + 4 * (k - 1) + 2; }
constexpr int OffHourBox(int n, int k) { return 20 * (n - 1) + 4 * (k - 1) + 3; }
constexpr int OffMinuteBox(int n, int k) { return 20 * (n - 1) + 4 * (k - 1) + 4; }
constexpr int OnSecondBox(int n, int k) { return 640 + 10 * (n - 1) + k; }
constexpr int OffSecondBox(int n, int k) { return 645 + 10 * (n - 1) + k; }

// "One" .. "Thirty-two": the word that begins output n's keys.
using Settings::OutputWord;

struct ScheduleKey {
    QString section;  // Week_Config, Enable_Config or Time_Config
    QString name;
    bool checkBox;  // a check box stored as "-1"/"0", otherwise a combo box's text
    int control;    // the control's number
};

// The 1344 keys in stored order: per output its weekdays, enables and hour/minute keys, then
// Second641..Second960.
const std::vector<ScheduleKey>& ScheduleKeysInOrder();

// Access to the window's controls by number; the controls are the schedule's only storage.
class ScheduleControls {
public:
    virtual ~ScheduleControls() = default;
    virtual bool Checked(int checkBox) const = 0;
    virtual void SetChecked(int checkBox, bool on) = 0;
    virtual QString Text(int comboBox) const = 0;
    virtual void SetText(int comboBox, const QString& text) = 0;
};

// Fills every control from the settings file, key by key in stored order. A flag that does not
// convert raises EConvertError at its key; the keys after it are not read.
void LoadSchedule(const TIniFile& ini, ScheduleControls& controls);
// Writes every key in stored order, each value read from its control just before its write.
// A failed write raises at that key; the keys before it stay written.
void SaveSchedule(TIniFile& ini, const ScheduleControls& controls);
