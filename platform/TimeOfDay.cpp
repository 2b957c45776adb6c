// Reading a time-of-day text: "H", "H:M" or "H:M:S", each field one or two ASCII digits, blanks
// allowed around the whole text, hours 0-23, minutes and seconds 0-59.
#include "platform/Convert.h"
#include "platform/Exceptions.h"

[[noreturn]] static void NotATime() {
    throw EVariantTypeCastError(
        QStringLiteral("Could not convert variant of type (String) into type (Date)"));
}

int TimeOfDaySeconds(const QString& text) {
    const QString t = text.trimmed();
    int fields[3] = {0, 0, 0};
    int count = 0;
    int digits = 0;
    int value = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == QLatin1Char(':')) {
            if (digits == 0 || count == 3) NotATime();
            fields[count++] = value;
            digits = 0;
            value = 0;
            continue;
        }
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9' || ++digits > 2) NotATime();
        value = value * 10 + (c - u'0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) NotATime();
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}
