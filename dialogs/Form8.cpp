/*
 * Sends ALL ON or ALL OFF to one controller through the cloud, for five models that differ only in
 * their device code edit and number of output groups. Each of the ten model buttons passes these
 * to SendSetAll, which takes the next sequence number, queues the request on this window's own
 * client and returns. The result arrives later in a callback that writes the status bar.
 */
#include "dialogs/Form8.h"

#include "dialogs/Layout.h"
#include "link/Cloud.h"
#include "platform/ErrorGuard.h"
#include "platform/HttpGet.h"

TForm8* Form8 = nullptr;

namespace {
// Groups of eight outputs per model.
constexpr int kLark = 1, kRobin = 1, kFinch = 1, kEgret = 2, kCrane = 4;
constexpr int kClientWidth = 495, kClientHeight = 376;
constexpr int kStatusBarHeight = 19;
}  // namespace

TForm8::TForm8(QWidget* owner)
    : TForm(QStringLiteral("WiFi WAN Testing"), kClientWidth, kClientHeight, owner) {
    using namespace dialogs;
    UseDesignFont(this);

    // Each model's device code edit stands just above its pair of buttons.
    auto model = [this](const QString& name, int left, int top, TButton*& on, TButton*& off) {
        // The edit is returned and the two buttons go out through the references. For Lark, at
        // left 24, the edit ends at 24 + 201 = 225 and ALL OFF at 24 + 112 + 89 = 225, so their
        // right edges line up.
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
    // Below the buttons, in the room the design leaves at the bottom.
    StatusBar1 = new TStatusBar({kClientWidth}, Client());
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The bar starts at 376 - 19 = 357, four pixels below the lowest buttons, which end at 288 +
    // 65 = 353.
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    DockAtBottom(StatusBar1);

    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
    Button4->OnClick = [this] { Button4Click(); };
    Button5->OnClick = [this] { Button5Click(); };
    Button6->OnClick = [this] { Button6Click(); };
    Button7->OnClick = [this] { Button7Click(); };
    Button8->OnClick = [this] { Button8Click(); };
    Button9->OnClick = [this] { Button9Click(); };
    Button10->OnClick = [this] { Button10Click(); };
    Button11->OnClick = [this] { Button11Click(); };
    Button12->OnClick = [this] { Button12Click(); };
}

void TForm8::SendSetAll(TEdit* deviceCode, int groups, bool on) {
    // Advanced before use, so the first command carries 2, not the initial 1. A request that fails
    // has used up its number too.
    const int seq = Link::AdvanceCommandSeq(CommandSeq);
    // Made off this thread, behind the main window's requests; of the answer only the status counts.
    if (!CloudClient) CloudClient = new THttpClient(this);
    Link::CloudRequest(*CloudClient, Link::CloudQuery(deviceCode->text(), Link::SetAllText(seq, groups, on)),
                       THttpBody::StatusOnly, THttpReplace(), [this](const THttpResult& result) {
                           // Success gives an empty text, which clears an earlier failure. The
                           // callback holds this window's pointer; closing only hides the window,
                           // so it can still be written to afterwards.
                           Guarded([&] { StatusBar1->SetPanelText(0, Link::CloudFailureText(result)); });
                       });
}

// The edit and the group count must belong to the same model: the count sets how many outputs are
// covered, 8 for Lark and 4 * 8 = 32 for Crane.
void TForm8::Button1Click() { SendSetAll(Edit1, kLark, true); }
void TForm8::Button2Click() { SendSetAll(Edit1, kLark, false); }
void TForm8::Button3Click() { SendSetAll(Edit2, kRobin, true); }
void TForm8::Button4Click() { SendSetAll(Edit2, kRobin, false); }
void TForm8::Button5Click() { SendSetAll(Edit3, kCrane, true); }
void TForm8::Button6Click() { SendSetAll(Edit3, kCrane, false); }
void TForm8::Button7Click() { SendSetAll(Edit4, kFinch, true); }
void TForm8::Button8Click() { SendSetAll(Edit4, kFinch, false); }
void TForm8::Button9Click() { SendSetAll(Edit5, kEgret, true); }
void TForm8::Button10Click() { SendSetAll(Edit5, kEgret, false); }

void TForm8::Button11Click() { close(); }  // closing only hides it

// The status text stays. Requests already queued are not affected, since their query was put
// together from the code at the click.
void TForm8::Button12Click() {
    for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5}) edit->clear();
}
