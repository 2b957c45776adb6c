/*
 * Runs a loopback TCP server on the test's own thread, so accepting, reading and sending move on
 * only while that thread handles events; the wait methods do this through WaitUntil. A new
 * connection replaces client_. Bytes that arrive pass from OnReadyRead to ReadFrom, which logs
 * them as one chunk with its time and hands them to AutoAnswer, and a scripted reply leaves
 * through Send.
 */
#include "FakeController.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

// Tests the condition before the deadline, so a condition that already holds succeeds even with a
// time-out of 0, and one met during the last round of events still counts.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

}  // namespace

FakeController::FakeController(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    if (!server_->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeController: cannot listen: %s", qPrintable(server_->errorString()));
    connect(server_, &QTcpServer::newConnection, this, &FakeController::OnNewConnection);
}

FakeController::~FakeController() {
    if (client_) {
        // Cutting the links to this object first keeps abort() from calling back into a controller
        // that is being destroyed.
        client_->disconnect(this);
        client_->abort();
    }
}

quint16 FakeController::Port() const { return server_->serverPort(); }

bool FakeController::HasClient() const {
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void FakeController::OnNewConnection() {
    // One signal may stand for several waiting connections: each is counted, and the last one
    // taken stays as client_.
    while (QTcpSocket* s = server_->nextPendingConnection()) {
        if (client_) {
            client_->disconnect(this);
            client_->abort();
            client_->deleteLater();
        }
        client_ = s;
        ++connections_;
        connect(s, &QTcpSocket::readyRead, this, &FakeController::OnReadyRead);
        // The socket deletes itself once closed, and the QPointer client_ then turns null. Until
        // that deletion runs, HasClient relies on the socket's state.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void FakeController::OnReadyRead() {
    if (auto* s = qobject_cast<QTcpSocket*>(sender())) ReadFrom(s);
}

void FakeController::ReadFrom(QTcpSocket* s) {
    if (paused_) return;
    const QByteArray bytes = s->readAll();
    // ResumeReading may find nothing to read; an empty entry would upset the chunk count that
    // WaitForReceived checks.
    if (bytes.isEmpty()) return;
    const QString chunk = QString::fromLatin1(bytes);
    received_.append(chunk);
    readTimes_.append(std::chrono::steady_clock::now());
    AutoAnswer(chunk);
}

void FakeController::AutoAnswer(const QString& chunk) {
    if (answers_.isEmpty()) return;
    for (const auto& a : answers_) {
        if (a.first == chunk) {
            Send(a.second);
            return;
        }
    }
    // Several sends read as one chunk: answer each known text, longest match first.
    QStringList replies;
    // With answers for "A" and "AB", the chunk "ABA" is split into "AB" and "A", and both replies
    // go out in that order. "ABX" gets none, because replies are collected first and sent once the
    // whole chunk is matched.
    qsizetype at = 0;
    while (at < chunk.size()) {
        qsizetype best = -1;
        for (qsizetype i = 0; i < answers_.size(); ++i) {
            const QString& key = answers_[i].first;
            // An empty key would match at every position without moving `at` forward, and the loop
            // would never end.
            if (!key.isEmpty() && QStringView(chunk).mid(at).startsWith(key) &&
                (best < 0 || key.size() > answers_[best].first.size()))
                best = i;
        }
        if (best < 0) return;  // not made of known texts: no answer
        replies.append(answers_[best].second);
        at += answers_[best].first.size();
    }
    for (const QString& r : replies) Send(r);
}

void FakeController::Send(const QString& text) {
    if (!HasClient()) return;
    client_->write(text.toLatin1());
    client_->flush();
}

void FakeController::SendSplit(const QStringList& parts, int gapMs) {
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!HasClient()) return;
        Send(parts[i]);
        // The client may vanish while events are handled here, so the condition tests the pointer
        // again each time.
        WaitUntil([this] { return !client_ || client_->bytesToWrite() == 0; }, 5000);
        // Gaps lie between parts: three parts with 50 ms take two gaps, about 100 ms.
        if (i + 1 < parts.size()) {
            QElapsedTimer t;
            t.start();
            WaitUntil([&] { return t.elapsed() >= gapMs; }, gapMs + 1000);
        }
    }
}

void FakeController::DelayNextAcknowledgement() {
    if (!HasClient()) return;
    const int off = 0;
    ::setsockopt(int(client_->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
}

void FakeController::CloseClient() {
    if (!client_) return;
    client_->flush();
    client_->disconnectFromHost();
}

void FakeController::PauseReading() {
    paused_ = true;
    if (!client_) return;
    // Qt stops taking bytes from the system once its own buffer is full.
    client_->setReadBufferSize(1);
}

void FakeController::ResumeReading() {
    paused_ = false;
    if (!client_) return;
    client_->setReadBufferSize(0);
    // Qt may have signalled the bytes held during the pause already, so they are fetched here
    // without waiting for another readyRead. paused_ must be false by now, or ReadFrom returns at
    // once.
    ReadFrom(client_);
}

void FakeController::SetAutoAnswer(const QString& when, const QString& reply) {
    for (auto& a : answers_) {
        if (a.first == when) {
            a.second = reply;
            return;
        }
    }
    answers_.append({when, reply});
}

bool FakeController::WaitForConnection(int timeoutMs) {
    return WaitUntil([this] { return HasClient(); }, timeoutMs);
}

bool FakeController::WaitForConnections(int count, int timeoutMs) {
    // Counts since construction, replaced connections included.
    return WaitUntil([this, count] { return connections_ >= count; }, timeoutMs);
}

bool FakeController::WaitForReceived(int chunks, int timeoutMs) {
    return WaitUntil([this, chunks] { return received_.size() >= chunks; }, timeoutMs);
}

bool FakeController::WaitForReceivedText(const QString& joined, int timeoutMs) {
    return WaitUntil([this, &joined] { return ReceivedText().contains(joined); }, timeoutMs);
}

bool FakeController::WaitForDisconnect(int timeoutMs) {
    // Also true at once when nobody has connected yet.
    return WaitUntil([this] { return !HasClient(); }, timeoutMs);
}
