#pragma once
// The main window: the relay panel, input indicators, menus, status bar, LAN socket and timers.
#include <QString>
#include <array>

#include "common/ui/Windows.h"
#include "platform/ClientSocket.h"
#include "platform/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class QSystemTrayIcon;
class TAxRemote;
class TLanReplies;

class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);

    // Relay panel; index 0 is channel 1.
    std::array<TLabel*, kChannels> ChannelLabel{};  // Label1..Label32
    std::array<TImage*, kChannels> ChannelImage{};  // Image1..Image32
    std::array<TButton*, kChannels> OnButton{};     // Button1, Button3, .. Button63
    std::array<TButton*, kChannels> OffButton{};    // Button2, Button4, .. Button64
    // Button1..Button66 by their number (index 0 unused).
    std::array<TButton*, 67> Buttons{};
    TButton* Button65 = nullptr;  // ALL ON
    TButton* Button66 = nullptr;  // ALL OFF

    TGroupBox* GroupBox1 = nullptr;
    std::array<TShape*, kInputs> InputShape{};  // Shape1..Shape8
    std::array<TLabel*, kInputs> InputLabel{};  // Label33..Label40

    TStatusBar* StatusBar1 = nullptr;
    TClientSocket* ClientSocket1 = nullptr;
    TLanReplies* LanReplies = nullptr;  // ClientSocket1's replies put back together (link/ui)
    TTimer* Timer1 = nullptr;           // deferred start-up step
    TTimer* Timer2 = nullptr;           // LAN poll
    QSystemTrayIcon* TrayIcon1 = nullptr;
    TAxRemote* AxRemote1 = nullptr;
    TAxRemote* AxRemote2 = nullptr;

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

    // Controller link (link/ui/Form1Link.cpp).
    void N3Click();
    void N4Click();
    void N18Click();
    void N5Click();
    void AutoConnect1Click();
    void ClientSocket1Connecting();
    void ClientSocket1Connect();
    void ClientSocket1Disconnect();
    void ClientSocket1Error(TErrorEvent event, int& errorCode);
    void ClientSocket1Read();
    void Refresh1Click();
    void Timer2Timer();

    // Relay panel and channel count (link/ui/Form1Link.cpp).
    void ChannelOnClick(int channel);   // Button1Click, Button3Click, .. Button63Click
    void ChannelOffClick(int channel);  // Button2Click, Button4Click, .. Button64Click
    // The design's per-button handlers.
    void Button1Click() { ChannelOnClick(1); }
    void Button2Click() { ChannelOffClick(1); }
    void Button3Click() { ChannelOnClick(2); }
    void Button4Click() { ChannelOffClick(2); }
    void Button5Click() { ChannelOnClick(3); }
    void Button6Click() { ChannelOffClick(3); }
    void Button7Click() { ChannelOnClick(4); }
    void Button8Click() { ChannelOffClick(4); }
    void Button9Click() { ChannelOnClick(5); }
    void Button10Click() { ChannelOffClick(5); }
    void Button11Click() { ChannelOnClick(6); }
    void Button12Click() { ChannelOffClick(6); }
    void Button13Click() { ChannelOnClick(7); }
    void Button14Click() { ChannelOffClick(7); }
    void Button15Click() { ChannelOnClick(8); }
    void Button16Click() { ChannelOffClick(8); }
    void Button17Click() { ChannelOnClick(9); }
    void Button18Click() { ChannelOffClick(9); }
    void Button19Click() { ChannelOnClick(10); }
    void Button20Click() { ChannelOffClick(10); }
    void Button21Click() { ChannelOnClick(11); }
    void Button22Click() { ChannelOffClick(11); }
    void Button23Click() { ChannelOnClick(12); }
    void Button24Click() { ChannelOffClick(12); }
    void Button25Click() { ChannelOnClick(13); }
    void Button26Click() { ChannelOffClick(13); }
    void Button27Click() { ChannelOnClick(14); }
    void Button28Click() { ChannelOffClick(14); }
    void Button29Click() { ChannelOnClick(15); }
    void Button30Click() { ChannelOffClick(15); }
    void Button31Click() { ChannelOnClick(16); }
    void Button32Click() { ChannelOffClick(16); }
    void Button33Click() { ChannelOnClick(17); }
    void Button34Click() { ChannelOffClick(17); }
    void Button35Click() { ChannelOnClick(18); }
    void Button36Click() { ChannelOffClick(18); }
    void Button37Click() { ChannelOnClick(19); }
    void Button38Click() { ChannelOffClick(19); }
    void Button39Click() { ChannelOnClick(20); }
    void Button40Click() { ChannelOffClick(20); }
    void Button41Click() { ChannelOnClick(21); }
    void Button42Click() { ChannelOffClick(21); }
    void Button43Click() { ChannelOnClick(22); }
    void Button44Click() { ChannelOffClick(22); }
    void Button45Click() { ChannelOnClick(23); }
    void Button46Click() { ChannelOffClick(23); }
    void Button47Click() { ChannelOnClick(24); }
    void Button48Click() { ChannelOffClick(24); }
    void Button49Click() { ChannelOnClick(25); }
    void Button50Click() { ChannelOffClick(25); }
    void Button51Click() { ChannelOnClick(26); }
    void Button52Click() { ChannelOffClick(26); }
    void Button53Click() { ChannelOnClick(27); }
    void Button54Click() { ChannelOffClick(27); }
    void Button55Click() { ChannelOnClick(28); }
    void Button56Click() { ChannelOffClick(28); }
    void Button57Click() { ChannelOnClick(29); }
    void Button58Click() { ChannelOffClick(29); }
    void Button59Click() { ChannelOnClick(30); }
    void Button60Click() { ChannelOffClick(30); }
    void Button61Click() { ChannelOnClick(31); }
    void Button62Click() { ChannelOffClick(31); }
    void Button63Click() { ChannelOnClick(32); }
    void Button64Click() { ChannelOffClick(32); }
    void Button65Click();
    void Button66Click();
    void Channel32Click();
    void Channel16Click();
    void Timer1Timer();

    // Work mode (mainwindow/WorkMode.cpp).
    void LAN1Click();
    void WAN1Click();

    // Window commands (mainwindow/WindowCommands.cpp).
    void N1Click();
    void config1Click();
    void Config2Click();
    void imer1Click();
    void N12Click();
    void N20Click();
    void Exit1Click();
    void Exit2Click();
    void Show1Click();
    void AlarmVoice1Click();
    // Visual styles, for every window of the run.
    void Style11Click();
    void Style21Click();
    void Style31Click();
    void Style41Click();

    // Controller selection (mainwindow/ControllerSelection.cpp).
    void Controller11Click() { SelectController(1); }
    void Controller21Click() { SelectController(2); }
    void Controller31Click() { SelectController(3); }
    void Controller41Click() { SelectController(4); }
    void Controller51Click() { SelectController(5); }
    void Controller61Click() { SelectController(6); }
    // Controller11 .. Controller61.
    std::array<TMenuItem*, 6> ControllerItems() const;
    // Marks the controller that the stored name ("Controller<k>") designates; another name marks none.
    void MarkCurrentController(const QString& current);

    // Camera views (mainwindow/Cameras.cpp).
    void N9Click();
    void N22Click();
    void N42Click();
    void N10Click();
    void N13Click();
    void N14Click();
    void N15Click();
    void N16Click();
    void N17Click();
    // Back at normal size (from the tray, minimised or maximised), visible and in front; with the
    // keyboard only when it was out of sight (TForm::BringBack).
    void RestoreAndShow();

    void FormCreate() {}

protected:
    // Closing the main window ends the application.
    void closeEvent(QCloseEvent* event) override;
    // A minimised main window hides to the tray.
    void changeEvent(QEvent* event) override;

private:
    void BuildDesign();
    void BuildMenu();
    void SelectController(int k);
};
