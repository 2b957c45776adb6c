#pragma once
// A stand-in relay controller for tests: a TCP server on 127.0.0.1 (port chosen by the system)
// that records what the panel sends and answers as the test scripts it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>

class QTcpServer;
class QTcpSocket;

class FakeController : public QObject {
    Q_OBJECT
public:
    explicit FakeController(QObject* parent = nullptr);
    ~FakeController() override;

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    quint16 Port() const;

    // The connection the panel opened last (one at a time: a new one replaces the old one).
    bool HasClient() const;
    int ConnectionCount() const { return connections_; }

    // Every chunk as it was read from the connection, one read each (the panel's sends may arrive
    // joined when they follow each other closely), and all of them joined; and when each was read.
    QStringList Received() const { return received_; }
    QString ReceivedText() const { return received_.join(QString()); }
    QList<std::chrono::steady_clock::time_point> ReadTimes() const { return readTimes_; }
    void ClearReceived() {
        received_.clear();
        readTimes_.clear();
    }
    // The controller's system acknowledges what arrives next only with the controller's answer, or
    // after its delayed-acknowledgement timer (40 ms), not at once, as it does by itself at the
    // start of a connection. Lasts until the system changes its mode again: call it before each
    // exchange.
    void DelayNextAcknowledgement();

    // Replies. Each call is one write to the connection, flushed at once; nothing without a client.
    void Send(const QString& text);
    void SendMany(const QStringList& texts) { Send(texts.join(QString())); }
    // Writes the parts one by one, waiting until each has left before writing the next and
    // giving the panel's event loop a turn in between.
    void SendSplit(const QStringList& parts, int gapMs = 50);
    void CloseClient();

    // A controller that stops reading: what the panel sends stays in the system's buffers until
    // reading resumes.
    void PauseReading();
    void ResumeReading();

    // When a received chunk equals `when`, answer `reply` at once. A chunk that is several known
    // texts joined is answered text by text.
    void SetAutoAnswer(const QString& when, const QString& reply);
    void ClearAutoAnswers() { answers_.clear(); }

    // Event-loop waits (return false on time-out).
    bool WaitForConnection(int timeoutMs = 5000);
    bool WaitForConnections(int count, int timeoutMs = 5000);
    bool WaitForReceived(int chunks, int timeoutMs = 5000);
    bool WaitForReceivedText(const QString& joined, int timeoutMs = 5000);
    bool WaitForDisconnect(int timeoutMs = 5000);

private:
    void OnNewConnection();
    void OnReadyRead();
    void ReadFrom(QTcpSocket* s);
    void AutoAnswer(const QString& chunk);

    QTcpServer* server_;
    QPointer<QTcpSocket> client_;
    int connections_ = 0;
    QStringList received_;
    QList<std::chrono::steady_clock::time_point> readTimes_;
    bool paused_ = false;
    QList<QPair<QString, QString>> answers_;
};
