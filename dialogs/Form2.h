#pragma once
// "Device Config": the 32 channel names, their ON and OFF icons and the box serial number.
#include <array>

#include "common/ui/Windows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/OpenDialog.h"

class TForm2 : public TForm {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);

    TGroupBox* GroupBox2 = nullptr;

    // Channel names Edit1..Edit32, serial number Edit33.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12,
        *Edit13, *Edit14, *Edit15, *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21, *Edit22, *Edit23,
        *Edit24, *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31, *Edit32, *Edit33;
    // Edit1..Edit33 by their number (index 0 unused).
    std::array<TEdit*, 34> Edits{};

    // The previews Image1..Image64; which channel each shows is in OnPreview/OffPreview.
    TImage *Image1, *Image2, *Image3, *Image4, *Image5, *Image6, *Image7, *Image8, *Image9, *Image10,
        *Image11, *Image12, *Image13, *Image14, *Image15, *Image16, *Image17, *Image18, *Image19, *Image20,
        *Image21, *Image22, *Image23, *Image24, *Image25, *Image26, *Image27, *Image28, *Image29, *Image30,
        *Image31, *Image32, *Image33, *Image34, *Image35, *Image36, *Image37, *Image38, *Image39, *Image40,
        *Image41, *Image42, *Image43, *Image44, *Image45, *Image46, *Image47, *Image48, *Image49, *Image50,
        *Image51, *Image52, *Image53, *Image54, *Image55, *Image56, *Image57, *Image58, *Image59, *Image60,
        *Image61, *Image62, *Image63, *Image64;
    // Index 0 is channel 1.
    std::array<TImage*, 32> OnPreview{};
    std::array<TImage*, 32> OffPreview{};

    // Button1..Button65 by their number (index 0 unused).
    std::array<TButton*, 66> Buttons{};
    // The icon choosers "ON ICO" and "OFF ICO" of each channel; index 0 is channel 1.
    std::array<TButton*, 32> OnChooser{};
    std::array<TButton*, 32> OffChooser{};
    TButton* Button65 = nullptr;  // Save
    // Shared by all 64 choosers: the file picked last is offered at the next opening.
    TOpenDialog* OpenDialog1 = nullptr;

    // Save: writes the serial number and the 32 names, then hides the window.
    void Button65Click();

    // The icon chooser of a channel's ON or OFF icon: picks a file, shows it in the channel's
    // preview and only then stores its path under Device_ICO. Cancel changes nothing; a file
    // that is not a picture raises the loader's error and stores nothing; so does a path that the
    // settings file cannot hold unchanged (IniValueProblem), before the preview changes.
    void ChooseIcon(int channel, bool on);
    // The choosers by their button ("ON ICO" of channel 1 is Button3, of channel 9 Button1).
    void Button1Click() { ChooseIcon(9, true); }
    void Button2Click() { ChooseIcon(9, false); }
    void Button3Click() { ChooseIcon(1, true); }
    void Button4Click() { ChooseIcon(2, true); }
    void Button5Click() { ChooseIcon(3, true); }
    void Button6Click() { ChooseIcon(4, true); }
    void Button7Click() { ChooseIcon(5, true); }
    void Button8Click() { ChooseIcon(6, true); }
    void Button9Click() { ChooseIcon(7, true); }
    void Button10Click() { ChooseIcon(8, true); }
    void Button11Click() { ChooseIcon(1, false); }
    void Button12Click() { ChooseIcon(2, false); }
    void Button13Click() { ChooseIcon(3, false); }
    void Button14Click() { ChooseIcon(4, false); }
    void Button15Click() { ChooseIcon(5, false); }
    void Button16Click() { ChooseIcon(6, false); }
    void Button17Click() { ChooseIcon(7, false); }
    void Button18Click() { ChooseIcon(8, false); }
    void Button19Click() { ChooseIcon(10, true); }
    void Button20Click() { ChooseIcon(10, false); }
    void Button21Click() { ChooseIcon(11, true); }
    void Button22Click() { ChooseIcon(11, false); }
    void Button23Click() { ChooseIcon(12, true); }
    void Button24Click() { ChooseIcon(12, false); }
    void Button25Click() { ChooseIcon(13, true); }
    void Button26Click() { ChooseIcon(13, false); }
    void Button27Click() { ChooseIcon(14, true); }
    void Button28Click() { ChooseIcon(14, false); }
    void Button29Click() { ChooseIcon(15, true); }
    void Button30Click() { ChooseIcon(15, false); }
    void Button31Click() { ChooseIcon(16, true); }
    void Button32Click() { ChooseIcon(16, false); }
    void Button33Click() { ChooseIcon(17, true); }
    void Button34Click() { ChooseIcon(17, false); }
    void Button35Click() { ChooseIcon(18, true); }
    void Button36Click() { ChooseIcon(18, false); }
    void Button37Click() { ChooseIcon(19, true); }
    void Button38Click() { ChooseIcon(19, false); }
    void Button39Click() { ChooseIcon(20, true); }
    void Button40Click() { ChooseIcon(20, false); }
    void Button41Click() { ChooseIcon(21, true); }
    void Button42Click() { ChooseIcon(21, false); }
    void Button43Click() { ChooseIcon(22, true); }
    void Button44Click() { ChooseIcon(22, false); }
    void Button45Click() { ChooseIcon(23, true); }
    void Button46Click() { ChooseIcon(23, false); }
    void Button47Click() { ChooseIcon(24, true); }
    void Button48Click() { ChooseIcon(24, false); }
    void Button49Click() { ChooseIcon(25, true); }
    void Button50Click() { ChooseIcon(25, false); }
    void Button51Click() { ChooseIcon(26, true); }
    void Button52Click() { ChooseIcon(26, false); }
    void Button53Click() { ChooseIcon(27, true); }
    void Button54Click() { ChooseIcon(27, false); }
    void Button55Click() { ChooseIcon(28, true); }
    void Button56Click() { ChooseIcon(28, false); }
    void Button57Click() { ChooseIcon(29, true); }
    void Button58Click() { ChooseIcon(29, false); }
    void Button59Click() { ChooseIcon(30, true); }
    void Button60Click() { ChooseIcon(30, false); }
    void Button61Click() { ChooseIcon(31, true); }
    void Button62Click() { ChooseIcon(31, false); }
    void Button63Click() { ChooseIcon(32, true); }
    void Button64Click() { ChooseIcon(32, false); }
};
