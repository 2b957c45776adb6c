// What the dialogs do for the other windows (common/ui/Windows.h).
#include "common/ui/Windows.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"

void SaveDeviceCode(const QString& code) {
    Form2->Edit33->setText(code);
    Form2->Button65->Click();
}

void SaveLanAddress(const QString& ip, const QString& port) {
    Form3->Edit13->setText(ip);
    Form3->Edit14->setText(port);
    Form3->Button1->Click();
}

// Camera n: alias Edit(3n-2), serial number Edit(3n-1), password Edit(3n).
TCameraEntry CameraEntry(int camera) {
    TCameraEntry entry;
    entry.SerialNumber = Form4->Edits[std::size_t(3 * camera - 1)]->text();
    entry.Alias = Form4->Edits[std::size_t(3 * camera - 2)]->text();
    entry.Password = Form4->Edits[std::size_t(3 * camera)]->text();
    return entry;
}

// Controller k: IP Edit(4k-2), port Edit(4k-1), serial number Edit(4k), model type ComboBox(k).
TControllerEntry ControllerEntry(int k) {
    TControllerEntry entry;
    entry.Ip = Form7->Edits[std::size_t(4 * k - 2)]->text();
    entry.Port = Form7->Edits[std::size_t(4 * k - 1)]->text();
    entry.SerialNumber = Form7->Edits[std::size_t(4 * k)]->text();
    entry.Type = Form7->ComboBoxes[std::size_t(k)]->currentText();
    return entry;
}
