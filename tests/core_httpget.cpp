// The cloud GET against a fake HTTP service on its own thread: the blocking request, what it tells
// of its outcome, and the requests made off the calling thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "platform/HttpGet.h"
#include "support/FakeCloud.h"
#include "support/SilentDns.h"
#include "support/UnansweringPort.h"

namespace {

const QString kPath = QStringLiteral("/smarthome.OrvexPlatform/device/v1.0/sendCommand.action");

FakeCloud::Reply Reply(int status, const QByteArray& body, const QByteArray& type = "text/html") {
    return {status, body, type};
}

// Sets environment variables for its lifetime and puts back what was there.
class EnvScope {
public:
    void Set(const char* name, const QByteArray& value) {
        Save(name);
        qputenv(name, value);
    }
    void Unset(const char* name) {
        Save(name);
        qunsetenv(name);
    }
    ~EnvScope() {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->had)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool had;
        QByteArray value;
    };
    void Save(const char* name) { saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }
    std::vector<Saved> saved_;
};

// Short time-outs for a test that must wait one out; the program's own come back at its end.
constexpr long kShortConnectMs = 300;
constexpr long kShortTotalMs = 500;
class ShortTimeouts {
public:
    ShortTimeouts() { SetHttpTimeouts(kShortConnectMs, kShortTotalMs); }
    ~ShortTimeouts() { SetHttpTimeouts(kHttpConnectTimeoutMs, kHttpTotalTimeoutMs); }
};

// A request given to one of two clients, with its replacement keys.
struct Given {
    QString name;
    int client = 0;
    THttpReplace replace;
};

}  // namespace

Q_DECLARE_METATYPE(FakeCloud::Reply)
Q_DECLARE_METATYPE(QList<Given>)
Q_DECLARE_METATYPE(THttpOutcome)
Q_DECLARE_METATYPE(THttpBody)

class HttpGetTest : public QObject {
    Q_OBJECT

private slots:
    // The program's own limits, as no test has changed them yet: a service that does not answer
    // holds the window for 3 s at most while connecting and for 5 s in all.
    void programLimits_data() {
        QTest::addColumn<bool>("connects");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("connect never answered") << false << 3000;
        QTest::newRow("request never answered") << true << 5000;
    }
    void programLimits() {
        QFETCH(bool, connects);
        QFETCH(int, limitMs);
        FakeCloud cloud;
        FakeCloud::Reply hold;
        hold.hold = true;
        cloud.SetDefaultReply(hold);
        const UnansweringPort silent;
        QVERIFY(silent.Ok());
        const QString url =
            connects ? cloud.Url(kPath) : QStringLiteral("http://127.0.0.1:%1").arg(silent.Port()) + kPath;
        QElapsedTimer t;
        t.start();
        QCOMPARE(HttpGet(url, QStringLiteral("deviceCode=1&command=2")).outcome, THttpOutcome::TimedOut);
        const qint64 elapsed = t.elapsed();
        QCOMPARE(cloud.RequestCount(), connects ? 1 : 0);
        // Ended by that limit, not by the other one 2 s away; a margin for a loaded machine.
        QVERIFY2(elapsed >= limitMs - 50 && elapsed < limitMs + 1900, qPrintable(QString::number(elapsed)));
    }

    void sendsOneGetWithTheGivenHeaders() {
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, "RELAY-STATE-7,0,0,0,0"));
        const THttpResult result =
            HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=AB12&command=RELAY-STATE-7"));
        QCOMPARE(result.outcome, THttpOutcome::Ok);
        QCOMPARE(result.status, 200);
        QCOMPARE(result.body, QStringLiteral("RELAY-STATE-7,0,0,0,0"));

        const auto requests = cloud.Requests();
        QCOMPARE(requests.size(), size_t(1));
        const FakeCloud::Request& r = requests[0];
        QCOMPARE(r.requestLine,
                 "GET " + kPath.toLatin1() + "?deviceCode=AB12&command=RELAY-STATE-7 HTTP/1.1");
        QCOMPARE(r.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.HeaderCount("Content-Type"), 1);
        QCOMPARE(r.Header("Host"), "127.0.0.1:" + QByteArray::number(cloud.Port()));
        QCOMPARE(r.Header("Accept"),
                 QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        QCOMPARE(r.Header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }

    void givenContentTypeIsSent() {
        FakeCloud cloud;
        HttpGet(cloud.Url(kPath), QStringLiteral("a=1"), THttpBody::Read, QStringLiteral("text/plain"));
        QCOMPARE(cloud.RequestCount(), 1);
        QCOMPARE(cloud.Requests()[0].Header("Content-Type"), QByteArray("text/plain"));
    }

    // What a request line can carry goes as it is; the rest is percent-encoded, so the request is
    // always made and nothing after an odd character is lost.
    void queryOnTheRequestLine_data() {
        QTest::addColumn<QString>("params");
        QTest::addColumn<QByteArray>("target");
        const QByteArray p = kPath.toLatin1();
        QTest::newRow("empty params: a lone ?") << QString() << p + "?";
        QTest::newRow("empty device code") << QStringLiteral("deviceCode=&command=RELAY-SET_ALL-3,0,0,0,0")
                                           << p + "?deviceCode=&command=RELAY-SET_ALL-3,0,0,0,0";
        QTest::newRow("printable characters as they are")
            << QStringLiteral("deviceCode=%41%2?&=&command=a|b{}\"<>^`~'")
            << p + "?deviceCode=%41%2?&=&command=a|b{}\"<>^`~'";
        QTest::newRow("blank") << QStringLiteral("deviceCode=A B&command=C")
                               << p + "?deviceCode=A%20B&command=C";
        QTest::newRow("# is no fragment")
            << QStringLiteral("deviceCode=A#1&command=C") << p + "?deviceCode=A%231&command=C";
        QTest::newRow("line break and tab, no header injected")
            << QStringLiteral("deviceCode=A\r\nX-Injected: 1\t&command=B")
            << p + "?deviceCode=A%0D%0AX-Injected:%201%09&command=B";
        QTest::newRow("NUL and DEL")
            << QStringLiteral("deviceCode=A%1B%2&command=C").arg(QChar(0)).arg(QChar(0x7f))
            << p + "?deviceCode=A%00B%7F&command=C";
        QTest::newRow("Latin-1 byte by byte") << QStringLiteral("deviceCode=\u00e9\u00ff\u0080&command=X")
                                              << p + "?deviceCode=%E9%FF%80&command=X";
        QTest::newRow("outside Latin-1 becomes ?")
            << QStringLiteral("deviceCode=A\u03a9\u4e2d&command=X") << p + "?deviceCode=A??&command=X";
    }
    void queryOnTheRequestLine() {
        QFETCH(QString, params);
        QFETCH(QByteArray, target);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, "ok"));
        QCOMPARE(HttpGet(cloud.Url(kPath), params).body, QStringLiteral("ok"));
        QCOMPARE(cloud.RequestCount(), 1);
        QCOMPARE(cloud.Requests()[0].target, target);
        QVERIFY(cloud.Requests()[0].Header("X-Injected").isEmpty());
    }

    // Only a 200 answer's body comes back; any other status is a failure that names it.
    void statusDecidesBetweenBodyAndFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << 200 << QByteArray("RELAY-STATE-2,1") << QStringLiteral("RELAY-STATE-2,1");
        QTest::newRow("200 empty body") << 200 << QByteArray() << QString();
        QTest::newRow("204") << 204 << QByteArray() << QString();
        QTest::newRow("302 with a body") << 302 << QByteArray("RELAY-STATE-2,1") << QString();
        QTest::newRow("400") << 400 << QByteArray("bad") << QString();
        QTest::newRow("404") << 404 << QByteArray("missing") << QString();
        QTest::newRow("500") << 500 << QByteArray("RELAY-STATE-2,1") << QString();
        QTest::newRow("503") << 503 << QByteArray("busy") << QString();
        QTest::newRow("500 with a body beyond the limit") << 500 << QByteArray(5 << 20, 'x') << QString();
    }
    void statusDecidesBetweenBodyAndFailure() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(status, body));
        const THttpResult got = HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2"));
        QCOMPARE(got.body, expected);
        QCOMPARE(got.status, status);
        QCOMPARE(got.outcome, status == 200 ? THttpOutcome::Ok : THttpOutcome::HttpStatus);
        QCOMPARE(cloud.RequestCount(), 1);
    }

    // Each way a request can fail is told apart, and none gives a body.
    void failureSaysWhy_data() {
        QTest::addColumn<QString>("url");  // %1: the stand-in's port, %2: a closed port
        QTest::addColumn<FakeCloud::Reply>("reply");
        QTest::addColumn<THttpOutcome>("outcome");
        FakeCloud::Reply hold;
        hold.hold = true;
        FakeCloud::Reply late = Reply(200, "late");
        late.delayMs = 3000;
        FakeCloud::Reply cut = Reply(200, "RELAY-STATE-2,0,0,0,1,");
        cut.cutAfter = 10;
        FakeCloud::Reply cutEmpty = Reply(200, "RELAY-STATE-2,0,0,0,1,");
        cutEmpty.cutAfter = 0;
        FakeCloud::Reply drop;
        drop.drop = true;
        // libcurl takes an answer that ends within its headers for a whole one with an empty body.
        FakeCloud::Reply statusLineOnly = Reply(200, "RELAY-STATE-2,0,0,0,1,");
        statusLineOnly.cutAnswerAfter = qsizetype(qstrlen("HTTP/1.1 200 OK\r\n"));
        FakeCloud::Reply withinHeaders = Reply(200, "RELAY-STATE-2,0,0,0,1,");
        withinHeaders.cutAnswerAfter = qsizetype(qstrlen("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"));
        FakeCloud::Reply errorWithinHeaders = Reply(500, "busy");
        errorWithinHeaders.cutAnswerAfter = qsizetype(qstrlen("HTTP/1.1 500 Internal Server Error\r\n"));
        FakeCloud::Reply continueThenSilence;
        continueThenSilence.continueFirst = true;
        continueThenSilence.hold = true;
        FakeCloud::Reply continueThenClosed;
        continueThenClosed.continueFirst = true;
        continueThenClosed.drop = true;
        const QString here = QStringLiteral("http://127.0.0.1:%1") + kPath;
        QTest::newRow("never answers") << here << hold << THttpOutcome::TimedOut;
        QTest::newRow("answers too late") << here << late << THttpOutcome::TimedOut;
        QTest::newRow("body cut") << here << cut << THttpOutcome::BodyCut;
        QTest::newRow("body announced, none sent") << here << cutEmpty << THttpOutcome::BodyCut;
        QTest::newRow("closed without an answer") << here << drop << THttpOutcome::ConnectionLost;
        QTest::newRow("closed after the status line") << here << statusLineOnly << THttpOutcome::BodyCut;
        QTest::newRow("closed within the headers") << here << withinHeaders << THttpOutcome::BodyCut;
        QTest::newRow("500 closed within its headers") << here << errorWithinHeaders << THttpOutcome::BodyCut;
        QTest::newRow("100 Continue, then silence") << here << continueThenSilence << THttpOutcome::TimedOut;
        QTest::newRow("100 Continue, then closed") << here << continueThenClosed << THttpOutcome::BodyCut;
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%2") + kPath << Reply(200, "x")
                                 << THttpOutcome::CannotConnect;
        QTest::newRow("no such host") << QStringLiteral("http://no-such-cloud.invalid:8080") + kPath
                                      << Reply(200, "x") << THttpOutcome::LookupFailed;
        QTest::newRow("no endpoint") << QString() << Reply(200, "x") << THttpOutcome::NoHost;
    }
    void failureSaysWhy() {
        QFETCH(QString, url);
        QFETCH(FakeCloud::Reply, reply);
        QFETCH(THttpOutcome, outcome);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        FakeCloud cloud;
        cloud.SetDefaultReply(reply);
        // Short limits only where one must be waited out.
        std::optional<ShortTimeouts> shortTimeouts;
        if (reply.hold || reply.delayMs > 0) shortTimeouts.emplace();
        if (url.contains(QLatin1String("%1"))) url = url.arg(cloud.Port());
        if (url.contains(QLatin1String("%2"))) url = url.arg(closedPort);
        // A switch command's answer fails alike: only its body is not read.
        for (const THttpBody use : {THttpBody::Read, THttpBody::StatusOnly}) {
            const THttpResult got = HttpGet(url, QStringLiteral("deviceCode=1&command=2"), use);
            QCOMPARE(got.outcome, outcome);
            QVERIFY(!got.Ok());
            QCOMPARE(got.body, QString());
        }
    }

    void bodyIsDecodedByTheDeclaredCharset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 declared")
            << QByteArray("text/plain; charset=UTF-8") << QByteArray("A\xc3\xa9\xe2\x82\xac")
            << QStringLiteral("A\u00e9\u20ac");
        QTest::newRow("quoted charset") << QByteArray("text/plain; charset=\"utf-8\"")
                                        << QByteArray("\xc3\xa9") << QStringLiteral("\u00e9");
        QTest::newRow("none declared: one character per byte")
            << QByteArray("text/plain") << QByteArray("A\xc3\xa9") << QStringLiteral("A\u00c3\u00a9");
        QTest::newRow("unknown charset: one character per byte")
            << QByteArray("text/plain; charset=x-nonesuch") << QByteArray("\xe9") << QStringLiteral("\u00e9");
    }
    void bodyIsDecodedByTheDeclaredCharset() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, body, contentType));
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("q=1")).body, expected);
    }

    void eachCallIsItsOwnRequest() {
        FakeCloud cloud;
        // Echo the command so that each answer belongs to its request.
        cloud.SetAnswer([](const FakeCloud::Request& r) {
            return Reply(200, "echo " + FakeCloud::QueryValue(r.target, "command"));
        });
        for (int seq = 2; seq <= 4; ++seq) {
            const QString cmd = QStringLiteral("RELAY-STATE-%1").arg(seq);
            QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=D&command=") + cmd).body,
                     QStringLiteral("echo ") + cmd);
        }
        QCOMPARE(cloud.RequestCount(), 3);
    }

    void silentServiceGivesUpWithEmptyText() {
        FakeCloud cloud;
        FakeCloud::Reply hold;
        hold.hold = true;
        cloud.SetDefaultReply(hold);
        ShortTimeouts shortTimeouts;
        QElapsedTimer t;
        t.start();
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2")).outcome,
                 THttpOutcome::TimedOut);
        QCOMPARE(cloud.RequestCount(), 1);
        // Ended by the total time-out, not by the service; generous margin for a loaded machine.
        QVERIFY2(t.elapsed() >= kShortTotalMs - 50, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(t.elapsed() < kShortTotalMs + 20000, qPrintable(QString::number(t.elapsed())));
    }

    // The body limit, announced or not: a body to be read may fill it and no more; of one whose
    // status alone counts no more than the limit is read, and the request has succeeded. Limits
    // that reading 16 MiB under a sanitizer on a busy machine cannot reach: the size decides.
    void hugeBodyFailsWithoutHarm_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<THttpBody>("use");
        QTest::addColumn<THttpOutcome>("outcome");
        constexpr int kLimit = int(kHttpMaxBodyBytes);
        const THttpBody read = THttpBody::Read;
        const THttpBody statusOnly = THttpBody::StatusOnly;
        QTest::newRow("3 MiB arrives whole") << (3 << 20) << true << read << THttpOutcome::Ok;
        QTest::newRow("the limit, announced") << kLimit << true << read << THttpOutcome::Ok;
        QTest::newRow("the limit, not announced") << kLimit << false << read << THttpOutcome::Ok;
        QTest::newRow("one over, announced") << kLimit + 1 << true << read << THttpOutcome::BodyTooLarge;
        QTest::newRow("one over, not announced") << kLimit + 1 << false << read << THttpOutcome::BodyTooLarge;
        QTest::newRow("16 MiB is refused") << (16 << 20) << true << read << THttpOutcome::BodyTooLarge;
        QTest::newRow("32 MiB, not announced, refused")
            << (32 << 20) << false << read << THttpOutcome::BodyTooLarge;
        QTest::newRow("status only: the limit") << kLimit << false << statusOnly << THttpOutcome::Ok;
        QTest::newRow("status only: 16 MiB") << (16 << 20) << true << statusOnly << THttpOutcome::Ok;
        QTest::newRow("status only: 32 MiB, not announced")
            << (32 << 20) << false << statusOnly << THttpOutcome::Ok;
    }
    void hugeBodyFailsWithoutHarm() {
        QFETCH(int, size);
        QFETCH(bool, announced);
        QFETCH(THttpBody, use);
        QFETCH(THttpOutcome, outcome);
        QByteArray body(size, 'x');
        for (int i = 0; i < size; i += 4096) body[i] = char('a' + (i / 4096) % 26);
        FakeCloud cloud;
        FakeCloud::Reply reply = Reply(200, body);
        reply.noLength = !announced;
        cloud.SetDefaultReply(reply);
        SetHttpTimeouts(60000, 120000);
        const auto restore = qScopeGuard([] { SetHttpTimeouts(kHttpConnectTimeoutMs, kHttpTotalTimeoutMs); });
        const THttpResult got = HttpGet(cloud.Url(kPath), QStringLiteral("q=1"), use);
        QCOMPARE(got.outcome, outcome);
        if (outcome == THttpOutcome::Ok && use == THttpBody::Read)
            QVERIFY(got.body == QString::fromLatin1(body));
        else
            QCOMPARE(got.body, QString());
        // Over the limit, the rest is not read: what went out stops at what the system's buffers
        // hold beyond the limit (a few MiB on the loopback), far from the whole.
        QTRY_COMPARE_WITH_TIMEOUT(cloud.BytesTaken().size(), 1, 30000);
        if (size > kHttpMaxBodyBytes)
            QVERIFY2(cloud.BytesTaken()[0] < kHttpMaxBodyBytes + (12 << 20),
                     qPrintable(QString::number(cloud.BytesTaken()[0])));
    }

    // The service is reached directly whatever proxy the environment names: a proxy that is not
    // there would fail every command, and another one would see every request.
    void environmentProxyIsNotUsed_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("deadProxy");
        QTest::newRow("http_proxy, nothing listening") << QByteArray("http_proxy") << true;
        QTest::newRow("http_proxy, another service") << QByteArray("http_proxy") << false;
        QTest::newRow("all_proxy") << QByteArray("all_proxy") << false;
        QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY") << false;
    }
    void environmentProxyIsNotUsed() {
        QFETCH(QByteArray, variable);
        QFETCH(bool, deadProxy);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, "direct"));
        FakeCloud proxy;
        proxy.SetDefaultReply(Reply(200, "through the proxy"));
        EnvScope env;
        // A host's own list of exceptions must not hide the fault.
        env.Unset("no_proxy");
        env.Unset("NO_PROXY");
        env.Set(variable.constData(), deadProxy ? QByteArray("http://127.0.0.1:9")
                                                : "http://127.0.0.1:" + QByteArray::number(proxy.Port()));
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2")).body,
                 QStringLiteral("direct"));
        QCOMPARE(cloud.RequestCount(), 1);
        QCOMPARE(proxy.RequestCount(), 0);
    }

    // A name server that never answers: the request still ends within its total time-out, the
    // lookup left to finish on its own.
    void silentNameServer() {
        SILENT_DNS_OR_RERUN();
        ShortTimeouts shortTimeouts;
        QElapsedTimer t;
        t.start();
        QCOMPARE(HttpGet(QStringLiteral("http://relay-cloud.example:8080") + kPath,
                         QStringLiteral("deviceCode=1&command=2"))
                     .outcome,
                 THttpOutcome::TimedOut);
        // Waiting for the lookup would take the resolver's own time-outs (10 s and more).
        QVERIFY2(t.elapsed() < kShortTotalMs + 4000, qPrintable(QString::number(t.elapsed())));
    }

    // Requests off the calling thread: one at a time, in the order given, whatever the service
    // takes for each; each result comes back on the client's thread, to its own callback.
    void clientKeepsTheOrder() {
        FakeCloud cloud;
        std::atomic<int> inFlight{0};
        std::atomic<int> mostInFlight{0};
        // The first answers slowest: requests made side by side would reach the service, or
        // come back, out of order.
        cloud.SetAnswer([&](const FakeCloud::Request& r) {
            const int n = ++inFlight;
            mostInFlight = std::max(mostInFlight.load(), n);
            const QByteArray command = FakeCloud::QueryValue(r.target, "command");
            QThread::msleep(command == "1" ? 300 : 10);
            --inFlight;
            return Reply(200, "echo " + command);
        });
        THttpClient client;
        QList<QString> bodies;
        QList<bool> onClientThread;
        for (int i = 1; i <= 10; ++i)
            client.Get(cloud.Url(kPath), QStringLiteral("command=%1").arg(i), [&](const THttpResult& r) {
                bodies << r.body;
                onClientThread << (QThread::currentThread() == client.thread());
            });
        QVERIFY(bodies.isEmpty());  // nothing waited for
        QTRY_COMPARE_WITH_TIMEOUT(bodies.size(), 10, 20000);
        QList<QString> expected;
        QList<QByteArray> sent;
        for (int i = 1; i <= 10; ++i) expected << QStringLiteral("echo %1").arg(i);
        for (const FakeCloud::Request& r : cloud.Requests())
            sent << FakeCloud::QueryValue(r.target, "command");
        QCOMPARE(bodies, expected);
        QCOMPARE(sent, (QList<QByteArray>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(mostInFlight.load(), 1);
        QCOMPARE(onClientThread, QList<bool>(10, true));
    }

    // A backlog keeps no request that a newer one makes pointless. While a first request (which
    // sets key 1) is under way, requests are given that set keys within a scope; what waits, and
    // then what is made and whose result comes back, is only what still counts, in its order.
    void newerRequestsReplaceWaitingOnes_data() {
        QTest::addColumn<QList<Given>>("given");
        QTest::addColumn<QStringList>("made");  // after the first, in order
        const auto g = [](const char* name, quint64 keys, const char* value, const char* scope = "D",
                          int client = 0) {
            return Given{QString::fromLatin1(name),
                         client,
                         {QString::fromLatin1(scope), keys, QString::fromLatin1(value)}};
        };
        QTest::newRow("a newer one for the same key, at the end")
            << QList<Given>{g("a", 1, "on"), g("b", 2, "on"), g("c", 1, "off")} << QStringList{"b", "c"};
        QTest::newRow("the same again keeps the waiting one's place")
            << QList<Given>{g("a", 1, "on"), g("b", 2, "on"), g("c", 1, "on")} << QStringList{"a", "b"};
        QTest::newRow("a wider one replaces all it covers")
            << QList<Given>{g("a", 1, "on"), g("b", 2, "off"), g("c", 4, "on"), g("all", 3, "off")}
            << QStringList{"c", "all"};
        QTest::newRow("a narrower one leaves a wider one")
            << QList<Given>{g("all", 3, "on"), g("a", 1, "off")} << QStringList{"all", "a"};
        QTest::newRow("the same again behind one that would undo it")
            << QList<Given>{g("a", 3, "on"), g("b", 6, "off"), g("c", 3, "on")} << QStringList{"b", "c"};
        QTest::newRow("the same wide one again over a narrower one behind it")
            << QList<Given>{g("all", 3, "on"), g("a", 1, "off"), g("again", 3, "on")} << QStringList{"all"};
        QTest::newRow("another scope is left alone")
            << QList<Given>{g("a", 1, "on", "D"), g("b", 1, "off", "E")} << QStringList{"a", "b"};
        QTest::newRow("another client's requests are left alone")
            << QList<Given>{g("a", 1, "on", "D", 1), g("b", 1, "off")} << QStringList{"a", "b"};
        QTest::newRow("no keys: never replaced, replaces nothing")
            << QList<Given>{g("a", 1, "on"), g("r", 0, "x"), g("s", 0, "x"), g("c", 1, "off")}
            << QStringList{"r", "s", "c"};
        QTest::newRow("the one under way is made all the same")
            << QList<Given>{g("all", 0xff, "off")} << QStringList{"all"};
    }
    void newerRequestsReplaceWaitingOnes() {
        QFETCH(QList<Given>, given);
        QFETCH(QStringList, made);
        FakeCloud cloud;
        // The first request's answer waits until every other request has been given.
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        cloud.SetAnswer([opened](const FakeCloud::Request& r) {
            if (FakeCloud::QueryValue(r.target, "command") == "first") opened.wait();
            return Reply(200, "ok");
        });
        auto release = qScopeGuard([&gate] { gate.set_value(); });
        THttpClient clients[2];
        QStringList delivered;
        const auto keep = [&delivered](const QString& name) {
            return [&delivered, name](const THttpResult& r) {
                delivered << (r.Ok() ? name : name + QStringLiteral(" failed"));
            };
        };
        const QString url = cloud.Url(kPath);
        clients[0].Get(url, QStringLiteral("command=first"), THttpBody::StatusOnly,
                       {QStringLiteral("D"), 1, QStringLiteral("on")}, keep(QStringLiteral("first")));
        QVERIFY(cloud.WaitForRequests(1));
        for (const Given& r : given)
            clients[r.client].Get(url, QStringLiteral("command=") + r.name, THttpBody::StatusOnly, r.replace,
                                  keep(r.name));
        QStringList waiting;
        for (const QString& params : clients[0].Waiting() + clients[1].Waiting())
            waiting << params.mid(qstrlen("command="));
        std::sort(waiting.begin(), waiting.end());
        QStringList sortedMade = made;
        std::sort(sortedMade.begin(), sortedMade.end());
        QCOMPARE(waiting, sortedMade);

        release.dismiss();
        gate.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(delivered.size() >= made.size() + 1, 20000);
        QVERIFY(WaitForHttpQueue());
        QStringList sent;
        for (const FakeCloud::Request& r : cloud.Requests())
            sent << QString::fromLatin1(FakeCloud::QueryValue(r.target, "command"));
        QCOMPARE(sent, QStringList{"first"} + made);
        QCOMPARE(delivered, QStringList{"first"} + made);
    }

    // A client destroyed while its requests wait: the one under way is not waited for and its
    // result is dropped, those behind it are never made, and other clients' requests go on.
    void destroyedClientIsAbandoned() {
        FakeCloud cloud;
        FakeCloud::Reply held = Reply(200, "late");
        held.delayMs = 1500;
        cloud.QueueReply(held);
        cloud.SetDefaultReply(Reply(200, "ok"));
        int delivered = 0;
        auto gone = std::make_unique<THttpClient>();
        gone->Get(cloud.Url(kPath), QStringLiteral("command=held"), [&](const THttpResult&) { ++delivered; });
        gone->Get(cloud.Url(kPath), QStringLiteral("command=behind"),
                  [&](const THttpResult&) { ++delivered; });
        QVERIFY(cloud.WaitForRequests(1));
        QElapsedTimer t;
        t.start();
        gone.reset();
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));

        THttpClient other;
        QString body;
        other.Get(cloud.Url(kPath), QStringLiteral("command=other"),
                  [&](const THttpResult& r) { body = r.body; });
        QTRY_COMPARE_WITH_TIMEOUT(body, QStringLiteral("ok"), 20000);
        QTest::qWait(100);  // time for a stray delivery to show
        QCOMPARE(delivered, 0);
        QList<QByteArray> sent;
        for (const FakeCloud::Request& r : cloud.Requests())
            sent << FakeCloud::QueryValue(r.target, "command");
        QCOMPARE(sent, (QList<QByteArray>{"held", "other"}));
    }

    // The failures the callers tell the user about come back through the client too.
    void clientPassesTheOutcome() {
        FakeCloud cloud;
        cloud.QueueReply(Reply(500, "RELAY-STATE-2,1"));
        cloud.QueueReply(Reply(200, "fine"));
        THttpClient client;
        QList<THttpResult> results;
        const auto keep = [&](const THttpResult& r) { results << r; };
        client.Get(cloud.Url(kPath), QStringLiteral("a=1"), keep);
        client.Get(QString(), QStringLiteral("a=2"), keep);
        client.Get(cloud.Url(kPath), QStringLiteral("a=3"), keep);
        client.Get(cloud.Url(kPath), QStringLiteral("a=4"));  // no callback: made all the same
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, 20000);
        QCOMPARE(results[0].outcome, THttpOutcome::HttpStatus);
        QCOMPARE(results[0].status, 500);
        QCOMPARE(results[0].body, QString());
        QCOMPARE(results[1].outcome, THttpOutcome::NoHost);
        QCOMPARE(results[2].outcome, THttpOutcome::Ok);
        QCOMPARE(results[2].body, QStringLiteral("fine"));
        QVERIFY(cloud.WaitForRequests(3));
    }

    // Last: the program ends while a request waits for a service that never answers, its client
    // gone, with the program's own limits. Nothing waits for the request thread, nothing it uses
    // goes with the static destructors, and in the sanitizer build the leak checker, run as the
    // program ends, finds nothing that the thread holds.
    void programEndsWithARequestUnderWay() {
        // Kept until the process ends: the request must still wait then.
        static FakeCloud* const silent = [] {
            auto* cloud = new FakeCloud;
            FakeCloud::Reply hold;
            hold.hold = true;
            cloud->SetDefaultReply(hold);
            return cloud;
        }();
        auto client = std::make_unique<THttpClient>();
        bool delivered = false;
        client->Get(silent->Url(kPath), QStringLiteral("deviceCode=1&command=2"),
                    [&delivered](const THttpResult&) { delivered = true; });
        client->Get(silent->Url(kPath), QStringLiteral("deviceCode=1&command=3"));
        QVERIFY(silent->WaitForRequests(1));
        client.reset();
        QCOMPARE(silent->RequestCount(), 1);
        QVERIFY(!delivered);
    }
};

QTEST_GUILESS_MAIN(HttpGetTest)
#include "core_httpget.moc"
