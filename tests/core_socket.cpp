// The LAN client socket against a fake controller on the loopback interface.
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <memory>

#include "link/CommandQueue.h"
#include "link/Protocol.h"
#include "platform/ClientSocket.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/OneCommandController.h"
#include "support/SilentDns.h"
#include "support/TcpQueues.h"
#include "support/UnansweringPort.h"

namespace {

QString EventName(TErrorEvent e) {
    switch (e) {
        case TErrorEvent::eeGeneral:
            return QStringLiteral("general");
        case TErrorEvent::eeSend:
            return QStringLiteral("send");
        case TErrorEvent::eeReceive:
            return QStringLiteral("receive");
        case TErrorEvent::eeConnect:
            return QStringLiteral("connect");
        case TErrorEvent::eeDisconnect:
            return QStringLiteral("disconnect");
        case TErrorEvent::eeAccept:
            return QStringLiteral("accept");
        case TErrorEvent::eeLookup:
            return QStringLiteral("lookup");
    }
    return QString();
}

// A socket whose events write a log, and whose error handler clears the code on request.
struct Probe {
    std::unique_ptr<TClientSocket> sock = std::make_unique<TClientSocket>();
    QStringList log;
    QString received;
    bool clearCode = false;

    Probe() {
        sock->OnConnecting = [this] { log << QStringLiteral("connecting"); };
        sock->OnConnect = [this] { log << QStringLiteral("connect"); };
        sock->OnDisconnect = [this] { log << QStringLiteral("disconnect"); };
        sock->OnRead = [this] { received += sock->ReceiveText(); };
        sock->OnError = [this](TErrorEvent e, int& code) {
            log << QStringLiteral("error:%1:%2").arg(EventName(e)).arg(code);
            if (clearCode) code = 0;
        };
    }
    void Open(const QString& host, int port) {
        sock->Host = host;
        sock->Port = port;
        sock->SetActive(true);
    }
};

// A loopback port where nothing listens.
int RefusedPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 1;
    const int port = s.serverPort();
    s.close();
    return port;
}

// A controller of the plainest kind, for counting bytes: it accepts one connection and reads
// nothing until asked, so everything sent stays in the system's queues.
struct SilentReader {
    int listener = -1;
    int conn = -1;
    int port = 0;

    SilentReader() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // A small receive buffer: the connection fills after a few commands.
        const int small = 4096;
        if (listener < 0 || ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0 ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port = ntohs(addr.sin_port);
    }
    ~SilentReader() {
        if (conn >= 0) ::close(conn);
        if (listener >= 0) ::close(listener);
    }
    bool Accept() {
        conn = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        return conn >= 0;
    }
    // Bytes that arrived and wait to be read.
    qint64 Queued() const {
        int n = 0;
        return ::ioctl(conn, SIOCINQ, &n) == 0 ? n : -1;
    }
    // Reads whatever has arrived.
    QByteArray Read() const {
        QByteArray all;
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(conn, buf, sizeof buf, 0)) > 0) all.append(buf, n);
        return all;
    }
    // One read, answered when it took anything.
    QByteArray ReadAndAnswer() const {
        char buf[65536];
        const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) return {};
        if (::send(conn, "OK", 2, MSG_NOSIGNAL) != 2) return {};
        return QByteArray(buf, n);
    }
};

// Opens the probe to the silent reader, which accepts it; a failed check fails the test.
void ConnectTo(SilentReader& peer, Probe& p) {
    QVERIFY(peer.port > 0);
    p.Open(QStringLiteral("127.0.0.1"), peer.port);
    QTRY_VERIFY(p.sock->Active());
    QVERIFY(peer.Accept());
}

// Opens the probe to the silent reader with a send buffer that takes a large text whole, while the
// reader's small window keeps most of it unsent. The connection's descriptor, or -1.
int ConnectForLargeTexts(SilentReader& peer, Probe& p) {
    ConnectTo(peer, p);
    if (QTest::currentTestFailed()) return -1;
    const int fd = TcpQueues::ConnectionTo(peer.port);
    const int large = 1 << 20;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &large, sizeof large) != 0) return -1;
    return fd;
}

}  // namespace

class SocketTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> fx_;

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    }
    void cleanup() { fx_.reset(); }

    void connectsAfterLookupThenPeerCloses_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("address") << QStringLiteral("127.0.0.1");
        QTest::newRow("name") << QStringLiteral("localhost");
    }
    void connectsAfterLookupThenPeerCloses() {
        QFETCH(QString, host);
        FakeController fake;
        Probe p;
        p.Open(host, fake.Port());
        // The lookup is asynchronous: nothing has happened yet.
        QCOMPARE(p.sock->State(), TSocketState::Connecting);
        QVERIFY(!p.sock->Active());
        QVERIFY(p.log.isEmpty());

        QTRY_COMPARE(p.log, (QStringList{"connecting", "connect"}));
        QCOMPARE(p.sock->State(), TSocketState::Connected);
        QVERIFY(p.sock->Active());
        QVERIFY(fake.WaitForConnection());

        fake.CloseClient();
        QTRY_COMPARE(p.log, (QStringList{"connecting", "connect", "disconnect"}));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        QVERIFY(!p.sock->Active());
        QVERIFY(fx_->reports.isEmpty());
    }

    void deactivateClosesAndReportsBeforeReturning() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QTRY_VERIFY(p.sock->Active());
        QVERIFY(fake.WaitForConnection());

        p.sock->SetActive(false);
        QCOMPARE(p.log, (QStringList{"connecting", "connect", "disconnect"}));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        QVERIFY(fake.WaitForDisconnect());

        // Closed: nothing more.
        p.sock->SetActive(false);
        QCOMPARE(p.log.size(), 3);
        QVERIFY(fx_->reports.isEmpty());
    }

    void deactivateWhileConnectingLetsTheAttemptFinish() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        p.sock->SetActive(false);
        QCOMPARE(p.sock->State(), TSocketState::Connecting);
        QTRY_COMPARE(p.log, (QStringList{"connecting", "connect"}));
        QVERIFY(fake.WaitForConnection());
    }

    void activateWhileConnectedOrConnectingDoesNothing() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        p.sock->SetActive(true);
        QTRY_VERIFY(p.sock->Active());
        p.sock->SetActive(true);
        // A second connection would show up at the fake; give it the chance to.
        fake.Send(QStringLiteral("ping"));
        QTRY_COMPARE(p.received, QStringLiteral("ping"));
        QCOMPARE(fake.ConnectionCount(), 1);
        QCOMPARE(p.log, (QStringList{"connecting", "connect"}));
        QVERIFY(p.sock->Active());
    }

    void reconnectsAfterClosing() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QTRY_VERIFY(p.sock->Active());
        p.sock->SetActive(false);
        p.sock->SetActive(true);
        QTRY_VERIFY(p.sock->Active());
        QVERIFY(fake.WaitForConnections(2));
        p.sock->SendText(QStringLiteral("again"));
        QVERIFY(fake.WaitForReceivedText(QStringLiteral("again")));
        QCOMPARE(p.log, (QStringList{"connecting", "connect", "disconnect", "connecting", "connect"}));
    }

    void emptyHostFailsAtOnce() {
        Probe p;
        QString message;
        try {
            p.Open(QString(), 4196);
            QFAIL("no exception");
        } catch (const ESocketError& e) {
            message = e.Message;
        }
        QCOMPARE(message, QStringLiteral("No address specified"));
        QCOMPARE(p.log.size(), 2);
        QVERIFY(p.log[0].startsWith(QLatin1String("error:connect:")));
        QCOMPARE(p.log[1], QStringLiteral("disconnect"));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        QTest::qWait(20);
        QVERIFY(fx_->reports.isEmpty());
    }

    // A port that 16 bits cannot hold must not wrap round to some other port.
    void portOutsideTheTcpRangeFailsAtOnce_data() {
        QTest::addColumn<int>("port");
        QTest::newRow("0") << 0;
        QTest::newRow("negative") << -1;
        QTest::newRow("65536") << 65536;
        QTest::newRow("wraps to a listening port") << 65536 + 4196;
    }
    void portOutsideTheTcpRangeFailsAtOnce() {
        QFETCH(int, port);
        Probe p;
        QString message;
        try {
            p.Open(QStringLiteral("127.0.0.1"), port);
            QFAIL("no exception");
        } catch (const ESocketError& e) {
            message = e.Message;
        }
        QCOMPARE(message, QStringLiteral("Port %1 is outside 1..65535").arg(port));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        QTest::qWait(20);
        QVERIFY(p.log.isEmpty());
        QVERIFY(fx_->reports.isEmpty());
    }

    void failedLookupClosesAndReports_data() {
        QTest::addColumn<bool>("clearCode");
        QTest::newRow("code left") << false;
        QTest::newRow("code cleared") << true;
    }
    void failedLookupClosesAndReports() {
        QFETCH(bool, clearCode);
        Probe p;
        p.clearCode = clearCode;
        p.Open(QStringLiteral("no-such-controller.invalid"), 4196);
        QTRY_VERIFY_WITH_TIMEOUT(p.sock->State() == TSocketState::Closed, 30000);
        QCOMPARE(p.log.size(), 2);
        QVERIFY2(p.log[0].startsWith(QLatin1String("error:lookup:")), qPrintable(p.log[0]));
        QCOMPARE(p.log[1], QStringLiteral("disconnect"));
        if (clearCode) {
            QTest::qWait(20);
            QVERIFY(fx_->reports.isEmpty());
        } else {
            QCOMPARE(fx_->reports.size(), 1);
            QVERIFY2(fx_->reports[0].startsWith(QLatin1String("Socket error: ")),
                     qPrintable(fx_->reports[0]));
            // The number in the report is the one the error event carried.
            const QString code = p.log[0].section(QLatin1Char(':'), 2);
            QVERIFY2(fx_->reports[0].endsWith(QStringLiteral(" (%1), on API 'ASync Lookup'").arg(code)),
                     qPrintable(fx_->reports[0]));
        }
    }

    void refusedConnectReportsTheErrorNumber_data() {
        QTest::addColumn<bool>("clearCode");
        QTest::newRow("code left") << false;
        QTest::newRow("code cleared") << true;
    }
    void refusedConnectReportsTheErrorNumber() {
        QFETCH(bool, clearCode);
        const int port = RefusedPort();
        Probe p;
        p.clearCode = clearCode;
        p.Open(QStringLiteral("127.0.0.1"), port);
        QTRY_COMPARE(p.log, (QStringList{"connecting", "error:connect:111"}));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        if (clearCode) {
            QTest::qWait(20);
            QVERIFY(fx_->reports.isEmpty());
        } else {
            QCOMPARE(fx_->reports, QStringList{ReportText(QStringLiteral("Asynchronous socket error 111"))});
        }
        // The failed attempt does not block the next one.
        FakeController fake;
        p.log.clear();
        p.Open(fake.Host(), fake.Port());
        QTRY_COMPARE(p.log, (QStringList{"connecting", "connect"}));
    }

    // An attempt that gets no answer fails at its limit, which counts from the attempt's start:
    // a name server that never answers holds it no longer than a peer that never answers the
    // connect (the lookup is abandoned, not waited for). Ended during the lookup, it fails as a
    // lookup that the name servers do not answer.
    void attemptEndsAtItsLimit_data() {
        QTest::addColumn<bool>("silentNameServer");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("report");
        QTest::newRow("connect unanswered") << false << QStringList{"connecting", "error:connect:110"}
                                            << QStringLiteral("Asynchronous socket error 110");
        QTest::newRow("name lookup unanswered")
            << true << QStringList{"error:lookup:-3", "disconnect"}
            << QStringLiteral(
                   "Socket error: Temporary failure in name resolution (-3), on API 'ASync Lookup'");
    }
    void attemptEndsAtItsLimit() {
        QFETCH(bool, silentNameServer);
        QFETCH(QStringList, log);
        QFETCH(QString, report);
        if (silentNameServer) SILENT_DNS_OR_RERUN();
        constexpr int kLimitMs = 300;
        const UnansweringPort silent;
        QVERIFY(silent.Ok());
        const int port = silent.Port();

        Probe p;
        p.sock->SetConnectTimeout(kLimitMs);
        QElapsedTimer t;
        t.start();
        p.Open(silentNameServer ? QStringLiteral("relay-controller.example") : QStringLiteral("127.0.0.1"),
               port);
        QTRY_VERIFY_WITH_TIMEOUT(p.sock->State() == TSocketState::Closed, 20000);
        const qint64 elapsed = t.elapsed();
        QCOMPARE(p.log, log);
        QCOMPARE(fx_->reports, QStringList{ReportText(report)});
        // Not before the limit (a coarse timer may fire a little early); and far sooner than the
        // resolver's own time-outs (5 s for each try of each name server).
        QVERIFY2(elapsed >= kLimitMs * 9 / 10, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 4000, qPrintable(QString::number(elapsed)));

        // Nothing of it is left behind: the next attempt, to an address written as numbers,
        // ends as an unanswered connect.
        p.log.clear();
        fx_->reports.clear();
        p.Open(QStringLiteral("127.0.0.1"), port);
        QTRY_VERIFY_WITH_TIMEOUT(p.sock->State() == TSocketState::Closed, 20000);
        QCOMPARE(p.log, (QStringList{"connecting", "error:connect:110"}));
        QCOMPARE(fx_->reports, QStringList{ReportText(QStringLiteral("Asynchronous socket error 110"))});
    }

    // A lookup that fails ends the attempt at once with the resolver's own code and text, never
    // at the limit: a name with no ASCII form is not even asked for, and a name server that
    // cannot be reached is the resolver's temporary failure.
    void lookupFailsAtOnceWithTheResolversCode_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("nameServer");  // a silent one; without, none can be reached
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const QString noName = QStringLiteral("Name or service not known");
        QTest::newRow("blank in the name") << QStringLiteral("exa mple") << true << EAI_NONAME << noName;
        QTest::newRow("empty label") << QStringLiteral("a..b") << true << EAI_NONAME << noName;
        QTest::newRow("no name server reachable")
            << QStringLiteral("relay-controller.example") << false << EAI_AGAIN
            << QStringLiteral("Temporary failure in name resolution");
    }
    void lookupFailsAtOnceWithTheResolversCode() {
        SILENT_DNS_OR_RERUN();
        QFETCH(QString, host);
        QFETCH(bool, nameServer);
        QFETCH(int, code);
        QFETCH(QString, text);
        if (!nameServer) SilentDns::Remove();
        Probe p;
        p.sock->SetConnectTimeout(10000);
        QElapsedTimer t;
        t.start();
        p.Open(host, 4196);
        QTRY_VERIFY_WITH_TIMEOUT(p.sock->State() == TSocketState::Closed, 15000);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(p.log, (QStringList{QStringLiteral("error:lookup:%1").arg(code), "disconnect"}));
        QCOMPARE(fx_->reports,
                 QStringList{ReportText(
                     QStringLiteral("Socket error: %1 (%2), on API 'ASync Lookup'").arg(text).arg(code))});
        if (nameServer) QVERIFY(!SilentDns::QueryArrived());
    }

    // A socket destroyed while its lookup runs: the answer that comes later reaches nothing of
    // it, while the event loop goes on (under the sanitizers, a freed socket reached fails the
    // run). The same late answer reaches a socket that is kept, which then connects.
    void lateLookupAnswer_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("socket kept") << false << QStringList{"connecting", "connect"};
        QTest::newRow("socket destroyed") << true << QStringList{};
    }
    void lateLookupAnswer() {
        SILENT_DNS_OR_RERUN();
        QFETCH(bool, destroyed);
        QFETCH(QStringList, log);
        constexpr int kDelayMs = 300;
        SilentDns::AnswerAfter(kDelayMs);
        FakeController fake;
        Probe p;
        QElapsedTimer t;
        t.start();
        p.Open(QStringLiteral("relay-controller.example"), fake.Port());
        QTRY_VERIFY(SilentDns::QueryArrived());
        if (destroyed) p.sock.reset();
        // Both queries of the lookup (the two address kinds) answered.
        QTRY_VERIFY_WITH_TIMEOUT(SilentDns::Answered() >= 2, 5000);
        QVERIFY2(t.elapsed() >= kDelayMs * 9 / 10, qPrintable(QString::number(t.elapsed())));
        if (destroyed) QTest::qWait(500);  // the lookup hands its answer over well within this
        QTRY_COMPARE(p.log, log);
        QCOMPARE(fake.ConnectionCount(), destroyed ? 0 : 1);
        QVERIFY(fx_->reports.isEmpty());
    }

    // An address written as numbers is used as it is: no name server is asked for its name, so a
    // silent one does not hold the connect up.
    void numericAddressIsNotLookedUp() {
        SILENT_DNS_OR_RERUN();
        FakeController fake;
        Probe p;
        QElapsedTimer t;
        t.start();
        p.Open(QStringLiteral("127.0.0.1"), fake.Port());
        QVERIFY(p.log.isEmpty());  // the events still come from the event loop
        QTRY_COMPARE_WITH_TIMEOUT(p.log, (QStringList{"connecting", "connect"}), 10000);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(fake.WaitForConnection());
        QVERIFY(fx_->reports.isEmpty());
    }

    void sendOnlyWhileConnected() {
        FakeController fake;
        Probe p;
        p.sock->SendText(QStringLiteral("closed"));  // Closed
        p.Open(fake.Host(), fake.Port());
        p.sock->SendText(QStringLiteral("connecting"));  // Connecting
        QTRY_VERIFY(p.sock->Active());
        // Latin-1 characters go out as single bytes.
        p.sock->SendText(QStringLiteral("RELAY-SET-255,1,1\u00e9"));
        QVERIFY(fake.WaitForReceived(1));
        QCOMPARE(fake.ReceivedText(), QStringLiteral("RELAY-SET-255,1,1\u00e9"));
        QVERIFY(fx_->reports.isEmpty());
    }

    void failedSendClosesAndRaises() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QTRY_VERIFY(p.sock->Active());
        QVERIFY(fake.WaitForConnection());
        fake.CloseClient();
        // Without letting our side see the close, send until the system refuses (the first send
        // after the peer's close is still accepted; the peer answers it with a reset).
        QString message;
        for (int i = 0; i < 200 && message.isEmpty(); ++i) {
            try {
                p.sock->SendText(QStringLiteral("RELAY-STATE-255"));
            } catch (const ESocketError& e) {
                message = e.Message;
            }
            QTest::qSleep(5);
        }
        QVERIFY(message == QLatin1String("Socket error: Broken pipe (32), on API 'send'") ||
                message == QLatin1String("Socket error: Connection reset by peer (104), on API 'send'"));
        QCOMPARE(p.log.size(), 4);
        QVERIFY2(p.log[2].startsWith(QLatin1String("error:send:")), qPrintable(p.log[2]));
        QCOMPARE(p.log[3], QStringLiteral("disconnect"));
        QCOMPARE(p.sock->State(), TSocketState::Closed);
        // Sending on the closed socket is quiet again.
        p.sock->SendText(QStringLiteral("x"));
    }

    // To a controller that reads but answers nothing, a text leaves only once the one before has
    // had half a second for its answer, in a read of its own; until then it waits here and counts
    // as given and not gone out. A disconnect drops what waits.
    void textsWaitForAnAnswerOrHalfASecond() {
        using namespace std::chrono_literals;
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        const QString a = QStringLiteral("RELAY-SET-255,1,1");
        const QString b = QStringLiteral("RELAY-SET-255,22,0");
        p.sock->SendText(a);
        p.sock->SendText(b);
        QCOMPARE(p.sock->UnsentBytes(), b.size());
        QVERIFY(fake.WaitForReceived(2));
        QCOMPARE(fake.Received(), (QStringList{a, b}));
        const auto apart = fake.ReadTimes()[1] - fake.ReadTimes()[0];
        QVERIFY2(apart >= 450ms, qPrintable(QString::number(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(apart).count())));
        QCOMPARE(p.sock->UnsentBytes(), 0);

        p.sock->SendText(a);  // b has had no answer: a waits
        QCOMPARE(p.sock->UnsentBytes(), a.size());
        p.sock->SetActive(false);
        QCOMPARE(p.sock->UnsentBytes(), 0);
        QVERIFY(fake.WaitForDisconnect());
        fake.ClearReceived();
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        // The first text of a connection leaves at once, and nothing of the last one follows it.
        p.sock->SendText(b);
        QCOMPARE(p.sock->UnsentBytes(), 0);
        QTest::qWait(700);
        QCOMPARE(fake.Received(), QStringList{b});
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that answers each text: the next leaves when the answer arrives, each in a read
    // of its own and in order.
    void anAnswerReleasesTheNextText() {
        OneCommandController ctl;
        QVERIFY(ctl.Ok());
        Probe p;
        p.Open(ctl.Host(), ctl.Port());
        QTRY_VERIFY(p.sock->Active());
        QStringList texts;
        for (int c = 1; c <= 20; ++c) texts << QStringLiteral("RELAY-SET-255,%1,1").arg(c);
        QElapsedTimer t;
        t.start();
        for (const QString& text : texts) p.sock->SendText(text);
        QVERIFY(ctl.WaitForReads(texts.size(), 20000));
        // Twenty half seconds would be 9.5 s at least; a loaded machine takes far less.
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(ctl.Reads(), texts);
        QString answers;
        for (const QString& text : texts) answers += text + QStringLiteral(",OK");
        QTRY_COMPARE(p.received, answers);
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that answers each text 750 ms after reading it: the text after the gap goes
    // out before the answer to the one before it comes, and that late answer is not taken for
    // its own; so no text follows another sooner than the gap, and each comes in a read of its
    // own.
    void aLateAnswerIsNotTakenForTheTextAfterIt() {
        using namespace std::chrono_literals;
        OneCommandController ctl({750, 0, false});
        QVERIFY(ctl.Ok());
        Probe p;
        p.Open(ctl.Host(), ctl.Port());
        QTRY_VERIFY(p.sock->Active());
        QStringList texts;
        for (int c = 1; c <= 5; ++c) texts << QStringLiteral("RELAY-SET-255,%1,0").arg(c);
        for (const QString& text : texts) p.sock->SendText(text);
        QVERIFY(ctl.WaitForReads(texts.size(), 20000));
        QCOMPARE(ctl.Reads(), texts);
        const auto times = ctl.ReadTimes();
        for (qsizetype i = 1; i < times.size(); ++i) {
            const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]);
            QVERIFY2(apart >= 450ms,
                     qPrintable(
                         QStringLiteral("read %1 %2 ms after the one before").arg(i + 1).arg(apart.count())));
        }
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that leaves one text without an answer and then answers each at once: once
    // it has been quiet for a while, texts follow its answers again, not the gap's pace.
    void aMissingAnswerIsForgottenOnceTheControllerIsQuiet() {
        SilentReader peer;
        Probe p;
        ConnectTo(peer, p);
        if (QTest::currentTestFailed()) return;
        p.sock->SendText(QStringLiteral("RELAY-SET_ALL-255,0,0,0,0"));
        QTRY_VERIFY(peer.Queued() > 0);
        QCOMPARE(peer.Read(), QByteArray("RELAY-SET_ALL-255,0,0,0,0"));  // and no answer
        QTest::qWait(2500);
        QStringList texts;
        for (int c = 1; c <= 10; ++c) texts << QStringLiteral("RELAY-SET-255,%1,1").arg(c);
        QElapsedTimer t;
        t.start();
        for (const QString& text : texts) p.sock->SendText(text);
        QStringList reads;
        QDeadlineTimer deadline(20000);
        while (reads.size() < texts.size()) {
            QVERIFY2(!deadline.hasExpired(), qPrintable(reads.join(u'|')));
            const QByteArray read = peer.ReadAndAnswer();
            if (!read.isEmpty()) reads << QString::fromLatin1(read);
            QCoreApplication::processEvents();
        }
        QCOMPARE(reads, texts);
        // Ten half seconds would be 4.5 s at least; a loaded machine takes far less.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(fx_->reports.isEmpty());
    }

    // Bytes that arrive while the last text handed has not all left cannot answer it: the text
    // after it still waits its half second from when it was handed.
    void bytesBeforeATextLeftAreNoAnswerToIt() {
        SilentReader peer;
        Probe p;
        const int fd = ConnectForLargeTexts(peer, p);
        QVERIFY(fd >= 0);
        const QByteArray blob(64 << 10, 'x');
        const QByteArray next("RELAY-STATE-255");
        QElapsedTimer t;
        t.start();
        p.sock->SendText(QString::fromLatin1(blob));
        p.sock->SendText(QString::fromLatin1(next));
        const QByteArray unasked("RELAY-GET_INPUT-255,255,OK");
        QCOMPARE(::send(peer.conn, unasked.constData(), size_t(unasked.size()), MSG_NOSIGNAL),
                 ssize_t(unasked.size()));
        QTRY_COMPARE(p.received, QString::fromLatin1(unasked));
        QVERIFY(p.sock->UnsentBytes() > next.size());  // the blob has not all left
        QByteArray wire;
        QDeadlineTimer deadline(10000);
        while (wire.size() < blob.size() + next.size()) {
            QVERIFY2(!deadline.hasExpired(), qPrintable(QString::number(wire.size())));
            wire += peer.Read();
            QCoreApplication::processEvents();
        }
        const qint64 nextAt = t.elapsed();
        QVERIFY(wire == blob + next);
        QVERIFY2(nextAt >= 450, qPrintable(QString::number(nextAt)));
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that stops reading: once the system takes no more, what is held here stays
    // within the bound and later commands are dropped whole; what was taken goes out in order
    // once the controller reads again.
    void heldBytesAreBounded() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        fake.PauseReading();

        // More than the system's send buffer can take: the rest of the text is held, whole.
        qint64 sendBufferMax = 4 << 20;
        QFile wmem(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
        if (wmem.open(QIODevice::ReadOnly))
            sendBufferMax =
                std::max(sendBufferMax, wmem.readAll().simplified().split(' ').value(2).toLongLong());
        QString blob(sendBufferMax + (4 << 20), u'x');
        for (qsizetype i = 0; i < blob.size(); i += 1000) blob[i] = QChar(char16_t(u'a' + (i / 1000) % 26));
        p.sock->SendText(blob);
        const qint64 unsent = p.sock->UnsentBytes();
        QVERIFY(unsent > 0);

        const QString command = QStringLiteral("RELAY-STATE-255");
        for (int i = 0; i < 1000; ++i) p.sock->SendText(command);
        const qint64 added = p.sock->UnsentBytes() - unsent;
        QVERIFY2(added <= TClientSocket::kMaxHeldBytes, qPrintable(QString::number(added)));

        fake.ResumeReading();
        QTRY_VERIFY_WITH_TIMEOUT(p.sock->UnsentBytes() == 0, 30000);
        const auto receivedSize = [&fake] {
            qsizetype n = 0;
            for (const QString& chunk : fake.Received()) n += chunk.size();
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(receivedSize() >= blob.size() + added, 30000);
        const QString got = fake.ReceivedText();
        QVERIFY(got.startsWith(blob));
        const QString after = got.mid(blob.size());
        QVERIFY2(after.size() <= TClientSocket::kMaxHeldBytes, qPrintable(QString::number(after.size())));
        QCOMPARE(after, command.repeated(after.size() / command.size()));
        QCOMPARE(p.sock->State(), TSocketState::Connected);
        QVERIFY(fx_->reports.isEmpty());
    }

    // Small commands to a controller that neither reads nor answers: each command waits here
    // behind those before it, or is dropped whole when it would take what waits beyond 4 KiB.
    // Counted against the system's own queues: once the controller reads and answers again it
    // sees whole commands in the order given, one a read, and what waited here is at most 4096
    // bytes.
    void heldCommandsStayInOrderWithinTheBound_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("one byte") << 1;
        QTest::newRow("a state query") << 15;
        QTest::newRow("a long text") << 1000;
    }
    void heldCommandsStayInOrderWithinTheBound() {
        QFETCH(int, size);
        constexpr qint64 kBound = 4096;
        const auto command = [size](qint64 i) {
            if (size == 1) return QString(QChar(char16_t(1 + i % 251)));
            return QString::number(i).rightJustified(size, u'.');
        };
        SilentReader peer;
        Probe p;
        ConnectTo(peer, p);
        if (QTest::currentTestFailed()) return;
        const int fd = TcpQueues::ConnectionTo(peer.port);
        QVERIFY(fd >= 0);
        // A small send buffer, so that a few commands fill it.
        const int small = 4096;
        QVERIFY(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0);
        const qint64 start = TcpQueues::Taken(fd);  // the connection's opening counts as one
        QVERIFY(start >= 0);

        const auto limitReached = [&](qint64 given) { return given * size >= (qint64(64) << 20); };
        // Until the system takes a command only in part, or not at all: some bytes are held.
        qint64 given = 0;
        for (qint64 k = start;; ++given) {
            QVERIFY2(!limitReached(given), "the system never stopped taking");
            p.sock->SendText(command(given));
            const qint64 now = TcpQueues::Taken(fd);
            QVERIFY(now >= 0);
            if (now - k != size) break;
            k = now;
        }
        ++given;
        // The controller reads and answers what has arrived until the system has sent everything
        // it took, while the panel's events wait, so the held bytes stay held with room in the
        // system.
        QByteArray wire;
        QDeadlineTimer deadline(120000);
        while (TcpQueues::NotSent(fd) != 0 || peer.Queued() != 0) {
            QVERIFY2(!deadline.hasExpired(), "the system did not send what it took");
            wire += peer.ReadAndAnswer();
            QTest::qSleep(1);
        }
        // More commands: behind the held ones until the bound, then dropped. Until the system has
        // taken nothing more for well over the bound's worth of them.
        qint64 kernel = TcpQueues::Taken(fd);
        for (qint64 still = 0; still * size < 4 * kBound; ++given) {
            QVERIFY2(!limitReached(given), "the system never stopped taking");
            p.sock->SendText(command(given));
            const qint64 now = TcpQueues::Taken(fd);
            still = now == kernel ? still + 1 : 0;
            kernel = now;
        }

        // Then the panel's events run: the commands that waited follow one by one, each answered.
        QStringList reads;
        QDeadlineTimer drain(240000);
        while (p.sock->UnsentBytes() != 0 || peer.Queued() != 0 ||
               TcpQueues::Taken(fd) - start != wire.size()) {
            QVERIFY2(!drain.hasExpired(), qPrintable(QStringLiteral("%1 bytes read").arg(wire.size())));
            const QByteArray read = peer.ReadAndAnswer();
            if (!read.isEmpty()) reads << QString::fromLatin1(read);
            wire += read;
            QCoreApplication::processEvents();
        }
        const qint64 held = wire.size() - (kernel - start);
        QVERIFY2(held <= kBound && held > kBound - size,
                 qPrintable(QStringLiteral("%1 bytes held").arg(held)));
        QCOMPARE(wire.size() % size, 0);
        QByteArray expected;
        for (qint64 i = 0; expected.size() < wire.size(); ++i) expected += command(i).toLatin1();
        QVERIFY2(wire == expected, "the commands on the wire are not those given, in order");
        // Those that waited here came one a read.
        for (const QString& read : reads) QCOMPARE(read.size(), size);
        QCOMPARE(p.sock->State(), TSocketState::Connected);
        QVERIFY(fx_->reports.isEmpty());
    }

    // A text that has not all left holds the next one back, however long the gap has passed: the
    // next must never join its end in one segment.
    void aTextWaitsUntilTheOneBeforeHasLeft() {
        SilentReader peer;
        Probe p;
        p.sock->SetAnswerTimes(50, 50);
        const int fd = ConnectForLargeTexts(peer, p);
        QVERIFY(fd >= 0);
        const QByteArray blob(256 << 10, 'x');
        const QByteArray next("RELAY-STATE-255");
        const qint64 start = TcpQueues::Taken(fd);
        p.sock->SendText(QString::fromLatin1(blob));
        p.sock->SendText(QString::fromLatin1(next));
        QTest::qWait(500);  // ten gaps
        QVERIFY(TcpQueues::NotSent(fd) > 0);
        QCOMPARE(TcpQueues::Taken(fd) - start, blob.size());
        QByteArray wire;
        QDeadlineTimer deadline(60000);
        while (wire.size() < blob.size() + next.size()) {
            QVERIFY2(!deadline.hasExpired(), qPrintable(QString::number(wire.size())));
            wire += peer.Read();
            QCoreApplication::processEvents();
        }
        QVERIFY(wire == blob + next);
        QVERIFY(fx_->reports.isEmpty());
    }

    // A controller that sends bytes while a long text is still leaving: the text stays owed its
    // answer for as long as bytes keep coming, however long that takes, so the answer that comes
    // once it has left is its own and does not release the text after it before the gap.
    void anAnswerStillComingKeepsItsText() {
        constexpr int kGapMs = 1000;
        SilentReader peer;
        Probe p;
        p.sock->SetAnswerTimes(kGapMs, kGapMs);
        const int fd = ConnectForLargeTexts(peer, p);
        QVERIFY(fd >= 0);
        const QByteArray blob(64 << 10, 'x');
        const QByteArray next("RELAY-STATE-255");
        const QByteArray after("RELAY-GET_INPUT-255");
        const qint64 start = TcpQueues::Taken(fd);
        p.sock->SendText(QString::fromLatin1(blob));
        p.sock->SendText(QString::fromLatin1(next));
        p.sock->SendText(QString::fromLatin1(after));
        // The blob leaves 4 KiB at a time for well over the 2 s after which a quiet controller's
        // answer is given up, a byte coming back with each read.
        QByteArray wire;
        QElapsedTimer t;
        t.start();
        QDeadlineTimer deadline(60000);
        while (wire.size() < blob.size()) {
            QVERIFY2(!deadline.hasExpired(), qPrintable(QString::number(wire.size())));
            char buf[4096];
            const ssize_t n =
                ::recv(peer.conn, buf, size_t(std::min<qsizetype>(sizeof buf, blob.size() - wire.size())), 0);
            if (n > 0) wire.append(buf, n);
            // The last bytes come back well before the blob's end leaves: they cannot answer it.
            if (n > 0 && blob.size() - wire.size() > (16 << 10))
                QCOMPARE(::send(peer.conn, "~", 1, MSG_NOSIGNAL), ssize_t(1));
            QTest::qWait(n > 0 ? 150 : 5);
        }
        QVERIFY2(t.elapsed() > 3000, qPrintable(QString::number(t.elapsed())));
        // The next text follows; its read is answered: that answer is the blob's.
        QTRY_VERIFY(peer.Queued() >= next.size());
        wire += peer.Read();
        QVERIFY2(wire == blob + next, qPrintable(QString::fromLatin1(wire.mid(blob.size() - 8))));
        QCOMPARE(::send(peer.conn, "OK", 2, MSG_NOSIGNAL), ssize_t(2));
        t.restart();
        const qint64 all = blob.size() + next.size() + after.size();
        QTRY_VERIFY_WITH_TIMEOUT(TcpQueues::Taken(fd) - start == all, 4 * kGapMs);
        QVERIFY2(t.elapsed() >= kGapMs / 2, qPrintable(QString::number(t.elapsed())));
        QVERIFY(fx_->reports.isEmpty());
    }

    // Texts whose answers name them (the relay commands' queue): only the answer that names the
    // text owed lets the next one go, at once; an answer to another text (a late one, to a text
    // given up on) releases nothing, as the controller has been answering. An answer that does not
    // come is given up at the wait's limit, and from then on the controller no longer counts as
    // answering: the next text waits only the gap.
    void answersCountForTheTextTheyName() {
        constexpr int kGapMs = 50;
        constexpr int kWaitMs = 3000;
        SilentReader peer;
        Probe p;
        p.sock->SetQueue(std::make_unique<Link::TCommandQueue>());
        p.sock->SetAnswerTimes(kGapMs, kWaitMs);
        p.sock->OnRead = [&p] {
            const QString text = p.sock->ReceiveText();
            p.received += text;
            for (const Link::TReadPiece& piece : Link::DecodeRead(text).pieces)
                if (!piece.answers.isEmpty()) p.sock->Answered(piece.answers.toLatin1());
        };
        ConnectTo(peer, p);
        if (QTest::currentTestFailed()) return;
        const int fd = TcpQueues::ConnectionTo(peer.port);
        QVERIFY(fd >= 0);
        const qint64 start = TcpQueues::Taken(fd);
        const auto handed = [&] { return TcpQueues::Taken(fd) - start; };
        const auto answer = [&](const QByteArray& reply) {
            QCOMPARE(::send(peer.conn, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL),
                     ssize_t(reply.size()));
            QTRY_VERIFY(p.received.endsWith(QString::fromLatin1(reply)));
        };
        const QByteArray state("RELAY-STATE-255");
        const QByteArray input("RELAY-GET_INPUT-255");
        const QByteArray set5("RELAY-SET-255,5,1");
        p.sock->SendText(QString::fromLatin1(state));
        p.sock->SendText(QString::fromLatin1(set5));
        QTRY_COMPARE(handed(), state.size());
        answer("RELAY-GET_INPUT-255,255,OK");
        if (QTest::currentTestFailed()) return;
        QTest::qWait(10 * kGapMs);
        QCOMPARE(handed(), state.size());
        answer("RELAY-STATE-255,0,0,0,0,OK");
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE(handed(), state.size() + set5.size());

        // No answer to set5: the next text leaves at the wait's limit, not at the gap.
        QElapsedTimer t;
        t.start();
        p.sock->SendText(QString::fromLatin1(input));
        QTRY_VERIFY_WITH_TIMEOUT(handed() == state.size() + set5.size() + input.size(), 4 * kWaitMs);
        QVERIFY2(t.elapsed() >= kWaitMs * 9 / 10, qPrintable(QString::number(t.elapsed())));
        // Given up on: the controller no longer counts as answering, and texts wait only the gap.
        t.restart();
        p.sock->SendText(QString::fromLatin1(state));
        QTRY_VERIFY_WITH_TIMEOUT(handed() == 2 * state.size() + set5.size() + input.size(), 4 * kWaitMs);
        QVERIFY2(t.elapsed() < kWaitMs * 9 / 10, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(peer.Read(), state + set5 + input + state);
        QVERIFY(fx_->reports.isEmpty());
    }

    void receivesAMegabyteIntact() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        QString big;
        big.reserve(1 << 20);
        for (int i = 0; i < (1 << 20); ++i)
            big += QChar(0x20 + (i * 7) % 0xDF);  // printable ASCII and Latin-1 alike
        fake.Send(big);
        QTRY_VERIFY_WITH_TIMEOUT(p.received.size() >= big.size(), 20000);
        QVERIFY(p.received == big);
    }

    // A peer that sends far more than the handler takes: the socket holds at most 256 KiB unread
    // and holds the peer back, and nothing is lost once the handler reads again.
    void unreadDataIsBoundedAndNothingLost() {
        FakeController fake;
        Probe p;
        bool reading = false;
        p.sock->OnRead = [&] {
            if (reading) p.received += p.sock->ReceiveText();
        };
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        QString big;
        const int size = 32 << 20;
        big.reserve(size);
        for (int i = 0; i < size; ++i) big += QChar(i % 251);
        fake.Send(big);
        QTest::qWait(500);
        const QString first = p.sock->ReceiveText();
        QVERIFY2(first.size() > 0 && first.size() <= (256 << 10), qPrintable(QString::number(first.size())));
        reading = true;
        p.received = first;
        QTRY_VERIFY_WITH_TIMEOUT(p.received.size() >= big.size(), 30000);
        QVERIFY(p.received == big);
    }

    void dataFollowedByCloseIsNotLost() {
        FakeController fake;
        Probe p;
        p.Open(fake.Host(), fake.Port());
        QVERIFY(fake.WaitForConnection());
        QTRY_VERIFY(p.sock->Active());
        fake.Send(QStringLiteral("RELAY-STATE-1,2,3"));
        fake.CloseClient();
        QTRY_COMPARE(p.sock->State(), TSocketState::Closed);
        p.received += p.sock->ReceiveText();
        QCOMPARE(p.received, QStringLiteral("RELAY-STATE-1,2,3"));
        QCOMPARE(p.sock->ReceiveText(), QString());
    }

    void handlerExceptionIsReportedAndTheSocketGoesOn() {
        FakeController fake;
        Probe p;
        p.sock->OnConnect = [] { throw Exception(QStringLiteral("handler failed")); };
        p.Open(fake.Host(), fake.Port());
        QTRY_COMPARE(fx_->reports.size(), 1);
        QCOMPARE(fx_->reports[0], ReportText(QStringLiteral("handler failed")));
        QVERIFY(p.sock->Active());
        p.sock->SendText(QStringLiteral("after"));
        QVERIFY(fake.WaitForReceivedText(QStringLiteral("after")));
    }

    void destroyedInsideOrBeforeItsEvents() {
        FakeController fake;
        // Destroyed by its own connect handler.
        {
            auto* sock = new TClientSocket;
            int connects = 0;
            sock->OnConnect = [&] {
                ++connects;
                delete sock;
            };
            sock->Host = fake.Host();
            sock->Port = fake.Port();
            sock->SetActive(true);
            QTRY_COMPARE(connects, 1);
        }
        // Destroyed while its lookup and connect are under way: no event afterwards.
        int events = 0;
        {
            TClientSocket sock;
            sock.OnConnecting = [&] { ++events; };
            sock.OnConnect = [&] { ++events; };
            sock.OnDisconnect = [&] { ++events; };
            sock.Host = QStringLiteral("localhost");
            sock.Port = fake.Port();
            sock.SetActive(true);
        }
        // Destroyed while connected: closes quietly.
        {
            TClientSocket sock;
            sock.Host = fake.Host();
            sock.Port = fake.Port();
            sock.SetActive(true);
            QTRY_VERIFY(sock.Active());
            sock.OnDisconnect = [&] { ++events; };
        }
        QVERIFY(fake.WaitForDisconnect());
        QTest::qWait(50);
        QCOMPARE(events, 0);
        // Destroyed while a text waits for the answer to the one before: it goes nowhere.
        fake.ClearReceived();
        {
            TClientSocket sock;
            sock.Host = fake.Host();
            sock.Port = fake.Port();
            sock.SetActive(true);
            QTRY_VERIFY(sock.Active());
            sock.SendText(QStringLiteral("RELAY-SET-255,1,1"));
            sock.SendText(QStringLiteral("RELAY-SET-255,2,1"));
            QCOMPARE(sock.UnsentBytes(), 17);
        }
        QVERIFY(fake.WaitForDisconnect());
        QTest::qWait(700);
        QCOMPARE(fake.ReceivedText(), QStringLiteral("RELAY-SET-255,1,1"));
        QVERIFY(fx_->reports.isEmpty());
    }
};

QTEST_GUILESS_MAIN(SocketTest)
#include "core_socket.moc"
