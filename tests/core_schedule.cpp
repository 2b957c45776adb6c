// The schedule's stored format, the load and save over the settings file, the reading of time
// texts and the scheduler's evaluation, all without widgets.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "common/SettingsKeys.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "schedule/ScheduleFormat.h"
#include "schedule/Scheduler.h"
#include "support/Fixture.h"

namespace {

// Stands in for the window's 384 check boxes and 960 combo boxes.
class FakeControls : public ScheduleControls {
public:
    // Combo texts start at "00", the same text a load gives for a key that is absent; check boxes
    // start unchecked.
    FakeControls() { text.fill(QStringLiteral("00")); }
    bool Checked(int i) const override {
        // The hook runs before the value is returned, so a test can inspect or change the disk
        // between the previous key's write and this one's.
        if (onRead) onRead(i, true);
        return checked[size_t(i)];
    }
    void SetChecked(int i, bool on) override {
        checked[size_t(i)] = on;
        ++sets;
    }
    QString Text(int i) const override {
        if (onRead) onRead(i, false);
        return text[size_t(i)];
    }
    void SetText(int i, const QString& t) override {
        text[size_t(i)] = t;
        ++sets;
    }

    // Slot k of output n: "hh:mm:ss" texts split into the three boxes each.
    void SetSlot(int n, int k, bool enabled, const QString& on, const QString& off) {
        // Missing parts become empty texts, because QStringList::value returns an empty string
        // past the end. "7:5:" gives "7", "5" and "", and "zz" gives "zz" and two empty boxes.
        const QStringList a = on.split(u':');
        const QStringList b = off.split(u':');
        checked[size_t(SlotEnableBox(n, k))] = enabled;
        text[size_t(OnHourBox(n, k))] = a.value(0);
        text[size_t(OnMinuteBox(n, k))] = a.value(1);
        text[size_t(OnSecondBox(n, k))] = a.value(2);
        text[size_t(OffHourBox(n, k))] = b.value(0);
        text[size_t(OffMinuteBox(n, k))] = b.value(1);
        text[size_t(OffSecondBox(n, k))] = b.value(2);
    }
    void SetDays(int n, const QString& flags) {  // "1000001": Sunday and Saturday
        // The flags need at least seven characters, since day d reads position d - 1 without a
        // length check.
        for (int d = 1; d <= 7; ++d) checked[size_t(WeekDayBox(n, d))] = flags[d - 1] == u'1';
    }

    // Control numbers start at 1, so both arrays have one extra element and are indexed by the
    // number itself; element 0 belongs to no control.
    std::array<bool, kScheduleCheckBoxes + 1> checked{};
    std::array<QString, kScheduleComboBoxes + 1> text;
    // Counts calls of SetChecked and SetText, which tells a test how far a load got. SetSlot,
    // SetDays and direct array writes leave it alone.
    int sets = 0;
    std::function<void(int control, bool checkBox)> onRead;
};

// A clock that returns the given moments in turn (the last one from then on) and counts reads.
struct ScriptedClock {
    // Must hold at least one moment before the first read, because the index is limited to size()
    // - 1.
    std::vector<QDateTime> moments;
    int reads = 0;
    QDateTime operator()() {
        // With two moments, the first read gives index 0 and the second index 1; later reads stay
        // at 1.
        const size_t i = std::min(size_t(reads), moments.size() - 1);
        ++reads;
        return moments[i];
    }
};

// Two adjacent dates, used as the fixed "today" of the tests. Saturday comes directly before
// Sunday, so a scripted clock can pass midnight in the middle of a tick.
const QDate kSunday(2024, 6, 2);
const QDate kSaturday(2024, 6, 1);

// One call of the channel action during a tick: the output number and the state asked for.
struct Drive {
    int n;
    bool on;
    bool operator==(const Drive& o) const { return n == o.n && on == o.on; }
};

// Turns the drives into one text that keeps their order, so a failed comparison prints something
// readable. {1, on}, {2, off} becomes "1+ 2-", and no drives give an empty text.
QString Describe(const std::vector<Drive>& drives) {
    QStringList parts;
    for (const Drive& d : drives) parts << QStringLiteral("%1%2").arg(d.n).arg(d.on ? "+" : "-");
    return parts.join(u' ');
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each test and each
// data row. A slot whose name ends in _data fills the table for the test of the same name.
class CoreSchedule : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    // Shared with the closure given to SetScheduleClock, so a test can still look at the read
    // count after a tick.
    std::shared_ptr<ScriptedClock> clock_;

    // This function and the Settings:: key names can live side by side, because C++ ignores
    // functions when it looks up a name in front of "::".
    QString Settings() const { return SettingsPath(); }
    // Saves the controls as the Save button does: in one replacement of the file.
    void SaveOnce(const FakeControls& controls) const {
        TIniFile ini(Settings());
        // BeginUpdate has to come before the save and UpdateFile after it. Without the pair each
        // key is written to the file on its own, which is what
        // saveWritesKeyByKeyAndStopsAtAFailedWrite relies on.
        ini.BeginUpdate();
        SaveSchedule(ini, controls);
        ini.UpdateFile();
    }
    void SetClock(std::vector<QDateTime> moments) {
        // A new object for each call, so the read count starts again at 0 and a clock set earlier
        // is not changed.
        clock_ = std::make_shared<ScriptedClock>();
        clock_->moments = std::move(moments);
        // The closure captures this copy of the pointer and not the test object. Copies of the
        // closure share one script and one read count.
        auto c = clock_;
        SetScheduleClock([c] { return (*c)(); });
    }
    // Runs one tick over the controls; returns the drives made, and the error text if one ended it.
    std::vector<Drive> Tick(const FakeControls& controls, QString* error = nullptr,
                            std::function<void(int, bool)> extra = {}) {
        // Declared outside the try block so that the drives made before an error are still
        // returned. The error text is written only when the tick throws; otherwise it keeps what
        // the caller had in it.
        std::vector<Drive> drives;
        try {
            EvaluateSchedule(TTimerSchedule(controls), [&](int n, bool on) {
                // The drive is recorded before extra runs, so an action that throws still appears
                // as the last entry of the result.
                drives.push_back({n, on});
                if (extra) extra(n, on);
            });
        } catch (const Exception& e) {
            // A test that passes no error pointer expects no failure; rethrowing keeps an
            // unexpected error from looking like a short list of drives.
            if (!error) throw;
            *error = e.Message;
        }
        return drives;
    }

private slots:
    void init() {
        // A new fixture for each test and data row. Several tests need to start without a settings
        // file, for example those that count lines or expect defaults.
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        SetScheduleClock({});
    }
    void cleanup() {
        fx_.reset();
        // Takes the scripted clock out again even when the test left early through a failed check.
        SetScheduleClock({});
    }

    // --- stored format ---

    void keysCoverEveryControlOnceInStoredOrder() {
        // The range checks, the duplicate checks and the final set sizes together prove that each
        // control has exactly one key: 384 different numbers within 1..384 leave no gap, and the
        // same holds for 960 within 1..960.
        const auto& keys = ScheduleKeysInOrder();
        QCOMPARE(int(keys.size()), kScheduleKeys);
        QSet<int> boxes, combos;
        QSet<QString> names;
        for (const ScheduleKey& k : keys) {
            // Names are compared in lower case, so two keys that differ only in case count as
            // duplicates, even across sections.
            QVERIFY2(!names.contains(k.name.toLower()), qPrintable(k.name));
            names.insert(k.name.toLower());
            if (k.checkBox) {
                QVERIFY(k.control >= 1 && k.control <= kScheduleCheckBoxes);
                QVERIFY(!boxes.contains(k.control));
                boxes.insert(k.control);
                QVERIFY(k.section == "Week_Config" || k.section == "Enable_Config");
            } else {
                QVERIFY(k.control >= 1 && k.control <= kScheduleComboBoxes);
                QVERIFY(!combos.contains(k.control));
                combos.insert(k.control);
                QCOMPARE(k.section, QStringLiteral("Time_Config"));
            }
        }
        QCOMPARE(boxes.size(), kScheduleCheckBoxes);
        QCOMPARE(combos.size(), kScheduleComboBoxes);
        // Fixed points of the order: each output takes 32 keys, so output 1 ends at index 31 and
        // output 32 at 32 * 32 - 1 = 1023. The 320 second keys follow.
        QCOMPARE(keys[0].name, QStringLiteral("One_Week1"));
        QCOMPARE(keys[31].name, QStringLiteral("One_Time5_D"));
        QCOMPARE(keys[1023].name, QStringLiteral("Thirty-two_Time5_D"));
        QCOMPARE(keys[1024].name, QStringLiteral("Second641"));
        QCOMPARE(keys[1343].name, QStringLiteral("Second960"));
        // Second keys run in plain control order behind the output blocks: control 641 is at index
        // 1024 and control 960 at 1024 + 319 = 1343.
        for (int m = 641; m <= 960; ++m) {
            QCOMPARE(keys[size_t(1024 + m - 641)].name, QStringLiteral("Second%1").arg(m));
            QCOMPARE(keys[size_t(1024 + m - 641)].control, m);
        }
    }

    void outputNumbering_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("firstBox");     // Sunday's box; the output has 12 in a row
        QTest::addColumn<int>("firstCombo");   // slot-1 ON hour; the output has 20 in a row
        QTest::addColumn<int>("firstSecond");  // slot-1 ON second; the output has 10 in a row
        QTest::newRow("1") << 1 << "One" << 1 << 1 << 641;
        // The columns follow from the block sizes. For output 18 the first box is 12 * 17 + 1 =
        // 205, the first combo 20 * 17 + 1 = 341 and the first second box 641 + 10 * 17 = 811.
        QTest::newRow("18") << 18 << "Eighteen" << 205 << 341 << 811;
        QTest::newRow("21") << 21 << "Twenty-one" << 241 << 401 << 841;
        QTest::newRow("32") << 32 << "Thirty-two" << 373 << 621 << 951;
    }
    void outputNumbering() {
        QFETCH(int, n);
        QFETCH(QString, word);
        QFETCH(int, firstBox);
        QFETCH(int, firstCombo);
        QFETCH(int, firstSecond);
        QCOMPARE(OutputWord(n), word);

        // The output's block of 32 keys, in order, with the control each one fills.
        QStringList expected;
        // Filled in step with expected: entry p of both lists describes the same key. The comma in
        // the loops below keeps both appends inside a loop body that has no braces.
        QList<int> controls;
        for (int d = 1; d <= 7; ++d)
            expected << QStringLiteral("%1_Week%2").arg(word).arg(d), controls << firstBox + d - 1;
        // The enable boxes follow the seven weekday boxes, so slot 1 is at firstBox + 7. For
        // output 1 that is box 8, and slot 5 is box 12.
        for (int k = 1; k <= 5; ++k)
            expected << QStringLiteral("%1_EN_%2").arg(word).arg(k), controls << firstBox + 6 + k;
        // Each slot takes four combos in a row. Slot 5 with part D gives 4 * 4 + 3 = 19, the last
        // of the output's 20.
        for (int k = 1; k <= 5; ++k)
            for (char part : {'A', 'B', 'C', 'D'})
                expected << QStringLiteral("%1_Time%2_%3").arg(word).arg(k).arg(QChar(part)),
                    controls << firstCombo + 4 * (k - 1) + (part - 'A');
        const auto& keys = ScheduleKeysInOrder();
        for (int p = 0; p < 32; ++p) {
            // Output n starts at index 32 * (n - 1), so output 18 covers indexes 544 to 575.
            // Positions 0 to 6 are weekdays, 7 to 11 enable flags and 12 to 31 times.
            const ScheduleKey& key = keys[size_t(32 * (n - 1) + p)];
            QCOMPARE(key.name, expected[p]);
            QCOMPARE(key.control, controls[p]);
            QCOMPARE(key.checkBox, p < 12);
            QCOMPARE(key.section, p < 7    ? QStringLiteral("Week_Config")
                                  : p < 12 ? QStringLiteral("Enable_Config")
                                           : QStringLiteral("Time_Config"));
        }
        // The seconds: ON of slots 1..5, then OFF of slots 1..5.
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(OnSecondBox(n, k), firstSecond + k - 1);
            // The OFF seconds start five places after the ON seconds. For output 18, slots 1 to 5
            // have ON at 811 to 815 and OFF at 816 to 820.
            QCOMPARE(OffSecondBox(n, k), firstSecond + 4 + k);
        }
        QCOMPARE(OffMinuteBox(n, 5), firstCombo + 19);
        QCOMPARE(SlotEnableBox(n, 5), firstBox + 11);
    }

    // --- load and save over the settings file ---

    void saveThenLoadRestoresEveryControl() {
        FakeControls saved;
        // Checks each box whose number is a multiple of 3, as 7 has no factor 3. The raw checks
        // further down depend on this: box 3 is set and box 1 is not.
        for (int i = 1; i <= kScheduleCheckBoxes; ++i) saved.checked[size_t(i)] = (i * 7) % 3 == 0;
        // Texts that are not valid times are included on purpose, since saving and loading must
        // carry them unchanged. Combos 348 and 960 both get entry 6, the non-ASCII one: 348 / 4 =
        // 87 and 960 / 4 = 240, and both leave 6 when divided by 9.
        const QStringList samples = {"7", "99", "ab", "", "23", "5x", "Ωμ", "12:30", QString(300, u'9')};
        // Combos whose number is not a multiple of 4 get a text with their own number, so a value
        // that lands in the wrong control shows up.
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            saved.text[size_t(i)] =
                i % 4 == 0 ? samples[(i / 4) % samples.size()] : QStringLiteral("c%1").arg(i);
        SaveOnce(saved);
        FakeControls loaded;
        // A text that is never saved, so a combo the load skipped cannot pass for a loaded one.
        loaded.text.fill(QStringLiteral("not loaded"));
        {
            const TIniFile ini(Settings());
            LoadSchedule(ini, loaded);
        }
        // An unchecked box looks the same whether it was loaded or skipped, so the number of set
        // calls is compared as well.
        QCOMPARE(loaded.sets, kScheduleKeys);
        for (int i = 1; i <= kScheduleCheckBoxes; ++i)
            QCOMPARE(loaded.checked[size_t(i)], saved.checked[size_t(i)]);
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            QCOMPARE(loaded.text[size_t(i)], saved.text[size_t(i)]);

        // Flags are stored as "-1"/"0"; named keys land in the controls the format gives them.
        const TIniFile ini(Settings());
        // Looks at the raw file text, because a mistake made the same way in saving and loading
        // would cancel out in the round trip above.
        QCOMPARE(ini.ReadString(Settings::kWeek, Settings::WeekDayKey(1, 3), "?"),
                 QStringLiteral("-1"));  // box 3
        QCOMPARE(ini.ReadString(Settings::kWeek, Settings::WeekDayKey(1, 1), "?"), QStringLiteral("0"));
        QCOMPARE(ini.ReadString(Settings::kTime, Settings::OffMinuteKey(18, 2), "?"), saved.text[348]);
        QCOMPARE(ini.ReadString(Settings::kTime, Settings::SecondKey(960), "?"), saved.text[960]);
        QCOMPARE(ini.ReadString(Settings::kEnable, Settings::SlotEnableKey(21, 3), "?"),
                 saved.checked[size_t(SlotEnableBox(21, 3))] ? QStringLiteral("-1") : QStringLiteral("0"));
    }

    void saveWritesSectionsAndKeysInOrder() {
        SaveOnce(FakeControls());
        QFile f(Settings());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Empty lines are dropped, so the indexes below count only section headers and keys.
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kScheduleKeys + 3);
        QCOMPARE(lines[0], QStringLiteral("[Week_Config]"));
        QCOMPARE(lines[1], QStringLiteral("One_Week1=0"));
        // The file groups the keys by section, although the stored order goes output by output.
        // One header and 7 * 32 = 224 weekday keys come first, so the next header is at index 225;
        // with 5 * 32 = 160 enable keys the third is at 225 + 1 + 160 = 386.
        QCOMPARE(lines[225], QStringLiteral("[Enable_Config]"));
        QCOMPARE(lines[386], QStringLiteral("[Time_Config]"));
        QCOMPARE(lines[387], QStringLiteral("One_Time1_A=00"));
        QCOMPARE(lines.last(), QStringLiteral("Second960=00"));
    }

    // Each key reaches the file before the next control is read; a failing write keeps the
    // keys before it and stops the save.
    void saveWritesKeyByKeyAndStopsAtAFailedWrite() {
        const auto& keys = ScheduleKeysInOrder();
        FakeControls controls;
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            controls.text[size_t(i)] = QStringLiteral("v%1").arg(i);
        // Index 700 is 32 * 21 + 28, a time key of output 22. The key before it is a time key too,
        // so the checks at the end can expect a combo text of the form "v" plus number.
        const int failAt = 700;  // position in the stored order
        const QString moved = Settings() + QStringLiteral(".before");
        int position = 0;
        bool written = true;
        // The save reads a control just before writing its key, so at call p the key p - 1 must
        // already be in the file. A new TIniFile looks at the disk each time.
        controls.onRead = [&](int, bool) {
            if (position > 0) {
                const ScheduleKey& prev = keys[size_t(position - 1)];
                const TIniFile probe(Settings());
                const QString want =
                    prev.checkBox ? QStringLiteral("0") : QStringLiteral("v%1").arg(prev.control);
                // Results are collected in a flag that is checked after the save, because a failed
                // QVERIFY inside the lambda would only leave the lambda and the save would go on.
                written = written && probe.ReadString(prev.section, prev.name, "absent") == want;
            }
            // This comes after the probe, which still needs the file in its place. The rename
            // keeps the 700 keys written so far and frees the path for the folder.
            if (position == failAt) {
                // From here on the settings path is a folder: the write of this key fails.
                QVERIFY(QFile::rename(Settings(), moved));
                QVERIFY(QDir().mkdir(Settings()));
            }
            ++position;
        };
        TIniFile ini(Settings());
        QVERIFY_THROWS_EXCEPTION(EIniFileException, SaveSchedule(ini, controls));
        QVERIFY(written);
        // Reads 0 to 700 make 701: the control of the failing key is still read, and none after
        // it.
        QCOMPARE(position, failAt + 1);
        // The renamed file shows what was on disk when the write failed: key 699 is there and key
        // 700 is not.
        const TIniFile before(moved);
        const ScheduleKey& last = keys[failAt - 1];
        QCOMPARE(before.ReadString(last.section, last.name, "absent"),
                 QStringLiteral("v%1").arg(last.control));
        QCOMPARE(before.ReadString(keys[failAt].section, keys[failAt].name, "absent"),
                 QStringLiteral("absent"));
        QDir().rmdir(Settings());
    }

    void saveToAnUnwritablePathFailsAtTheFirstKey() {
        // A folder at the settings path makes the very first write fail.
        QVERIFY(QDir().mkdir(Settings()));
        FakeControls controls;
        int reads = 0;
        controls.onRead = [&](int, bool) { ++reads; };
        TIniFile ini(Settings());
        try {
            SaveSchedule(ini, controls);
            QFAIL("the save did not fail");
        } catch (const EIniFileException& e) {
            QCOMPARE(e.Message, QStringLiteral("Unable to write to %1").arg(Settings()));
        }
        // One control is read, its write throws and the save stops there instead of trying the
        // remaining keys.
        QCOMPARE(reads, 1);
        // The failed write must not leave a file behind inside the folder either.
        QVERIFY(QDir(Settings()).isEmpty());
        QDir().rmdir(Settings());
    }

    void loadWithoutFileGivesDefaultsAndCreatesNothing() {
        FakeControls controls;
        // Both arrays start with the opposite of the defaults, so the checks below prove that the
        // load itself set the defaults.
        controls.checked.fill(true);
        controls.text.fill(QStringLiteral("x"));
        const TIniFile ini(Settings());
        LoadSchedule(ini, controls);
        for (int i = 1; i <= kScheduleCheckBoxes; ++i) QVERIFY(!controls.checked[size_t(i)]);
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            QCOMPARE(controls.text[size_t(i)], QStringLiteral("00"));
        // Neither opening the settings nor loading from them may create the file.
        QVERIFY(!QFile::exists(Settings()));
    }

    void loadConvertsStoredFlags_data() {
        // The rows show that a non-zero number means checked, that zero means unchecked even with
        // a sign, and that True and False are read in different letter cases. Other words are
        // refused with the text in the message.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("result");  // "checked", "unchecked" or the error message
        QTest::newRow("-1") << "-1"
                            << "checked";
        QTest::newRow("1") << "1"
                           << "checked";
        QTest::newRow("2") << "2"
                           << "checked";
        QTest::newRow("True") << "True"
                              << "checked";
        QTest::newRow("TRUE") << "TRUE"
                              << "checked";
        QTest::newRow("true") << "true"
                              << "checked";
        QTest::newRow("0") << "0"
                           << "unchecked";
        QTest::newRow("-0") << "-0"
                            << "unchecked";
        QTest::newRow("False") << "False"
                               << "unchecked";
        QTest::newRow("FALSE") << "FALSE"
                               << "unchecked";
        QTest::newRow("yes") << "yes"
                             << "'yes' is not a valid boolean value";
        QTest::newRow("on") << "on"
                            << "'on' is not a valid boolean value";
        // A key that is present but empty is an error, unlike an absent key, which loads as
        // unchecked.
        QTest::newRow("empty") << ""
                               << "'' is not a valid boolean value";
    }
    void loadConvertsStoredFlags() {
        QFETCH(QString, stored);
        QFETCH(QString, result);
        // Output 20's slot-4 enable flag: the error, if any, comes at its key and not before.
        const QString key = Settings::SlotEnableKey(20, 4);
        const int box = SlotEnableBox(20, 4);
        {
            TIniFile ini(Settings());
            ini.WriteString(Settings::kEnable, key, stored);
            // These two keys lie on either side of the flag in the stored order, at indexes 12 and
            // 1023. After a refused flag the first must have been loaded and the second not.
            ini.WriteString(Settings::kTime, Settings::OnHourKey(1, 1), "07");
            ini.WriteString(Settings::kTime, Settings::OffMinuteKey(32, 5), "59");
        }
        FakeControls controls;
        // The box starts in the state opposite to the expected one, so a load that left it alone
        // would fail the test.
        controls.checked[size_t(box)] = result != "checked";
        const TIniFile ini(Settings());
        if (result == "checked" || result == "unchecked") {
            LoadSchedule(ini, controls);
            QCOMPARE(controls.checked[size_t(box)], result == "checked");
            QCOMPARE(controls.text[1], QStringLiteral("07"));
            QCOMPARE(controls.text[640], QStringLiteral("59"));
            return;
        }
        try {
            LoadSchedule(ini, controls);
            QFAIL("the load accepted the flag");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message, result);
        }
        const auto& keys = ScheduleKeysInOrder();
        // The index of the key equals the number of keys before it. For output 20, slot 4 it is 32
        // * 19 + 6 + 4 = 618, so 618 set calls must have been made when the flag is refused.
        const int position =
            int(std::find_if(keys.begin(), keys.end(), [&](const ScheduleKey& k) { return k.name == key; }) -
                keys.begin());
        QCOMPARE(controls.sets, position);  // every key before it was set, none after
        QCOMPARE(controls.text[1], QStringLiteral("07"));
        QCOMPARE(controls.text[640], QStringLiteral("00"));
    }

    void firstRefusedFlagInStoredOrderEndsTheLoad() {
        {
            TIniFile ini(Settings());
            // Written in reverse, with the key at stored index 1003 before the one at index 0. The
            // error must name "yes", which shows that the load follows the stored order and not
            // the order of writing.
            ini.WriteString(Settings::kEnable, Settings::SlotEnableKey(32, 5), "on");
            ini.WriteString(Settings::kWeek, Settings::WeekDayKey(1, 1), "yes");
        }
        FakeControls controls;
        const TIniFile ini(Settings());
        try {
            LoadSchedule(ini, controls);
            QFAIL("the load accepted the flags");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message, QStringLiteral("'yes' is not a valid boolean value"));
        }
        QCOMPARE(controls.sets, 0);
    }

    void loadSetsTimeTextsUnchanged_data() {
        // A load does not check time texts; a bad one is refused only when a tick converts it. The
        // last two rows show changes made by the settings file: outer blanks are removed and a
        // value is cut to 2047 characters.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one digit") << "7"
                                   << "7";
        QTest::newRow("99") << "99"
                            << "99";
        QTest::newRow("letters") << "ab"
                                 << "ab";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("24:00:00") << "24:00:00"
                                  << "24:00:00";
        QTest::newRow("blanks cut by the file") << " 8 "
                                                << "8";
        QTest::newRow("3000 characters, cut by the file") << QString(3000, u'5') << QString(2047, u'5');
    }
    void loadSetsTimeTextsUnchanged() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        {
            TIniFile ini(Settings());
            // One target is in the output blocks (combo 348) and one in the second keys at the end
            // (combo 960), so both parts of the key order are covered. Combo 347 has no stored key
            // and must show the default.
            ini.WriteString(Settings::kTime, Settings::OffMinuteKey(18, 2), stored);
            ini.WriteString(Settings::kTime, Settings::SecondKey(960), stored);
        }
        FakeControls controls;
        const TIniFile ini(Settings());
        LoadSchedule(ini, controls);
        QCOMPARE(controls.text[348], shown);
        QCOMPARE(controls.text[960], shown);
        QCOMPARE(controls.text[347], QStringLiteral("00"));
    }

    // --- time texts ---

    void timeOfDay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");  // -1: not a time
        QTest::newRow("two digits") << "08:00:00" << 28800;
        QTest::newRow("last second") << "23:59:59" << 86399;
        QTest::newRow("midnight") << "00:00:00" << 0;
        // 7 * 3600 + 5 * 60 + 3 = 25503: fields may have a single digit.
        QTest::newRow("one-digit fields") << "7:5:3" << 25503;
        QTest::newRow("blanks around") << " 8:00:00 " << 28800;
        QTest::newRow("tab around") << "\t17:30:00\t" << 63000;
        // Fields missing at the end count as zero, but a field that is opened by a colon and left
        // empty is refused: "8:00" is a time and "8:00:" is not.
        QTest::newRow("hours and minutes") << "8:00" << 28800;
        QTest::newRow("hours only") << "17" << 61200;
        QTest::newRow("hour 24") << "24:00:00" << -1;
        QTest::newRow("minute 60") << "12:60:00" << -1;
        QTest::newRow("second 60") << "12:00:60" << -1;
        QTest::newRow("hour 99") << "99:00:00" << -1;
        QTest::newRow("letters") << "ab:00:00" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("empty fields") << "::" << -1;
        QTest::newRow("empty hour") << ":00:00" << -1;
        QTest::newRow("empty second") << "8:00:" << -1;
        // Blanks are accepted around the whole text but not next to an inner colon. This matters
        // for slots, whose text is joined from three boxes.
        QTest::newRow("blank inside") << "8 :00:00" << -1;
        QTest::newRow("three digits") << "008:00:00" << -1;
        QTest::newRow("four fields") << "1:2:3:4" << -1;
        QTest::newRow("sign") << "+8:00:00" << -1;
        QTest::newRow("fraction") << "8:00:00.5" << -1;
        QTest::newRow("am/pm") << "8:00:00 AM" << -1;
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٨:00:00") << -1;
        QTest::newRow("3000 digits") << QString(3000, u'1') << -1;
        // Starts with a valid time, so reading just the beginning of the text would wrongly accept
        // it.
        QTest::newRow("3000 characters") << QStringLiteral("08:00:00") + QString(2992, u'0') << -1;
    }
    void timeOfDay() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        if (seconds >= 0) {
            QCOMPARE(TimeOfDaySeconds(text), seconds);
            return;
        }
        try {
            TimeOfDaySeconds(text);
            QFAIL("accepted");
        } catch (const EVariantTypeCastError& e) {
            QCOMPARE(e.Message,
                     QStringLiteral("Could not convert variant of type (String) into type (Date)"));
        }
    }

    void onTimeLaterThanOffTimeContainsNothing() {
        // A window holds the seconds strictly between ON and OFF. When ON is later no second meets
        // both conditions, so 22:00 to 06:00 does not run over midnight, neither at 22:00:01 nor
        // at 01:00.
        for (int now : {0, 3600, 22 * 3600 + 1, 23 * 3600, 86399})
            QVERIFY(!SlotWindowContains(QStringLiteral("22:00:00"), QStringLiteral("06:00:00"), now));
        // With equal times the window is empty, even at that very second.
        QVERIFY(!SlotWindowContains(QStringLiteral("10:00:00"), QStringLiteral("10:00:00"), 36000));
    }

    void offTextIsConvertedOnlyAfterTheOnTime() {
        const QString on = QStringLiteral("08:00:00");
        // At exactly 08:00:00 the ON test already fails, so the bad OFF text is not looked at; one
        // second later it is converted and throws.
        QVERIFY(!SlotWindowContains(on, QStringLiteral("xx"), 8 * 3600));  // now not after ON
        QVERIFY_THROWS_EXCEPTION(EVariantTypeCastError,
                                 SlotWindowContains(on, QStringLiteral("xx"), 8 * 3600 + 1));
        // The ON text is converted whatever the time is, so a bad one throws even at second 0.
        QVERIFY_THROWS_EXCEPTION(EVariantTypeCastError,
                                 SlotWindowContains(QStringLiteral("xx"), QStringLiteral("yy"), 0));
    }

    void calendarHelpers() {
        // Numbering runs from Sunday = 1 to Saturday = 7, unlike QDate::dayOfWeek, which starts
        // with Monday = 1.
        QCOMPARE(WeekDayNumber(kSunday), 1);
        QCOMPARE(WeekDayNumber(kSunday.addDays(1)), 2);
        QCOMPARE(WeekDayNumber(kSaturday), 7);
        // Milliseconds are cut off and not rounded: 08:00:00.999 is still second 28800.
        QCOMPARE(SecondsOfDay(QTime(8, 0, 0, 999)), 28800);
    }

    // --- evaluation ---

    // One output (output 3) with the given weekdays and slots, today Sunday.
    void decision_data() {
        // An output without an enabled slot gets no action at all. Otherwise it gets ON when
        // today's weekday is set and at least one enabled window is open, and OFF in the remaining
        // cases that raise no error.
        QTest::addColumn<QString>("days");           // Sunday .. Saturday
        QTest::addColumn<QStringList>("slotSpecs");  // "k on off" enabled, "k on off -" not enabled
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("action");  // "ON", "OFF" or "" for none
        const QStringList office = {"1 08:00:00 17:00:00"};
        QTest::newRow("no slot enabled")
            << "1111111" << QStringList{"1 08:00:00 17:00:00 -"} << QTime(12, 0) << "";
        QTest::newRow("at ON time") << "1000000" << office << QTime(8, 0, 0) << "OFF";
        // The current time is cut to 08:00:00 before it is compared, so the window is still closed
        // 900 ms after the ON time.
        QTest::newRow("at ON time + 900 ms") << "1000000" << office << QTime(8, 0, 0, 900) << "OFF";
        QTest::newRow("one second after ON") << "1000000" << office << QTime(8, 0, 1) << "ON";
        QTest::newRow("one second before OFF") << "1000000" << office << QTime(16, 59, 59) << "ON";
        QTest::newRow("at OFF time") << "1000000" << office << QTime(17, 0, 0) << "OFF";
        QTest::newRow("before the window") << "1000000" << office << QTime(3, 0) << "OFF";
        QTest::newRow("not today's weekday") << "0111111" << office << QTime(12, 0) << "OFF";
        QTest::newRow("no weekday, no slot") << "0000000" << QStringList{} << QTime(12, 0) << "";
        QTest::newRow("over midnight, evening")
            << "1111111" << QStringList{"1 22:00:00 06:00:00"} << QTime(23, 0) << "OFF";
        QTest::newRow("over midnight, night")
            << "1111111" << QStringList{"1 22:00:00 06:00:00"} << QTime(3, 0) << "OFF";
        QTest::newRow("all 00") << "1111111" << QStringList{"1 00:00:00 00:00:00"} << QTime(12, 0) << "OFF";
        QTest::newRow("all 00 beside an open window")
            << "1111111" << QStringList{"1 00:00:00 00:00:00", "4 11:00:00 13:00:00"} << QTime(12, 0) << "ON";
        QTest::newRow("only slot 3, outside")
            << "1111111" << QStringList{"3 08:00:00 09:00:00"} << QTime(12, 0) << "OFF";
        QTest::newRow("slot 1 inside, slot 2 not")
            << "1000000" << QStringList{"1 11:00:00 13:00:00", "2 14:00:00 15:00:00"} << QTime(12, 0) << "ON";
        QTest::newRow("slot 5 inside, slots 1-4 not")
            << "1000000"
            << QStringList{"1 01:00:00 02:00:00", "2 02:00:00 03:00:00", "3 03:00:00 04:00:00",
                           "4 04:00:00 05:00:00", "5 11:00:00 13:00:00"}
            << QTime(12, 0) << "ON";
        QTest::newRow("open window not enabled")
            << "1000000" << QStringList{"1 11:00:00 13:00:00 -", "2 14:00:00 15:00:00"} << QTime(12, 0)
            << "OFF";
        QTest::newRow("from midnight, first second")
            << "1000000" << QStringList{"1 00:00:00 23:59:59"} << QTime(0, 0, 1) << "ON";
        QTest::newRow("from midnight, at midnight")
            << "1000000" << QStringList{"1 00:00:00 23:59:59"} << QTime(0, 0, 0) << "OFF";
        QTest::newRow("to 23:59:59, last second")
            << "1000000" << QStringList{"1 00:00:00 23:59:59"} << QTime(23, 59, 58) << "ON";
        QTest::newRow("to 23:59:59, at it")
            << "1000000" << QStringList{"1 00:00:00 23:59:59"} << QTime(23, 59, 59) << "OFF";
        // Whole seconds strictly between 10:00:00 and 10:00:01 do not exist, so this slot can
        // never switch the output on. The two-second window of the next row is open for 10:00:01
        // alone.
        QTest::newRow("one-second window")
            << "1000000" << QStringList{"1 10:00:00 10:00:01"} << QTime(10, 0, 0, 500) << "OFF";
        QTest::newRow("two-second window")
            << "1000000" << QStringList{"1 10:00:00 10:00:02"} << QTime(10, 0, 1) << "ON";
        QTest::newRow("one-digit fields")
            << "1000000" << QStringList{"1 7:5:0 8:0:0"} << QTime(7, 30) << "ON";
        QTest::newRow("ON later than OFF")
            << "1000000" << QStringList{"1 17:00:00 08:00:00"} << QTime(12, 0) << "OFF";
        QTest::newRow("bad texts of a disabled slot")
            << "1000000" << QStringList{"1 ab:cd:ef xx:yy:zz -", "2 11:00:00 13:00:00"} << QTime(12, 0)
            << "ON";
        // The weekday is checked before the slot texts are converted, so bad texts on a day that
        // is not set give a plain OFF and no error.
        QTest::newRow("bad texts on another weekday")
            << "0100000" << QStringList{"1 ab:cd:ef xx:yy:zz"} << QTime(12, 0) << "OFF";
        QTest::newRow("bad OFF text before ON")
            << "1000000" << QStringList{"1 13:00:00 xx:yy:zz"} << QTime(12, 0) << "OFF";
    }
    void decision() {
        QFETCH(QString, days);
        QFETCH(QStringList, slotSpecs);
        QFETCH(QTime, now);
        QFETCH(QString, action);
        FakeControls controls;
        controls.SetDays(3, days);
        for (const QString& s : slotSpecs) {
            const QStringList p = s.split(u' ');
            // A fourth part, the "-", marks the slot as not enabled. Slots that are not listed
            // keep the "00" texts and stay disabled.
            controls.SetSlot(3, p[0].toInt(), p.size() < 4, p[1], p[2]);
        }
        // A single moment answers both the read of today's date and the later reads of the time.
        SetClock({QDateTime(kSunday, now)});
        const std::vector<Drive> drives = Tick(controls);
        const std::vector<Drive> expected =
            action.isEmpty() ? std::vector<Drive>{} : std::vector<Drive>{{3, action == "ON"}};
        QCOMPARE(Describe(drives), Describe(expected));
    }

    void slotTimeTexts_data() {
        QTest::addColumn<QString>("onHour");
        QTest::addColumn<QString>("onSecond");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("7") << "7"
                           << "00" << true;
        // Joined with the other boxes this is " 8:00:00", where the blank is at the outer end and
        // is accepted. "8 " in the row further down gives "8 :00:00" with an inner blank and is
        // refused.
        QTest::newRow("blank before the hour") << " 8"
                                               << "00" << true;
        QTest::newRow("blank after the second") << "08"
                                                << "00 " << true;
        QTest::newRow("99") << "99"
                            << "00" << false;
        QTest::newRow("ab") << "ab"
                            << "00" << false;
        QTest::newRow("empty") << ""
                               << "00" << false;
        QTest::newRow("24") << "24"
                            << "00" << false;
        QTest::newRow("blank after the hour") << "8 "
                                              << "00" << false;
        QTest::newRow("3000 characters") << QString(3000, u'1') << "00" << false;
        QTest::newRow("empty slot-2 item in the second") << "08"
                                                         << "" << false;
    }
    // The hour and second texts of an enabled slot as the tick reads them; ON when accepted.
    void slotTimeTexts() {
        QFETCH(QString, onHour);
        QFETCH(QString, onSecond);
        QFETCH(bool, accepted);
        FakeControls controls;
        controls.SetDays(1, "1111111");
        // The window is wide enough that noon lies inside it for each accepted ON text, so "1+"
        // shows that the text was converted and not merely skipped.
        controls.SetSlot(1, 1, true, "00:00:00", "23:00:00");
        controls.text[size_t(OnHourBox(1, 1))] = onHour;
        controls.text[size_t(OnSecondBox(1, 1))] = onSecond;
        SetClock({QDateTime(kSunday, QTime(12, 0))});
        QString error;
        const std::vector<Drive> drives = Tick(controls, &error);
        if (accepted) {
            QCOMPARE(error, QString());
            QCOMPARE(Describe(drives), QStringLiteral("1+"));
        } else {
            QCOMPARE(error, QStringLiteral("Could not convert variant of type (String) into type (Date)"));
            QVERIFY(drives.empty());
        }
    }

    void outputsFollowTheirOwnWeekdays() {
        FakeControls controls;
        controls.SetDays(1, "1000000");
        controls.SetDays(2, "0100000");
        controls.SetSlot(1, 1, true, "11:00:00", "13:00:00");
        controls.SetSlot(2, 1, true, "11:00:00", "13:00:00");
        SetClock({QDateTime(kSunday, QTime(12, 0))});
        // Output 2 is set for Monday only. Its window is open at noon, but on a Sunday it is still
        // switched off rather than left alone.
        QCOMPARE(Describe(Tick(controls)), QStringLiteral("1+ 2-"));
    }

    void everyOutputIsDrivenInOrder() {
        FakeControls controls;
        for (int n = 1; n <= 32; ++n) {
            controls.SetDays(n, "1111111");
            // Odd outputs inside their window, even ones outside; outputs 10 and 20 unused.
            if (n % 10 != 0)
                controls.SetSlot(n, 1 + n % 5, true, n % 2 ? "11:00:00" : "13:00:00", "14:00:00");
        }
        // Even outputs have a window from 13:00 to 14:00, so at noon they are expected to be
        // switched off.
        SetClock({QDateTime(kSunday, QTime(12, 0))});
        const std::vector<Drive> drives = Tick(controls);
        std::vector<Drive> expected;
        // Outputs 10, 20 and 30 have weekdays but no enabled slot, so they must not appear at all;
        // 29 drives remain, in rising order.
        for (int n = 1; n <= 32; ++n)
            if (n % 10 != 0) expected.push_back({n, n % 2 == 1});
        QCOMPARE(Describe(drives), Describe(expected));
    }

    // Today is read once at the start of the tick, the time anew for each evaluated slot.
    void weekdayReadOnceTimeReadPerSlot() {
        FakeControls controls;
        controls.SetDays(1, "0000001");  // Saturday
        controls.SetSlot(1, 1, true, "00:00:00", "00:00:10");
        controls.SetSlot(1, 2, true, "23:00:00", "23:59:59");
        controls.SetDays(2, "1000000");  // Sunday
        controls.SetSlot(2, 1, true, "00:00:00", "00:00:10");
        controls.SetSlot(3, 1, true, "00:00:00", "00:00:10");  // no weekdays: not evaluated
        // The first read fixes today as Saturday; the reads after it give 00:00:03 on Sunday.
        // Output 1 is therefore on by its Saturday flag, with a time that already belongs to the
        // next day.
        SetClock({QDateTime(kSaturday, QTime(23, 59, 59)), QDateTime(kSunday, QTime(0, 0, 3))});
        QCOMPARE(Describe(Tick(controls)), QStringLiteral("1+ 2- 3-"));
        // The second slot reads the time although the first one is already open, so slots are not
        // cut short. Outputs 2 and 3 do not have today set and are switched off without a read.
        QCOMPARE(clock_->reads, 1 + 2);  // today, then output 1's two slots
    }

    void firstBadTextEndsTheTick() {
        FakeControls controls;
        for (int n = 1; n <= 32; ++n) {
            controls.SetDays(n, "1111111");
            controls.SetSlot(n, 1, true, "11:00:00", "13:00:00");
        }
        // Slot 1 of output 5 is open, yet the bad slot 3 keeps the output from being driven: an
        // output's slots are evaluated before its action is called.
        controls.SetSlot(5, 3, true, "ab:00:00", "13:00:00");
        controls.SetSlot(7, 2, true, "ab:00:00", "13:00:00");
        SetClock({QDateTime(kSunday, QTime(12, 0))});
        QString error;
        // Outputs 1 to 4 were driven before the error, and that is not undone; outputs 6 to 32 are
        // not reached in this tick.
        QCOMPARE(Describe(Tick(controls, &error)), QStringLiteral("1+ 2+ 3+ 4+"));
        QCOMPARE(error, QStringLiteral("Could not convert variant of type (String) into type (Date)"));

        // A bad OFF text fails only once now is past the ON time.
        controls.SetSlot(5, 3, true, "13:00:00", "zz");
        // Noon is not after 13:00, so "zz" is not converted and output 5 is on through slot 1. The
        // tick now ends at the bad ON text of output 7.
        QCOMPARE(Describe(Tick(controls, &error)), QStringLiteral("1+ 2+ 3+ 4+ 5+ 6+"));
        controls.SetSlot(5, 3, true, "11:00:00", "zz");
        QCOMPARE(Describe(Tick(controls, &error)), QStringLiteral("1+ 2+ 3+ 4+"));
    }

    void failingChannelActionEndsTheTick() {
        FakeControls controls;
        for (int n = 1; n <= 32; ++n) {
            controls.SetDays(n, "1111111");
            controls.SetSlot(n, 1, true, "11:00:00", "13:00:00");
        }
        SetClock({QDateTime(kSunday, QTime(12, 0))});
        QString error;
        // An exception from the action leaves EvaluateSchedule with its message unchanged. Output
        // 3 is listed because its drive was recorded before the throw, and output 4 is not tried.
        const std::vector<Drive> drives = Tick(controls, &error, [](int n, bool) {
            if (n == 3) throw EFOpenError(QStringLiteral("Cannot open file \"x\". No such file"));
        });
        QCOMPARE(Describe(drives), QStringLiteral("1+ 2+ 3+"));
        QCOMPARE(error, QStringLiteral("Cannot open file \"x\". No such file"));
    }

    void viewsReadTheControlsAsTheyAre() {
        FakeControls controls;
        const TTimerSchedule schedule(controls);
        // Set after the schedule was built, so the views must read the controls at the time of the
        // call. The joined texts come back as they are, with empty and impossible fields included.
        controls.SetSlot(21, 3, false, "7:5:", "ab:99:1");
        QCOMPARE(schedule.Output(21).Slots(3).SwitchOnTime(), QStringLiteral("7:5:"));
        QCOMPARE(schedule.Output(21).Slots(3).SwitchOffTime(), QStringLiteral("ab:99:1"));
        QVERIFY(!schedule.Output(21).AnySlotEnabled());
        // The last slot alone must be enough for AnySlotEnabled, so a loop that ends too early
        // would be noticed.
        controls.checked[size_t(SlotEnableBox(21, 5))] = true;
        controls.checked[size_t(WeekDayBox(21, 7))] = true;
        QVERIFY(schedule.Output(21).AnySlotEnabled());
        QVERIFY(schedule.Output(21).Slots(5).SlotEnabled());
        QVERIFY(schedule.Output(21).WeekDays(7));
        // The neighbouring output must not see the flag, which would happen if the box numbers of
        // two outputs overlapped.
        QVERIFY(!schedule.Output(22).WeekDays(7));
    }
};

// Creates a QCoreApplication only, which is enough because no widgets are used. The moc file is
// included because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(CoreSchedule)
#include "core_schedule.moc"
