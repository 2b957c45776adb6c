// What the main window does for the other windows (common/ui/Windows.h).
#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"

TMenuItem* MainMenuItem(TMainItem item) {
    switch (item) {
        case TMainItem::System1:
            return Form1->System1;
        case TMainItem::N1:
            return Form1->N1;
        case TMainItem::config1:
            return Form1->config1;
        case TMainItem::Exit1:
            return Form1->Exit1;
        case TMainItem::N2:
            return Form1->N2;
        case TMainItem::N3:
            return Form1->N3;
        case TMainItem::N4:
            return Form1->N4;
        case TMainItem::N18:
            return Form1->N18;
        case TMainItem::N5:
            return Form1->N5;
        case TMainItem::N6:
            return Form1->N6;
        case TMainItem::LAN1:
            return Form1->LAN1;
        case TMainItem::WAN1:
            return Form1->WAN1;
        case TMainItem::N7:
            return Form1->N7;
        case TMainItem::N11:
            return Form1->N11;
        case TMainItem::N21:
            return Form1->N21;
        case TMainItem::N31:
            return Form1->N31;
        case TMainItem::N41:
            return Form1->N41;
        case TMainItem::N8:
            return Form1->N8;
        case TMainItem::N9:
            return Form1->N9;
        case TMainItem::N22:
            return Form1->N22;
        case TMainItem::N42:
            return Form1->N42;
        case TMainItem::N10:
            return Form1->N10;
        case TMainItem::N12:
            return Form1->N12;
        case TMainItem::N13:
            return Form1->N13;
        case TMainItem::N14:
            return Form1->N14;
        case TMainItem::N15:
            return Form1->N15;
        case TMainItem::N16:
            return Form1->N16;
        case TMainItem::N17:
            return Form1->N17;
        case TMainItem::Controller11:
            return Form1->Controller11;
        case TMainItem::Controller21:
            return Form1->Controller21;
        case TMainItem::Controller31:
            return Form1->Controller31;
        case TMainItem::Controller41:
            return Form1->Controller41;
        case TMainItem::Controller51:
            return Form1->Controller51;
        case TMainItem::Controller61:
            return Form1->Controller61;
    }
    return nullptr;
}

void SetPanelButtonCaptions(const QString& on, const QString& off, const QString& allOn,
                            const QString& allOff) {
    Form1->Buttons[65]->setText(allOn);
    Form1->Buttons[66]->setText(allOff);
    for (int n = 1; n <= 63; n += 2) Form1->Buttons[std::size_t(n)]->setText(on);
    for (int n = 2; n <= 64; n += 2) Form1->Buttons[std::size_t(n)]->setText(off);
}

void SetInputCaption(int input, const QString& caption) {
    TLabel* label = Form1->InputLabel[std::size_t(input - 1)];
    label->setText(caption);
    label->adjustSize();
}

void SetTimerStatus(bool on) {
    Form1->StatusBar1->SetPanelText(3, on ? QStringLiteral("Timer ON") : QStringLiteral("Timer OFF"));
}

void ClickChannelButton(int channel, bool on) {
    TButton* button =
        on ? Form1->OnButton[std::size_t(channel - 1)] : Form1->OffButton[std::size_t(channel - 1)];
    button->Click();
}
