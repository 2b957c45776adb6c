#include "SilentDns.h"

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr const char* kChildVar = "TARVO_SILENT_DNS";
constexpr const char* kReady = "silent-dns: ready";
constexpr const char* kUnavailable = "silent-dns: unavailable: ";

QString SystemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool LoopbackUp(QString& error) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return error = SystemError("socket"), false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (!ok) error = SystemError("bringing loopback up");
    ::close(fd);
    return ok;
}

int gServer = -1;

// A UDP socket on 127.0.0.1:53 that nobody reads: queries are taken and never answered (with no
// socket there, the system would refuse them at once).
bool SilentServer(QString& error) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return error = SystemError("socket"), false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = SystemError("binding 127.0.0.1:53");
        ::close(fd);
        return false;
    }
    gServer = fd;  // left open for the life of the process
    return true;
}

std::atomic<bool> gQueried{false};
std::atomic<int> gAnswered{0};

// The answer to one query: its header and question, then for an A query the address 127.0.0.1.
// Empty for what is not a query of one question.
QByteArray LoopbackAnswer(const QByteArray& query) {
    if (query.size() < 12 || (query[2] & 0x80) || query[4] != 0 || query[5] != 1) return {};
    qsizetype at = 12;
    while (at < query.size() && query[at] != 0) at += 1 + quint8(query[at]);
    at += 1 + 4;  // the root label, then type and class
    if (at > query.size()) return {};
    const bool a = query[at - 4] == 0 && query[at - 3] == 1;
    QByteArray reply = query.left(at);
    reply[2] = char(0x80 | (query[2] & 0x01));  // a response; recursion desired as asked
    reply[3] = char(0x80);                      // recursion available, no error
    reply[6] = 0;
    reply[7] = a ? 1 : 0;
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    if (a) reply += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
    return reply;
}

bool BindFile(const QTemporaryDir& dir, const char* name, const QByteArray& content, const char* target,
              QString& error) {
    QFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        error = QStringLiteral("writing %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    file.close();
    if (::mount(QFile::encodeName(file.fileName()).constData(), target, nullptr, MS_BIND, nullptr) != 0) {
        error = SystemError(target);
        return false;
    }
    return true;
}

bool SetUp(QString& error) {
    static QTemporaryDir dir;
    if (!dir.isValid()) return error = dir.errorString(), false;
    return LoopbackUp(error) && SilentServer(error) &&
           // The resolver waits 30 s for it, its longest, beyond every limit of the program:
           // whatever ends a lookup earlier is the program's own doing.
           BindFile(dir, "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n",
                    "/etc/resolv.conf", error) &&
           BindFile(dir, "hosts", "", "/etc/hosts", error) &&
           BindFile(dir, "nsswitch.conf", "passwd: files\ngroup: files\nhosts: files dns\n",
                    "/etc/nsswitch.conf", error);
}

}  // namespace

namespace SilentDns {

bool Inside() {
    if (qEnvironmentVariable(kChildVar) != QLatin1String("1")) return false;
    static const bool ready = [] {
        QString error;
        if (!SetUp(error)) {
            // Told apart from a failed test by the parent run, which then skips.
            std::fprintf(stderr, "%s%s\n", kUnavailable, qPrintable(error));
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::fprintf(stderr, "%s\n", kReady);
        std::fflush(stderr);
        return true;
    }();
    return ready;
}

bool QueryArrived() {
    char byte;
    return gQueried || (gServer >= 0 && ::recv(gServer, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0);
}

void AnswerAfter(int delayMs) {
    static bool started = false;
    if (started || gServer < 0) return;
    started = true;
    // Left running for the life of the process, as the server is.
    std::thread([fd = gServer, delay = std::chrono::milliseconds(delayMs)] {
        struct Query {
            QByteArray bytes;
            sockaddr_in from;
        };
        for (;;) {
            // Queries that arrive together (a lookup asks for both address kinds at once) are
            // answered together, each `delay` after the first of them arrived.
            std::vector<Query> batch;
            int flags = 0;
            for (;;) {
                char buf[512];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n =
                    ::recvfrom(fd, buf, sizeof buf, flags, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                gQueried = true;
                batch.push_back({QByteArray(buf, n), from});
                flags = MSG_DONTWAIT;
            }
            if (batch.empty()) return;  // the server was taken away
            std::this_thread::sleep_for(delay);
            for (const Query& q : batch) {
                const QByteArray reply = LoopbackAnswer(q.bytes);
                if (reply.isEmpty()) continue;
                if (::sendto(fd, reply.constData(), size_t(reply.size()), 0,
                             reinterpret_cast<const sockaddr*>(&q.from), sizeof q.from) == reply.size())
                    ++gAnswered;
            }
        }
    }).detach();
}

int Answered() { return gAnswered; }

void Remove() {
    if (gServer < 0) return;
    ::close(gServer);
    gServer = -1;
}

QString CurrentTest() {
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag()) name += QLatin1Char(':') + QString::fromLatin1(tag);
    return name;
}

// Whether namespaces can be made here at all (they need root, or a system that allows them).
static QString NamespaceUnavailable() {
    static const QString reason = [] {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("true")});
        if (!probe.waitForStarted(10000)) return QStringLiteral("needs unshare: ") + probe.errorString();
        probe.waitForFinished(30000);
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) return QString();
        return QStringLiteral("needs its own network namespace (unshare -n -m, as root): ") +
               QString::fromLocal8Bit(probe.readAll()).trimmed();
    }();
    return reason;
}

Outcome RunIsolated(const QString& testFunction) {
    if (const QString reason = NamespaceUnavailable(); !reason.isEmpty())
        return {Outcome::Unavailable, reason};
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVar), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--"),
                                          QCoreApplication::applicationFilePath(), testFunction});
    if (!run.waitForStarted(10000))
        return {Outcome::Unavailable, QStringLiteral("needs unshare: ") + run.errorString()};
    if (!run.waitForFinished(240000)) {
        run.kill();
        run.waitForFinished();
        return {Outcome::Failed,
                QStringLiteral("the isolated run did not finish:\n") + QString::fromLocal8Bit(run.readAll())};
    }
    const QString output = QString::fromLocal8Bit(run.readAll());
    if (const qsizetype at = output.indexOf(QLatin1String(kUnavailable)); at >= 0)
        return {Outcome::Unavailable,
                QStringLiteral("no silent name server: ") +
                    output.mid(at + qsizetype(std::strlen(kUnavailable))).section(QLatin1Char('\n'), 0, 0)};
    if (!output.contains(QLatin1String(kReady)))
        return {Outcome::Failed, QStringLiteral("the isolated run never reached the test:\n") + output};
    if (run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) return {Outcome::Passed, QString()};
    return {Outcome::Failed, QStringLiteral("the isolated run failed:\n") + output};
}

}  // namespace SilentDns
