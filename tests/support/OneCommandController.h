#pragma once
// A stand-in relay controller that takes what one read gives it as one command, as small embedded
// stacks do, logs each read and answers each one (unless of a kind that never answers). It runs on a
// thread of its own, so that its reads keep their own timing whatever the panel's thread is doing:
// two texts that reach it before it reads show up as one read.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>
#include <bitset>
#include <chrono>
#include <mutex>
#include <thread>

struct ControllerKind {
    int answerMs = 0;          // from a command's arrival to its answer; below 0: never answers
    int readDelayMs = 0;       // from bytes arriving to the read that takes them (latency)
    bool delayedAcks = false;  // its system acknowledges with the answer or after its own timer
    bool busy = false;         // reads nothing from a read until it has answered it (one thread)
};
// A column of a test table.
Q_DECLARE_METATYPE(ControllerKind)

// The kinds the link tests run against, each with a row name.
struct NamedControllerKind {
    const char* name;
    ControllerKind kind;
};
inline constexpr NamedControllerKind kControllerKinds[] = {
    {"prompt", {}},
    {"delayed acknowledgements, answers in 200 ms", {200, 0, true, false}},
    {"answers in 1 s", {1000, 0, false, false}},
    {"answers in 1 s, reading nothing meanwhile", {1000, 0, false, true}},
    {"300 ms before each read", {0, 300, false, false}},
    {"never answers", {-1, 0, false, false}},
};
// Slower than a poll period: the panel's texts pile up behind it.
inline constexpr ControllerKind kAnswersIn2900Ms{2900, 0, false, false};

class OneCommandController {
public:
    explicit OneCommandController(ControllerKind kind = {});
    ~OneCommandController();
    OneCommandController(const OneCommandController&) = delete;
    OneCommandController& operator=(const OneCommandController&) = delete;

    bool Ok() const { return port_ != 0; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    quint16 Port() const { return port_; }

    // Each read, in order, and when its bytes arrived (the system's time of arrival, not the
    // controller's wake-up).
    QStringList Reads() const;
    QList<std::chrono::steady_clock::time_point> ReadTimes() const;
    void ClearReads();
    // Waits, handling this thread's events meanwhile, until `count` reads were taken, or until the
    // reads joined hold `text`; false on time-out.
    bool WaitForReads(int count, int timeoutMs = 10000) const;
    bool WaitForText(const QString& text, int timeoutMs = 10000) const;

    // The outputs that are on: each read switches them by the command it begins with.
    std::bitset<32> Outputs() const;
    // The state reply for these outputs; the controller gives it with its own outputs.
    static QByteArray StateAnswer(std::bitset<32> on);
    // The answer to one read: the reply a controller gives to the command it begins with.
    static QByteArray AnswerTo(const QByteArray& command);
    // The outputs after the command a read begins with (RELAY-SET and RELAY-SET_ALL).
    static std::bitset<32> Apply(std::bitset<32> on, const QByteArray& read);

private:
    void Run();
    void Serve(int conn);

    const ControllerKind kind_;
    int listener_ = -1;
    int stop_ = -1;  // an eventfd that ends the thread
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    QStringList reads_;
    QList<std::chrono::steady_clock::time_point> times_;
    std::bitset<32> outputs_;
    std::thread thread_;
};
