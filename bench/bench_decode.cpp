// Decoding one controller reply, pictures excluded: microseconds, not milliseconds.
#include <benchmark/benchmark.h>

#include "link/Cloud.h"
#include "link/Protocol.h"

namespace {

void BM_DecodeRead(benchmark::State& state, const char* text) {
    const QString reply = QString::fromLatin1(text);
    // The text is converted once, before the loop, so the timed part holds only the decode and the
    // release of its result.
    for (auto _ : state) {
        Link::TReadDecode d = Link::DecodeRead(reply);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK_CAPTURE(BM_DecodeRead, State32, "RELAY-STATE-255,170,85,1,129,OK");
BENCHMARK_CAPTURE(BM_DecodeRead, Input, "RELAY-GET_INPUT-255,254,OK");
// Both replies of one poll arriving in one read.
BENCHMARK_CAPTURE(BM_DecodeRead, InputAndState, "RELAY-GET_INPUT-255,254,OKRELAY-STATE-255,170,85,1,129,OK");

void BM_DecodeCloudState32(benchmark::State& state) {
    const QString device = QStringLiteral("A1B2C3D4E5F6");
    // The prefix is built from the same 137 and device that the decoder is given below. Change
    // them together, or the benchmark times a reply that does not belong to the request.
    const QString reply = Link::ExpectedStatePrefix(137, device) + QStringLiteral("170,85,1,129,\"},");
    for (auto _ : state) {
        Link::TCloudState s = Link::DecodeCloudState(reply, 137, device);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DecodeCloudState32);

}  // namespace

BENCHMARK_MAIN();
