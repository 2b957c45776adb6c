// The work mode: LAN (one TCP connection) or WAN (the cloud command service).
#include "common/SettingsKeys.h"
#include "mainwindow/Form1.h"
#include "platform/IniFile.h"

namespace {

// Marks the mode's item, enables "Local Control" only for LAN, and stores the mode.
void SetWorkMode(TForm1& form, bool lan) {
    TIniFile ini(SettingsPath());
    form.LAN1->SetChecked(lan);
    form.WAN1->SetChecked(!lan);
    form.N2->SetEnabled(lan);
    ini.WriteString(Settings::kNetwork, Settings::kModeKey,
                    lan ? QStringLiteral("LAN") : QStringLiteral("WAN"));
}

}  // namespace

void TForm1::LAN1Click() { SetWorkMode(*this, true); }

void TForm1::WAN1Click() { SetWorkMode(*this, false); }
