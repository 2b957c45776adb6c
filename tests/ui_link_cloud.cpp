// The main window's cloud commands against a stand-in cloud service: the requests as sent, the
// shared sequence number, and the state query's reply drawn or refused.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>
#include <memory>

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
#include "support/ShownText.h"
#include "support/SilentDns.h"
#include "support/UserInput.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");
const QByteArray kPath = "/smarthome.OrvexPlatform/device/v1.0/sendCommand.action";

// Short request time-outs for a test that must wait one out.
constexpr long kShortConnectMs = 300;
constexpr long kShortTotalMs = 500;

FakeCloud::Reply Body(const QByteArray& body, int status = 200) { return {status, body}; }

}  // namespace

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
    void deferredStepRunsAgainAfterBadReply();
};

void LinkCloudTest::commandsReachTheService() {
    Make();
    f_->Channel32->Click();              // hidden from the user: the program sets the count
    QVERIFY(UserClick(f_->Buttons[9]));  // channel 5 ON
    QCOMPARE(Picture(5), OnFile());
    QVERIFY(UserClick(f_->Buttons[20]));  // channel 10 OFF
    QVERIFY(UserClick(f_->Button65));
    f_->Channel16->Click();  // hidden from the user: the program sets the count
    QVERIFY(UserClick(f_->Button65));
    QVERIFY(UserClick(f_->Button66));
    QVERIFY(UserPick(f_->Refresh1));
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
    // The service's answers to switching commands are not read: the pictures are the panel's.
    QCOMPARE(OnChannels().size(), 0);
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
    QVERIFY(fx_->reports.isEmpty());
}

void LinkCloudTest::sequenceWrapsAfter255() {
    Make();
    CommandSeq = 254;
    QVERIFY(UserClick(f_->Buttons[1]));
    QVERIFY(UserClick(f_->Buttons[2]));
    QVERIFY(UserPick(f_->Refresh1));
    QCOMPARE(Targets(), (QList<QByteArray>{
                            Target("deviceCode=SN42&command=RELAY-SET-255,1,1"),
                            Target("deviceCode=SN42&command=RELAY-SET-1,1,0"),
                            Target("deviceCode=SN42&command=RELAY-STATE-2"),
                        }));
}

void LinkCloudTest::emptyDeviceCode() {
    Make("");
    QVERIFY(UserClick(f_->Buttons[63]));
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=&command=RELAY-SET-2,32,1")});
    cloud_->ClearRequests();
    // A state reply for the empty device code is decoded like any other.
    cloud_->QueueReply(Body(StateReply(3, "0,0,0,6,\"},", QString())));
    QVERIFY(UserPick(f_->Refresh1));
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
    QVERIFY(UserClick(f_->Buttons[1]));
    QVERIFY(UserClick(f_->Button66));
    const QList<QByteArray> targets = Targets();
    QCOMPARE(targets, (QList<QByteArray>{Target("deviceCode=" + sent + "&command=RELAY-SET-2,1,1"),
                                         Target("deviceCode=" + sent + "&command=RELAY-SET_ALL-3,0,0,0,0")}));
    QCOMPARE(FakeCloud::QueryValue(targets[0], "command"), QByteArray("RELAY-SET-2,1,1"));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkCloudTest::stateReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("on");  // drawn channels that end ON; null list: nothing drawn
    QTest::addColumn<int>("drawn");      // 0, 16 or 32

    // The query carries sequence number 2: the first cloud command of the run.
    const auto reply = [this](const QByteArray& rest, int seq = 2,
                              const QString& dev = QStringLiteral("SN42")) {
        return StateReply(seq, rest, dev);
    };
    QTest::newRow("32 channels") << reply("0,0,1,129,\"},") << 200 << QList<int>{1, 8, 9} << 32;
    QTest::newRow("16 channels") << reply("255,1,\"},") << 200 << QList<int>{1, 9, 10, 11, 12, 13, 14, 15, 16}
                                 << 16;
    QTest::newRow("256 off, 511 on") << reply("0,0,511,256,x,") << 200
                                     << QList<int>{9, 10, 11, 12, 13, 14, 15, 16} << 32;
    QTest::newRow("four commas") << reply("0,0,1,129,\"}") << 200 << QList<int>{} << 0;
    QTest::newRow("other sequence") << reply("0,0,0,1,x,", 3) << 200 << QList<int>{} << 0;
    QTest::newRow("other device") << reply("0,0,0,1,x,", 2, QStringLiteral("SN43")) << 200 << QList<int>{}
                                  << 0;
    QTest::newRow("service error text")
        << QByteArray("{\"message\":\"device offline\",\"result\":\"\"}") << 200 << QList<int>{} << 0;
    QTest::newRow("empty body") << QByteArray() << 200 << QList<int>{} << 0;
    QTest::newRow("HTTP 500 with a good body") << reply("0,0,0,1,x,") << 500 << QList<int>{} << 0;
    QTest::newRow("HTTP 404") << QByteArray("not found") << 404 << QList<int>{} << 0;
    QTest::newRow("huge body after the prefix")
        << reply("0,0,0,1,x," + QByteArray(2 << 20, 'z')) << 200 << QList<int>{1} << 32;
    QTest::newRow("huge body of junk") << QByteArray(3 << 20, ',') << 200 << QList<int>{} << 0;
    QTest::newRow("body beyond the client's limit")
        << reply("0,0,0,1,x," + QByteArray(6 << 20, 'z')) << 200 << QList<int>{} << 0;
}

// Every channel starts with a picture the reply would not give it, so that what is drawn shows.
void LinkCloudTest::stateReply() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QList<int>, on);
    QFETCH(int, drawn);
    Make();
    for (int c = 1; c <= Link::kChannelCount; ++c)
        f_->ChannelImage[std::size_t(c - 1)]->LoadFromFile(OnFile());
    cloud_->QueueReply(Body(body, status));
    QVERIFY(UserPick(f_->Refresh1));
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2")});
    QList<int> expected = on;
    for (int c = drawn + 1; c <= Link::kChannelCount; ++c) expected << c;  // not drawn: still ON
    QCOMPARE(OnChannels(), expected);
    QCOMPARE(f_->StatusBar1->PanelText(1), QString());
    QCOMPARE(CommandSeq, 2);
    QVERIFY(fx_->reports.isEmpty());
}

// A field that does not convert raises out of the query before any picture changes.
void LinkCloudTest::stateReplyFieldErrors() {
    Make();
    cloud_->QueueReply(Body(StateReply(2, "")));
    cloud_->QueueReply(Body(StateReply(3, "0,0,zz,1,x,")));
    for (const char* field : {"''", "'zz'"}) {
        try {
            f_->Refresh1Click();  // the handler itself: what it raises
            QFAIL("no error");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message, QStringLiteral("%1 is not a valid integer value").arg(QLatin1String(field)));
        }
    }
    QCOMPARE(OnChannels(), QList<int>{});
    // Through the menu item the error reaches the report.
    cloud_->QueueReply(Body(StateReply(4, "1,")));
    QVERIFY(UserPick(f_->Refresh1));
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("'' is not a valid integer value.")});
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
    QVERIFY2(box.afterMs >= 0 && box.afterMs < 1000, qPrintable(QString::number(box.afterMs)));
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
// time-out (made short here), the sequence number is used up, and the next command goes out
// normally.
void LinkCloudTest::serviceDoesNotAnswer() {
    SetHttpTimeouts(kShortConnectMs, kShortTotalMs);
    Make();
    FakeCloud::Reply hold;
    hold.hold = true;
    cloud_->QueueReply(hold);
    QVERIFY(UserClick(f_->Buttons[1]));
    QCOMPARE(Picture(1), OnFile());
    QCOMPARE(CommandSeq, 2);
    QVERIFY(UserClick(f_->Buttons[2]));
    QCOMPARE(Targets(), (QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-SET-2,1,1"),
                                           Target("deviceCode=SN42&command=RELAY-SET-3,1,0")}));
    QCOMPARE(Picture(1), OffFile());
    QVERIFY(fx_->reports.isEmpty());
}

// The cloud host is given by name and the name server never answers: a command, and the start-up
// step's state query, still give the window back within the request's time-out.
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

    // Waiting for the lookup would take the resolver's own time-outs (10 s and more).
    QElapsedTimer t;
    t.start();
    f_->Timer1Timer();
    QVERIFY2(t.elapsed() < kShortTotalMs + 4000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!f_->Timer1->Enabled());

    t.restart();
    QVERIFY(UserClick(f_->Buttons[1]));  // channel 1 ON
    QVERIFY2(t.elapsed() < kShortTotalMs + 4000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(Picture(1), OnFile());
    QCOMPARE(CommandSeq, 3);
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
    QCOMPARE(Targets(), QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2")});
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QVERIFY(f_->N3->Enabled());
    QCOMPARE(OnChannels(), QList<int>{8});
    QVERIFY(f_->Channel16->Checked());
    QVERIFY(!f_->Timer1->Enabled());
    QVERIFY(fx_->reports.isEmpty());
}

// A reply that does not convert leaves the step before its end: it runs again at the next tick,
// with the next sequence number, until a run gets through.
void LinkCloudTest::deferredStepRunsAgainAfterBadReply() {
    Make();
    cloud_->QueueReply(Body(StateReply(2, "bad,0,x,")));
    cloud_->SetDefaultReply(Body(StateReply(3, "0,0,0,1,x,")));
    f_->Timer1->SetInterval(50);
    f_->Timer1->SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f_->Timer1->Enabled(), 5000);
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("'bad' is not a valid integer value.")});
    QCOMPARE(Targets(), (QList<QByteArray>{Target("deviceCode=SN42&command=RELAY-STATE-2"),
                                           Target("deviceCode=SN42&command=RELAY-STATE-3")}));
    QCOMPARE(OnChannels(), QList<int>{1});
    QVERIFY(f_->Channel32->Checked());
}

QTEST_MAIN(LinkCloudTest)
#include "ui_link_cloud.moc"
