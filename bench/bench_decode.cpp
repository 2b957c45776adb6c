// Decoding one controller reply, pictures excluded: microseconds, not milliseconds.
#include "link/Cloud.h"
#include "link/Protocol.h"

#include <benchmark/benchmark.h>

namespace {

void BM_DecodeState32(benchmark::State& state)
{
    const QString reply = QStringLiteral("RELAY-STATE-255,170,85,1,129,OK");
    for (auto _ : state) {
        Link::TReadDecode d = Link::DecodeRead(reply);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DecodeState32);

void BM_DecodeInput(benchmark::State& state)
{
    const QString reply = QStringLiteral("RELAY-GET_INPUT-255,254,OK");
    for (auto _ : state) {
        Link::TReadDecode d = Link::DecodeRead(reply);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DecodeInput);

// Both replies of one poll arriving in one read.
void BM_DecodeInputAndState(benchmark::State& state)
{
    const QString reply = QStringLiteral("RELAY-GET_INPUT-255,254,OKRELAY-STATE-255,170,85,1,129,OK");
    for (auto _ : state) {
        Link::TReadDecode d = Link::DecodeRead(reply);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_DecodeInputAndState);

void BM_DecodeCloudState32(benchmark::State& state)
{
    const QString device = QStringLiteral("A1B2C3D4E5F6");
    const QString reply = Link::ExpectedStatePrefix(137, device) + QStringLiteral("170,85,1,129,\"},");
    for (auto _ : state) {
        Link::TCloudState s = Link::DecodeCloudState(reply, 137, device);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DecodeCloudState32);

}  // namespace

BENCHMARK_MAIN();
