// The blocking cloud GET against a fake HTTP service on its own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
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

}  // namespace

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
        QCOMPARE(HttpGet(url, QStringLiteral("deviceCode=1&command=2")), QString());
        const qint64 elapsed = t.elapsed();
        QCOMPARE(cloud.RequestCount(), connects ? 1 : 0);
        // Ended by that limit, not by the other one 2 s away; a margin for a loaded machine.
        QVERIFY2(elapsed >= limitMs - 50 && elapsed < limitMs + 1900, qPrintable(QString::number(elapsed)));
    }

    void sendsOneGetWithTheGivenHeaders() {
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, "RELAY-STATE-7,0,0,0,0"));
        const QString body =
            HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=AB12&command=RELAY-STATE-7"));
        QCOMPARE(body, QStringLiteral("RELAY-STATE-7,0,0,0,0"));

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
        HttpGet(cloud.Url(kPath), QStringLiteral("a=1"), QStringLiteral("text/plain"));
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
        QCOMPARE(HttpGet(cloud.Url(kPath), params), QStringLiteral("ok"));
        QCOMPARE(cloud.RequestCount(), 1);
        QCOMPARE(cloud.Requests()[0].target, target);
        QVERIFY(cloud.Requests()[0].Header("X-Injected").isEmpty());
    }

    void statusDecidesBetweenBodyAndEmpty_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << 200 << QByteArray("RELAY-STATE-2,1") << QStringLiteral("RELAY-STATE-2,1");
        QTest::newRow("200 empty body") << 200 << QByteArray() << QString();
        QTest::newRow("204") << 204 << QByteArray() << QString();
        QTest::newRow("400") << 400 << QByteArray("bad") << QString();
        QTest::newRow("404") << 404 << QByteArray("missing") << QString();
        QTest::newRow("500") << 500 << QByteArray("RELAY-STATE-2,1") << QString();
        QTest::newRow("503") << 503 << QByteArray("busy") << QString();
    }
    void statusDecidesBetweenBodyAndEmpty() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(status, body));
        const QString got = HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2"));
        QCOMPARE(got, expected);
        QCOMPARE(got.isNull() || got.isEmpty(), expected.isEmpty());
        QCOMPARE(cloud.RequestCount(), 1);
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
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("q=1")), expected);
    }

    void eachCallIsItsOwnRequest() {
        FakeCloud cloud;
        // Echo the command so that each answer belongs to its request.
        cloud.SetAnswer([](const FakeCloud::Request& r) {
            return Reply(200, "echo " + FakeCloud::QueryValue(r.target, "command"));
        });
        for (int seq = 2; seq <= 4; ++seq) {
            const QString cmd = QStringLiteral("RELAY-STATE-%1").arg(seq);
            QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=D&command=") + cmd),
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
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2")), QString());
        QCOMPARE(cloud.RequestCount(), 1);
        // Ended by the total time-out, not by the service; generous margin for a loaded machine.
        QVERIFY2(t.elapsed() >= kShortTotalMs - 50, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(t.elapsed() < kShortTotalMs + 20000, qPrintable(QString::number(t.elapsed())));
    }

    void hugeBodyFailsWithoutHarm_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("returned");
        QTest::newRow("3 MiB arrives whole") << (3 << 20) << true;
        QTest::newRow("16 MiB is refused") << (16 << 20) << false;
    }
    void hugeBodyFailsWithoutHarm() {
        QFETCH(int, size);
        QFETCH(bool, returned);
        QByteArray body(size, 'x');
        for (int i = 0; i < size; i += 4096) body[i] = char('a' + (i / 4096) % 26);
        FakeCloud cloud;
        cloud.SetDefaultReply(Reply(200, body));
        const QString got = HttpGet(cloud.Url(kPath), QStringLiteral("q=1"));
        if (returned)
            QVERIFY(got == QString::fromLatin1(body));
        else
            QCOMPARE(got, QString());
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
        QCOMPARE(HttpGet(cloud.Url(kPath), QStringLiteral("deviceCode=1&command=2")),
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
                         QStringLiteral("deviceCode=1&command=2")),
                 QString());
        // Waiting for the lookup would take the resolver's own time-outs (10 s and more).
        QVERIFY2(t.elapsed() < kShortTotalMs + 4000, qPrintable(QString::number(t.elapsed())));
    }

    void unreachableServiceGivesEmptyText() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QCOMPARE(HttpGet(QStringLiteral("http://127.0.0.1:%1").arg(port) + kPath, QStringLiteral("q=1")),
                 QString());
        QCOMPARE(HttpGet(QStringLiteral("http://no-such-cloud.invalid:8080") + kPath, QStringLiteral("q=1")),
                 QString());
        QCOMPARE(HttpGet(QString(), QStringLiteral("q=1")), QString());
    }
};

QTEST_GUILESS_MAIN(HttpGetTest)
#include "core_httpget.moc"
