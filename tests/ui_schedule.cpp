// The "Timer-Config" window with the main window beside it: its controls and their numbering, the
// load at construction, Save, "Enable Timer"/"Disable Timer" and the scheduler's tick driving the
// main window's channel buttons. The long rows, which wait on the real timer and poll against slow
// stand-in controllers, each run in a child process of this program, all at once, and their rows
// here report the children's results; TARVO_ROW_HERE=1 runs them in this process, as a child does.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QtTest>
#include <bitset>
#include <chrono>
#include <map>
#include <memory>

#include "common/SettingsKeys.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "schedule/Scheduler.h"
#include "schedule/ui/Form6.h"
#include "support/BoxAnswerer.h"
#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/OneCommandController.h"
#include "support/SelfRun.h"
#include "support/UserInput.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");
const QString kNotATime = QStringLiteral("Could not convert variant of type (String) into type (Date)");
const QDate kSunday(2024, 6, 2);
// Short pacing times where the real ones are not the point (core_socket checks them).
constexpr int kGapMs = 50;
constexpr int kWaitMs = 300;
// A controller that never answers is kept apart by the gap alone: long enough that a stand-in
// whose thread a busy machine holds up still reads each text before the next arrives.
constexpr int kSilentGapMs = 250;

constexpr char kRowHere[] = "TARVO_ROW_HERE";
bool RowsHere() { return qEnvironmentVariableIsSet(kRowHere); }
QString KindRow(const char* kind) { return QStringLiteral("32 outputs, %1").arg(QLatin1String(kind)); }
// The long rows as "function:row", "function" for one without rows.
QStringList LongRows() {
    QStringList rows;
    for (const NamedControllerKind& k : kControllerKinds)
        rows << QStringLiteral("tickSwitchingOutputsSendsOneCommandARead:") + KindRow(k.name);
    rows << QStringLiteral("slowControllerNeverGetsTwoTextsClose");
    return rows;
}

}  // namespace

class UiSchedule : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    std::map<QString, std::unique_ptr<SelfRun>> children_;  // by long row
    QStringList clicks_;                                    // "3+" channel 3 ON, "3-" channel 3 OFF
    QDateTime now_;

    QString Folder() const { return fx_->Path(); }
    QByteArray FileBytes() const { return fx_->SettingsBytes(); }

    // The main window and the timer window as start-up makes them, the main window's own timers
    // stopped; with recordClicks the channel buttons record their clicks instead of acting.
    void Make(bool recordClicks = true) {
        CreateForm(Form1);
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        CreateForm(Form6);
        if (!recordClicks) return;
        for (int n = 1; n <= Link::kChannelCount; ++n) {
            Form1->OnButton[size_t(n - 1)]->OnClick = [this, n] { clicks_ << QStringLiteral("%1+").arg(n); };
            Form1->OffButton[size_t(n - 1)]->OnClick = [this, n] { clicks_ << QStringLiteral("%1-").arg(n); };
        }
    }
    void Release() {
        delete Form6;
        Form6 = nullptr;
        delete Form1;
        Form1 = nullptr;
    }
    // The main window connected to a stand-in controller, with short pacing times where the real
    // ones are not the point: the gap, and the answer wait for a controller that never answers.
    static void ConnectTo(const OneCommandController& controller, const ControllerKind& kind) {
        TClientSocket* sock = Form1->ClientSocket1;
        sock->Host = controller.Host();
        sock->Port = controller.Port();
        if (kind.answerMs >= 0)
            sock->SetAnswerTimes(kGapMs, TClientSocket::kAnswerWaitMs);
        else
            sock->SetAnswerTimes(kSilentGapMs, kWaitMs);
        Form1->Channel32->Click();  // hidden from the user: the program sets the count
        QVERIFY(UserPick(Form1->N3));
        QVERIFY(QTest::qWaitFor([] { return Form1->ClientSocket1->Active(); }, 20000));
    }
    // Slot k of output n through its boxes, times as "hh:mm:ss".
    static void SetSlot(int n, int k, bool enabled, const QString& on, const QString& off) {
        const QStringList a = on.split(u':');
        const QStringList b = off.split(u':');
        Form6->CheckBox[size_t(SlotEnableBox(n, k))]->setChecked(enabled);
        Form6->ComboBox[size_t(OnHourBox(n, k))]->setEditText(a.value(0));
        Form6->ComboBox[size_t(OnMinuteBox(n, k))]->setEditText(a.value(1));
        Form6->ComboBox[size_t(OnSecondBox(n, k))]->setEditText(a.value(2));
        Form6->ComboBox[size_t(OffHourBox(n, k))]->setEditText(b.value(0));
        Form6->ComboBox[size_t(OffMinuteBox(n, k))]->setEditText(b.value(1));
        Form6->ComboBox[size_t(OffSecondBox(n, k))]->setEditText(b.value(2));
    }
    static void SetDays(int n, const QString& flags) {  // Sunday .. Saturday
        for (int d = 1; d <= 7; ++d)
            Form6->CheckBox[size_t(WeekDayBox(n, d))]->setChecked(flags[d - 1] == u'1');
    }
    QString Tick() {
        clicks_.clear();
        Guarded(Form6->Timer1->OnTimer);  // as the timer delivers it

        return clicks_.join(u' ');
    }
    // Fills every control with a value of its own, some of them texts that are no time.
    static void FillAll() {
        const QStringList odd = {"7", "99", "ab", "", "24", "5x", "12:60:00", QString(40, u'3')};
        for (int i = 1; i <= kScheduleCheckBoxes; ++i) Form6->CheckBox[size_t(i)]->setChecked(i % 3 != 1);
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            Form6->ComboBox[size_t(i)]->setEditText(
                i % 5 == 0 ? odd[(i / 5) % odd.size()] : QString::number(i % 60).rightJustified(2, u'0'));
    }

    // The functions the arguments pick ("function" or "function:row"); empty when they pick none.
    QStringList Picked() const {
        QStringList picked;
        for (const QString& arg : QCoreApplication::arguments().mid(1))
            if (metaObject()->indexOfSlot(qPrintable(arg.section(u':', 0, 0) + QStringLiteral("()"))) >= 0)
                picked << arg;
        return picked;
    }
    void StartChild(const QString& row) {
        children_[row] =
            std::make_unique<SelfRun>(QStringList{row}, QLatin1String(kRowHere), QStringLiteral("1"));
    }
    // The current long row, as its child ran it.
    void ReportChild() {
        QString row = QLatin1String(QTest::currentTestFunction());
        if (const char* tag = QTest::currentDataTag(); tag && *tag) row += u':' + QLatin1String(tag);
        if (!children_.count(row)) StartChild(row);
        SelfRun& child = *children_[row];
        QVERIFY2(child.Passed(), child.Output().constData());
    }

private slots:
    // The children of the long rows the run picks start first, to run beside the other rows.
    void initTestCase() {
        if (RowsHere()) return;
        const QStringList picked = Picked();
        for (const QString& row : LongRows())
            if (picked.isEmpty() || picked.contains(row) || picked.contains(row.section(u':', 0, 0)))
                StartChild(row);
    }
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        clicks_.clear();
        now_ = QDateTime(kSunday, QTime(12, 0));
        SetScheduleClock([this] { return now_; });
    }
    void cleanup() {
        Release();
        SetScheduleClock({});
        fx_.reset();
    }

    // --- the window ---

    void designValues() {
        Make();
        QCOMPARE(Form6->windowTitle(), QStringLiteral("Timer-Config"));
        QVERIFY(!Form6->isVisible());
        QCOMPARE(Form6->PageControl1->count(), 16);
        QCOMPARE(Form6->PageControl2->count(), 16);
        for (int n = 1; n <= 32; ++n) {
            TPageControl* pc = n <= 16 ? Form6->PageControl1 : Form6->PageControl2;
            const int index = pc->indexOf(Form6->TabSheet[size_t(n)]);
            QCOMPARE(index, (n - 1) % 16);
            QCOMPARE(pc->tabText(index), QStringLiteral("Output%1").arg(n));
        }
        QCOMPARE(Form6->PageControl1->currentIndex(), 0);   // "Output1"
        QCOMPARE(Form6->PageControl2->currentIndex(), 15);  // "Output32"
        QCOMPARE(Form6->Button1->text(), QStringLiteral("Enable Timer"));
        QCOMPARE(Form6->Button2->text(), QStringLiteral("Disable Timer"));
        QCOMPARE(Form6->Button3->text(), QStringLiteral("Save"));
        QCOMPARE(Form6->Timer1->Interval(), 2000);
        QVERIFY(!Form6->Timer1->Enabled());
        for (int i = 1; i <= kScheduleCheckBoxes; ++i) {
            QVERIFY(!Form6->CheckBox[size_t(i)]->isChecked());
            QVERIFY(!Form6->CheckBox[size_t(i)]->isTristate());
        }
        for (int i = 1; i <= kScheduleComboBoxes; ++i) {
            TComboBox* box = Form6->ComboBox[size_t(i)];
            QVERIFY(box->isEditable());
            QCOMPARE(box->currentText(), QStringLiteral("00"));
        }
    }

    // Where each numbered control of outputs 1, 18, 21 and 32 sits: its page, row and column.
    void controlNumbering_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("1") << 1;
        QTest::newRow("18") << 18;
        QTest::newRow("21") << 21;
        QTest::newRow("32") << 32;
    }
    void controlNumbering() {
        QFETCH(int, n);
        Make();
        QWidget* page = Form6->TabSheet[size_t(n)];
        const QStringList days = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};
        int lastX = -1;
        for (int d = 1; d <= 7; ++d) {
            TCheckBox* box = Form6->CheckBox[size_t(12 * (n - 1) + d)];
            QCOMPARE(box->parentWidget(), page);
            QCOMPARE(box->text(), days[d - 1]);
            QVERIFY(box->x() > lastX);
            lastX = box->x();
        }
        int lastY = Form6->CheckBox[size_t(12 * (n - 1) + 1)]->y();
        for (int k = 1; k <= 5; ++k) {
            TCheckBox* enable = Form6->CheckBox[size_t(12 * (n - 1) + 7 + k)];
            QCOMPARE(enable->text(), QStringLiteral("Enable"));
            QCOMPARE(enable->parentWidget(), page);
            // Left to right: ON hour, ON minute, ON second, OFF hour, OFF minute, OFF second.
            const int row[6] = {20 * (n - 1) + 4 * (k - 1) + 1, 20 * (n - 1) + 4 * (k - 1) + 2,
                                640 + 10 * (n - 1) + k,         20 * (n - 1) + 4 * (k - 1) + 3,
                                20 * (n - 1) + 4 * (k - 1) + 4, 645 + 10 * (n - 1) + k};
            const int y = Form6->ComboBox[size_t(row[0])]->y();
            QVERIFY(y > lastY);
            lastY = y;
            lastX = -1;
            for (int c = 0; c < 6; ++c) {
                TComboBox* box = Form6->ComboBox[size_t(row[c])];
                QCOMPARE(box->parentWidget(), page);
                QCOMPARE(box->y(), y);
                QVERIFY(box->x() > lastX);
                lastX = box->x();
                const bool hour = c == 0 || c == 3;
                QCOMPARE(box->count(), hour ? (c == 0 && k == 2 ? 25 : 24) : 60);
                QCOMPARE(box->itemText(0), QStringLiteral("00"));
                QCOMPARE(box->itemText(hour ? 23 : 59), hour ? QStringLiteral("23") : QStringLiteral("59"));
            }
            QVERIFY(enable->x() > lastX);
        }
        // Labels: row k's caption and the "S--------" between the ON second and the OFF hour.
        QCOMPARE(Form6->Label[size_t(26 * (n - 1) + 1)]->text(), QStringLiteral("Week Enable:"));
        QCOMPARE(Form6->Label[size_t(26 * (n - 1) + 5 * 2 + 2)]->text(), QStringLiteral("ON Time-3:"));
        QCOMPARE(Form6->Label[size_t(26 * (n - 1) + 4)]->text(), QStringLiteral("S--------"));
        QCOMPARE(Form6->Label[size_t(837 + 10 * (n - 1) + 5)]->text(), QStringLiteral("S"));
        QCOMPARE(Form6->Label[size_t(26 * (n - 1) + 1)]->parentWidget(), page);
    }

    void emptyItemOfTheSlot2OnHour() {
        Make();
        TComboBox* box = Form6->ComboBox[size_t(OnHourBox(7, 2))];
        QCOMPARE(box->itemText(24), QString());
        box->setCurrentIndex(24);
        QCOMPARE(box->currentText(), QString());
        QVERIFY(UserClick(Form6->Button3));
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::OnHourKey(7, 2)), QString());
        Release();
        Make();
        QCOMPARE(Form6->ComboBox[size_t(OnHourBox(7, 2))]->currentText(), QString());
    }

    // What the user types stays as typed: no padding, no completion, no item added to any list.
    void typedTextsStayAsTyped() {
        Make();
        Form6->show();
        QApplication::setActiveWindow(Form6);
        int i = 0;
        for (const QString& typed :
             {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("ab"), QStringLiteral("123")}) {
            TComboBox* box = Form6->ComboBox[size_t(OnMinuteBox(1, 1 + i++ % 2))];
            box->setFocus();
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), typed);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            QCOMPARE(box->currentText(), typed);
            QCOMPARE(box->count(), 60);
            QCOMPARE(Form6->ComboBox[size_t(OnMinuteBox(1, 2))]->count(), 60);
        }
    }

    // --- the load ---

    void loadWithoutSettingsFile() {
        Make();
        for (int i = 1; i <= kScheduleCheckBoxes; ++i) QVERIFY(!Form6->CheckBox[size_t(i)]->isChecked());
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            QCOMPARE(Form6->ComboBox[size_t(i)]->currentText(), QStringLiteral("00"));
    }

    void saveThenFreshLoadGivesEveryControlBack() {
        Make();
        FillAll();
        QVERIFY(UserClick(Form6->Button1));
        Form6->show();
        QVERIFY(UserClick(Form6->Button3));
        QVERIFY(!Form6->isVisible());
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey),
                 QStringLiteral("Enable"));  // Save leaves it alone
        std::vector<bool> checked;
        QStringList texts;
        for (int i = 1; i <= kScheduleCheckBoxes; ++i)
            checked.push_back(Form6->CheckBox[size_t(i)]->isChecked());
        for (int i = 1; i <= kScheduleComboBoxes; ++i) texts << Form6->ComboBox[size_t(i)]->currentText();
        Release();
        Make();
        QVERIFY(!Form6->Timer1->Enabled());  // the stored "Enable" is not applied
        for (int i = 1; i <= kScheduleCheckBoxes; ++i)
            QCOMPARE(Form6->CheckBox[size_t(i)]->isChecked(), checked[size_t(i - 1)]);
        for (int i = 1; i <= kScheduleComboBoxes; ++i)
            QCOMPARE(Form6->ComboBox[size_t(i)]->currentText(), texts[i - 1]);
        // Two saves in a row without edits leave the same file.
        QFile file(SettingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();
        file.close();
        QVERIFY(UserClick(Form6->Button3));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), first);
        QVERIFY(fx_->reports.isEmpty());
    }

    void loadConvertsFlagsOrEndsConstruction_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("result");  // "checked", "unchecked" or the error message
        QTest::newRow("yes") << "yes"
                             << "'yes' is not a valid boolean value";
        QTest::newRow("empty") << ""
                               << "'' is not a valid boolean value";
        QTest::newRow("on") << "on"
                            << "'on' is not a valid boolean value";
        QTest::newRow("2") << "2"
                           << "checked";
        QTest::newRow("-0") << "-0"
                            << "unchecked";
        QTest::newRow("TRUE") << "TRUE"
                              << "checked";
    }
    void loadConvertsFlagsOrEndsConstruction() {
        QFETCH(QString, stored);
        QFETCH(QString, result);
        {
            TIniFile ini(SettingsPath());
            ini.WriteString(Settings::kWeek, Settings::WeekDayKey(18, 4), stored);
        }
        if (result == "checked" || result == "unchecked") {
            Make();
            QCOMPARE(Form6->CheckBox[size_t(WeekDayBox(18, 4))]->isChecked(), result == "checked");
            return;
        }
        CreateForm(Form1);
        const QByteArray before = [] {
            QFile f(SettingsPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        try {
            CreateForm(Form6);
            QFAIL("the window was created");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message, result);
        }
        QCOMPARE(Form6, nullptr);
        QFile f(SettingsPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);  // the load writes nothing
    }

    void firstRefusedFlagInStoredOrderIsReported() {
        {
            TIniFile ini(SettingsPath());
            ini.WriteString(Settings::kEnable, Settings::SlotEnableKey(32, 5), "on");
            ini.WriteString(Settings::kWeek, Settings::WeekDayKey(1, 1), "yes");
        }
        CreateForm(Form1);
        try {
            CreateForm(Form6);
            QFAIL("the window was created");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message, QStringLiteral("'yes' is not a valid boolean value"));
        }
    }

    void loadShowsTimeTextsUnchanged_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7") << "7"
                           << "7";
        QTest::newRow("99") << "99"
                            << "99";
        QTest::newRow("ab") << "ab"
                            << "ab";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("24:00:00") << "24:00:00"
                                  << "24:00:00";
        QTest::newRow("12:60:00") << "12:60:00"
                                  << "12:60:00";
        QTest::newRow("blanks, cut by the file") << " 8:00:00 "
                                                 << "8:00:00";
        QTest::newRow("3000 characters, cut by the file") << QString(3000, u'4') << QString(2047, u'4');
    }
    void loadShowsTimeTextsUnchanged() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        {
            TIniFile ini(SettingsPath());
            ini.WriteString(Settings::kTime, Settings::OffMinuteKey(18, 2), stored);
            ini.WriteString(Settings::kTime, Settings::SecondKey(960), stored);
            ini.WriteString(Settings::kTime, Settings::OnHourKey(21, 5), stored);
        }
        Make();
        QCOMPARE(Form6->ComboBox[348]->currentText(), shown);
        QCOMPARE(Form6->ComboBox[960]->currentText(), shown);
        QCOMPARE(Form6->ComboBox[size_t(OnHourBox(21, 5))]->currentText(), shown);
        QCOMPARE(Form6->ComboBox[347]->currentText(), QStringLiteral("00"));
    }

    // --- Save ---

    // The file cannot be written: a folder stands in its place, or it is read-only and already
    // holds every value the Save writes. The Save fails, the window stays, the file is unchanged.
    void saveFailsOnAnUnwritableFile_data() {
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("folder in its place") << false;
        QTest::newRow("read-only file") << true;
    }
    void saveFailsOnAnUnwritableFile() {
        QFETCH(bool, readOnlyFile);
        Make();
        FillAll();
        QByteArray before;
        if (readOnlyFile) {
            QVERIFY(UserClick(Form6->Button3));
            QVERIFY(::chmod(QFile::encodeName(SettingsPath()).constData(), 0444) == 0);
            before = FileBytes();
        } else {
            QFile::remove(SettingsPath());
            QVERIFY(QDir().mkdir(SettingsPath()));
        }
        Form6->show();
        QTest::mouseClick(Form6->Button3, Qt::LeftButton);
        QCOMPARE(fx_->reports, QStringList{QStringLiteral("Unable to write to %1.").arg(SettingsPath())});
        QVERIFY(Form6->isVisible());
        if (readOnlyFile) {
            QCOMPARE(FileBytes(), before);
            QVERIFY(::chmod(QFile::encodeName(SettingsPath()).constData(), 0644) == 0);
        } else {
            QVERIFY(QDir(SettingsPath()).isEmpty());
            QVERIFY(QDir().rmdir(SettingsPath()));
        }
        // Once the file can be written, Save goes through and hides the window.
        QTest::mouseClick(Form6->Button3, Qt::LeftButton);
        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY(!Form6->isVisible());
        QCOMPARE(fx_->Stored(Settings::kWeek, Settings::WeekDayKey(1, 1)), QStringLiteral("0"));
        QCOMPARE(fx_->Stored(Settings::kWeek, Settings::WeekDayKey(1, 2)), QStringLiteral("-1"));
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::SecondKey(960)), Form6->ComboBox[960]->currentText());
    }

    void saveKeepsOtherKeysAndTheScheduler() {
        {
            TIniFile ini(SettingsPath());
            ini.WriteString(Settings::kNetwork, Settings::kIpKey, "10.1.2.3");
            ini.WriteString(Settings::kTime, Settings::kTimerOnKey, "Disable");
        }
        Make();
        Form6->Timer1->SetEnabled(true);
        Form1->StatusBar1->SetPanelText(3, QStringLiteral("Timer ON"));
        Form6->show();
        QVERIFY(UserClick(Form6->Button3));
        QVERIFY(Form6->Timer1->Enabled());
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer ON"));
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey), QStringLiteral("Disable"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kIpKey), QStringLiteral("10.1.2.3"));
        // 16-channel mode hides the lower page; its outputs are saved all the same.
        Form1->Channel16->Click();  // hidden from the user: the program sets the count
        QVERIFY(Form6->PageControl2->isHidden());
        Form6->ComboBox[960]->setEditText(QStringLiteral("42"));
        QVERIFY(UserClick(Form6->Button3));
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::SecondKey(960)), QStringLiteral("42"));
        QVERIFY(fx_->reports.isEmpty());
    }

    // --- scheduler switch ---

    void enableAndDisable() {
        Make();
        QCOMPARE(Form1->StatusBar1->PanelText(3), QString());
        QTest::mouseClick(Form6->Button2, Qt::LeftButton);  // while off
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey), QStringLiteral("Disable"));
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer OFF"));
        QVERIFY(!Form6->Timer1->Enabled());
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey), QStringLiteral("Enable"));
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer ON"));
        QVERIFY(Form6->Timer1->Enabled());
        Form6->hide();  // closing the window does not stop the scheduler
        QVERIFY(Form6->Timer1->Enabled());
        QTest::mouseClick(Form6->Button2, Qt::LeftButton);
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey), QStringLiteral("Disable"));
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer OFF"));
        QVERIFY(!Form6->Timer1->Enabled());
        QVERIFY(fx_->reports.isEmpty());
    }

    // "Enable Timer" on a running scheduler does not restart its rhythm: the scheduler still ticks
    // no later than a timer of the same interval started just after the first click (timers fall
    // due in the order of their due times, however late the event loop gets to them); a restart at
    // the second click would put its tick after that timer's.
    void enableDoesNotRestartARunningTimer() {
        Make();
        Form6->Timer1->SetInterval(1000);
        int ticks = 0;
        int ticksWhenSameTicked = -1;
        Form6->Timer1->OnTimer = [&] { ++ticks; };
        QTimer same;
        same.setInterval(1000);
        connect(&same, &QTimer::timeout, this, [&] {
            if (ticksWhenSameTicked < 0) ticksWhenSameTicked = ticks;
        });
        QVERIFY(UserClick(Form6->Button1));
        same.start();
        QTest::qWait(500);
        QVERIFY(UserClick(Form6->Button1));
        QVERIFY(Form6->Timer1->Enabled());
        QTRY_VERIFY_WITH_TIMEOUT(ticksWhenSameTicked >= 0, 5000);
        QCOMPARE(ticksWhenSameTicked, 1);
        QCOMPARE(fx_->Stored(Settings::kTime, Settings::kTimerOnKey), QStringLiteral("Enable"));
        QVERIFY(fx_->reports.isEmpty());
    }

    // The file cannot be written: a folder in its place, or a read-only file that already holds
    // the value the click writes. Neither button changes the scheduler; the file is unchanged.
    void switchWithUnwritableSettings_data() {
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("folder in its place") << false;
        QTest::newRow("read-only file") << true;
    }
    void switchWithUnwritableSettings() {
        QFETCH(bool, readOnlyFile);
        Make();
        QByteArray before;
        QFile::remove(SettingsPath());
        if (readOnlyFile) {
            QVERIFY(fx_->WriteSettings("[Time_Config]\r\nTimer_ON=Enable\r\n"));
            QVERIFY(::chmod(QFile::encodeName(SettingsPath()).constData(), 0444) == 0);
            before = FileBytes();
        } else {
            QVERIFY(QDir().mkdir(SettingsPath()));
        }
        const QString message = QStringLiteral("Unable to write to %1.").arg(SettingsPath());
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
        QCOMPARE(fx_->reports, QStringList{message});
        QVERIFY(!Form6->Timer1->Enabled());
        QCOMPARE(Form1->StatusBar1->PanelText(3), QString());
        // Running, and the file cannot be written: "Disable Timer" does not stop it.
        Form6->Timer1->SetEnabled(true);
        Form1->StatusBar1->SetPanelText(3, QStringLiteral("Timer ON"));
        QTest::mouseClick(Form6->Button2, Qt::LeftButton);
        QCOMPARE(fx_->reports, (QStringList{message, message}));
        QVERIFY(Form6->Timer1->Enabled());
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer ON"));
        if (readOnlyFile)
            QCOMPARE(FileBytes(), before);
        else
            QVERIFY(QDir(SettingsPath()).isEmpty());
    }

    // --- the tick ---

    void tickAtTheSecondBoundaries_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("clicks");
        QTest::newRow("08:00:00") << QTime(8, 0, 0) << "1-";
        QTest::newRow("08:00:00.900") << QTime(8, 0, 0, 900) << "1-";
        QTest::newRow("08:00:01") << QTime(8, 0, 1) << "1+";
        QTest::newRow("16:59:59") << QTime(16, 59, 59) << "1+";
        QTest::newRow("17:00:00") << QTime(17, 0, 0) << "1-";
    }
    void tickAtTheSecondBoundaries() {
        QFETCH(QTime, time);
        QFETCH(QString, clicks);
        Make();
        SetDays(1, "1000000");
        SetSlot(1, 1, true, "08:00:00", "17:00:00");
        now_ = QDateTime(kSunday, time);
        QCOMPARE(Tick(), clicks);
        now_ = QDateTime(kSunday.addDays(1), time);  // Monday: not among the weekdays
        QCOMPARE(Tick(), QStringLiteral("1-"));
        QVERIFY(fx_->reports.isEmpty());
    }

    void tickSendsNothingWithoutEnabledSlots() {
        Make();
        for (int n = 1; n <= 32; ++n) SetDays(n, "1111111");
        SetSlot(4, 1, false, "00:00:00", "23:59:59");
        QCOMPARE(Tick(), QString());
    }

    // 16-channel mode: outputs 17-32 are evaluated from the hidden page and drive their channels.
    void sixteenChannelModeDrivesOutputs17To32() {
        Make();
        Form1->Channel16->Click();  // hidden from the user: the program sets the count
        QVERIFY(Form6->PageControl2->isHidden());
        SetDays(20, "1111111");
        SetSlot(20, 4, true, "11:00:00", "13:00:00");
        SetDays(25, "1111111");
        SetSlot(25, 1, true, "13:00:00", "14:00:00");
        SetSlot(32, 5, true, "11:00:00", "13:00:00");  // no weekdays
        QCOMPARE(Tick(), QStringLiteral("20+ 25- 32-"));
    }

    // The first error ends the tick: earlier outputs are driven, later ones are not; the report
    // comes through the error guard and the scheduler keeps running.
    void firstErrorEndsTheTick() {
        Make();
        QVERIFY(UserClick(Form6->Button1));
        for (int n = 1; n <= 5; ++n) {
            SetDays(n, "1111111");
            SetSlot(n, 1, true, "11:00:00", "13:00:00");
        }
        Form6->ComboBox[size_t(OnMinuteBox(3, 1))]->setEditText(QStringLiteral("ab"));
        QCOMPARE(Tick(), QStringLiteral("1+ 2+"));
        QCOMPARE(fx_->reports, QStringList{kNotATime});  // ends in ")": no full stop
        QVERIFY(Form6->Timer1->Enabled());
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer ON"));
        // Repaired between ticks: the next tick goes through.
        Form6->ComboBox[size_t(OnMinuteBox(3, 1))]->setEditText(QStringLiteral("00"));
        QCOMPARE(Tick(), QStringLiteral("1+ 2+ 3+ 4+ 5+"));
        // A failing channel action ends the tick after its own click.
        Form1->OnButton[1]->OnClick = [this] {
            clicks_ << QStringLiteral("2+");
            throw EFOpenError(QStringLiteral("Cannot open file \"x.png\". No such file or directory"));
        };
        QCOMPARE(Tick(), QStringLiteral("1+ 2+"));
        QCOMPARE(fx_->reports.last(),
                 QStringLiteral("Cannot open file \"x.png\". No such file or directory."));
    }

    // The real channel actions: the ON command goes out over the LAN link and the ON picture is
    // shown; with the ON picture missing the command still goes out, the tick ends there.
    void tickDrivesTheMainWindowsChannelActions() {
        FakeController controller;
        Make(false);
        QVERIFY(Form1->LAN1->Checked());
        Form1->ClientSocket1->Host = controller.Host();
        Form1->ClientSocket1->Port = controller.Port();
        Form1->ClientSocket1->SetAnswerTimes(kGapMs, kWaitMs);  // the stand-in answers nothing
        QVERIFY(UserPick(Form1->N3));
        QVERIFY(controller.WaitForConnection());
        QVERIFY(QTest::qWaitFor([] { return Form1->ClientSocket1->Active(); }, 5000));
        for (int n : {2, 3, 4}) {
            SetDays(n, "1111111");
            SetSlot(n, 1, true, "11:00:00", n == 2 ? "11:30:00" : "13:00:00");
        }
        Tick();
        QVERIFY(fx_->reports.isEmpty());
        QVERIFY(controller.WaitForReceivedText("RELAY-SET-255,2,0RELAY-SET-255,3,1RELAY-SET-255,4,1"));
        QCOMPARE(Form1->ChannelImage[1]->PictureFile(), Folder() + kOff);
        QCOMPARE(Form1->ChannelImage[2]->PictureFile(), Folder() + kOn);

        controller.ClearReceived();
        QVERIFY(QFile::remove(Folder() + kOn));
        Tick();
        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY2(fx_->reports[0].startsWith(QStringLiteral("Cannot open file")), qPrintable(fx_->reports[0]));
        QVERIFY(controller.WaitForReceivedText("RELAY-SET-255,2,0RELAY-SET-255,3,1"));
        QTest::qWait(100);
        QCOMPARE(controller.ReceivedText(), QStringLiteral("RELAY-SET-255,2,0RELAY-SET-255,3,1"));
    }

    // The scheduler at its own pace (a tick every 2 s, each clicking every scheduled output) beside
    // the poll (every 3 s), against a controller that takes what one read gives it as one
    // command: every text comes in a read of its own, the first tick's commands in output order,
    // and the controller has every output at its scheduled state (odd outputs ON, even ones OFF,
    // from ALL ON) within 20 s of enabling, 40 s where it answers in a second; the lamps show the
    // controller's outputs.
    void tickSwitchingOutputsSendsOneCommandARead_data() {
        QTest::addColumn<int>("outputs");
        QTest::addColumn<ControllerKind>("kind");
        for (const NamedControllerKind& k : kControllerKinds)
            QTest::newRow(qPrintable(KindRow(k.name))) << 32 << k.kind;
    }
    void tickSwitchingOutputsSendsOneCommandARead() {
        if (!RowsHere()) return ReportChild();
        QFETCH(int, outputs);
        QFETCH(ControllerKind, kind);
        OneCommandController controller(kind);
        QVERIFY(controller.Ok());
        Make(false);
        ConnectTo(controller, kind);
        if (QTest::currentTestFailed()) return;
        const QString allOn = QStringLiteral("RELAY-SET_ALL-255,255,255,255,255");
        QVERIFY(UserClick(Form1->Button65));
        QVERIFY(controller.WaitForText(allOn, 20000));
        std::bitset<32> scheduled;
        scheduled.set();
        QStringList firstTick{allOn};
        for (int n = 1; n <= outputs; ++n) {
            const bool on = n % 2 == 1;
            SetDays(n, "1111111");
            SetSlot(n, 1, true, on ? "11:00:00" : "13:00:00", on ? "13:00:00" : "14:00:00");
            scheduled.set(std::size_t(n - 1), on);
            firstTick << QStringLiteral("RELAY-SET-255,%1,%2").arg(n).arg(on ? 1 : 0);
        }

        QElapsedTimer t;
        t.start();
        QVERIFY(UserClick(Form6->Button1));  // Enable Timer
        Form1->Timer2->SetEnabled(true);
        const qint64 limit = kind.answerMs >= 1000 ? 40000 : 20000;
        const bool reached =
            QTest::qWaitFor([&] { return controller.Outputs() == scheduled; }, int(limit) + 20000);
        const qint64 took = t.elapsed();
        QVERIFY(UserClick(Form6->Button2));  // Disable Timer
        Form1->Timer2->SetEnabled(false);
        const QStringList reads = controller.Reads();
        QVERIFY2(reached, qPrintable(reads.join(u'|')));
        QVERIFY2(took <= limit, qPrintable(QStringLiteral("%1 ms").arg(took)));
        // One text a read; the commands of the first tick in output order, the poll's queries
        // perhaps among them.
        const QStringList known = firstTick + QStringList{"RELAY-GET_INPUT-255", "RELAY-STATE-255"};
        for (const QString& read : reads) QVERIFY2(known.contains(read), qPrintable(read));
        QStringList commands;
        for (const QString& read : reads)
            if (read.startsWith(QLatin1String("RELAY-SET")) && commands.size() < firstTick.size())
                commands << read;
        QCOMPARE(commands, firstTick);
        for (int n = 1; n <= Link::kChannelCount; ++n)
            QCOMPARE(Form1->ChannelImage[std::size_t(n - 1)]->PictureFile().endsWith(
                         scheduled[std::size_t(n - 1)] ? QLatin1String("/light_50pix.png")
                                                       : QLatin1String("/off_light_50pix.png")),
                     true);
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that answers each text in 2.9 s, slower than the poll: its late answer to the
    // text before never lets the next one go early, so no two texts reach it within 100 ms
    // however the timer's commands and the polls pile up; each comes in a read of its own.
    void slowControllerNeverGetsTwoTextsClose() {
        if (!RowsHere()) return ReportChild();
        using namespace std::chrono_literals;
        OneCommandController controller(kAnswersIn2900Ms);
        QVERIFY(controller.Ok());
        Make(false);
        ConnectTo(controller, kAnswersIn2900Ms);
        if (QTest::currentTestFailed()) return;
        for (int n = 1; n <= Link::kChannelCount; ++n) {
            SetDays(n, "1111111");
            SetSlot(n, 1, true, "11:00:00", "13:00:00");
        }
        Form1->Timer2->SetEnabled(true);
        QVERIFY(UserClick(Form6->Button1));  // Enable Timer
        QVERIFY(controller.WaitForReads(6, 60000));
        QVERIFY(UserClick(Form6->Button2));
        Form1->Timer2->SetEnabled(false);
        const QStringList reads = controller.Reads();
        const auto times = controller.ReadTimes();
        for (const QString& read : reads)
            QVERIFY2(read == QLatin1String("RELAY-GET_INPUT-255") ||
                         read == QLatin1String("RELAY-STATE-255") ||
                         QRegularExpression(QStringLiteral("^RELAY-SET-255,\\d+,1$")).match(read).hasMatch(),
                     qPrintable(reads.join(u'|')));
        for (qsizetype i = 1; i < times.size(); ++i) {
            const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]);
            QVERIFY2(apart >= 100ms, qPrintable(QStringLiteral("read %1 %2 ms after the one before: %3")
                                                    .arg(i + 1)
                                                    .arg(apart.count())
                                                    .arg(reads.join(u'|'))));
        }
        QVERIFY(fx_->reports.isEmpty());
    }

    // An error that recurs at every tick while its report is on screen shows one box, not a
    // stack of them, and the box does not hold up the ticks.
    void recurringTickErrorShowsOneBox() {
        Make();
        SetDays(1, "1111111");
        SetSlot(1, 1, true, "xx:00:00", "13:00:00");
        InstallMessageBoxReporter();
        int boxes = -1;
        int closed = 0;
        BoxAnswerer answerer([&](QMessageBox* box) {
            if (boxes < 0) {
                for (int i = 0; i < 3; ++i) Guarded(Form6->Timer1->OnTimer);  // ticks falling due meanwhile
                boxes = VisibleMessageBoxes();
            }
            PressOk(box);
            ++closed;
        });
        Guarded(Form6->Timer1->OnTimer);  // returns at once; the box opens from the event loop
        QCOMPARE(VisibleMessageBoxes(), 0);
        QTRY_COMPARE(closed, 1);
        QTest::qWait(200);
        answerer.Stop();
        fx_->CaptureReports();
        QCOMPARE(boxes, 1);
        QCOMPARE(closed, 1);
        QCOMPARE(answerer.MostBoxes(), 1);
    }
};

QTEST_MAIN(UiSchedule)
#include "ui_schedule.moc"
