// Picking one of the six controllers of the "Controller List Setting" window: its address, port
// and serial number take effect at once and are saved for the next start.
#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

void TForm1::SelectController(int k) {
    TIniFile ini(SettingsPath());
    const std::array<TMenuItem*, 6> items = ControllerItems();
    for (int j = 1; j <= 6; ++j) items[std::size_t(j - 1)]->SetChecked(j == k);

    // The user connects again by hand; an attempt under way is not cancelled.
    ClientSocket1->SetActive(false);
    N3->SetEnabled(true);

    // The fields as they stand now, saved or not.
    const TControllerEntry entry = ControllerEntry(k);
    const QString ip = entry.Ip;
    ClientSocket1->Host = ip;
    const QString port = entry.Port;
    ClientSocket1->Port = StrToInt(port);
    // The device code is 8-bit text: a character it cannot hold becomes "?".
    DeviceCode = QString::fromLatin1(entry.SerialNumber.toLatin1());

    // Both Saves keep the settings in step, so the next start comes up with this controller.
    SaveLanAddress(ip, port);
    SaveDeviceCode(DeviceCode);

    const QString type = entry.Type;
    if (type == QLatin1String("Egret")) Channel16->Click();
    if (type == QLatin1String("Crane")) Channel32->Click();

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
