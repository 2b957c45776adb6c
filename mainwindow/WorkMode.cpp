// The work mode: LAN (one TCP connection) or WAN (the cloud command service).
#include "mainwindow/Form1.h"

#include "platform/IniFile.h"

void TForm1::LAN1Click()
{
    TIniFile ini(SettingsPath());
    LAN1->SetChecked(true);
    WAN1->SetChecked(false);
    N2->SetEnabled(true);
    ini.WriteString(QStringLiteral("NetWork_Config"), QStringLiteral("Mode"), QStringLiteral("LAN"));
}

void TForm1::WAN1Click()
{
    TIniFile ini(SettingsPath());
    WAN1->SetChecked(true);
    LAN1->SetChecked(false);
    N2->SetEnabled(false);
    ini.WriteString(QStringLiteral("NetWork_Config"), QStringLiteral("Mode"), QStringLiteral("WAN"));
}
