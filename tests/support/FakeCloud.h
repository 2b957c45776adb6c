#pragma once
// A stand-in cloud command service for tests: a small HTTP/1.1 responder on its own thread (a
// blocking cloud GET may hold the test's thread while it waits), on 127.0.0.1 with a port the
// system chooses or a given one. It records every request and answers as scripted, each connection
// on its own: a late answer holds no other. All members are thread-safe.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FakeCloud {
public:
    struct Request {
        QByteArray requestLine;  // "GET /path?query HTTP/1.1"
        QByteArray method;
        QByteArray target;                                // "/path?query", exactly as sent
        QList<QPair<QByteArray, QByteArray>> headers;     // in order, names as sent
        QByteArray Header(const QByteArray& name) const;  // first match, name without regard to case
        int HeaderCount(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html";
        bool hold = false;        // send nothing and keep the connection open until Stop()
        int delayMs = 0;          // answer this long after the request came
        qsizetype cutAfter = -1;  // >= 0: announce the whole body, send this much of it and close
        bool drop = false;        // close the connection without an answer
        // >= 0: send this many bytes of the whole answer, status line and headers included, and close
        qsizetype cutAnswerAfter = -1;
        bool noLength = false;       // no Content-Length: the body ends where the connection does
        bool continueFirst = false;  // "100 Continue" first, then the rest (hold: nothing more)
    };
    using AnswerFn = std::function<Reply(const Request&)>;

    explicit FakeCloud(quint16 port = 0);  // listens and starts serving; qFatal when it cannot
    ~FakeCloud();                          // Stop()
    void Stop();

    quint16 Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path.
    QString Url(const QString& path = QStringLiteral("/")) const;

    // Which reply a request gets: the next queued reply if any, else the answer function if set,
    // else the default reply (200 with an empty body until set).
    void SetDefaultReply(const Reply& reply);
    void QueueReply(const Reply& reply);
    void SetAnswer(AnswerFn answer);

    std::vector<Request> Requests() const;
    // Of each answer sent whole or in part, in order: how many of its bytes went out (into the
    // system's buffers too) before the client closed the connection.
    QList<qint64> BytesTaken() const;
    int RequestCount() const;
    void ClearRequests();
    // Blocks (without an event loop) until `count` requests have arrived.
    bool WaitForRequests(int count, int timeoutMs = 5000) const;

    // Percent-decoding-free query lookup: the raw value of `key` in a request target's query.
    static QByteArray QueryValue(const QByteArray& target, const QByteArray& key);

private:
    struct Conn {
        int fd;
        QByteArray in;
        bool held = false;
        QByteArray out;     // an answer waiting for its time
        qint64 dueMs = -1;  // when it goes (on the steady clock), -1: none waiting
    };
    void Serve();
    bool HandleInput(Conn& c);  // false: close the connection
    void Send(int fd, const QByteArray& answer);
    Reply Choose(const Request& r);

    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopped_{false};

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Request> requests_;
    QList<qint64> taken_;
    std::deque<Reply> queued_;
    Reply default_;
    AnswerFn answer_;
};

// Waits, handling events, until every request given to the cloud worker (THttpClient) so far has
// been made and its result handled on this thread: the worker takes requests in order, and results
// come back in order. False when that takes longer than timeoutMs.
bool WaitForHttpQueue(int timeoutMs = 30000);
