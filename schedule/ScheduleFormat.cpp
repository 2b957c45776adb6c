#include "schedule/ScheduleFormat.h"

#include <array>

#include "common/SettingsKeys.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

QString OutputWord(int n) {
    static const std::array<const char*, kScheduleOutputs> words = {
        "One",         "Two",        "Three",        "Four",         "Five",         "Six",
        "Seven",       "Eight",      "Nine",         "Ten",          "Eleven",       "Twelve",
        "Thirteen",    "Fourteen",   "Fifteen",      "Sixteen",      "Seventeen",    "Eighteen",
        "Nineteen",    "Twenty",     "Twenty-one",   "Twenty-two",   "Twenty-three", "Twenty-four",
        "Twenty-five", "Twenty-six", "Twenty-seven", "Twenty-eight", "Twenty-nine",  "Thirty",
        "Thirty-one",  "Thirty-two"};
    if (n < 1 || n > kScheduleOutputs) return QString();
    return QString::fromLatin1(words[size_t(n - 1)]);
}

static std::vector<ScheduleKey> BuildKeys() {
    const QString week = QStringLiteral("Week_Config");
    const QString enable = QStringLiteral("Enable_Config");
    const QString time = Settings::kTime;
    std::vector<ScheduleKey> keys;
    keys.reserve(kScheduleKeys);
    for (int n = 1; n <= kScheduleOutputs; ++n) {
        const QString w = OutputWord(n);
        for (int d = 1; d <= kScheduleWeekDays; ++d)
            keys.push_back({week, w + QStringLiteral("_Week") + QString::number(d), true, WeekDayBox(n, d)});
        for (int k = 1; k <= kScheduleSlots; ++k)
            keys.push_back(
                {enable, w + QStringLiteral("_EN_") + QString::number(k), true, SlotEnableBox(n, k)});
        for (int k = 1; k <= kScheduleSlots; ++k) {
            const QString base = w + QStringLiteral("_Time") + QString::number(k) + QLatin1Char('_');
            keys.push_back({time, base + QLatin1Char('A'), false, OnHourBox(n, k)});
            keys.push_back({time, base + QLatin1Char('B'), false, OnMinuteBox(n, k)});
            keys.push_back({time, base + QLatin1Char('C'), false, OffHourBox(n, k)});
            keys.push_back({time, base + QLatin1Char('D'), false, OffMinuteBox(n, k)});
        }
    }
    for (int m = 641; m <= kScheduleComboBoxes; ++m)
        keys.push_back({time, QStringLiteral("Second") + QString::number(m), false, m});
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
    const QString checked = QStringLiteral("-1");
    const QString unchecked = QStringLiteral("0");
    for (const ScheduleKey& key : ScheduleKeysInOrder()) {
        if (key.checkBox)
            ini.WriteString(key.section, key.name, controls.Checked(key.control) ? checked : unchecked);
        else
            ini.WriteString(key.section, key.name, controls.Text(key.control));
    }
}
