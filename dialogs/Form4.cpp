#include "dialogs/Form4.h"

#include "dialogs/Layout.h"
#include "mainwindow/Form1.h"
#include "platform/IniFile.h"

TForm4* Form4 = nullptr;

namespace {
constexpr int kCameras = 4;
}

TForm4::TForm4(QWidget* owner) : TForm(QStringLiteral("IPCamera Config"), 759, 220, owner) {
    Form4 = this;
    using namespace dialogs;
    UseDesignFont(this);
    UseDialogBorder(this);

    for (int n = 1; n <= kCameras; ++n) {
        const int labelTop = 32 + (n - 1) * 40;
        PlaceLabel(Client(), QStringLiteral("IPCamera-%1 Name\uFF1A").arg(n), 32, labelTop);
        Edits[3 * n - 2] = PlaceEdit(Client(), 140, labelTop - 3, 109);
        PlaceLabel(Client(), QStringLiteral("Serial Number:"), 274, labelTop);
        Edits[3 * n - 1] = PlaceEdit(Client(), 350, labelTop - 3, 161);
        PlaceLabel(Client(), QStringLiteral("Password:"), 530, labelTop);
        Edits[3 * n] = PlaceEdit(Client(), 586, labelTop - 3, 161);
        Edits[3 * n]->setEchoMode(QLineEdit::Password);
    }
    TEdit** named[] = {&Edit1, &Edit2, &Edit3, &Edit4,  &Edit5,  &Edit6,
                       &Edit7, &Edit8, &Edit9, &Edit10, &Edit11, &Edit12};
    for (int i = 0; i < 12; ++i) *named[i] = Edits[i + 1];

    TIniFile ini(SettingsPath());
    for (int n = 1; n <= kCameras; ++n)
        Edits[3 * n - 2]->setText(ini.ReadString(QStringLiteral("IPCamera_Alias"),
                                                 QStringLiteral("IPCamera_%1_Alias").arg(n), QString()));
    for (int n = 1; n <= kCameras; ++n)
        Edits[3 * n - 1]->setText(ini.ReadString(QStringLiteral("IPCamera_SN"),
                                                 QStringLiteral("IPCamera_%1_SN").arg(n), QString()));
    for (int n = 1; n <= kCameras; ++n)
        Edits[3 * n]->setText(ini.ReadString(QStringLiteral("IPCamera_Password"),
                                             QStringLiteral("IPCamera_%1_Password").arg(n), QString()));

    // A camera with an alias names its item in the main window's camera menu.
    TMenuItem* items[kCameras] = {Form1->N11, Form1->N21, Form1->N31, Form1->N41};
    for (int n = 1; n <= kCameras; ++n) {
        const QString alias = Edits[3 * n - 2]->text();
        if (alias.isEmpty()) continue;
        items[n - 1]->SetCaption(alias);
        items[n - 1]->SetEnabled(true);
    }
}
