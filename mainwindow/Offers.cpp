// What the main window does for the other windows (common/ui/Windows.h).
#include <iterator>

#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"

// Maps the item to a member pointer and reads that member from Form1, so Form1 and its menu must
// already exist.
TMenuItem* MainMenuItem(TMainItem item) {
    // In the order of TMainItem.
    static constexpr TMenuItem* TForm1::*kItems[] = {
        &TForm1::System1,      &TForm1::N1,           &TForm1::config1,      &TForm1::Exit1,
        &TForm1::N2,           &TForm1::N3,           &TForm1::N4,           &TForm1::N18,
        &TForm1::N5,           &TForm1::N6,           &TForm1::LAN1,         &TForm1::WAN1,
        &TForm1::N7,           &TForm1::N11,          &TForm1::N21,          &TForm1::N31,
        &TForm1::N41,          &TForm1::N8,           &TForm1::N9,           &TForm1::N22,
        &TForm1::N42,          &TForm1::N10,          &TForm1::N12,          &TForm1::N13,
        &TForm1::N14,          &TForm1::N15,          &TForm1::N16,          &TForm1::N17,
        &TForm1::Controller11, &TForm1::Controller21, &TForm1::Controller31, &TForm1::Controller41,
        &TForm1::Controller51, &TForm1::Controller61,
    };
    // Catches a missing or extra entry, provided Controller61 stays the last enumerator; two
    // entries swapped would still compile.
    static_assert(std::size(kItems) == std::size_t(TMainItem::Controller61) + 1);
    return Form1->*kItems[std::size_t(item)];
}

void SetPanelButtonCaptions(const QString& on, const QString& off, const QString& allOn,
                            const QString& allOff) {
    Form1->Buttons[65]->setText(allOn);
    Form1->Buttons[66]->setText(allOff);
    // Odd indices 1 to 63 take the on caption and even ones 2 to 64 the off caption, 32 of each;
    // index 0 is left alone.
    for (int n = 1; n <= 63; n += 2) Form1->Buttons[std::size_t(n)]->setText(on);
    for (int n = 2; n <= 64; n += 2) Form1->Buttons[std::size_t(n)]->setText(off);
}

// Inputs count from 1, so input 1 is InputLabel[0]; 0 would wrap to a huge index.
void SetInputCaption(int input, const QString& caption) {
    TLabel* label = Form1->InputLabel[std::size_t(input - 1)];
    label->setText(caption);
    // The label keeps its old size when its text changes, so a longer caption would be cut off
    // without this.
    label->adjustSize();
}

void SetTimerStatus(bool on) { Form1->StatusBar1->SetPanelText(3, TForm1::TimerStatusText(on)); }

// Channels count from 1 as well. The command goes through the panel's own button, so it takes the
// same path as a click there.
void ClickChannelButton(int channel, bool on) {
    TButton* button =
        on ? Form1->OnButton[std::size_t(channel - 1)] : Form1->OffButton[std::size_t(channel - 1)];
    button->Click();
}
