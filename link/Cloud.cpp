/*
 * Turns a command into a request to the cloud service and its outcome into a status text or a
 * decoded relay state. The endpoint comes from one shared configuration, read from the settings
 * file when first needed unless a test override is set. CloudRequest hands the endpoint and query
 * to the caller's client; the result comes back through the callback, where CloudFailureText words
 * a failure. A state reply is decoded only if it names the expected sequence number and device.
 */
#include "link/Cloud.h"

#include "common/SettingsKeys.h"
#include "link/Protocol.h"
#include "platform/HttpGet.h"
#include "platform/IniFile.h"

namespace Link {

namespace {

struct CloudConfig {
    // Tells "not read yet" from "read and empty", so a missing host does not cause the file to be
    // read again for every request.
    bool loaded = false;
    QString host;
    QString urlOverride;
};

CloudConfig& Config() {
    static CloudConfig config;
    return config;
}

}  // namespace

// Counting from 1 gives 254, 255, 1, 2 and so on, never 0; CloudReplace relies on 0 staying free.
int NextCommandSeq(int seq) { return seq == 255 ? 1 : seq + 1; }

int AdvanceCommandSeq(int& seq) {
    seq = NextCommandSeq(seq);
    return seq;
}

QString CloudQuery(const QString& deviceCode, const QString& command) {
    return QStringLiteral("deviceCode=") + deviceCode + QStringLiteral("&command=") + command;
}

// The host must be the bare name or address: scheme, port and path are all added here.
QString CloudUrlForHost(const QString& host) {
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(kCloudPort) + kCloudPath;
}

void LoadCloudConfig() {
    const TIniFile ini(SettingsPath());
    Config().host = ini.ReadString(Settings::kCloud, Settings::kCloudHostKey, QString());
    // Set last, so that a read that raises leaves the flag as it was.
    Config().loaded = true;
}

QString CloudHost() {
    if (!Config().loaded) LoadCloudConfig();
    return Config().host;
}

void SetCloudCommandUrlOverride(const QString& url) { Config().urlOverride = url; }

QString CloudCommandUrl() {
    // The override comes first, so with one set the settings file is not read at all.
    if (!Config().urlOverride.isEmpty()) return Config().urlOverride;
    const QString host = CloudHost();
    return host.isEmpty() ? QString() : CloudUrlForHost(host);
}

void CloudRequest(THttpClient& client, const QString& query, THttpClient::Done done) {
    CloudRequest(client, query, THttpBody::Read, THttpReplace(), std::move(done));
}

void CloudRequest(THttpClient& client, const QString& query, THttpBody body, const THttpReplace& replace,
                  THttpClient::Done done) {
    // Through the queue even without a host, so that results come back in the order given.
    client.Get(CloudCommandUrl(), query, body, replace, std::move(done));
}

quint64 OutputKeys(int first, int last) {
    quint64 keys = 0;
    // The cast comes before the shift because an int is too narrow for the higher outputs. Outputs
    // 9 to 16 give 0xFF00, output 3 alone gives 4, and first above last gives 0. Numbers must lie
    // in 1 to 64.
    for (int n = first; n <= last; ++n) keys |= quint64(1) << (n - 1);
    return keys;
}

// The command function is called here just for its text, so it must not advance the sequence
// counter.
THttpReplace CloudReplace(const QString& deviceCode, quint64 keys,
                          const std::function<QString(int seq)>& command) {
    // 0 is never a sequence number: the text with it stands for the command whatever its number.
    return THttpReplace{deviceCode, keys, CloudQuery(deviceCode, command(0))};
}

namespace {

const QString kFailurePrefix = QStringLiteral("Cloud command failed: ");

QString FailureReason(const THttpResult& result) {
    switch (result.outcome) {
        case THttpOutcome::Ok:
            return QString();
        case THttpOutcome::NoHost:
            return QStringLiteral("no cloud host set");
        case THttpOutcome::Unavailable:
            return QStringLiteral("libcurl missing");
        case THttpOutcome::TimedOut:
            return QStringLiteral("no answer in time");
        case THttpOutcome::CannotConnect:
            return QStringLiteral("cannot connect");
        case THttpOutcome::LookupFailed:
            return QStringLiteral("host not found");
        case THttpOutcome::ConnectionLost:
            return QStringLiteral("connection lost");
        case THttpOutcome::HttpStatus:
            // Padded to at least three digits: 7 becomes "007". The width is a minimum, so 1000
            // would still take four, which is why CloudFailureText filters the range first.
            return QStringLiteral("HTTP %1").arg(result.status, 3, 10, QLatin1Char('0'));
        case THttpOutcome::BodyTooLarge:
            return QStringLiteral("answer too long");
        case THttpOutcome::BodyCut:
            return QStringLiteral("answer cut short");
        case THttpOutcome::Failed:
            break;
    }
    return QStringLiteral("request error");
}

}  // namespace

QString CloudFailureText(const THttpResult& result) {
    if (result.Ok()) return QString();
    // Works on a copy, as the caller's result is const: a status of 1000 is shown as "request
    // error" while the result itself keeps its outcome.
    THttpResult shown = result;
    // A status always has three digits; anything else would not fit the room measured for it.
    if (shown.outcome == THttpOutcome::HttpStatus && (shown.status < 0 || shown.status > 999))
        shown.outcome = THttpOutcome::Failed;
    return kFailurePrefix + FailureReason(shown);
}

bool IsCloudFailureText(const QString& text) { return text.startsWith(kFailurePrefix); }

QStringList CloudFailureTexts() {
    QStringList texts;
    // Every outcome with a fixed failure text has to be listed here, or its width is left out of
    // the measuring. HttpStatus follows separately as 0, 111, 222 up to 999.
    for (THttpOutcome o :
         {THttpOutcome::NoHost, THttpOutcome::Unavailable, THttpOutcome::TimedOut,
          THttpOutcome::CannotConnect, THttpOutcome::LookupFailed, THttpOutcome::ConnectionLost,
          THttpOutcome::BodyTooLarge, THttpOutcome::BodyCut, THttpOutcome::Failed})
        texts << CloudFailureText({o, 0, QString()});
    for (long digit = 0; digit <= 9; ++digit)
        texts << CloudFailureText({THttpOutcome::HttpStatus, digit * 111, QString()});
    return texts;
}

// The comma at the end closes the number, so the result field for sequence 1 cannot match one for
// 12. Spacing and letter case must agree exactly as well.
QString ExpectedStatePrefix(int seq, const QString& deviceCode) {
    const QString n = QString::number(seq);
    return QStringLiteral("{\"message\":\"Command: RELAY-STATE-") + n +
           QStringLiteral(" was sent to device: ") + deviceCode +
           QStringLiteral(" successfully.\",\"result\":\"RELAY-STATE-") + n + QLatin1Char(',');
}

TCloudState DecodeCloudState(const QString& reply, int seq, const QString& deviceCode) {
    TCloudState state;
    const QString prefix = ExpectedStatePrefix(seq, deviceCode);
    // A reply to another command or device ends here, with matched false and nothing to draw.
    if (!reply.startsWith(prefix)) return state;
    state.matched = true;
    // One comma more than on the LAN.
    state.draw = DecodeStateGroups(reply.mid(prefix.size()), 5);
    return state;
}

}  // namespace Link
