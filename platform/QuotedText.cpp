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
    out += QChar(kFirstStrongIsolate);
    int open = 0;  // isolates the text opened itself
    for (QChar c : text) {
        const auto d = c.direction();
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
    out += QString(open + 1, QChar(kPopDirectionalIsolate));
    return out;
}

QString Quoted(const QString& value) {
    QString cut = value;
    if (value.size() > kMaxQuotedCharacters) {
        qsizetype keep = kMaxQuotedCharacters - 1;
        if (value.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
        cut = value.left(keep) + QChar(0x2026);
    }
    return DirectionIsolated(cut);
}
