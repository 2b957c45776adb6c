/*
 * Builds the timer window, 32 tab pages of numbered controls, and keeps the schedule in those
 * controls alone. The load, the save and the timer's tick reach them through one Controls6
 * adapter, so the pages must be complete before the load runs. Two buttons start and stop the tick
 * and store that state; the third saves the schedule and closes the window.
 */
#include "schedule/ui/Form6.h"

#include <QFont>
#include <memory>

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "platform/IniFile.h"
#include "schedule/Scheduler.h"

TForm6* Form6 = nullptr;

// The controls by number, for the load, the save and the scheduler.
class TForm6::Controls6 : public ScheduleControls {
public:
    explicit Controls6(TForm6& form) : f_(form) {}
    // The index is not checked: check boxes run from 1 to 384, combo boxes from 1 to 960, and
    // entry 0 of each array stays null.
    bool Checked(int i) const override { return f_.CheckBox[size_t(i)]->isChecked(); }
    void SetChecked(int i, bool on) override { f_.CheckBox[size_t(i)]->setChecked(on); }
    QString Text(int i) const override { return f_.ComboBox[size_t(i)]->currentText(); }
    void SetText(int i, const QString& text) override {
        TComboBox* box = f_.ComboBox[size_t(i)];
        if (box->currentText() != text) box->setEditText(text);  // laying out a text is not free
    }

private:
    TForm6& f_;
};

namespace {

QStringList TwoDigitItems(int count) {
    QStringList items;
    // One place more than count, so that the empty item for slot 2 can be appended without a new
    // allocation.
    items.reserve(count + 1);
    // Two places filled with zeros: 7 becomes "07", the form of the load's default "00".
    for (int i = 0; i < count; ++i) items.append(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    return items;
}

// One item list per kind, shared by the boxes.
struct Shared {
    // The lists are const, so no box can change the items that the others show.
    std::shared_ptr<const QStringList> hours;
    std::shared_ptr<const QStringList> hoursWithEmpty;  // the slot-2 ON hour lists one empty item after "23"
    std::shared_ptr<const QStringList> sixty;
};

TLabel* NewLabel(const QString& text, QWidget* page, int x, int y, int w) {
    auto* label = new TLabel(text, page);
    label->setGeometry(x, y, w, 17);
    return label;
}

TComboBox* NewTimeBox(const std::shared_ptr<const QStringList>& items, QWidget* page, int x, int y) {
    auto* box = new TComboBox(page);
    box->SetItems(items);
    // Item 0 is "00", the load's default too, so for a key that falls back to it SetText finds the
    // text in place and skips the layout.
    box->setCurrentIndex(0);
    box->setGeometry(x, y, 41, 21);
    return box;
}

}  // namespace

// Puts output n's controls on its page and enters each in the form's arrays under its schedule
// number. The page is their Qt parent and deletes them; the arrays just point to them.
static void BuildPage(TForm6& f, TTabSheet* page, int n, const Shared& lists) {
    static const char* const days[kScheduleWeekDays] = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};
    // A page takes 26 labels from this range, one for the weekdays and five per slot: page 1 has 1
    // to 26, page 2 has 27 to 52, and page 32 ends at 832.
    const int labelBase = 26 * (n - 1);

    f.Label[size_t(labelBase + 1)] = NewLabel(QStringLiteral("Week Enable:"), page, 12, 12, 84);
    for (int d = 1; d <= kScheduleWeekDays; ++d) {
        auto* box = new TCheckBox(QString::fromLatin1(days[d - 1]), page);
        box->setGeometry(100 + 58 * (d - 1), 12, 54, 17);  // wide enough for the captions here
        f.CheckBox[size_t(WeekDayBox(n, d))] = box;
    }

    for (int k = 1; k <= kScheduleSlots; ++k) {
        const int y = 48 + 40 * (k - 1);
        const int rowBase = labelBase + 5 * (k - 1);
        const auto& onHours = k == 2 ? lists.hoursWithEmpty : lists.hours;
        f.Label[size_t(rowBase + 2)] = NewLabel(QStringLiteral("ON Time-%1:").arg(k), page, 12, y + 2, 70);
        f.ComboBox[size_t(OnHourBox(n, k))] = NewTimeBox(onHours, page, 84, y);
        f.Label[size_t(rowBase + 3)] = NewLabel(QStringLiteral("H"), page, 128, y + 2, 12);
        f.ComboBox[size_t(OnMinuteBox(n, k))] = NewTimeBox(lists.sixty, page, 142, y);
        // Two more labels per slot are numbered after those 832: output 1 has 833 to 837 here and
        // 838 to 842 at the row's end. The last one is 837 + 310 + 5 = 1152, the array's last
        // index.
        f.Label[size_t(832 + 10 * (n - 1) + k)] = NewLabel(QStringLiteral("M"), page, 186, y + 2, 12);
        f.ComboBox[size_t(OnSecondBox(n, k))] = NewTimeBox(lists.sixty, page, 200, y);
        f.Label[size_t(rowBase + 4)] = NewLabel(QStringLiteral("S--------"), page, 244, y + 2, 54);
        f.ComboBox[size_t(OffHourBox(n, k))] = NewTimeBox(lists.hours, page, 300, y);
        f.Label[size_t(rowBase + 5)] = NewLabel(QStringLiteral("H"), page, 344, y + 2, 12);
        f.ComboBox[size_t(OffMinuteBox(n, k))] = NewTimeBox(lists.sixty, page, 358, y);
        f.Label[size_t(rowBase + 6)] = NewLabel(QStringLiteral("M"), page, 402, y + 2, 12);
        f.ComboBox[size_t(OffSecondBox(n, k))] = NewTimeBox(lists.sixty, page, 416, y);
        f.Label[size_t(837 + 10 * (n - 1) + k)] = NewLabel(QStringLiteral("S"), page, 460, y + 2, 12);
        auto* enable = new TCheckBox(QStringLiteral("Enable"), page);
        enable->setGeometry(480, y + 2, 97, 17);
        f.CheckBox[size_t(SlotEnableBox(n, k))] = enable;
    }
}

TForm6::TForm6(QWidget* owner) : TForm(QStringLiteral("Timer-Config"), 1015, 605, owner) {
    const Shared lists{std::make_shared<const QStringList>(TwoDigitItems(24)),
                       std::make_shared<const QStringList>(TwoDigitItems(24) << QString()),
                       std::make_shared<const QStringList>(TwoDigitItems(60))};

    PageControl1 = new TPageControl(Client());
    PageControl1->setGeometry(4, 8, 929, 297);
    PageControl2 = new TPageControl(Client());
    PageControl2->setGeometry(4, 311, 933, 289);
    for (int n = 1; n <= kScheduleOutputs; ++n) {
        // It has no parent until addTab hands it to one of the page controls.
        auto* page = new TTabSheet;
        TabSheet[size_t(n)] = page;
        BuildPage(*this, page, n, lists);
        (n <= 16 ? PageControl1 : PageControl2)->addTab(page, QStringLiteral("Output%1").arg(n));
    }
    PageControl1->setCurrentIndex(0);
    // Indexes count from 0 within each control, so 15 is Output32.
    PageControl2->setCurrentIndex(15);

    Button1 = new TButton(QStringLiteral("Enable Timer"), Client());
    Button1->setGeometry(938, 27, 75, 135);
    Button2 = new TButton(QStringLiteral("Disable Timer"), Client());
    Button2->setGeometry(938, 181, 75, 124);
    Button3 = new TButton(QStringLiteral("Save"), Client());
    Button3->setGeometry(938, 335, 75, 265);
    // The captions fit the narrow buttons only in a small font.
    for (TButton* button : {Button1, Button2, Button3}) {
        QFont small = button->font();
        small.setPointSize(7);
        button->setFont(small);
    }
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };

    Timer1 = new TTimer(this, 2000, false);
    Timer1->OnTimer = [this] { Timer1Timer(); };

    // This needs the filled arrays and must exist before the load. The timer is still off, so no
    // tick can use it earlier.
    controls_ = std::make_unique<Controls6>(*this);

    // The load: one settings-file object for all 1344 reads; a flag that does not convert ends
    // the construction at its key.
    TIniFile ini(SettingsPath());
    LoadSchedule(ini, *controls_);
}

// Defined here because deleting controls_ needs the complete Controls6, which the header just
// declares.
TForm6::~TForm6() = default;

// The state is stored first: if the write raises, the timer and the status shown stay as they
// were. The inner block ends the settings object before the timer is switched.
void TForm6::SwitchScheduler(bool on) {
    {
        TIniFile ini(SettingsPath());
        ini.WriteString(Settings::kTime, Settings::kTimerOnKey,
                        on ? QStringLiteral("Enable") : QStringLiteral("Disable"));
    }
    Timer1->SetEnabled(on);
    SetTimerStatus(on);
}

void TForm6::Button1Click() { SwitchScheduler(true); }

void TForm6::Button2Click() { SwitchScheduler(false); }

void TForm6::Button3Click() {
    {
        TIniFile ini(SettingsPath());
        // The writes are held back until UpdateFile. If SaveSchedule raises halfway, UpdateFile is
        // skipped.
        ini.BeginUpdate();
        SaveSchedule(ini, *controls_);
        ini.UpdateFile();  // all 1344 keys in one replacement of the file, or none
    }
    // An error above skips this line too, so after a failed save the window stays open with its
    // entries.
    close();
}

void TForm6::Timer1Timer() {
    // The view is built anew for each tick and costs one reference. An error in the evaluation
    // leaves through the timer's callback, after the outputs before it have been driven.
    EvaluateSchedule(TTimerSchedule(*controls_), [](int n, bool on) { ClickChannelButton(n, on); });
}
