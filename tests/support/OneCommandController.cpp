/*
 * Plays the controller on a background thread that serves one connection at a time. Run accepts
 * and Serve loops: it takes one read, logs it, applies its first command to outputs_, and queues
 * the answer with the time it is due. The test's thread sees the log and the outputs through
 * copies made under mutex_. The eventfd stop_ is watched in each wait of the thread, so the
 * destructor can end it at any point.
 */
#include "OneCommandController.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The controller does not need these events; they belong to the calling thread, whose own work
// goes on during the wait.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

}  // namespace

// A failure at any step returns with port_ still 0 and no thread started, which is what Ok()
// reports.
OneCommandController::OneCommandController(ControllerKind kind) : kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener_ < 0 || stop_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    // The bind asked for port 0, so the number the system chose is known only from getsockname. It
    // is stored before the thread starts and does not change afterwards, so Port() needs no lock.
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

OneCommandController::~OneCommandController() {
    if (thread_.joinable()) {
        const quint64 one = 1;
        // Without this wake-up the join below would block for good, so a failed write ends the
        // program. The descriptors are closed after the join because the thread still polls them
        // until then.
        if (::write(stop_, &one, sizeof one) != sizeof one) std::terminate();
        thread_.join();
    }
    if (listener_ >= 0) ::close(listener_);
    if (stop_ >= 0) ::close(stop_);
}

// Both patterns are anchored at the start and ignore what follows:
// "RELAY-SET-255,3,1RELAY-SET-255,4,1" taken in one read switches on output 3 and leaves output 4
// alone.
std::bitset<32> OneCommandController::Apply(std::bitset<32> on, const QByteArray& read) {
    static const QRegularExpression set(QStringLiteral("^RELAY-SET-255,([1-9]\\d?),([01])"));
    static const QRegularExpression all(QStringLiteral("^RELAY-SET_ALL-255((,(?:0|255)){2,4})"));
    const QString text = QString::fromLatin1(read);
    if (const QRegularExpressionMatch m = set.match(text); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // Output n is bit n - 1. Numbers 33 to 99 fit the pattern but change nothing.
        if (n <= 32) on.set(std::size_t(n - 1), m.captured(2) == u"1");
        return on;
    }
    if (const QRegularExpressionMatch m = all.match(text); m.hasMatch()) {
        // One mask byte a group of eight outputs, the highest outputs first.
        const QStringList masks = m.captured(1).mid(1).split(u',');
        // For "RELAY-SET_ALL-255,255,0" there are two masks: the first sets bits 8 to 15 and the
        // second clears bits 0 to 7. Outputs above the groups named keep their state.
        for (qsizetype g = 0; g < masks.size(); ++g)
            for (std::size_t i = 0; i < 8; ++i)
                on.set(std::size_t(8 * (masks.size() - 1 - g)) + i, masks[g] == u"255");
    }
    return on;
}

QByteArray OneCommandController::StateAnswer(std::bitset<32> on) {
    QByteArray answer("RELAY-STATE-255");
    // With outputs 3 and 9 on, bits 2 and 8 are set, which gives "RELAY-STATE-255,0,0,1,4,OK".
    for (int g = 3; g >= 0; --g)
        answer += ',' + QByteArray::number((on >> std::size_t(8 * g)).to_ulong() & 0xFF);
    return answer + ",OK";
}

QByteArray OneCommandController::AnswerTo(const QByteArray& command) {
    if (command.startsWith("RELAY-GET_INPUT-255")) return "RELAY-GET_INPUT-255,255,OK";
    // Being static, this knows no outputs and reports them all off; Serve answers state requests
    // with StateAnswer instead.
    if (command.startsWith("RELAY-STATE-255")) return "RELAY-STATE-255,0,0,0,0,OK";
    static const QRegularExpression set(QStringLiteral("^RELAY-SET-255,\\d+,[01]"));
    const QRegularExpressionMatch m = set.match(QString::fromLatin1(command));
    // Echoes just the matched command, so text joined behind it is left out of the reply.
    // RELAY-SET_ALL does not match and gets the plain "OK".
    if (m.hasMatch()) return m.captured().toLatin1() + ",OK";
    return "OK";
}

void OneCommandController::Run() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // stop_ is never read back, so it stays readable: the one write ends Serve first and then
        // this loop.
        if (fds[1].revents) return;
        const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        // Blocks until the connection ends; a further client waits in the listen queue meanwhile.
        Serve(conn);
        ::close(conn);
    }
}

// When the bytes that one read took arrived, by the system's clock of arrival.
Clock::time_point ArrivalOf(const msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&msg), c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec at{};
        std::memcpy(&at, CMSG_DATA(c), sizeof at);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The stamp is on the wall clock, so its age is worked out there and taken off the steady
        // clock. From 10.9 s to 12.1 s the parts are 2 s and -0.8 s, together 1.2 s.
        const auto ago =
            std::chrono::seconds(now.tv_sec - at.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - at.tv_nsec);
        return Clock::now() - std::chrono::duration_cast<Clock::duration>(ago);
    }
    // Without a stamp, the moment of the call stands in for the arrival.
    return Clock::now();
}

// One connection until the panel closes it or the controller is stopped.
void OneCommandController::Serve(int conn) {
    // The system may leave this mode by itself, so it is set again after each read.
    const auto delayAcks = [&] {
        if (!kind_.delayedAcks) return;
        const int off = 0;
        ::setsockopt(conn, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
    };
    delayAcks();
    const int on = 1;
    ::setsockopt(conn, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    std::deque<std::pair<Clock::time_point, QByteArray>> answers;  // due in this order
    const auto sendDue = [&] {
        while (!answers.empty() && answers.front().first <= Clock::now()) {
            const QByteArray& a = answers.front().second;
            // MSG_NOSIGNAL turns a write to a closed connection into an error in place of a
            // SIGPIPE that would kill the test program.
            if (::send(conn, a.constData(), size_t(a.size()), MSG_NOSIGNAL) < 0) return false;
            answers.pop_front();
        }
        return true;
    };
    for (;;) {
        int timeout = -1;  // until the next answer is due
        if (!answers.empty()) {
            using std::chrono::milliseconds;
            const auto due = std::chrono::duration_cast<milliseconds>(answers.front().first - Clock::now());
            // The cast cuts off part milliseconds, so one is added: 2.7 ms left becomes a wait of
            // 3, not 2, which would wake too early. An overdue answer gives 0.
            timeout = int(std::max<qint64>(0, due.count() + 1));
        }
        // Busy with a command: nothing is read until it is answered.
        const bool reading = !kind_.busy || answers.empty();
        // While not reading, arriving bytes stay in the system's buffer, where several texts can
        // join into one later read.
        pollfd fds[2] = {{conn, short(reading ? POLLIN : 0), 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0) continue;
        if (fds[1].revents) return;
        if (!sendDue()) return;
        if (!reading || !fds[0].revents) continue;
        if (kind_.readDelayMs > 0) {
            // Bytes have arrived; the read that takes them comes later.
            pollfd stop = {stop_, POLLIN, 0};
            // Waiting on stop_ instead of sleeping lets the destructor cut the delay short. With
            // 300 ms, a text that comes 100 ms after the first is taken in the same read.
            if (::poll(&stop, 1, kind_.readDelayMs) > 0) return;
        }
        char buf[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(conn, &msg, 0);
        // The panel closed the connection or it failed; answers still queued are dropped.
        if (n <= 0) return;
        const Clock::time_point arrived = ArrivalOf(msg);
        delayAcks();
        const QByteArray read(buf, n);
        {
            // The three change under one lock, so a read and its time share an index. The block
            // must end before the answer is built, since Outputs() locks the same mutex, which
            // cannot be locked twice by one thread.
            const std::lock_guard<std::mutex> lock(mutex_);
            reads_ << QString::fromLatin1(read);
            times_ << arrived;
            outputs_ = Apply(outputs_, read);
        }
        // The delay runs from arrival, not from the read: with answerMs 0 and a read 300 ms late,
        // the answer is already due and goes out just below.
        if (kind_.answerMs >= 0)
            answers.emplace_back(
                arrived + std::chrono::milliseconds(kind_.answerMs),
                read.startsWith("RELAY-STATE-255") ? StateAnswer(Outputs()) : AnswerTo(read));
        if (!sendDue()) return;
    }
}

std::bitset<32> OneCommandController::Outputs() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return outputs_;
}

QStringList OneCommandController::Reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

QList<std::chrono::steady_clock::time_point> OneCommandController::ReadTimes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return times_;
}

// The outputs stay as they are; only the log starts afresh.
void OneCommandController::ClearReads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    reads_.clear();
    times_.clear();
}

bool OneCommandController::WaitForReads(int count, int timeoutMs) const {
    return WaitUntil([this, count] { return Reads().size() >= count; }, timeoutMs);
}

bool OneCommandController::WaitForText(const QString& text, int timeoutMs) const {
    // Joining the reads finds a text that was split across two of them.
    return WaitUntil([this, &text] { return Reads().join(QString()).contains(text); }, timeoutMs);
}
