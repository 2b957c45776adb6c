#pragma once
// How the windows reach each other: the eight window globals, the state the main window shares
// for the whole run, and the few things one window does for another. Each offer is defined in the
// folder of the window that makes it. A window's folder includes this header to reach another
// window, never that window's class header.
#include <QString>
#include <array>

#include "link/Protocol.h"  // Link::kChannelCount, Link::kInputCount

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;
class TMenuItem;

// Window globals, set before each window's construction runs and reset when it fails (CreateForm
// in mainwindow/Startup.h); null while the window does not exist.
extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;
extern TForm4* Form4;
extern TForm5* Form5;
extern TForm6* Form6;
extern TForm7* Form7;
extern TForm8* Form8;

// Shared state of the main window for the whole run.
extern std::array<QString, 64> IconPath;  // ON icons of channels 1-32, then their OFF icons
extern QString DeviceCode;                // serial number of the current controller
extern int CommandSeq;                    // cloud command sequence number, 1 at start

// --- Offered by the main window (mainwindow/) ---

// The main menu's items that other windows caption, by their design names.
enum class TMainItem {
    System1,
    N1,
    config1,
    Exit1,
    N2,
    N3,
    N4,
    N18,
    N5,
    N6,
    LAN1,
    WAN1,
    N7,
    N11,
    N21,
    N31,
    N41,
    N8,
    N9,
    N22,
    N42,
    N10,
    N12,
    N13,
    N14,
    N15,
    N16,
    N17,
    Controller11,
    Controller21,
    Controller31,
    Controller41,
    Controller51,
    Controller61,
};
TMenuItem* MainMenuItem(TMainItem item);
// Captions of the relay panel's buttons: every ON, every OFF, ALL ON and ALL OFF.
void SetPanelButtonCaptions(const QString& on, const QString& off, const QString& allOn,
                            const QString& allOff);
// The caption of input 1..8, shown whole.
void SetInputCaption(int input, const QString& caption);
// The status bar's timer panel: "Timer ON" or "Timer OFF".
void SetTimerStatus(bool on);
// Clicks channel 1..32's ON or OFF button from code (its handler runs whatever the button's state).
void ClickChannelButton(int channel, bool on);

// --- Offered by the dialogs (dialogs/) ---

// "Device Config": the serial number put into its field, then its Save.
void SaveDeviceCode(const QString& code);
// "Window Config": the LAN address and port put into their fields, then its Save.
void SaveLanAddress(const QString& ip, const QString& port);

// A camera's fields as they stand in "IPCamera Config" now, saved or not.
struct TCameraEntry {
    QString SerialNumber, Alias, Password;
};
TCameraEntry CameraEntry(int camera);  // camera 1..4

// A controller's fields as they stand in "Controller List Setting" now, saved or not.
struct TControllerEntry {
    QString Ip, Port, SerialNumber, Type;
};
TControllerEntry ControllerEntry(int k);  // controller 1..6

// --- Offered by the timer window (schedule/ui/) ---

// Shows or hides the page of outputs 17-32; nothing before the timer window exists.
void ShowTimerOutputs17To32(bool visible);

// --- Offered by start-up (mainwindow/Startup.cpp), which builds every window ---

enum class TWindow { Form2, Form3, Form4, Form6, Form7, Form8 };
void ShowWindow(TWindow window);
