// The main window's cloud commands against a stand-in cloud service: the requests as sent, the
// shared sequence number, the state query's reply drawn or refused, the lamp and status text after
// each outcome, the window going on while requests wait, and a backlog that sends only the newest
// command for each output.
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <array>
#include <memory>
#include <random>
#include <set>

#include "link/Cloud.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/HttpGet.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "support/BoxAnswerer.h"
#include "support/FakeCloud.h"
#include "support/FifoTrap.h"
#include "support/Fixture.h"
#include "support/PanelClose.h"
#include "support/ShownText.h"
#include "support/SilentDns.h"
#include "support/UserInput.h"
#include "support/Xvfb.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");
const QByteArray kPath = "/smarthome.OrvexPlatform/device/v1.0/sendCommand.action";

// Short request time-outs for a test that must wait one out.
constexpr long kShortConnectMs = 300;
constexpr long kShortTotalMs = 500;
// Limits that a loaded machine cannot reach on the loopback.
constexpr long kBusyConnectMs = 3000;
constexpr long kBusyTotalMs = 10000;

FakeCloud::Reply Body(const QByteArray& body, int status = 200) { return {status, body}; }

const QString kFailed = QStringLiteral("Cloud command failed: ");

// A switching command as the service sees it: channel 0 for ALL ON / ALL OFF.
struct Command {
    int channel = 0;
    int on = 0;
};

// The switching commands among request targets or queries, in order.
QList<Command> Commands(const QStringList& texts) {
    static const QRegularExpression one(QStringLiteral("command=RELAY-SET-\\d+,(\\d+),([01])$"));
    static const QRegularExpression all(QStringLiteral("command=RELAY-SET_ALL-\\d+,(255|0),"));
    QList<Command> commands;
    for (const QString& t : texts) {
        if (const auto m = one.match(t); m.hasMatch())
            commands << Command{m.captured(1).toInt(), m.captured(2).toInt()};
        else if (const auto a = all.match(t); a.hasMatch())
            commands << Command{0, a.captured(1) == QLatin1String("255") ? 1 : 0};
    }
    return commands;
}

// No output set by two of the commands: at most one command per channel, and one ALL.
bool OnePerOutput(const QList<Command>& commands) {
    std::set<int> seen;
    for (const Command& c : commands)
        if (!seen.insert(c.channel).second) return false;
    return true;
}

}  // namespace

Q_DECLARE_METATYPE(FakeCloud::Reply)

class LinkCloudTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    std::unique_ptr<FakeCloud> cloud_;
    TForm1* f_ = nullptr;

    QString Folder() const { return fx_->Path(); }
    QString OnFile() const { return Folder() + kOn; }
    QString OffFile() const { return Folder() + kOff; }
    QString Picture(int channel) const { return f_->ChannelImage[std::size_t(channel - 1)]->PictureFile(); }
    QList<int> OnChannels() const {
        QList<int> on;
        for (int c = 1; c <= Link::kChannelCount; ++c)
            if (Picture(c) == OnFile()) on << c;
        return on;
    }
    // The request targets the service saw, from the path on.
    QList<QByteArray> Targets() const {
        QList<QByteArray> t;
        for (const FakeCloud::Request& r : cloud_->Requests()) t << r.target;
        return t;
    }
    QByteArray Target(const QByteArray& query) const { return kPath + '?' + query; }
    // The main window in WAN mode with the given serial number, its timers stopped.
    void Make(const QByteArray& sn = "SN42") {
        QVERIFY(fx_->WriteSettings("[NetWork_Config]\nMode=WAN\nSN=" + sn + "\n"));
        f_ = CreateForm(Form1);
        f_->Timer1->SetEnabled(false);
        f_->Timer2->SetEnabled(false);
        QVERIFY(f_->WAN1->Checked());
        QCOMPARE(DeviceCode, QString::fromLatin1(sn));
    }
    // Every request given so far made and its result handled.
    static void Settle() { QVERIFY(WaitForHttpQueue()); }
    // A user's click whose command has gone out and come back before the next: a newer command
    // would replace one still waiting.
    static bool ClickAndSettle(QWidget* control) { return UserClick(control) && WaitForHttpQueue(); }
    static bool PickAndSettle(TMenuItem* item) { return UserPick(item) && WaitForHttpQueue(); }
    QByteArray StateReply(int seq, const QByteArray& rest,
                          const QString& device = QStringLiteral("SN42")) const {
        return Link::ExpectedStatePrefix(seq, device).toLatin1() + rest;
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        cloud_ = std::make_unique<FakeCloud>();
        Link::SetCloudCommandUrlOverride(cloud_->Url(QString::fromLatin1(kPath)));
        CommandSeq = 1;
    }
    void cleanup() {
        delete f_;
        f_ = nullptr;
        Form1 = nullptr;
        Link::SetCloudCommandUrlOverride(QString());
        SetHttpTimeouts(kHttpConnectTimeoutMs, kHttpTotalTimeoutMs);
        cloud_.reset();
        fx_.reset();
    }

    void commandsReachTheService();
    void requestsAsSent();
    void sequenceWrapsAfter255();
    void emptyDeviceCode();
    void deviceCodeOfAnyCharacters_data();
    void deviceCodeOfAnyCharacters();
    void stateReply_data();
    void stateReply();
    void stateReplyFieldErrors();
    void foreignFieldKeptInItsPlaceInTheBox_data();
    void foreignFieldKeptInItsPlaceInTheBox();
    void markupInAReplyShownAsItStands_data();
    void markupInAReplyShownAsItStands();
    void serviceDoesNotAnswer();
    void cloudHostNameNeverResolves();
    void deferredStepQueriesTheService();
    void deferredStepReportsABadReply();
    void outcomeOfACommand_data();
    void outcomeOfACommand();
    void windowAnswersWhileRequestsWait_data();
    void windowAnswersWhileRequestsWait();
    void quickClicksSendTheNewest();
    void thousandClicksWhileTheServiceIsSilent();
    void timerRhythmReachesEveryOutput();
    void programEndsAtOnceWhileARequestWaits();
};

void LinkCloudTest::commandsReachTheService() {
    Make();
    f_->Channel32->Click();              // hidden from the user: the program sets the count
    QVERIFY(UserClick(f_->Buttons[9]));  // channel 5 ON
    Settle();
    QCOMPARE(Picture(5), OnFile());
    QVERIFY(ClickAndSettle(f_->Buttons[20]));  // channel 10 OFF
    QVERIFY(ClickAndSettle(f_->Button65));
    f_->Channel16->Click();  // hidden from the user: the program sets the count
    QVERIFY(ClickAndSettle(f_->Button65));
    QVERIFY(ClickAndSettle(f_->Button66));
    QVERIFY(PickAndSettle(f_->Refresh1));
    QCOMPARE(Targets(), (QList<QByteArray>{
                            Target("deviceCode=SN42&command=RELAY-SET-2,5,1"),
                            Target("deviceCode=SN42&command=RELAY-SET-3,10,0"),
                            Target("deviceCode=SN42&command=RELAY-SET_ALL-4,255,255,255,255"),
                            Target("deviceCode=SN42&command=RELAY-SET_ALL-5,255,255"),
                            Target("deviceCode=SN42&command=RELAY-SET_ALL-6,0,0,0,0"),
                            Target("deviceCode=SN42&command=RELAY-STATE-7"),
                        }));
    for (const FakeCloud::Request& r : cloud_->Requests()) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.Header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.HeaderCount("Content-Type"), 1);
    }
    QCOMPARE(CommandSeq, 7);
    // Each command's pictures once the service took it; the service's answers to switching
    // commands are not read, and an empty answer to the state query draws nothing.
    QCOMPARE(OnChannels().size(), 0);
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
    QVERIFY(fx_->reports.isEmpty());
}

// Each request exactly as the blocking request sent it: the request line and every header, in order.
void LinkCloudTest::requestsAsSent() {
    Make();
    QVERIFY(UserClick(f_->Buttons[9]));
    QVERIFY(UserPick(f_->Refresh1));
    Settle();
    const auto requests = cloud_->Requests();
    QCOMPARE(requests.size(), size_t(2));
    const QByteArray host = "127.0.0.1:" + QByteArray::number(cloud_->Port());
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Host", host},
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
    };
    QCOMPARE(requests[0].requestLine,
             "GET " + Target("deviceCode=SN42&command=RELAY-SET-2,5,1") + " HTTP/1.1");
    QCOMPARE(requests[1].requestLine, "GET " + Target("deviceCode=SN42&command=RELAY-STATE-3") + " HTTP/1.1");
    for (const FakeCloud::Request& r : requests) QCOMPARE(r.headers, headers);
}

void LinkCloudTest::sequenceWrapsAfter255() {
    Make();
    CommandSeq = 254;
    QVERIFY(ClickAndSettle(f_->Buttons[1]));
    QVERIFY(ClickAndSettle(f_->Buttons[2]));
    QVERIFY(PickAndSettle(f_->Refresh1));
    QCOMPARE(Targets(), (QList<QByteArray>{
                            Target("deviceCode=SN42&command=RELAY-SET-255,1,1"),
                            Target("deviceCode=SN42&command=RELAY-SET-1,1,0"),
                            Target("deviceCode=SN42&command=RELAY-STATE-2"),
                        }));
}

void LinkCloudTest::emptyDeviceCode() {
    Make("");
    QVERIFY(UserClick(f_->Buttons[63]));
    Settle();
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=&command=RELAY-SET-2,32,1")});
    cloud_->ClearRequests();
    // A state reply for the empty device code is decoded like any other.
    cloud_->QueueReply(Body(StateReply(3, "0,0,0,6,\"},", QString())));
    QVERIFY(UserPick(f_->Refresh1));
    Settle();
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=&command=RELAY-STATE-3")});
    QCOMPARE(OnChannels(), (QList<int>{2, 3}));
}

// Whatever the device code holds, the request is made and the command reaches the service
// intact; only what a request line cannot carry is percent-encoded.
void LinkCloudTest::deviceCodeOfAnyCharacters_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blank") << "SN 42" << QByteArray("SN%2042");
    QTest::newRow("#") << "SN#42" << QByteArray("SN%2342");
    QTest::newRow("&") << "SN&42" << QByteArray("SN&42");
    QTest::newRow("%") << "SN%42%" << QByteArray("SN%42%");
    QTest::newRow("?") << "SN?42" << QByteArray("SN?42");
    QTest::newRow("Latin-1") << QStringLiteral("Z\u00fcrich") << QByteArray("Z%FCrich");
    QTest::newRow("outside Latin-1") << QStringLiteral("SN\u03a9") << QByteArray("SN?");
    QTest::newRow("tab and line break") << "SN\t\r\n" << QByteArray("SN%09%0D%0A");
}

void LinkCloudTest::deviceCodeOfAnyCharacters() {
    QFETCH(QString, device);
    QFETCH(QByteArray, sent);
    Make();
    DeviceCode = device;
    QVERIFY(ClickAndSettle(f_->Buttons[1]));
    QVERIFY(ClickAndSettle(f_->Button66));
    const QList<QByteArray> targets = Targets();
    QCOMPARE(targets, (QList<QByteArray>{Target("deviceCode=" + sent + "&command=RELAY-SET-2,1,1"),
                                         Target("deviceCode=" + sent + "&command=RELAY-SET_ALL-3,0,0,0,0")}));
    QCOMPARE(FakeCloud::QueryValue(targets[0], "command"), QByteArray("RELAY-SET-2,1,1"));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkCloudTest::stateReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("on");       // drawn channels that end ON; null list: nothing drawn
    QTest::addColumn<int>("drawn");           // 0, 16 or 32
    QTest::addColumn<QString>("linkStatus");  // the status bar's link panel after it

    // The query carries sequence number 2: the first cloud command of the run.
    const auto reply = [this](const QByteArray& rest, int seq = 2,
                              const QString& dev = QStringLiteral("SN42")) {
        return StateReply(seq, rest, dev);
    };
    QTest::newRow("32 channels") << reply("0,0,1,129,\"},") << 200 << QList<int>{1, 8, 9} << 32 << QString();
    QTest::newRow("16 channels") << reply("255,1,\"},") << 200 << QList<int>{1, 9, 10, 11, 12, 13, 14, 15, 16}
                                 << 16 << QString();
    QTest::newRow("256 off, 511 on") << reply("0,0,511,256,x,") << 200
                                     << QList<int>{9, 10, 11, 12, 13, 14, 15, 16} << 32 << QString();
    QTest::newRow("four commas") << reply("0,0,1,129,\"}") << 200 << QList<int>{} << 0 << QString();
    QTest::newRow("other sequence") << reply("0,0,0,1,x,", 3) << 200 << QList<int>{} << 0 << QString();
    QTest::newRow("other device") << reply("0,0,0,1,x,", 2, QStringLiteral("SN43")) << 200 << QList<int>{}
                                  << 0 << QString();
    QTest::newRow("service error text") << QByteArray("{\"message\":\"device offline\",\"result\":\"\"}")
                                        << 200 << QList<int>{} << 0 << QString();
    QTest::newRow("empty body") << QByteArray() << 200 << QList<int>{} << 0 << QString();
    QTest::newRow("HTTP 500 with a good body")
        << reply("0,0,0,1,x,") << 500 << QList<int>{} << 0 << kFailed + "HTTP 500";
    QTest::newRow("HTTP 302 with a good body: not followed, not drawn")
        << reply("0,0,0,1,x,") << 302 << QList<int>{} << 0 << kFailed + "HTTP 302";
    QTest::newRow("HTTP 404") << QByteArray("not found") << 404 << QList<int>{} << 0 << kFailed + "HTTP 404";
    QTest::newRow("huge body after the prefix")
        << reply("0,0,0,1,x," + QByteArray(2 << 20, 'z')) << 200 << QList<int>{1} << 32 << QString();
    QTest::newRow("huge body of junk") << QByteArray(3 << 20, ',') << 200 << QList<int>{} << 0 << QString();
    QTest::newRow("body beyond the client's limit") << reply("0,0,0,1,x," + QByteArray(6 << 20, 'z')) << 200
                                                    << QList<int>{} << 0 << kFailed + "answer too long";
}

// Every channel starts with a picture the reply would not give it, so that what is drawn shows.
void LinkCloudTest::stateReply() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QList<int>, on);
    QFETCH(int, drawn);
    QFETCH(QString, linkStatus);
    Make();
    for (int c = 1; c <= Link::kChannelCount; ++c)
        f_->ChannelImage[std::size_t(c - 1)]->LoadFromFile(OnFile());
    cloud_->QueueReply(Body(body, status));
    QVERIFY(UserPick(f_->Refresh1));
    Settle();
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2")});
    QList<int> expected = on;
    for (int c = drawn + 1; c <= Link::kChannelCount; ++c) expected << c;  // not drawn: still ON
    QCOMPARE(OnChannels(), expected);
    QCOMPARE(f_->StatusBar1->PanelText(1), linkStatus);
    QCOMPARE(CommandSeq, 2);
    QVERIFY(fx_->reports.isEmpty());
}

// A field that does not convert is reported when the answer comes, and no picture changes.
void LinkCloudTest::stateReplyFieldErrors() {
    Make();
    cloud_->QueueReply(Body(StateReply(2, "")));
    cloud_->QueueReply(Body(StateReply(3, "0,0,zz,1,x,")));
    QVERIFY(PickAndSettle(f_->Refresh1));
    QVERIFY(PickAndSettle(f_->Refresh1));
    QCOMPARE(fx_->reports, (QStringList{QStringLiteral("'' is not a valid integer value."),
                                        QStringLiteral("'zz' is not a valid integer value.")}));
    QCOMPARE(OnChannels(), QList<int>{});
    // The request itself succeeded: the link status says nothing of it.
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
}

// A field that does not convert is quoted in the box in its place: a huge one cut short with
// "…", so that the box opens at once and fits the screen; one holding direction marks set apart so
// that the program's own words after it still read left to right.
void LinkCloudTest::foreignFieldKeptInItsPlaceInTheBox_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("quoted");  // as the box quotes it
    const QString rlo(QChar(0x202E));
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    // Just under the most a reply may hold.
    QTest::newRow("4 MB, no comma") << QByteArray(4 * 1024 * 1024 - 4096, 'a')
                                    << QString(199, 'a') + QChar(0x2026);
    QTest::newRow("right-to-left override") << QByteArray(
                                                   "\xE2\x80\xAE"
                                                   "abc<img src=x>")
                                            << fsi + rlo + "abc<img src=x>" + pdi;
    QTest::newRow("stray isolate end, then an override") << QByteArray(
                                                                "\xE2\x81\xA9\xE2\x80\xAE"
                                                                "abc")
                                                         << fsi + QChar(0xFFFD) + rlo + "abc" + pdi;
    QTest::newRow("right-to-left isolate left open") << QByteArray(
                                                            "\xE2\x81\xA7"
                                                            "abc")
                                                     << fsi + QChar(0x2067) + "abc" + pdi + pdi;
    QTest::newRow("Hebrew letters") << QByteArray("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")
                                    << fsi + QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") + pdi;
}

void LinkCloudTest::foreignFieldKeptInItsPlaceInTheBox() {
    QFETCH(QByteArray, field);
    QFETCH(QString, quoted);
    Make();
    InstallMessageBoxReporter();
    FakeCloud::Reply reply = Body(StateReply(2, field + ",1,x,"));
    reply.contentType = "text/html; charset=utf-8";
    cloud_->QueueReply(reply);
    const SeenBox box = FirstBoxAfter([&] { QVERIFY(UserPick(f_->Refresh1)); });
    const QString words = QStringLiteral("' is not a valid integer value.");
    // Opened soon after the answer came (the menu pick only hands the request on): a generous
    // bound that a loaded machine does not break, far below what laying out 4 MB of text takes.
    QVERIFY2(box.afterMs >= 0 && box.afterMs < 10000, qPrintable(QString::number(box.afterMs)));
    QVERIFY2(box.room.contains(box.frame), qPrintable(QStringLiteral("%1 wide").arg(box.frame.width())));
    QVERIFY(EndReadsLeftToRight(box.text, words, QApplication::font("QMessageBox")));
    // Less the breaks the box may put into a long run (zero-width spaces).
    QCOMPARE(QString(box.text).remove(QChar(0x200B)), u'\'' + quoted + words);
    QCOMPARE(OnChannels(), QList<int>{});
}

// A reply that echoes the expected beginning and then markup in a field: the report box shows the
// field as it stands, and reads nothing that the markup names.
void LinkCloudTest::markupInAReplyShownAsItStands_data() {
    QTest::addColumn<QString>("field");
    for (const auto& [name, text] : MarkupPayloads(QStringLiteral("<fifo>"))) QTest::newRow(name) << text;
}

void LinkCloudTest::markupInAReplyShownAsItStands() {
    QFETCH(QString, field);
    FifoTrap fifo(Folder() + QStringLiteral("fifo"));
    QVERIFY(fifo.Made());
    field.replace(QStringLiteral("<fifo>"), fifo.Path());
    Make();
    InstallMessageBoxReporter();
    BoxAnswerer boxes;  // answers OK, keeping texts and formats
    cloud_->QueueReply(Body(StateReply(2, "0,0," + field.toUtf8() + ",1,x,")));
    QVERIFY(UserPick(f_->Refresh1));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    boxes.Stop();
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(field)});
    QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(OnChannels(), QList<int>{});
    QCOMPARE(fifo.Opens(), 0);
}

// A service that takes the request and never answers: the request gives up after the client's
// time-out (made short here), the sequence number is used up, the lamp stays as it was, the status
// says why, and the next command goes out normally once the first has given up.
void LinkCloudTest::serviceDoesNotAnswer() {
    SetHttpTimeouts(kShortConnectMs, kShortTotalMs);
    Make();
    FakeCloud::Reply hold;
    hold.hold = true;
    cloud_->QueueReply(hold);
    QVERIFY(UserClick(f_->Buttons[1]));
    QCOMPARE(CommandSeq, 2);
    QVERIFY(UserClick(f_->Buttons[3]));  // channel 2 ON
    QCOMPARE(CommandSeq, 3);
    Settle();
    QCOMPARE(Targets(), (QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-SET-2,1,1"),
                                           Target("deviceCode=SN42&command=RELAY-SET-3,2,1")}));
    QCOMPARE(OnChannels(), QList<int>{2});
    QVERIFY(fx_->reports.isEmpty());
    // The second command succeeded after it: the first one's failure is no longer shown.
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
}

// The cloud host is given by name and the name server never answers: a command, and the start-up
// step's state query, give the window back at once; each fails after the request's time-out.
void LinkCloudTest::cloudHostNameNeverResolves() {
    SILENT_DNS_OR_RERUN();
    QVERIFY(
        fx_->WriteSettings("[NetWork_Config]\nMode=WAN\nSN=SN42\nController_Type=Channel32\n"
                           "[Cloud_Config]\nHost=relay-cloud.example\n"));
    Link::SetCloudCommandUrlOverride(QString());
    Link::LoadCloudConfig();
    QCOMPARE(Link::CloudCommandUrl(), Link::CloudUrlForHost(QStringLiteral("relay-cloud.example")));
    f_ = CreateForm(Form1);
    f_->Timer2->SetEnabled(false);
    SetHttpTimeouts(kShortConnectMs, kShortTotalMs);

    f_->Timer1Timer();
    QVERIFY(!f_->Timer1->Enabled());
    QVERIFY(UserClick(f_->Buttons[1]));  // channel 1 ON
    QCOMPARE(CommandSeq, 3);
    // Waiting for the lookup would take the resolver's own time-outs (10 s and more); each
    // request ends by its own.
    QElapsedTimer t;
    t.start();
    Settle();
    QVERIFY2(t.elapsed() < 2 * kShortTotalMs + 8000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(Picture(1), OffFile());
    QCOMPARE(f_->StatusBar1->PanelText(1), kFailed + "no answer in time");
    QVERIFY(fx_->reports.isEmpty());
}

// WAN mode: the deferred step asks the service for the state (no connect), then applies the count.
void LinkCloudTest::deferredStepQueriesTheService() {
    QVERIFY(fx_->WriteSettings(
        "[NetWork_Config]\nMode=WAN\nSN=SN42\nLAN_Auto_Connect=True\nController_Type=Channel16\n"));
    f_ = CreateForm(Form1);
    f_->Timer2->SetEnabled(false);
    cloud_->QueueReply(Body(StateReply(2, "0,0,0,128,x,")));
    f_->Timer1Timer();
    Settle();
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2")});
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QVERIFY(f_->N3->Enabled());
    QCOMPARE(OnChannels(), QList<int>{8});
    QVERIFY(f_->Channel16->Checked());
    QVERIFY(!f_->Timer1->Enabled());
    QVERIFY(fx_->reports.isEmpty());
}

// The deferred step hands the state query on and ends; a reply that does not convert is reported
// when it comes, and the count is applied all the same.
void LinkCloudTest::deferredStepReportsABadReply() {
    Make();
    cloud_->QueueReply(Body(StateReply(2, "bad,0,x,")));
    f_->Timer1->SetInterval(50);
    f_->Timer1->SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f_->Timer1->Enabled(), 5000);
    Settle();
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("'bad' is not a valid integer value.")});
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2")});
    QCOMPARE(OnChannels(), QList<int>{});
    QVERIFY(f_->Channel32->Checked());
}

// What each outcome of a command leaves: the lamp(s) drawn only when the service took the command;
// a failure leaves them as they were and says why in the link status, in place of what was there,
// until a later command succeeds.
void LinkCloudTest::outcomeOfACommand_data() {
    QTest::addColumn<FakeCloud::Reply>("reply");
    QTest::addColumn<QString>("url");  // empty: the stand-in's; "closed": a port nothing listens on
    QTest::addColumn<QString>("linkStatus");
    FakeCloud::Reply hold;
    hold.hold = true;
    FakeCloud::Reply late = Body("late");
    late.delayMs = 6000;
    FakeCloud::Reply cut = Body("{\"message\":\"Command: RELAY-SET\"}");
    cut.cutAfter = 5;
    FakeCloud::Reply drop;
    drop.drop = true;
    FakeCloud::Reply statusLineOnly = Body("{\"result\":\"ok\"}");
    statusLineOnly.cutAnswerAfter = qsizetype(qstrlen("HTTP/1.1 200 OK\r\n"));
    FakeCloud::Reply continueThenSilence;
    continueThenSilence.continueFirst = true;
    continueThenSilence.hold = true;
    QTest::newRow("good") << Body("{\"result\":\"ok\"}") << QString() << QString();
    QTest::newRow("good, empty answer") << Body("") << QString() << QString();
    QTest::newRow("never answers") << hold << QString() << kFailed + "no answer in time";
    QTest::newRow("answers late (6 s)") << late << QString() << kFailed + "no answer in time";
    QTest::newRow("500") << Body("{\"result\":\"ok\"}", 500) << QString() << kFailed + "HTTP 500";
    QTest::newRow("302") << Body("moved", 302) << QString() << kFailed + "HTTP 302";
    QTest::newRow("body cut") << cut << QString() << kFailed + "answer cut short";
    QTest::newRow("cut after the status line") << statusLineOnly << QString() << kFailed + "answer cut short";
    QTest::newRow("100 Continue, then silence")
        << continueThenSilence << QString() << kFailed + "no answer in time";
    // The service took the command: its status says so, whatever follows it.
    QTest::newRow("body over the limit") << Body(QByteArray(10 << 20, 'x')) << QString() << QString();
    QTest::newRow("closed without an answer") << drop << QString() << kFailed + "connection lost";
    QTest::newRow("refused") << Body("") << QStringLiteral("closed") << kFailed + "cannot connect";
    QTest::newRow("no cloud host") << Body("") << QStringLiteral("none") << kFailed + "no cloud host set";
}

void LinkCloudTest::outcomeOfACommand() {
    QFETCH(FakeCloud::Reply, reply);
    QFETCH(QString, url);
    QFETCH(QString, linkStatus);
    // The short limits only where the row is about them: under a sanitizer on a busy machine,
    // reading a body over the limit can take longer than they allow.
    if (linkStatus == kFailed + "no answer in time")
        SetHttpTimeouts(kShortConnectMs, kShortTotalMs);
    else
        SetHttpTimeouts(kBusyConnectMs, kBusyTotalMs);
    Make();
    f_->Channel32->Click();
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    if (url == QLatin1String("closed"))
        Link::SetCloudCommandUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(closedPort) +
                                         QString::fromLatin1(kPath));
    if (url == QLatin1String("none")) {
        Link::SetCloudCommandUrlOverride(QString());
        Link::LoadCloudConfig();  // the settings name no host
    }
    const bool succeeds = linkStatus.isEmpty();
    const QString before = QStringLiteral("Connect OK! ");  // a status that was there before
    f_->StatusBar1->SetPanelText(1, before);
    cloud_->SetDefaultReply(reply);

    // One channel: channel 5 ON.
    QVERIFY(UserClick(f_->Buttons[9]));
    Settle();
    QCOMPARE(OnChannels(), succeeds ? QList<int>{5} : QList<int>{});
    QCOMPARE(f_->StatusBar1->PanelText(1), succeeds ? before : linkStatus);
    QVERIFY(f_->LinkStatusTexts().contains(succeeds ? before : linkStatus) ||
            linkStatus.startsWith(kFailed + "HTTP"));

    // Every channel: ALL ON.
    QVERIFY(UserClick(f_->Button65));
    Settle();
    QCOMPARE(OnChannels().size(), succeeds ? Link::kChannelCount : 0);
    QCOMPARE(f_->StatusBar1->PanelText(1), succeeds ? before : linkStatus);

    // A later command that succeeds takes the failure's text away and is drawn.
    Link::SetCloudCommandUrlOverride(cloud_->Url(QString::fromLatin1(kPath)));
    cloud_->SetDefaultReply(Body(""));
    QVERIFY(UserClick(f_->Button66));
    Settle();
    QCOMPARE(OnChannels(), QList<int>{});
    QCOMPARE(f_->StatusBar1->PanelText(1), succeeds ? before : QString());
    QCOMPARE(CommandSeq, 4);
    QVERIFY(fx_->reports.isEmpty());
}

// A service that holds its answers: the clicks hand their commands on, and the window goes on
// answering (a timer's round trip on its thread) while the requests wait. The program's own
// limits: a blocking request held the window up to 5 s for each click.
void LinkCloudTest::windowAnswersWhileRequestsWait_data() {
    QTest::addColumn<FakeCloud::Reply>("reply");
    FakeCloud::Reply hold;
    hold.hold = true;
    FakeCloud::Reply late = Body("late");
    late.delayMs = 6000;
    FakeCloud::Reply failing = Body("error", 500);
    failing.delayMs = 2000;
    FakeCloud::Reply cut = Body("{\"message\":\"Command\"}");
    cut.cutAfter = 3;
    cut.delayMs = 2000;
    QTest::newRow("never answers") << hold;
    QTest::newRow("answers late (6 s)") << late;
    QTest::newRow("answers 500 after 2 s") << failing;
    QTest::newRow("cuts its body after 2 s") << cut;
}

void LinkCloudTest::windowAnswersWhileRequestsWait() {
    QFETCH(FakeCloud::Reply, reply);
    Make();
    cloud_->SetDefaultReply(reply);
    QElapsedTimer t;
    t.start();
    QVERIFY(UserClick(f_->Buttons[1]));  // channel 1 ON
    QVERIFY(UserClick(f_->Buttons[4]));  // channel 2 OFF
    QVERIFY(UserPick(f_->Refresh1));
    bool fired = false;
    QTimer::singleShot(0, f_, [&fired] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    const qint64 answeredMs = t.elapsed();
    // Generous for a loaded machine; the goal (0.1 s) is far inside it.
    QVERIFY2(answeredMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(answeredMs)));
    // The first request still waits for its answer, the others behind it.
    QVERIFY(cloud_->WaitForRequests(1));
    QCOMPARE(cloud_->RequestCount(), 1);
    QCOMPARE(CommandSeq, 4);
    QCOMPARE(OnChannels(), QList<int>{});
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
    // The window is then closed with its requests waiting (cleanup): nothing waits for them.
}

// Ten quick clicks, OFF and ON of one channel in turn, while the service answers the first one
// late: of the nine given while it waits only the last goes out, and the lamp ends as it left it.
// Each click takes its own sequence number; those of the commands replaced are never sent.
void LinkCloudTest::quickClicksSendTheNewest() {
    Make();
    FakeCloud::Reply late = Body("");
    late.delayMs = 1000;
    cloud_->QueueReply(late);
    QVERIFY(UserClick(f_->Buttons[2]));  // channel 1 OFF
    QVERIFY(cloud_->WaitForRequests(1));
    for (int i = 1; i < 10; ++i) QVERIFY(UserClick(f_->Buttons[i % 2 == 1 ? 1 : 2]));
    QCOMPARE(CommandSeq, 11);
    QCOMPARE(f_->CloudClient->Waiting(),
             QStringList{QStringLiteral("deviceCode=SN42&command=RELAY-SET-11,1,1")});
    Settle();
    QCOMPARE(Targets(), (QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-SET-2,1,0"),
                                           Target("deviceCode=SN42&command=RELAY-SET-11,1,1")}));
    QCOMPARE(Picture(1), OnFile());
    QVERIFY(fx_->reports.isEmpty());
}

// 1,000 clicks on the channels and ALL ON / ALL OFF while the service takes requests and never
// answers: what waits is never more than one command per output (one ALL among them), and once
// the service answers again no stale command reaches it. The service's outputs, were it to apply
// every request it saw in turn, end as the last clicks left them.
void LinkCloudTest::thousandClicksWhileTheServiceIsSilent() {
    SetHttpTimeouts(kShortConnectMs, kShortTotalMs);
    Make();
    f_->Channel32->Click();
    FakeCloud::Reply hold;
    hold.hold = true;
    cloud_->SetDefaultReply(hold);
    std::array<int, Link::kChannelCount> newest;
    newest.fill(-1);
    QList<int> lastAll;  // the last ALL given: 1 ON, 0 OFF
    std::mt19937 random(29);
    int mostWaiting = 0;
    for (int i = 0; i < 1000; ++i) {
        const int pick = int(random() % 66);  // the 64 channel buttons, ALL ON, ALL OFF
        if (pick < 64) {
            QVERIFY(UserClick(f_->Buttons[std::size_t(pick + 1)]));
            newest[std::size_t(pick / 2)] = pick % 2 == 0 ? 1 : 0;
        } else {
            QVERIFY(UserClick(pick == 64 ? f_->Button65 : f_->Button66));
            newest.fill(pick == 64 ? 1 : 0);
            lastAll = {pick == 64 ? 1 : 0};
        }
        const QList<Command> waiting = Commands(f_->CloudClient->Waiting());
        QVERIFY2(OnePerOutput(waiting), qPrintable(f_->CloudClient->Waiting().join(u' ')));
        mostWaiting = std::max(mostWaiting, int(waiting.size()));
    }
    QVERIFY(mostWaiting <= Link::kChannelCount + 1);

    // The service answers again: every request made from now on is the newest for its outputs.
    cloud_->SetDefaultReply(Body(""));
    const int silentRequests = cloud_->RequestCount();
    Settle();
    const std::vector<FakeCloud::Request> requests = cloud_->Requests();
    QStringList after;
    for (std::size_t i = std::size_t(silentRequests); i < requests.size(); ++i)
        after << QString::fromLatin1(requests[i].target);
    const QList<Command> sent = Commands(after);
    QVERIFY(OnePerOutput(sent));
    for (const Command& c : sent) {
        if (c.channel == 0)
            QCOMPARE(QList<int>{c.on}, lastAll);
        else
            QCOMPARE(c.on, newest[std::size_t(c.channel - 1)]);
    }
    std::array<int, Link::kChannelCount> service;
    service.fill(-1);
    QStringList all;
    for (const FakeCloud::Request& r : requests) all << QString::fromLatin1(r.target);
    for (const Command& c : Commands(all)) {
        if (c.channel == 0)
            service.fill(c.on);
        else
            service[std::size_t(c.channel - 1)] = c.on;
    }
    QCOMPARE(service, newest);
    QCOMPARE(f_->CloudClient->Waiting(), QStringList());
    QVERIFY(fx_->reports.isEmpty());
}

// The timer's rhythm at a service slower than the timer: every tick switches all 32 outputs again,
// faster than the service takes them. A command asked again keeps its waiting place, so what waits
// stays one per output and every output's command reaches the service in turn; none is starved by
// the outputs before it asked again and again. Ticks come on the service's pace (one per two
// requests it saw), not the clock's.
void LinkCloudTest::timerRhythmReachesEveryOutput() {
    Make();
    FakeCloud::Reply slow = Body("");
    slow.delayMs = 30;
    cloud_->SetDefaultReply(slow);
    std::set<int> reached;
    for (int tick = 0; tick < 60 && reached.size() < std::size_t(Link::kChannelCount); ++tick) {
        const int seen = cloud_->RequestCount();
        for (int n = 1; n <= Link::kChannelCount; ++n) f_->OnButton[std::size_t(n - 1)]->Click();
        QVERIFY(f_->CloudClient->Waiting().size() <= Link::kChannelCount);
        QVERIFY(cloud_->WaitForRequests(seen + 2, 30000));
        QStringList targets;
        for (const FakeCloud::Request& r : cloud_->Requests()) targets << QString::fromLatin1(r.target);
        for (const Command& c : Commands(targets)) reached.insert(c.channel);
    }
    QCOMPARE(int(reached.size()), Link::kChannelCount);
    Settle();
    QCOMPARE(OnChannels().size(), Link::kChannelCount);
    QVERIFY(fx_->reports.isEmpty());
}

// Exit of the built panel while a cloud request waits for a service that never answers: the
// process ends at once, the request abandoned rather than waited for. In a network of its own, so
// that the stand-in service can take the cloud's fixed port; on a display of its own, so that its
// main window is closed as a window manager closes it.
void LinkCloudTest::programEndsAtOnceWhileARequestWaits() {
    SILENT_DNS_OR_RERUN();
    const QByteArray display = StartXvfb();
    if (display.isEmpty()) QSKIP("needs Xvfb, to close the program's window as a user does");
    const auto stopXvfb = qScopeGuard([] { StopXvfb(); });
    FakeCloud service(quint16(Link::kCloudPort));
    FakeCloud::Reply hold;
    hold.hold = true;
    service.SetDefaultReply(hold);
    QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
    QVERIFY(
        fx_->WriteSettings("[NetWork_Config]\r\nMode=WAN\r\nSN=SN42\r\n"
                           "[Cloud_Config]\r\nHost=127.0.0.1\r\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
    // The leak checker's scan of the whole memory at the end takes longer than the bound on a busy
    // machine. Its verdict on a program that ends with a request under way is core_httpget's.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    QProcess p;
    const auto killPanel = qScopeGuard([&p] {
        p.kill();
        p.waitForFinished(5000);
    });
    p.setProcessEnvironment(env);
    p.start(Folder() + QStringLiteral("tarvo-panel"), {});
    QVERIFY(p.waitForStarted());
    // The deferred start-up step asks for the state about 3 s after the start.
    QVERIFY(service.WaitForRequests(1, 30000));
    QCOMPARE(service.Requests()[0].target, Target("deviceCode=SN42&command=RELAY-STATE-2"));
    qint64 elapsed = 0;
    ClosePanelAndTime(p, display, elapsed);
    if (QTest::currentTestFailed()) return;
    // Generous for a loaded machine; a request waited for would hold it 5 s.
    QVERIFY2(elapsed < 2500, qPrintable(QStringLiteral("ended %1 ms after the close").arg(elapsed)));
    QCOMPARE(service.RequestCount(), 1);
}

QTEST_MAIN(LinkCloudTest)
#include "ui_link_cloud.moc"
