#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QLibrary>
#include <QStringDecoder>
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

struct Body {
    const Curl* curl = nullptr;
    CURL* handle = nullptr;
    QByteArray data;
    bool overflow = false;
};

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
    auto* body = static_cast<Body*>(userdata);
    const size_t n = size * nmemb;
    // Only a 200 answer's body is kept: another one is read to its end and dropped.
    long status = 0;
    body->curl->easy_getinfo(body->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return n;
    if (body->data.size() + static_cast<qsizetype>(n) > kHttpMaxBodyBytes) {
        body->overflow = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    body->data.append(ptr, static_cast<qsizetype>(n));
    return n;
}

THttpResult Failure(THttpOutcome outcome, long status = 0) {
    THttpResult r;
    r.outcome = outcome;
    r.status = status;
    return r;
}

// Why a transfer failed, once the status of the answer (0 when none came) is known.
THttpOutcome FailureOf(CURLcode code, long status, bool overflow) {
    if (overflow) return THttpOutcome::BodyTooLarge;
    // An answer other than 200 is that answer, whatever became of its body.
    if (status != 0 && status != 200) return THttpOutcome::HttpStatus;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return THttpOutcome::TimedOut;
        case CURLE_COULDNT_CONNECT:
            return THttpOutcome::CannotConnect;
        case CURLE_COULDNT_RESOLVE_HOST:
            return THttpOutcome::LookupFailed;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return status == 200 ? THttpOutcome::BodyCut : THttpOutcome::ConnectionLost;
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

THttpResult HttpGet(const QString& url, const QString& params, const QString& contentType) {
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
    Body body{&c, h, {}, false};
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
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    c.easy_setopt(h, CURLOPT_WRITEDATA, &body);

    const CURLcode code = c.easy_perform(h);
    long status = 0;
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK || body.overflow || status != 200)
        return Failure(FailureOf(code, status, body.overflow), status);
    char* responseType = nullptr;
    c.easy_getinfo(h, CURLINFO_CONTENT_TYPE, &responseType);
    THttpResult r;
    r.outcome = THttpOutcome::Ok;
    r.status = status;
    r.body = DecodeBody(body.data, responseType);
    return r;
}

// --- Requests off the calling thread ---

namespace {

struct Job {
    std::shared_ptr<TPostBox> mailbox;
    QString url;
    QString params;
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
        jobs_.push_back(std::move(job));
        wake_.notify_one();
        return true;
    }

private:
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
            Deliver(job, HttpGet(job.url, job.params));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool started_ = false;
};

}  // namespace

THttpClient::THttpClient(QObject* parent) : QObject(parent), mailbox_(std::make_shared<TPostBox>(this)) {}

THttpClient::~THttpClient() { mailbox_->Abandon(); }

void THttpClient::Get(const QString& url, const QString& params, Done done) {
    Job job{mailbox_, url, params, std::move(done)};
    if (!Worker::Instance().Add(job)) Deliver(job, Failure(THttpOutcome::Failed));
}
