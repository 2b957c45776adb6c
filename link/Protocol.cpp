/*
 * Builds the relay command texts, and cuts, checks and decodes what the controller sends back.
 * Received bytes go through TReplyAssembler::Add, which releases only the front that
 * WholeRepliesLength accepts; DecodeRead then splits that text with SplitReplies and decodes it
 * piece by piece with DecodeReply. Splitting and assembling both find replies through
 * BeginningLength, so they agree on where one starts. The assembler is the only part that keeps
 * state between calls: the held text and two times. The rest works on its arguments alone.
 */
#include "link/Protocol.h"

#include <QStringView>
#include <algorithm>

#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace Link {

namespace {

// The state and input texts stop at the comma before their first field, while the two device texts
// and the test start are complete replies. None of these texts is the front of another, so the
// order in which they are compared does not change which one matches.
const QString kStateBegin = QStringLiteral("RELAY-STATE-255,");
const QString kAckBegin = QStringLiteral("RELAY-SET-255,");
const QString kRelay8 = QStringLiteral("RELAY-SCAN_DEVICE-CHANNEL_8,OK");
const QString kRelay32 = QStringLiteral("RELAY-SCAN_DEVICE-CHANNEL_32,OK");
const QString kTestStart = QStringLiteral("HOST-TEST-START");
const QString kInputBegin = QStringLiteral("RELAY-GET_INPUT-255,");

// The link status texts of the replies.
const QString kStateRead = QStringLiteral("Read Relay State OK!");
const QString kIsRelay8 = QStringLiteral("This is Relay-8 Controller");
const QString kIsRelay32 = QStringLiteral("This is Relay-32 Controller");
const QString kInitialised = QStringLiteral("Initialization completion");
QString AckStatus(int channel, bool on) {
    return QStringLiteral("Relay-%1 %2 OK!").arg(channel).arg(on ? u"ON" : u"OFF");
}

// The acknowledgement "RELAY-SET-255," n ",1,OK" or ",0,OK" (n = 1..32 without leading zeros)
// at the start of text. Returns its length, or 0; channel and on tell which one it was.
qsizetype MatchAck(QStringView text, int& channel, bool& on) {
    if (!text.startsWith(kAckBegin)) return 0;
    qsizetype i = kAckBegin.size();
    int n = 0;
    int digits = 0;
    while (digits < 2 && i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Refuses "0" and "05", so each channel has one spelling, the same one that BeginningTexts
        // lists.
        if (digits == 0 && text[i] == u'0') return 0;
        n = n * 10 + (text[i].unicode() - u'0');
        ++digits;
        ++i;
    }
    // 33 to 99 pass the digit loop and are stopped here. A third digit stays in the tail and fails
    // the comparison there: "321,1,OK" leaves "1,1,OK".
    if (digits == 0 || n > kChannelCount) return 0;
    const QStringView tail = text.mid(i);
    if (tail.startsWith(u",1,OK"))
        on = true;
    else if (tail.startsWith(u",0,OK"))
        on = false;
    else
        return 0;
    channel = n;
    // ",1,OK" and ",0,OK" are both five characters long.
    return i + 5;
}

// Length of the known reply beginning at the start of text, or 0.
qsizetype BeginningLength(QStringView text) {
    // For state and input replies the length covers only the fixed front, not the fields after it;
    // PieceIsWhole judges those.
    if (text.startsWith(kStateBegin)) return kStateBegin.size();
    int channel = 0;
    bool on = false;
    if (const qsizetype n = MatchAck(text, channel, on)) return n;
    if (text.startsWith(kRelay8)) return kRelay8.size();
    if (text.startsWith(kRelay32)) return kRelay32.size();
    if (text.startsWith(kTestStart)) return kTestStart.size();
    if (text.startsWith(kInputBegin)) return kInputBegin.size();
    return 0;
}

// Every reply beginning written out in full; the acknowledgements for every channel.
const std::vector<QString>& BeginningTexts() {
    static const std::vector<QString> texts = [] {
        // Five fixed texts and 64 acknowledgements. They are spelled out because
        // BeginningTailLength compares against literal text: a read that ends in
        // "RELAY-SET-255,12,0" is recognised as unfinished through the entry for channel 12 OFF.
        std::vector<QString> t{kStateBegin, kRelay8, kRelay32, kTestStart, kInputBegin};
        for (int n = 1; n <= kChannelCount; ++n)
            for (const char* v : {",1,OK", ",0,OK"})
                t.push_back(kAckBegin + QString::number(n) + QLatin1String(v));
        return t;
    }();
    return texts;
}

// The length of the end of text, from position `from` on, that may still grow into a reply's
// beginning: the longest suffix that is the front of some beginning, or 0.
qsizetype BeginningTailLength(QStringView text, qsizetype from) {
    constexpr qsizetype kLongest = 32;  // longer than any beginning
    // Going forward from the earliest position makes the first hit the longest suffix. Starting no
    // earlier than `from` keeps characters of a reply already recognised from being taken for the
    // start of a new one.
    for (qsizetype p = std::max(from, text.size() - kLongest); p < text.size(); ++p) {
        if (text[p] != u'R' && text[p] != u'H') continue;
        const QStringView tail = text.mid(p);
        // The strict size comparison leaves out a complete beginning; only one that still lacks
        // characters is worth waiting for.
        for (const QString& b : BeginningTexts())
            if (b.size() > tail.size() && QStringView(b).startsWith(tail)) return text.size() - p;
    }
    return 0;
}

// Whether a piece that starts with a known beginning holds everything its decoding reads.
bool PieceIsWhole(QStringView piece) {
    if (piece.startsWith(kStateBegin)) {
        const QStringView rest = piece.mid(kStateBegin.size());
        int commas = 0;
        // After the beginning, "1,2,3,4,O" is whole, but "1,2,3,4," and the two-group "1,2,OK" are
        // not.
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == u',' && ++commas == 4) return i + 1 < rest.size();
        return false;
    }
    if (piece.startsWith(kInputBegin)) return piece.mid(kInputBegin.size()).contains(u',');
    return true;
}

// Takes the field up to the next comma and drops it and the comma from rest. Without a comma the
// field is empty and rest stays as it is.
QString TakeField(QString& rest) {
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0) return QString();
    QString field = rest.left(comma);
    rest.remove(0, comma + 1);
    return field;
}

}  // namespace

QString RelaySetText(int address, int channel, bool on) {
    return QStringLiteral("RELAY-SET-%1,%2,%3").arg(address).arg(channel).arg(on ? 1 : 0);
}

QString SetAllText(int address, int groups, bool on) {
    QString text = QStringLiteral("RELAY-SET_ALL-%1").arg(address);
    for (int g = 0; g < groups; ++g) text += on ? QStringLiteral(",255") : QStringLiteral(",0");
    return text;
}

QString SetAllOn32Text(int address) { return SetAllText(address, 4, true); }
QString SetAllOn16Text(int address) { return SetAllText(address, 2, true); }
QString SetAllOffText(int address) { return SetAllText(address, 4, false); }

QString StateQueryText(int address) { return QStringLiteral("RELAY-STATE-%1").arg(address); }

TRelayDraw DrawFromGroups(const std::vector<int>& groups) {
    TRelayDraw draw;
    const int n = int(groups.size());
    // Other sizes draw nothing. The check also keeps the index 8 * g + i below 32, the size of the
    // bit set.
    if (n != 2 && n != 4) return draw;
    draw.count = 8 * n;
    // The last group holds channels 1-8.
    for (int g = 0; g < n; ++g) {
        // Reads the groups from the back and keeps the low byte. With {1, 128}, g = 0 takes 128
        // and sets index 7 (channel 8), then g = 1 takes 1 and sets index 8 (channel 9).
        const unsigned bits = static_cast<unsigned>(groups[n - 1 - g]) & 0xFFu;
        for (int i = 0; i < 8; ++i) draw.on[8 * g + i] = (bits >> i) & 1u;
    }
    return draw;
}

TRelayDraw DecodeStateGroups(QString rest, qsizetype fourGroupCommas) {
    // Must be counted before TakeField removes commas from rest. With fourGroupCommas = 4,
    // "1,2,3,4,OK" gives four groups and "1,2,OK" gives two.
    const qsizetype count = rest.count(u',');
    // The first two groups convert before the count decides anything.
    std::vector<int> groups;
    groups.push_back(StrToInt(TakeField(rest)));
    groups.push_back(StrToInt(TakeField(rest)));
    if (count == fourGroupCommas) {
        groups.push_back(StrToInt(TakeField(rest)));
        groups.push_back(StrToInt(TakeField(rest)));
        return DrawFromGroups(groups);
    }
    // Two fewer commas means the 16-channel form; with another count the two converted groups are
    // dropped and count stays 0.
    return count == fourGroupCommas - 2 ? DrawFromGroups(groups) : TRelayDraw();
}

QStringList StatusTexts() {
    // Has to list the same texts that DecodeReply puts in status, so a new status there needs an
    // entry here too.
    QStringList texts{kStateRead, kIsRelay8, kIsRelay32, kInitialised};
    for (int channel = 1; channel <= kChannelCount; ++channel)
        for (bool on : {true, false}) texts << AckStatus(channel, on);
    return texts;
}

TReplyResult DecodeReply(const QString& text) {
    // A conversion error leaves the function before r is returned, so the caller gets no partly
    // filled result.
    TReplyResult r;

    // 1: relay state.
    if (text.startsWith(kStateBegin)) {
        r.kind = TReplyKind::State;
        r.draw = DecodeStateGroups(text.mid(kStateBegin.size()), 4);
        // A 16-channel state still returns its draw, but leaves the link status text as it was.
        if (r.draw.count == 32) {
            r.setsStatus = true;
            r.status = kStateRead;
        }
    }

    // 2: acknowledgements of a single relay, channel 1 ON, 1 OFF, 2 ON ... 32 OFF.
    int channel = 0;
    bool on = false;
    if (MatchAck(text, channel, on)) {
        r.kind = TReplyKind::SetAck;
        r.setsStatus = true;
        r.status = AckStatus(channel, on);
    }

    // 3, 4: device type.
    if (text.startsWith(kRelay8)) {
        r.kind = TReplyKind::Relay8;
        r.setsStatus = true;
        r.status = kIsRelay8;
        r.sendInitialise = true;
    }
    if (text.startsWith(kRelay32)) {
        r.kind = TReplyKind::Relay32;
        r.setsStatus = true;
        r.status = kIsRelay32;
    }

    // 5: initialisation done.
    if (text.startsWith(kTestStart)) {
        r.kind = TReplyKind::TestStart;
        r.setsStatus = true;
        r.status = kInitialised;
    }

    // 6: inputs.
    if (text.startsWith(kInputBegin)) {
        r.kind = TReplyKind::Input;
        QString rest = text.mid(kInputBegin.size());
        const unsigned bits = static_cast<unsigned>(StrToInt(TakeField(rest))) & 0xFFu;
        r.hasInputs = true;
        // A set bit means normal: the value 254 clears only bit 0, so input 1 alone is in alarm.
        for (int k = 0; k < kInputCount; ++k) r.inputNormal[k] = (bits >> k) & 1u;
    }
    return r;
}

QString AnsweredCommand(QStringView reply) {
    // Looks at the beginning only and converts no number, so a state or input reply with broken
    // fields still names its command.
    if (reply.startsWith(kStateBegin)) return StateQueryText(kLanAddress);
    if (reply.startsWith(kInputBegin)) return kInputQuery;
    int channel = 0;
    bool on = false;
    if (MatchAck(reply, channel, on)) return RelaySetText(kLanAddress, channel, on);
    return QString();
}

std::vector<QString> SplitReplies(const QString& text) {
    std::vector<QString> pieces;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != u'R' && c != u'H') continue;
        const qsizetype len = BeginningLength(all.mid(i));
        if (len == 0) continue;
        // Skips the empty piece that would otherwise come before a reply at position 0.
        // "xxHOST-TEST-START" gives "xx" and "HOST-TEST-START".
        if (i > start) pieces.push_back(text.mid(start, i - start));
        start = i;
        // No beginning lies inside another one.
        i += len - 1;
    }
    // The second condition matters for empty text, which gives one empty piece rather than none.
    if (start < all.size() || pieces.empty()) pieces.push_back(text.mid(start));
    return pieces;
}

qsizetype WholeRepliesLength(QStringView text) {
    qsizetype last = -1;  // where the last reply begins
    qsizetype lastLength = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'R' && text[i] != u'H') continue;
        const qsizetype len = BeginningLength(text.mid(i));
        if (len == 0) continue;
        // Only the last reply can be unfinished, since each earlier one is ended by the beginning
        // after it.
        last = i;
        lastLength = len;
        i += len - 1;
    }
    if (last < 0) return text.size() - BeginningTailLength(text, 0);
    if (!PieceIsWhole(text.mid(last))) return last;
    // "RELAY-SET-255,5,1,OKRELAY-ST" has 28 characters, of which the last 8 may grow into a state
    // reply, so 20 is returned and the acknowledgement goes out at once.
    return text.size() - BeginningTailLength(text, last + lastLength);
}

QString TReplyAssembler::Add(const QString& bytes, qint64 nowMs) {
    if (bytes.isEmpty()) return QString();
    // The age runs from the first held byte; later reads move only lastByte_, so a slow trickle
    // cannot postpone DueAt beyond kMaxAgeMs.
    if (pending_.isEmpty()) since_ = nowMs;
    lastByte_ = nowMs;
    pending_ += bytes;
    const qsizetype whole = WholeRepliesLength(pending_);
    QString out = pending_.left(whole);
    pending_.remove(0, whole);
    if (whole > 0) since_ = nowMs;  // what is left began in this read
    // Appended after the whole replies, so the text still leaves in the order it arrived.
    if (pending_.size() > kMaxPending) out += Flush();
    return out;
}

// Meaningful only while something is held, because Flush and Clear leave both times as they were.
// Begun at 1000 with the last byte at 1900, a reply is due at 2150; with the last byte at 2900, it
// is due at 3000.
qint64 TReplyAssembler::DueAt() const { return std::min(lastByte_ + kQuietMs, since_ + kMaxAgeMs); }

QString TReplyAssembler::Flush() {
    QString out;
    out.swap(pending_);
    return out;
}

void TReplyAssembler::Clear() { pending_.clear(); }

TReadDecode DecodeRead(const QString& text) {
    TReadDecode out;
    for (const QString& piece : SplitReplies(text)) {
        TReadPiece p;
        // Set before decoding, so a piece that fails below still carries the command it answers.
        p.answers = AnsweredCommand(piece);
        try {
            p.result = DecodeReply(piece);
        } catch (const EConvertError& e) {
            p.failed = true;
            p.error = e.Message;
        }
        out.pieces.push_back(std::move(p));
    }

    // From the last piece back: what a later reply redraws or repaints.
    std::bitset<kChannelCount> drawnLater;
    bool inputLater = false;
    for (auto it = out.pieces.rbegin(); it != out.pieces.rend(); ++it) {
        // A failed piece draws nothing, so it must not take channels or inputs away from an
        // earlier reply.
        if (it->failed) continue;
        const TReplyResult& r = it->result;
        if (r.kind == TReplyKind::State) {
            std::bitset<kChannelCount> mine;
            for (int c = 1; c <= r.draw.count; ++c) mine[c - 1] = true;
            // When a 32-channel state is followed by a 16-channel one, the later reply draws
            // channels 1-16 and the earlier keeps 17-32.
            it->drawMask = mine & ~drawnLater;
            drawnLater |= mine;
        } else if (r.hasInputs) {
            // Walking backwards, the last decoded input reply is met first and stays current; the
            // ones before it are marked, and their alarms are gathered in supersededAlarm.
            it->superseded = inputLater;
            if (it->superseded && !r.inputNormal.all()) out.supersededAlarm = true;
            inputLater = true;
        }
    }
    return out;
}

}  // namespace Link
