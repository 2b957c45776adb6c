// The timer window: building it with the load of a full settings file, against a bare window
// with one button, and the Save of all 1344 schedule keys.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "schedule/ui/Form6.h"

namespace {

QTemporaryDir* g_dir = nullptr;

void FreshSettings() { QFile::remove(SettingsPath()); }

// Fills every control with a value of its own, so that a Save rewrites every key.
void Fill(TForm6& form, int variant) {
    for (int i = 1; i <= kScheduleCheckBoxes; ++i)
        form.CheckBox[size_t(i)]->setChecked((i + variant) % 2 == 0);
    for (int i = 1; i <= kScheduleComboBoxes; ++i)
        form.ComboBox[size_t(i)]->setEditText(QString::number((i + variant) % 60).rightJustified(2, u'0'));
}

QWidget* BareWindow() {
    auto* window = new QWidget;
    window->resize(1015, 605);
    auto* button = new QPushButton(QStringLiteral("OK"), window);
    button->setGeometry(10, 10, 75, 25);
    window->show();
    return window;
}

void BM_BareWindowWithOneButton(benchmark::State& state) {
    for (auto _ : state) {
        QWidget* window = BareWindow();
        QApplication::processEvents();
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowWithOneButton)->Unit(benchmark::kMillisecond);

// Builds the timer window (and lets its posted events run) once per iteration.
void BuildTimerWindows(benchmark::State& state) {
    for (auto _ : state) {
        auto* form = new TForm6;
        QApplication::processEvents();
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
}

void BM_BuildTimerWindowWithoutSettings(benchmark::State& state) {
    FreshSettings();
    BuildTimerWindows(state);
}
BENCHMARK(BM_BuildTimerWindowWithoutSettings)->Unit(benchmark::kMillisecond);

// What start-up pays for the timer window: construction and the load; it stays hidden.
void BM_BuildTimerWindowWithLoad(benchmark::State& state) {
    FreshSettings();
    {
        TForm6 form;
        Fill(form, 1);
        form.Button3Click();  // a settings file holding every schedule key
    }
    BuildTimerWindows(state);
}
BENCHMARK(BM_BuildTimerWindowWithLoad)->Unit(benchmark::kMillisecond);

void BM_BuildAndShowTimerWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto* form = new TForm6;
        form->show();
        QApplication::processEvents();
        state.PauseTiming();
        delete form;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndShowTimerWindow)->Unit(benchmark::kMillisecond);

// Save with every value changed, into a file that already holds all keys.
void BM_SaveAllKeys(benchmark::State& state) {
    FreshSettings();
    TForm6 form;
    int variant = 0;
    Fill(form, variant);
    form.Button3Click();
    for (auto _ : state) {
        state.PauseTiming();
        Fill(form, ++variant);
        state.ResumeTiming();
        form.Button3Click();
    }
}
BENCHMARK(BM_SaveAllKeys)->Unit(benchmark::kMillisecond);

// The first Save, when no settings file exists yet.
void BM_SaveAllKeysIntoNoFile(benchmark::State& state) {
    TForm6 form;
    Fill(form, 3);
    for (auto _ : state) {
        state.PauseTiming();
        FreshSettings();
        state.ResumeTiming();
        form.Button3Click();
    }
}
BENCHMARK(BM_SaveAllKeysIntoNoFile)->Unit(benchmark::kMillisecond);

// Start-up as a user sees it: a process that shows a bare window, against one that also builds
// the timer window and loads a settings file holding every schedule key. The ratio is the budget.
double RunChild(const QString& mode) {
    QElapsedTimer t;
    t.start();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, g_dir->path()});
    child.waitForFinished(60000);
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_StartupBareWindow(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(RunChild(QStringLiteral("--child-bare")));
}
BENCHMARK(BM_StartupBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartupBareWindowAndTimerWindow(benchmark::State& state) {
    {
        FreshSettings();
        TForm6 form;
        Fill(form, 2);
        form.Button3Click();
    }
    for (auto _ : state) state.SetIterationTime(RunChild(QStringLiteral("--child-timer")));
}
BENCHMARK(BM_StartupBareWindowAndTimerWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int ChildMain(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    SetExeNameOverride(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/tarvo-panel"));
    if (mode == QLatin1String("--child-timer")) new TForm6;
    BareWindow();
    // Shown and painted once: start-up ends here; tearing the windows down is not part of it.
    QTimer::singleShot(0, &app, [] { std::_Exit(0); });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && QByteArray(argv[1]).startsWith("--child-")) return ChildMain(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    SetExeNameOverride(dir.path() + QStringLiteral("/tarvo-panel"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
