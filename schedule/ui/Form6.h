#pragma once
// "Timer-Config": the weekly timer schedule of the 32 outputs, held only in this window's controls.
#include <array>
#include <memory>

#include "common/ui/Windows.h"
#include "platform/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "schedule/ScheduleFormat.h"

class TForm6 : public TForm {
    Q_OBJECT
public:
    // Builds the window and loads the schedule from the settings file; a stored flag that does not
    // convert raises EConvertError out of the constructor.
    explicit TForm6(QWidget* owner = nullptr);
    ~TForm6() override;

    TPageControl* PageControl1 = nullptr;  // Output1..Output16
    TPageControl* PageControl2 = nullptr;  // Output17..Output32
    // TabSheet1..TabSheet32 by number (index 0 unused).
    std::array<TTabSheet*, 33> TabSheet{};
    // CheckBox1..CheckBox384 and ComboBox1..ComboBox960 by number (index 0 unused).
    std::array<TCheckBox*, kScheduleCheckBoxes + 1> CheckBox{};
    std::array<TComboBox*, kScheduleComboBoxes + 1> ComboBox{};
    // Label1..Label1152 by number (index 0 unused); they carry no behaviour.
    std::array<TLabel*, 1153> Label{};

    TButton* Button1 = nullptr;  // Enable Timer
    TButton* Button2 = nullptr;  // Disable Timer
    TButton* Button3 = nullptr;  // Save
    TTimer* Timer1 = nullptr;    // the scheduler, 2000 ms, off at start

    void Button1Click();  // "Enable Timer"
    void Button2Click();  // "Disable Timer"
    void Button3Click();  // "Save"
    void Timer1Timer();

private:
    class Controls6;
    void SwitchScheduler(bool on);

    std::unique_ptr<Controls6> controls_;
};
