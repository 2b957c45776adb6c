/*
 * Runs a small HTTP server on the loopback interface for tests, on one background thread that
 * polls a wake pipe, the listening socket and the open connections. A request is recorded once its
 * headers are complete, then gets a reply that is sent now, sent later, held back or dropped. The
 * test's thread sets replies and reads the records under mu_, while the connections belong to the
 * serving thread alone. Stop wakes that thread through the pipe and joins it before closing the
 * descriptors.
 */
#include "FakeCloud.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QTest>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/HttpGet.h"

namespace {

QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Monotonic, so a change of the system time neither hastens nor delays a reply that is due.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bytes the client took: fewer than given when it went away or stopped reading.
qint64 SendAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The send timeout set on accepted sockets also ends up here, as a negative result with
        // EAGAIN.
        if (n <= 0) break;
        p += n;
        left -= n;
    }
    return data.size() - left;
}

}  // namespace

// The first match wins. A missing header and an empty one both give an empty result; HeaderCount
// tells them apart.
QByteArray FakeCloud::Request::Header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return QByteArray();
}

int FakeCloud::Request::HeaderCount(const QByteArray& name) const {
    int n = 0;
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

FakeCloud::FakeCloud(quint16 port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With port 0 the kernel picks a free port, which getsockname below writes back into addr for
    // port_.
    addr.sin_port = htons(port);
    const int one = 1;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0)
        qFatal("FakeCloud: cannot listen on the loopback interface");
    port_ = ntohs(addr.sin_port);
    // Started last, because Serve uses both the listening socket and the wake pipe.
    thread_ = std::thread([this] { Serve(); });
}

FakeCloud::~FakeCloud() { Stop(); }

void FakeCloud::Stop() {
    // Lets the destructor follow an explicit Stop without joining or closing twice.
    if (stopped_.exchange(true)) return;
    const char c = 'x';
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

QString FakeCloud::Url(const QString& path) const {
    // The path goes in last, so percent escapes in it, as in "/a%20b", are not taken for
    // placeholders.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void FakeCloud::SetDefaultReply(const Reply& reply) {
    std::lock_guard lock(mu_);
    default_ = reply;
}

void FakeCloud::QueueReply(const Reply& reply) {
    std::lock_guard lock(mu_);
    queued_.push_back(reply);
}

void FakeCloud::SetAnswer(AnswerFn answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
}

std::vector<FakeCloud::Request> FakeCloud::Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

QList<qint64> FakeCloud::BytesTaken() const {
    std::lock_guard lock(mu_);
    return taken_;
}

void FakeCloud::Send(int fd, const QByteArray& answer) {
    // Sent before taking the lock, so a slow client does not block a test that is reading the
    // records.
    const qint64 taken = SendAll(fd, answer);
    std::lock_guard lock(mu_);
    taken_ << taken;
}

int FakeCloud::RequestCount() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(requests_.size());
}

void FakeCloud::ClearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
}

// Requests recorded before the call count too, unless ClearRequests has removed them.
bool FakeCloud::WaitForRequests(int count, int timeoutMs) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return static_cast<int>(requests_.size()) >= count; });
}

// The first match is returned without percent-decoding: "/a?x=1&y=2" with key "y" gives "2". Pairs
// without '=' are skipped.
QByteArray FakeCloud::QueryValue(const QByteArray& target, const QByteArray& key) {
    const qsizetype q = target.indexOf('?');
    if (q < 0) return QByteArray();
    for (const QByteArray& pair : target.mid(q + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.left(eq) == key) return pair.mid(eq + 1);
    }
    return QByteArray();
}

// Queued replies go first, one per request, then the answer function, then the default. The
// request is recorded before any reply is sent, so a client that has its answer can already be
// found in Requests.
FakeCloud::Reply FakeCloud::Choose(const Request& r) {
    AnswerFn answer;
    {
        std::lock_guard lock(mu_);
        requests_.push_back(r);
        cv_.notify_all();
        if (!queued_.empty()) {
            Reply reply = queued_.front();
            queued_.pop_front();
            return reply;
        }
        if (!answer_) return default_;
        // Copied so that it runs without mu_, and may itself call members that lock it, such as
        // RequestCount.
        answer = answer_;
    }
    return answer(r);
}

// Returning false tells Serve to close the connection.
bool FakeCloud::HandleInput(Conn& c) {
    char buf[16384];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    // Later bytes are read and discarded: left unread, they would make poll return at once every
    // time.
    if (c.held || c.dueMs >= 0) return true;
    c.in.append(buf, n);
    const qsizetype end = c.in.indexOf("\r\n\r\n");
    // Headers may arrive over several reads, but are given up once 1 MiB has come without a blank
    // line. A request body is not waited for.
    if (end < 0) return c.in.size() < 1024 * 1024;

    Request r;
    const QList<QByteArray> lines = c.in.left(end).split('\n');
    r.requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = r.requestLine.split(' ');
    r.method = parts.value(0);
    r.target = parts.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const Reply reply = Choose(r);
    if (reply.continueFirst) SendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
    if (reply.hold) {
        c.held = true;
        return true;
    }
    if (reply.drop) return false;
    // The announced length stays that of the full body: with 10 bytes and cutAfter 4, the client
    // is promised 10 and gets 4.
    const QByteArray sent = reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    const QByteArray length =
        reply.noLength ? QByteArray() : "\r\nContent-Length: " + QByteArray::number(reply.body.size());
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + ReasonPhrase(reply.status) +
                     "\r\nContent-Type: " + reply.contentType + length + "\r\nConnection: close\r\n\r\n" +
                     sent;
    // This cut counts from the start of the status line, so it can fall inside the headers.
    if (reply.cutAnswerAfter >= 0) out.truncate(reply.cutAnswerAfter);
    if (reply.delayMs > 0) {
        c.out = out;
        // Kept as a due time instead of sleeping, so other connections are served meanwhile.
        c.dueMs = SteadyMs() + reply.delayMs;
        return true;
    }
    Send(c.fd, out);
    return false;
}

void FakeCloud::Serve() {
    std::vector<Conn> conns;
    while (true) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFd_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        // -1 waits without limit. With replies due in 300 and 120 ms, the wait becomes 120.
        int waitMs = -1;
        for (const Conn& c : conns) {
            fds.push_back({c.fd, POLLIN, 0});
            if (c.dueMs >= 0) {
                const int left = int(std::max<qint64>(0, c.dueMs - SteadyMs()));
                waitMs = waitMs < 0 ? left : std::min(waitMs, left);
            }
        }
        if (::poll(fds.data(), fds.size(), waitMs) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        std::vector<Conn> keep;
        const qint64 now = SteadyMs();
        for (size_t i = 0; i < conns.size(); ++i) {
            Conn& c = conns[i];
            // The first two poll entries are the pipe and the listener, so connection i is at i +
            // 2. New connections are accepted only after this loop, which keeps the two lists
            // aligned.
            bool open = !fds[i + 2].revents || HandleInput(c);
            if (open && c.dueMs >= 0 && c.dueMs <= now) {
                Send(c.fd, c.out);
                open = false;
            }
            if (open)
                keep.push_back(std::move(c));
            else
                ::close(c.fd);
        }
        conns = std::move(keep);
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A client that stops reading must not stall the responder for good.
                timeval tv{5, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                conns.push_back({fd, QByteArray(), false, QByteArray(), -1});
            }
        }
    }
    // Held and still delayed requests end here without an answer.
    for (const Conn& c : conns) ::close(c.fd);
}

bool WaitForHttpQueue(int timeoutMs) {
    // A request without an endpoint is answered at once, behind every request given before it.
    THttpClient probe;
    bool handled = false;
    probe.Get(QString(), QString(), [&handled](const THttpResult&) { handled = true; });
    return QTest::qWaitFor([&handled] { return handled; }, timeoutMs);
}
