#pragma once
// The main window: the relay panel, input indicators, menus, status bar, LAN socket and timers.
#include <QString>
#include <QStringList>
#include <array>

#include "common/ui/Windows.h"
#include "platform/ClientSocket.h"
#include "platform/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class QSystemTrayIcon;
class TAxRemote;
class TLanReplies;
class THttpClient;

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);

    // Relay panel; index 0 is channel 1.
    std::array<TLabel*, Link::kChannelCount> ChannelLabel{};  // Label1..Label32
    std::array<TImage*, Link::kChannelCount> ChannelImage{};  // Image1..Image32
    std::array<TButton*, Link::kChannelCount> OnButton{};     // Button1, Button3, .. Button63
    std::array<TButton*, Link::kChannelCount> OffButton{};    // Button2, Button4, .. Button64
    // Button1..Button66 by their number (index 0 unused).
    std::array<TButton*, 67> Buttons{};
    TButton* Button65 = nullptr;  // ALL ON
    TButton* Button66 = nullptr;  // ALL OFF

    TGroupBox* GroupBox1 = nullptr;
    std::array<TShape*, Link::kInputCount> InputShape{};  // Shape1..Shape8
    std::array<TLabel*, Link::kInputCount> InputLabel{};  // Label33..Label40

    TStatusBar* StatusBar1 = nullptr;
    // The scheduler's state as panel 3 of StatusBar1 shows it.
    static QString TimerStatusText(bool on) {
        return on ? QStringLiteral("Timer ON") : QStringLiteral("Timer OFF");
    }
    TClientSocket* ClientSocket1 = nullptr;
    TLanReplies* LanReplies = nullptr;  // ClientSocket1's replies put back together (link/ui)
    TTimer* Timer1 = nullptr;           // deferred start-up step
    TTimer* Timer2 = nullptr;           // LAN poll
    QSystemTrayIcon* TrayIcon1 = nullptr;
    TAxRemote* AxRemote1 = nullptr;
    TAxRemote* AxRemote2 = nullptr;

    // The cloud requests under way, made on first use (link/ui).
    THttpClient* CloudClient = nullptr;

    // Main menu MainMenu1, in design order.
    TMenuItem *System1, *N1, *config1, *AlarmVoice1, *aaaa1, *Channel32, *Channel16;
    TMenuItem *ControllerList1, *Controller11, *Controller21, *Controller31, *Controller41, *Controller51,
        *Controller61, *Config2, *Exit1;
    TMenuItem *N2, *N3, *N4, *N18, *N5, *AutoConnect1;
    TMenuItem *N19, *imer1;
    TMenuItem *N6, *LAN1, *WAN1;
    TMenuItem *N7, *N11, *N21, *N31, *N41, *N8, *N12, *N13, *N14, *N15, *N16, *N17, *N9, *N22, *N42, *N10;
    TMenuItem *Skin1, *Style11, *Style21, *Style31, *Style41;
    TMenuItem *Refresh1, *N20;
    // Tray menu PopupMenu1.
    QMenu* PopupMenu1 = nullptr;
    TMenuItem *Show1, *Exit2;

    // A handler that a caption starts carries that caption as a user sees it (Menu_Config's default).

    // Controller link (link/ui/Form1Link.cpp).
    void N3Click();            // "LAN Connect"
    void N4Click();            // "LAN DisConnect"
    void N18Click();           // "Device Type" (hidden)
    void N5Click();            // "Initialization" (hidden)
    void AutoConnect1Click();  // "Auto Connect"
    // Every text the link shows in the status bar.
    static QStringList LinkStatusTexts();
    void ClientSocket1Connecting();
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Error(TErrorEvent event, int& errorCode);
    void ClientSocket1Read();
    void Refresh1Click();  // "Refresh"
    void Timer2Timer();

    // Relay panel and channel count (link/ui/Form1Link.cpp).
    void ChannelOnClick(int channel);   // Button1Click, Button3Click, .. Button63Click
    void ChannelOffClick(int channel);  // Button2Click, Button4Click, .. Button64Click
    // The design's per-button handlers.
    void Button1Click() { ChannelOnClick(1); }     // "ON"
    void Button2Click() { ChannelOffClick(1); }    // "OFF"
    void Button3Click() { ChannelOnClick(2); }     // "ON"
    void Button4Click() { ChannelOffClick(2); }    // "OFF"
    void Button5Click() { ChannelOnClick(3); }     // "ON"
    void Button6Click() { ChannelOffClick(3); }    // "OFF"
    void Button7Click() { ChannelOnClick(4); }     // "ON"
    void Button8Click() { ChannelOffClick(4); }    // "OFF"
    void Button9Click() { ChannelOnClick(5); }     // "ON"
    void Button10Click() { ChannelOffClick(5); }   // "OFF"
    void Button11Click() { ChannelOnClick(6); }    // "ON"
    void Button12Click() { ChannelOffClick(6); }   // "OFF"
    void Button13Click() { ChannelOnClick(7); }    // "ON"
    void Button14Click() { ChannelOffClick(7); }   // "OFF"
    void Button15Click() { ChannelOnClick(8); }    // "ON"
    void Button16Click() { ChannelOffClick(8); }   // "OFF"
    void Button17Click() { ChannelOnClick(9); }    // "ON"
    void Button18Click() { ChannelOffClick(9); }   // "OFF"
    void Button19Click() { ChannelOnClick(10); }   // "ON"
    void Button20Click() { ChannelOffClick(10); }  // "OFF"
    void Button21Click() { ChannelOnClick(11); }   // "ON"
    void Button22Click() { ChannelOffClick(11); }  // "OFF"
    void Button23Click() { ChannelOnClick(12); }   // "ON"
    void Button24Click() { ChannelOffClick(12); }  // "OFF"
    void Button25Click() { ChannelOnClick(13); }   // "ON"
    void Button26Click() { ChannelOffClick(13); }  // "OFF"
    void Button27Click() { ChannelOnClick(14); }   // "ON"
    void Button28Click() { ChannelOffClick(14); }  // "OFF"
    void Button29Click() { ChannelOnClick(15); }   // "ON"
    void Button30Click() { ChannelOffClick(15); }  // "OFF"
    void Button31Click() { ChannelOnClick(16); }   // "ON"
    void Button32Click() { ChannelOffClick(16); }  // "OFF"
    void Button33Click() { ChannelOnClick(17); }   // "ON"
    void Button34Click() { ChannelOffClick(17); }  // "OFF"
    void Button35Click() { ChannelOnClick(18); }   // "ON"
    void Button36Click() { ChannelOffClick(18); }  // "OFF"
    void Button37Click() { ChannelOnClick(19); }   // "ON"
    void Button38Click() { ChannelOffClick(19); }  // "OFF"
    void Button39Click() { ChannelOnClick(20); }   // "ON"
    void Button40Click() { ChannelOffClick(20); }  // "OFF"
    void Button41Click() { ChannelOnClick(21); }   // "ON"
    void Button42Click() { ChannelOffClick(21); }  // "OFF"
    void Button43Click() { ChannelOnClick(22); }   // "ON"
    void Button44Click() { ChannelOffClick(22); }  // "OFF"
    void Button45Click() { ChannelOnClick(23); }   // "ON"
    void Button46Click() { ChannelOffClick(23); }  // "OFF"
    void Button47Click() { ChannelOnClick(24); }   // "ON"
    void Button48Click() { ChannelOffClick(24); }  // "OFF"
    void Button49Click() { ChannelOnClick(25); }   // "ON"
    void Button50Click() { ChannelOffClick(25); }  // "OFF"
    void Button51Click() { ChannelOnClick(26); }   // "ON"
    void Button52Click() { ChannelOffClick(26); }  // "OFF"
    void Button53Click() { ChannelOnClick(27); }   // "ON"
    void Button54Click() { ChannelOffClick(27); }  // "OFF"
    void Button55Click() { ChannelOnClick(28); }   // "ON"
    void Button56Click() { ChannelOffClick(28); }  // "OFF"
    void Button57Click() { ChannelOnClick(29); }   // "ON"
    void Button58Click() { ChannelOffClick(29); }  // "OFF"
    void Button59Click() { ChannelOnClick(30); }   // "ON"
    void Button60Click() { ChannelOffClick(30); }  // "OFF"
    void Button61Click() { ChannelOnClick(31); }   // "ON"
    void Button62Click() { ChannelOffClick(31); }  // "OFF"
    void Button63Click() { ChannelOnClick(32); }   // "ON"
    void Button64Click() { ChannelOffClick(32); }  // "OFF"
    void Button65Click();                          // "ALL ON"
    void Button66Click();                          // "ALL OFF"
    void Channel32Click();                         // "32 Channel"
    void Channel16Click();                         // "16 Channel"
    void Timer1Timer();

    // Work mode (mainwindow/WorkMode.cpp).
    void LAN1Click();  // "LAN"
    void WAN1Click();  // "WAN"

    // Window commands (mainwindow/WindowCommands.cpp).
    void N1Click();           // "Menu Config"
    void config1Click();      // "Parameter Config"
    void Config2Click();      // "Controller Config"
    void imer1Click();        // "Config" (Timer)
    void N12Click();          // "Config" (IPCamera Config)
    void N20Click();          // "Testing" (hidden)
    void Exit1Click();        // "Exit" (System)
    void Exit2Click();        // "Exit" (tray)
    void Show1Click();        // "Show" (tray)
    void AlarmVoice1Click();  // "Alarm Voice"
    // Visual styles, for every window of the run.
    void Style11Click();  // "Style1"
    void Style21Click();  // "Style2"
    void Style31Click();  // "Style3"
    void Style41Click();  // "Style4"

    // Controller selection (mainwindow/ControllerSelection.cpp).
    void Controller11Click() { SelectController(1); }  // "Controller1"
    void Controller21Click() { SelectController(2); }  // "Controller2"
    void Controller31Click() { SelectController(3); }  // "Controller3"
    void Controller41Click() { SelectController(4); }  // "Controller4"
    void Controller51Click() { SelectController(5); }  // "Controller5"
    void Controller61Click() { SelectController(6); }  // "Controller6"
    // Controller11 .. Controller61.
    std::array<TMenuItem*, 6> ControllerItems() const;
    // Marks the controller that the stored name ("Controller<k>") designates; another name marks none.
    void MarkCurrentController(const QString& current);

    // Camera views (mainwindow/Cameras.cpp).
    void N9Click();   // "IPCamera OPEN-1"
    void N22Click();  // "IPCamera OPEN-2"
    void N42Click();  // "Camera View 4"
    void N10Click();  // "IPCamera Close"
    void N13Click();  // "Show ToolBar"
    void N14Click();  // "Show DateTime"
    void N15Click();  // "Show Frame Rate"
    void N16Click();  // "Show Data Rate"
    void N17Click();  // "Turn Image"
    // Back at normal size (from the tray, minimised or maximised), visible and in front, without
    // the keyboard (TForm::BringBack).
    void RestoreAndShow();

    void FormCreate() {}

protected:
    // Closing the main window ends the application.
    void closeEvent(QCloseEvent* event) override;
    // A minimised main window hides to the tray.
    void changeEvent(QEvent* event) override;

private:
    // Hides the window to the tray once the window manager has minimised it (WindowCommands.cpp).
    void HideOnceMinimised(int tries);
    void BuildDesign();
    void BuildMenu();
    void SelectController(int k);
};
