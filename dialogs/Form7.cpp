/*
 * Builds a window of six controller rows, fills it from the settings file and gives the stored
 * names to the main menu's controller items. The constructor and Button1Click both work on Edits
 * and ComboBoxes, indexed from 1; the single named members hold the same pointers. ControllerEntry
 * reads these controls directly, so its callers see typed values at once, saved or not, while the
 * menu captions are set here only during construction.
 */
#include "dialogs/Form7.h"

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "dialogs/Layout.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"

// Null until the window has been made; ControllerEntry dereferences it without a test, so the
// window must exist before the first such call.
TForm7* Form7 = nullptr;

namespace {

// Six is also built into the header's arrays: 25 edits are 4 * 6 plus the unused index 0, and 7
// combo boxes are 6 plus that index. The row tops, the lists of named members and the menu items
// have to change with it.
constexpr int kControllers = 6;
// A table, since the rows are not evenly spaced: they stand 37, 35, 37, 34 and 37 pixels apart.
constexpr int kRowTops[kControllers] = {21, 58, 93, 130, 164, 201};

}  // namespace

TForm7::TForm7(QWidget* owner) : TForm(QStringLiteral("Controller List Setting"), 769, 306, owner) {
    using namespace dialogs;
    UseDesignFont(this);
    // In Qt a change of window flags hides a window that is already shown, so this is done before
    // the first show.
    UseDialogBorder(this);

    std::vector<QWidget*> tabOrder;
    for (int k = 1; k <= kControllers; ++k) {
        // Row k = 2 has top 58, its labels at 61, and fills Edits[5] to Edits[8] and
        // ComboBoxes[2].
        const int top = kRowTops[k - 1];
        PlaceLabel(Client(), QStringLiteral("Controller%1 Name:").arg(k), 8, top + 3);
        Edits[4 * k - 3] = PlaceEdit(Client(), 101, top, 164);
        PlaceLabel(Client(), QStringLiteral("IP:"), 278, top + 3);
        Edits[4 * k - 2] = PlaceEdit(Client(), 298, top, 93);
        PlaceLabel(Client(), QStringLiteral("Port:"), 406, top + 3);
        Edits[4 * k - 1] = PlaceEdit(Client(), 436, top, 43);
        PlaceLabel(Client(), QStringLiteral("SN:"), 494, top + 3);
        // The serial number gives up some width so that the model type stays readable.
        Edits[4 * k] = PlaceEdit(Client(), 514, top, 126);
        PlaceLabel(Client(), QStringLiteral("TYPE:"), 650, top + 3);
        ComboBoxes[k] =
            PlaceCombo(Client(), {QStringLiteral("Egret"), QStringLiteral("Crane")}, 684, top, 77);
        tabOrder.insert(tabOrder.end(),
                        {Edits[4 * k - 3], Edits[4 * k - 2], Edits[4 * k - 1], Edits[4 * k], ComboBoxes[k]});
    }
    Button1 = PlaceButton(Client(), QStringLiteral("Save"), 8, 234, 753, 57);
    Button1->OnClick = [this] { Button1Click(); };
    tabOrder.push_back(Button1);
    dialogs::ChainTabOrder(tabOrder);
    // This list starts at 0 and Edits at 1, so named[0], which is Edit1, receives Edits[1]. The
    // list must stay in the order of the members' numbers.
    TEdit** named[] = {&Edit1,  &Edit2,  &Edit3,  &Edit4,  &Edit5,  &Edit6,  &Edit7,  &Edit8,
                       &Edit9,  &Edit10, &Edit11, &Edit12, &Edit13, &Edit14, &Edit15, &Edit16,
                       &Edit17, &Edit18, &Edit19, &Edit20, &Edit21, &Edit22, &Edit23, &Edit24};
    for (int i = 0; i < 24; ++i) *named[i] = Edits[i + 1];
    TComboBox** namedCombos[] = {&ComboBox1, &ComboBox2, &ComboBox3, &ComboBox4, &ComboBox5, &ComboBox6};
    for (int k = 1; k <= kControllers; ++k) *namedCombos[k - 1] = ComboBoxes[k];

    TIniFile ini(SettingsPath());
    for (int k = 1; k <= kControllers; ++k)
        Edits[4 * k - 3]->setText(ini.ReadString(Settings::kControllerList, Settings::ControllerNameKey(k),
                                                 QStringLiteral("Controller%1").arg(k)));
    for (int k = 1; k <= kControllers; ++k)
        Edits[4 * k - 2]->setText(
            ini.ReadString(Settings::kControllerList, Settings::ControllerIpKey(k), Settings::kDefaultIp));
    for (int k = 1; k <= kControllers; ++k)
        Edits[4 * k - 1]->setText(ini.ReadString(Settings::kControllerList, Settings::ControllerPortKey(k),
                                                 Settings::kDefaultPort));
    for (int k = 1; k <= kControllers; ++k)
        Edits[4 * k]->setText(
            ini.ReadString(Settings::kControllerList, Settings::ControllerSerialNumberKey(k), QString()));
    // Set as text, not by index, so that a stored type outside the two items is still shown and
    // written back by Save.
    for (int k = 1; k <= kControllers; ++k)
        ComboBoxes[k]->setEditText(ini.ReadString(Settings::kControllerList, Settings::ControllerTypeKey(k),
                                                  QStringLiteral("Egret")));

    // Only a name stored empty leaves its controller item as designed; none is ever disabled.
    TMenuItem* items[kControllers] = {
        MainMenuItem(TMainItem::Controller11), MainMenuItem(TMainItem::Controller21),
        MainMenuItem(TMainItem::Controller31), MainMenuItem(TMainItem::Controller41),
        MainMenuItem(TMainItem::Controller51), MainMenuItem(TMainItem::Controller61)};
    for (int k = 1; k <= kControllers; ++k) {
        const QString name = Edits[4 * k - 3]->text();
        if (name.isEmpty()) continue;
        items[k - 1]->SetCaption(name);
        items[k - 1]->SetEnabled(true);
    }
}

void TForm7::Button1Click() {
    {
        // The inner block ends the TIniFile's life before the message is shown, so the file object
        // does not live on while the user reads it.
        TIniFile ini(SettingsPath());
        ini.BeginUpdate();
        for (int k = 1; k <= kControllers; ++k)
            ini.WriteString(Settings::kControllerList, Settings::ControllerNameKey(k),
                            Edits[4 * k - 3]->text());
        for (int k = 1; k <= kControllers; ++k)
            ini.WriteString(Settings::kControllerList, Settings::ControllerIpKey(k),
                            Edits[4 * k - 2]->text());
        for (int k = 1; k <= kControllers; ++k)
            ini.WriteString(Settings::kControllerList, Settings::ControllerPortKey(k),
                            Edits[4 * k - 1]->text());
        for (int k = 1; k <= kControllers; ++k)
            ini.WriteString(Settings::kControllerList, Settings::ControllerSerialNumberKey(k),
                            Edits[4 * k]->text());
        for (int k = 1; k <= kControllers; ++k)
            ini.WriteString(Settings::kControllerList, Settings::ControllerTypeKey(k),
                            ComboBoxes[k]->currentText());
        ini.UpdateFile();
    }
    ShowMessage(QStringLiteral("Please restart software to become effective"));
    hide();  // closing a dialog only hides it
}
