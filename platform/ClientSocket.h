#pragma once
// The non-blocking LAN client socket. Events run through Guarded() on the event loop's thread.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTcpSocket;

// The texts given to a TClientSocket that have not been handed to the system yet. The socket takes
// them one at a time, front first, as its pacing allows.
class TSendQueue {
public:
    virtual ~TSendQueue() = default;
    virtual void Add(const QByteArray& text) = 0;
    virtual bool Empty() const = 0;
    virtual QByteArray TakeFront() = 0;
    virtual qint64 Bytes() const = 0;
    virtual void Clear() = 0;
    // Whether the peer's answers to text name it, so that only Answered(text) answers it.
    virtual bool AnswerNamed(const QByteArray& text) const = 0;
};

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
    // Texts go out whole and one at a time, as the protocol has no separator: the next is handed
    // to the system only once everything before it has left and the peer has answered the texts
    // handed, or the answer gap has passed since the last one without an answer. A text whose
    // answers name it (TSendQueue::AnswerNamed) is answered by Answered() alone; while the peer
    // answers such texts it is waited for, up to the answer wait, before the next text leaves (the
    // gap is for a peer that does not answer); any other text is answered by any bytes. Until
    // then the text waits in the queue (SetQueue; a plain first-in first-out one unless set),
    // which decides the order; the call never waits. A text that would take what waits here
    // beyond kMaxHeldBytes is dropped whole, as a send that would block. A send that fails closes
    // the connection (error, then disconnect event) and raises ESocketError, from this call or,
    // for a text that waited, through the error guard. Nagle's algorithm stays on.
    void SendText(const QString& text);
    static constexpr qint64 kMaxHeldBytes = 4096;
    // Well above a slow controller's 1-3 s.
    static constexpr int kAnswerWaitMs = 5000;
    // Where texts wait until the pacing lets the next one go. Set before connecting; what waits
    // in the queue it replaces is dropped.
    void SetQueue(std::unique_ptr<TSendQueue> queue);
    // The peer answered `text`, the oldest of that text handed on this connection and still owed
    // an answer (texts handed before it are taken as answered too: a peer answers in order).
    // An answer to a text not owed one (given up on, or from an earlier connection) releases
    // nothing.
    void Answered(const QByteArray& text);
    // How long a text waits for an answer: from a peer that is not answering, the gap (500 ms
    // unless set: the longest a network stack may delay its acknowledgement); from one that is,
    // the wait (kAnswerWaitMs unless set). Applies from the next text handed.
    void SetAnswerTimes(int gapMs, int waitMs);
    // Bytes given to SendText that have not gone out: those waiting here and those the system's
    // send buffer has not sent yet (a peer that stops reading leaves them there). 0 while not
    // Connected: a disconnect drops what waits.
    qint64 UnsentBytes() const;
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
