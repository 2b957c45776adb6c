#pragma once
// The cloud command service: the endpoint, the query that carries a command, the command sequence
// number and the decoding of the state reply.
#include <QString>
#include <QStringList>
#include <functional>

#include "link/Protocol.h"
#include "platform/HttpGet.h"

namespace Link {

// Fixed part of the endpoint; the host is an installation setting (Settings::kCloudHostKey).
inline const QString kCloudPath = QStringLiteral("/smarthome.OrvexPlatform/device/v1.0/sendCommand.action");
constexpr int kCloudPort = 8080;

// The sequence number after seq: 255 is followed by 1, any other value by itself plus 1.
int NextCommandSeq(int seq);
// Advances the counter and returns its new value.
int AdvanceCommandSeq(int& seq);

// "deviceCode=" deviceCode "&command=" command, joined unchanged.
QString CloudQuery(const QString& deviceCode, const QString& command);

// "http://" host ":8080" and the path.
QString CloudUrlForHost(const QString& host);

// The settings' cloud host, read from the settings file on first use and kept for the run.
QString CloudHost();
// Reads the cloud host from the settings file now (start-up; tests after changing the file).
void LoadCloudConfig();
// The endpoint of every cloud request; empty while no host is configured.
QString CloudCommandUrl();
// Tests: makes CloudCommandUrl() return the given endpoint (a local stand-in service on a port of
// its own); an empty text returns to the configured host.
void SetCloudCommandUrlOverride(const QString& url);

// One cloud command: a GET of CloudCommandUrl with the query, queued on the client behind the
// requests given before it; `done` gets the result on the client's thread. Without a configured
// host it fails (NoHost) and nothing is sent.
void CloudRequest(THttpClient& client, const QString& query, THttpClient::Done done = {});
// The same, with what becomes of the answer's body and of the commands still waiting (CloudReplace).
void CloudRequest(THttpClient& client, const QString& query, THttpBody body, const THttpReplace& replace,
                  THttpClient::Done done);

// What a command sets, as the keys of the cloud client's replacement rule: output n is bit n-1 (the
// outputs first to last), the relay state read a bit of its own.
quint64 OutputKeys(int first, int last);
constexpr quint64 kStateReadKey = quint64(1) << kChannelCount;
// How a command of the main window stands to those still waiting for the same device code: a newer
// one that sets all that a waiting one sets replaces it, and one that asks the same as a waiting
// one leaves it its place (THttpReplace). `command` gives the command text for a sequence number;
// the number does not make two commands differ.
THttpReplace CloudReplace(const QString& deviceCode, quint64 keys,
                          const std::function<QString(int seq)>& command);

// The link status text of a cloud request that failed: "Cloud command failed: " and why. Empty for
// a request that succeeded.
QString CloudFailureText(const THttpResult& result);
// Whether a link status text is one that CloudFailureText gives.
bool IsCloudFailureText(const QString& text);
// The texts CloudFailureText gives, and for the HTTP status the widest of them: "000" to "999",
// one digit repeated, as wide as any status.
QStringList CloudFailureTexts();

// The beginning a state reply must have to be decoded.
QString ExpectedStatePrefix(int seq, const QString& deviceCode);

struct TCloudState {
    bool matched = false;  // the reply began with the expected prefix
    TRelayDraw draw;       // count 0 when nothing is drawn
};
// Decodes the service's answer to "RELAY-STATE-"seq. Raises EConvertError when a field read is
// not a number; nothing is decided before every field has converted.
TCloudState DecodeCloudState(const QString& reply, int seq, const QString& deviceCode);

}  // namespace Link
