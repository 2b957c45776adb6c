#pragma once
// The controller's text protocol: command texts and the decoding of its replies. No widgets here;
// the main window applies the decoded results to its controls.
#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <vector>

namespace Link {

constexpr int kChannelCount = 32;
constexpr int kInputCount = 8;
// The address field of every LAN command; cloud commands carry the sequence number instead.
constexpr int kLanAddress = 255;

// --- Command texts ---
QString RelaySetText(int address, int channel, bool on);  // "RELAY-SET-255,5,1"
// "RELAY-SET_ALL-" address, then one byte per group of eight outputs: 255 all on, 0 all off.
QString SetAllText(int address, int groups, bool on);
QString SetAllOn32Text(int address);  // "RELAY-SET_ALL-255,255,255,255,255"
QString SetAllOn16Text(int address);  // "RELAY-SET_ALL-255,255,255"
QString SetAllOffText(int address);   // "RELAY-SET_ALL-255,0,0,0,0"
QString StateQueryText(int address);  // "RELAY-STATE-255"
inline const QString kInputQuery = QStringLiteral("RELAY-GET_INPUT-255");
inline const QString kDeviceTypeQuery = QStringLiteral("RELAY-SCAN_DEVICE-NOW");
inline const QString kInitialise = QStringLiteral("RELAY-TEST-NOW");

// --- Relay state ---
// The channels a state reply redraws and which of them are on. Channel c is index c-1.
struct TRelayDraw {
    int count = 0;  // 0 (nothing drawn), 16 (channels 1-16) or 32
    std::bitset<kChannelCount> on;
    bool Draws(int channel) const { return channel >= 1 && channel <= count; }
};

// Groups listed highest channels first (four groups: 25-32, 17-24, 9-16, 1-8; two: 9-16, 1-8);
// only the low eight bits of each group count.
TRelayDraw DrawFromGroups(const std::vector<int>& groups);
// The groups of a state reply after its beginning: four groups when the text holds
// fourGroupCommas commas, two when it holds two fewer, nothing drawn otherwise. Raises
// EConvertError when a group read is not a number.
TRelayDraw DecodeStateGroups(QString rest, qsizetype fourGroupCommas);

// --- Replies ---
enum class TReplyKind {
    None,       // matches no known beginning: ignored
    State,      // "RELAY-STATE-255,"
    SetAck,     // "RELAY-SET-255,n,1,OK" / "RELAY-SET-255,n,0,OK"
    Relay8,     // "RELAY-SCAN_DEVICE-CHANNEL_8,OK"
    Relay32,    // "RELAY-SCAN_DEVICE-CHANNEL_32,OK"
    TestStart,  // "HOST-TEST-START"
    Input,      // "RELAY-GET_INPUT-255,"
};

// What one reply asks of the panel.
struct TReplyResult {
    TReplyKind kind = TReplyKind::None;
    bool setsStatus = false;
    QString status;                        // the link status text, when setsStatus
    TRelayDraw draw;                       // State only
    bool hasInputs = false;                // Input only
    std::bitset<kInputCount> inputNormal;  // input k is index k-1; clear means alarm
    bool sendInitialise = false;           // send "RELAY-TEST-NOW" afterwards
};

// Decodes one reply: the six checks in their order, each on the whole text. A number field that
// does not convert raises EConvertError before anything is decided.
TReplyResult DecodeReply(const QString& text);
// Every link status text DecodeReply gives.
QStringList StatusTexts();

// The command text a reply answers, named by its beginning: "RELAY-SET-255,n,s" for an
// acknowledgement, the state query for a state reply, the input query for an input reply; empty for
// a reply that names no command sent (device type, initialisation, anything unknown).
QString AnsweredCommand(QStringView reply);

// Splits one read at every position where a known reply begins. Text before the first such
// beginning stays a piece of its own (it matches nothing). Each piece keeps what follows its
// beginning up to the next one.
std::vector<QString> SplitReplies(const QString& text);

// One decoded piece of a read.
struct TReadPiece {
    TReplyResult result;
    bool failed = false;
    QString error;  // the conversion error's message when failed
    // Channels this piece still draws: a later state reply of the same read that redraws a
    // channel takes it over, so a flood of replies in one read draws each picture once.
    std::bitset<kChannelCount> drawMask;
    // An input reply followed by another input reply in the same read: its colours are
    // repainted at once, so only its alarm counts (see TReadDecode::supersededAlarm).
    bool superseded = false;
    // The command text this reply answers (AnsweredCommand), decoded or not.
    QString answers;
};

// Decodes every reply that one read holds, in order. A piece that does not convert is marked
// failed and the others are decoded all the same.
struct TReadDecode {
    std::vector<TReadPiece> pieces;
    // Some superseded input reply had an input in alarm.
    bool supersededAlarm = false;
};
TReadDecode DecodeRead(const QString& text);

// Puts replies back together from the pieces that reads deliver: TCP may cut a reply anywhere, so
// a reply that is not yet whole waits for the rest. What it gives out is always whole replies, to
// be decoded with DecodeRead exactly as if they had arrived in one read.
//
// A reply is whole once the beginning of another reply follows it, or once it holds all its
// decoding reads: a fixed reply (acknowledgement, device type, initialisation) its whole text, an
// input reply the comma after its value, a state reply its fourth comma and at least one character
// of the field after it. Anything else (a two-group state reply, a broken one) is taken as it stands
// once kQuietMs pass without a further byte, kMaxAgeMs after it began, or when it grows beyond
// kMaxPending. Bytes that begin no reply are given out at once (they match nothing), apart from an
// end that may still grow into a reply's beginning.
class TReplyAssembler {
public:
    static constexpr int kQuietMs = 250;
    static constexpr int kMaxAgeMs = 2000;
    static constexpr qsizetype kMaxPending = 4096;

    // Adds one read's bytes (as 8-bit characters) received at nowMs; returns the text of the
    // replies that are now whole, or an empty text.
    QString Add(const QString& bytes, qint64 nowMs);
    // An unfinished reply is held; DueAt() is when it is to be taken as it stands (Flush()).
    bool HasPending() const { return !pending_.isEmpty(); }
    qint64 DueAt() const;
    // The unfinished reply as it stands; nothing is held afterwards.
    QString Flush();
    void Clear();

private:
    QString pending_;
    qint64 since_ = 0;     // when the unfinished reply began
    qint64 lastByte_ = 0;  // when its last byte arrived
};

// The length of the front of text that holds only whole replies (see TReplyAssembler).
qsizetype WholeRepliesLength(QStringView text);

}  // namespace Link
