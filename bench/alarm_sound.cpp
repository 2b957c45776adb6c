// The input alarm with a large sound: a stand-in controller answers every poll with all 8 inputs in
// alarm while "Alarm Voice" is on and alarm.wav is a 32 MiB sound. Reports, for each poll, the
// longest stall of the event loop and the bytes the process read (all threads, the player's
// loading included); the last poll finds the file written anew. Run: alarm_sound [polls]
// (offscreen by default).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/SettingsKeys.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/ErrorGuard.h"
#include "support/FakeController.h"
#include "support/Fixture.h"
#include "support/ProcessFigure.h"
#include "support/WavHeader.h"

namespace {

constexpr qint64 kSoundBytes = 32 * 1024 * 1024;
constexpr int kPollMs = 1000;  // the panel polls every 3 s; what matters is the work per poll

// A playable WAV of exactly kSoundBytes: 16-bit mono silence.
bool WriteSound(const QString& path) {
    const QByteArray header = WavHeader(kSoundBytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size()) return false;
    return file.write(QByteArray(kSoundBytes - header.size(), '\0')) == kSoundBytes - header.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TARVO_RUNTIME_DIR")) qputenv("TARVO_RUNTIME_DIR", TARVO_RUNTIME_DIR);
    QApplication app(argc, argv);
    const int polls = argc > 1 ? std::max(3, atoi(argv[1])) : 10;
    Fixture dir;
    if (!dir.Ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(dir.Error()));
        return 1;
    }
    if (!WriteSound(dir.Path() + QStringLiteral("alarm.wav"))) {
        std::fprintf(stderr, "cannot write the sound\n");
        return 1;
    }
    FakeController controller;
    dir.WriteSettings("[" + Settings::kNetwork.toLatin1() + "]\n" + Settings::kIpKey.toLatin1() +
                      "=127.0.0.1\n" + Settings::kPortKey.toLatin1() + "=" +
                      QByteArray::number(controller.Port()) + "\n");
    TForm1* form = CreateForm(Form1);
    form->Show();
    form->Timer1->SetEnabled(false);
    form->Timer2->SetEnabled(false);  // the polls' replies come from here, one per period
    form->AlarmVoice1->SetChecked(true);
    form->N3Click();
    if (!controller.WaitForConnection()) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = 0;
    qint64 worst = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - lastProbe);
        lastProbe = now;
    });
    std::vector<qint64> stalls;
    std::vector<qint64> read;
    const QString sound = dir.Path() + QStringLiteral("alarm.wav");
    for (int p = 0; p < polls; ++p) {
        // The last poll finds the file written anew (same bytes, a new modification time).
        if (p == polls - 1 && !WriteSound(sound)) return 1;
        const qint64 before = ProcessFigure("io", "rchar");
        worst = 0;
        lastProbe = clock.elapsed();
        probe.start();
        controller.Send(QStringLiteral("RELAY-GET_INPUT-255,0,OK"));
        QEventLoop period;
        QTimer::singleShot(kPollMs, &period, &QEventLoop::quit);
        period.exec();
        probe.stop();
        stalls.push_back(worst);
        read.push_back(ProcessFigure("io", "rchar") - before);
    }
    std::printf("32 MiB alarm sound, 8 inputs in alarm, %d polls %d ms apart\n", polls, kPollMs);
    std::printf("poll  longest stall (ms)  read (KiB)\n");
    for (int p = 0; p < polls; ++p)
        std::printf("%4d  %18lld  %10lld\n", p + 1, (long long)stalls[std::size_t(p)],
                    (long long)(read[std::size_t(p)] / 1024));
    // The first poll also loads the sound library and starts the player; the last finds a new file.
    const auto unchanged = [&](const std::vector<qint64>& v) {
        return *std::max_element(v.begin() + 1, v.end() - 1);
    };
    std::printf("polls 2-%d (file unchanged): longest stall %lld ms, most read in a poll %lld KiB\n",
                polls - 1, (long long)unchanged(stalls), (long long)(unchanged(read) / 1024));
    std::printf("poll %d (file written anew): longest stall %lld ms, read %lld KiB\n", polls,
                (long long)stalls.back(), (long long)(read.back() / 1024));
    ReleaseForms();
    return 0;
}
