#pragma once
// "Device Config": the 32 channel names, their ON and OFF icons and the box serial number.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

#include <array>

class TForm2 : public TForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);

    TGroupBox* GroupBox2 = nullptr;

    // Channel names Edit1..Edit32, serial number Edit33.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11,
        *Edit12, *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21,
        *Edit22, *Edit23, *Edit24, *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31,
        *Edit32, *Edit33;
    // Edit1..Edit33 by their number (index 0 unused).
    std::array<TEdit*, 34> Edits{};

    // The previews Image1..Image64; which channel each shows is in OnPreview/OffPreview.
    TImage *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7, *Image8, *Image9,
        *Image10, *Image11, *Image12, *Image13, *Image14, *Image15, *Image16, *Image17, *Image18,
        *Image19, *Image20, *Image21, *Image22, *Image23, *Image24, *Image25, *Image26, *Image27,
        *Image28, *Image29, *Image30, *Image31, *Image32, *Image33, *Image34, *Image35, *Image36,
        *Image37, *Image38, *Image39, *Image40, *Image41, *Image42, *Image43, *Image44, *Image45,
        *Image46, *Image47, *Image48, *Image49, *Image50, *Image51, *Image52, *Image53, *Image54,
        *Image55, *Image56, *Image57, *Image58, *Image59, *Image60, *Image61, *Image62, *Image63,
        *Image64;
    // Index 0 is channel 1.
    std::array<TImage*, 32> OnPreview{};
    std::array<TImage*, 32> OffPreview{};

    // Button1..Button65 by their number (index 0 unused).
    std::array<TButton*, 66> Buttons{};
    // The icon choosers "ON ICO" and "OFF ICO" of each channel; index 0 is channel 1.
    std::array<TButton*, 32> OnChooser{};
    std::array<TButton*, 32> OffChooser{};
    TButton* Button65 = nullptr;  // Save

    // Save: writes the serial number and the 32 names, then hides the window.
    void Button65Click();
};

extern TForm2* Form2;
