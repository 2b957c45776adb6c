// The timer switching 32 outputs at a controller that answers each command 1 s after it arrives
// (reading meanwhile) and takes what one read gives it as one command, beside the 3 s poll: the
// timer runs 10 s with every output scheduled OFF, then their switching-on time comes. Measured:
// the time from then until all 32 outputs are ON at the controller, and how many are ON then (at
// most 200 s). The controller stand-in is the benchmark's own, so that the same file
// measures earlier versions of the panel. Run: bench_timer_switching (offscreen by default).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "schedule/ScheduleFormat.h"
#include "schedule/Scheduler.h"
#include "schedule/ui/Form6.h"
#include "support/Fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAnswerMs = 1000;
constexpr qint64 kCapMs = 200000;
constexpr qint64 kOffMs = 10000;  // from "Enable Timer" to the switching-on time

// Accepts one connection; each read is one command, answered 1 s after it arrived.
class SlowController {
public:
    // Port 0 in the address lets the system choose a free port, which getsockname then reads back.
    // If any step fails, port_ stays 0 and no thread is started; the benchmark checks Port() for
    // this.
    SlowController() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || stop_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // The socket is already listening, so a connection made before the thread reaches accept4
        // waits in the queue.
        thread_ = std::thread([this] { Run(); });
    }
    ~SlowController() {
        if (thread_.joinable()) {
            // An eventfd takes an 8-byte integer. Once written it stays readable, because Run
            // never reads it, so the stop is seen whichever poll the thread is in. The join comes
            // before the descriptors are closed, since Run still uses them.
            const quint64 one = 1;
            if (::write(stop_, &one, sizeof one) == sizeof one)
                thread_.join();
            else
                thread_.detach();
        }
        if (listener_ >= 0) ::close(listener_);
        if (stop_ >= 0) ::close(stop_);
    }
    quint16 Port() const { return port_; }
    // Returns a copy made under the lock, because the controller's thread changes the bits while
    // the benchmark's thread asks for them.
    std::bitset<32> Outputs() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return outputs_;
    }
    int Reads() const { return reads_; }

private:
    void Run() {
        // Waits without limit for a connection or the stop, so the destructor can end a controller
        // that nobody connected to.
        pollfd first[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(first, 2, -1) <= 0 || first[1].revents) return;
        const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        // Anchored at the start only. If two commands arrive in one read, just the first one
        // matches and takes effect, and the second is lost.
        static const QRegularExpression set(QStringLiteral("^RELAY-SET-255,(\\d+),([01])"));
        std::deque<std::pair<Clock::time_point, QByteArray>> answers;
        for (;;) {
            int timeout = -1;
            // The cast drops fractions of a millisecond, so 1 is added to avoid waking early and
            // spinning: 5.7 ms left gives a timeout of 6. An overdue answer gives 0, and with no
            // answers the -1 above waits for input alone.
            if (!answers.empty())
                timeout = int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         answers.front().first - Clock::now())
                                                             .count() +
                                                         1));
            pollfd fds[2] = {{conn, POLLIN, 0}, {stop_, POLLIN, 0}};
            // An interrupted poll is simply repeated, with the timeout worked out afresh.
            if (::poll(fds, 2, timeout) < 0) continue;
            if (fds[1].revents) break;
            // Each answer has the same delay, so the queue is in order of due time and checking
            // the front is enough.
            while (!answers.empty() && answers.front().first <= Clock::now()) {
                const QByteArray& text = answers.front().second;
                // MSG_NOSIGNAL turns a connection closed by the panel into an error here; without
                // it SIGPIPE could end the process.
                if (::send(conn, text.constData(), size_t(text.size()), MSG_NOSIGNAL) < 0) break;
                answers.pop_front();
            }
            if (!fds[0].revents) continue;
            char buf[4096];
            const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            ++reads_;
            const QByteArray read(buf, n);
            // The state and input answers are fixed texts: the state answer does not follow
            // outputs_, which only the benchmark reads.
            QByteArray answer = "OK";
            if (read.startsWith("RELAY-STATE-255")) answer = "RELAY-STATE-255,0,0,0,0,OK";
            if (read.startsWith("RELAY-GET_INPUT-255")) answer = "RELAY-GET_INPUT-255,255,OK";
            const QRegularExpressionMatch m = set.match(QString::fromLatin1(read));
            if (m.hasMatch()) {
                const int output = m.captured(1).toInt();
                // Output 1 is bit 0 and output 32 is bit 31. Any other number would make
                // bitset::set throw, so it changes nothing, though the command is still answered.
                if (output >= 1 && output <= 32) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    // The output switches as soon as the command is read; only the answer is
                    // delayed. The measured time therefore does not include the last command's own
                    // answer.
                    outputs_.set(std::size_t(output - 1), m.captured(2) == u"1");
                }
                answer = m.captured().toLatin1() + ",OK";
            }
            // The delay is queued and not slept, so the thread goes on reading and several answers
            // can be pending at once.
            answers.emplace_back(Clock::now() + std::chrono::milliseconds(kAnswerMs), answer);
        }
        ::close(conn);
    }

    int listener_ = -1;
    int stop_ = -1;
    quint16 port_ = 0;
    std::mutex mutex_;
    std::bitset<32> outputs_;
    std::atomic<int> reads_{0};
    std::thread thread_;
};

void BM_TimerSwitches32Outputs(benchmark::State& state) {
    for (auto _ : state) {
        Fixture dir;
        SlowController controller;
        if (!dir.Ok() || controller.Port() == 0) {
            state.SkipWithError("no folder or no stand-in controller");
            return;
        }
        // A Sunday, kOffMs before noon when the timer is enabled.
        QElapsedTimer enabled;
        // Until enabled is started, the schedule's clock stands at 11:59:50. Afterwards it follows
        // real time: 0 ms elapsed is 11:59:50 and 10000 ms is 12:00:00. The function holds a
        // reference to a local variable, so it must be replaced before the iteration ends.
        SetScheduleClock([&enabled] {
            return QDateTime(QDate(2024, 6, 2), QTime(12, 0))
                .addMSecs(enabled.isValid() ? enabled.elapsed() - kOffMs : -kOffMs);
        });
        TForm1* form = CreateForm(Form1);
        form->Timer1->SetEnabled(false);
        TForm6* timer = CreateForm(Form6);
        // Every output gets the same slot, 12:00:00 to 13:00:00 on all seven days. The longest run
        // stops at 12:03:20, well before the switching-off time.
        for (int n = 1; n <= 32; ++n) {
            for (int d = 1; d <= 7; ++d) timer->CheckBox[size_t(WeekDayBox(n, d))]->setChecked(true);
            timer->CheckBox[size_t(SlotEnableBox(n, 1))]->setChecked(true);
            timer->ComboBox[size_t(OnHourBox(n, 1))]->setEditText(QStringLiteral("12"));
            timer->ComboBox[size_t(OffHourBox(n, 1))]->setEditText(QStringLiteral("13"));
            for (int box : {OnMinuteBox(n, 1), OffMinuteBox(n, 1), OnSecondBox(n, 1), OffSecondBox(n, 1)})
                timer->ComboBox[size_t(box)]->setEditText(QStringLiteral("00"));
        }
        form->Channel32->Click();
        form->ClientSocket1->Host = QStringLiteral("127.0.0.1");
        form->ClientSocket1->Port = controller.Port();
        form->N3->Click();
        QElapsedTimer wait;
        wait.start();
        // The socket connects through the event loop, so events have to be processed while
        // waiting.
        while (!form->ClientSocket1->Active() && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        // Started right before the click, so that the timer is enabled with its clock at 11:59:50
        // and the OFF phase has its full length.
        enabled.start();
        timer->Button1->Click();  // Enable Timer
        while (enabled.elapsed() < kOffMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const auto start = Clock::now();
        // The panel runs on this thread and sends only while events are processed; the controller
        // counts on its own. A result below 32 in outputs_on means that the cap ended the wait.
        while (controller.Outputs().count() < 32 && enabled.elapsed() < kOffMs + kCapMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["outputs_on"] = double(controller.Outputs().count());
        state.counters["reads"] = controller.Reads();
        timer->Button2->Click();
        // The global pointers are cleared after each delete so that nothing is left pointing at a
        // destroyed window.
        delete Form6;
        Form6 = nullptr;
        delete Form1;
        Form1 = nullptr;
        // Drops the function that refers to enabled before that variable goes out of scope.
        SetScheduleClock({});
    }
}
// One iteration is fixed because a single run can last 210 s. Manual time leaves out the window
// set-up and the 10 s OFF phase.
BENCHMARK(BM_TimerSwitches32Outputs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
