// The settings file under a Save of the 1344 schedule keys: one replacement of the file per Save,
// against the same keys written one at a time, in files with 0, 1,000 and 10,000 further keys.
// Counters: the file's size and the bytes this process wrote per Save (from /proc/self/io).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "schedule/ScheduleFormat.h"

namespace {

// Bytes this process has passed to write() so far.
double BytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toDouble();
    return 0;
}

void WriteSchedule(TIniFile& ini, int round) {
    const QString checked = round % 2 ? QStringLiteral("-1") : QStringLiteral("0");
    const QString time = QString::number(round % 60).rightJustified(2, u'0');
    for (const ScheduleKey& key : ScheduleKeysInOrder())
        ini.WriteString(key.section, key.name, key.checkBox ? checked : time);
}

// A settings file holding the schedule and `extra` keys of other windows.
void Fill(const QString& path, int extra) {
    TIniFile ini(path);
    ini.BeginUpdate();
    for (int k = 0; k < extra; ++k)
        ini.WriteString(QStringLiteral("Other_Config%1").arg(k / 500), QStringLiteral("Other_Key%1").arg(k),
                        QStringLiteral("value of key %1").arg(k));
    WriteSchedule(ini, 0);
    ini.UpdateFile();
}

// As the timer window saves: every key, every value changed, one replacement flushed to the
// disk; the accessor's release included.
void BM_SaveOneReplacement(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Panel.INI"));
    Fill(path, int(state.range(0)));
    int round = 0;
    const double before = BytesWritten();
    for (auto _ : state) {
        TIniFile ini(path);
        ini.BeginUpdate();
        WriteSchedule(ini, ++round);
        ini.UpdateFile();
    }
    const double fileBytes = double(QFileInfo(path).size());
    state.counters["file_bytes"] = fileBytes;
    state.counters["written_per_save"] = (BytesWritten() - before) / double(state.iterations());
    state.counters["written_to_file"] = (BytesWritten() - before) / double(state.iterations()) / fileBytes;
}
BENCHMARK(BM_SaveOneReplacement)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same Save as separate writes, each reaching the file before the next.
void BM_SaveKeyByKey(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Panel.INI"));
    Fill(path, int(state.range(0)));
    int round = 0;
    const double before = BytesWritten();
    for (auto _ : state) {
        TIniFile ini(path);
        WriteSchedule(ini, ++round);
    }
    const double fileBytes = double(QFileInfo(path).size());
    state.counters["file_bytes"] = fileBytes;
    state.counters["written_per_save"] = (BytesWritten() - before) / double(state.iterations());
    state.counters["written_to_file"] = (BytesWritten() - before) / double(state.iterations()) / fileBytes;
}
BENCHMARK(BM_SaveKeyByKey)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The load's 1344 reads of an unchanged file through one accessor.
void BM_LoadSchedule(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Panel.INI"));
    Fill(path, int(state.range(0)));
    for (auto _ : state) {
        const TIniFile ini(path);
        for (const ScheduleKey& key : ScheduleKeysInOrder())
            benchmark::DoNotOptimize(ini.ReadString(key.section, key.name, QString()));
    }
}
BENCHMARK(BM_LoadSchedule)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
