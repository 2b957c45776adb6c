// Start-up time: from process start to the main window shown (all eight windows built, a settings
// file holding every key the program knows), against a bare one-button Qt window started the same
// way. Budget: the ratio stays within 3.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "common/SettingsKeys.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "schedule/ui/Form6.h"

namespace {

std::unique_ptr<QTemporaryDir> g_dir;  // a copy of the panel, its icons and a full settings file
QString g_panel;

// Every key, most of them through the program's own writers.
void WriteFullSettings() {
    // Prepare overrides the executable's name before this runs, so that the windows save into the
    // temporary folder and not beside the benchmark.
    CreateForms();
    Form2->Button65Click();  // serial number and channel names
    Form3->Button1Click();   // captions, address, port, titles
    Form6->Button3Click();   // the 1344 schedule keys
    Form6->Button1Click();   // scheduler state
    Form1->AutoConnect1->Click();
    Form1->AutoConnect1->Click();
    Form1->Channel32->Click();
    // The windows go before the remaining keys are written directly, so anything they save on
    // their way out cannot land on top of those keys.
    ReleaseForms();

    using namespace Settings;
    // Without BeginUpdate these keys are written one at a time. That is slow, but it happens
    // before any timing starts.
    TIniFile ini(SettingsPath());
    for (int k = 1; k <= 4; ++k) {
        ini.WriteString(kCameraAliases, CameraAliasKey(k), QStringLiteral("Camera %1").arg(k));
        ini.WriteString(kCameraSerialNumbers, CameraSerialNumberKey(k), QStringLiteral("SN%1").arg(k));
        ini.WriteString(kCameraPasswords, CameraPasswordKey(k), QString());
    }
    for (int k = 1; k <= 6; ++k) {
        ini.WriteString(kControllerList, ControllerNameKey(k), QStringLiteral("Controller%1").arg(k));
        ini.WriteString(kControllerList, ControllerIpKey(k), kDefaultIp);
        ini.WriteString(kControllerList, ControllerPortKey(k), kDefaultPort);
        ini.WriteString(kControllerList, ControllerSerialNumberKey(k), QString());
        ini.WriteString(kControllerList, ControllerTypeKey(k), QStringLiteral("Crane"));
    }
    // This must name an entry written by the loop above; k = 1 gives "Controller1".
    ini.WriteString(kControllerList, kCurrentControllerKey, QStringLiteral("Controller1"));
    for (int n = 1; n <= Link::kChannelCount; ++n) {
        ini.WriteString(kDeviceIcons, OnIconKey(n), kDefaultOnIcon);
        ini.WriteString(kDeviceIcons, OffIconKey(n), kDefaultOffIcon);
    }
}

// Builds the folder the measured panel runs in. False means that there is no usable folder,
// executable or settings file, and main then stops before any benchmark runs.
bool Prepare() {
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid()) return false;
    const QString folder = g_dir->path() + u'/';
    g_panel = folder + QStringLiteral("tarvo-panel");
    if (!QFile::copy(QStringLiteral(TARVO_PANEL_EXE), g_panel)) {
        std::fprintf(stderr, "cannot copy %s\n", TARVO_PANEL_EXE);
        return false;
    }
    for (const char* icon : {"light_50pix.png", "off_light_50pix.png", "alarm.wav"})
        QFile::copy(QStringLiteral(TARVO_RUNTIME_DIR "/") + QLatin1String(icon),
                    folder + QLatin1String(icon));
    // The override is needed only while the settings are written. Both the failure path and the
    // normal one clear it again, since the measured panel is a separate process started from its
    // own path.
    SetExeNameOverride(g_panel);
    try {
        WriteFullSettings();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the settings file: %s\n", e.what());
        SetExeNameOverride(QString());
        return false;
    }
    SetExeNameOverride(QString());
    return true;
}

// Milliseconds from the process's start to its "shown" report; negative when it failed.
double TimeToShown(const QString& program) {
    // The child gets the whole system environment plus three variables. TARVO_EXIT_WHEN_SHOWN
    // makes the bare window print "shown" and quit from its event loop, which is the report
    // awaited here.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TARVO_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    env.insert(QStringLiteral("TARVO_NO_ERROR_BOX"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    // Output is gathered across reads because the word may arrive in pieces. The wait ends without
    // it when the child exits or stays silent for 30 s.
    QByteArray out;
    while (!out.contains("shown") && p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
    // Taken before waiting for the exit, so the child's shutdown is not counted.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    p.waitForFinished(30000);
    return out.contains("shown") && p.exitCode() == 0 ? ms : -1.0;
}

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper of the two
// middle values: with 10 samples, index 5, the sixth smallest. No samples give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The two programs are started in turn within each iteration, so a slow spell of the machine tends
// to touch both series. The benchmark's own time covers both launches together; the figures to
// read are the counters, for example 300 ms against 120 ms gives a ratio of 2.5.
void BM_StartupToShownVsBareWindow(benchmark::State& state) {
    std::vector<double> panel, bare;
    for (auto _ : state) {
        const double b = TimeToShown(QStringLiteral(TARVO_BARE_EXE));
        const double p = TimeToShown(g_panel);
        if (b < 0 || p < 0) {
            state.SkipWithError("a program did not report its window shown");
            return;
        }
        bare.push_back(b);
        panel.push_back(p);
    }
    const double panelMs = Median(panel);
    const double bareMs = Median(bare);
    state.counters["panel_ms"] = panelMs;
    state.counters["bare_ms"] = bareMs;
    // A median of 0 would mean no bare samples; the ratio is then reported as 0 and not divided.
    state.counters["ratio"] = bareMs > 0 ? panelMs / bareMs : 0.0;
}
BENCHMARK(BM_StartupToShownVsBareWindow)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the QApplication is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!Prepare()) {
        std::fprintf(stderr, "could not prepare the panel's folder and settings file\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the folder while the QApplication still exists; left to the global's destructor,
    // this would happen after main has returned.
    g_dir.reset();
    return 0;
}
