#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TPostBox;

// How a GET ended.
enum class THttpOutcome {
    Ok,              // a 200 answer, whole
    NoHost,          // no endpoint given: nothing was sent
    Unavailable,     // libcurl could not be opened: nothing was sent
    TimedOut,        // no connection or no whole answer within the time-outs
    CannotConnect,   // the connection was refused, or the host or network unreachable
    LookupFailed,    // the host name was not found
    ConnectionLost,  // the connection broke before an answer came
    HttpStatus,      // an answer with a status other than 200 (in `status`)
    BodyTooLarge,    // the body went beyond kHttpMaxBodyBytes
    BodyCut,         // the connection ended before the whole body had come
    Failed,          // any other failure
};

struct THttpResult {
    THttpOutcome outcome = THttpOutcome::Failed;
    long status = 0;  // the HTTP status, when an answer came
    QString body;     // the body of a 200 answer; empty for every other outcome
    bool Ok() const { return outcome == THttpOutcome::Ok; }
};

// A body larger than this fails the request: the caller gets no truncated answer, and a runaway
// service cannot exhaust memory.
constexpr qsizetype kHttpMaxBodyBytes = 4 * 1024 * 1024;

// One blocking HTTP GET of url + "?" + params. The params go as they are, but for what a request
// line cannot carry (blanks, control characters, "#", bytes above 127), which is percent-encoded.
// Ends within the total time-out in every case (name lookup and clean-up included). Only a 200
// answer's body is decoded and returned. No proxy is used, whatever the environment says. An
// empty url fails at once with NoHost, without opening libcurl.
THttpResult HttpGet(const QString& url, const QString& params,
                    const QString& contentType = QStringLiteral("application/x-www-form-urlencoded"));

// The time-outs of every request: connecting (name lookup included) and in total.
constexpr long kHttpConnectTimeoutMs = 3000;
constexpr long kHttpTotalTimeoutMs = 5000;

// Replaces those time-outs for the requests that follow: a test that must wait one out makes it
// short. The program itself never calls it.
void SetHttpTimeouts(long connectMs, long totalMs);

// Requests made off the calling thread. Every client's requests share one worker thread, which
// makes one request at a time, in the order they were given, each as HttpGet above. A result comes
// back as a queued call on the client's thread. Destroying the client abandons its requests: those
// not yet started are never made, and the result of the one under way is dropped; nothing waits
// for it, neither the destruction nor the program's end.
class THttpClient : public QObject {
public:
    using Done = std::function<void(const THttpResult&)>;

    explicit THttpClient(QObject* parent = nullptr);
    ~THttpClient() override;
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Queues one GET; `done`, if given, runs with its result on this object's thread.
    void Get(const QString& url, const QString& params, Done done = {});

private:
    // Shared with the requests still queued: abandoned when the client goes.
    std::shared_ptr<TPostBox> mailbox_;
};
