#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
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
    ConnectionLost,  // the connection broke before any of an answer came
    HttpStatus,      // an answer with a status other than 200 (in `status`)
    BodyTooLarge,    // the body went beyond kHttpMaxBodyBytes (THttpBody::Read only)
    BodyCut,         // the connection ended before the headers, or the body they announce, had come
    Failed,          // any other failure
};

// What the caller does with a 200 answer's body.
enum class THttpBody {
    // Decoded and returned; a body larger than kHttpMaxBodyBytes fails the request (BodyTooLarge).
    Read,
    // Only the status counts: a body is read up to kHttpMaxBodyBytes, to see the answer whole, and
    // dropped; of a larger one no more is read, and the request has succeeded.
    StatusOnly,
};

struct THttpResult {
    THttpOutcome outcome = THttpOutcome::Failed;
    long status = 0;  // the HTTP status, when an answer came
    QString body;     // the body of a 200 answer; empty for every other outcome
    bool Ok() const { return outcome == THttpOutcome::Ok; }
};

// No more of a body than this is read: a body to be read that is larger fails the request, so the
// caller gets no truncated answer, and a runaway service cannot exhaust memory.
constexpr qsizetype kHttpMaxBodyBytes = 4 * 1024 * 1024;

// One blocking HTTP GET of url + "?" + params. The params go as they are, but for what a request
// line cannot carry (blanks, control characters, "#", bytes above 127), which is percent-encoded.
// Ends within the total time-out in every case (name lookup and clean-up included). Only a 200
// answer's body is decoded and returned. No proxy is used, whatever the environment says. An
// empty url fails at once with NoHost, without opening libcurl. Interim answers ("100 Continue")
// are no answer: what counts is the answer after them.
THttpResult HttpGet(const QString& url, const QString& params, THttpBody body = THttpBody::Read,
                    const QString& contentType = QStringLiteral("application/x-www-form-urlencoded"));

// The time-outs of every request: connecting (name lookup included) and in total.
constexpr long kHttpConnectTimeoutMs = 3000;
constexpr long kHttpTotalTimeoutMs = 5000;

// Replaces those time-outs for the requests that follow: a test that must wait one out makes it
// short. The program itself never calls it.
void SetHttpTimeouts(long connectMs, long totalMs);

// How a request stands to the requests of the same client that still wait (not yet started), so
// that a backlog never makes requests that newer ones have made pointless. A request names what it
// sets, as bits whose meaning is the caller's (`keys`), within a `scope`, and what it sets them to
// (`value`). A waiting request of the same scope whose keys the new one all sets is dropped: its
// request is never made and its result never delivered. When one of them already asks for the same
// keys and value, and no request that stays behind it sets any of those keys, that one keeps its
// place and the new one is dropped in its favour; otherwise the new one waits at the end. No keys:
// the request drops nothing and is never dropped.
struct THttpReplace {
    QString scope;
    quint64 keys = 0;
    QString value;
};

// Requests made off the calling thread. Every client's requests share one worker thread, which
// makes one request at a time, in the order they were given (but for the requests dropped as
// above), each as HttpGet above. A result comes back as a queued call on the client's thread.
// Destroying the client abandons its requests: those not yet started are never made, and the result
// of the one under way is dropped; nothing waits for it, neither the destruction nor the program's
// end.
class THttpClient : public QObject {
public:
    using Done = std::function<void(const THttpResult&)>;

    explicit THttpClient(QObject* parent = nullptr);
    ~THttpClient() override;
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Queues one GET; `done`, if given, runs with its result on this object's thread, unless a
    // newer request drops it first.
    void Get(const QString& url, const QString& params, Done done = {});
    void Get(const QString& url, const QString& params, THttpBody body, const THttpReplace& replace,
             Done done = {});

    // The params of this client's requests not yet started, in the order they will be made.
    QStringList Waiting() const;

private:
    // Shared with the requests still queued: abandoned when the client goes.
    std::shared_ptr<TPostBox> mailbox_;
};
