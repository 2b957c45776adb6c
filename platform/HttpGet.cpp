#include "platform/HttpGet.h"

#include <QByteArray>
#include <QStringDecoder>

#include <curl/curl.h>

namespace {

// A body larger than this is treated as a failed request: the caller gets the empty text rather
// than a truncated answer, and a runaway service cannot exhaust memory.
constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

// The request headers of the service's reference client; the service may depend on them.
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

void GlobalInitOnce()
{
    // A function-local static is initialised exactly once, even with concurrent callers.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

struct Body {
    QByteArray data;
    bool overflow = false;
};

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    auto* body = static_cast<Body*>(userdata);
    const size_t n = size * nmemb;
    if (body->data.size() + static_cast<qsizetype>(n) > kMaxBodyBytes) {
        body->overflow = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    body->data.append(ptr, static_cast<qsizetype>(n));
    return n;
}

// The body is decoded by the charset the response declares; without one (or with one Qt does not
// know) it is taken as ISO-8859-1, so every byte comes back as one character.
QString DecodeBody(const QByteArray& data, const char* contentType)
{
    if (contentType) {
        const QByteArray ct = QByteArray(contentType).toLower();
        const qsizetype at = ct.indexOf("charset=");
        if (at >= 0) {
            QByteArray name = ct.mid(at + 8);
            const qsizetype end = name.indexOf(';');
            if (end >= 0)
                name.truncate(end);
            name = name.trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(data);
        }
    }
    return QString::fromLatin1(data);
}

struct EasyHandle {
    CURL* h = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (h)
            curl_easy_cleanup(h);
        curl_slist_free_all(headers);
    }
};

} // namespace

QString HttpGet(const QString& url, const QString& params, const QString& contentType)
{
    GlobalInitOnce();

    // The request travels as 8-bit text: a character outside Latin-1 becomes "?". Nothing is
    // percent-encoded; a URL that cannot go on a request line as it stands (a blank or a control
    // character) is refused by libcurl, which ends as a failed request.
    const QByteArray requestUrl = (url + QLatin1Char('?') + params).toLatin1();
    const QByteArray contentTypeHeader = "Content-Type: " + contentType.toLatin1();

    EasyHandle easy;
    if (!easy.h)
        return QString();
    easy.headers = curl_slist_append(easy.headers, contentTypeHeader.constData());
    easy.headers = curl_slist_append(easy.headers, kAcceptHeader);
    if (!easy.headers)
        return QString();

    Body body;
    CURL* h = easy.h;
    curl_easy_setopt(h, CURLOPT_URL, requestUrl.constData());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kHttpConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kHttpTotalTimeoutMs);
    // Time-outs must not use signals: the caller is a GUI thread among others.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    if (curl_easy_perform(h) != CURLE_OK || body.overflow)
        return QString();
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        return QString();
    char* responseType = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &responseType);
    return DecodeBody(body.data, responseType);
}
