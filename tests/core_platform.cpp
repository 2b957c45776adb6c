// The executable's path and the path rule beside it, the error guard and the timer.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <cstring>
#include <stdexcept>

#include "platform/Convert.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "platform/Timer.h"
#include "support/Fixture.h"

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void exeNameIsTheRunningProgram();
    void exeNameOverride();
    void resolveBesideExe_data();
    void resolveBesideExe();

    void reportText_data();
    void reportText();
    void guardedReportsOnce_data();
    void guardedReportsOnce();
    void guardedWithoutErrorReportsNothing();
    void raisingReporterDoesNotEscape();
    void setErrorReporterReturnsPrevious();
    void defaultReporterWritesToStderr();

    void raisingTickKeepsTimerRunning();
    void enablingRunningTimerKeepsItsPhase();
    void newIntervalRestartsRunningTimer();
    void disabledTimerDoesNotTick();
};

void PlatformTest::exeNameIsTheRunningProgram() {
    QCOMPARE(ExeName(), QCoreApplication::applicationFilePath());
    QCOMPARE(ExeFolder(), QCoreApplication::applicationDirPath() + "/");
    QCOMPARE(SettingsPath(), QCoreApplication::applicationFilePath() + ".INI");
}

void PlatformTest::exeNameOverride() {
    {
        Fixture fx;  // points the name back at the running program at its end
        SetExeNameOverride("/tmp/panel test/tarvo-panel");
        QCOMPARE(ExeName(), QString("/tmp/panel test/tarvo-panel"));
        QCOMPARE(ExeFolder(), QString("/tmp/panel test/"));
        QCOMPARE(SettingsPath(), QString("/tmp/panel test/tarvo-panel.INI"));
    }
    QCOMPARE(ExeName(), QCoreApplication::applicationFilePath());
}

void PlatformTest::resolveBesideExe_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute here") << "/usr/share/x.png"
                                   << "/usr/share/x.png";
    QTest::newRow("windows drive path") << "C:\\a\\b.png"
                                        << "C:\\a\\b.png";
    QTest::newRow("colon backslash anywhere") << "ab:\\c"
                                              << "ab:\\c";
    QTest::newRow("UNC path is relative") << "\\\\server\\x.png"
                                          << "/opt/tarvo/\\\\server\\x.png";
    QTest::newRow("drive without backslash is relative") << "C:x.png"
                                                         << "/opt/tarvo/C:x.png";
    QTest::newRow("subfolder") << "sub/x.png"
                               << "/opt/tarvo/sub/x.png";
    QTest::newRow("bare name") << "light_50pix.png"
                               << "/opt/tarvo/light_50pix.png";
    QTest::newRow("dot slash kept") << "./x.png"
                                    << "/opt/tarvo/./x.png";
    QTest::newRow("empty gives the folder") << ""
                                            << "/opt/tarvo/";
}

void PlatformTest::resolveBesideExe() {
    QFETCH(QString, stored);
    QFETCH(QString, resolved);
    Fixture fx;
    SetExeNameOverride("/opt/tarvo/tarvo-panel");
    QCOMPARE(ResolveBesideExe(stored), resolved);
}

void PlatformTest::reportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Connect Failed"
                            << "Connect Failed.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("digit") << "Asynchronous socket error 111"
                           << "Asynchronous socket error 111.";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("hyphen sorts before") << "a-"
                                         << "a-";
    QTest::newRow("exclamation sorts before") << "Failed!"
                                              << "Failed!";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("full-width exclamation") << QString::fromUtf8("Connect Failed\xEF\xBC\x81")
                                            << QString::fromUtf8("Connect Failed\xEF\xBC\x81.");
    QTest::newRow("quote") << "'x' is not a valid integer value"
                           << "'x' is not a valid integer value.";
    QTest::newRow("ends in quote sorts before") << "Style 'x'"
                                                << "Style 'x'";
    QTest::newRow("empty") << ""
                           << "";
}

void PlatformTest::reportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ReportText(message), shown);
}

void PlatformTest::guardedReportsOnce_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Exception") << 0 << QStringList{"'abc' is not a valid integer value."};
    QTest::newRow("derived Exception") << 1 << QStringList{"Unable to write to /x.INI."};
    QTest::newRow("EAbort is silent") << 2 << QStringList{};
    QTest::newRow("std::exception") << 3 << QStringList{"boom."};
    QTest::newRow("not an exception class") << 4 << QStringList{""};
}

void PlatformTest::guardedReportsOnce() {
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    Fixture fx;
    bool after = false;
    bool escaped = false;
    try {
        Guarded([&] {
            switch (kind) {
                case 0:
                    throw EConvertError("'abc' is not a valid integer value");
                case 1:
                    throw EIniFileException("Unable to write to /x.INI");
                case 2:
                    throw EAbort("");
                case 3:
                    throw std::runtime_error("boom");
                default:
                    throw 42;
            }
        });
        after = true;
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QVERIFY(after);
    QCOMPARE(fx.reports, expected);
}

void PlatformTest::guardedWithoutErrorReportsNothing() {
    Fixture fx;
    int runs = 0;
    Guarded([&] { ++runs; });
    Guarded(std::function<void()>());
    QCOMPARE(runs, 1);
    QVERIFY(fx.reports.isEmpty());
}

void PlatformTest::raisingReporterDoesNotEscape() {
    const ErrorReporter previous = SetErrorReporter([](const QString&) { throw std::runtime_error("box"); });
    bool escaped = false;
    try {
        Guarded([] { throw Exception("x"); });
    } catch (...) {
        escaped = true;
    }
    SetErrorReporter(previous);
    QVERIFY(!escaped);
}

void PlatformTest::setErrorReporterReturnsPrevious() {
    QStringList first;
    QStringList second;
    const ErrorReporter original = SetErrorReporter([&](const QString& t) { first.append(t); });
    const ErrorReporter returned = SetErrorReporter([&](const QString& t) { second.append(t); });
    Guarded([] { throw Exception("one"); });
    returned("direct");
    SetErrorReporter(original);
    QCOMPARE(second, QStringList{"one."});
    QCOMPARE(first, QStringList{"direct"});
}

void PlatformTest::defaultReporterWritesToStderr() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--default-report"});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Whole, also past a NUL in a quoted value.
    QCOMPARE(child.readAllStandardError(),
             QByteArray("Connect Failed.\n'1\0 2' is not a valid integer value.\n", 53));
}

void PlatformTest::raisingTickKeepsTimerRunning() {
    Fixture fx;
    TTimer timer(nullptr, 10, true);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        throw EConvertError("'' is not a valid integer value");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
    QVERIFY(timer.Enabled());
    QCOMPARE(fx.reports.size(), ticks);
    QCOMPARE(fx.reports.first(), QString("'' is not a valid integer value."));
}

// Enabling a running timer keeps its phase: it still ticks no later than a timer of the same
// interval started just after it (timers fall due in the order of their due times, however late the
// event loop gets to them); a restart would put its tick after that timer's.
void PlatformTest::enablingRunningTimerKeepsItsPhase() {
    const int interval = 1000;
    TTimer timer(nullptr, interval, true);
    QTimer same;
    same.setInterval(interval);
    int ticks = 0;
    int ticksWhenSameTicked = -1;
    timer.OnTimer = [&] { ++ticks; };
    connect(&same, &QTimer::timeout, this, [&] {
        if (ticksWhenSameTicked < 0) ticksWhenSameTicked = ticks;
    });
    same.start();
    QTest::qWait(400);
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    QVERIFY(timer.Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhenSameTicked >= 0, 5000);
    QCOMPARE(ticksWhenSameTicked, 1);
}

void PlatformTest::newIntervalRestartsRunningTimer() {
    QElapsedTimer clock;
    clock.start();
    TTimer timer(nullptr, 600, true);
    qint64 tickedAt = -1;
    timer.OnTimer = [&] {
        if (tickedAt < 0) tickedAt = clock.elapsed();
    };
    QTest::qWait(300);
    const qint64 changedAt = clock.elapsed();
    timer.SetInterval(500);
    QCOMPARE(timer.Interval(), 500);
    QVERIFY(timer.Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(tickedAt >= 0, 5000);
    QVERIFY2(tickedAt >= changedAt + 500 * 95 / 100,
             qPrintable(QString("ticked at %1 ms, interval set at %2 ms").arg(tickedAt).arg(changedAt)));
}

void PlatformTest::disabledTimerDoesNotTick() {
    int ticks = 0;
    TTimer off(nullptr, 5, false);
    off.OnTimer = [&] { ++ticks; };
    TTimer stopped(nullptr, 5, true);
    stopped.OnTimer = [&] { ++ticks; };
    stopped.SetEnabled(false);
    stopped.SetInterval(10);  // a new interval does not start a stopped timer
    QVERIFY(!off.Enabled());
    QVERIFY(!stopped.Enabled());
    QTest::qWait(100);
    QCOMPARE(ticks, 0);
    off.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 5000);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--default-report") == 0) {
        Guarded([] { throw Exception(QString::fromUtf8("Connect Failed")); });
        Guarded([] { StrToInt(QString::fromLatin1("1\0 2", 4)); });
        return 0;
    }
    QCoreApplication app(argc, argv);
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "core_platform.moc"
