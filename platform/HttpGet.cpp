#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QLibrary>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/PostBox.h"

namespace {

// The request headers of the service's reference client; the service may depend on them.
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

std::atomic<long> connectTimeoutMs{kHttpConnectTimeoutMs};
std::atomic<long> totalTimeoutMs{kHttpTotalTimeoutMs};

// libcurl and the many libraries it pulls in are loaded on the first request, not at start-up:
// most runs never use the cloud.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    bool ok = false;
};

template <class F>
bool Resolve(QLibrary& lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(lib.resolve(name));
    return fn != nullptr;
}

Curl LoadCurl() {
    Curl c;
    QLibrary lib(QStringLiteral("curl"), 4);  // libcurl.so.4; stays loaded for the process
    if (!lib.load()) {
        std::fprintf(stderr, "cloud requests unavailable: %s\n", qPrintable(lib.errorString()));
        return c;
    }
    c.ok = Resolve(lib, c.global_init, "curl_global_init") && Resolve(lib, c.easy_init, "curl_easy_init") &&
           Resolve(lib, c.easy_cleanup, "curl_easy_cleanup") &&
           Resolve(lib, c.easy_setopt, "curl_easy_setopt") &&
           Resolve(lib, c.easy_perform, "curl_easy_perform") &&
           Resolve(lib, c.easy_getinfo, "curl_easy_getinfo") &&
           Resolve(lib, c.slist_append, "curl_slist_append") &&
           Resolve(lib, c.slist_free_all, "curl_slist_free_all");
    if (!c.ok) {
        std::fprintf(stderr, "cloud requests unavailable: %s\n", qPrintable(lib.errorString()));
        return c;
    }
    c.ok = c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!c.ok) std::fprintf(stderr, "cloud requests unavailable: libcurl did not initialise\n");
    return c;
}

// Loaded and initialised exactly once, even with concurrent callers; null when unavailable.
const Curl* CurlOnce() {
    static const Curl curl = LoadCurl();
    return curl.ok ? &curl : nullptr;
}

// What has come of the answer, as libcurl hands it over.
struct Answer {
    THttpBody use = THttpBody::Read;
    long status = 0;            // of the header block under way or last ended
    bool statusLine = false;    // a status line has come
    bool headersEnded = false;  // the final answer's headers have all come
    qint64 announced = -1;      // its Content-Length, -1 when none
    qint64 received = 0;        // body bytes of a 200 answer
    bool overLimit = false;     // the body is larger than kHttpMaxBodyBytes
    QByteArray data;            // the body, for THttpBody::Read
};

// A header line: "HTTP/1.1 200 OK" begins a header block, an empty line ends it. Interim answers
// (1xx) have blocks of their own before the final one.
size_t HeaderLine(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* a = static_cast<Answer*>(userdata);
    const size_t n = size * nmemb;
    const QByteArray line = QByteArray(ptr, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        a->statusLine = true;
        a->status = line.split(' ').value(1).toLong();
        a->announced = -1;
    } else if (line.isEmpty()) {
        if (a->status >= 200) a->headersEnded = true;
        // Nothing of a body announced over the limit is read: its size decides.
        if (a->headersEnded && a->status == 200 && a->announced > kHttpMaxBodyBytes) {
            a->overLimit = true;
            return 0;  // ends the transfer (CURLE_WRITE_ERROR)
        }
    } else if (line.toLower().startsWith("content-length:")) {
        bool ok = false;
        const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
        a->announced = ok && length >= 0 ? length : -1;
    }
    return n;
}

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* a = static_cast<Answer*>(userdata);
    const size_t n = size * nmemb;
    // Only a 200 answer's body counts: another one is read to its end and dropped.
    if (a->status != 200) return n;
    if (a->received + qint64(n) > kHttpMaxBodyBytes) {
        a->overLimit = true;
        return 0;  // ends the transfer (CURLE_WRITE_ERROR)
    }
    a->received += qint64(n);
    if (a->use == THttpBody::Read) a->data.append(ptr, qsizetype(n));
    return n;
}

THttpResult Failure(THttpOutcome outcome, long status = 0) {
    THttpResult r;
    r.outcome = outcome;
    r.status = status;
    return r;
}

// How a transfer ended, from libcurl's code and what came of the answer.
THttpOutcome OutcomeOf(CURLcode code, const Answer& a) {
    if (a.headersEnded && a.status == 200 && a.overLimit)
        return a.use == THttpBody::StatusOnly ? THttpOutcome::Ok : THttpOutcome::BodyTooLarge;
    if (code == CURLE_OPERATION_TIMEDOUT) return THttpOutcome::TimedOut;
    if (a.headersEnded) {
        // An answer other than 200 is that answer, whatever became of its body.
        if (a.status != 200) return THttpOutcome::HttpStatus;
        // A body shorter than announced is cut, whatever libcurl made of it.
        if (a.announced >= 0 && a.received < a.announced) return THttpOutcome::BodyCut;
        if (code == CURLE_OK) return THttpOutcome::Ok;
    }
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return THttpOutcome::CannotConnect;
        case CURLE_COULDNT_RESOLVE_HOST:
            return THttpOutcome::LookupFailed;
        case CURLE_OK:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            // libcurl takes an answer that ends within its headers as whole; it is not.
            return a.statusLine ? THttpOutcome::BodyCut : THttpOutcome::ConnectionLost;
        default:
            return THttpOutcome::Failed;
    }
}

// The body is decoded by the charset the response declares; without one (or with one Qt does not
// know) it is taken as ISO-8859-1, so every byte comes back as one character.
QString DecodeBody(const QByteArray& data, const char* contentType) {
    if (contentType) {
        const QByteArray ct = QByteArray(contentType).toLower();
        const qsizetype at = ct.indexOf("charset=");
        if (at >= 0) {
            QByteArray name = ct.mid(at + 8);
            const qsizetype end = name.indexOf(';');
            if (end >= 0) name.truncate(end);
            name = name.trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid()) return decoder.decode(data);
        }
    }
    return QString::fromLatin1(data);
}

// The parameters as they go on the request line. They travel as 8-bit text: a character outside
// Latin-1 becomes "?". Every byte a request line carries goes as it is ("%", "&", "=" and "?"
// included); only those it cannot carry are percent-encoded: blanks and control characters
// (which would end or break the line), "#" (which would cut the rest off as a fragment) and bytes
// above 127.
QByteArray RequestLineText(const QString& params) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = params.toLatin1();
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F || b == '#') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

struct EasyHandle {
    explicit EasyHandle(const Curl& api) : curl(api), h(api.easy_init()) {}
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    ~EasyHandle() {
        if (h) curl.easy_cleanup(h);
        curl.slist_free_all(headers);
    }
    const Curl& curl;
    CURL* h;
    curl_slist* headers = nullptr;
};

}  // namespace

void SetHttpTimeouts(long connectMs, long totalMs) {
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

THttpResult HttpGet(const QString& url, const QString& params, THttpBody body, const QString& contentType) {
    if (url.isEmpty()) return Failure(THttpOutcome::NoHost);
    const Curl* api = CurlOnce();
    if (!api) return Failure(THttpOutcome::Unavailable);
    const Curl& c = *api;

    const QByteArray requestUrl = url.toLatin1() + '?' + RequestLineText(params);
    const QByteArray contentTypeHeader = "Content-Type: " + contentType.toLatin1();

    EasyHandle easy(c);
    if (!easy.h) return Failure(THttpOutcome::Failed);
    easy.headers = c.slist_append(easy.headers, contentTypeHeader.constData());
    easy.headers = c.slist_append(easy.headers, kAcceptHeader);
    if (!easy.headers) return Failure(THttpOutcome::Failed);

    CURL* h = easy.h;
    Answer answer;
    answer.use = body;
    c.easy_setopt(h, CURLOPT_URL, requestUrl.constData());
    c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
    c.easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    c.easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
    c.easy_setopt(h, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
    // Time-outs must not use signals: other threads of the process must not see them.
    c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running at the time-out is left to finish on its own thread: waiting
    // for it at clean-up would outlast the time-out by as long as a silent name server holds it.
    c.easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    // The service is reached directly, whatever proxy the environment names.
    c.easy_setopt(h, CURLOPT_PROXY, "");
    c.easy_setopt(h, CURLOPT_NOPROXY, "*");
    c.easy_setopt(h, CURLOPT_HEADERFUNCTION, &HeaderLine);
    c.easy_setopt(h, CURLOPT_HEADERDATA, &answer);
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    c.easy_setopt(h, CURLOPT_WRITEDATA, &answer);

    const CURLcode code = c.easy_perform(h);
    const long status = answer.headersEnded ? answer.status : 0;
    const THttpOutcome outcome = OutcomeOf(code, answer);
    if (outcome != THttpOutcome::Ok) return Failure(outcome, status);
    THttpResult r;
    r.outcome = THttpOutcome::Ok;
    r.status = status;
    if (body == THttpBody::Read) {
        char* responseType = nullptr;
        c.easy_getinfo(h, CURLINFO_CONTENT_TYPE, &responseType);
        r.body = DecodeBody(answer.data, responseType);
    }
    return r;
}

// --- Requests off the calling thread ---

namespace {

struct Job {
    std::shared_ptr<TPostBox> mailbox;
    QString url;
    QString params;
    THttpBody body = THttpBody::Read;
    THttpReplace replace;
    THttpClient::Done done;
};

// Posts the result to the client's thread while the client lives.
void Deliver(const Job& job, const THttpResult& result) {
    if (job.done) job.mailbox->Post([done = job.done, result] { done(result); });
}

// The one worker thread and its queue. Both are made on first use and never destroyed: the thread
// is detached, and may still be inside libcurl when the program ends, so nothing it touches may
// be taken down by the static destructors.
class Worker {
public:
    static Worker& Instance() {
        static Worker* const worker = new Worker;
        return *worker;
    }

    // False when no thread could be had.
    bool Add(Job job) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!started_) {
            try {
                std::thread([this] { Run(); }).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started_ = true;
        }
        if (Supersede(job)) jobs_.push_back(std::move(job));
        wake_.notify_one();
        return true;
    }

    QStringList Waiting(const std::shared_ptr<TPostBox>& mailbox) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        QStringList params;
        for (const Job& job : jobs_)
            if (job.mailbox == mailbox) params << job.params;
        return params;
    }

private:
    // Drops the waiting requests that `job` makes pointless (THttpReplace); false when `job` itself
    // is pointless: a waiting one asks the same and keeps its place.
    bool Supersede(const Job& job) {
        const THttpReplace& r = job.replace;
        if (r.keys == 0) return true;
        const auto related = [&](const Job& w) {
            return w.mailbox == job.mailbox && w.replace.keys != 0 && w.replace.scope == r.scope;
        };
        const auto covered = [&](const Job& w) { return related(w) && (w.replace.keys & ~r.keys) == 0; };
        auto twin = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& w) {
            return covered(w) && w.replace.keys == r.keys && w.replace.value == r.value;
        });
        // A request behind the twin that stays and sets any of the same keys would undo the new one.
        if (twin != jobs_.end() && std::any_of(twin + 1, jobs_.end(), [&](const Job& w) {
                return related(w) && !covered(w) && (w.replace.keys & r.keys) != 0;
            }))
            twin = jobs_.end();
        const bool keepTwin = twin != jobs_.end();
        std::deque<Job> stay;
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
            if (it == twin || !covered(*it)) stay.push_back(std::move(*it));
        jobs_ = std::move(stay);
        return !keepTwin;
    }

    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            if (!job.mailbox->Open()) continue;  // its client is gone: never made
            Deliver(job, HttpGet(job.url, job.params, job.body));
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool started_ = false;
};

}  // namespace

THttpClient::THttpClient(QObject* parent) : QObject(parent), mailbox_(std::make_shared<TPostBox>(this)) {}

THttpClient::~THttpClient() { mailbox_->Abandon(); }

void THttpClient::Get(const QString& url, const QString& params, Done done) {
    Get(url, params, THttpBody::Read, THttpReplace(), std::move(done));
}

void THttpClient::Get(const QString& url, const QString& params, THttpBody body, const THttpReplace& replace,
                      Done done) {
    Job job{mailbox_, url, params, body, replace, std::move(done)};
    if (!Worker::Instance().Add(job)) Deliver(job, Failure(THttpOutcome::Failed));
}

QStringList THttpClient::Waiting() const { return Worker::Instance().Waiting(mailbox_); }
