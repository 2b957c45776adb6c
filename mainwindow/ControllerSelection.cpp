// Picking one of the six controllers of the "Controller List Setting" window: its address, port
// and serial number take effect at once and are saved for the next start.
#include "common/SettingsKeys.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form7.h"
#include "mainwindow/Form1.h"
#include "platform/Convert.h"
#include "platform/IniFile.h"

void TForm1::SelectController(int k) {
    // The fields as they stand now, saved or not: entry k is Edit(4k-2)..Edit(4k), ComboBox(k).
    // Everything that can be refused is converted first, so that a refused entry changes nothing:
    // not the check mark, the connection, the address or the settings file.
    const QString ip = Form7->Edits[std::size_t(4 * k - 2)]->text();
    const QString port = Form7->Edits[std::size_t(4 * k - 1)]->text();
    const int portNumber = StrToInt(port);
    // The device code is 8-bit text: a character it cannot hold becomes "?".
    const QString deviceCode = QString::fromLatin1(Form7->Edits[std::size_t(4 * k)]->text().toLatin1());

    TIniFile ini(SettingsPath());
    const std::array<TMenuItem*, 6> items = ControllerItems();
    for (int j = 1; j <= 6; ++j) items[std::size_t(j - 1)]->SetChecked(j == k);

    // The user connects again by hand; an attempt under way is not cancelled.
    ClientSocket1->SetActive(false);
    N3->SetEnabled(true);

    ClientSocket1->Host = ip;
    ClientSocket1->Port = portNumber;
    DeviceCode = deviceCode;

    // Both Saves keep the settings in step, so the next start comes up with this controller.
    Form3->Edit13->setText(ip);
    Form3->Edit14->setText(port);
    Form3->Button1->Click();
    Form2->Edit33->setText(DeviceCode);
    Form2->Button65->Click();

    const QString type = Form7->ComboBoxes[std::size_t(k)]->currentText();
    if (type == QLatin1String("Egret")) Channel16->Click();
    if (type == QLatin1String("Crane")) Channel32->Click();

    ini.WriteString(Settings::kControllerList, QStringLiteral("Current_Controller"),
                    QStringLiteral("Controller%1").arg(k));
}
