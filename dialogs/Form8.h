#pragma once
// "WiFi WAN Testing": ALL ON and ALL OFF per controller model through the cloud command service.
#include "common/ui/Windows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class THttpClient;

class TForm8 : public TForm {
    Q_OBJECT
public:
    explicit TForm8(QWidget* owner = nullptr);

    // Device codes: Edit1 Lark, Edit2 Robin, Edit3 Crane, Edit4 Finch, Edit5 Egret.
    TEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    // ALL ON / ALL OFF: Button1/2 Lark, 3/4 Robin, 5/6 Crane, 7/8 Finch, 9/10 Egret;
    // Button11 "Close", Button12 "Clear".
    TButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9,
        *Button10, *Button11, *Button12;
    // Why the last request failed ("Cloud command failed: " and why), as the main window's link
    // status says it; a later request that succeeds takes it away.
    TStatusBar* StatusBar1;

    // This window's own cloud command sequence number, 1 at start; the main window keeps its own.
    int CommandSeq = 1;

    // ALL ON and ALL OFF of one model: "RELAY-SET_ALL-"<seq> and one byte per output group of
    // the model, for the device code in its edit, through the cloud command service (the request
    // made off the window's thread); only the answer's status is looked at.
    void Button1Click();   // "Lark ALL ON"
    void Button2Click();   // "Lark ALL OFF"
    void Button3Click();   // "Robin ALL ON"
    void Button4Click();   // "Robin ALL OFF"
    void Button5Click();   // "Crane ALL ON"
    void Button6Click();   // "Crane ALL OFF"
    void Button7Click();   // "Finch ALL ON"
    void Button8Click();   // "Finch ALL OFF"
    void Button9Click();   // "Egret ALL ON"
    void Button10Click();  // "Egret ALL OFF"
    void Button11Click();  // "Close"
    void Button12Click();  // "Clear": empties the five device codes, keeps the counter

private:
    void SendSetAll(TEdit* deviceCode, int groups, bool on);
    THttpClient* CloudClient = nullptr;  // this window's cloud requests, made on first use
};
