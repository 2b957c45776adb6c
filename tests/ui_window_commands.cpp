// The main window's commands that show the other windows, the tray's "Show" and "Exit", and the
// alarm-sound switch.
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QtTest>
#include <memory>

#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "schedule/ui/Form6.h"
#include "support/Fixture.h"
#include "support/UserInput.h"

class WindowCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        CreateForms();
    }
    void cleanup() {
        ReleaseForms();
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        fx_.reset();
    }

    void showsItsWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("N1") << "N1"
                            << "Window Config" << false;
        QTest::newRow("config1") << "config1"
                                 << "Device Config" << false;
        QTest::newRow("Config2") << "Config2"
                                 << "Controller List Setting" << false;
        QTest::newRow("imer1") << "imer1"
                               << "Timer-Config" << false;
        QTest::newRow("N12") << "N12"
                             << "IPCamera Config" << false;
        QTest::newRow("N20 (hidden)") << "N20"
                                      << "WiFi WAN Testing" << true;
    }
    void showsItsWindow() {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(bool, hidden);
        TMenuItem* menu = Form1->findChild<TMenuItem*>(item);
        QVERIFY(menu);
        const QList<QWidget*> windows = {Form2, Form3, Form4, Form6, Form7, Form8};
        for (QWidget* w : windows) QVERIFY(!w->isVisible());
        if (hidden) {
            // No user reaches a hidden item; code still runs it, which shows its binding.
            QVERIFY(!UserPick(menu));
            menu->Click();
        } else {
            QVERIFY(UserPick(menu));
        }
        int shown = 0;
        for (QWidget* w : windows) {
            if (w->isVisible()) {
                ++shown;
                QCOMPARE(w->windowTitle(), caption);
            }
        }
        QCOMPARE(shown, 1);
    }

    // The same window comes back with what was typed into it and not saved.
    void showingAgainKeepsTheFields() {
        QVERIFY(UserPick(Form1->config1));
        Form2->Edit33->setText(QStringLiteral("typed"));
        Form2->close();
        QVERIFY(!Form2->isVisible());
        QVERIFY(UserPick(Form1->config1));
        QVERIFY(Form2->isVisible());
        QCOMPARE(Form2->Edit33->text(), QStringLiteral("typed"));
    }

    void alarmVoiceToggles() {
        QVERIFY(!Form1->AlarmVoice1->Checked());
        QVERIFY(UserPick(Form1->AlarmVoice1));
        QVERIFY(Form1->AlarmVoice1->Checked());
        QVERIFY(UserPick(Form1->AlarmVoice1));
        QVERIFY(!Form1->AlarmVoice1->Checked());
    }

    void showFromTrayRestoresNormalState() {
        Form1->show();
        Form1->showMinimized();
        Form1->hide();
        QVERIFY(UserPick(Form1->Show1));
        QVERIFY(Form1->isVisible());
        QVERIFY(!(Form1->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    }

    // Away from X11 only a notification area there at start takes the icon. Here (offscreen)
    // there is none: no icon is shown, and a minimise only minimises.
    void noTrayHereNoIcon() {
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) QSKIP("runs offscreen only");
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!Form1->TrayIcon1->isVisible());
        Form1->show();
        Form1->showMinimized();
        QTest::qWait(50);
        QVERIFY(Form1->isVisible());
        QVERIFY(Form1->windowState() & Qt::WindowMinimized);
    }

    // "Exit" from the tray ends the run also while the main window is hidden and others are shown.
    void exitEndsTheRunWhileHidden() {
        Form1->hide();
        QVERIFY(UserPick(Form1->config1));
        QTimer::singleShot(0, Form1, [] { QVERIFY(UserPick(Form1->Exit2)); });
        QTimer fallback;  // ends the run only if nothing else did
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        fallback.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!Form1->isVisible());
    }
};

QTEST_MAIN(WindowCommandsTest)
#include "ui_window_commands.moc"
