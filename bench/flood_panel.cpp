// The panel under a flood: a stand-in controller on its own thread sends valid replies as fast as
// the connection takes them for 30 s, with one bad reply whose report box stays open from 5 s to
// 20 s. Reports the peak resident memory against the idle panel's, the poll ticks' rhythm, the
// longest stall of the event loop and the replies sent. Run: flood_panel (offscreen by default).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/SettingsKeys.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/ExePath.h"
#include "platform/ui/Dialogs.h"
#include "support/Fixture.h"

namespace {

constexpr qint64 kIdleMs = 10000;  // the idle panel, polling, before the flood
// The box times count from the start of the flood and must stay in the order open, close, end: a
// close time beyond kFloodMs would leave the box up when the driver quits the event loop.
constexpr qint64 kFloodMs = 30000;
constexpr qint64 kBoxOpenAt = 5000;  // within the flood
constexpr qint64 kBoxCloseAt = 20000;

// Returns the first number on the status line that begins with key. The key includes the colon, so
// "VmHWM:" turns "VmHWM:   51200 kB" into 51200. The result is -1 when the file cannot be opened
// or no line matches.
long StatusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The stand-in controller: accepts one connection, then floods it until stopped.
struct Flooder {
    int listenFd = -1;
    quint16 port = 0;
    // The atomics are shared between the two threads: the event loop's thread sets the three
    // flags, and Run clears sendBad and adds to the counters.
    std::atomic<bool> flooding{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> sendBad{false};
    std::atomic<long long> replies{0};
    std::atomic<long long> bytes{0};
    std::atomic<int> pollsSeen{0};
    std::thread thread;

    // The bind leaves the port at 0, so the system picks a free one and getsockname reads it back.
    // Listening starts before the thread, so an early connection waits in the queue until Run
    // accepts it.
    bool Listen() {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 1) != 0 ||
            ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port = ntohs(a.sin_port);
        thread = std::thread([this] { Run(); });
        return true;
    }

    void Run() {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        // One chunk of valid replies: states, inputs all normal, acknowledgements.
        QByteArray chunk;
        int inChunk = 0;
        // The size is tested between rounds of three replies, so the chunk ends on a whole reply.
        // The numbers vary with i: 33 gives 33 in the first reply and 2 in the third.
        for (int i = 0; chunk.size() < 60000; ++i) {
            chunk += "RELAY-STATE-255," + QByteArray::number(i % 256) + ",0,1,129,OK";
            chunk += "RELAY-GET_INPUT-255,255,OK";
            chunk += "RELAY-SET-255," + QByteArray::number(i % 32 + 1) + ",1,OK";
            inChunk += 3;
        }
        QByteArray seen;
        while (!stop) {
            // POLLOUT is asked for only during the flood: a socket with room to send would make
            // poll return at once, and the idle loop would spin. The 20 ms timeout lets the flags
            // be looked at again when nothing arrives.
            pollfd p{fd, short(POLLIN | (flooding ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 20) < 0 && errno != EINTR) break;
            if (p.revents & POLLIN) {
                char buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) break;
                seen.append(buf, n);
                // The text searched for is 19 bytes and the tail kept is 18, so a poll split
                // between two reads is counted once, when its end arrives.
                pollsSeen += int(seen.count("RELAY-GET_INPUT-255"));
                seen = seen.right(18);  // too short to hold a whole poll already counted
            }
            // exchange reads and clears the request in one step, so one request sends one bad
            // reply.
            if (sendBad.exchange(false)) {
                const QByteArray bad = "RELAY-STATE-255,x,0,0,0,OK";
                ::send(fd, bad.constData(), size_t(bad.size()), MSG_NOSIGNAL);
            }
            if (flooding && (p.revents & POLLOUT)) {
                const ssize_t n =
                    ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    bytes += n;
                    // Credits the share of the chunk that was sent, rounded down: with 2,400
                    // replies in 60,000 bytes, a send of 15,000 bytes adds 600.
                    replies += (long long)(n)*inChunk / chunk.size();
                }
                // The rest of a partly sent chunk goes next round: the stream stays whole.
                if (n > 0 && n < chunk.size()) chunk = chunk.mid(n) + chunk.left(n);
            }
        }
        ::close(fd);
    }

    ~Flooder() {
        // Run uses this object's members, so it has to end before they are destroyed. After a
        // failed Listen there is no thread to join.
        stop = true;
        if (thread.joinable()) thread.join();
        if (listenFd >= 0) ::close(listenFd);
    }
};

struct Phase {
    std::vector<qint64> polls;  // tick times
    qint64 worstStall = 0;      // longest gap between 10 ms probe ticks
};

void PrintPhase(const char* name, const Phase& p) {
    std::printf("%s: %zu poll ticks, intervals (ms):", name, p.polls.size());
    // -1 means no interval yet. Ticks at 0, 500 and 1010 give min 500 and max 510; fewer than two
    // ticks leave both at -1.
    qint64 lo = -1, hi = -1;
    for (std::size_t i = 1; i < p.polls.size(); ++i) {
        const qint64 d = p.polls[i] - p.polls[i - 1];
        std::printf(" %lld", (long long)d);
        lo = lo < 0 ? d : std::min(lo, d);
        hi = std::max(hi, d);
    }
    std::printf("\n  interval min %lld max %lld; longest event-loop stall %lld ms\n", (long long)lo,
                (long long)hi, (long long)p.worstStall);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication is built, which is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TARVO_RUNTIME_DIR")) qputenv("TARVO_RUNTIME_DIR", TARVO_RUNTIME_DIR);
    QApplication app(argc, argv);
    Fixture dir;  // the reports go to the message box installed below
    if (!dir.Ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(dir.Error()));
        return 1;
    }
    Flooder flooder;
    if (!flooder.Listen()) return 1;
    dir.WriteSettings("[" + Settings::kNetwork.toLatin1() + "]\n" + Settings::kIpKey.toLatin1() +
                      "=127.0.0.1\n" + Settings::kPortKey.toLatin1() + "=" +
                      QByteArray::number(flooder.port) + "\n");
    InstallMessageBoxReporter();
    TForm1* form = CreateForm(Form1);
    form->Show();
    form->Timer1->SetEnabled(false);

    QElapsedTimer clock;
    clock.start();
    Phase idle, flood;
    Phase* phase = &idle;
    const auto poll = form->Timer2->OnTimer;
    // The wrapper calls the copied original handler, so polling goes on while each tick is
    // recorded. phase is captured by reference, so repointing it sends later ticks to the other
    // record.
    form->Timer2->OnTimer = [&, poll] {
        phase->polls.push_back(clock.elapsed());
        poll();
    };
    qint64 lastProbe = 0;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // A blocked loop delivers the timer late: probe ticks at 1000, 1010 and 1250 make the
        // worst stall 240. An undisturbed loop still shows about 10.
        phase->worstStall = std::max(phase->worstStall, now - lastProbe);
        lastProbe = now;
    });
    probe.start();

    form->N3Click();
    long idlePeakKiB = 0;
    qint64 floodStart = 0;
    qint64 boxOpened = -1, boxClosed = -1;
    QString boxText;
    QTimer driver;
    driver.setInterval(50);
    // Timers keep firing inside a modal message box's own event loop, so the box can be read and
    // closed from here.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // floodStart is 0 until the flood begins and at least 10000 afterwards, which prevents a
        // second start once flooding is cleared. VmHWM is a peak that does not fall, so the idle
        // figure has to be read before the flood.
        if (!flooder.flooding && floodStart == 0 && now >= kIdleMs) {
            idlePeakKiB = StatusKiB("VmHWM:");
            floodStart = now;
            phase = &flood;
            flooder.flooding = true;
            return;
        }
        if (floodStart == 0) return;
        const qint64 t = now - floodStart;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // boxText also marks that the bad reply was asked for. The flooder clears sendBad itself,
        // so without the mark a tick before the box appears would ask again.
        if (t >= kBoxOpenAt && boxOpened < 0 && !flooder.sendBad && boxText.isEmpty()) {
            flooder.sendBad = true;
            boxText = QStringLiteral("(asked)");
        }
        if (box && boxOpened < 0) {
            boxOpened = t;
            boxText = box->text();
        }
        if (box && t >= kBoxCloseAt) {
            box->done(QMessageBox::Ok);
            boxClosed = t;
        }
        if (t >= kFloodMs) {
            flooder.flooding = false;
            app.quit();
        }
    });
    driver.start();
    app.exec();

    const long peakKiB = StatusKiB("VmHWM:");
    std::printf("flood of valid replies for %lld s: %lld replies (%.0f a second), %.1f MiB\n",
                (long long)(kFloodMs / 1000), flooder.replies.load(),
                double(flooder.replies.load()) * 1000.0 / double(kFloodMs),
                double(flooder.bytes.load()) / 1048576.0);
    std::printf("report box \"%s\" open from %.1f s to %.1f s of the flood\n", qPrintable(boxText),
                double(boxOpened) / 1000.0, double(boxClosed) / 1000.0);
    std::printf("peak resident memory: idle panel %.1f MiB, after the flood %.1f MiB (limit 100 MiB)\n",
                double(idlePeakKiB) / 1024.0, double(peakKiB) / 1024.0);
    PrintPhase("idle", idle);
    PrintPhase("flood", flood);
    std::printf("polls seen by the controller: %d; link status at the end: \"%s\"\n",
                flooder.pollsSeen.load(), qPrintable(form->StatusBar1->PanelText(1)));
    ReleaseForms();
    // 100 MiB is 102,400 KiB, and a peak of exactly that still exits with 0. Failed setup exits
    // with 1, so 2 means the limit was passed.
    return peakKiB > 100 * 1024 ? 2 : 0;
}
