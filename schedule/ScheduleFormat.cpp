/*
 * Ties each settings key to its control in one table and walks that table for both the load and
 * the save, so the two agree on order and on control numbers. The table is built at the first call
 * and shared from then on. Values pass straight between file and controls, with no schedule object
 * between them.
 */
#include "schedule/ScheduleFormat.h"

#include "common/SettingsKeys.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

static std::vector<ScheduleKey> BuildKeys() {
    using namespace Settings;
    std::vector<ScheduleKey> keys;
    // Each of the 32 outputs adds 7 + 5 + 20 keys, 1024 in all; the seconds add 320 more, which
    // makes 1344.
    keys.reserve(kScheduleKeys);
    for (int n = 1; n <= kScheduleOutputs; ++n) {
        for (int d = 1; d <= kScheduleWeekDays; ++d)
            keys.push_back({kWeek, WeekDayKey(n, d), true, WeekDayBox(n, d)});
        for (int k = 1; k <= kScheduleSlots; ++k)
            keys.push_back({kEnable, SlotEnableKey(n, k), true, SlotEnableBox(n, k)});
        for (int k = 1; k <= kScheduleSlots; ++k) {
            keys.push_back({kTime, OnHourKey(n, k), false, OnHourBox(n, k)});
            keys.push_back({kTime, OnMinuteKey(n, k), false, OnMinuteBox(n, k)});
            keys.push_back({kTime, OffHourKey(n, k), false, OffHourBox(n, k)});
            keys.push_back({kTime, OffMinuteKey(n, k), false, OffMinuteBox(n, k)});
        }
    }
    // 641 is OnSecondBox(1, 1): each output has five ON seconds, then five OFF seconds.
    for (int m = 641; m <= kScheduleComboBoxes; ++m) keys.push_back({kTime, SecondKey(m), false, m});
    return keys;
}

const std::vector<ScheduleKey>& ScheduleKeysInOrder() {
    static const std::vector<ScheduleKey> keys = BuildKeys();
    return keys;
}

void LoadSchedule(const TIniFile& ini, ScheduleControls& controls) {
    const QString boxDefault = QStringLiteral("0");
    const QString timeDefault = QStringLiteral("00");
    for (const ScheduleKey& key : ScheduleKeysInOrder()) {
        if (key.checkBox) {
            controls.SetChecked(key.control, StrToBool(ini.ReadString(key.section, key.name, boxDefault)));
        } else {
            controls.SetText(key.control, ini.ReadString(key.section, key.name, timeDefault));
        }
    }
}

void SaveSchedule(TIniFile& ini, const ScheduleControls& controls) {
    // StrToBool takes a number other than zero as true, so "-1" loads back as checked.
    const QString checked = QStringLiteral("-1");
    const QString unchecked = QStringLiteral("0");
    for (const ScheduleKey& key : ScheduleKeysInOrder()) {
        if (key.checkBox)
            ini.WriteString(key.section, key.name, controls.Checked(key.control) ? checked : unchecked);
        else
            ini.WriteString(key.section, key.name, controls.Text(key.control));
    }
}
