// How long a cloud command holds the window's thread when the service takes the connection and
// never answers, with the program's own limits (3 s to connect, 5 s in all): a blocking request
// (as the window made it before) against one handed to the request thread and a timer's round trip
// on the window's thread after it.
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
