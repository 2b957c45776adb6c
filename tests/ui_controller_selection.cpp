// Picking a controller from the main window's "Controller List": the entry's fields as they stand
// take effect at once, both settings windows save, and a restart comes up with that controller.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleOptionMenuItem>
#include <QtTest>
#include <memory>

#include "common/SettingsKeys.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form7.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/UserInput.h"

namespace {

struct Entry {
    QString ip, port, sn, type;
};

// Notes how a menu draws its items: the text shown, the kind of mark and whether it is set.
class MenuItemRecorder : public QProxyStyle {
public:
    struct Item {
        QString text;
        QStyleOptionMenuItem::CheckType checkType;
        bool checked;
    };
    QList<Item> items;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
                item && item->menuItemType == QStyleOptionMenuItem::Normal)
                const_cast<MenuItemRecorder*>(this)->items.append(
                    {item->text.section(u'\t', 0, 0), item->checkType, item->checked});
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

class ControllerSelectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;

    // Types entry k into "Controller List Setting" without saving it.
    static void Type(int k, const Entry& e) {
        Form7->Edits[std::size_t(4 * k - 2)]->setText(e.ip);
        Form7->Edits[std::size_t(4 * k - 1)]->setText(e.port);
        Form7->Edits[std::size_t(4 * k)]->setText(e.sn);
        Form7->ComboBoxes[std::size_t(k)]->setEditText(e.type);
    }
    // A user's pick of item k from the menu bar, with the mouse.
    static void Pick(int k) {
        QVERIFY(ClickMenu(
            Form1, {Form1->System1, Form1->ControllerList1, Form1->ControllerItems()[std::size_t(k - 1)]}));
    }
    // The same pick with no turn of the event loop before it (a connect attempt stays under way).
    static void PickNow(int k) { QVERIFY(UserPick(Form1->ControllerItems()[std::size_t(k - 1)])); }
    // The marks as the menu holds them, for the six items.
    static QList<bool> Marks() {
        QList<bool> marks;
        for (TMenuItem* item : Form1->ControllerItems()) marks << item->Action()->isChecked();
        return marks;
    }
    static int CheckedItem() {
        int checked = 0;
        for (int k = 1; k <= 6; ++k) {
            if (Form1->ControllerItems()[std::size_t(k - 1)]->Checked()) {
                if (checked) return -1;  // more than one
                checked = k;
            }
        }
        return checked;
    }
    void Restart() {
        ReleaseForms();
        CreateForms();
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        QVERIFY(fx_->WriteSettings("[NetWork_Config]\nIP=10.1.1.1\nPort=4000\nSN=OLD\n"));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
    }
    void cleanup() {
        // A check that failed with a menu open leaves it open.
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        ReleaseForms();
        fx_.reset();
    }

    // Each of the six entries: its values, both Saves, its channel count and its own number.
    void selectionAppliesTheEntry_data() {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("channels");
        QTest::newRow("1 Egret") << 1 << "Egret" << 16;
        QTest::newRow("2 Crane") << 2 << "Crane" << 32;
        QTest::newRow("3 Egret") << 3 << "Egret" << 16;
        QTest::newRow("4 Crane") << 4 << "Crane" << 32;
        QTest::newRow("5 Egret") << 5 << "Egret" << 16;
        QTest::newRow("6 Crane") << 6 << "Crane" << 32;
    }
    void selectionAppliesTheEntry() {
        QFETCH(int, k);
        QFETCH(QString, type);
        QFETCH(int, channels);
        // Start from the other channel count, so that the change shows.
        // Hidden from the user: the program sets the count.
        (channels == 16 ? Form1->Channel32 : Form1->Channel16)->Click();
        const QString ip = QStringLiteral("127.0.0.%1").arg(k);
        const QString port = QStringLiteral(" %1").arg(5000 + k);  // leading blanks convert
        Type(k, {ip, port, QStringLiteral("SN-%1").arg(k), type});
        Form1->N3->SetEnabled(false);
        Form2->Edit1->setText(QStringLiteral("typed name"));  // unsaved, saved by the selection
        Form2->Show();
        Form3->Show();

        Pick(k);

        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        QCOMPARE(CheckedItem(), k);
        QVERIFY(Form1->N3->Enabled());
        QCOMPARE(Form1->ClientSocket1->Host, ip);
        QCOMPARE(Form1->ClientSocket1->Port, 5000 + k);
        QCOMPARE(DeviceCode, QStringLiteral("SN-%1").arg(k));
        QCOMPARE(Form3->Edit13->text(), ip);
        QCOMPARE(Form3->Edit14->text(), port);  // the text, not the number
        QCOMPARE(Form2->Edit33->text(), DeviceCode);
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Form1->Channel16->Checked(), channels == 16);
        QCOMPARE(Form1->Channel32->Checked(), channels == 32);

        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kIpKey), ip);
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kPortKey), port.trimmed());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kSerialNumberKey), DeviceCode);
        QCOMPARE(fx_->Stored(Settings::kDeviceNames, Settings::ChannelNameKey(1)),
                 QStringLiteral("typed name"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey),
                 QStringLiteral("Channel%1").arg(channels));
        QCOMPARE(fx_->Stored(Settings::kControllerList, Settings::kCurrentControllerKey),
                 QStringLiteral("Controller%1").arg(k));
        // Reads ignore the keys' case, other programs may not: the file holds them as named.
        const QByteArray file = fx_->SettingsBytes();
        for (const QByteArray& line : {"\nController_Type=Channel" + QByteArray::number(channels) + '\n',
                                       "\nCurrent_Controller=Controller" + QByteArray::number(k) + '\n'})
            QVERIFY2(file.contains(line), file.constData());
        // The list itself stays as last saved.
        QCOMPARE(fx_->Stored(Settings::kControllerList, Settings::ControllerIpKey(k)),
                 QStringLiteral("<absent>"));

        // The next start uses the selected controller, still disconnected.
        Restart();
        QCOMPARE(CheckedItem(), k);
        QCOMPARE(Form1->ClientSocket1->Host, ip);
        QCOMPARE(Form1->ClientSocket1->Port, 5000 + k);
        QCOMPARE(DeviceCode, QStringLiteral("SN-%1").arg(k));
        QCOMPARE(Form1->ClientSocket1->State(), TSocketState::Closed);
    }

    // Only the exact words change the channel count.
    void otherTypesKeepTheChannelCount_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("start32");
        QTest::newRow("lower case egret") << "egret" << true;
        QTest::newRow("upper case CRANE") << "CRANE" << false;
        QTest::newRow("trailing blank") << "Egret " << true;
        QTest::newRow("leading blank") << " Crane" << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("other word") << "Heron" << false;
    }
    void otherTypesKeepTheChannelCount() {
        QFETCH(QString, type);
        QFETCH(bool, start32);
        (start32 ? Form1->Channel32 : Form1->Channel16)->Click();  // hidden: the program sets it
        const QString stored = fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey);
        Type(3, {QStringLiteral("127.0.0.3"), QStringLiteral("4196"), QStringLiteral("X"), type});
        Pick(3);
        QVERIFY(fx_->reports.isEmpty());
        QCOMPARE(Form1->Channel32->Checked(), start32);
        QCOMPARE(Form1->Channel16->Checked(), !start32);
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kChannelCountKey), stored);
        QCOMPARE(fx_->Stored(Settings::kControllerList, Settings::kCurrentControllerKey),
                 QStringLiteral("Controller3"));
    }

    // A port that does not convert is found before anything changes: the check mark, the
    // connection, the address, the device code, both settings windows and the settings file stay
    // as they were, and "LAN Connect" still goes to the current controller.
    void portThatDoesNotConvertChangesNothing_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("letters after digits") << "4196x";
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "4196 ";
        QTest::newRow("beyond 32 bits") << "4294967296";
    }
    void portThatDoesNotConvertChangesNothing() {
        QFETCH(QString, port);
        FakeController current;
        const QString currentPort = QString::number(current.Port());
        Type(2, {current.Host(), currentPort, QStringLiteral("SN-2"), QStringLiteral("Crane")});
        Pick(2);
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        QCOMPARE(CheckedItem(), 2);
        QVERIFY(ClickMenu(Form1, {Form1->N2, Form1->N3}));  // LAN Connect
        QVERIFY(current.WaitForConnection());
        QTRY_COMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);
        const QString status = Form1->StatusBar1->PanelText(1);

        Type(3, {QStringLiteral("127.0.0.3"), port, QStringLiteral("SN-3"), QStringLiteral("Egret")});
        Form3->Edit1->setText(QStringLiteral("typed, not saved"));
        const QByteArray before = fx_->SettingsBytes();
        const QList<bool> marks = Marks();
        Pick(3);

        QCOMPARE(fx_->reports, QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(port)});
        QCOMPARE(CheckedItem(), 2);
        QCOMPARE(Marks(), marks);  // the menu too: no mark taken by the click
        QCOMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);
        QCOMPARE(Form1->StatusBar1->PanelText(1), status);
        QVERIFY(!Form1->N3->Enabled());
        QCOMPARE(Form1->ClientSocket1->Host, current.Host());
        QCOMPARE(Form1->ClientSocket1->Port, int(current.Port()));
        QCOMPARE(DeviceCode, QStringLiteral("SN-2"));
        QCOMPARE(Form3->Edit13->text(), current.Host());
        QCOMPARE(Form3->Edit14->text(), currentPort);
        QCOMPARE(Form3->Edit1->text(), QStringLiteral("typed, not saved"));
        QCOMPARE(Form2->Edit33->text(), QStringLiteral("SN-2"));
        QVERIFY(Form1->Channel32->Checked());
        QCOMPARE(fx_->SettingsBytes(), before);

        // Disconnected and connected again: the same controller.
        QVERIFY(ClickMenu(Form1, {Form1->N2, Form1->N4}));
        QVERIFY(current.WaitForDisconnect());
        QVERIFY(ClickMenu(Form1, {Form1->N2, Form1->N3}));
        QVERIFY(current.WaitForConnections(2));
        QTRY_COMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);

        fx_->reports.clear();
        Restart();
        QCOMPARE(CheckedItem(), 2);
        QCOMPARE(Form1->ClientSocket1->Host, current.Host());
        QCOMPARE(Form1->ClientSocket1->Port, int(current.Port()));
    }

    // The six items are one choice: the menu draws radio marks, one of them set, and a pick moves
    // it. A long name is cut short in the menu and kept whole everywhere else.
    void controllerListIsOneChoice() {
        const QString longName = QStringLiteral("Greenhouse north wing ").repeated(6).left(120);
        QVERIFY(
            fx_->WriteSettings("[NetWork_Config]\nIP=10.1.1.1\nPort=4000\nSN=OLD\n"
                               "[Controller_List]\nController_4_Name=" +
                               longName.toUtf8() + "\n"));
        Restart();
        QCOMPARE(Form1->Controller41->Caption(), longName);
        QCOMPARE(Form7->Edits[13]->text(), longName);

        QMenu* menu = Form1->ControllerList1->Submenu();
        MenuItemRecorder recorder;
        menu->setStyle(&recorder);
        const auto restoreStyle = qScopeGuard([menu] { menu->setStyle(nullptr); });
        const auto drawn = [&] {
            recorder.items.clear();
            menu->adjustSize();
            menu->grab();
            return recorder.items.mid(0, 6);
        };

        QVERIFY(ClickMenu(Form1, {Form1->System1, Form1->ControllerList1}));  // opens the list
        QList<MenuItemRecorder::Item> items = drawn();
        const int menuWidth = menu->sizeHint().width();
        // Closed before any check, so that a failed one leaves no menu open for the next test.
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        QCOMPARE(items.size(), 6);
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(items[k - 1].checkType, QStyleOptionMenuItem::Exclusive);
            QCOMPARE(items[k - 1].checked, k == 1);
        }
        QCOMPARE(items[0].text, QStringLiteral("Controller1"));
        const QString shown = items[3].text;
        QVERIFY2(shown.size() < 60 && shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(longName.startsWith(shown.chopped(1)));
        // The menu no longer stretches to the whole name.
        const int whole = QFontMetrics(menu->font()).horizontalAdvance(longName);
        QVERIFY2(menuWidth < whole / 2, qPrintable(QStringLiteral("%1 of %2").arg(menuWidth).arg(whole)));

        Type(4, {QStringLiteral("127.0.0.4"), QStringLiteral("4196"), QString(), QStringLiteral("Egret")});
        Pick(4);
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        items = drawn();
        for (int k = 1; k <= 6; ++k) QCOMPARE(items[k - 1].checked, k == 4);
        QCOMPARE(Form1->Controller41->Caption(), longName);
        QCOMPARE(fx_->Stored(Settings::kControllerList, Settings::ControllerNameKey(4)), longName);
    }

    // The menu counts a name's characters, whatever their width: up to 40 it shows the name whole,
    // a longer one as its first 39 characters and "…".
    void controllerNameShortenedByCharacters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("30 wide letters") << QString(30, 'W') << QString(30, 'W');
        QTest::newRow("35 wide letters") << QString(35, 'W') << QString(35, 'W');
        QTest::newRow("40 wide letters") << QString(40, 'W') << QString(40, 'W');
        QTest::newRow("41 wide letters") << QString(41, 'W') << QString(39, 'W') + ellipsis;
        QTest::newRow("41 narrow letters") << QString(41, 'i') << QString(39, 'i') + ellipsis;
        QTest::newRow("40 characters with blanks")
            << QStringLiteral("Greenhouse north wing, second floor, ABC")
            << QStringLiteral("Greenhouse north wing, second floor, ABC");
    }
    void controllerNameShortenedByCharacters() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QVERIFY(fx_->WriteSettings("[Controller_List]\nController_3_Name=" + name.toUtf8() + "\n"));
        Restart();
        QCOMPARE(Form1->Controller31->Caption(), name);
        QMenu* menu = Form1->ControllerList1->Submenu();
        MenuItemRecorder recorder;
        menu->setStyle(&recorder);
        const auto restoreStyle = qScopeGuard([menu] { menu->setStyle(nullptr); });
        menu->adjustSize();
        menu->grab();
        QCOMPARE(recorder.items.value(2).text, shown);
    }

    // A settings file that cannot be written: the first Save raises, what came before it stays.
    void settingsFileCannotBeWritten() {
        Form1->Channel32->Click();  // hidden from the user: the program sets the count
        // A folder in the file's place fails every write, for root too.
        QVERIFY(QFile::remove(fx_->SettingsFile()));
        QVERIFY(QDir().mkdir(fx_->SettingsFile()));
        Type(2, {QStringLiteral("127.0.0.2"), QStringLiteral("4300"), QStringLiteral("SN2"),
                 QStringLiteral("Egret")});

        Pick(2);

        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY2(fx_->reports[0].startsWith(QStringLiteral("Unable to write to ")),
                 qPrintable(fx_->reports[0]));
        QCOMPARE(CheckedItem(), 2);
        QCOMPARE(Form1->ClientSocket1->Host, QStringLiteral("127.0.0.2"));
        QCOMPARE(Form1->ClientSocket1->Port, 4300);
        QCOMPARE(DeviceCode, QStringLiteral("SN2"));
        QCOMPARE(Form3->Edit13->text(), QStringLiteral("127.0.0.2"));
        QCOMPARE(Form2->Edit33->text(), QStringLiteral("OLD"));  // the second Save never came
        QVERIFY(Form1->Channel32->Checked());
        QVERIFY(QDir(fx_->SettingsFile()).isEmpty());
    }

    // An open connection closes with its status text; N4 keeps its state; the user reconnects.
    // In WAN mode the same happens and "Local Control" stays disabled.
    void selectingWhileConnected_data() {
        QTest::addColumn<bool>("wan");
        QTest::newRow("LAN") << false;
        QTest::newRow("WAN") << true;
    }
    void selectingWhileConnected() {
        QFETCH(bool, wan);
        FakeController ctl;
        Form1->ClientSocket1->Host = ctl.Host();
        Form1->ClientSocket1->Port = ctl.Port();
        QVERIFY(UserPick(Form1->N3));
        QVERIFY(ctl.WaitForConnection());
        QTRY_COMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);
        QVERIFY(!Form1->N3->Enabled());
        QVERIFY(Form1->N4->Enabled());
        if (wan) QVERIFY(UserPick(Form1->WAN1));

        Type(5, {QStringLiteral("127.0.0.5"), QStringLiteral("4500"), QStringLiteral("S5"),
                 QStringLiteral("Crane")});
        Pick(5);

        QVERIFY(fx_->reports.isEmpty());
        QCOMPARE(Form1->ClientSocket1->State(), TSocketState::Closed);
        QCOMPARE(Form1->StatusBar1->PanelText(1), QStringLiteral("DisConnected!"));
        QVERIFY(Form1->N3->Enabled());
        QVERIFY(Form1->N4->Enabled());
        QCOMPARE(Form1->N2->Enabled(), !wan);
        QVERIFY(ctl.WaitForDisconnect());
        QTest::qWait(50);
        QCOMPARE(ctl.ConnectionCount(), 1);  // nothing reconnects
        QCOMPARE(Form1->ClientSocket1->State(), TSocketState::Closed);
    }

    // An attempt under way is not cancelled: it goes on to where it was started.
    void selectingWhileConnectingLetsTheAttemptFinish() {
        FakeController ctl;
        Form1->ClientSocket1->Host = ctl.Host();
        Form1->ClientSocket1->Port = ctl.Port();
        QVERIFY(UserPick(Form1->N3));
        QCOMPARE(Form1->ClientSocket1->State(), TSocketState::Connecting);
        Type(1, {QStringLiteral("no-such-host.invalid"), QStringLiteral("4196"), QString(),
                 QStringLiteral("Egret")});
        PickNow(1);  // the entry already checked: every step runs again
        QVERIFY(fx_->reports.isEmpty());
        QVERIFY(Form1->N3->Enabled());
        QCOMPARE(Form1->ClientSocket1->Host, QStringLiteral("no-such-host.invalid"));
        QVERIFY(ctl.WaitForConnection());
        QTRY_COMPARE(Form1->ClientSocket1->State(), TSocketState::Connected);
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kIpKey), QStringLiteral("no-such-host.invalid"));
    }

    // The serial number becomes 8-bit text; the port takes any 32-bit number and the connect
    // refuses one outside the TCP range.
    void unusualEntryTexts() {
        Type(6, {QString(), QStringLiteral("70000"), QStringLiteral("AB\u20AC\u00E91"),
                 QStringLiteral("Crane")});
        Pick(6);
        QVERIFY(fx_->reports.isEmpty());
        QCOMPARE(Form1->ClientSocket1->Host, QString());
        QCOMPARE(Form1->ClientSocket1->Port, 70000);
        QCOMPARE(DeviceCode, QStringLiteral("AB?\u00E91"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kSerialNumberKey), DeviceCode);
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kPortKey), QStringLiteral("70000"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kIpKey), QString());
    }

    // Only the menu's enabled items can be picked; a click on a disabled one does nothing.
    void disabledItemDoesNothing() {
        Form1->Controller41->SetEnabled(false);
        const QByteArray before = fx_->SettingsBytes();
        QVERIFY(!UserPick(Form1->Controller41));
        QVERIFY(ClickMenu(Form1, {Form1->System1, Form1->ControllerList1, Form1->Controller41}));
        QCOMPARE(CheckedItem(), 1);
        QCOMPARE(fx_->SettingsBytes(), before);
    }
};

QTEST_MAIN(ControllerSelectionTest)
#include "ui_controller_selection.moc"
