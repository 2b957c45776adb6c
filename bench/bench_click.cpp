// From a click to its command on the wire: TClientSocket::SendText until a stand-in controller
// that answers each read at once has read the command. On an idle link, and right after a poll's
// two texts (the click then waits for their answers). Manual time: only the click's own way.
// "glued": the share of clicks that arrived in one read with another text.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <memory>

#include "platform/ClientSocket.h"
#include "support/OneCommandController.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until done() or 5 s; false on time-out.
template <typename Done>
bool Spin(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

struct Link {
    OneCommandController controller;
    TClientSocket sock;
    QString received;

    bool Open() {
        sock.OnRead = [this] { received += sock.ReceiveText(); };
        sock.Host = controller.Host();
        sock.Port = controller.Port();
        sock.SetActive(true);
        return controller.Ok() && Spin([this] { return sock.Active(); });
    }
};

void BM_ClickToWire(benchmark::State& state, bool afterPoll) {
    Link link;
    if (!link.Open()) {
        state.SkipWithError("no connection to the stand-in controller");
        return;
    }
    const QString click = QStringLiteral("RELAY-SET-255,5,1");
    double glued = 0;
    for (auto _ : state) {
        link.controller.ClearReads();
        link.received.clear();
        if (afterPoll) {
            link.sock.SendText(QStringLiteral("RELAY-GET_INPUT-255"));
            link.sock.SendText(QStringLiteral("RELAY-STATE-255"));
        }
        const auto start = Clock::now();
        link.sock.SendText(click);
        // Until the controller has read the click (alone or not).
        if (!Spin([&] { return link.controller.Reads().join(QString()).endsWith(click); })) {
            state.SkipWithError("the click never arrived");
            return;
        }
        // A click in the same read as another text is lost on a real controller.
        glued += link.controller.Reads().last() != click ? 1 : 0;
        const auto at = link.controller.ReadTimes().last();
        state.SetIterationTime(std::chrono::duration<double>(at - start).count());
        // Every read answered before the next click.
        if (!Spin([&] {
                return link.received.count(QStringLiteral("OK")) == link.controller.Reads().size();
            })) {
            state.SkipWithError("the answer never came");
            return;
        }
    }
    state.counters["glued"] = benchmark::Counter(glued, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_ClickToWire, IdleLink, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ClickToWire, AfterAPoll, true)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
