// The main window's LAN link against a stand-in controller: connecting and its status texts, the
// poll, the commands on the wire, and the replies drawn into the panel.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "link/Cloud.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/IniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Sound.h"
#include "support/BoxAnswerer.h"
#include "support/FakeController.h"
#include "support/FifoTrap.h"
#include "support/Fixture.h"
#include "support/OneCommandController.h"
#include "support/ProcessFigure.h"
#include "support/ShownText.h"
#include "support/SilentDns.h"
#include "support/StderrCapture.h"
#include "support/TcpQueues.h"
#include "support/UserInput.h"
#include "support/WavHeader.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");
const QColor kLime(Qt::green);
const QColor kRed(Qt::red);
// Short pacing times for the stand-ins that answer nothing.
constexpr int kGapMs = 50;
constexpr int kWaitMs = 300;

// Whether the reads are texts given, one a read, in the order given, the last one given last: a
// text given while an earlier one for the same output, or the same query, still waited may be
// missing.
bool NewestInOrder(const QStringList& given, const QStringList& reads) {
    if (reads.isEmpty() || given.isEmpty() || reads.last() != given.last()) return false;
    qsizetype at = given.size();
    for (qsizetype r = reads.size() - 1; r >= 0; --r) {
        do {
            if (--at < 0) return false;
        } while (given[at] != reads[r]);
    }
    return true;
}

}  // namespace

class LinkLanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    std::unique_ptr<FakeController> ctl_;
    QStringList statusLog_;  // link status after each socket event
    int reads_ = 0;          // reads of the socket by the window
    TForm1* f_ = nullptr;

    QString Folder() const { return fx_->Path(); }
    QString OnFile() const { return Folder() + kOn; }
    QString OffFile() const { return Folder() + kOff; }
    QString Status() const { return f_->StatusBar1->PanelText(1); }
    void SetLinkStatus(const QString& text) { f_->StatusBar1->SetPanelText(1, text); }
    QString Picture(int channel) const { return f_->ChannelImage[std::size_t(channel - 1)]->PictureFile(); }
    QColor Input(int k) const { return f_->InputShape[std::size_t(k - 1)]->BrushColor(); }

    void WriteIni(const QByteArray& bytes) { QVERIFY(fx_->WriteSettings(bytes)); }
    // The main window pointed at the stand-in controller (unless the settings say otherwise), its
    // timers stopped so that the test drives them, and its socket events logged.
    void Make(const QByteArray& extra = QByteArray()) {
        QByteArray ini = "[NetWork_Config]\n";
        if (!extra.contains("IP=")) ini += "IP=" + ctl_->Host().toLatin1() + "\n";
        if (!extra.contains("Port=")) ini += "Port=" + QByteArray::number(ctl_->Port()) + "\n";
        WriteIni(ini + extra);
        f_ = CreateForm(Form1);
        f_->Timer1->SetEnabled(false);
        f_->Timer2->SetEnabled(false);
        TClientSocket* s = f_->ClientSocket1;
        // The stand-in answers only what a test has it answer: texts need not wait out the real
        // times (core_socket checks those).
        s->SetAnswerTimes(kGapMs, kWaitMs);
        const auto logged = [this](std::function<void()> handler) {
            return [this, handler] {
                handler();
                statusLog_ << Status();
            };
        };
        s->OnConnecting = logged(s->OnConnecting);
        s->OnConnect = logged(s->OnConnect);
        s->OnDisconnect = logged(s->OnDisconnect);
        s->OnRead = [this, h = s->OnRead] {
            ++reads_;
            h();
        };
        s->OnError = [this, h = s->OnError](TErrorEvent e, int& code) {
            h(e, code);
            statusLog_ << Status();
        };
    }
    void Connect() {
        QVERIFY(UserPick(f_->N3));
        QVERIFY(ctl_->WaitForConnection());
        QTRY_COMPARE(f_->ClientSocket1->State(), TSocketState::Connected);
        ctl_->ClearReceived();
    }
    // Sends the replies, then a marker reply in a write of its own, and waits until the marker has
    // been handled: everything before it has been handled too.
    void SendAndSettle(const QString& replies) {
        f_->InputShape[7]->SetBrushColor(kLime);
        ctl_->SendSplit({replies, QStringLiteral("RELAY-GET_INPUT-255,127,")});
        QTRY_COMPARE(Input(8), kRed);
    }
    QList<int> OnChannels() const {
        QList<int> on;
        for (int c = 1; c <= Link::kChannelCount; ++c) {
            if (Picture(c) == OnFile())
                on << c;
            else if (Picture(c) != OffFile())
                on << -c;  // neither picture: shows up in the comparison
        }
        return on;
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        Link::LoadCloudConfig();
        ctl_ = std::make_unique<FakeController>();
        statusLog_.clear();
        reads_ = 0;
    }
    void cleanup() {
        delete f_;
        f_ = nullptr;
        Form1 = nullptr;
        ctl_.reset();
        fx_.reset();
    }

    void connectAndDisconnect();
    void connectWhileConnected();
    void emptyHost();
    void unknownHost();
    void refusedPort();
    void addressThatDoesNotAnswer();
    void numericAddressWithSilentNameServer();
    void silentNameServerEndsAsAFailedLookup();
    void controllerClosesMidReply();
    void pollSendsInputsThenState();
    void pollByTheTimer();
    void pollQueriesWaitOnceForAControllerThatStopsReading();
    void pollsReachAReadingController();
    void newestClicksReachABusyController();
    void commandsReachTheControllerInReadsOfTheirOwn_data();
    void commandsReachTheControllerInReadsOfTheirOwn();
    void commandsOnTheWire();
    void stateReplyDrawn_data();
    void stateReplyDrawn();
    void sixteenChannelReplyLeavesTheRest();
    void pictureFailureStopsTheDrawing();
    void pictureReplacedByAPipeWhileRunning();
    void iconPathsPerChannel();
    void inputsAndAlarm();
    void inputAlarmBringsWindowBack_data();
    void inputAlarmBringsWindowBack();
    void alarmSoundThatCannotBeRead_data();
    void alarmSoundThatCannotBeRead();
    void repliesTogetherInOneWrite();
    void replyCutAnywhere_data();
    void replyCutAnywhere();
    void repliesCompletedByQuiet();
    void reportBoxKeepsTheLinkGoing();
    void longFieldCutShortInTheBox();
    void markupInAReplyShownAsItStands_data();
    void markupInAReplyShownAsItStands();
    void failingStepRunsAgainWhileItsBoxIsOpen();
    void deviceTypeAndInitialisation();
    void deferredStepConnects();
    void wanKeepsTheConnection();
};

void LinkLanTest::connectAndDisconnect() {
    Make();
    QVERIFY(f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
    QVERIFY(UserPick(f_->N3));
    // The attempt is under way when the action returns.
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Connecting);
    QVERIFY(ctl_->WaitForConnection());
    QTRY_COMPARE(Status(), QStringLiteral("Connect OK! "));
    QCOMPARE(statusLog_, (QStringList{"Connecting... ", "Connect OK! "}));

    QVERIFY(UserPick(f_->N4));
    QCOMPARE(Status(), QStringLiteral("DisConnected!"));
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QVERIFY(f_->N3->Enabled());
    QVERIFY(!f_->N4->Enabled());
    QVERIFY(ctl_->WaitForDisconnect());

    QVERIFY(UserPick(f_->N3));
    QVERIFY(ctl_->WaitForConnections(2));
    QTRY_COMPARE(Status(), QStringLiteral("Connect OK! "));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::connectWhileConnected() {
    Make();
    Connect();
    statusLog_.clear();
    QVERIFY(!UserPick(f_->N3));
    f_->N3Click();  // its item is disabled now: the action itself closes and connects again
    QCOMPARE(statusLog_.value(0), QStringLiteral("DisConnected!"));
    QVERIFY(ctl_->WaitForConnections(2));
    QTRY_COMPARE(Status(), QStringLiteral("Connect OK! "));
    QCOMPARE(statusLog_, (QStringList{"DisConnected!", "Connecting... ", "Connect OK! "}));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::emptyHost() {
    Make("IP=\n");
    QCOMPARE(f_->ClientSocket1->Host, QString());
    const QString box = AnswerBox([this] {
        QVERIFY(UserPick(f_->N3));
        QCOMPARE(VisibleMessageBoxes(), 0);  // the box opens once the action has returned
    });
    QCOMPARE(box, QStringLiteral("Connect Failed\uFF01No address specified"));
    QCOMPARE(Status(), QStringLiteral("DisConnected!"));
    QVERIFY(f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::unknownHost() {
    Make("IP=no-such-controller.invalid\n");
    QVERIFY(UserPick(f_->N3));
    QVERIFY(!f_->N3->Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(!fx_->reports.isEmpty(), 15000);
    QCOMPARE(fx_->reports.size(), 1);
    QVERIFY2(fx_->reports[0].contains(QLatin1String("ASync Lookup")), qPrintable(fx_->reports[0]));
    QCOMPARE(statusLog_, (QStringList{"Connect to Server failed!", "DisConnected!"}));
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    // The user disconnects before connecting again.
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
    QCOMPARE(ctl_->ConnectionCount(), 0);
}

void LinkLanTest::refusedPort() {
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Make("Port=" + QByteArray::number(port) + "\n");
    QVERIFY(UserPick(f_->N3));
    QTRY_VERIFY_WITH_TIMEOUT(!fx_->reports.isEmpty(), 10000);
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("Asynchronous socket error 111.")});
    QCOMPARE(statusLog_, (QStringList{"Connecting... ", "Connect to Server failed!"}));
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
}

// Nothing answers the connect: the panel stays usable while the attempt is under way.
void LinkLanTest::addressThatDoesNotAnswer() {
    Make("IP=192.0.2.1\nPort=4196\n");
    QVERIFY(UserPick(f_->N3));
    QTest::qWait(300);
    const TSocketState state = f_->ClientSocket1->State();
    if (state == TSocketState::Closed) {
        // No route at all on this machine: the attempt failed at once instead.
        QCOMPARE(Status(), QStringLiteral("Connect to Server failed!"));
        QVERIFY(!fx_->reports.isEmpty());
        fx_->reports.clear();
    } else {
        QCOMPARE(state, TSocketState::Connecting);
        QCOMPARE(Status(), QStringLiteral("Connecting... "));
    }
    f_->Channel32->Click();              // hidden from the user: the program sets the count
    QVERIFY(UserClick(f_->Buttons[5]));  // channel 3 ON
    QCOMPARE(Picture(3), OnFile());
    f_->Timer2Timer();
    QVERIFY(UserClick(f_->Button66));
    QCOMPARE(Picture(3), OffFile());
    // Disconnect does not cancel an attempt under way.
    QVERIFY(UserPick(f_->N4));
    QCOMPARE(f_->ClientSocket1->State(), state);
    QVERIFY(f_->N3->Enabled());
    QVERIFY(fx_->reports.isEmpty());
}

// The controller's address written as numbers is not looked up: a silent name server does not
// hold up the connect or its status.
void LinkLanTest::numericAddressWithSilentNameServer() {
    SILENT_DNS_OR_RERUN();
    Make();
    QCOMPARE(f_->ClientSocket1->Host, QStringLiteral("127.0.0.1"));
    QElapsedTimer t;
    t.start();
    QVERIFY(UserPick(f_->N3));
    QCoreApplication::processEvents();
    QCOMPARE(statusLog_.value(0), QStringLiteral("Connecting... "));
    QTRY_COMPARE_WITH_TIMEOUT(f_->ClientSocket1->State(), TSocketState::Connected, 10000);
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(statusLog_, (QStringList{"Connecting... ", "Connect OK! "}));
    QVERIFY(fx_->reports.isEmpty());
}

// A controller's name that the name server never answers: the attempt ends at its limit, the
// lookup included, as a failed lookup. (A short limit here; core_socket's attemptEndsAtItsLimit
// checks the limit's timing.)
void LinkLanTest::silentNameServerEndsAsAFailedLookup() {
    SILENT_DNS_OR_RERUN();
    Make("IP=relay-controller.example\n");
    constexpr int kLimitMs = 1000;
    f_->ClientSocket1->SetConnectTimeout(kLimitMs);
    QElapsedTimer t;
    t.start();
    QVERIFY(UserPick(f_->N3));
    QTRY_VERIFY_WITH_TIMEOUT(!fx_->reports.isEmpty(), 40000);
    QVERIFY2(t.elapsed() >= kLimitMs * 9 / 10, qPrintable(QString::number(t.elapsed())));
    QVERIFY(SilentDns::QueryArrived());
    QCOMPARE(fx_->reports,
             QStringList{ReportText(QStringLiteral(
                 "Socket error: Temporary failure in name resolution (-3), on API 'ASync Lookup'"))});
    QCOMPARE(statusLog_, (QStringList{"Connect to Server failed!", "DisConnected!"}));
    QCOMPARE(Status(), QStringLiteral("DisConnected!"));
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
}

// The controller closes in the middle of a reply: no more bytes can come, so the reply is decoded
// as it stands, before the connection's own status.
void LinkLanTest::controllerClosesMidReply() {
    Make();
    Connect();
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,OKRELAY-STATE-255,0,0"));
    ctl_->CloseClient();
    QTRY_COMPARE(Status(), QStringLiteral("DisConnected!"));
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("'' is not a valid integer value.")});
    QCOMPARE(Input(1), kRed);
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QCOMPARE(OnChannels(), QList<int>{});
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->N4->Enabled());
}

void LinkLanTest::pollSendsInputsThenState() {
    Make();
    Connect();
    f_->Timer2Timer();
    QVERIFY(ctl_->WaitForReceivedText(QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255")));
    QCOMPARE(ctl_->ReceivedText(), QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255"));

    // WAN mode is not polled, even with the connection open.
    QVERIFY(UserPick(f_->WAN1));
    ctl_->ClearReceived();
    f_->Timer2Timer();
    QVERIFY(UserPick(f_->LAN1));
    QVERIFY(UserPick(f_->Refresh1));
    QVERIFY(ctl_->WaitForReceivedText(QStringLiteral("RELAY-STATE-255")));
    QCOMPARE(ctl_->ReceivedText(), QStringLiteral("RELAY-STATE-255"));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::pollByTheTimer() {
    Make();
    Connect();
    f_->Timer2->SetInterval(100);
    f_->Timer2->SetEnabled(true);
    const QString twice = QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255").repeated(2);
    QVERIFY(ctl_->WaitForReceivedText(twice));
    f_->Timer2->SetEnabled(false);
    // Whole queries only (a query given while its kind still waited went out once).
    static const QRegularExpression queries(QStringLiteral("^(RELAY-GET_INPUT-255|RELAY-STATE-255)+$"));
    QVERIFY2(queries.match(ctl_->ReceivedText()).hasMatch(), qPrintable(ctl_->ReceivedText()));
}

// A controller that accepts but stops reading, and so answers nothing: every tick polls, and a
// query given while its kind still waits keeps its place, so what waits stays one poll's worth
// however many ticks pass; the controller's system gets the queries one at a time, whole and in
// turn.
void LinkLanTest::pollQueriesWaitOnceForAControllerThatStopsReading() {
    Make();
    Connect();
    ctl_->PauseReading();
    TClientSocket* sock = f_->ClientSocket1;
    const QString poll = QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255");
    const qint64 onePoll = poll.size();
    // Ticks far faster than the timer's, for many of the gaps a text waits for an answer.
    QElapsedTimer t;
    t.start();
    int ticks = 0;
    qint64 most = 0;
    while (t.elapsed() < 1000) {
        f_->Timer2Timer();
        ++ticks;
        most = std::max(most, sock->UnsentBytes());
        QCoreApplication::processEvents();
        QTest::qSleep(2);
    }
    QVERIFY2(most > 0 && most <= onePoll,
             qPrintable(QStringLiteral("%1 bytes waited over %2 ticks").arg(most).arg(ticks)));
    QCOMPARE(sock->State(), TSocketState::Connected);

    QTRY_COMPARE(sock->UnsentBytes(), 0);
    const int fd = TcpQueues::ConnectionTo(ctl_->Port());
    QVERIFY(fd >= 0);
    const qint64 handed = TcpQueues::Taken(fd) - 1;  // the connection's opening counts as one
    ctl_->ResumeReading();
    QTRY_COMPARE(ctl_->ReceivedText().size(), handed);
    const QString got = ctl_->ReceivedText();
    QVERIFY2(got.size() >= 2 * onePoll && got.size() < ticks * onePoll, qPrintable(got));
    QVERIFY2(poll.repeated(got.size() / onePoll + 1).startsWith(got), qPrintable(got));
    QVERIFY(fx_->reports.isEmpty());
}

// A controller that reads and answers nothing: every tick polls, even while commands given before
// it still wait; a command that still waits when a newer one for its output comes is replaced.
void LinkLanTest::pollsReachAReadingController() {
    Make();
    Connect();
    const QString poll = QStringLiteral("RELAY-GET_INPUT-255RELAY-STATE-255");
    const QString on = QStringLiteral("RELAY-SET-255,5,1");
    const QString off = QStringLiteral("RELAY-SET-255,5,0");
    QString expected;
    for (int round = 1; round <= 2; ++round) {
        QVERIFY(UserClick(f_->Buttons[9]));   // channel 5 ON
        QVERIFY(UserClick(f_->Buttons[10]));  // channel 5 OFF
        QVERIFY(f_->ClientSocket1->UnsentBytes() > 0);
        f_->Timer2Timer();
        QVERIFY2(QTest::qWaitFor([&] { return ctl_->ReceivedText().endsWith(off + poll); }, 10000),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(ctl_->ReceivedText())));
        // ON went at once only where nothing was owed an answer: at the first click of the
        // connection. In the second round it was still waiting when OFF replaced it.
        expected += (round == 1 ? on : QString()) + off + poll;
    }
    QTest::qWait(3 * kWaitMs);
    QCOMPARE(ctl_->ReceivedText(), expected);
    QVERIFY(fx_->reports.isEmpty());
}

// A controller that reads nothing while it works on a command, 1 s each: clicks made meanwhile
// wait, a newer click for an output replaces the older one where it waits, and every text comes in
// a read of its own. Once the controller has answered the poll after them, the lamps show its
// outputs.
void LinkLanTest::newestClicksReachABusyController() {
    OneCommandController controller({1000, 0, false, true});
    QVERIFY(controller.Ok());
    Make("IP=" + controller.Host().toLatin1() + "\nPort=" + QByteArray::number(controller.Port()) + "\n");
    f_->ClientSocket1->SetAnswerTimes(kGapMs, TClientSocket::kAnswerWaitMs);
    QVERIFY(UserPick(f_->N3));
    QTRY_COMPARE(f_->ClientSocket1->State(), TSocketState::Connected);
    const auto channel = [this](int n, bool on) {
        return UserClick(f_->Buttons[std::size_t(on ? 2 * n - 1 : 2 * n)]);
    };
    QVERIFY(channel(5, true));  // goes at once
    QVERIFY(controller.WaitForReads(1));
    QVERIFY(channel(5, false));
    QVERIFY(channel(6, true));
    QVERIFY(channel(5, true));
    QVERIFY(channel(7, true));
    f_->Timer2Timer();
    QVERIFY(channel(6, false));
    const QStringList expected{"RELAY-SET-255,5,1", "RELAY-SET-255,5,1",   "RELAY-SET-255,6,0",
                               "RELAY-SET-255,7,1", "RELAY-GET_INPUT-255", "RELAY-STATE-255"};
    QVERIFY2(controller.WaitForReads(int(expected.size()), 30000), qPrintable(controller.Reads().join(u'|')));
    QCOMPARE(controller.Reads(), expected);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Read Relay State OK!"), 10000);
    QCOMPARE(controller.Outputs().to_ulong(), (1ul << 4) | (1ul << 6));
    QCOMPARE(OnChannels(), (QList<int>{5, 7}));
    QVERIFY(fx_->reports.isEmpty());
}

// The protocol has no separator, and a controller that takes one read as one command answers only
// the first of two texts that arrive together. Against such controllers, prompt, slow or silent,
// every text the panel sends arrives in a read of its own, in the order given, and the newest
// command for each output reaches it: the polls (the first one after the connect included), clicks
// made right after a poll's first text, ALL ON and ALL OFF.
void LinkLanTest::commandsReachTheControllerInReadsOfTheirOwn_data() {
    QTest::addColumn<ControllerKind>("kind");
    QTest::addColumn<QString>("scenario");
    for (const NamedControllerKind& k : kControllerKinds)
        for (const char* scenario : {"polls", "clicks after a poll's first text", "ALL ON and ALL OFF"})
            QTest::addRow("%s: %s", k.name, scenario) << k.kind << QString::fromLatin1(scenario);
}

void LinkLanTest::commandsReachTheControllerInReadsOfTheirOwn() {
    QFETCH(ControllerKind, kind);
    QFETCH(QString, scenario);
    OneCommandController controller(kind);
    QVERIFY(controller.Ok());
    Make("IP=" + controller.Host().toLatin1() + "\nPort=" + QByteArray::number(controller.Port()) + "\n");
    // The real answer wait for a controller that answers, some of them in a second.
    if (kind.answerMs >= 0) f_->ClientSocket1->SetAnswerTimes(kGapMs, TClientSocket::kAnswerWaitMs);
    f_->Channel32->Click();  // hidden from the user: the program sets the count
    QVERIFY(UserPick(f_->N3));
    QTRY_COMPARE(f_->ClientSocket1->State(), TSocketState::Connected);

    QStringList expected;
    // A poll; the controller has read its first text when this returns.
    const auto poll = [&] {
        f_->Timer2Timer();
        expected << QStringLiteral("RELAY-GET_INPUT-255") << QStringLiteral("RELAY-STATE-255");
        return controller.WaitForReads(int(expected.size()) - 1);
    };
    const auto click = [&](TButton* button, const QString& text) {
        expected << text;
        return UserClick(button);
    };
    // Until the last text given has been read.
    const auto settle = [&] {
        return QTest::qWaitFor([&] { return NewestInOrder(expected, controller.Reads()); }, 30000);
    };
    if (scenario == QLatin1String("polls")) {
        for (int i = 0; i < 3; ++i) {
            QVERIFY(poll());
            QVERIFY(settle());
        }
    } else if (scenario == QLatin1String("clicks after a poll's first text")) {
        for (int i = 0; i < 2; ++i) {
            QVERIFY(poll());
            QVERIFY(click(f_->Buttons[9], QStringLiteral("RELAY-SET-255,5,1")));
            QVERIFY(click(f_->Buttons[10], QStringLiteral("RELAY-SET-255,5,0")));
            QVERIFY(settle());
        }
    } else {
        QVERIFY(poll());
        QVERIFY(click(f_->Button65, QStringLiteral("RELAY-SET_ALL-255,255,255,255,255")));
        QVERIFY(click(f_->Button66, QStringLiteral("RELAY-SET_ALL-255,0,0,0,0")));
        QVERIFY(click(f_->Button65, QStringLiteral("RELAY-SET_ALL-255,255,255,255,255")));
        QVERIFY(settle());
    }
    QVERIFY2(NewestInOrder(expected, controller.Reads()), qPrintable(controller.Reads().join(u'|')));
    std::bitset<32> newest;
    for (const QString& text : expected) newest = OneCommandController::Apply(newest, text.toLatin1());
    QCOMPARE(controller.Outputs().to_string(), newest.to_string());
    QTRY_COMPARE(f_->ClientSocket1->UnsentBytes(), 0);
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::commandsOnTheWire() {
    Make();
    Connect();
    const auto expect = [this](const std::function<void()>& action, const QString& text) {
        ctl_->ClearReceived();
        action();
        QVERIFY2(ctl_->WaitForReceivedText(text), qPrintable(ctl_->ReceivedText()));
        QCOMPARE(ctl_->ReceivedText(), text);
    };
    // No channel count yet: ALL ON sends nothing and changes no picture.
    QVERIFY(UserClick(f_->Button65));
    QCOMPARE(OnChannels(), QList<int>{});
    expect([this] { QVERIFY(UserClick(f_->Buttons[9])); }, QStringLiteral("RELAY-SET-255,5,1"));
    QCOMPARE(Picture(5), OnFile());
    expect([this] { QVERIFY(UserClick(f_->Buttons[10])); }, QStringLiteral("RELAY-SET-255,5,0"));
    QCOMPARE(Picture(5), OffFile());
    expect([this] { QVERIFY(UserClick(f_->Buttons[19])); }, QStringLiteral("RELAY-SET-255,10,1"));
    expect([this] { QVERIFY(UserClick(f_->Buttons[64])); }, QStringLiteral("RELAY-SET-255,32,0"));
    expect(
        [this] {
            f_->Channel16->Click();  // hidden from the user: the program sets the count
            QVERIFY(UserClick(f_->Button65));
        },
        QStringLiteral("RELAY-SET_ALL-255,255,255"));
    QCOMPARE(OnChannels().size(), 32);  // the hidden channels too
    expect([this] { QVERIFY(UserClick(f_->Button66)); }, QStringLiteral("RELAY-SET_ALL-255,0,0,0,0"));
    QCOMPARE(OnChannels(), QList<int>{});
    expect(
        [this] {
            f_->Channel32->Click();  // hidden from the user: the program sets the count
            QVERIFY(UserClick(f_->Button65));
        },
        QStringLiteral("RELAY-SET_ALL-255,255,255,255,255"));
    expect([this] { QVERIFY(UserPick(f_->Refresh1)); }, QStringLiteral("RELAY-STATE-255"));
    // Hidden items: run from code.
    expect([this] { f_->N18->Click(); }, QStringLiteral("RELAY-SCAN_DEVICE-NOW"));
    expect([this] { f_->N5->Click(); }, QStringLiteral("RELAY-TEST-NOW"));
    QCOMPARE(CommandSeq, 1);  // nothing went to the cloud
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::stateReplyDrawn_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("report");

    const QString ok = QStringLiteral("Read Relay State OK!");
    const QString connected = QStringLiteral("Connect OK! ");
    QTest::newRow("all off") << "RELAY-STATE-255,0,0,0,0,OK" << QList<int>{} << ok << QString();
    QTest::newRow("1 8 9") << "RELAY-STATE-255,0,0,1,129,OK" << QList<int>{1, 8, 9} << ok << QString();
    QTest::newRow("25-32 by hex") << "RELAY-STATE-255,$FF,0,0,256,OK"
                                  << QList<int>{25, 26, 27, 28, 29, 30, 31, 32} << ok << QString();
    QTest::newRow("three commas") << "RELAY-STATE-255,255,255,255,255" << QList<int>{} << connected
                                  << QString();
    QTest::newRow("lower case") << "relay-state-255,255,255,255,255,ok" << QList<int>{} << connected
                                << QString();
    QTest::newRow("binary") << QString::fromLatin1(QByteArray("\x00\xff\x80RELAY", 8)) << QList<int>{}
                            << connected << QString();
    QTest::newRow("bad group") << "RELAY-STATE-255,0,1x,0,0,OK" << QList<int>{} << connected
                               << "'1x' is not a valid integer value.";
    QTest::newRow("one comma") << "RELAY-STATE-255,7" << QList<int>{} << connected
                               << "'' is not a valid integer value.";
}

void LinkLanTest::stateReplyDrawn() {
    QFETCH(QString, reply);
    QFETCH(QList<int>, on);
    QFETCH(QString, status);
    QFETCH(QString, report);
    Make();
    Connect();
    QCOMPARE(Status(), QStringLiteral("Connect OK! "));
    for (int c = 1; c <= Link::kChannelCount; ++c)
        f_->ChannelImage[std::size_t(c - 1)]->LoadFromFile(c % 2 ? OnFile() : OffFile());
    const QList<int> before = OnChannels();
    SendAndSettle(reply);
    QCOMPARE(OnChannels(), report.isNull() && status == QLatin1String("Read Relay State OK!") ? on : before);
    QCOMPARE(Status(), status);
    QCOMPARE(fx_->reports, report.isNull() ? QStringList() : QStringList{report});
}

void LinkLanTest::sixteenChannelReplyLeavesTheRest() {
    Make();
    Connect();
    f_->StatusBar1->SetPanelText(1, QStringLiteral("before"));
    f_->ChannelImage[20]->LoadFromFile(OnFile());  // channel 21
    SendAndSettle(QStringLiteral("RELAY-STATE-255,255,1,OK"));
    QList<int> expected{1};
    for (int c = 9; c <= 16; ++c) expected << c;
    expected << 21;
    QCOMPARE(OnChannels(), expected);
    QCOMPARE(Status(), QStringLiteral("before"));
    QVERIFY(fx_->reports.isEmpty());
}

// A picture that cannot be loaded: the channels before it are drawn, the rest keep their
// pictures, and the reply's status is not shown.
void LinkLanTest::pictureFailureStopsTheDrawing() {
    Make("[Device_ICO]\nLight3_ON=missing.png\n");
    Connect();
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,15,OK"));
    QCOMPARE(OnChannels(), (QList<int>{1, 2}));
    QCOMPARE(Status(), QStringLiteral("Connect OK! "));
    QCOMPARE(fx_->reports.size(), 1);
    QVERIFY2(fx_->reports[0].startsWith(QStringLiteral("Cannot open file \"%1missing.png\"").arg(Folder())),
             qPrintable(fx_->reports[0]));
}

// Each state reply loads the pictures again: one that became a named pipe meanwhile is refused
// at once, and the window goes on answering.
void LinkLanTest::pictureReplacedByAPipeWhileRunning() {
    const QString picture = Folder() + QStringLiteral("lamp3.png");
    QVERIFY(QFile::copy(OnFile(), picture));
    Make("[Device_ICO]\nLight3_ON=lamp3.png\n");
    Connect();
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,4,OK"));
    QCOMPARE(Picture(3), picture);
    QVERIFY(fx_->reports.isEmpty());

    QVERIFY(QFile::remove(picture));
    FifoTrap pipe(picture);
    QVERIFY(pipe.Made());
    SetLinkStatus(QStringLiteral("before"));
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,4,OK"));
    QCOMPARE(fx_->reports,
             QStringList{QStringLiteral("Cannot open file \"%1\". Not a regular file.").arg(picture)});
    QCOMPARE(Picture(3), picture);  // the picture shown before stays
    QCOMPARE(Status(), QStringLiteral("before"));
}

void LinkLanTest::iconPathsPerChannel() {
    QTemporaryDir other;
    const QString absolute = other.filePath(QStringLiteral("mine.png"));
    QVERIFY(QFile::copy(OnFile(), absolute));
    QVERIFY(QDir(Folder()).mkdir(QStringLiteral("icons")));
    QVERIFY(QFile::copy(OffFile(), Folder() + QStringLiteral("icons/off.PNG")));
    Make("[Device_ICO]\nLight2_ON=" + absolute.toUtf8() + "\nLight3_OFF=icons/off.PNG\n");
    Connect();
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,3,OK"));
    QCOMPARE(Picture(1), OnFile());
    QCOMPARE(Picture(2), absolute);
    QCOMPARE(Picture(3), Folder() + QStringLiteral("icons/off.PNG"));
    QCOMPARE(Picture(4), OffFile());
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::inputsAndAlarm() {
    Make();
    Connect();
    const QString alarm = Folder() + QStringLiteral("alarm.wav");
    const QString none = QStringLiteral("/no-sound-yet.wav");

    // Alarm switch off: red, no sound.
    PlaySound(none);
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,OK"));
    QTRY_COMPARE(Input(1), kRed);
    for (int k = 2; k <= 8; ++k) QCOMPARE(Input(k), kLime);
    QCOMPARE(LastSoundRequested(), none);

    // Alarm switch on: input 8 only, though the 32-channel layout may hide it.
    f_->AlarmVoice1->SetChecked(true);
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,127,OK"));
    QTRY_COMPARE(Input(8), kRed);
    for (int k = 1; k <= 7; ++k) QCOMPARE(Input(k), kLime);
    QCOMPARE(LastSoundRequested(), alarm);

    // All normal: lime, no sound.
    PlaySound(none);
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,511,"));
    QTRY_COMPARE(Input(8), kLime);
    for (int k = 1; k <= 8; ++k) QCOMPARE(Input(k), kLime);
    QCOMPARE(LastSoundRequested(), none);

    // Every input in alarm: one sound for the reply, not one for each input.
    const quint64 sounds = SoundRequestCount();
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,0,"));
    QTRY_COMPARE(Input(1), kRed);
    for (int k = 1; k <= 8; ++k) QCOMPARE(Input(k), kRed);
    QCOMPARE(LastSoundRequested(), alarm);
    QCOMPARE(SoundRequestCount() - sounds, quint64(1));
    QVERIFY(fx_->reports.isEmpty());

    // An input reply without the comma after its value does not convert and changes nothing.
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,255"));
    QTRY_COMPARE(fx_->reports, QStringList{QStringLiteral("'' is not a valid integer value.")});
    for (int k = 1; k <= 8; ++k) QCOMPARE(Input(k), kRed);
}

void LinkLanTest::inputAlarmBringsWindowBack_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("minimised") << 0;
    QTest::newRow("maximised") << 1;
    QTest::newRow("hidden to the tray") << 2;
    QTest::newRow("already normal") << 3;
}

void LinkLanTest::inputAlarmBringsWindowBack() {
    QFETCH(int, how);
    Make();
    Connect();
    f_->Show();
    switch (how) {
        case 0:
            f_->setWindowState(Qt::WindowMinimized);
            break;
        case 1:
            f_->setWindowState(Qt::WindowMaximized);
            break;
        case 2:
            f_->hide();
            break;
        default:
            break;
    }
    // All inputs normal: the window is left as it is.
    f_->InputShape[0]->SetBrushColor(kRed);
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,255,"));
    QTRY_COMPARE(Input(1), kLime);
    if (how == 2)
        QVERIFY(f_->isHidden());
    else if (how == 0)
        QVERIFY(f_->windowState() & Qt::WindowMinimized);
    // Alarm switch off: no sound, the window still comes back.
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,253,"));
    QTRY_COMPARE(Input(2), kRed);
    QVERIFY(f_->isVisible());
    QVERIFY(!(f_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::alarmSoundThatCannotBeRead_data() {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("1 GiB, a valid header") << false << "File too large";
    QTest::newRow("a pipe") << true << "Not a regular file";
}

// An alarm sound that is not a regular file of at most 32 MiB is not read: memory stays as it
// was, nothing waits, one line on standard error says why (not again at the next alarm), and the
// alarm still turns the input red and brings the window back.
void LinkLanTest::alarmSoundThatCannotBeRead() {
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    const QString alarm = Folder() + QStringLiteral("alarm.wav");
    QVERIFY(QFile::remove(alarm));
    std::optional<FifoTrap> trap;
    if (pipe) {
        trap.emplace(alarm);
        QVERIFY(trap->Made());
    } else {
        // A sparse file: a WAV header saying 1 GiB of 16-bit mono samples, and no disk space.
        constexpr qint64 size = qint64(1) << 30;
        const QByteArray header = WavHeader(size);
        QFile file(alarm);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(header), qint64(44));
        QVERIFY(file.resize(size));
    }
    Make();
    Connect();
    f_->AlarmVoice1->SetChecked(true);
    f_->Show();
    f_->hide();
    const qint64 readBefore = ProcessFigure("io", "rchar");
    const qint64 residentBefore = ProcessFigure("status", "VmRSS");
    QVERIFY(readBefore >= 0 && residentBefore > 0);

    StderrCapture stderrLines;
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,OK"));
    QTRY_COMPARE(Input(1), kRed);
    QVERIFY(f_->isVisible());
    QCOMPARE(LastSoundRequested(), alarm);
    // Whatever the player was given is loaded (or failed) before memory is measured.
    const QObject* player = SoundPlayer();
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->property("status").toString() != QLatin1String("Loading"), 30000);
    // The next poll's alarm.
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,255,"));
    QTRY_COMPARE(Input(1), kLime);
    f_->hide();
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,OK"));
    QTRY_COMPARE(Input(1), kRed);
    QVERIFY(f_->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(player->property("status").toString() != QLatin1String("Loading"), 30000);

    // Generous bounds, far under the file's size: the reply texts and drawing read little.
    const qint64 readMiB = (ProcessFigure("io", "rchar") - readBefore) >> 20;
    const qint64 grownMiB = (ProcessFigure("status", "VmRSS") - residentBefore) >> 10;
    QVERIFY2(readMiB < 64, qPrintable(QStringLiteral("%1 MiB read").arg(readMiB)));
    QVERIFY2(grownMiB < 200, qPrintable(QStringLiteral("grown by %1 MiB").arg(grownMiB)));
    const QStringList soundLines = stderrLines.Lines().filter(QStringLiteral("sound"));
    QCOMPARE(soundLines,
             QStringList{QStringLiteral("sound not played: Cannot open file \"%1\". %2").arg(alarm, reason)});
    if (trap) QCOMPARE(trap->Opens(), 0);
    QVERIFY(fx_->reports.isEmpty());
}

// The mend: every reply a read holds is handled.
void LinkLanTest::repliesTogetherInOneWrite() {
    Make();
    Connect();
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,254,OKRELAY-STATE-255,0,0,0,129,OKRELAY-SET-255,7,1,OK"));
    QTRY_COMPARE(Status(), QStringLiteral("Relay-7 ON OK!"));
    QCOMPARE(Input(1), kRed);
    QCOMPARE(OnChannels(), (QList<int>{1, 8}));

    // One bad reply among good ones: the others still count, the bad one is reported once.
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,zz,RELAY-STATE-255,0,0,0,2,OKHOST-TEST-START"));
    QTRY_COMPARE(Status(), QStringLiteral("Initialization completion"));
    QCOMPARE(OnChannels(), QList<int>{2});
    QCOMPARE(fx_->reports, QStringList{QStringLiteral("'zz' is not a valid integer value.")});

    // A flood of replies in one write: the panel ends with the last state and stays usable. (A
    // reply cut by the end of a read may be reported; that is the controller's framing.)
    QString flood;
    for (int i = 0; i < 20000; ++i) flood += QStringLiteral("RELAY-STATE-255,0,0,0,%1,OK").arg(i % 2 ? 1 : 4);
    ctl_->Send(flood + QStringLiteral("RELAY-SET-255,9,0,OK"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Relay-9 OFF OK!"), 20000);
    QCOMPARE(OnChannels(), QList<int>{1});
}

// Each reply cut in two at every position: decoded once, whole, with no report. The device-type
// reply answers with a command each time it is decoded, which counts the decodings.
void LinkLanTest::replyCutAnywhere_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("32-channel state") << "RELAY-STATE-255,0,0,1,129,OK";
    QTest::newRow("input") << "RELAY-GET_INPUT-255,254,OK";
    QTest::newRow("acknowledgement") << "RELAY-SET-255,12,0,OK";
    QTest::newRow("device type") << "RELAY-SCAN_DEVICE-CHANNEL_8,OK";
}

void LinkLanTest::replyCutAnywhere() {
    QFETCH(QString, reply);
    Make();
    Connect();
    const auto reset = [this] {
        SetLinkStatus(QStringLiteral("-"));
        for (int c = 1; c <= Link::kChannelCount; ++c)
            f_->ChannelImage[std::size_t(c - 1)]->LoadFromFile(OnFile());
        for (int k = 1; k <= 8; ++k) f_->InputShape[std::size_t(k - 1)]->SetBrushColor(kLime);
    };
    const auto decoded = [&] {
        if (reply.startsWith(QLatin1String("RELAY-STATE")))
            return Status() == QLatin1String("Read Relay State OK!") && OnChannels() == QList<int>{1, 8, 9};
        if (reply.startsWith(QLatin1String("RELAY-GET_INPUT")))
            return Input(1) == kRed && Input(2) == kLime && Input(8) == kLime;
        if (reply.startsWith(QLatin1String("RELAY-SET")))
            return Status() == QLatin1String("Relay-12 OFF OK!");
        return Status() == QLatin1String("This is Relay-8 Controller");
    };
    for (int k = 1; k < reply.size(); ++k) {
        reset();
        // The second part goes once the window has read the first.
        const int reads = reads_;
        ctl_->Send(reply.left(k));
        QVERIFY2(QTest::qWaitFor([&] { return reads_ > reads; }), qPrintable(reply.left(k)));
        ctl_->Send(reply.mid(k));
        QVERIFY2(QTest::qWaitFor(decoded), qPrintable(reply.left(k)));
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(reply.left(k) + u'|' + fx_->reports.join(u'|')));
    }
    if (reply.startsWith(QLatin1String("RELAY-SCAN"))) {
        QTest::qWait(300);
        QCOMPARE(ctl_->ReceivedText(), QStringLiteral("RELAY-TEST-NOW").repeated(int(reply.size()) - 1));
    }
}

// Replies whose end cannot be told from their text are taken as they stand once the controller
// has been quiet for a moment: a 16-channel reply in 1-byte reads 10 ms apart is one reply, and a
// beginning that never completes is decoded as it stands, once.
void LinkLanTest::repliesCompletedByQuiet() {
    Make();
    Connect();
    QStringList bytes;
    for (const QChar c : QStringLiteral("RELAY-STATE-255,255,1,OK")) bytes << QString(c);
    ctl_->SendSplit(bytes, 10);
    QList<int> expected{1};
    for (int c = 9; c <= 16; ++c) expected << c;
    QTRY_COMPARE(OnChannels(), expected);
    QCOMPARE(Status(), QStringLiteral("Connect OK! "));

    // The 32-channel reply with a pause inside its groups.
    ctl_->SendSplit({QStringLiteral("RELAY-STATE-255,1,2"), QStringLiteral(",3,4,OK")}, 50);
    QTRY_COMPARE(Status(), QStringLiteral("Read Relay State OK!"));
    QCOMPARE(OnChannels(), (QList<int>{3, 9, 10, 18, 25}));
    QVERIFY(fx_->reports.isEmpty());

    // A beginning that never completes.
    ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,255"));
    QTRY_COMPARE(fx_->reports, QStringList{QStringLiteral("'' is not a valid integer value.")});
    QTest::qWait(600);
    QCOMPARE(fx_->reports.size(), 1);
    // The link goes on with the next reply.
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,0,OK"));
    QCOMPARE(OnChannels(), QList<int>{});
    QCOMPARE(fx_->reports.size(), 1);
}

// A report box opened by a bad reply does not stop the link: while it stays open an input alarm
// and a state reply are shown at once, and the same bad reply ten times over adds no box.
void LinkLanTest::reportBoxKeepsTheLinkGoing() {
    Make();
    Connect();
    InstallMessageBoxReporter();
    bool sent = false;
    bool shownWhileOpen = false;
    QString boxText;
    int badSent = 0;
    QElapsedTimer sinceBad;
    sinceBad.start();
    BoxAnswerer watch([&](QMessageBox* box) {
        if (!sent) {
            sent = true;
            boxText = box->text();
            ctl_->Send(QStringLiteral("RELAY-GET_INPUT-255,251,OK"));
            ctl_->Send(QStringLiteral("RELAY-STATE-255,x,0,0,0,OK"));
            ctl_->Send(QStringLiteral("RELAY-STATE-255,0,0,0,6,OK"));
            return;
        }
        if (Input(3) == kRed && OnChannels() == QList<int>{2, 3}) shownWhileOpen = true;
        // The bad reply again, ten times in reads of their own, while the box stays open.
        if (badSent < 10 && sinceBad.elapsed() >= 25) {
            ctl_->Send(QStringLiteral("RELAY-STATE-255,x,0,0,0,OK"));
            ++badSent;
            sinceBad.restart();
        }
        if (shownWhileOpen && badSent == 10 && sinceBad.elapsed() >= 25) PressOk(box);
    });
    ctl_->Send(QStringLiteral("RELAY-STATE-255,x,0,0,0,OK"));
    QTRY_VERIFY_WITH_TIMEOUT(shownWhileOpen && badSent == 10 && VisibleMessageBoxes() == 0, 10000);
    QTest::qWait(300);
    watch.Stop();
    QVERIFY(shownWhileOpen);
    QCOMPARE(boxText, QStringLiteral("'x' is not a valid integer value."));
    QCOMPARE(watch.MostBoxes(), 1);
    QCOMPARE(VisibleMessageBoxes(), 0);
    QCOMPARE(Status(), QStringLiteral("Read Relay State OK!"));
}

// A 3,000-character field that does not convert: the box quotes its beginning and "…", opens
// without waiting for more of the reply, fits the screen and ends with the program's own words.
void LinkLanTest::longFieldCutShortInTheBox() {
    Make();
    Connect();
    InstallMessageBoxReporter();
    const QString field(3000, u'W');
    const SeenBox box =
        FirstBoxAfter([&] { ctl_->Send(QStringLiteral("RELAY-STATE-255,%1,0,0,0,OK").arg(field)); });
    QVERIFY2(box.afterMs >= 0, "no box");
    QVERIFY2(box.room.contains(box.frame), qPrintable(QStringLiteral("%1 wide").arg(box.frame.width())));
    // Less the breaks the box may put into a long run (zero-width spaces).
    QCOMPARE(QString(box.text).remove(QChar(0x200B)),
             QStringLiteral("'%1\u2026' is not a valid integer value.").arg(field.left(199)));
    // The window goes on answering: the next reply is drawn.
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,1,OK"));
    QCOMPARE(OnChannels(), QList<int>{1});
}

// Markup in a reply field is shown as it stands in the report box: no heading drawn, no picture
// read (an endless one would eat the memory, a FIFO would stop the window for good).
void LinkLanTest::markupInAReplyShownAsItStands_data() {
    QTest::addColumn<QString>("field");
    for (const auto& [name, text] : MarkupPayloads(QStringLiteral("<fifo>"))) QTest::newRow(name) << text;
}

void LinkLanTest::markupInAReplyShownAsItStands() {
    QFETCH(QString, field);
    FifoTrap fifo(Folder() + QStringLiteral("fifo"));
    QVERIFY(fifo.Made());
    field.replace(QStringLiteral("<fifo>"), fifo.Path());
    Make();
    Connect();
    InstallMessageBoxReporter();
    BoxAnswerer boxes;  // answers OK, keeping texts and formats
    ctl_->Send(QStringLiteral("RELAY-STATE-255,%1,0,0,0,0").arg(field));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 10000);
    // The window goes on answering: the next reply is drawn.
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,1,OK"));
    boxes.Stop();
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(field)});
    QCOMPARE(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(OnChannels(), QList<int>{1});
    QCOMPARE(fifo.Opens(), 0);
}

// The deferred step fails and its box stays open: its timer goes on, the step runs again (its
// state query reaches the controller each time) and the same failure adds no second box.
void LinkLanTest::failingStepRunsAgainWhileItsBoxIsOpen() {
    Make();
    Connect();
    QVERIFY(QFile::remove(SettingsPath()));
    QVERIFY(QDir().mkdir(SettingsPath()));  // every settings write fails
    InstallMessageBoxReporter();
    const QString query = QStringLiteral("RELAY-STATE-255");
    int boxesClosed = 0;
    QString boxText;
    BoxAnswerer watch([&](QMessageBox* box) {
        if (boxText.isEmpty()) {
            boxText = box->text();
            ctl_->ClearReceived();
        }
        // Two more runs of the step while the box is open, then the settings become writable.
        if (ctl_->ReceivedText().count(query) < 2) return;
        QVERIFY(QDir().rmdir(SettingsPath()));
        PressOk(box);
        ++boxesClosed;
    });
    f_->Timer1->SetInterval(50);
    f_->Timer1->SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f_->Timer1->Enabled(), 10000);
    QTest::qWait(200);
    watch.Stop();
    QCOMPARE(boxText, QStringLiteral("Unable to write to ") + SettingsPath() + u'.');
    QCOMPARE(boxesClosed, 1);
    QCOMPARE(watch.MostBoxes(), 1);
    QVERIFY(f_->Channel32->Checked());
}

void LinkLanTest::deviceTypeAndInitialisation() {
    Make();
    Connect();
    ctl_->Send(QStringLiteral("RELAY-SCAN_DEVICE-CHANNEL_8,OK"));
    QTRY_COMPARE(Status(), QStringLiteral("This is Relay-8 Controller"));
    QVERIFY(ctl_->WaitForReceivedText(QStringLiteral("RELAY-TEST-NOW")));
    QCOMPARE(ctl_->ReceivedText(), QStringLiteral("RELAY-TEST-NOW"));
    ctl_->Send(QStringLiteral("HOST-TEST-START"));
    QTRY_COMPARE(Status(), QStringLiteral("Initialization completion"));

    ctl_->ClearReceived();
    ctl_->Send(QStringLiteral("RELAY-SCAN_DEVICE-CHANNEL_32,OK"));
    QTRY_COMPARE(Status(), QStringLiteral("This is Relay-32 Controller"));
    ctl_->Send(QStringLiteral("RELAY-SET-255,12,0,OK"));
    QTRY_COMPARE(Status(), QStringLiteral("Relay-12 OFF OK!"));
    QCOMPARE(ctl_->ReceivedText(), QString());
    // No reply changes the channel count or the work mode.
    QVERIFY(!f_->Channel32->Checked() && !f_->Channel16->Checked());
    QVERIFY(f_->LAN1->Checked());
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::deferredStepConnects() {
    Make("LAN_Auto_Connect=True\nController_Type=Channel16\n");
    QVERIFY(f_->AutoConnect1->Checked());
    f_->Timer1->SetEnabled(true);
    f_->Timer1Timer();
    QVERIFY(!f_->Timer1->Enabled());
    QVERIFY(!f_->N3->Enabled());
    QVERIFY(f_->Channel16->Checked());
    QVERIFY(ctl_->WaitForConnection());
    QTRY_COMPARE(Status(), QStringLiteral("Connect OK! "));
    // The state query ran while the link was still connecting: nothing went out.
    QTest::qWait(100);
    QCOMPARE(ctl_->ReceivedText(), QString());
    QVERIFY(fx_->reports.isEmpty());
}

void LinkLanTest::wanKeepsTheConnection() {
    Make();
    Connect();
    QVERIFY(UserPick(f_->WAN1));
    QVERIFY(!f_->N2->Enabled());
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Connected);
    QCOMPARE(Status(), QStringLiteral("Connect OK! "));
    // What the controller sends is still decoded.
    SendAndSettle(QStringLiteral("RELAY-STATE-255,0,0,0,4,OK"));
    QCOMPARE(OnChannels(), QList<int>{3});
    QVERIFY(fx_->reports.isEmpty());
}

QTEST_MAIN(LinkLanTest)
#include "ui_link_lan.moc"
