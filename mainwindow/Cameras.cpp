// The camera views: cameras 1 and 2 beside the relay panel, all four in the four-camera view, and
// the display options that every viewer follows.
#include <array>

#include "common/ui/Windows.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "platform/Convert.h"
#include "platform/ui/AxRemote.h"

namespace {

constexpr int kWidthWithCameras = 1300;
constexpr int kWidthPanelOnly = 810;

TCameraEntry ReadCamera(int k) {
    TCameraEntry camera = CameraEntry(k);
    for (QString* field : {&camera.SerialNumber, &camera.Alias, &camera.Password}) *field = Trim(*field);
    return camera;
}

void SetUpViewer(TAxRemote& viewer, int k) {
    viewer.SetSelected(1);
    viewer.SetLan(QStringLiteral("en"));
    viewer.SetShowOSDName(1);
    viewer.SwitchLayout(QStringLiteral("1 x 1"));
    viewer.SetShowToolBar(1);
    viewer.SetShowFPS(1);
    viewer.SetShowRate(1);
    viewer.SetShowOSDTime(1);
    const TCameraEntry camera = ReadCamera(k);
    viewer.AddDev4(922, 1, camera.SerialNumber, 0, camera.Alias, QStringLiteral("admin"), camera.Password, 1);
    viewer.SetListen(1);
    viewer.SetTCPMode(2);
    viewer.SetVideoRate(1.0);
    viewer.ConnectAll();
}

// The six viewers in the order every broadcast reaches them.
std::array<TAxRemote*, 6> AllViewers(TForm1& form) {
    return {form.AxRemote1,   form.AxRemote2,   Form5->AxRemote1,
            Form5->AxRemote2, Form5->AxRemote3, Form5->AxRemote4};
}

void OpenInMainWindow(TForm1& form, TAxRemote& viewer, int k) {
    viewer.DisConnectAll();
    form.SetWidth(kWidthWithCameras);
    form.AxRemote1->show();
    form.AxRemote2->show();
    SetUpViewer(viewer, k);
}

// v is 0 for a checked item and 1 for an unchecked one; the item's mark flips afterwards.
void ToggleOption(TForm1& form, TMenuItem& item, void (TAxRemote::*write)(int)) {
    const int v = item.Checked() ? 0 : 1;
    for (TAxRemote* viewer : AllViewers(form)) (viewer->*write)(v);
    item.SetChecked(!item.Checked());
}

}  // namespace

void TForm1::N9Click() { OpenInMainWindow(*this, *AxRemote1, 1); }
void TForm1::N22Click() { OpenInMainWindow(*this, *AxRemote2, 2); }

void TForm1::N42Click() {
    // One disconnect: the other three viewers are set up again over what they hold.
    Form5->AxRemote1->DisConnectAll();
    SetUpViewer(*Form5->AxRemote1, 1);
    SetUpViewer(*Form5->AxRemote2, 2);
    SetUpViewer(*Form5->AxRemote3, 3);
    SetUpViewer(*Form5->AxRemote4, 4);
    Form5->Show();
}

void TForm1::N10Click() {
    SetWidth(kWidthPanelOnly);
    // The narrow width is the outer one: with a thin window frame the client area still reaches
    // past the viewers' left edge, so they are hidden as well.
    AxRemote1->hide();
    AxRemote2->hide();
    for (TAxRemote* viewer : AllViewers(*this)) viewer->DisConnectAll();
}

void TForm1::N13Click() { ToggleOption(*this, *N13, &TAxRemote::SetShowToolBar); }
void TForm1::N14Click() { ToggleOption(*this, *N14, &TAxRemote::SetShowOSDTime); }
void TForm1::N15Click() { ToggleOption(*this, *N15, &TAxRemote::SetShowFPS); }
void TForm1::N16Click() { ToggleOption(*this, *N16, &TAxRemote::SetShowRate); }
void TForm1::N17Click() { ToggleOption(*this, *N17, &TAxRemote::SetTurnImg); }
