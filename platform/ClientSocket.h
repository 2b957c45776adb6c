#pragma once
// The non-blocking LAN client socket. Events run through Guarded() on the event loop's thread.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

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
    // Active = true while not Connected starts an attempt (asynchronous lookup of a name, none for
    // an address written as numbers, then the TCP connect); while Connected it does nothing. Active = false
    // while Connected closes at once and runs OnDisconnect before returning; while Closed or Connecting it
    // does nothing. A port outside 1..65535 raises ESocketError and nothing starts.
    void SetActive(bool on);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // One text, its 8-bit characters with no terminator, sent while Connected; nothing while not.
    // Texts go out whole, in the order given and one at a time, as the protocol has no separator:
    // the next is handed to the system only once everything before it has left and the peer has
    // answered every text handed (each read of its bytes answers the oldest one), or 500 ms have
    // passed since the last one without an answer. Until then it waits here; the call never
    // waits. A text that would take what waits here beyond kMaxHeldBytes is dropped whole, as a
    // send that would block. A send that fails closes the connection (error, then disconnect
    // event) and raises ESocketError, from this call or, for a text that waited, through the error
    // guard. Nagle's algorithm stays on.
    void SendText(const QString& text);
    static constexpr qint64 kMaxHeldBytes = 4096;
    // Bytes given to SendText that have not gone out: those waiting here and those the system's
    // send buffer has not sent yet (a peer that stops reading leaves them there). 0 while not
    // Connected: a disconnect drops what waits.
    qint64 UnsentBytes() const;
    // A mark in the bytes given to SendText over every connection: all bytes given so far lie
    // before it.
    qint64 SendMark() const;
    // How many of the bytes given before `mark` have not gone out yet, those waiting here included.
    // Bytes given before a mark taken long ago that still count mean a peer that stopped reading
    // or answering.
    qint64 UnsentBefore(qint64 mark) const;
    // Everything received and not yet taken: at most 256 KiB, as nothing more is read from the
    // connection until the handler has taken what it holds.
    QString ReceiveText();

    // How long an attempt may take, from SetActive(true) and the name lookup included (10 s unless
    // set); applies from the next attempt. At the limit a connect fails with ETIMEDOUT; a lookup
    // still under way is abandoned, never waited for (as when the socket is destroyed), and fails
    // as a lookup: EAI_AGAIN, as the resolver reports name servers that do not answer.
    void SetConnectTimeout(int ms);

    std::function<void()> OnConnecting;
    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnRead;
    // The handler may clear errorCode; left nonzero, the socket then raises
    // ESocketError "Asynchronous socket error %d".
    std::function<void(TErrorEvent event, int& errorCode)> OnError;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
