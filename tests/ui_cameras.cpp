// The camera views: the calls each camera action makes on the six viewers, in order and with their
// values, the main window's width, and the four-camera view window. TARVO_SCREENSHOTS=<folder>
// saves the opened views there.
#include <QtTest>
#include <array>
#include <memory>

#include "dialogs/Form4.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/ui/AxRemote.h"
#include "support/TempExeFolder.h"

namespace {

// The calls of one viewer setup with this camera's (trimmed) serial number and alias.
QStringList Setup(const QString& sn, const QString& alias) {
    return {QStringLiteral("Selected=1"),
            QStringLiteral("Lan=\"en\""),
            QStringLiteral("ShowOSDName=1"),
            QStringLiteral("SwitchLayout(\"1 x 1\")"),
            QStringLiteral("ShowToolBar=1"),
            QStringLiteral("ShowFPS=1"),
            QStringLiteral("ShowRate=1"),
            QStringLiteral("ShowOSDTime=1"),
            QStringLiteral("AddDev4(922, 1, \"%1\", 0, \"%2\", \"admin\", ***, 1)").arg(sn, alias),
            QStringLiteral("Listen=1"),
            QStringLiteral("TCPMode=2"),
            QStringLiteral("VideoRate=1.0"),
            QStringLiteral("ConnectAll")};
}

std::array<TAxRemote*, 6> Viewers() {
    return {Form1->AxRemote1, Form1->AxRemote2, Form5->AxRemote1,
            Form5->AxRemote2, Form5->AxRemote3, Form5->AxRemote4};
}

// Types camera k into "IPCamera Config" without saving it.
void TypeCamera(int k, const QString& alias, const QString& sn, const QString& password) {
    Form4->Edits[std::size_t(3 * k - 2)]->setText(alias);
    Form4->Edits[std::size_t(3 * k - 1)]->setText(sn);
    Form4->Edits[std::size_t(3 * k)]->setText(password);
}

}  // namespace

class CamerasTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempExeFolder> dir_;
    QStringList reports_;

    // TARVO_SCREENSHOTS=<folder> keeps a picture of the window there.
    static void SaveScreenshot(QWidget* window, const QString& name) {
        const QString folder = qEnvironmentVariable("TARVO_SCREENSHOTS");
        if (!folder.isEmpty()) QVERIFY(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }
    static void ClearLogs() {
        for (TAxRemote* v : Viewers()) v->ClearCallLog();
    }

private slots:
    void init() {
        dir_ = std::make_unique<TempExeFolder>();
        QVERIFY2(dir_->Ok(), qPrintable(dir_->Error()));
        QVERIFY(dir_->WriteSettings("[IPCamera_Alias]\nIPCamera_1_Alias=Saved alias\n"));
        reports_.clear();
        SetErrorReporter([this](const QString& text) { reports_ << text; });
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
    }
    void cleanup() {
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(u'|')));
        ReleaseForms();
        SetErrorReporter(nullptr);
        dir_.reset();
    }

    void fourCameraViewWindow() {
        QCOMPARE(Form5->windowTitle(), QStringLiteral("IPCarmer View 4"));
        QCOMPARE(Form5->Client()->size(), QSize(844, 660));
        QVERIFY(!(Form5->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(Form5->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!Form5->isVisible());
        // Cameras 1 and 2 on the left, 3 and 4 on the right, none overlapping or cut off.
        QCOMPARE(Form5->AxRemote1->geometry(), QRect(16, 8, 388, 305));
        QCOMPARE(Form5->AxRemote2->geometry(), QRect(16, 335, 388, 305));
        QCOMPARE(Form5->AxRemote3->geometry(), QRect(433, 8, 388, 305));
        QCOMPARE(Form5->AxRemote4->geometry(), QRect(433, 335, 388, 305));
        for (TAxRemote* v : {Form5->AxRemote1, Form5->AxRemote2, Form5->AxRemote3, Form5->AxRemote4}) {
            QCOMPARE(v->parentWidget(), Form5->Client());
            QVERIFY(Form5->Client()->rect().contains(v->geometry()));
            QVERIFY(v->CallLog().isEmpty());
        }
    }

    // Camera 1 or 2 beside the relay panel: one disconnect, the widening, then the setup with the
    // camera's fields as typed (unsaved), trimmed.
    void openInMainWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("camera");
        QTest::addColumn<int>("viewer");
        QTest::newRow("N9: camera 1") << "N9" << 1 << 0;
        QTest::newRow("N22: camera 2") << "N22" << 2 << 1;
    }
    void openInMainWindow() {
        QFETCH(QString, item);
        QFETCH(int, camera);
        QFETCH(int, viewer);
        const QRect before = Form1->geometry();
        const QPoint position = Form1->pos();
        TypeCamera(camera, QStringLiteral("  Front door\t"), QStringLiteral(" SN-77 \r\n"),
                   QStringLiteral(" p w\n"));
        Form1->findChild<TMenuItem*>(item)->Click();

        TAxRemote* v = Viewers()[std::size_t(viewer)];
        QCOMPARE(v->CallLog(), QStringList{QStringLiteral("DisConnectAll")} + Setup("SN-77", "Front door"));
        QCOMPARE(v->Password(), QStringLiteral("p w"));
        QCOMPARE(v->Account(), QStringLiteral("admin"));
        QVERIFY(v->Connected());
        const QStringList shown = v->StatusLines();
        QVERIFY(shown.contains(QStringLiteral("Device: Front door")));
        QVERIFY(shown.contains(QStringLiteral("ID: SN-77")));
        QVERIFY(shown.contains(QStringLiteral("Connected")));
        QVERIFY(!shown.join(u'\n').contains(QStringLiteral("p w")));  // the password is never shown
        for (std::size_t i = 0; i < 6; ++i)
            if (int(i) != viewer) QVERIFY(Viewers()[i]->CallLog().isEmpty());

        QCOMPARE(Form1->frameGeometry().width(), 1300);
        QCOMPARE(Form1->geometry().height(), before.height());
        QCOMPARE(Form1->pos(), position);
        // Both viewers now lie inside the window.
        QVERIFY(Form1->Client()->rect().contains(Form1->AxRemote1->geometry()));
        QVERIFY(Form1->Client()->rect().contains(Form1->AxRemote2->geometry()));
        QVERIFY(!Form5->isVisible());
        SaveScreenshot(Form1, QStringLiteral("cameras-main-%1").arg(item));

        // Opening again disconnects and sets up again.
        v->ClearCallLog();
        Form1->findChild<TMenuItem*>(item)->Click();
        QCOMPARE(v->CallLog(), QStringList{QStringLiteral("DisConnectAll")} + Setup("SN-77", "Front door"));
    }

    // All four cameras: a single disconnect on the first viewer, four setups, the window shown;
    // the main window keeps its width.
    void openFourCameraView() {
        const int width = Form1->frameGeometry().width();
        for (int k = 1; k <= 4; ++k)
            TypeCamera(k, QStringLiteral("Cam%1").arg(k), QStringLiteral("S%1").arg(k),
                       QStringLiteral("pw%1").arg(k));
        TypeCamera(3, QString(), QString(), QString());  // an empty camera is still added
        Form1->N42->Click();

        QCOMPARE(Form5->AxRemote1->CallLog(),
                 QStringList{QStringLiteral("DisConnectAll")} + Setup("S1", "Cam1"));
        QCOMPARE(Form5->AxRemote2->CallLog(), Setup("S2", "Cam2"));
        QCOMPARE(Form5->AxRemote3->CallLog(), Setup("", ""));
        QCOMPARE(Form5->AxRemote4->CallLog(), Setup("S4", "Cam4"));
        QCOMPARE(Form5->AxRemote4->Password(), QStringLiteral("pw4"));
        QVERIFY(Form1->AxRemote1->CallLog().isEmpty());
        QVERIFY(Form1->AxRemote2->CallLog().isEmpty());
        QVERIFY(Form5->isVisible());
        QCOMPARE(Form1->frameGeometry().width(), width);
        SaveScreenshot(Form5, QStringLiteral("cameras-four"));

        // Again: still the one disconnect.
        ClearLogs();
        Form1->N42->Click();
        QCOMPARE(Form5->AxRemote1->CallLog().count(QStringLiteral("DisConnectAll")), 1);
        for (TAxRemote* v : {Form5->AxRemote2, Form5->AxRemote3, Form5->AxRemote4})
            QVERIFY(!v->CallLog().contains(QStringLiteral("DisConnectAll")));
    }

    // "IPCamera Close": the width first, then a disconnect on each of the six viewers in order,
    // also with nothing open; the four-camera view stays shown.
    void closeAllViews_data() {
        QTest::addColumn<bool>("opened");
        QTest::newRow("nothing open") << false;
        QTest::newRow("all open") << true;
    }
    void closeAllViews() {
        QFETCH(bool, opened);
        if (opened) {
            Form1->N9->Click();
            Form1->N22->Click();
            Form1->N42->Click();
        }
        ClearLogs();
        Form1->N10->Click();
        for (TAxRemote* v : Viewers()) {
            QCOMPARE(v->CallLog(), QStringList{QStringLiteral("DisConnectAll")});
            QVERIFY(!v->Connected());
            QVERIFY(v->StatusLines().contains(QStringLiteral("Not connected")));
        }
        QCOMPARE(Form1->frameGeometry().width(), 810);
        QCOMPARE(Form5->isVisible(), opened);
    }

    // Each option writes 0 when its item is checked and 1 when not, to all six viewers whether or
    // not they show a camera, then flips the item.
    void optionToggles_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("checkedAtStart");
        QTest::newRow("N13") << "N13"
                             << "ShowToolBar" << true;
        QTest::newRow("N14") << "N14"
                             << "ShowOSDTime" << true;
        QTest::newRow("N15") << "N15"
                             << "ShowFPS" << true;
        QTest::newRow("N16") << "N16"
                             << "ShowRate" << true;
        QTest::newRow("N17") << "N17"
                             << "TurnImg" << false;
    }
    void optionToggles() {
        QFETCH(QString, item);
        QFETCH(QString, property);
        QFETCH(bool, checkedAtStart);
        TMenuItem* menu = Form1->findChild<TMenuItem*>(item);
        QCOMPARE(menu->Checked(), checkedAtStart);
        for (bool checked : {checkedAtStart, !checkedAtStart}) {
            ClearLogs();
            menu->Action()->trigger();  // as the user picks it: Qt's own toggle must not count
            const QString write = QStringLiteral("%1=%2").arg(property).arg(checked ? 0 : 1);
            for (TAxRemote* v : Viewers()) QCOMPARE(v->CallLog(), QStringList{write});
            QCOMPARE(menu->Checked(), !checked);
        }
    }

    // An open sets the four display options to 1 whatever their items say, and leaves the items.
    void openIgnoresTheOptionItems() {
        Form1->N13->Click();
        QVERIFY(!Form1->N13->Checked());
        QVERIFY(Form5->AxRemote3->StatusLines().contains(
            QStringLiteral("Tool bar off, time off, frame rate off")));
        ClearLogs();
        Form1->N9->Click();
        QVERIFY(Form1->AxRemote1->CallLog().contains(QStringLiteral("ShowToolBar=1")));
        QVERIFY(!Form1->AxRemote1->CallLog().join(u' ').contains(QStringLiteral("TurnImg")));
        QVERIFY(!Form1->N13->Checked());
        QVERIFY(
            Form1->AxRemote1->StatusLines().contains(QStringLiteral("Tool bar on, time on, frame rate on")));
        ClearLogs();
        Form1->N13->Click();
        for (TAxRemote* v : Viewers()) QCOMPARE(v->CallLog(), QStringList{QStringLiteral("ShowToolBar=1")});
        QVERIFY(Form1->N13->Checked());
    }

    // Whatever stands in the fields reaches the viewer trimmed and unchecked, and its area shows
    // it on one line each, without control characters.
    void unusualCameraTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("passed");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "   \t "
                                << "";
        QTest::newRow("3000 characters") << QString(3000, u'x') << QString(3000, u'x');
        QTest::newRow("control characters") << "\x01\x1f"
                                               "a\x02"
                                               "b\x7f\x0b"
                                            << "a\x02"
                                               "b\x7f";
        QTest::newRow("line breaks inside") << " one\ntwo\r\n"
                                            << "one\ntwo";
    }
    void unusualCameraTexts() {
        QFETCH(QString, typed);
        QFETCH(QString, passed);
        TypeCamera(2, typed, typed, typed);
        Form1->N22->Click();
        TAxRemote* v = Form1->AxRemote2;
        QCOMPARE(v->DeviceName(), passed);
        QCOMPARE(v->DeviceId(), passed);
        QCOMPARE(v->Password(), passed);
        for (const QString& line : v->StatusLines())
            for (QChar c : line) QVERIFY2(c.category() != QChar::Other_Control, qPrintable(line.left(40)));
        QVERIFY(!v->grab().isNull());
    }
};

QTEST_MAIN(CamerasTest)
#include "ui_cameras.moc"
