#include "platform/QuotedText.h"

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Right-to-left letters and the explicit direction marks (numbers of Arabic script only order
// themselves).
bool SetsDirection(char32_t c) {
    switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            return false;
    }
}

// Where a line ends: the line and paragraph separators, and the controls that a text layout or a
// terminal takes for one.
bool IsLineBreak(QChar c) {
    switch (c.unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x1C:
        case 0x1D:
        case 0x1E:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString DirectionIsolated(const QString& text) {
    bool needed = false;
    for (char32_t c : QStringView(text).toUcs4())
        if (SetsDirection(c)) {
            needed = true;
            break;
        }
    if (!needed) return text;
    QString out;
    out.reserve(text.size() + 2);
    bool isolated = false;  // within an isolate of this function's
    int open = 0;           // isolates the text opened itself within it
    for (QChar c : text) {
        const auto d = c.direction();
        if (d == QChar::DirB) {
            // A paragraph's end ends every isolate and embedding: the next line is set apart anew.
            if (isolated) out += QString(open + 1, QChar(kPopDirectionalIsolate));
            out += c;
            isolated = false;
            open = 0;
            continue;
        }
        if (!isolated) {
            out += QChar(kFirstStrongIsolate);
            isolated = true;
        }
        if (d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI) ++open;
        if (d == QChar::DirPDI) {
            // One that closes none of the text's own would close the outer isolate.
            if (open == 0) {
                out += QChar(QChar::ReplacementCharacter);
                continue;
            }
            --open;
        }
        out += c;
    }
    // Embeddings and overrides left open end at the isolate's end; the isolates need their own.
    if (isolated) out += QString(open + 1, QChar(kPopDirectionalIsolate));
    return out;
}

QString Quoted(const QString& value) {
    // The end of the last line kept.
    qsizetype end = value.size();
    int lines = 1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (!IsLineBreak(value.at(i))) continue;
        if (++lines > kMaxQuotedLines) {
            end = i;
            break;
        }
        if (value.at(i) == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n') ++i;
    }
    const bool cut = end < value.size() || value.size() > kMaxQuotedCharacters;
    if (cut && end > kMaxQuotedCharacters - 1) {
        end = kMaxQuotedCharacters - 1;
        if (value.at(end - 1).isHighSurrogate()) --end;  // never half a character
    }
    return DirectionIsolated(cut ? value.left(end) + QChar(0x2026) : value);
}
