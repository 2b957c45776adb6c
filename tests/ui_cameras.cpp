// The camera views: the calls each camera action makes on the six viewers, in order and with their
// values, the main window's width, and the four-camera view window. TARVO_SCREENSHOTS=<folder>
// saves the opened views there.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <array>
#include <memory>

#include "dialogs/Form4.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/ui/AxRemote.h"
#include "support/Fixture.h"
#include "support/UserInput.h"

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

// Whether a text holds a control or format character (by code point, so that one beyond the
// basic plane counts too).
bool HasControlOrFormat(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format)
            return true;
    return false;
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

    std::unique_ptr<Fixture> fx_;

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
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        QVERIFY(fx_->WriteSettings("[IPCamera_Alias]\nIPCamera_1_Alias=Saved alias\n"));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
    }
    void cleanup() {
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        ReleaseForms();
        fx_.reset();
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
        QVERIFY(UserPick(Form1->findChild<TMenuItem*>(item)));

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
        QVERIFY(UserPick(Form1->findChild<TMenuItem*>(item)));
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
        QVERIFY(UserPick(Form1->N42));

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
        QVERIFY(UserPick(Form1->N42));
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
            QVERIFY(UserPick(Form1->N9));
            QVERIFY(UserPick(Form1->N22));
            QVERIFY(UserPick(Form1->N42));
        }
        ClearLogs();
        QVERIFY(UserPick(Form1->N10));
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
            QVERIFY(UserPick(menu));  // Qt's own toggle must not count
            const QString write = QStringLiteral("%1=%2").arg(property).arg(checked ? 0 : 1);
            for (TAxRemote* v : Viewers()) QCOMPARE(v->CallLog(), QStringList{write});
            QCOMPARE(menu->Checked(), !checked);
        }
    }

    // An open sets the four display options to 1 whatever their items say, and leaves the items.
    void openIgnoresTheOptionItems() {
        QVERIFY(UserPick(Form1->N13));
        QVERIFY(!Form1->N13->Checked());
        QVERIFY(
            Form5->AxRemote3->StatusLines().contains(QStringLiteral("Tool bar off, time on, frame rate on")));
        ClearLogs();
        QVERIFY(UserPick(Form1->N9));
        QVERIFY(Form1->AxRemote1->CallLog().contains(QStringLiteral("ShowToolBar=1")));
        QVERIFY(!Form1->AxRemote1->CallLog().join(u' ').contains(QStringLiteral("TurnImg")));
        QVERIFY(!Form1->N13->Checked());
        QVERIFY(
            Form1->AxRemote1->StatusLines().contains(QStringLiteral("Tool bar on, time on, frame rate on")));
        ClearLogs();
        QVERIFY(UserPick(Form1->N13));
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
        QVERIFY(UserPick(Form1->N22));
        TAxRemote* v = Form1->AxRemote2;
        QCOMPARE(v->DeviceName(), passed);
        QCOMPARE(v->DeviceId(), passed);
        QCOMPARE(v->Password(), passed);
        for (const QString& line : v->StatusLines())
            QVERIFY2(!HasControlOrFormat(line), qPrintable(line.left(40)));
        QVERIFY(!v->grab().isNull());
    }

    // Until a camera is opened, a viewer shows the display options as the menu shows them, and
    // each toggle keeps the two in step.
    void viewersShowTheOptionsAsTheMenu() {
        const auto agree = [] {
            const auto onOff = [](TMenuItem* item) {
                return item->Checked() ? QLatin1String("on") : QLatin1String("off");
            };
            const QString first = QStringLiteral("Tool bar %1, time %2, frame rate %3")
                                      .arg(onOff(Form1->N13), onOff(Form1->N14), onOff(Form1->N15));
            const QString second = QStringLiteral("Data rate %1, ").arg(onOff(Form1->N16));
            const QString turned =
                QStringLiteral(", turned %1")
                    .arg(Form1->N17->Checked() ? QLatin1String("yes") : QLatin1String("no"));
            for (TAxRemote* v : Viewers()) {
                const QStringList lines = v->StatusLines();
                if (!lines.contains(first)) return false;
                const bool rest = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return line.startsWith(second) && line.endsWith(turned);
                });
                if (!rest) return false;
            }
            return true;
        };
        QVERIFY2(agree(), qPrintable(Form1->AxRemote1->StatusLines().join(u'|')));
        for (TMenuItem* item : {Form1->N13, Form1->N14, Form1->N15, Form1->N16, Form1->N17}) {
            QVERIFY(ClickMenu(Form1, {Form1->N7, Form1->N8, item}));
            QVERIFY2(agree(),
                     qPrintable(item->objectName() + u' ' + Form1->AxRemote1->StatusLines().join(u'|')));
        }
    }

    // A camera with no identifier cannot be reached: its viewer says so and is not drawn as
    // connected; an identifier of spaces of any kind is none. Format characters in a camera's
    // texts are shown as marks, never obeyed (a direction override would draw the rest of the line
    // mirrored).
    void viewerShowsTheFacts_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("passed");  // the identifier the viewer is given
        QTest::addColumn<bool>("connected");
        QTest::newRow("no identifier") << "Porch"
                                       << ""
                                       << "" << false;
        QTest::newRow("identifier of blanks") << "Porch"
                                              << "   "
                                              << "" << false;
        // The panel trims only blanks and control characters; the viewer sees no identifier.
        QTest::newRow("identifier of a no-break space")
            << "Porch" << QStringLiteral("\u00A0") << QStringLiteral("\u00A0") << false;
        QTest::newRow("direction override")
            << QStringLiteral("Gate\u202Eetag") << QStringLiteral("SN\u202E12")
            << QStringLiteral("SN\u202E12") << true;
        QTest::newRow("isolates, marks and tags")
            << QStringLiteral("\u2067Yard\u2069\u200F\u061C") << QStringLiteral("A\U000E0041\u200DB")
            << QStringLiteral("A\U000E0041\u200DB") << true;
    }
    void viewerShowsTheFacts() {
        QFETCH(QString, alias);
        QFETCH(QString, sn);
        QFETCH(QString, passed);
        QFETCH(bool, connected);
        TypeCamera(1, alias, sn, QStringLiteral("pw"));
        QVERIFY(ClickMenu(Form1, {Form1->N7, Form1->N9}));
        TAxRemote* v = Form1->AxRemote1;
        QCOMPARE(v->DeviceId(), passed);
        QCOMPARE(v->Connected(), connected);
        const QStringList lines = v->StatusLines();
        QCOMPARE(lines.contains(QStringLiteral("Connected")), connected);
        QCOMPARE(lines.contains(QStringLiteral("Not connected")), !connected);
        for (const QString& line : lines) QVERIFY2(!HasControlOrFormat(line), qPrintable(line));
        // Green text only for a connected camera.
        const QImage shot = v->grab().toImage();
        bool green = false;
        for (int y = 0; y < shot.height() && !green; ++y)
            for (int x = 0; x < shot.width() && !green; ++x) {
                const QColor c = shot.pixelColor(x, y);
                green = c.green() > c.red() + 40 && c.green() > c.blue() + 40;
            }
        QCOMPARE(green, connected);
    }

    // After "IPCamera Close" nothing of the two viewers shows in the main window, whatever the
    // window frame takes from the outer width: here none at all (see main()).
    void closeLeavesNoViewerInSight() {
        QCOMPARE(Form1->frameGeometry().width(), Form1->width());
        for (TMenuItem* open : {Form1->N9, Form1->N22}) {
            QVERIFY(ClickMenu(Form1, {Form1->N7, open}));
            QVERIFY(!Form1->AxRemote1->visibleRegion().isEmpty());
            QVERIFY(!Form1->AxRemote2->visibleRegion().isEmpty());
            QVERIFY(ClickMenu(Form1, {Form1->N7, Form1->N10}));
            QCOMPARE(Form1->frameGeometry().width(), 810);
            QVERIFY(Form1->AxRemote1->visibleRegion().isEmpty());
            QVERIFY(Form1->AxRemote2->visibleRegion().isEmpty());
            // What the user sees at the right edge: no dark strip of a viewer.
            const QImage shot = Form1->Client()->grab().toImage();
            const QColor viewer(0x20, 0x20, 0x20);
            for (int x = std::max(0, shot.width() - 4); x < shot.width(); ++x)
                QVERIFY2(shot.pixelColor(x, 20) != viewer, qPrintable(QStringLiteral("column %1").arg(x)));
        }
    }
};

int main(int argc, char** argv) {
    // The offscreen windows get no frame, as under a window manager that draws none: the outer
    // width is then all client area. The screen takes the widened main window whole (a window
    // wider than its screen is kept within it).
    QTemporaryDir dir;
    if (dir.isValid() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(dir.filePath(QStringLiteral("offscreen.json")));
        if (config.open(QIODevice::WriteOnly) &&
            config.write(
                R"({"windowFrameMargins": false, "screens": [{"name": "OffscreenScreen", "x": 0, "y": 0,
                    "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") >
                0) {
            config.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    CamerasTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ui_cameras.moc"
