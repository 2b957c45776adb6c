#include "link/Cloud.h"

#include "common/SettingsKeys.h"
#include "link/Protocol.h"
#include "platform/HttpGet.h"
#include "platform/IniFile.h"

namespace Link {

namespace {

struct CloudConfig {
    bool loaded = false;
    QString host;
    QString urlOverride;
};

CloudConfig& Config() {
    static CloudConfig config;
    return config;
}

}  // namespace

int NextCommandSeq(int seq) { return seq == 255 ? 1 : seq + 1; }

int AdvanceCommandSeq(int& seq) {
    seq = NextCommandSeq(seq);
    return seq;
}

QString CloudQuery(const QString& deviceCode, const QString& command) {
    return QStringLiteral("deviceCode=") + deviceCode + QStringLiteral("&command=") + command;
}

QString CloudUrlForHost(const QString& host) {
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(kCloudPort) + kCloudPath;
}

void LoadCloudConfig() {
    const TIniFile ini(SettingsPath());
    Config().host = ini.ReadString(Settings::kCloud, Settings::kCloudHostKey, QString());
    Config().loaded = true;
}

QString CloudHost() {
    if (!Config().loaded) LoadCloudConfig();
    return Config().host;
}

void SetCloudCommandUrlOverride(const QString& url) { Config().urlOverride = url; }

QString CloudCommandUrl() {
    if (!Config().urlOverride.isEmpty()) return Config().urlOverride;
    const QString host = CloudHost();
    return host.isEmpty() ? QString() : CloudUrlForHost(host);
}

QString CloudRequest(const QString& query) {
    const QString url = CloudCommandUrl();
    if (url.isEmpty()) return QString();
    return HttpGet(url, query);
}

QString ExpectedStatePrefix(int seq, const QString& deviceCode) {
    const QString n = QString::number(seq);
    return QStringLiteral("{\"message\":\"Command: RELAY-STATE-") + n +
           QStringLiteral(" was sent to device: ") + deviceCode +
           QStringLiteral(" successfully.\",\"result\":\"RELAY-STATE-") + n + QLatin1Char(',');
}

TCloudState DecodeCloudState(const QString& reply, int seq, const QString& deviceCode) {
    TCloudState state;
    const QString prefix = ExpectedStatePrefix(seq, deviceCode);
    if (!reply.startsWith(prefix)) return state;
    state.matched = true;
    // One comma more than on the LAN.
    state.draw = DecodeStateGroups(reply.mid(prefix.size()), 5);
    return state;
}

}  // namespace Link
