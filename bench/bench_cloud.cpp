// How long a cloud command holds the window's thread when the service takes the connection and
// never answers, with the program's own limits (3 s to connect, 5 s in all): a blocking request
// (as the window made it before) against one handed to the request thread and a timer's round trip
// on the window's thread after it. And the memory the process holds over 100 switch commands whose
// answers are 200 with a 10 MB body.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "link/Cloud.h"
#include "platform/HttpGet.h"
#include "support/FakeCloud.h"
#include "support/ProcessFigure.h"

namespace {

// A listener that never accepts: the system completes the connections and takes the requests,
// and no answer ever comes.
class SilentService {
public:
    SilentService() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd_, 64) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~SilentService() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentService(const SilentService&) = delete;
    SilentService& operator=(const SilentService&) = delete;
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_) + Link::kCloudPath; }
    bool Ok() const { return port_ != 0; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

const QString kQuery = QStringLiteral("deviceCode=SN42&command=RELAY-SET-2,5,1");

void BM_BlockingRequest(benchmark::State& state) {
    SilentService service;
    if (!service.Ok()) state.SkipWithError("no loopback listener");
    for (auto _ : state) {
        THttpResult r = HttpGet(service.Url(), kQuery);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_BlockingRequest)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueuedRequestAndRoundTrip(benchmark::State& state) {
    SilentService service;
    if (!service.Ok()) state.SkipWithError("no loopback listener");
    auto client = std::make_unique<THttpClient>();
    for (auto _ : state) {
        client->Get(service.Url(), kQuery, [](const THttpResult&) {});
        bool fired = false;
        QTimer::singleShot(0, client.get(), [&fired] { fired = true; });
        while (!fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    client.reset();  // the requests still waiting are abandoned
}
BENCHMARK(BM_QueuedRequestAndRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A switch command as the main window sends it: only the answer's status counts. True when the
// request succeeded.
bool SwitchCommand(THttpClient& client) {
    bool done = false;
    bool ok = false;
    Link::CloudRequest(client, kQuery, THttpBody::StatusOnly,
                       Link::CloudReplace(QStringLiteral("SN42"), Link::OutputKeys(5, 5),
                                          [](int seq) { return Link::RelaySetText(seq, 5, true); }),
                       [&](const THttpResult& r) {
                           done = true;
                           ok = r.Ok();
                       });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return ok;
}

// Resident memory (VmRSS) before the first answer, after 10 and after 100 more; and how many of
// the 100 commands succeeded.
void BM_LongAnswersToSwitchCommands(benchmark::State& state) {
    FakeCloud cloud;
    cloud.SetDefaultReply({200, QByteArray(10'000'000, 'x')});
    Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
    THttpClient client;
    const qint64 startKb = ProcessFigure("status", "VmRSS");
    for (int i = 0; i < 10; ++i) SwitchCommand(client);
    const qint64 warmKb = ProcessFigure("status", "VmRSS");
    int succeeded = 0;
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) succeeded += SwitchCommand(client) ? 1 : 0;
    const qint64 endKb = ProcessFigure("status", "VmRSS");
    state.counters["rss_start_MB"] = double(startKb) / 1024;
    state.counters["rss_after_10_MB"] = double(warmKb) / 1024;
    state.counters["rss_after_110_MB"] = double(endKb) / 1024;
    state.counters["succeeded_of_100"] = succeeded;
}
BENCHMARK(BM_LongAnswersToSwitchCommands)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
