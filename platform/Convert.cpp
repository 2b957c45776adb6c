/*
 * Strict text conversions that accept a text only when the whole of it fits the grammar. Two
 * hidden parsers scan left to right with one index and report failure by returning false; the
 * public functions turn that into EConvertError with the quoted text. No state is kept between
 * calls, but the boolean conversion depends on the default QLocale.
 */
#include "platform/Convert.h"

#include <QLocale>
#include <cstdint>

#include "platform/Exceptions.h"
#include "platform/QuotedText.h"

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Parses the integer grammar; false when the text is not a whole number within 32 bits.
bool TryStrToInt(const QString& text, int& result) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // A sign may precede the prefix, so "-$10" gives -16.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Rejects a text with no digits, such as "", "-" or "0x".
    if (i >= n) return false;
    // One past the largest magnitude keeps -2147483648 in range.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const int d = base == 16 ? HexDigit(text[i].unicode())
                                 : (text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1);
        // Trailing blanks fail here too, unlike in IsDecimalNumber: "12 " is rejected.
        if (d < 0) return false;
        value = value * base + d;
        // Checked after each digit, so value is at most 2^31 before the next multiplication and
        // the 64-bit sum cannot overflow. Hexadecimal has the same signed limit: "$FFFFFFFF" is
        // rejected, not read as -1.
        if (value > limit) return false;
    }
    result = static_cast<int>(negative ? -value : value);
    return true;
}

// A decimal number: optional blanks around it, optional sign, digits with an optional fraction
// after the locale's decimal separator, optional exponent. Whether it is zero is read from its
// digits, so no value is too large or too small to tell.
bool IsDecimalNumber(const QString& text, bool* nonzero) {
    const QString separator = QLocale().decimalPoint();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    while (i < n && text[i] == u' ') ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    int digits = 0;
    bool anyNonzero = false;
    auto mantissaDigits = [&] {
        for (; isDigit(i); ++i, ++digits) anyNonzero = anyNonzero || text[i] != u'0';
    };
    mantissaDigits();
    // With a comma as the separator, "0,5" is accepted and "0.5" is not.
    if (!separator.isEmpty() && QStringView(text).sliced(i).startsWith(separator)) {
        i += separator.size();
        mantissaDigits();
    }
    // Counts digits on both sides of the separator: "5." and ".5" pass, a lone separator does not.
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        // Exponent digits leave anyNonzero alone: "0e5" is zero, "1e-999" is not.
        if (!isDigit(i)) return false;
        while (isDigit(i)) ++i;
    }
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return false;
    *nonzero = anyNonzero;
    return true;
}

}  // namespace

int StrToInt(const QString& text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Quoted(text)));
    return value;
}

bool StrToBool(const QString& text) {
    bool nonzero = false;
    if (IsDecimalNumber(text, &nonzero)) return nonzero;
    // The words must match whole, so " True" with a leading blank raises.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(Quoted(text)));
}

QString Trim(const QString& text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= u' ') ++b;
    while (e > b && text[e - 1].unicode() <= u' ') --e;
    // For a text of blanks alone b has reached e, which gives an empty result.
    return text.mid(b, e - b);
}
