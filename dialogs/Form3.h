#pragma once
// "Window Config": the main window's menu, button and input captions, the LAN address and port,
// and the title and credit texts.
#include "common/ui/Windows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TForm3 : public TForm {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner = nullptr);

    TGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox7, *GroupBox8, *GroupBox9,
        *GroupBox10;

    // Captions of the System, Local Control and Work Mode menus.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;
    TEdit* Edit13;  // LAN address
    TEdit* Edit14;  // LAN port, as text
    TEdit* Edit15;  // window title
    TEdit* Edit16;  // credit text
    // Captions of the camera menu (Edit26..Edit29, the four camera items, are hidden).
    TEdit *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31, *Edit17, *Edit18, *Edit32, *Edit33,
        *Edit34, *Edit35, *Edit36, *Edit37, *Edit38;
    // Captions of the ON, OFF, ALL ON and ALL OFF buttons, then of the eight inputs.
    TEdit *Edit39, *Edit40, *Edit41, *Edit42;
    TEdit *Edit49, *Edit50, *Edit51, *Edit52, *Edit53, *Edit54, *Edit55, *Edit56;

    TButton* Button1 = nullptr;  // Save

    // Save: writes every field, then hides the window.
    void Button1Click();  // "Save"
};
