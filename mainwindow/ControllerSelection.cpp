// Picking one of the six controllers of the "Controller List Setting" window: its address, port
// and serial number take effect at once and are saved for the next start.
#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

void TForm1::SelectController(int k) {
    // Entry k as it stands now in "Controller List Setting", saved or not.
    // Everything that can be refused is converted first, so that a refused entry changes nothing:
    // not the check mark, the connection, the address or the settings file.
    const TControllerEntry entry = ControllerEntry(k);
    const int portNumber = StrToInt(entry.Port);
    // The device code is 8-bit text: a character it cannot hold becomes "?".
    const QString deviceCode = QString::fromLatin1(entry.SerialNumber.toLatin1());

    TIniFile ini(SettingsPath());
    MarkCurrentController(QStringLiteral("Controller%1").arg(k));

    // The user connects again by hand; an attempt under way is not cancelled.
    ClientSocket1->SetActive(false);
    N3->SetEnabled(true);

    ClientSocket1->Host = entry.Ip;
    ClientSocket1->Port = portNumber;
    DeviceCode = deviceCode;

    // Both Saves keep the settings in step, so the next start comes up with this controller.
    SaveLanAddress(entry.Ip, entry.Port);
    SaveDeviceCode(DeviceCode);

    if (entry.Type == QLatin1String("Egret")) Channel16->Click();
    if (entry.Type == QLatin1String("Crane")) Channel32->Click();

    ini.WriteString(Settings::kControllerList, Settings::kCurrentControllerKey,
                    QStringLiteral("Controller%1").arg(k));
}

std::array<TMenuItem*, 6> TForm1::ControllerItems() const {
    return {Controller11, Controller21, Controller31, Controller41, Controller51, Controller61};
}

void TForm1::MarkCurrentController(const QString& current) {
    const std::array<TMenuItem*, 6> items = ControllerItems();
    for (int k = 1; k <= 6; ++k) {
        if (current == QStringLiteral("Controller%1").arg(k)) {
            for (int j = 1; j <= 6; ++j) items[std::size_t(j - 1)]->SetChecked(j == k);
        }
    }
}
