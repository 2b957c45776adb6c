// Start-up: the eight windows in their order, what a failed construction leaves, and the built
// program's exit status and report.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "common/SettingsKeys.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "schedule/ui/Form6.h"
#include "support/Fixture.h"

namespace {

const QStringList kIcons = {QStringLiteral("light_50pix.png"), QStringLiteral("off_light_50pix.png")};

// A window stand-in that records what its global held while it was being constructed.
struct Probe : QObject {
    static inline Probe* global = nullptr;
    static inline bool sawItself = false;
    static inline bool fail = false;
    explicit Probe(QObject* owner) : QObject(owner) {
        sawItself = (global == this);
        if (fail) throw EConvertError(QStringLiteral("boom"));
    }
};

QList<void*> Globals() { return {Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form8}; }

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;

    QString Folder() const { return fx_->Path(); }
    void WriteIni(const QByteArray& bytes) { QVERIFY(fx_->WriteSettings(bytes)); }
    // Starts the copy of the built program in the temporary folder, unattended: a failure goes to
    // stderr without a box, and a shown window ends the run.
    void StartProgram(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARVO_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::rootPath());
        p.start(Folder() + QStringLiteral("tarvo-panel"), {});
    }
    QString CreateFormsError() {
        try {
            CreateForms();
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    }
    void cleanup() {
        ReleaseForms();
        const QStringList reports = fx_->reports;
        fx_.reset();
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'|')));
    }

    void globalDesignatesWindowDuringConstruction() {
        Probe::fail = false;
        Probe::sawItself = false;
        std::unique_ptr<Probe> made(CreateForm(Probe::global));
        QVERIFY(Probe::sawItself);
        QCOMPARE(Probe::global, made.get());
        Probe::global = nullptr;
    }
    void globalResetWhenConstructionFails() {
        Probe::fail = true;
        Probe::sawItself = false;
        QVERIFY_THROWS_EXCEPTION(EConvertError, CreateForm(Probe::global));
        QVERIFY(Probe::sawItself);
        QCOMPARE(Probe::global, nullptr);
        Probe::fail = false;
    }

    void createsEightWindowsInOrder() {
        CreateForms();
        for (void* g : Globals()) QVERIFY(g != nullptr);
        // None is shown by its construction.
        const QList<QWidget*> windows = {Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form8};
        for (QWidget* w : windows) QVERIFY2(!w->isVisible(), qPrintable(w->windowTitle()));
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Device Config"));
        QCOMPARE(Form5->windowTitle(), QStringLiteral("IPCarmer View 4"));
        QCOMPARE(Form8->windowTitle(), QStringLiteral("WiFi WAN Testing"));
        // Windows built after the main window changed it: "Window Config" its captions,
        // "Controller List Setting" the names and enabled states of the controller items.
        QCOMPARE(Form1->N3->Caption(), QStringLiteral("LAN Connect"));
        QCOMPARE(Form1->Button65->text(), QStringLiteral("ALL ON"));
        QVERIFY(Form1->Controller61->Enabled());
        QVERIFY(Form1->Controller11->Checked());

        ReleaseForms();
        for (void* g : Globals()) QCOMPARE(g, nullptr);
    }

    // The hidden windows' controls are polished at their window's first show instead of in the
    // first pass of the event loop: they must draw exactly as when Qt polished them eagerly.
    void hiddenWindowsDrawTheSameWithDeferredPolish() {
        const auto hidden = [] { return QList<QWidget*>{Form2, Form3, Form4, Form5, Form6, Form7, Form8}; };
        const auto grabAll = [&] {
            QList<QImage> images;
            for (QWidget* w : hidden()) images << w->grab().toImage();
            return images;
        };
        CreateForms();
        Form1->show();
        QCoreApplication::processEvents();
        QVERIFY(Form6->CheckBox[1]->testAttribute(Qt::WA_WState_Polished));
        const QList<QImage> eager = grabAll();
        QImage blank = eager[4].copy();  // the timer window draws more than its background
        blank.fill(eager[4].pixel(0, 0));
        QVERIFY(eager[4] != blank);
        ReleaseForms();

        CreateForms();
        Form1->show();
        DeferPolishOfHiddenWindows();
        QCoreApplication::processEvents();
        QVERIFY(Form1->Button65->testAttribute(Qt::WA_WState_Polished));  // shown: polished at once
        const QList<QWidget*> timerControls = Form6->findChildren<QWidget*>();
        QVERIFY(std::any_of(timerControls.begin(), timerControls.end(),
                            [](QWidget* w) { return !w->testAttribute(Qt::WA_WState_Polished); }));
        const QList<QImage> deferred = grabAll();
        for (qsizetype i = 0; i < eager.size(); ++i)
            QVERIFY2(deferred[i] == eager[i], qPrintable(hidden()[i]->windowTitle()));

        Form6->show();
        for (QWidget* control : timerControls)
            QVERIFY2(control->testAttribute(Qt::WA_WState_Polished), qPrintable(control->objectName()));
    }

    // A failure in a later window releases the windows built before it and leaves every global null.
    void laterFailureReleasesEarlierWindows_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("message");
        // The main window loads only the OFF icons; "Device Config" previews the ON icons too.
        QTest::newRow("second window: ON icon preview")
            << QByteArray("[Device_ICO]\nLight3_ON=missing_on.png\n") << "Cannot open file";
        QTest::newRow("sixth window: schedule flag")
            << QByteArray("[Enable_Config]\nOne_EN_1=maybe\n") << "'maybe' is not a valid boolean value";
    }
    void laterFailureReleasesEarlierWindows() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, message);
        WriteIni(ini);
        const QString error = CreateFormsError();
        QVERIFY2(error.startsWith(message), qPrintable(error));
        for (void* g : Globals()) QCOMPARE(g, nullptr);
        // The main window was built (it wrote the work mode) and then released.
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("LAN"));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<TForm*>(w), qPrintable(w->windowTitle()));
    }

    // The built program, run as a user would start it, in a folder of its own.
    void programReportsStartFailure_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("removeOffIcon");
        QTest::addColumn<QString>("unwritable");  // "folder" in the file's place, "read-only" file
        QTest::addColumn<QString>("message");     // %1 = the program's folder
        QTest::newRow("port") << QByteArray("[NetWork_Config]\nPort=abc\n") << false << QString()
                              << "'abc' is not a valid integer value.";
        QTest::newRow("missing OFF icon")
            << QByteArray() << true << QString() << "Cannot open file \"%1off_light_50pix.png\". ";
        QTest::newRow("unwritable settings") << QByteArray() << false << "folder"
                                             << "Unable to write to %1tarvo-panel.INI.";
        QTest::newRow("read-only settings holding the mode")
            << QByteArray("[NetWork_Config]\r\nMode=LAN\r\n") << false << "read-only"
            << "Unable to write to %1tarvo-panel.INI.";
        QTest::newRow("sixth window") << QByteArray("[Enable_Config]\nOne_EN_1=maybe\n") << false << QString()
                                      << "'maybe' is not a valid boolean value.";
    }
    void programReportsStartFailure() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, removeOffIcon);
        QFETCH(QString, unwritable);
        QFETCH(QString, message);
        const QString exe = PanelExe();
        QVERIFY2(QFile::exists(exe), qPrintable(exe + " is not the built program"));
        // A copy: the program finds its settings and icons beside its own path.
        QVERIFY(QFile::copy(exe, Folder() + QStringLiteral("tarvo-panel")));
        if (!ini.isEmpty()) WriteIni(ini);
        if (removeOffIcon) QVERIFY(QFile::remove(Folder() + QStringLiteral("off_light_50pix.png")));
        if (unwritable == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(Folder() + QStringLiteral("tarvo-panel.INI")));
        if (unwritable == QLatin1String("read-only"))
            QCOMPARE(
                ::chmod(QFile::encodeName(Folder() + QStringLiteral("tarvo-panel.INI")).constData(), 0444),
                0);

        QProcess p;
        StartProgram(p);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() != 0, qPrintable(err));
        message.replace(QLatin1String("%1"), Folder());
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(!out.contains(QLatin1String("shown")), qPrintable(out));  // no window was shown
        if (unwritable == QLatin1String("read-only")) {
            QFile file(Folder() + QStringLiteral("tarvo-panel.INI"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), ini);
        }
    }

    // Without a display to open, the program ends with status 1 and says why, in place of the
    // window system's abort; a display or platform given on the command line is used.
    void programWithoutDisplay_data() {
        QTest::addColumn<QString>("display");  // DISPLAY; empty: unset
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");  // on stderr
        QTest::newRow("none")
            << QString() << QStringList() << 1
            << "Cannot start: no display to open, as neither DISPLAY nor WAYLAND_DISPLAY is set.";
        QTest::newRow("one that does not answer")
            << ":9999" << QStringList() << 1 << "Cannot start the window system on the display \":9999\".";
        QTest::newRow("none, one that does not answer given as option")
            << QString() << QStringList{"-display", ":9999"} << 1
            << "Cannot start the window system on the display \":9999\".";
        QTest::newRow("none, platform given as option")
            << QString() << QStringList{"-platform", "offscreen"} << 0 << QString();
    }
    void programWithoutDisplay() {
        QFETCH(QString, display);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X9999"))) QSKIP("display :9999 is in use here");
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARVO_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(Folder() + QStringLiteral("tarvo-panel"), args);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status, qPrintable(QString::number(p.exitCode()) + ": " + err));
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(out.contains(QLatin1String("shown")), status == 0);
    }

    void programStartsWithoutSettings() {
        const QString exe = PanelExe();
        QVERIFY(QFile::copy(exe, Folder() + QStringLiteral("tarvo-panel")));
        QProcess p;
        StartProgram(p);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QLatin1String("shown")));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("LAN"));
    }
};

QTEST_MAIN(StartupTest)
#include "ui_startup.moc"
