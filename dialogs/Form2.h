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
    void Button65Click();  // "Save"

    // The icon chooser of a channel's ON or OFF icon: picks a file, shows it in the channel's
    // preview and only then stores its path under Device_ICO. Cancel changes nothing; a file
    // that is not a picture raises the loader's error and stores nothing; so does a path that the
    // settings file cannot hold unchanged (IniValueProblem), before the preview changes.
    void ChooseIcon(int channel, bool on);
    // The choosers by their button ("ON ICO" of channel 1 is Button3, of channel 9 Button1).
    void Button1Click() { ChooseIcon(9, true); }     // "ON ICO"
    void Button2Click() { ChooseIcon(9, false); }    // "OFF ICO"
    void Button3Click() { ChooseIcon(1, true); }     // "ON ICO"
    void Button4Click() { ChooseIcon(2, true); }     // "ON ICO"
    void Button5Click() { ChooseIcon(3, true); }     // "ON ICO"
    void Button6Click() { ChooseIcon(4, true); }     // "ON ICO"
    void Button7Click() { ChooseIcon(5, true); }     // "ON ICO"
    void Button8Click() { ChooseIcon(6, true); }     // "ON ICO"
    void Button9Click() { ChooseIcon(7, true); }     // "ON ICO"
    void Button10Click() { ChooseIcon(8, true); }    // "ON ICO"
    void Button11Click() { ChooseIcon(1, false); }   // "OFF ICO"
    void Button12Click() { ChooseIcon(2, false); }   // "OFF ICO"
    void Button13Click() { ChooseIcon(3, false); }   // "OFF ICO"
    void Button14Click() { ChooseIcon(4, false); }   // "OFF ICO"
    void Button15Click() { ChooseIcon(5, false); }   // "OFF ICO"
    void Button16Click() { ChooseIcon(6, false); }   // "OFF ICO"
    void Button17Click() { ChooseIcon(7, false); }   // "OFF ICO"
    void Button18Click() { ChooseIcon(8, false); }   // "OFF ICO"
    void Button19Click() { ChooseIcon(10, true); }   // "ON ICO"
    void Button20Click() { ChooseIcon(10, false); }  // "OFF ICO"
    void Button21Click() { ChooseIcon(11, true); }   // "ON ICO"
    void Button22Click() { ChooseIcon(11, false); }  // "OFF ICO"
    void Button23Click() { ChooseIcon(12, true); }   // "ON ICO"
    void Button24Click() { ChooseIcon(12, false); }  // "OFF ICO"
    void Button25Click() { ChooseIcon(13, true); }   // "ON ICO"
    void Button26Click() { ChooseIcon(13, false); }  // "OFF ICO"
    void Button27Click() { ChooseIcon(14, true); }   // "ON ICO"
    void Button28Click() { ChooseIcon(14, false); }  // "OFF ICO"
    void Button29Click() { ChooseIcon(15, true); }   // "ON ICO"
    void Button30Click() { ChooseIcon(15, false); }  // "OFF ICO"
    void Button31Click() { ChooseIcon(16, true); }   // "ON ICO"
    void Button32Click() { ChooseIcon(16, false); }  // "OFF ICO"
    void Button33Click() { ChooseIcon(17, true); }   // "ON ICO"
    void Button34Click() { ChooseIcon(17, false); }  // "OFF ICO"
    void Button35Click() { ChooseIcon(18, true); }   // "ON ICO"
    void Button36Click() { ChooseIcon(18, false); }  // "OFF ICO"
    void Button37Click() { ChooseIcon(19, true); }   // "ON ICO"
    void Button38Click() { ChooseIcon(19, false); }  // "OFF ICO"
    void Button39Click() { ChooseIcon(20, true); }   // "ON ICO"
    void Button40Click() { ChooseIcon(20, false); }  // "OFF ICO"
    void Button41Click() { ChooseIcon(21, true); }   // "ON ICO"
    void Button42Click() { ChooseIcon(21, false); }  // "OFF ICO"
    void Button43Click() { ChooseIcon(22, true); }   // "ON ICO"
    void Button44Click() { ChooseIcon(22, false); }  // "OFF ICO"
    void Button45Click() { ChooseIcon(23, true); }   // "ON ICO"
    void Button46Click() { ChooseIcon(23, false); }  // "OFF ICO"
    void Button47Click() { ChooseIcon(24, true); }   // "ON ICO"
    void Button48Click() { ChooseIcon(24, false); }  // "OFF ICO"
    void Button49Click() { ChooseIcon(25, true); }   // "ON ICO"
    void Button50Click() { ChooseIcon(25, false); }  // "OFF ICO"
    void Button51Click() { ChooseIcon(26, true); }   // "ON ICO"
    void Button52Click() { ChooseIcon(26, false); }  // "OFF ICO"
    void Button53Click() { ChooseIcon(27, true); }   // "ON ICO"
    void Button54Click() { ChooseIcon(27, false); }  // "OFF ICO"
    void Button55Click() { ChooseIcon(28, true); }   // "ON ICO"
    void Button56Click() { ChooseIcon(28, false); }  // "OFF ICO"
    void Button57Click() { ChooseIcon(29, true); }   // "ON ICO"
    void Button58Click() { ChooseIcon(29, false); }  // "OFF ICO"
    void Button59Click() { ChooseIcon(30, true); }   // "ON ICO"
    void Button60Click() { ChooseIcon(30, false); }  // "OFF ICO"
    void Button61Click() { ChooseIcon(31, true); }   // "ON ICO"
    void Button62Click() { ChooseIcon(31, false); }  // "OFF ICO"
    void Button63Click() { ChooseIcon(32, true); }   // "ON ICO"
    void Button64Click() { ChooseIcon(32, false); }  // "OFF ICO"
};
