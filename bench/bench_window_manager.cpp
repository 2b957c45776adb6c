// The windows' first showing under a window manager that answers the frame request (openbox)
// and one that never does (fluxbox), on a display of the benchmark's own: the main window's
// start-up (all windows built, the main window shown and on screen) and the first opening of
// "Window Config". Goal: fluxbox's times within 10% of openbox's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/ui/Windows.h"
#include "dialogs/Form3.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "support/Fixture.h"
#include "support/Xvfb.h"

namespace {

QByteArray g_display;

bool Use(TWindowManager manager) {
    StopWindowManagers(g_display);
    return StartWindowManager(manager, g_display);
}

// Milliseconds from the call to show to the window on screen.
double ShownAfter(QWidget* w, const std::function<void()>& show) {
    QElapsedTimer clock;
    clock.start();
    show();
    if (!QTest::qWaitForWindowExposed(w)) return -1.0;
    return double(clock.nsecsElapsed()) / 1e6;
}

void Measure(benchmark::State& state, bool opening) {
    const auto manager = TWindowManager(state.range(0));
    if (!Use(manager)) {
        state.SkipWithError("the window manager did not start");
        return;
    }
    state.SetLabel(WindowManagerName(manager));
    const Fixture fx;
    if (!fx.Ok() || !fx.WriteSettings("[NetWork_Config]\nIP=127.0.0.1\nPort=1\n")) {
        state.SkipWithError("no settings folder");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        double ms = 0;
        if (opening) {
            CreateForms();
            Form1->show();
            if (QTest::qWaitForWindowExposed(Form1))
                ms = ShownAfter(Form3, [] { ShowWindow(TWindow::Form3); });
            else
                ms = -1.0;
        } else {
            QElapsedTimer clock;
            clock.start();
            CreateForms();
            Form1->show();
            ms = QTest::qWaitForWindowExposed(Form1) ? double(clock.nsecsElapsed()) / 1e6 : -1.0;
        }
        ReleaseForms();
        QCoreApplication::processEvents();
        if (ms < 0) {
            state.SkipWithError("a window did not come on screen");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    state.counters["ms"] = total / double(state.iterations());
}

void BM_StartUp(benchmark::State& state) { Measure(state, false); }
void BM_FirstOpening(benchmark::State& state) { Measure(state, true); }

// Both measures alike: under each of the two window managers, ten windows, each timed on its own.
void UnderEachManager(benchmark::internal::Benchmark* b) {
    b->Arg(int(TWindowManager::Openbox))
        ->Arg(int(TWindowManager::Fluxbox))
        ->Iterations(10)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_StartUp)->Apply(UnderEachManager);
BENCHMARK(BM_FirstOpening)->Apply(UnderEachManager);

}  // namespace

int main(int argc, char** argv) {
    g_display = StartXvfb();
    if (g_display.isEmpty()) {
        std::fprintf(stderr, "needs Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", g_display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    StopXvfb();
    return 0;
}
