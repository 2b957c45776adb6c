#include "dialogs/Form4.h"

#include <array>

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "dialogs/Layout.h"
#include "platform/DataProtection.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"

TForm4* Form4 = nullptr;

namespace {

constexpr int kCameras = 4;
}  // namespace

TForm4::TForm4(QWidget* owner) : TForm(QStringLiteral("IPCamera Config"), 759, 220, owner) {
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
    Button1 = PlaceButton(Client(), QStringLiteral("Save"), 672, 184);
    Button1->OnClick = [this] { Button1Click(); };
    ChainTabOrder(
        {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Button1});

    TIniFile ini(SettingsPath());
    for (int n = 1; n <= kCameras; ++n)
        Edits[3 * n - 2]->setText(
            ini.ReadString(Settings::kCameraAliases, Settings::CameraAliasKey(n), QString()));
    for (int n = 1; n <= kCameras; ++n)
        Edits[3 * n - 1]->setText(
            ini.ReadString(Settings::kCameraSerialNumbers, Settings::CameraSerialNumberKey(n), QString()));
    // A password stored plain is taken as it is; a sealed one that this user on this machine
    // cannot open (copied from elsewhere, damaged, a key file that is not trusted) leaves the edit
    // empty and is kept as stored until the edit changes, so that a Save cannot destroy it.
    QString refusal;
    for (int n = 1; n <= kCameras; ++n) {
        const QString stored =
            ini.ReadString(Settings::kCameraPasswords, Settings::CameraPasswordKey(n), QString());
        const std::optional<QString> password = UnprotectText(stored, &refusal);
        Edits[3 * n]->setText(password.value_or(QString()));
        if (!password) unopened_[n] = stored;
        QObject::connect(Edits[3 * n], &QLineEdit::textChanged, this, [this, n] { unopened_[n].clear(); });
    }
    if (!refusal.isEmpty()) qWarning("%s", qPrintable(refusal));

    // A camera with an alias names its item in the main window's camera menu.
    TMenuItem* items[kCameras] = {MainMenuItem(TMainItem::N11), MainMenuItem(TMainItem::N21),
                                  MainMenuItem(TMainItem::N31), MainMenuItem(TMainItem::N41)};
    for (int n = 1; n <= kCameras; ++n) {
        const QString alias = Edits[3 * n - 2]->text();
        if (alias.isEmpty()) continue;
        items[n - 1]->SetCaption(alias);
        items[n - 1]->SetEnabled(true);
    }
}

void TForm4::Button1Click() {
    // Every password is sealed before the first write: a key that cannot be had, or a password
    // too long to be read back whole, stops the Save with the file unchanged. Only a password to
    // seal needs the key: an empty one is stored empty, an unopened one goes back as stored.
    std::array<QString, kCameras + 1> sealed;
    for (int n = 1; n <= kCameras; ++n) {
        const QString password = Edits[3 * n]->text();
        if (!unopened_[n].isEmpty())
            sealed[n] = unopened_[n];
        else if (!password.isEmpty())
            sealed[n] = ProtectText(password);
        if (sealed[n].size() > kIniMaxValueLength)
            throw Exception(QStringLiteral("The password of camera %1 is too long to be stored.").arg(n));
    }
    {
        TIniFile ini(SettingsPath());
        ini.BeginUpdate();
        for (int n = 1; n <= kCameras; ++n)
            ini.WriteString(Settings::kCameraAliases, Settings::CameraAliasKey(n), Edits[3 * n - 2]->text());
        for (int n = 1; n <= kCameras; ++n)
            ini.WriteString(Settings::kCameraSerialNumbers, Settings::CameraSerialNumberKey(n),
                            Edits[3 * n - 1]->text());
        for (int n = 1; n <= kCameras; ++n)
            ini.WriteString(Settings::kCameraPasswords, Settings::CameraPasswordKey(n), sealed[n]);
        ini.UpdateFile();
    }
    ShowMessage(QStringLiteral("Please restart software to become effective"));
    hide();  // closing a dialog only hides it
}
