// "WiFi WAN Testing": the window as created and its commands to the cloud command service.
#include <QtTest>
#include <memory>

#include "mainwindow/Startup.h"
#include "support/FakeCloud.h"
#include "support/SettingsWindows.h"

Q_DECLARE_METATYPE(FakeCloud::Reply)

class WanTestingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx_;

private slots:
    void init() { StartSettingsTest(fx_); }

    void cleanup() { EndSettingsTest(fx_); }

    // The cloud test window is created without reading or changing anything.
    void wanTestingWindow() {
        CreateMain();
        CreateForm(Form8);
        QVERIFY(Form8);
        QCOMPARE(Form8->windowTitle(), QStringLiteral("WiFi WAN Testing"));
        QCOMPARE(Form8->Button9->text(), QStringLiteral("Egret ALL ON"));
        QCOMPARE(Form8->Button6->text(), QStringLiteral("Crane ALL OFF"));
        QVERIFY(Form8->Edit5->text().isEmpty());
        QCOMPARE(Entries(fx_->SettingsFile()), QStringList{"NetWork_Config/Mode=LAN"});
    }

    // The ten commands reach the cloud command service with their model's device code, the
    // window's own sequence numbers from 2 on and their masks.
    void wanTestingCommands() {
        FakeCloud cloud;
        Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
        CreateMain();
        CreateForm(Form8);
        CommandSeq = 40;  // the main window's counter is another one
        Form8->Edit1->setText(QStringLiteral("LARK01"));
        Form8->Edit2->setText(QStringLiteral("ROBIN02"));
        Form8->Edit3->setText(QStringLiteral("CRANE03"));
        Form8->Edit4->setText(QStringLiteral("FINCH04"));
        // Egret's edit stays empty: the command is sent all the same.
        struct Command {
            TButton* TForm8::*button;
            const char* query;  // %1: the sequence number
        };
        const Command commands[] = {
            {&TForm8::Button1, "deviceCode=LARK01&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button2, "deviceCode=LARK01&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button7, "deviceCode=FINCH04&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button8, "deviceCode=FINCH04&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button3, "deviceCode=ROBIN02&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button4, "deviceCode=ROBIN02&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button9, "deviceCode=&command=RELAY-SET_ALL-%1,255,255"},
            {&TForm8::Button10, "deviceCode=&command=RELAY-SET_ALL-%1,0,0"},
            {&TForm8::Button5, "deviceCode=CRANE03&command=RELAY-SET_ALL-%1,255,255,255,255"},
            {&TForm8::Button6, "deviceCode=CRANE03&command=RELAY-SET_ALL-%1,0,0,0,0"},
        };
        QList<QByteArray> expected;
        int seq = 2;
        for (const Command& c : commands) {
            QVERIFY(UserClick(Form8->*c.button));
            expected << Link::kCloudPath.toLatin1() + '?' +
                            QString::fromLatin1(c.query).arg(seq++).toLatin1();
        }
        // The clicks hand the requests on; they are made one after the other, in order.
        QVERIFY(WaitForHttpQueue());
        QList<QByteArray> targets;
        for (const FakeCloud::Request& r : cloud.Requests()) targets << r.target;
        QCOMPARE(targets, expected);
        QCOMPARE(CommandSeq, 40);
        QCOMPARE(Form8->CommandSeq, 11);
        QCOMPARE(Entries(fx_->SettingsFile()), QStringList{"NetWork_Config/Mode=LAN"});
    }

    // The counter runs 254, 255, 1, 2; a user's click sends too, and a failed request is dropped.
    void wanTestingCounterWraps() {
        FakeCloud cloud;
        cloud.SetDefaultReply({500, "error", "text/html", false});
        Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
        CreateMain();
        CreateForm(Form8);
        Form8->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form8));
        Form8->Edit5->setText(QStringLiteral("EGRET05"));
        Form8->CommandSeq = 253;
        for (int i = 0; i < 4; ++i) QTest::mouseClick(Form8->Button10, Qt::LeftButton);
        QVERIFY(WaitForHttpQueue());
        QList<QByteArray> commands;
        for (const FakeCloud::Request& r : cloud.Requests())
            commands << FakeCloud::QueryValue(r.target, "command");
        QCOMPARE(commands, (QList<QByteArray>{"RELAY-SET_ALL-254,0,0", "RELAY-SET_ALL-255,0,0",
                                              "RELAY-SET_ALL-1,0,0", "RELAY-SET_ALL-2,0,0"}));
        QCOMPARE(fx_->reports, QStringList());
        QVERIFY(Form8->isVisible());
    }

    // A request that fails says why in the window's status bar, as the main window's link status
    // does, until one succeeds; of a command's answer only the status counts. The main window's
    // status is not this window's.
    void wanTestingShowsWhyARequestFailed_data() {
        QTest::addColumn<FakeCloud::Reply>("reply");
        QTest::addColumn<bool>("noHost");
        QTest::addColumn<QString>("shown");
        FakeCloud::Reply cut{200, "{\"result\":\"ok\"}"};
        cut.cutAfter = 3;
        QTest::newRow("500") << FakeCloud::Reply{500, "error"} << false
                             << QStringLiteral("Cloud command failed: HTTP 500");
        QTest::newRow("cut short") << cut << false
                                   << QStringLiteral("Cloud command failed: answer cut short");
        QTest::newRow("no cloud host")
            << FakeCloud::Reply{} << true << QStringLiteral("Cloud command failed: no cloud host set");
        QTest::newRow("a long answer is taken")
            << FakeCloud::Reply{200, QByteArray(6 << 20, '<')} << false << QString();
    }
    void wanTestingShowsWhyARequestFailed() {
        QFETCH(FakeCloud::Reply, reply);
        QFETCH(bool, noHost);
        QFETCH(QString, shown);
        FakeCloud cloud;
        cloud.SetDefaultReply(reply);
        Link::SetCloudCommandUrlOverride(noHost ? QString() : cloud.Url(Link::kCloudPath));
        if (noHost) Link::LoadCloudConfig();  // the settings name no host
        CreateMain();
        CreateForm(Form8);
        Form8->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form8));
        const QString mainStatus = Form1->StatusBar1->PanelText(1);
        QVERIFY(UserClick(Form8->Button1));
        QVERIFY(WaitForHttpQueue());
        QCOMPARE(Form8->StatusBar1->PanelText(0), shown);
        QVERIFY(Form8->StatusBar1->isVisible());
        QCOMPARE(Form1->StatusBar1->PanelText(1), mainStatus);

        // A request that succeeds takes the reason away.
        Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
        cloud.SetDefaultReply({200, "ok"});
        QVERIFY(UserClick(Form8->Button2));
        QVERIFY(WaitForHttpQueue());
        QCOMPARE(Form8->StatusBar1->PanelText(0), QString());
        QCOMPARE(cloud.RequestCount(), noHost ? 1 : 2);
        QCOMPARE(fx_->reports, QStringList());
    }

    // "Clear" empties the five device codes and keeps the counter; "Close" hides the window with
    // its codes and counter as they are.
    void wanTestingClearAndClose() {
        CreateMain();
        CreateForm(Form8);
        Form8->show();
        TEdit* edits[] = {Form8->Edit1, Form8->Edit2, Form8->Edit3, Form8->Edit4, Form8->Edit5};
        for (TEdit* edit : edits) edit->setText(QStringLiteral("code"));
        Form8->CommandSeq = 77;
        QVERIFY(UserClick(Form8->Button12));
        for (TEdit* edit : edits) QCOMPARE(edit->text(), QString());
        QCOMPARE(Form8->CommandSeq, 77);
        QVERIFY(Form8->isVisible());

        Form8->Edit3->setText(QStringLiteral("kept"));
        QVERIFY(UserClick(Form8->Button11));
        QVERIFY(!Form8->isVisible());
        QVERIFY(Form8);
        QCOMPARE(Form8->Edit3->text(), QStringLiteral("kept"));
        QCOMPARE(Form8->CommandSeq, 77);
    }
};

QTEST_MAIN(WanTestingTest)
#include "ui_wan_testing.moc"
