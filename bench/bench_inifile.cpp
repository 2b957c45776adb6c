// The settings file under the schedule's load: a Save writes 1344 keys one at a time, each a
// full read, edit and atomic replacement of a file of some 40 KB.
#include "platform/IniFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Sections = 7;
constexpr int KeysPerSection = 192; // 7 x 192 = 1344

QString Key(int k)
{
    return QStringLiteral("Timer%1_Time").arg(k);
}

void WriteAllKeys(const QString& path, const QString& value)
{
    TIniFile ini(path);
    for (int s = 0; s < Sections; ++s)
        for (int k = 0; k < KeysPerSection; ++k)
            ini.WriteString(QStringLiteral("Time_Config%1").arg(s), Key(k), value);
}

// Every key changes, so every write replaces the file.
void BM_SaveAllKeysChanged(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Panel.INI");
    WriteAllKeys(path, QStringLiteral("00:00:00"));
    int round = 0;
    for (auto _ : state) {
        WriteAllKeys(path, QStringLiteral("%1:00:00").arg(++round % 24, 2, 10, QLatin1Char('0')));
    }
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_SaveAllKeysChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first Save: every key and section is new.
void BM_SaveAllKeysIntoEmptyFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Panel.INI");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        WriteAllKeys(path, QStringLiteral("08:00:00"));
    }
}
BENCHMARK(BM_SaveAllKeysIntoEmptyFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadLastKey(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Panel.INI");
    WriteAllKeys(path, QStringLiteral("08:00:00"));
    TIniFile ini(path);
    const QString section = QStringLiteral("Time_Config%1").arg(Sections - 1);
    const QString key = Key(KeysPerSection - 1);
    for (auto _ : state) benchmark::DoNotOptimize(ini.ReadString(section, key, QString()));
}
BENCHMARK(BM_ReadLastKey)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
