#pragma once
// The non-blocking LAN client socket. Events run through Guarded() on the event loop's thread.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;

enum class TSocketState { Closed, Connecting, Connected };
enum class TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

class TClientSocket : public QObject {
    Q_OBJECT
public:
    explicit TClientSocket(QObject* parent = nullptr);
    ~TClientSocket() override;

    QString Host;
    int Port = 0;

    TSocketState State() const;
    // True only while Connected.
    bool Active() const;
    // Active = true while not Connected starts an attempt (asynchronous lookup, then the TCP
    // connect); while Connected it does nothing. Active = false while Connected closes at once and
    // runs OnDisconnect before returning; while Closed or Connecting it does nothing.
    // A port outside 1..65535 raises ESocketError and nothing starts.
    void SetActive(bool on);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // One text in one send while Connected (8-bit characters, no terminator); nothing while not.
    void SendText(const QString& text);
    // Everything received and not yet taken: at most 256 KiB, as nothing more is read from the
    // connection until the handler has taken what it holds.
    QString ReceiveText();

    std::function<void()> OnConnecting;
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnRead;
    // The handler may clear errorCode; left nonzero, the socket then raises
    // ESocketError "Asynchronous socket error %d".
    std::function<void(TErrorEvent event, int& errorCode)> OnError;

private:
    struct Impl;
    Impl* d_;
};
