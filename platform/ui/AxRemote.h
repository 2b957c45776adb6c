#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

// Stands in for the camera viewer control, which has no Linux counterpart. It accepts every call
// and property write the panel makes, shows in its area what it was given (device, connected or
// not, display options) and keeps a log of the calls in the order they came. It shows no video.
class TAxRemote : public QWidget {
    Q_OBJECT
public:
    explicit TAxRemote(QWidget* parent = nullptr);

    // Methods.
    void DisConnectAll();
    void ConnectAll();
    void SwitchLayout(const QString& szNewLayout);
    // Adds a device; returns 0. The password is kept for the connection and never shown or logged.
    int AddDev4(int nDevType, int bLan, const QString& szID, int nTCPPort, const QString& szDevName,
                const QString& szAcc, const QString& szPwd, int nChannelID);

    // Property writes.
    void SetSelected(int value);
    void SetLan(const QString& value);
    void SetShowOSDName(int value);
    void SetShowToolBar(int value);
    void SetShowOSDTime(int value);
    void SetShowFPS(int value);
    void SetShowRate(int value);
    void SetTurnImg(int value);
    void SetListen(int value);
    void SetTCPMode(int value);
    void SetVideoRate(double value);

    // Every call and write so far, one entry each: "DisConnectAll", "Selected=1",
    // "SwitchLayout(1 x 1)", "AddDev4(922, 1, <id>, 0, <name>, <account>, ***, 1)" ...
    const QStringList& CallLog() const { return log_; }
    void ClearCallLog() { log_.clear(); }

    const QString& DeviceId() const { return deviceId_; }
    const QString& DeviceName() const { return deviceName_; }
    const QString& Account() const { return account_; }
    const QString& Password() const { return password_; }
    bool Connected() const { return connected_; }
    // What the area shows, line by line.
    QStringList StatusLines() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Record(const QString& entry);
    void SetOption(int& option, int value, const char* name);

    QStringList log_;
    QString layout_;
    QString lan_;
    QString deviceId_, deviceName_, account_, password_;
    bool hasDevice_ = false;
    bool connected_ = false;
    // The display options start as the control's design has them: tool bar, time, frame rate and
    // data rate shown, the image not turned.
    int selected_ = 0, showOSDName_ = 0, showToolBar_ = 1, showOSDTime_ = 1, showFPS_ = 1, showRate_ = 1,
        turnImg_ = 0, listen_ = 0, tcpMode_ = 0;
    double videoRate_ = 0.0;
};
