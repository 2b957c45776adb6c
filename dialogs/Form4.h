#pragma once
// "IPCamera Config": alias, serial number and password of the four IP cameras. The password edits
// hold the passwords themselves; the settings file holds them only sealed (DataProtection.h).
#include <array>

#include "common/ui/Windows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TForm4 : public TForm {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner = nullptr);

    // Camera n: alias Edit(3n-2), serial number Edit(3n-1), password Edit(3n).
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;
    // Edit1..Edit12 by their number (index 0 unused).
    std::array<TEdit*, 13> Edits{};

    TButton* Button1 = nullptr;  // Save

    // Save: writes the aliases, serial numbers and passwords (sealed; an empty one empty) of the
    // four cameras, asks for a restart and hides the window. A sealed password that could not be
    // opened is written back as it was stored while its edit stays untouched.
    void Button1Click();  // "Save"

private:
    // Camera n's stored sealed password that could not be opened, while its edit is unchanged
    // since loading; empty otherwise (index 0 unused).
    std::array<QString, 5> unopened_{};
};
