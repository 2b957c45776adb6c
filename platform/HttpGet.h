#pragma once
#include <QString>

// One blocking HTTP GET of url + "?" + params. The params go as they are, but for what a request
// line cannot carry (blanks, control characters, "#", bytes above 127), which is percent-encoded.
// Returns the response body, or an empty text on any failure or HTTP error status, within the total
// time-out in every case (name lookup and clean-up included), so that an unreachable service cannot
// freeze the caller for long. No proxy is used, whatever the environment says.
QString HttpGet(const QString& url, const QString& params,
                const QString& contentType = QStringLiteral("application/x-www-form-urlencoded"));

// The time-outs of every request: connecting (name lookup included) and in total.
constexpr long kHttpConnectTimeoutMs = 3000;
constexpr long kHttpTotalTimeoutMs = 5000;

// Replaces those time-outs for the requests that follow: a test that must wait one out makes it
// short. The program itself never calls it.
void SetHttpTimeouts(long connectMs, long totalMs);
