#pragma once
#include <QString>

// One blocking HTTP GET of url + "?" + params (joined unchanged). Returns the response body, or an
// empty text on any failure or HTTP error status. Connect and total time-outs keep an unreachable
// service from freezing the caller for long.
QString HttpGet(const QString& url, const QString& params,
                const QString& contentType = QStringLiteral("application/x-www-form-urlencoded"));

constexpr long kHttpConnectTimeoutMs = 3000;
constexpr long kHttpTotalTimeoutMs = 5000;
