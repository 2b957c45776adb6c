#pragma once
// "WiFi WAN Testing": ALL ON and ALL OFF per controller model through the cloud command service.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class TForm8 : public TForm {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner = nullptr);

    // Device codes: Edit1 Lark, Edit2 Robin, Edit3 Crane, Edit4 Finch, Edit5 Egret.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    // ALL ON / ALL OFF: Button1/2 Lark, 3/4 Robin, 5/6 Crane, 7/8 Finch, 9/10 Egret;
    // Button11 "Close", Button12 "Clear".
    TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
        *Button9, *Button10, *Button11, *Button12;
};

extern TForm8* Form8;
