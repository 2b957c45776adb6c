// Wayland sessions, on a headless weston with a virtual X display beside it: the built panel runs on
// X where an X display answers, unless told otherwise, and on Wayland alone; there this program's
// own windows check what differs (run on weston, not offscreen). The alarm's activation request,
// which weston lacks, is checked on sway.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "support/Fixture.h"
#include "support/Wayland.h"
#include "support/Xvfb.h"

namespace {

// The window of that title in sway's tree; empty when there is none.
QJsonObject SwayWindow(const QJsonObject& node, const QString& title) {
    if (node.value(QLatin1String("name")).toString() == title && node.contains(QLatin1String("pid")))
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            if (const QJsonObject found = SwayWindow(child.toObject(), title); !found.isEmpty()) return found;
    return {};
}

// Waits until done() holds, half a minute at most; whether it does.
template <class F>
bool WaitFor(F done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// The CPU time this process has used, user and system, in milliseconds.
qint64 CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

}  // namespace

class WaylandTest : public QObject {
    Q_OBJECT

public:
    TCompositor compositor = TCompositor::Weston;  // where this program's windows go
    QByteArray wayland;                            // the compositor's socket; empty without it
    QByteArray x;                                  // the X display beside it; empty without Xvfb
    QString why;                                   // why there is no compositor
    bool installed = false;                        // the compositor's program is there

private:
    std::unique_ptr<Fixture> fx_;

    QString Folder() const { return fx_->Path(); }

    // The environment of a panel started here: none of this program's platform or display, Wayland
    // named, a shown window ending the run, a failure only on standard error.
    QProcessEnvironment PanelEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                                 "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QFile::decodeName(wayland));
        env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("TARVO_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
        return env;
    }

private slots:
    void init() {
        if (!installed) QSKIP(qPrintable(why));
        if (wayland.isEmpty()) QFAIL(qPrintable(why));  // installed, yet it did not start
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    }
    void cleanup() {
        ReleaseForms();
        fx_.reset();
    }

    // The window system the built panel runs on. It talks Wayland where the Wayland library's own
    // trace shows its first request; on X, that trace stays empty and the window is shown.
    void programChoosesTheWindowSystem_data() {
        if (compositor != TCompositor::Weston) QSKIP("runs on weston");
        QTest::addColumn<bool>("withX");           // DISPLAY names the X display beside weston
        QTest::addColumn<QString>("sessionType");  // XDG_SESSION_TYPE; empty: unset
        QTest::addColumn<QString>("platform");     // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("runsOn");  // "x11", "wayland", or "" when it cannot start
        QTest::newRow("X and Wayland, a Wayland session")
            << true << "wayland" << QString() << QStringList() << "x11";
        QTest::newRow("X and Wayland") << true << QString() << QString() << QStringList() << "x11";
        QTest::newRow("X and Wayland, Wayland in the environment") << true << "wayland"
                                                                   << "wayland" << QStringList() << "wayland";
        QTest::newRow("X and Wayland, Wayland as option")
            << true << "wayland" << QString() << QStringList{"-platform", "wayland"} << "wayland";
        QTest::newRow("X and Wayland, Wayland as option with two dashes")
            << true << "wayland" << QString() << QStringList{"--platform", "wayland"} << "wayland";
        QTest::newRow("Wayland alone, a Wayland session")
            << false << "wayland" << QString() << QStringList() << "wayland";
        QTest::newRow("Wayland alone") << false << QString() << QString() << QStringList() << "wayland";
        QTest::newRow("Wayland alone, X as option")
            << false << "wayland" << QString() << QStringList{"-platform", "xcb"} << QString();
    }
    void programChoosesTheWindowSystem() {
        QFETCH(bool, withX);
        QFETCH(QString, sessionType);
        QFETCH(QString, platform);
        QFETCH(QStringList, args);
        QFETCH(QString, runsOn);
        if (withX && x.isEmpty()) QFAIL("Xvfb did not start");
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        QProcessEnvironment env = PanelEnvironment();
        if (withX) env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(x));
        if (!sessionType.isEmpty()) env.insert(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
        if (!platform.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::rootPath());
        p.start(Folder() + QStringLiteral("tarvo-panel"), args);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const bool talkedWayland = err.contains(QLatin1String("wl_display@1.get_registry"));
        if (runsOn.isEmpty()) {
            QVERIFY2(p.exitCode() == 1, qPrintable(err));
            QVERIFY2(err.contains(QLatin1String("Cannot start the window system")), qPrintable(err));
            return;
        }
        QVERIFY2(p.exitCode() == 0 && out.contains(QLatin1String("shown")),
                 qPrintable(out + err.right(2000)));
        QVERIFY2(talkedWayland == (runsOn == QLatin1String("wayland")), qPrintable(err.right(2000)));
    }

    // Without Qt's Wayland plugin, a panel on Wayland alone does not start, says so and ends with
    // status 1, in place of an abort.
    void programWithoutTheWaylandPlugin() {
        if (compositor != TCompositor::Weston) QSKIP("runs on weston");
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        // Qt takes its plugins from where qt.conf beside the program says: there only X11's is.
        const QString plugins = Folder() + QStringLiteral("plugins/");
        QVERIFY(QDir().mkpath(plugins + QStringLiteral("platforms")));
        const QString xcb = QStringLiteral("platforms/libqxcb.so");
        QVERIFY(QFile::link(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/' + xcb, plugins + xcb));
        QFile conf(Folder() + QStringLiteral("qt.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[Paths]\nPlugins=" + QFile::encodeName(plugins) + "\n");
        conf.close();
        QProcessEnvironment env = PanelEnvironment();
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(Folder() + QStringLiteral("tarvo-panel"), {});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Cannot start the window system on the display \"%1\".")
                                  .arg(QFile::decodeName(wayland))),
                 qPrintable(err));
        QVERIFY(!QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QLatin1String("shown")));
    }

    // The panel on Wayland ends when it is done, every time: Qt's connection, taken down at the end,
    // can leave the process waiting for good (a few starts in a hundred with the Wayland library's
    // trace on, which slows the connection's reading).
    void programEndsOnWayland() {
        if (compositor != TCompositor::Weston) QSKIP("runs on weston");
        QVERIFY(QFile::copy(PanelExe(), Folder() + QStringLiteral("tarvo-panel")));
        QProcessEnvironment env = PanelEnvironment();
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        for (int run = 1; run <= 25; ++run) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(Folder() + QStringLiteral("tarvo-panel"), {});
            const bool ended = p.waitForFinished(30000);
            if (!ended) p.kill();
            QVERIFY2(ended, qPrintable(QStringLiteral("start %1 of 25 did not end").arg(run)));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            QVERIFY(p.readAllStandardOutput().contains("shown"));
        }
    }

    // On Wayland the program cannot end a minimised state: minimised, the main window stays in the
    // task bar and is not hidden, alarms at every poll keep it there and cost no CPU between polls.
    void minimisedWindowStaysInReach() {
        if (compositor != TCompositor::Weston) QSKIP("runs on weston");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // Weston has no tray: the panel shows no icon and minimising only minimises.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!Form1->TrayIcon1->isVisible());
        Form1->setWindowState(Form1->windowState() | Qt::WindowMinimized);  // as the title bar's button
        for (int poll = 0; poll < 5; ++poll) {
            QTest::qWait(100);
            Form1->RestoreAndShow();  // an input in alarm at this poll
            QVERIFY(Form1->isVisible());
        }
        const qint64 cpuBefore = CpuMs();
        QElapsedTimer idle;
        idle.start();
        QTest::qWait(2000);
        const qint64 cpu = CpuMs() - cpuBefore;
        // A busy loop takes the whole wait; an idle window next to nothing.
        QVERIFY2(cpu * 4 < idle.elapsed(),
                 qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpu).arg(idle.elapsed())));
        QVERIFY(Form1->isVisible());
    }

    // An alarm while the user works in another window of the panel: the main window asks the
    // compositor for attention (an activation request, which sway shows as urgent) and the keyboard
    // stays where it was. Weston offers no activation: this program runs the check again on sway.
    void alarmAsksForAttention() {
        if (compositor == TCompositor::Weston) {
            if (!CompositorInstalled(TCompositor::Sway)) QSKIP("sway not installed");
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TARVO_COMPOSITOR"), QStringLiteral("sway"));
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("alarmAsksForAttention")});
            QVERIFY(run.waitForFinished(180000));
            const QString out = QString::fromLocal8Bit(run.readAll());
            QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(out));
            QVERIFY2(out.contains(QLatin1String("PASS   : WaylandTest::alarmAsksForAttention()")),
                     qPrintable(out));
            return;
        }
        CreateForms();
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        Form1->N1Click();  // "Menu Config": the user types in "Window Config"
        QWidget* config = nullptr;
        QVERIFY(WaitFor([&] { return (config = QApplication::activeWindow()) && config != Form1; }));
        const QString title = Form1->windowTitle();
        QCOMPARE(SwayWindow(SwayTree(), title).value(QLatin1String("urgent")).toBool(), false);

        Form1->RestoreAndShow();  // an input in alarm
        QVERIFY(
            WaitFor([&] { return SwayWindow(SwayTree(), title).value(QLatin1String("urgent")).toBool(); }));
        const QJsonObject typedIn = SwayWindow(SwayTree(), config->windowTitle());
        QVERIFY2(typedIn.value(QLatin1String("focused")).toBool(), "the keyboard left the window typed in");
        QCOMPARE(QApplication::activeWindow(), config);
    }
};

int main(int argc, char** argv) {
    WaylandTest test;
    if (qgetenv("TARVO_COMPOSITOR") == CompositorName(TCompositor::Sway)) test.compositor = TCompositor::Sway;
    test.installed = CompositorInstalled(test.compositor);
    if (test.installed) {
        test.wayland = StartCompositor(test.compositor, &test.why);
        if (test.compositor == TCompositor::Weston) test.x = StartXvfb({"1024x768x24"});
    } else {
        test.why = QStringLiteral("%1 not installed").arg(QLatin1String(CompositorName(test.compositor)));
    }
    // This program's own windows go to the compositor alone; without it they stay offscreen.
    if (!test.wayland.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", test.wayland);
        qunsetenv("DISPLAY");
    }
    auto* app = new QApplication(argc, argv);
    const int rc = QTest::qExec(&test, argc, argv);
    StopXvfb();
    if (test.wayland.isEmpty()) {
        delete app;
        return rc;
    }
    // On Wayland this program ends as the panel does (see EndRun in mainwindow/Startup.cpp), with
    // Qt's connection up: taking it down can hang, and leaves Qt's own proxies unfreed for the leak
    // checker. The compositor ends with this process.
    std::fflush(nullptr);
    LeaveCompositor();
    std::_Exit(rc);
}

#include "ui_wayland.moc"
