#include "dialogs/Form8.h"

#include "dialogs/Layout.h"

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* owner) : TForm(QStringLiteral("WiFi WAN Testing"), 495, 376, owner) {
    Form8 = this;
    using namespace dialogs;
    UseDesignFont(this);

    // Each model's device code edit stands just above its pair of buttons.
    auto model = [this](const QString& name, int left, int top, TButton*& on, TButton*& off) {
        TEdit* edit = PlaceEdit(Client(), left, top, 201);
        on = PlaceButton(Client(), name + QStringLiteral(" ALL ON"), left, top + 27, 89, 65);
        off = PlaceButton(Client(), name + QStringLiteral(" ALL OFF"), left + 112, top + 27, 89, 65);
        return edit;
    };
    Edit1 = model(QStringLiteral("Lark"), 24, 21, Button1, Button2);
    Edit2 = model(QStringLiteral("Robin"), 24, 141, Button3, Button4);
    Edit3 = model(QStringLiteral("Crane"), 24, 261, Button5, Button6);
    Edit4 = model(QStringLiteral("Finch"), 272, 21, Button7, Button8);
    Edit5 = model(QStringLiteral("Egret"), 272, 141, Button9, Button10);
    Button12 = PlaceButton(Client(), QStringLiteral("Clear"), 272, 288, 89, 65);
    Button11 = PlaceButton(Client(), QStringLiteral("Close"), 384, 288, 89, 65);
}
