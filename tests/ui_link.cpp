// The main window's controller link and relay panel without a controller: the channel count, the
// deferred start-up step, the auto-connect flag, and what the panel does while the link is closed
// or no cloud host is configured.
#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

#include "common/SettingsKeys.h"
#include "link/Cloud.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/IniFile.h"
#include "schedule/ui/Form6.h"
#include "support/FakeCloud.h"
#include "support/Fixture.h"
#include "support/UserInput.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");

}  // namespace

class LinkPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    TForm1* f_ = nullptr;

    QString Folder() const { return fx_->Path(); }
    void WriteIni(const QByteArray& bytes) { QVERIFY(fx_->WriteSettings(bytes)); }
    // The main window and the timer window as start-up makes them; the two timers stopped so that
    // the test drives them.
    void Make(const QByteArray& ini = QByteArray()) {
        if (!ini.isEmpty()) WriteIni(ini);
        Link::LoadCloudConfig();
        f_ = CreateForm(Form1);
        CreateForm(Form6);
        f_->Timer1->SetEnabled(false);
        f_->Timer2->SetEnabled(false);
    }
    QString Picture(int channel) const { return f_->ChannelImage[std::size_t(channel - 1)]->PictureFile(); }
    QString OnFile() const { return Folder() + kOn; }
    QString OffFile() const { return Folder() + kOff; }
    QString Status() const { return f_->StatusBar1->PanelText(1); }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        CommandSeq = 1;
        DeviceCode.clear();
    }
    void cleanup() {
        delete Form6;
        Form6 = nullptr;
        delete f_;
        f_ = nullptr;
        Form1 = nullptr;
        fx_.reset();
    }

    void channelCount_data();
    void channelCount();
    void storedCountNotRecognised_data();
    void storedCountNotRecognised();
    void deferredStepRunsOnce();
    void deferredStepRunsAgainAfterError();
    void autoConnectToggle();
    void closedLinkStillShowsPictures();
    void wanWithoutHost();
    void allOnWithoutChannelCount();
};

void LinkPanelTest::channelCount_data() {
    QTest::addColumn<bool>("all32");
    QTest::newRow("32") << true;
    QTest::newRow("16") << false;
}

void LinkPanelTest::channelCount() {
    QFETCH(bool, all32);
    Make();
    // The count's items are hidden from the user: the program picks them (deferred step, controller type).
    (all32 ? f_->Channel32 : f_->Channel16)->Click();
    QCOMPARE(f_->Channel32->Checked(), all32);
    QCOMPARE(f_->Channel16->Checked(), !all32);
    for (int c = 1; c <= Link::kChannelCount; ++c) {
        const bool shown = c <= 16 || all32;
        QCOMPARE(!f_->ChannelLabel[std::size_t(c - 1)]->isHidden(), shown);
        QCOMPARE(!f_->ChannelImage[std::size_t(c - 1)]->isHidden(), shown);
        QCOMPARE(!f_->OnButton[std::size_t(c - 1)]->isHidden(), shown);
        QCOMPARE(!f_->OffButton[std::size_t(c - 1)]->isHidden(), shown);
    }
    for (int k = 1; k <= Link::kInputCount; ++k) {
        const bool shown = k <= 6 || !all32;
        QCOMPARE(!f_->InputShape[std::size_t(k - 1)]->isHidden(), shown);
        QCOMPARE(!f_->InputLabel[std::size_t(k - 1)]->isHidden(), shown);
    }
    QCOMPARE(!Form6->PageControl2->isHidden(), all32);
    QVERIFY(!Form6->PageControl1->isHidden());
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey),
             all32 ? QStringLiteral("Channel32") : QStringLiteral("Channel16"));

    // And back: the other count restores what this one hid.
    (all32 ? f_->Channel16 : f_->Channel32)->Click();
    QCOMPARE(f_->Channel32->Checked(), !all32);
    QCOMPARE(!f_->ChannelImage[31]->isHidden(), !all32);
    QCOMPARE(!f_->InputShape[7]->isHidden(), all32);
    QCOMPARE(!Form6->PageControl2->isHidden(), !all32);
    QVERIFY(fx_->reports.isEmpty());
}

void LinkPanelTest::storedCountNotRecognised_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("lower case") << QByteArray("channel16");
    QTest::newRow("blank inside") << QByteArray("Channel 16");
    QTest::newRow("number") << QByteArray("16");
    QTest::newRow("empty") << QByteArray("");
}

// Nothing applied, nothing written: the design layout stays.
void LinkPanelTest::storedCountNotRecognised() {
    QFETCH(QByteArray, stored);
    Make("[NetWork_Config]\nController_Type=" + stored + "\n");
    f_->Timer1->SetEnabled(true);
    f_->Timer1Timer();
    QVERIFY(!f_->Channel32->Checked());
    QVERIFY(!f_->Channel16->Checked());
    QVERIFY(!f_->ChannelImage[31]->isHidden());
    QVERIFY(!f_->InputShape[7]->isHidden());
    QVERIFY(!Form6->PageControl2->isHidden());
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey), QString::fromLatin1(stored));
    QVERIFY(!f_->Timer1->Enabled());
    QVERIFY(fx_->reports.isEmpty());
}

void LinkPanelTest::deferredStepRunsOnce() {
    Make("[NetWork_Config]\nController_Type=Channel16\n");
    f_->Timer1->SetEnabled(true);
    f_->Timer1Timer();
    QVERIFY(f_->Channel16->Checked());
    QVERIFY(!f_->Timer1->Enabled());
    // Without auto-connect nothing connects; the query went to a closed link and said nothing.
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QCOMPARE(Status(), QString());

    // Missing key: 32 channels, and the key is written.
    cleanup();
    init();
    Make("[NetWork_Config]\nMode=LAN\n");
    f_->Timer1Timer();
    QVERIFY(f_->Channel32->Checked());
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey), QStringLiteral("Channel32"));
    QVERIFY(fx_->reports.isEmpty());
}

// An error inside the step leaves its timer running: the whole step runs again at the next tick,
// until one run reaches its end.
void LinkPanelTest::deferredStepRunsAgainAfterError() {
    Make();
    // A folder where the settings file should be: reads give defaults, writes fail.
    QVERIFY(QFile::remove(SettingsPath()));
    QVERIFY(QDir().mkdir(SettingsPath()));

    f_->Timer1->SetInterval(100);
    f_->Timer1->SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(fx_->reports.size() >= 2, 5000);
    QVERIFY(f_->Timer1->Enabled());
    for (const QString& r : fx_->reports)
        QCOMPARE(r, QStringLiteral("Unable to write to ") + SettingsPath() + u'.');
    // The count was applied before the write failed.
    QVERIFY(f_->Channel32->Checked());

    QVERIFY(QDir().rmdir(SettingsPath()));
    QTRY_VERIFY_WITH_TIMEOUT(!f_->Timer1->Enabled(), 5000);
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey), QStringLiteral("Channel32"));
    const qsizetype after = fx_->reports.size();
    QTest::qWait(300);
    QCOMPARE(fx_->reports.size(), after);  // stopped for good
}

void LinkPanelTest::autoConnectToggle() {
    Make();
    QVERIFY(!f_->AutoConnect1->Checked());
    QVERIFY(UserPick(f_->AutoConnect1));
    QVERIFY(f_->AutoConnect1->Checked());
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kAutoConnectKey), QStringLiteral("True"));
    QVERIFY(UserPick(f_->AutoConnect1));
    QVERIFY(!f_->AutoConnect1->Checked());
    QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kAutoConnectKey), QStringLiteral("False"));
    QCOMPARE(f_->ClientSocket1->State(), TSocketState::Closed);
    QCOMPARE(Status(), QString());
    QVERIFY(fx_->reports.isEmpty());
}

// LAN mode, never connected: buttons, ALL ON/OFF and the poll send nothing and report nothing, and
// the pictures still change.
void LinkPanelTest::closedLinkStillShowsPictures() {
    Make();
    f_->Channel32->Click();  // as the deferred step sets the count
    QCOMPARE(Picture(5), OffFile());
    QVERIFY(UserClick(f_->Buttons[9]));  // channel 5 ON
    QCOMPARE(Picture(5), OnFile());
    QVERIFY(UserClick(f_->Buttons[10]));
    QCOMPARE(Picture(5), OffFile());
    QVERIFY(UserClick(f_->Button65));
    for (int c = 1; c <= Link::kChannelCount; ++c) QCOMPARE(Picture(c), OnFile());
    QVERIFY(UserClick(f_->Button66));
    for (int c = 1; c <= Link::kChannelCount; ++c) QCOMPARE(Picture(c), OffFile());
    f_->Timer2Timer();
    QVERIFY(UserPick(f_->Refresh1));
    // The device-type query and the initialisation are hidden items: no user reaches them.
    f_->N18Click();
    f_->N5Click();
    QCOMPARE(CommandSeq, 1);
    QCOMPARE(Status(), QString());
    QVERIFY(fx_->reports.isEmpty());
}

// With no cloud host configured a cloud command fails at once and sends nothing: the sequence
// number is used up, the picture stays as it was and the link status says why.
void LinkPanelTest::wanWithoutHost() {
    Make("[NetWork_Config]\nMode=WAN\nSN=ABC\n");
    QVERIFY(f_->WAN1->Checked());
    QCOMPARE(Link::CloudCommandUrl(), QString());
    QVERIFY(UserClick(f_->Buttons[63]));  // channel 32 ON
    QCOMPARE(CommandSeq, 2);
    QVERIFY(WaitForHttpQueue());
    QCOMPARE(Picture(32), OffFile());
    QCOMPARE(Status(), QStringLiteral("Cloud command failed: no cloud host set"));
    QVERIFY(UserPick(f_->Refresh1));
    QCOMPARE(CommandSeq, 3);
    QVERIFY(WaitForHttpQueue());
    QCOMPARE(Picture(32), OffFile());
    // WAN mode is never polled.
    f_->Timer2Timer();
    QCOMPARE(CommandSeq, 3);
    QVERIFY(fx_->reports.isEmpty());
    QCOMPARE(Status(), QStringLiteral("Cloud command failed: no cloud host set"));
}

// ALL ON with no channel count sends nothing (no empty command, no cloud request, no sequence
// number used) and leaves the pictures as they were.
void LinkPanelTest::allOnWithoutChannelCount() {
    Make("[NetWork_Config]\nMode=WAN\n");
    QVERIFY(UserClick(f_->Button65));
    QCOMPARE(CommandSeq, 1);
    QVERIFY(WaitForHttpQueue());
    for (int c = 1; c <= Link::kChannelCount; ++c) QCOMPARE(Picture(c), OffFile());
    QCOMPARE(Status(), QString());  // no request, so no failure
    // ALL OFF does not depend on the count.
    QVERIFY(UserClick(f_->Button66));
    QCOMPARE(CommandSeq, 2);
    f_->Channel16->Click();  // as the deferred step sets the count
    QVERIFY(UserClick(f_->Button65));
    QCOMPARE(CommandSeq, 3);
    QVERIFY(fx_->reports.isEmpty());
}

QTEST_MAIN(LinkPanelTest)
#include "ui_link.moc"
