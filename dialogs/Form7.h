#pragma once
// "Controller List Setting": name, address, port, serial number and model type of six controllers.
#include <array>

#include "common/ui/Windows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TForm7 : public TForm {
    Q_OBJECT
public:
    explicit TForm7(QWidget* owner = nullptr);

    // Controller k: name Edit(4k-3), IP Edit(4k-2), TCP port Edit(4k-1), serial number Edit(4k),
    // model type ComboBox(k) ("Egret" 16 channels, "Crane" 32; editable, any text may stand).
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12,
        *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22, *Edit23,
        *Edit24;
    TComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6;
    // The same controls by their number (index 0 unused).
    std::array<TEdit*, 25> Edits{};
    std::array<TComboBox*, 7> ComboBoxes{};

    TButton* Button1 = nullptr;  // Save

    // Save: writes the 30 controller keys, names first, then the addresses, ports, serial
    // numbers and types; asks for a restart and hides the window.
    void Button1Click();  // "Save"
};
