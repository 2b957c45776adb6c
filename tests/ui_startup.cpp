// Start-up: the eight windows in their order, what a failed construction leaves, and the built
// program's exit status and report.
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>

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
#include "support/FifoTrap.h"
#include "support/Fixture.h"
#include "support/PanelClose.h"
#include "support/SilentDns.h"
#include "support/XDisplay.h"
#include "support/Xvfb.h"

namespace {

// An X display name that no server on this machine serves: no socket of that number, in the file
// system or the abstract namespace, and no lock of a server starting on it.
QString DisplayNoOneServes() {
    QFile unixSockets(QStringLiteral("/proc/net/unix"));
    const QByteArray sockets =
        unixSockets.open(QIODevice::ReadOnly) ? unixSockets.read(16 * 1024 * 1024) : QByteArray();
    for (int n = 9999;; ++n) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(n);
        if (!sockets.contains(socket + '\n') && !QFile::exists(QString::fromLatin1(socket)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
}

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

// The built panel started with env; killed, should it still run, when the test leaves its scope.
class PanelProcess : public QProcess {
public:
    PanelProcess(const QString& exe, const QProcessEnvironment& env) {
        setProcessEnvironment(env);
        start(exe, {});
    }
    ~PanelProcess() override {
        kill();
        waitForFinished(5000);
    }
};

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
    // The program's environment on an X display of its own: a failure goes to stderr only.
    static QProcessEnvironment OnDisplay(const QByteArray& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
        return env;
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
        QTest::addColumn<QString>("offIcon");     // in the OFF icon's place: "missing", "pipe", "endless"
        QTest::addColumn<QString>("unwritable");  // "folder" in the file's place, "read-only" file
        QTest::addColumn<QString>("message");     // %1 = the program's folder
        QTest::newRow("port") << QByteArray("[NetWork_Config]\nPort=abc\n") << QString() << QString()
                              << "'abc' is not a valid integer value.";
        QTest::newRow("missing OFF icon")
            << QByteArray() << "missing" << QString() << "Cannot open file \"%1off_light_50pix.png\". ";
        QTest::newRow("OFF icon a named pipe")
            << QByteArray() << "pipe" << QString()
            << "Cannot open file \"%1off_light_50pix.png\". Not a regular file.";
        QTest::newRow("OFF icon a link to an endless device")
            << QByteArray() << "endless" << QString()
            << "Cannot open file \"%1off_light_50pix.png\". Not a regular file.";
        QTest::newRow("unwritable settings") << QByteArray() << QString() << "folder"
                                             << "Unable to write to %1tarvo-panel.INI.";
        QTest::newRow("read-only settings holding the mode")
            << QByteArray("[NetWork_Config]\r\nMode=LAN\r\n") << QString() << "read-only"
            << "Unable to write to %1tarvo-panel.INI.";
        QTest::newRow("sixth window") << QByteArray("[Enable_Config]\nOne_EN_1=maybe\n") << QString()
                                      << QString() << "'maybe' is not a valid boolean value.";
    }
    void programReportsStartFailure() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, offIcon);
        QFETCH(QString, unwritable);
        QFETCH(QString, message);
        const QString exe = PanelExe();
        QVERIFY2(QFile::exists(exe), qPrintable(exe + " is not the built program"));
        // A copy: the program finds its settings and icons beside its own path.
        QVERIFY(QFile::copy(exe, Folder() + QStringLiteral("tarvo-panel")));
        if (!ini.isEmpty()) WriteIni(ini);
        const QString off = Folder() + QStringLiteral("off_light_50pix.png");
        if (!offIcon.isEmpty()) QVERIFY(QFile::remove(off));
        std::optional<FifoTrap> pipe;
        if (offIcon == QLatin1String("pipe")) {
            pipe.emplace(off);
            QVERIFY(pipe->Made());
        }
        if (offIcon == QLatin1String("endless")) QVERIFY(QFile::link(QStringLiteral("/dev/zero"), off));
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
    // window system's abort; a display or platform given on the command line or in the
    // environment is used, and a window system that fails names the display it was given.
    void programWithoutDisplay_data() {
        QTest::addColumn<QString>("display");   // DISPLAY; empty: unset
        QTest::addColumn<QString>("wayland");   // WAYLAND_DISPLAY; empty: unset
        QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");  // on stderr
        const QString none = QStringLiteral(
            "Cannot start: no display to open, as neither DISPLAY nor WAYLAND_DISPLAY is set.");
        QTest::newRow("none") << QString() << QString() << QString() << QStringList() << 1 << none;
        const QString silent = DisplayNoOneServes();
        const QString silentFails =
            QStringLiteral("Cannot start the window system on the display \"%1\".").arg(silent);
        QTest::newRow("one that does not answer")
            << silent << QString() << QString() << QStringList() << 1 << silentFails;
        QTest::newRow("none, one that does not answer given as option")
            << QString() << QString() << QString() << QStringList{"-display", silent} << 1 << silentFails;
        // No window system here opens it: the failure names it.
        QTest::newRow("none but a Wayland display")
            << QString() << "tarvo-no-such-wayland" << QString() << QStringList() << 1
            << "Cannot start the window system on the display \"tarvo-no-such-wayland\".";
        QTest::newRow("none, platform given as option")
            << QString() << QString() << QString() << QStringList{"-platform", "offscreen"} << 0 << QString();
        QTest::newRow("none, platform given as option with two dashes")
            << QString() << QString() << QString() << QStringList{"--platform", "offscreen"} << 0
            << QString();
        QTest::newRow("none, platform given as option after another")
            << QString() << QString() << QString() << QStringList{"-reverse", "-platform", "offscreen"} << 0
            << QString();
        QTest::newRow("none, platform given in the environment")
            << QString() << QString() << "offscreen" << QStringList() << 0 << QString();
        QTest::newRow("none, X11 given as option")
            << QString() << QString() << QString() << QStringList{"-platform", "xcb"} << 1
            << "Cannot start the window system; neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    void programWithoutDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(name);
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        if (!wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        if (!platform.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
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

    // The built program's first show under a window manager (openbox): the main window's whole
    // frame, title bar included, lies in the screen's usable area at once, at its design place
    // (the left edge, 129 pixels down) or, where it does not fit there, as near to it as the area
    // allows. Each screen a few times: the frame's arrival races the first show.
    void programFirstShowKeepsTheFrameOnTheScreen_data() {
        QTest::addColumn<QByteArray>("screen");
        QTest::addColumn<int>("scale");  // QT_SCALE_FACTOR
        QTest::newRow("1024x600") << QByteArray("1024x600x24") << 1;
        QTest::newRow("1366x768") << QByteArray("1366x768x24") << 1;
        QTest::newRow("1280x1024, fits at its place") << QByteArray("1280x1024x24") << 1;
        QTest::newRow("1920x1080 at scale 2") << QByteArray("1920x1080x24") << 2;
    }
    void programFirstShowKeepsTheFrameOnTheScreen() {
        QFETCH(QByteArray, screen);
        QFETCH(int, scale);
        const QByteArray display = StartXvfb({screen.constData()});
        if (display.isEmpty()) QSKIP("needs Xvfb");
        const auto stopXvfb = qScopeGuard([] { StopXvfb(); });
        if (!StartOpenbox(display)) QSKIP("needs openbox");
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        const XDisplay x(display);
        QVERIFY(x.Ok());
        const QStringList size = QString::fromLatin1(screen).split(u'x');
        const QRect area(0, 0, size[0].toInt(), size[1].toInt());
        for (int start = 0; start < 3; ++start) {
            QProcessEnvironment env = OnDisplay(display);
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            PanelProcess p(Folder() + QStringLiteral("tarvo-panel"), env);
            QVERIFY(p.waitForStarted());
            quint32 window = 0;
            QTRY_VERIFY_WITH_TIMEOUT((window = x.ShownWindowOf(p.processId())) != 0, 120000);
            // As first shown, and once the window manager and the program have settled.
            for (const int wait : {0, 500}) {
                QTest::qWait(wait);
                const QRect frame = x.FrameGeometry(window);
                const QString where = QStringLiteral("start %1, after %2 ms: frame %3x%4+%5+%6")
                                          .arg(start)
                                          .arg(wait)
                                          .arg(frame.width())
                                          .arg(frame.height())
                                          .arg(frame.x())
                                          .arg(frame.y());
                QVERIFY2(frame != x.Geometry(window), qPrintable(where + QStringLiteral(" (no frame)")));
                QVERIFY2(area.contains(frame), qPrintable(where));
                // The design place, moved only as far as the area needs; at scale 2 a frame of an
                // odd width may put it a pixel off.
                const int y = std::min(129 * scale, area.bottom() + 1 - frame.height());
                QVERIFY2(frame.x() <= scale - 1 && std::abs(frame.y() - y) <= scale - 1, qPrintable(where));
            }
        }
    }

    // Exit while the controller's name is being looked up and the name server never answers: the
    // process ends at once, the lookup abandoned rather than waited for. The program runs on a
    // display of its own, and its main window is closed as a window manager closes it.
    void programEndsAtOnceWhileALookupWaits() {
        SILENT_DNS_OR_RERUN();
        const QByteArray display = StartXvfb();
        if (display.isEmpty()) QSKIP("needs Xvfb, to close the program's window as a user does");
        const auto stopXvfb = qScopeGuard([] { StopXvfb(); });
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        WriteIni(
            "[NetWork_Config]\r\nIP=relay-controller.example\r\nPort=4196\r\nMode=LAN\r\n"
            "LAN_Auto_Connect=True\r\n");
        QProcessEnvironment env = OnDisplay(display);
        // In a sanitizer build the leak checker scans the whole memory as the process ends, on a
        // busy machine alone for longer than the bound. Not here: the socket's own tests end with a
        // lookup abandoned under the checker.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        PanelProcess p(Folder() + QStringLiteral("tarvo-panel"), env);
        QVERIFY(p.waitForStarted());
        // The deferred start-up step connects about 3 s after the start.
        QTRY_VERIFY_WITH_TIMEOUT(SilentDns::QueryArrived(), 120000);
        qint64 elapsed = 0;
        ClosePanelAndTime(p, display, elapsed);
        if (QTest::currentTestFailed()) return;
        // The resolver is told to wait 30 s for the silent server: an end that waited for the
        // lookup comes that late, while a loaded machine cannot stretch an abandoned one that far.
        QVERIFY2(elapsed < 10000, qPrintable(QStringLiteral("ended %1 ms after the close").arg(elapsed)));
    }
};

QTEST_MAIN(StartupTest)
#include "ui_startup.moc"
