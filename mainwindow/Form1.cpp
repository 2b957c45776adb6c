// The main window: its design and its construction from the settings file.
#include "mainwindow/Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "common/SettingsKeys.h"
#include "link/CommandQueue.h"
#include "platform/Convert.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "platform/ui/AxRemote.h"
#include "platform/ui/Picture.h"

namespace {

// Builds the main window and gives it its starting state. The constructor first lets BuildDesign
// create the widgets, socket and timers and BuildMenu the menus and tray icon, and only then lays
// the settings file's values over those design defaults. User actions leave through small lambdas
// stored in OnClick and similar slots, which call the TForm1 handlers. Relay widgets are kept in
// arrays indexed by channel - 1, while Buttons is indexed by the button's own number. Closing the
// window removes the tray icon and ends the event loop.
constexpr int kClientWidth = 796;
constexpr int kClientHeight = 629;
constexpr int kStatusBarHeight = 19;
// Characters of a controller's name shown in the menu.
constexpr int kControllerCaptionLimit = 40;
// Room kept between a name and the next one to its right.
constexpr int kNameGap = 4;

// Relay panel positions by column (0..7) and row (0..3).
constexpr int kLabelLeft[8] = {30, 129, 229, 328, 428, 527, 627, 727};
// The four Left tables are read with the same column and the three Top tables with the same row,
// so moving a column or row means changing its entry in each table.
constexpr int kImageLeft[8] = {22, 121, 221, 320, 420, 519, 619, 719};
constexpr int kOnLeft[8] = {14, 113, 213, 313, 413, 512, 614, 712};
// OFF stands just right of ON, which is 34 wide: in column 0, ON covers 14 to 48 and OFF starts at
// 54. In column 7, OFF ends at 751 + 34 = 785, still inside the 796 of the client area.
constexpr int kOffLeft[8] = {54, 153, 252, 352, 453, 552, 653, 751};
constexpr int kLabelTop[4] = {12, 129, 250, 371};
constexpr int kImageTop[4] = {31, 149, 271, 392};
// Each row must end before the next begins. Row 0 has its name at 12, its picture from 31 to 81
// and its buttons from 93 to 118, and row 1 starts at 129. Row 3 ends at 456 + 25 = 481, above
// GroupBox1 at 491.
constexpr int kButtonTop[4] = {93, 212, 335, 456};

// Input indicators inside GroupBox1.
constexpr int kShapeLeft[8] = {23, 108, 193, 278, 363, 448, 533, 619};
// Measured from the left edge of GroupBox1, not of the window, because the input labels are its
// children.
constexpr int kInputLabelLeft[8] = {19, 104, 189, 274, 360, 445, 530, 616};
// Used both for the box's geometry and for the room of the last input name, so the two cannot
// drift apart.
constexpr int kGroupBox1Width = 668;

// The widest a name may be drawn: up to the next name in its row, the last one up to the edge of
// the client area (a channel) or of the group box (an input). A longer name is shortened.
constexpr int ChannelNameWidth(int column) {
    // Column 0 gives 129 - 30 - 4 = 95 pixels. Column 7 has no right neighbour and gives 796 - 727
    // - 4 = 65. The column must be 0 to 7, as it indexes the table unchecked.
    return (column < 7 ? kLabelLeft[column + 1] : kClientWidth) - kLabelLeft[column] - kNameGap;
}
constexpr int InputNameWidth(int input) {
    // Input 0 gives 104 - 19 - 4 = 81 pixels, and input 7, bounded by the box, gives 668 - 616 - 4
    // = 48.
    return (input < 7 ? kInputLabelLeft[input + 1] : kGroupBox1Width) - kInputLabelLeft[input] - kNameGap;
}

using Handler = void (TForm1::*)();

// Button1Click..Button64Click, by button number - 1.
constexpr Handler kButtonHandlers[64] = {
    &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,  &TForm1::Button4Click,
    &TForm1::Button5Click,  &TForm1::Button6Click,  &TForm1::Button7Click,  &TForm1::Button8Click,
    &TForm1::Button9Click,  &TForm1::Button10Click, &TForm1::Button11Click, &TForm1::Button12Click,
    &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click, &TForm1::Button16Click,
    &TForm1::Button17Click, &TForm1::Button18Click, &TForm1::Button19Click, &TForm1::Button20Click,
    &TForm1::Button21Click, &TForm1::Button22Click, &TForm1::Button23Click, &TForm1::Button24Click,
    &TForm1::Button25Click, &TForm1::Button26Click, &TForm1::Button27Click, &TForm1::Button28Click,
    &TForm1::Button29Click, &TForm1::Button30Click, &TForm1::Button31Click, &TForm1::Button32Click,
    &TForm1::Button33Click, &TForm1::Button34Click, &TForm1::Button35Click, &TForm1::Button36Click,
    &TForm1::Button37Click, &TForm1::Button38Click, &TForm1::Button39Click, &TForm1::Button40Click,
    &TForm1::Button41Click, &TForm1::Button42Click, &TForm1::Button43Click, &TForm1::Button44Click,
    &TForm1::Button45Click, &TForm1::Button46Click, &TForm1::Button47Click, &TForm1::Button48Click,
    &TForm1::Button49Click, &TForm1::Button50Click, &TForm1::Button51Click, &TForm1::Button52Click,
    &TForm1::Button53Click, &TForm1::Button54Click, &TForm1::Button55Click, &TForm1::Button56Click,
    &TForm1::Button57Click, &TForm1::Button58Click, &TForm1::Button59Click, &TForm1::Button60Click,
    &TForm1::Button61Click, &TForm1::Button62Click, &TForm1::Button63Click, &TForm1::Button64Click,
};

}  // namespace

// The resources live in a static library: make sure the linker keeps them. (Outside any
// namespace, as the macro declares the resource's init function.)
static void InitResources() { Q_INIT_RESOURCE(resources); }

TForm1::TForm1(QWidget* owner)
    : TForm(QStringLiteral("Tarvo-Crane Smart Home System"), kClientWidth, kClientHeight, owner) {
    // Both builders must run before any setting is applied: the code below writes straight through
    // StatusBar1, ClientSocket1, the labels and the menu items, and the main menu pointers have no
    // initial value until BuildMenu sets them.
    BuildDesign();
    BuildMenu();
    FormCreate();

    TIniFile ini(SettingsPath());

    // Replaces the caption handed to TForm above, which is the design's title.
    setWindowTitle(ini.ReadString(Settings::kTitle, Settings::kSoftwareTitleKey, Settings::kDefaultTitle));
    // The credit's default differs from the "Window Config" field's "Made By Velmora" by design: keep both.
    StatusBar1->SetPanelText(
        0, ini.ReadString(Settings::kTitle, Settings::kCopyRightKey, QStringLiteral("Velmora")));

    // Host and port are set before a work-mode item is clicked below, so its handler finds the
    // configured address and not the port 4196 from BuildDesign.
    ClientSocket1->Host = ini.ReadString(Settings::kNetwork, Settings::kIpKey, Settings::kDefaultIp);
    ClientSocket1->Port =
        StrToInt(ini.ReadString(Settings::kNetwork, Settings::kPortKey, Settings::kDefaultPort));

    // Each work-mode action writes the mode back; any other text keeps the design's LAN mode.
    const QString mode = ini.ReadString(Settings::kNetwork, Settings::kModeKey, QStringLiteral("LAN"));
    // Click runs the same handler as a user's choice, so the items must already have their
    // OnClick. The comparison is case-sensitive: "wan" matches neither line.
    if (mode == QLatin1String("WAN")) WAN1->Click();
    if (mode == QLatin1String("LAN")) LAN1->Click();

    // Only the exact text "True" sets the mark; "true" or "1" leaves it off. The mark is set
    // directly instead of through Click.
    AutoConnect1->SetChecked(ini.ReadString(Settings::kNetwork, Settings::kAutoConnectKey,
                                            QStringLiteral("False")) == QLatin1String("True"));

    for (int n = 1; n <= Link::kChannelCount; ++n) {
        // The key is also the default, so a channel with no stored name shows its key.
        const QString key = Settings::ChannelNameKey(n);
        ChannelLabel[n - 1]->setText(ini.ReadString(Settings::kDeviceNames, key, key));
        // A label does not resize itself to new text here. The maximum width set in BuildDesign
        // still caps the result, for example at 95 pixels in column 0.
        ChannelLabel[n - 1]->adjustSize();
    }

    // The same DeviceCode that SelectController replaces when the user picks another controller.
    // With no stored serial number it starts empty.
    DeviceCode = ini.ReadString(Settings::kNetwork, Settings::kSerialNumberKey, QString());

    // IconPath holds both sets in one array: ON pictures at 0 to 31 and OFF pictures at 32 to 63.
    // Channel 1 uses entries 0 and 32, channel 32 uses 31 and 63.
    for (int n = 1; n <= Link::kChannelCount; ++n)
        IconPath[n - 1] =
            ini.ReadString(Settings::kDeviceIcons, Settings::OnIconKey(n), Settings::kDefaultOnIcon);
    // The offset 31 + n relies on there being 32 channels; another channel count would make the
    // two halves overlap or leave a gap.
    for (int n = 1; n <= Link::kChannelCount; ++n)
        IconPath[31 + n] =
            ini.ReadString(Settings::kDeviceIcons, Settings::OffIconKey(n), Settings::kDefaultOffIcon);

    // Only the mark is restored. Clicking the item would run SelectController, which overwrites
    // the address just read with the list's entry and saves it again. A name that matches no item
    // leaves the design's mark on Controller11.
    MarkCurrentController(ini.ReadString(Settings::kControllerList, Settings::kCurrentControllerKey,
                                         QStringLiteral("Controller1")));

    // Every channel starts with its OFF picture; the real state comes with the first state reply.
    for (int n = 1; n <= Link::kChannelCount; ++n)
        ChannelImage[n - 1]->LoadFromFile(ResolveBesideExe(IconPath[31 + n]));
}

// Creates everything except the menus, with design texts and positions. Widgets are made as
// children of the client area or of GroupBox1, so Qt deletes them with their parent.
void TForm1::BuildDesign() {
    // Has to come before the first use of a ":/" path, which is the tray picture loaded in
    // BuildMenu.
    InitResources();
    // CustomizeWindowHint switches off the default title bar buttons, so only those listed appear.
    // There is no maximise button among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Set before any child exists, because the adjustSize calls below measure text in the font
    // inherited from the window.
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    move(0, 129);

    QWidget* client = Client();

    for (int i = 0; i < Link::kChannelCount; ++i) {
        // Channels fill the panel row by row, eight to a row. For i = 10, channel 11, r is 1 and c
        // is 2, so its name goes to 229, 129.
        const int r = i / 8;
        const int c = i % 8;

        // A placeholder that repeats 1 to 8 in each row; the constructor replaces it with the
        // stored name or the key.
        auto* label = new TLabel(QStringLiteral("Light%1").arg(c + 1), client);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->move(kLabelLeft[c], kLabelTop[r]);
        // The limit goes in before adjustSize so that the very first sizing already respects it.
        label->setMaximumWidth(ChannelNameWidth(c));
        label->adjustSize();
        ChannelLabel[i] = label;

        auto* image = new TImage(client);
        image->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        image->setGeometry(kImageLeft[c], kImageTop[r], 50, 50);
        ChannelImage[i] = image;

        auto* on = new TButton(QStringLiteral("ON"), client);
        // Channel i + 1 owns buttons 2i + 1 (ON) and 2i + 2 (OFF). For i = 4, channel 5, these are
        // Button9 and Button10, matching the handlers in Form1.h.
        on->setObjectName(QStringLiteral("Button%1").arg(2 * i + 1));
        on->setGeometry(kOnLeft[c], kButtonTop[r], 34, 25);
        auto* off = new TButton(QStringLiteral("OFF"), client);
        off->setObjectName(QStringLiteral("Button%1").arg(2 * i + 2));
        off->setGeometry(kOffLeft[c], kButtonTop[r], 34, 25);
        for (TButton* b : {on, off}) b->setFocusPolicy(Qt::ClickFocus);  // not reached by Tab
        OnButton[i] = on;
        OffButton[i] = off;
        Buttons[2 * i + 1] = on;
        Buttons[2 * i + 2] = off;
    }
    // The handler is copied into each lambda, so a button keeps its own after the loop moves on.
    // Button 9 takes entry 8, Button9Click, which calls ChannelOnClick(5). The table ends at 64,
    // so the two ALL buttons are wired separately.
    for (int b = 1; b <= 64; ++b) Buttons[b]->OnClick = [this, h = kButtonHandlers[b - 1]] { (this->*h)(); };

    Button65 = new TButton(QStringLiteral("ALL ON"), client);
    Button65->setObjectName(QStringLiteral("Button65"));
    Button65->setGeometry(13, 501, 101, 39);
    Button65->OnClick = [this] { Button65Click(); };
    Button66 = new TButton(QStringLiteral("ALL OFF"), client);
    Button66->setObjectName(QStringLiteral("Button66"));
    Button66->setGeometry(14, 546, 101, 39);
    Button66->OnClick = [this] { Button66Click(); };
    // Registered here too, so that Buttons can be looked up by number from 1 to 66; entry 0 stays
    // null.
    Buttons[65] = Button65;
    Buttons[66] = Button66;

    GroupBox1 = new TGroupBox(QStringLiteral("Input Status (Only Available in LAN Work Mode)"), client);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The box ends at 120 + 668 = 788 across and 491 + 106 = 597 down, inside the client area and
    // above the status bar at 610.
    GroupBox1->setGeometry(120, 491, kGroupBox1Width, 106);
    for (int i = 0; i < Link::kInputCount; ++i) {
        auto* shape = new TShape(GroupBox1);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        shape->setGeometry(kShapeLeft[i], 24, 30, 30);
        shape->SetBrushColor(QColor(0, 255, 0));  // lime
        InputShape[i] = shape;
        auto* label = new TLabel(QStringLiteral("input-%1").arg(i + 1), GroupBox1);
        // Numbering goes on from the channel labels, Label1 to Label32, so object names stay
        // distinct: the inputs are Label33 to Label40.
        label->setObjectName(QStringLiteral("Label%1").arg(33 + i));
        label->move(kInputLabelLeft[i], 70);
        label->setMaximumWidth(InputNameWidth(i));
        label->adjustSize();
        InputLabel[i] = label;
    }

    // Panel 0 (the credit text) takes what the three fixed panels leave at the design width, and
    // gives up what they need beyond theirs to show each of their texts whole in the window's font.
    StatusBar1 = new TStatusBar({kClientWidth - 230 - 90 - 50, 230, 90, 50}, client);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The bar's top is 629 - 19 = 610. At this width the fixed panels take 230 + 90 + 50 = 370,
    // which leaves 426 for panel 0.
    StatusBar1->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    const QString version = QStringLiteral("VER:20201027");
    StatusBar1->SetPanelText(2, version);
    // These lists hold the texts a panel may have to show, so that its width suits the longest. A
    // new link status text must therefore be added to LinkStatusTexts as well.
    StatusBar1->SetPanelTexts(1, LinkStatusTexts());
    StatusBar1->SetPanelTexts(2, {version});
    // Both scheduler states are given, so switching between them needs no change of width.
    StatusBar1->SetPanelTexts(3, {TimerStatusText(true), TimerStatusText(false)});
    DockAtBottom(StatusBar1);  // in view along the bottom edge, also while the panel scrolls

    AxRemote1 = new TAxRemote(client);
    AxRemote1->setObjectName(QStringLiteral("AxRemote1"));
    // Lies beyond the 796 pixel design width, so the viewers come into view only when
    // OpenInMainWindow widens the window to 1300. Their right edge is 807 + 458 = 1265.
    AxRemote1->setGeometry(807, 8, 458, 280);
    AxRemote2 = new TAxRemote(client);
    AxRemote2->setObjectName(QStringLiteral("AxRemote2"));
    AxRemote2->setGeometry(807, 294, 458, 280);

    ClientSocket1 = new TClientSocket(this);
    ClientSocket1->setObjectName(QStringLiteral("ClientSocket1"));
    // A design value only; the constructor overwrites it with the stored or default port.
    ClientSocket1->Port = 4196;
    // The socket takes over ownership of the queue through the unique_ptr.
    ClientSocket1->SetQueue(std::make_unique<Link::TCommandQueue>());
    ClientSocket1->OnConnecting = [this] { ClientSocket1Connecting(); };
    ClientSocket1->OnConnect = [this] { ClientSocket1Connect(); };
    ClientSocket1->OnDisconnect = [this] { ClientSocket1Disconnect(); };
    ClientSocket1->OnRead = [this] { ClientSocket1Read(); };
    // The error code is passed on by reference, so a change made by ClientSocket1Error reaches the
    // socket that raised the event.
    ClientSocket1->OnError = [this](TErrorEvent event, int& errorCode) {
        ClientSocket1Error(event, errorCode);
    };

    Timer1 = new TTimer(this, 3000, true);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Attached before the constructor returns to the event loop, as is Timer2's handler.
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2 = new TTimer(this, 3000, true);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->OnTimer = [this] { Timer2Timer(); };
}

// Works in stages: create the items, add the top-level ones to the menu bar, set marks and
// visibility, then attach the handlers. It must finish before the constructor clicks LAN1 or WAN1.
void TForm1::BuildMenu() {
    // The parent item decides the submenu. A null parent makes a free item, which is later given
    // to AddMenu or to the tray menu.
    auto item = [](const QString& caption, TMenuItem* parent, const char* name) {
        auto* it = new TMenuItem(caption, parent);
        it->setObjectName(QLatin1String(name));
        return it;
    };

    System1 = item(QStringLiteral("系统"), nullptr, "System1");
    // Where a caption is Chinese, Form1.h quotes an English one beside the handler.
    N1 = item(QStringLiteral("菜单配置"), System1, "N1");
    config1 = item(QStringLiteral("参数配置"), System1, "config1");
    AlarmVoice1 = item(QStringLiteral("Alarm Voice"), System1, "AlarmVoice1");
    aaaa1 = item(QStringLiteral("Controller Type"), System1, "aaaa1");
    Channel32 = item(QStringLiteral("32 Channel"), aaaa1, "Channel32");
    Channel16 = item(QStringLiteral("16 Channel"), aaaa1, "Channel16");
    ControllerList1 = item(QStringLiteral("Controller List"), System1, "ControllerList1");
    Controller11 = item(QStringLiteral("Controller1"), ControllerList1, "Controller11");
    // Captions and object names differ by a trailing 1: the item shown as Controller2 is
    // Controller21 and selects entry 2.
    Controller21 = item(QStringLiteral("Controller2"), ControllerList1, "Controller21");
    Controller31 = item(QStringLiteral("Controller3"), ControllerList1, "Controller31");
    Controller41 = item(QStringLiteral("Controller4"), ControllerList1, "Controller41");
    Controller51 = item(QStringLiteral("Controller5"), ControllerList1, "Controller51");
    Controller61 = item(QStringLiteral("Controller6"), ControllerList1, "Controller61");
    // Shares the submenu with the six controllers but is not in their radio group, so choosing it
    // leaves the marked controller alone.
    Config2 = item(QStringLiteral("Controller Config"), ControllerList1, "Config2");
    Exit1 = item(QStringLiteral("退出"), System1, "Exit1");

    N2 = item(QStringLiteral("本地控制"), nullptr, "N2");
    N3 = item(QStringLiteral("局域网连接"), N2, "N3");
    N4 = item(QStringLiteral("局域网断开"), N2, "N4");
    N18 = item(QStringLiteral("设备类型查询"), N2, "N18");
    N5 = item(QStringLiteral("局域网初始化"), N2, "N5");
    AutoConnect1 = item(QStringLiteral("Auto Connect"), N2, "AutoConnect1");

    N19 = item(QStringLiteral("Timer"), nullptr, "N19");
    imer1 = item(QStringLiteral("Config"), N19, "imer1");

    N6 = item(QStringLiteral("工作模式"), nullptr, "N6");
    LAN1 = item(QStringLiteral("LAN"), N6, "LAN1");
    WAN1 = item(QStringLiteral("WAN"), N6, "WAN1");

    N7 = item(QStringLiteral("网络摄像头"), nullptr, "N7");
    N11 = item(QStringLiteral("摄像头1"), N7, "N11");
    N21 = item(QStringLiteral("摄像头2"), N7, "N21");
    N31 = item(QStringLiteral("摄像头3"), N7, "N31");
    N41 = item(QStringLiteral("摄像头4"), N7, "N41");
    N8 = item(QStringLiteral("摄像头配置"), N7, "N8");
    N12 = item(QStringLiteral("摄像头参数"), N8, "N12");
    N13 = item(QStringLiteral("显示控制栏"), N8, "N13");
    N14 = item(QStringLiteral("显示时间"), N8, "N14");
    N15 = item(QStringLiteral("显示帧率"), N8, "N15");
    N16 = item(QStringLiteral("显示速率"), N8, "N16");
    N17 = item(QStringLiteral("翻转"), N8, "N17");
    N9 = item(QStringLiteral("打开摄像头1"), N7, "N9");
    N22 = item(QStringLiteral("打开摄像头2"), N7, "N22");
    N42 = item(QStringLiteral("4画面浏览"), N7, "N42");
    N10 = item(QStringLiteral("关闭摄像头"), N7, "N10");

    Skin1 = item(QStringLiteral("皮肤"), nullptr, "Skin1");
    Style11 = item(QStringLiteral("Style1"), Skin1, "Style11");
    Style21 = item(QStringLiteral("Style2"), Skin1, "Style21");
    Style31 = item(QStringLiteral("Style3"), Skin1, "Style31");
    Style41 = item(QStringLiteral("Style4"), Skin1, "Style41");

    Refresh1 = item(QStringLiteral("Refresh"), nullptr, "Refresh1");
    N20 = item(QStringLiteral("Testing"), nullptr, "N20");

    // Items hidden further down are added as well; only their visibility is switched off.
    for (TMenuItem* top : {System1, N2, N19, N6, N7, Skin1, Refresh1, N20}) AddMenu(top);

    // The controller list is one choice; a long name is cut short in the menu, not in the list.
    TMenuItem::MakeRadioGroup(
        {Controller11, Controller21, Controller31, Controller41, Controller51, Controller61});
    for (TMenuItem* controller : ControllerItems()) controller->SetCaptionLimit(kControllerCaptionLimit);

    // Design states. Items that can carry a mark are checkable from the start.
    for (TMenuItem* unchecked : {AlarmVoice1, Channel32, Channel16, Controller21, Controller31, Controller41,
                                 Controller51, Controller61, AutoConnect1, WAN1, N17})
        unchecked->SetChecked(false);
    // The marks on N13 to N16 agree with SetUpViewer, which turns on the tool bar, time, frame
    // rate and data rate. ToggleOption works from the mark, so the first click on N13 writes 0 to
    // the viewers and clears it.
    for (TMenuItem* checked : {Controller11, LAN1, N11, N13, N14, N15, N16}) checked->SetChecked(true);
    // Hiding aaaa1 takes Channel16 and Channel32 out of the user's reach, but SelectController
    // still clicks them for the "Egret" and "Crane" types, so they must exist and have handlers.
    for (TMenuItem* hidden : {aaaa1, N18, N5, N11, N21, N31, N41, Skin1, N20}) hidden->SetVisible(false);
    // Of the six controllers only Controller11 starts enabled. MarkCurrentController moves the
    // mark but does not enable an item.
    for (TMenuItem* disabled : {Controller21, Controller31, Controller41, Controller51, Controller61})
        disabled->SetEnabled(false);

    // Items that merely open a submenu, such as System1 and N8, get no handler.
    Channel32->OnClick = [this] { Channel32Click(); };
    Channel16->OnClick = [this] { Channel16Click(); };
    Exit1->OnClick = [this] { Exit1Click(); };
    N1->OnClick = [this] { N1Click(); };
    config1->OnClick = [this] { config1Click(); };
    Config2->OnClick = [this] { Config2Click(); };
    imer1->OnClick = [this] { imer1Click(); };
    N12->OnClick = [this] { N12Click(); };
    N20->OnClick = [this] { N20Click(); };
    AlarmVoice1->OnClick = [this] { AlarmVoice1Click(); };
    N3->OnClick = [this] { N3Click(); };
    N4->OnClick = [this] { N4Click(); };
    N18->OnClick = [this] { N18Click(); };
    N5->OnClick = [this] { N5Click(); };
    AutoConnect1->OnClick = [this] { AutoConnect1Click(); };
    LAN1->OnClick = [this] { LAN1Click(); };
    WAN1->OnClick = [this] { WAN1Click(); };
    Refresh1->OnClick = [this] { Refresh1Click(); };
    Controller11->OnClick = [this] { Controller11Click(); };
    Controller21->OnClick = [this] { Controller21Click(); };
    Controller31->OnClick = [this] { Controller31Click(); };
    Controller41->OnClick = [this] { Controller41Click(); };
    Controller51->OnClick = [this] { Controller51Click(); };
    Controller61->OnClick = [this] { Controller61Click(); };
    N9->OnClick = [this] { N9Click(); };
    N22->OnClick = [this] { N22Click(); };
    N42->OnClick = [this] { N42Click(); };
    N10->OnClick = [this] { N10Click(); };
    N13->OnClick = [this] { N13Click(); };
    N14->OnClick = [this] { N14Click(); };
    N15->OnClick = [this] { N15Click(); };
    N16->OnClick = [this] { N16Click(); };
    N17->OnClick = [this] { N17Click(); };
    Style11->OnClick = [this] { Style11Click(); };
    Style21->OnClick = [this] { Style21Click(); };
    Style31->OnClick = [this] { Style31Click(); };
    Style41->OnClick = [this] { Style41Click(); };

    // Tray icon and its menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Show1 = item(QStringLiteral("Show"), nullptr, "Show1");
    Exit2 = item(QStringLiteral("Exit"), nullptr, "Exit2");
    for (TMenuItem* it : {Show1, Exit2}) {
        // These two have no parent item, and adding an action to a QMenu does not transfer
        // ownership, so the form is made their owner.
        it->setParent(this);
        PopupMenu1->addAction(it->Action());
    }
    Show1->OnClick = [this] { Show1Click(); };
    Exit2->OnClick = [this] { Exit2Click(); };

    // Loaded as the PNG it is named: a plain QIcon would try every image-format plugin on it.
    TrayIcon1 = new QSystemTrayIcon(QIcon(LoadPicture(QStringLiteral(":/tray.png"))), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Radod Ivudazuzaz"));
    // The tray icon does not own its context menu; PopupMenu1 belongs to the form through its
    // constructor argument.
    TrayIcon1->setContextMenu(PopupMenu1);
    // The icon stays for the whole run. On X11 a shown icon also goes into a tray that starts
    // after the panel (a desktop may start its tray late); elsewhere only an existing tray takes it.
    if (QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb"))
        TrayIcon1->show();
}

// Close really ends the run. Hiding to the tray is tied to minimising, which changeEvent handles.
void TForm1::closeEvent(QCloseEvent* event) {
    // The main window's close ends the application, whatever other windows are open.
    event->accept();
    // Taken down before quitting so that no dead icon is left in the tray.
    TrayIcon1->hide();
    QCoreApplication::quit();
}
