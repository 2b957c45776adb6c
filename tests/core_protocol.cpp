// The controller's command texts, the decoding of its replies, and the cloud command side.
#include <QRandomGenerator>
#include <QtTest>
#include <optional>

#include "link/Cloud.h"
#include "link/CommandQueue.h"
#include "link/Protocol.h"
#include "platform/Exceptions.h"
#include "platform/HttpGet.h"
#include "support/Fixture.h"
#include "support/OneCommandController.h"

using namespace Link;

namespace {

// Turns a decoded draw into the 1-based channels that are on, ascending. Bit c - 1 stands for
// channel c, and only the first d.count bits are read, so a draw with count 0 gives an empty list
// whatever its bits hold. The tests therefore check the count separately.
QList<int> OnChannels(const TRelayDraw& d) {
    QList<int> on;
    for (int c = 1; c <= d.count; ++c)
        if (d.on[c - 1]) on << c;
    return on;
}

// Both ends are included: Range(25, 32) is the eight channels of the first group in a 32-channel
// state reply.
QList<int> Range(int from, int to) {
    QList<int> r;
    for (int c = from; c <= to; ++c) r << c;
    return r;
}

// The input bits as a number, so that a row can give them in hex. Bit 0 is input 1 and a set bit
// means normal: 0xFE is input 1 in alarm and the other seven normal.
int Bits(const std::bitset<kInputCount>& b) { return int(b.to_ulong()); }

// Byte strings that may hold NUL bytes.
#define RAW(s) QByteArray(s, sizeof(s) - 1)

// The 8-bit text of one read, as the socket hands it over.
QString Wire(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Runs f and returns the message of the EConvertError it raises. When nothing is raised, the
// marker text comes back instead; it equals no expected message, so a decoder that wrongly accepts
// a text fails the comparison. Exceptions of other types are not caught here and pass on to the
// caller.
QString ConvertErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message;
    }
    return QStringLiteral("<no error>");
}

// A short name for each text the panel sends: "5+" and "5-" channel 5 ON and OFF, "A+" and "A-"
// ALL ON and ALL OFF of 32 channels, "a+" ALL ON of 16, "S" the state query, "I" the input query,
// "D" the device-type query, "T" the initialisation.
QByteArray Text(const QString& name) {
    // The fixed names must be tested before the last line, which takes whatever is left for a
    // channel command. Case matters: "A+" is the four-group ALL ON, "a+" the two-group one.
    if (name == u"A+") return Link::SetAllOn32Text(Link::kLanAddress).toLatin1();
    if (name == u"a+") return Link::SetAllOn16Text(Link::kLanAddress).toLatin1();
    if (name == u"A-") return Link::SetAllOffText(Link::kLanAddress).toLatin1();
    if (name == u"S") return Link::StateQueryText(Link::kLanAddress).toLatin1();
    if (name == u"I") return Link::kInputQuery.toLatin1();
    if (name == u"D") return Link::kDeviceTypeQuery.toLatin1();
    if (name == u"T") return Link::kInitialise.toLatin1();
    // "12-" loses its sign and becomes channel 12, and the missing '+' makes it OFF:
    // RELAY-SET-255,12,0. A name that is no number would convert to channel 0 without any
    // complaint, so a misspelt step in a table does not stop the test here.
    return Link::RelaySetText(Link::kLanAddress, name.chopped(1).toInt(), name.endsWith(u'+')).toLatin1();
}

// What the queue holds, in the short names (the whole text where none fits).
QStringList Names(const Link::TCommandQueue& queue) {
    // The reverse of Text(), applied to each waiting text from the front of the queue to its end,
    // so that a whole queue can be compared as one short line such as "S A- 4+".
    QStringList names;
    for (const QByteArray& text : queue.Texts()) {
        QString name = QString::fromLatin1(text);
        // Whole texts are compared, not beginnings: ALL ON of 16 is itself the beginning of ALL ON
        // of 32, and a prefix test would confuse the two.
        for (const char* n : {"A+", "a+", "A-", "S", "I", "D", "T"})
            if (Text(QString::fromLatin1(n)) == text) name = QString::fromLatin1(n);
        // The hyphen after SET keeps the ALL texts out, which go on with "_ALL". In
        // RELAY-SET-255,5,1 the second comma field is the channel and the last one the state,
        // giving "5+".
        if (text.startsWith("RELAY-SET-255,"))
            name = QString::fromLatin1(text.split(',')[1]) + (text.endsWith(",1") ? u'+' : u'-');
        names << name;
    }
    return names;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row. A new test must be
// declared here as a private slot to be run, and helpers stay outside the class so that they are
// not taken for tests. The class has no data members, so the tests share nothing through it; each
// builds the assembler, queue or fixture it needs.
class ProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void commandTexts_data();
    void commandTexts();
    void everyChannelCommandIsDistinct();

    void stateReply_data();
    void stateReply();
    void stateReplyErrors_data();
    void stateReplyErrors();

    void inputReply_data();
    void inputReply();
    void inputReplyErrors_data();
    void inputReplyErrors();

    void otherReplies_data();
    void otherReplies();
    void everyAcknowledgementIsRecognised();
    void oneReplyDecodesOnlyItsBeginning_data();
    void oneReplyDecodesOnlyItsBeginning();

    void splitReplies_data();
    void splitReplies();
    void severalRepliesInOneRead();
    void laterStateRedrawsTakeOverChannels();
    void badPieceDoesNotLoseTheOthers();
    void supersededInputKeepsItsAlarm();
    void replySplitAnywhere();
    void hugeAndBinaryReads();
    void assemblerCutAnywhere_data();
    void assemblerCutAnywhere();
    void assemblerHoldsOnlyWhatMayStillGrow_data();
    void assemblerHoldsOnlyWhatMayStillGrow();
    void assemblerTimesAndBounds();

    void commandQueueKeepsTheNewestPerOutput_data();
    void commandQueueKeepsTheNewestPerOutput();
    void commandQueueEndsInTheNewestStateBounded();
    void answersNameTheirCommands_data();
    void answersNameTheirCommands();

    void commandSeqAdvance();
    void cloudQueryAndUrl_data();
    void cloudQueryAndUrl();
    void expectedPrefix();
    void cloudState_data();
    void cloudState();
    void cloudStateErrors_data();
    void cloudStateErrors();
    void cloudHostFromSettings();
    void cloudFailureText_data();
    void cloudFailureText();
};

// --- Command texts ---

void ProtocolTest::commandTexts_data() {
    // The texts are built while the table is filled, so commandTexts() has only two strings to
    // compare. Both columns are QString, and the QFETCH types must match the column types exactly.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ch1 on") << RelaySetText(kLanAddress, 1, true) << "RELAY-SET-255,1,1";
    QTest::newRow("ch1 off") << RelaySetText(kLanAddress, 1, false) << "RELAY-SET-255,1,0";
    QTest::newRow("ch5 on") << RelaySetText(kLanAddress, 5, true) << "RELAY-SET-255,5,1";
    QTest::newRow("ch9 off") << RelaySetText(kLanAddress, 9, false) << "RELAY-SET-255,9,0";
    QTest::newRow("ch10 on") << RelaySetText(kLanAddress, 10, true) << "RELAY-SET-255,10,1";
    QTest::newRow("ch16 off") << RelaySetText(kLanAddress, 16, false) << "RELAY-SET-255,16,0";
    QTest::newRow("ch17 on") << RelaySetText(kLanAddress, 17, true) << "RELAY-SET-255,17,1";
    QTest::newRow("ch32 off") << RelaySetText(kLanAddress, 32, false) << "RELAY-SET-255,32,0";
    // Each 255 switches on one group of eight channels, so the number of fields is the number of
    // groups: four for 32 channels, two for 16.
    QTest::newRow("all on 32") << SetAllOn32Text(kLanAddress) << "RELAY-SET_ALL-255,255,255,255,255";
    QTest::newRow("all on 16") << SetAllOn16Text(kLanAddress) << "RELAY-SET_ALL-255,255,255";
    QTest::newRow("all off") << SetAllOffText(kLanAddress) << "RELAY-SET_ALL-255,0,0,0,0";
    QTest::newRow("state") << StateQueryText(kLanAddress) << "RELAY-STATE-255";
    QTest::newRow("inputs") << kInputQuery << "RELAY-GET_INPUT-255";
    QTest::newRow("device type") << kDeviceTypeQuery << "RELAY-SCAN_DEVICE-NOW";
    QTest::newRow("initialise") << kInitialise << "RELAY-TEST-NOW";
    // Cloud commands carry the sequence number where the LAN text carries 255.
    QTest::newRow("wan ch5 on seq7") << RelaySetText(7, 5, true) << "RELAY-SET-7,5,1";
    // Sequence number 255 gives the very text the LAN uses for channel 32 OFF. The number alone
    // therefore does not tell a cloud command from a LAN command.
    QTest::newRow("wan ch32 off seq255") << RelaySetText(255, 32, false) << "RELAY-SET-255,32,0";
    QTest::newRow("wan ch10 on seq1") << RelaySetText(1, 10, true) << "RELAY-SET-1,10,1";
    QTest::newRow("wan all on 32") << SetAllOn32Text(12) << "RELAY-SET_ALL-12,255,255,255,255";
    QTest::newRow("wan all on 16") << SetAllOn16Text(2) << "RELAY-SET_ALL-2,255,255";
    QTest::newRow("wan all off") << SetAllOffText(100) << "RELAY-SET_ALL-100,0,0,0,0";
    // The second argument is the number of groups. A single group gives a single field, with no
    // comma after it.
    QTest::newRow("one group on") << SetAllText(3, 1, true) << "RELAY-SET_ALL-3,255";
    QTest::newRow("one group off") << SetAllText(3, 1, false) << "RELAY-SET_ALL-3,0";
    QTest::newRow("wan state") << StateQueryText(2) << "RELAY-STATE-2";
}

void ProtocolTest::commandTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// Goes through all 64 channel commands and takes each one apart again, so that a mistake in one
// channel number or state cannot hide behind the sampled rows above.
void ProtocolTest::everyChannelCommandIsDistinct() {
    QSet<QString> texts;
    for (int n = 1; n <= 32; ++n) {
        for (bool on : {true, false}) {
            const QString t = RelaySetText(kLanAddress, n, on);
            QVERIFY(t.startsWith(QLatin1String("RELAY-SET-255,")));
            QVERIFY2(t.endsWith(on ? QLatin1String(",1") : QLatin1String(",0")), qPrintable(t));
            // "RELAY-SET-255," is 14 characters long, so mid(14) starts at the channel, and
            // section() takes the text up to the next comma: "32" out of "32,1".
            QCOMPARE(t.mid(14).section(u',', 0, 0), QString::number(n));
            texts.insert(t);
        }
    }
    // 32 channels times two states. A set keeps one copy of equal texts, so two commands sharing a
    // text would leave fewer than 64.
    QCOMPARE(texts.size(), 64);
}

// --- Relay state ---

void ProtocolTest::stateReply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<QString>("status");  // null: the status is left alone

    const QString ok = QStringLiteral("Read Relay State OK!");
    QTest::newRow("32 all off") << "RELAY-STATE-255,0,0,0,0,x" << 32 << QList<int>{} << ok;
    // The first group is the highest one: the four fields are channels 25-32, 17-24, 9-16 and 1-8.
    // Here 129 is 128 + 1, bits 7 and 0 of the last group, so channels 8 and 1; the 1 before it is
    // bit 0 of channels 9-16, so channel 9. The text after the fourth comma is not decoded.
    QTest::newRow("1 8 9 on") << "RELAY-STATE-255,0,0,1,129,OK" << 32 << QList<int>{1, 8, 9} << ok;
    QTest::newRow("groups in order") << "RELAY-STATE-255,1,2,4,8,x" << 32 << QList<int>{4, 11, 18, 25} << ok;
    // The commas after the prefix choose the size: two mean 16 channels, four mean 32. The
    // 16-channel form, with channels 9-16 first, sets no status, hence the null QString in the
    // last column.
    QTest::newRow("16 all on") << "RELAY-STATE-255,255,255,x" << 16 << Range(1, 16) << QString();
    QTest::newRow("16 order") << "RELAY-STATE-255,128,1,x" << 16 << QList<int>{1, 16} << QString();
    // Only the low eight bits of a field count. 256 is 0x100 and leaves nothing on, 511 is 0x1FF
    // and leaves all eight on. The same rule explains the next rows: -1 and the largest int end in
    // 0xFF, the smallest int ends in 0x00.
    QTest::newRow("256 is off") << "RELAY-STATE-255,0,0,0,256,x" << 32 << QList<int>{} << ok;
    QTest::newRow("511 is on") << "RELAY-STATE-255,0,0,0,511,x" << 32 << Range(1, 8) << ok;
    QTest::newRow("negative") << "RELAY-STATE-255,-1,0,0,0,x" << 32 << Range(25, 32) << ok;
    QTest::newRow("int min") << "RELAY-STATE-255,-2147483648,0,0,0,x" << 32 << QList<int>{} << ok;
    QTest::newRow("int max") << "RELAY-STATE-255,2147483647,0,0,0,x" << 32 << Range(25, 32) << ok;
    // Three ways of writing hex are accepted: $FF is channels 25-32, 0x01 is channel 17, and x80
    // is bit 7 of channels 9-16, so channel 16.
    QTest::newRow("hex forms") << "RELAY-STATE-255,$FF,0x01,x80,0,x" << 32
                               << (QList<int>{16, 17} + Range(25, 32)) << ok;
    // Blanks before a number and a plus sign are accepted. A blank after the number is not;
    // stateReplyErrors has that row.
    QTest::newRow("leading blanks, sign") << "RELAY-STATE-255,  1,+2,0,0,x" << 32 << QList<int>{18, 25} << ok;
    QTest::newRow("empty trailing field") << "RELAY-STATE-255,0,0,0,3," << 32 << QList<int>{1, 2} << ok;
    QTest::newRow("binary trailing field")
        << Wire(RAW("RELAY-STATE-255,0,0,0,1,\x00\xff\r\n")) << 32 << QList<int>{1} << ok;
    // With three commas, or with five, the reply is still recognised as a state, but it draws no
    // channel and sets no status. Nothing is raised as long as the first two fields convert.
    QTest::newRow("three commas") << "RELAY-STATE-255,1,2,3,4" << 0 << QList<int>{} << QString();
    QTest::newRow("five commas") << "RELAY-STATE-255,1,2,3,4,5,6" << 0 << QList<int>{} << QString();
    // "zz" in the third field raises nothing: the first two fields are converted for any number of
    // commas, the third and fourth only when there are exactly four. The error rows with a bad
    // first or second field show the other half of this rule.
    QTest::newRow("three commas, junk later") << "RELAY-STATE-255,1,2,zz,q" << 0 << QList<int>{} << QString();
}

void ProtocolTest::stateReply() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QList<int>, on);
    QFETCH(QString, status);

    const TReplyResult r = DecodeReply(text);
    QCOMPARE(r.kind, TReplyKind::State);
    QCOMPARE(r.draw.count, count);
    QCOMPARE(OnChannels(r.draw), on);
    // A null status in the table means that the reply must not touch the status. That differs from
    // an empty one, so isNull() is asked and not isEmpty().
    QCOMPARE(r.setsStatus, !status.isNull());
    if (!status.isNull()) QCOMPARE(r.status, status);
    QVERIFY(!r.hasInputs);
    QVERIFY(!r.sendInitialise);
}

void ProtocolTest::stateReplyErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Builds the expected message around the offending field. The field is quoted exactly as it
    // was cut out of the reply, blanks and line ends included, and a missing field shows as ''.
    const auto msg = [](const char* field) {
        return QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(field));
    };
    QTest::newRow("nothing after") << "RELAY-STATE-255," << msg("");
    // A field counts only when a comma ends it. The 5 has none after it and is read as an empty
    // field. In the next row the first field converts, and the 6 fails for the same reason.
    QTest::newRow("no comma") << "RELAY-STATE-255,5" << msg("");
    QTest::newRow("one comma") << "RELAY-STATE-255,5,6" << msg("");
    QTest::newRow("empty first") << "RELAY-STATE-255,,0,0,0,x" << msg("");
    QTest::newRow("empty second") << "RELAY-STATE-255,0,,0,0,x" << msg("");
    QTest::newRow("empty third") << "RELAY-STATE-255,0,0,,0,x" << msg("");
    QTest::newRow("empty fourth") << "RELAY-STATE-255,0,0,0,,x" << msg("");
    QTest::newRow("letters") << "RELAY-STATE-255,a,0,0,0,x" << msg("a");
    QTest::newRow("trailing blank") << "RELAY-STATE-255,1 ,0,0,0,x" << msg("1 ");
    // One more than the largest 32-bit int is refused, not cut down to its low bits. The row below
    // does the same one under the smallest int, which stateReply accepts.
    QTest::newRow("out of range") << "RELAY-STATE-255,2147483648,0,0,0,x" << msg("2147483648");
    QTest::newRow("below range") << "RELAY-STATE-255,0,-2147483649,0,0,x" << msg("-2147483649");
    QTest::newRow("decimal point") << "RELAY-STATE-255,0,0,1.5,0,x" << msg("1.5");
    QTest::newRow("three commas, bad first") << "RELAY-STATE-255,a,2,3,4" << msg("a");
    QTest::newRow("five commas, bad second") << "RELAY-STATE-255,1,b,3,4,5,6" << msg("b");
    // Only the text after the fourth comma may hold a line end. Inside a field it is not trimmed
    // and spoils the number.
    QTest::newRow("line end in field") << "RELAY-STATE-255,0,0,0,1\r\n,x" << msg("1\r\n");
}

void ProtocolTest::stateReplyErrors() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The lambda drops the decoded result, since here the raised message is all that counts.
    QCOMPARE(ConvertErrorOf([&] { DecodeReply(text); }), message);
}

// --- Inputs ---

void ProtocolTest::inputReply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("normal");
    // A cleared bit is an alarm: 254 lacks bit 0, so input 1 is in alarm, and 127 lacks bit 7, so
    // input 8 is. As with the relay groups, bits above the eighth are dropped: 256 leaves all
    // eight in alarm, and -2 ends in 0xFE.
    QTest::newRow("input 1 alarm") << "RELAY-GET_INPUT-255,254," << 0xFE;
    QTest::newRow("all normal") << "RELAY-GET_INPUT-255,255,OK" << 0xFF;
    QTest::newRow("all alarm") << "RELAY-GET_INPUT-255,0," << 0x00;
    QTest::newRow("input 8 alarm") << "RELAY-GET_INPUT-255,127," << 0x7F;
    QTest::newRow("higher bits ignored") << "RELAY-GET_INPUT-255,511," << 0xFF;
    QTest::newRow("256 all alarm") << "RELAY-GET_INPUT-255,256," << 0x00;
    QTest::newRow("negative") << "RELAY-GET_INPUT-255,-2," << 0xFE;
    QTest::newRow("hex") << "RELAY-GET_INPUT-255,$0F,x" << 0x0F;
    // Unlike a state reply, an input reply is not judged by its number of commas. Once the comma
    // after the value is found, whatever follows is left unread.
    QTest::newRow("rest not examined") << "RELAY-GET_INPUT-255,3,4,5,\x01" << 0x03;
}

void ProtocolTest::inputReply() {
    QFETCH(QString, text);
    QFETCH(int, normal);
    const TReplyResult r = DecodeReply(text);
    QCOMPARE(r.kind, TReplyKind::Input);
    QVERIFY(r.hasInputs);
    QCOMPARE(Bits(r.inputNormal), normal);
    QVERIFY(!r.setsStatus);  // the status is left alone
    // An input reply must not draw relays: a count of 0 means that no channel is touched.
    QCOMPARE(r.draw.count, 0);
}

void ProtocolTest::inputReplyErrors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Without the comma the value is read as empty, not as 254. A number cut short, such as 25 out
    // of 254, can thus not pass for a real reading.
    QTest::newRow("no comma after value") << "RELAY-GET_INPUT-255,254"
                                          << "'' is not a valid integer value";
    QTest::newRow("nothing after") << "RELAY-GET_INPUT-255,"
                                   << "'' is not a valid integer value";
    QTest::newRow("empty value") << "RELAY-GET_INPUT-255,,1"
                                 << "'' is not a valid integer value";
    QTest::newRow("letters") << "RELAY-GET_INPUT-255,abc,"
                             << "'abc' is not a valid integer value";
    // An x announces hex, but at least one digit has to follow it. Compare x80, which a state
    // reply accepts.
    QTest::newRow("lone x") << "RELAY-GET_INPUT-255,x,"
                            << "'x' is not a valid integer value";
    QTest::newRow("out of range") << "RELAY-GET_INPUT-255,99999999999,"
                                  << "'99999999999' is not a valid integer value";
}

void ProtocolTest::inputReplyErrors() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(ConvertErrorOf([&] { DecodeReply(text); }), message);
}

// --- The other replies ---

void ProtocolTest::otherReplies_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");  // null: no status
    QTest::addColumn<bool>("sendInitialise");

    const int none = int(TReplyKind::None);
    const int ack = int(TReplyKind::SetAck);
    QTest::newRow("ack 1 on") << "RELAY-SET-255,1,1,OK" << ack << "Relay-1 ON OK!" << false;
    QTest::newRow("ack 1 off") << "RELAY-SET-255,1,0,OK" << ack << "Relay-1 OFF OK!" << false;
    QTest::newRow("ack 10 off") << "RELAY-SET-255,10,0,OK" << ack << "Relay-10 OFF OK!" << false;
    QTest::newRow("ack 32 on, line end") << "RELAY-SET-255,32,1,OK\r\n" << ack << "Relay-32 ON OK!" << false;
    // Acknowledgements are recognised only for channels 1 to 32 written without a leading zero,
    // with state 0 or 1, address 255 and a capital OK. Anything else in this shape, from here down
    // to the row for address 254, is of no known kind and raises no error.
    QTest::newRow("ack 33") << "RELAY-SET-255,33,1,OK" << none << QString() << false;
    QTest::newRow("ack 0") << "RELAY-SET-255,0,1,OK" << none << QString() << false;
    QTest::newRow("ack leading zero") << "RELAY-SET-255,01,1,OK" << none << QString() << false;
    QTest::newRow("ack 100") << "RELAY-SET-255,100,1,OK" << none << QString() << false;
    QTest::newRow("ack ok lower") << "RELAY-SET-255,5,1,ok" << none << QString() << false;
    QTest::newRow("ack ER") << "RELAY-SET-255,5,1,ER" << none << QString() << false;
    QTest::newRow("ack cut short") << "RELAY-SET-255,5,1,O" << none << QString() << false;
    QTest::newRow("ack state 2") << "RELAY-SET-255,5,2,OK" << none << QString() << false;
    QTest::newRow("ack other address") << "RELAY-SET-254,5,1,OK" << none << QString() << false;
    // Of the replies in this table only the 8-channel device asks for the initialisation to be
    // sent. The 32-channel one below sets a status alone.
    QTest::newRow("relay 8") << "RELAY-SCAN_DEVICE-CHANNEL_8,OK" << int(TReplyKind::Relay8)
                             << "This is Relay-8 Controller" << true;
    QTest::newRow("relay 32") << "RELAY-SCAN_DEVICE-CHANNEL_32,OK" << int(TReplyKind::Relay32)
                              << "This is Relay-32 Controller" << false;
    QTest::newRow("relay 16 unknown") << "RELAY-SCAN_DEVICE-CHANNEL_16,OK" << none << QString() << false;
    QTest::newRow("test start") << "HOST-TEST-START" << int(TReplyKind::TestStart)
                                << "Initialization completion" << false;
    QTest::newRow("test start, more") << "HOST-TEST-START,OK\r\n"
                                      << int(TReplyKind::TestStart) << "Initialization completion" << false;
    QTest::newRow("empty") << "" << none << QString() << false;
    // Without the comma this is exactly the text of the state query, and the next row is that of
    // the input query. Neither counts as a reply, so a query that came back unchanged would not be
    // decoded as an empty answer.
    QTest::newRow("state cut before comma") << "RELAY-STATE-255" << none << QString() << false;
    QTest::newRow("input cut before comma") << "RELAY-GET_INPUT-255" << none << QString() << false;
    QTest::newRow("lower case state") << "relay-state-255,0,0,0,0,x" << none << QString() << false;
    QTest::newRow("lower case input") << "relay-get_input-255,0," << none << QString() << false;
    QTest::newRow("lower case ack") << "relay-set-255,1,1,ok" << none << QString() << false;
    QTest::newRow("lower case test") << "host-test-start" << none << QString() << false;
    // The prefix must stand at the very first character; not even a blank or a line end is
    // skipped. Finding a reply further along in a read is the work of SplitReplies.
    QTest::newRow("leading blank") << " RELAY-STATE-255,0,0,0,0,x" << none << QString() << false;
    QTest::newRow("leading line end") << "\r\nRELAY-GET_INPUT-255,0," << none << QString() << false;
    QTest::newRow("binary") << Wire(RAW("\x00\x01\x02\xfe\xff")) << none << QString() << false;
}

void ProtocolTest::otherReplies() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(bool, sendInitialise);
    const TReplyResult r = DecodeReply(text);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.setsStatus, !status.isNull());
    if (!status.isNull()) QCOMPARE(r.status, status);
    QCOMPARE(r.sendInitialise, sendInitialise);
    QCOMPARE(r.draw.count, 0);
    QVERIFY(!r.hasInputs);
}

// Complements the sampled rows above by decoding the acknowledgement of every channel in both
// states. The status names the channel and spells the final 1 or 0 as ON or OFF.
void ProtocolTest::everyAcknowledgementIsRecognised() {
    for (int n = 1; n <= 32; ++n) {
        for (const bool on : {true, false}) {
            const QString text = QStringLiteral("RELAY-SET-255,%1,%2,OK").arg(n).arg(on ? 1 : 0);
            const TReplyResult r = DecodeReply(text);
            QCOMPARE(r.kind, TReplyKind::SetAck);
            QCOMPARE(r.status, QStringLiteral("Relay-%1 %2 OK!").arg(n).arg(on ? "ON" : "OFF"));
        }
    }
}

// Decoding one reply looks only at its beginning: whatever follows is part of it.
void ProtocolTest::oneReplyDecodesOnlyItsBeginning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("drawn");
    // The drawn column is 0 although a complete state reply follows, because DecodeReply stops at
    // the kind it finds at the start. DecodeRead splits first, and severalRepliesInOneRead covers
    // the same mixture that way.
    QTest::newRow("input then state")
        << "RELAY-GET_INPUT-255,254,RELAY-STATE-255,0,0,0,1,x" << int(TReplyKind::Input) << 0;
    // The commas of the whole text count: 4, then 3 in the acknowledgement.
    QTest::newRow("state then ack") << "RELAY-STATE-255,0,0,0,1,xRELAY-SET-255,1,1,OK"
                                    << int(TReplyKind::State) << 0;
    // Only two commas follow the state prefix, so the text passes for a 16-channel reply with
    // HOST-TEST-START as its trailing field.
    QTest::newRow("state then test start, total 2")
        << "RELAY-STATE-255,0,1,HOST-TEST-START" << int(TReplyKind::State) << 16;
    QTest::newRow("ack then state") << "RELAY-SET-255,3,0,OKRELAY-STATE-255,0,0,0,1,x"
                                    << int(TReplyKind::SetAck) << 0;
}

void ProtocolTest::oneReplyDecodesOnlyItsBeginning() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, drawn);
    const TReplyResult r = DecodeReply(text);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.draw.count, drawn);
}

// --- Reads holding several replies, or parts of one ---

void ProtocolTest::splitReplies_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // An empty read still gives one piece, the empty text, rather than none.
    QTest::newRow("empty") << "" << QStringList{""};
    QTest::newRow("one reply") << "RELAY-STATE-255,0,0,0,0,x" << QStringList{"RELAY-STATE-255,0,0,0,0,x"};
    QTest::newRow("no reply") << "hello" << QStringList{"hello"};
    QTest::newRow("input, state") << "RELAY-GET_INPUT-255,254,RELAY-STATE-255,0,0,0,1,x"
                                  << QStringList{"RELAY-GET_INPUT-255,254,", "RELAY-STATE-255,0,0,0,1,x"};
    // Text before the first recognised beginning becomes a piece of its own, so joining the pieces
    // gives back the whole read.
    QTest::newRow("junk first") << "GARBAGE\r\nRELAY-SET-255,1,1,OK"
                                << QStringList{"GARBAGE\r\n", "RELAY-SET-255,1,1,OK"};
    QTest::newRow("two acks") << "RELAY-SET-255,1,1,OKRELAY-SET-255,12,0,OK"
                              << QStringList{"RELAY-SET-255,1,1,OK", "RELAY-SET-255,12,0,OK"};
    QTest::newRow("all kinds")
        << "RELAY-SCAN_DEVICE-CHANNEL_8,OKHOST-TEST-STARTRELAY-SCAN_DEVICE-CHANNEL_32,OK"
           "RELAY-GET_INPUT-255,1,RELAY-STATE-255,1,2,x"
        << QStringList{"RELAY-SCAN_DEVICE-CHANNEL_8,OK", "HOST-TEST-START", "RELAY-SCAN_DEVICE-CHANNEL_32,OK",
                       "RELAY-GET_INPUT-255,1,", "RELAY-STATE-255,1,2,x"};
    // A new piece starts only where a recognised beginning stands. Channel 40 has no
    // acknowledgement and lower case matches nothing, so both stay attached to the reply before
    // them.
    QTest::newRow("unknown replies stay with the one before")
        << "RELAY-SET-255,1,1,OKRELAY-SET-255,40,1,OKrelay-state-255,1"
        << QStringList{"RELAY-SET-255,1,1,OKRELAY-SET-255,40,1,OKrelay-state-255,1"};
    // The second beginning lacks its last digit and the comma, so it does not start a piece.
    QTest::newRow("cut beginning is no beginning")
        << "RELAY-STATE-255,0,0RELAY-STATE-25" << QStringList{"RELAY-STATE-255,0,0RELAY-STATE-25"};
}

void ProtocolTest::splitReplies() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    const std::vector<QString> got = SplitReplies(text);
    // The vector is copied into a QStringList because that is the type of the pieces column.
    QCOMPARE(QStringList(got.begin(), got.end()), pieces);
}

void ProtocolTest::severalRepliesInOneRead() {
    const TReadDecode d =
        DecodeRead(QStringLiteral("RELAY-GET_INPUT-255,254,RELAY-STATE-255,0,0,1,129,xRELAY-SET-255,7,1,OK"));
    QCOMPARE(d.pieces.size(), std::size_t(3));
    for (const TReadPiece& p : d.pieces) QVERIFY(!p.failed);
    QCOMPARE(d.pieces[0].result.kind, TReplyKind::Input);
    QCOMPARE(Bits(d.pieces[0].result.inputNormal), 0xFE);
    QVERIFY(!d.pieces[0].superseded);
    QCOMPARE(d.pieces[1].result.kind, TReplyKind::State);
    QCOMPARE(OnChannels(d.pieces[1].result.draw), (QList<int>{1, 8, 9}));
    // No later state reply takes a channel away, so this one draws all of them.
    QVERIFY(d.pieces[1].drawMask.all());
    QCOMPARE(d.pieces[2].result.status, QStringLiteral("Relay-7 ON OK!"));
    // The only input reply does report an alarm, but nothing replaced it. The flag is only for
    // alarms in replies that a later one supersedes.
    QVERIFY(!d.supersededAlarm);
}

void ProtocolTest::laterStateRedrawsTakeOverChannels() {
    const TReadDecode d = DecodeRead(
        QStringLiteral("RELAY-STATE-255,255,0,0,0,xRELAY-STATE-255,1,1,xRELAY-STATE-255,bad,0,0,0,x"));
    QCOMPARE(d.pieces.size(), std::size_t(3));
    // The 16-channel reply takes channels 1-16; 17-32 stay with the 32-channel one.
    QCOMPARE(d.pieces[0].drawMask.to_ulong(), 0xFFFF0000ul);
    // Bit c - 1 of the mask is channel c, so 0x0000FFFF is channels 1 to 16. No channel is in both
    // masks; each is drawn once, by the last reply that decoded and covers it.
    QCOMPARE(d.pieces[1].drawMask.to_ulong(), 0x0000FFFFul);
    // A reply that does not convert takes nothing over.
    QVERIFY(d.pieces[2].failed);
    QVERIFY(d.pieces[2].drawMask.none());
}

// A conversion error stays with its own piece: DecodeRead records it in failed and error instead
// of letting it end the read, and the state reply behind it is decoded as usual.
void ProtocolTest::badPieceDoesNotLoseTheOthers() {
    const TReadDecode d = DecodeRead(QStringLiteral("RELAY-GET_INPUT-255,zz,RELAY-STATE-255,0,0,0,1,k"));
    QCOMPARE(d.pieces.size(), std::size_t(2));
    QVERIFY(d.pieces[0].failed);
    QCOMPARE(d.pieces[0].error, QStringLiteral("'zz' is not a valid integer value"));
    QVERIFY(!d.pieces[1].failed);
    QCOMPARE(OnChannels(d.pieces[1].result.draw), QList<int>{1});
}

void ProtocolTest::supersededInputKeepsItsAlarm() {
    // The first reply has input 1 in alarm, the second has every input normal. Showing only the
    // newest would hide that the alarm ever came, so the read carries it in supersededAlarm.
    const TReadDecode alarm = DecodeRead(QStringLiteral("RELAY-GET_INPUT-255,254,RELAY-GET_INPUT-255,255,"));
    QVERIFY(alarm.pieces[0].superseded);
    QVERIFY(!alarm.pieces[1].superseded);
    QVERIFY(alarm.supersededAlarm);

    const TReadDecode quiet = DecodeRead(QStringLiteral("RELAY-GET_INPUT-255,255,RELAY-GET_INPUT-255,254,"));
    QVERIFY(quiet.pieces[0].superseded);
    QVERIFY(!quiet.supersededAlarm);  // the alarm is the last reply's own
}

// A reply cut in two: the first part is decoded as if it were the whole reply, the second matches
// nothing.
void ProtocolTest::replySplitAnywhere() {
    // The prefix with its comma is 16 characters and the whole text 27, so k runs from 1 to 26 and
    // neither part is ever empty.
    const QString whole = QStringLiteral("RELAY-STATE-255,0,0,1,129,x");
    for (int k = 1; k < whole.size(); ++k) {
        const QString first = whole.left(k);
        const QString second = whole.mid(k);
        const TReadDecode tail = DecodeRead(second);
        // The second part starts at least one character into the prefix, so it holds no complete
        // beginning and cannot be decoded as anything.
        for (const TReadPiece& p : tail.pieces)
            QVERIFY2(!p.failed && p.result.kind == TReplyKind::None, qPrintable(second));

        const TReadDecode head = DecodeRead(first);
        QCOMPARE(head.pieces.size(), std::size_t(1));
        const TReadPiece& p = head.pieces[0];
        // Fewer than 16 characters are an incomplete prefix, which matches no kind of reply and
        // raises nothing.
        if (k < 16) {
            QVERIFY2(!p.failed && p.result.kind == TReplyKind::None, qPrintable(first));
            continue;
        }
        // Commas are counted behind the prefix. Up to "0,0" (k = 19) there is at most one, and a
        // field is missing. "0,0," and "0,0,1" (k = 20 and 21) have two and pass for 16 channels,
        // all off, which is wrong for this controller. With three (k = 22 to 25) nothing is drawn,
        // and only k = 26 has all four. The assembler tests further down show such beginnings
        // being held back until the rest arrives.
        const qsizetype commas = first.mid(16).count(u',');
        if (commas < 2) {
            QVERIFY2(p.failed, qPrintable(first));
        } else if (commas == 2) {
            // "0,0," reads as a 16-channel reply.
            QVERIFY2(!p.failed && p.result.draw.count == 16 && p.result.draw.on.none(), qPrintable(first));
        } else if (commas == 3) {
            QVERIFY2(!p.failed && p.result.draw.count == 0, qPrintable(first));
        } else {
            QVERIFY2(!p.failed, qPrintable(first));
            QCOMPARE(OnChannels(p.result.draw), (QList<int>{1, 8, 9}));
        }
    }
}

void ProtocolTest::hugeAndBinaryReads() {
    // 1 MiB of state replies in one read: each channel is drawn by the last reply only.
    const QString one = QStringLiteral("RELAY-STATE-255,0,0,0,1,x");
    QString flood;
    while (flood.size() < (1 << 20)) flood += one;
    const TReadDecode d = DecodeRead(flood);
    // The flood is made of whole copies, so the division leaves no remainder and gives the exact
    // number of replies.
    QCOMPARE(d.pieces.size(), std::size_t(flood.size() / one.size()));
    // Written as i + 1 < size() because the size is unsigned: size() - 1 would wrap round to a
    // huge number if there were no pieces.
    for (std::size_t i = 0; i + 1 < d.pieces.size(); ++i) QVERIFY(d.pieces[i].drawMask.none());
    QVERIFY(d.pieces.back().drawMask.all());
    QCOMPARE(OnChannels(d.pieces.back().result.draw), QList<int>{1});

    // 1 MiB of binary bytes matches nothing and raises nothing.
    QByteArray noise(1 << 20, '\0');
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator gen(42);
    for (char& c : noise) c = char(gen.bounded(256));
    const TReadDecode n = DecodeRead(Wire(noise));
    for (const TReadPiece& p : n.pieces) {
        QVERIFY(!p.failed);
        QCOMPARE(p.result.kind, TReplyKind::None);
    }

    // One state reply whose field is 1 MiB of digits: the conversion refuses it.
    const QString digits(1 << 20, u'9');
    // Four commas follow the prefix, so the text has the right shape for 32 channels and fails
    // only on the size of the number in its first field.
    const TReadDecode big =
        DecodeRead(QStringLiteral("RELAY-STATE-255,") + digits + QStringLiteral(",0,0,0,x"));
    QCOMPARE(big.pieces.size(), std::size_t(1));
    QVERIFY(big.pieces[0].failed);
    // The message quotes the field, here a mebibyte of nines, so only its end is compared.
    QVERIFY(big.pieces[0].error.endsWith(QLatin1String("' is not a valid integer value")));

    // Binary bytes between replies stay with the reply before them.
    const TReadDecode mixed =
        DecodeRead(Wire(RAW("RELAY-GET_INPUT-255,1,\x00\xff\x01"
                            "RELAY-SET-255,2,0,OK")));
    QCOMPARE(mixed.pieces.size(), std::size_t(2));
    QCOMPARE(Bits(mixed.pieces[0].result.inputNormal), 0x01);
    QCOMPARE(mixed.pieces[1].result.status, QStringLiteral("Relay-2 OFF OK!"));
}

// --- Replies put back together across reads ---

namespace {

// What the recognised replies of some texts do, one line per reply, in order.
QStringList Effects(const QStringList& texts) {
    // Reduces texts to comparable lines: kind, status, count, channel bits and inputs. A missing
    // status shows as "-" and missing inputs as -1, which no set of input bits can give. Each text
    // is decoded on its own, so a reply that came out in two halves would give other lines than
    // the whole one. Failed pieces are kept as lines, because the error is what such a reply does.
    QStringList lines;
    for (const QString& text : texts) {
        for (const TReadPiece& p : DecodeRead(text).pieces) {
            if (p.failed) {
                lines << QStringLiteral("error ") + p.error;
                continue;
            }
            const TReplyResult& r = p.result;
            // Unrecognised text has no effect and gives no line. Line ends and the tail of a
            // trailing field may therefore come out separately without changing the result.
            if (r.kind == TReplyKind::None) continue;
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(int(r.kind))
                         .arg(r.setsStatus ? r.status : QStringLiteral("-"))
                         .arg(r.draw.count)
                         .arg(QString::fromStdString(r.draw.on.to_string()))
                         .arg(r.hasInputs ? Bits(r.inputNormal) : -1);
        }
    }
    return lines;
}

// Feeds the parts 10 ms apart. Returns what the assembler gave out as the parts arrived, and
// separately what it still held for the quiet time to give out.
std::pair<QStringList, QString> Feed(const QStringList& parts) {
    // A fresh assembler for each feed, so nothing held from one cut can reach the next. The clock
    // is only a number passed to Add(), so the test waits for no real time.
    TReplyAssembler a;
    QStringList out;
    qint64 now = 0;
    for (const QString& part : parts) {
        const QString whole = a.Add(part, now);
        // An empty result from Add() means that everything is still held. It is left out so that
        // the list has only texts that really came out.
        if (!whole.isEmpty()) out << whole;
        now += 10;
    }
    // Flush() stands for the quiet time running out and hands over what is left, which may be the
    // empty text.
    return {out, a.Flush()};
}

}  // namespace

// Every reply cut at every position, and fed byte by byte: what comes out is the reply, once,
// decoded exactly as the whole text would be. Replies whose decoding has all it reads come out
// without waiting; the others when the controller has gone quiet.
void ProtocolTest::assemblerCutAnywhere_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("withoutWaiting");
    // Four commas and the first character behind them settle a 32-channel state, so it comes out
    // at the "O" and the "K" follows as text without effect.
    QTest::newRow("32-channel state") << "RELAY-STATE-255,0,0,1,129,OK" << true;
    // Two commas may still become four, so a 16-channel state cannot be told from the start of a
    // 32-channel one until the controller falls silent or another reply begins. The row below,
    // with three commas, waits for the same reason.
    QTest::newRow("16-channel state") << "RELAY-STATE-255,255,1,OK" << false;
    QTest::newRow("state, three commas") << "RELAY-STATE-255,1,2,3" << false;
    // The assembler looks at the shape and not at the numbers: a reply with a bad group is
    // complete, comes out at once and fails only in the decoding.
    QTest::newRow("state, bad group") << "RELAY-STATE-255,1,zz,3,4,OK" << true;
    QTest::newRow("input") << "RELAY-GET_INPUT-255,254,OK" << true;
    QTest::newRow("input without comma") << "RELAY-GET_INPUT-255,254" << false;
    QTest::newRow("acknowledgement 1") << "RELAY-SET-255,1,0,OK" << true;
    QTest::newRow("acknowledgement 32") << "RELAY-SET-255,32,1,OK" << true;
    QTest::newRow("8-channel device") << "RELAY-SCAN_DEVICE-CHANNEL_8,OK" << true;
    QTest::newRow("32-channel device") << "RELAY-SCAN_DEVICE-CHANNEL_32,OK" << true;
    QTest::newRow("initialised") << "HOST-TEST-START" << true;
    QTest::newRow("both replies of a poll")
        << "RELAY-GET_INPUT-255,127,OKRELAY-STATE-255,170,85,1,129,OK" << true;
    QTest::newRow("line ends around") << "\r\nRELAY-SET-255,3,1,OK\r\nRELAY-GET_INPUT-255,1,\r\n" << true;
}

void ProtocolTest::assemblerCutAnywhere() {
    QFETCH(QString, reply);
    QFETCH(bool, withoutWaiting);
    const QStringList expected = Effects({reply});
    // If the whole text had no effect, the comparisons below could pass without checking anything.
    QVERIFY(!expected.isEmpty());

    QList<QStringList> feeds;
    // Each two-part cut with neither part empty: 19 feeds for the 20 characters of
    // "RELAY-SET-255,1,0,OK", plus the one below that goes in character by character.
    for (int k = 1; k < reply.size(); ++k) feeds << QStringList{reply.left(k), reply.mid(k)};
    QStringList bytes;
    for (const QChar c : reply) bytes << QString(c);
    feeds << bytes;

    for (const QStringList& parts : feeds) {
        const QString where = parts.size() == 2 ? parts[0] : QStringLiteral("byte by byte");
        const auto [out, held] = Feed(parts);
        QCOMPARE(out.join(QString()) + held, reply);  // nothing lost, nothing twice
        // The held rest is added as a text of its own after those that came out, so this also
        // checks the order of the replies and that each was handed over in one piece.
        QCOMPARE(Effects(out + QStringList{held}), expected);
        // Where no waiting is needed, what is still held at the end must have no effect. Otherwise
        // the opposite holds: nothing that came out early may have had one, or half a reply would
        // have been acted on.
        if (withoutWaiting)
            QVERIFY2(Effects({held}).isEmpty(), qPrintable(where));
        else
            QVERIFY2(Effects(out).isEmpty(), qPrintable(where));
    }
}

// Text that begins no reply comes out at once, but for an end that may still become a beginning.
void ProtocolTest::assemblerHoldsOnlyWhatMayStillGrow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held");
    QTest::newRow("junk") << "hello, world"
                          << "";
    QTest::newRow("junk, then a cut beginning") << "xyzRELAY-ST"
                                                << "RELAY-ST";
    // A single H may still grow into HOST-TEST-START, so even one character is held.
    QTest::newRow("cut H") << "OK\r\nH"
                           << "H";
    // A 4 alone could still become the acknowledgement of channel 4, but no channel from 1 to 32
    // starts with 40. The text can no longer turn into a reply and is let go.
    QTest::newRow("no channel 40") << "RELAY-SET-255,40"
                                   << "";
    // The 1 may be followed by a comma, for channel 1, or by another digit, so it is too early to
    // decide.
    QTest::newRow("channel 1 or 10-19") << "RELAY-SET-255,1"
                                        << "RELAY-SET-255,1";
    QTest::newRow("acknowledgement, then a cut one") << "RELAY-SET-255,1,1,OKRELAY-SET-255,2,1,O"
                                                     << "RELAY-SET-255,2,1,O";
    QTest::newRow("state waiting for its trailing field") << "RELAY-STATE-255,0,0,1,129,"
                                                          << "RELAY-STATE-255,0,0,1,129,";
    // The "OK" settles the state, which comes out with it. "RELAY-G" stays behind because
    // RELAY-GET_INPUT-255 starts that way.
    QTest::newRow("state, then a cut beginning") << "RELAY-STATE-255,0,0,1,129,OKRELAY-G"
                                                 << "RELAY-G";
    // The number may have more digits to come, here perhaps 254, so it is held until its comma
    // arrives.
    QTest::newRow("input waiting for its comma") << "RELAY-GET_INPUT-255,25"
                                                 << "RELAY-GET_INPUT-255,25";
    QTest::newRow("lower case is junk") << "relay-state-255,0,"
                                        << "";
    // An unfinished reply is held up to 4 KiB; one character more and it comes out as it stands.
    const auto unfinished = [](int size) {
        const QString begin = QStringLiteral("RELAY-STATE-255,");
        // Fills up with sevens to exactly the given total length, prefix included, so the two rows
        // below stand on either side of the limit.
        return begin + QString(size - begin.size(), u'7');
    };
    QTest::newRow("unfinished, 4096 characters") << unfinished(4096) << unfinished(4096);
    QTest::newRow("unfinished, 4097 characters") << unfinished(4097) << "";
}

void ProtocolTest::assemblerHoldsOnlyWhatMayStillGrow() {
    QFETCH(QString, text);
    QFETCH(QString, held);
    TReplyAssembler a;
    // The expected output is the text without its held end, so each row has to name only that end.
    // The checks after it show that Flush() hands over exactly this rest and leaves nothing
    // pending.
    QCOMPARE(a.Add(text, 0), text.chopped(held.size()));
    QCOMPARE(a.HasPending(), !held.isEmpty());
    QCOMPARE(a.Flush(), held);
    QVERIFY(!a.HasPending());
}

void ProtocolTest::assemblerTimesAndBounds() {
    // Due a quiet time after the last byte.
    TReplyAssembler a;
    // Both times are in milliseconds. This piece arrives at 1000, which becomes the beginning that
    // the age limit further down is counted from.
    QCOMPARE(a.Add(QStringLiteral("RELAY-STATE-255,1"), 1000), QString());
    QCOMPARE(a.DueAt(), 1000 + TReplyAssembler::kQuietMs);
    a.Add(QStringLiteral(",2"), 1100);
    QCOMPARE(a.DueAt(), 1100 + TReplyAssembler::kQuietMs);
    // A reply that trickles on is due a fixed time after it began, however its bytes come.
    qint64 now = 1100;
    // Thirty more pieces arrive 100 ms apart, from 1200 to 4100. Each would push the quiet time
    // further out, but the due time stops at the beginning plus kMaxAgeMs; a steady trickle could
    // otherwise hold a reply back for as long as it lasts.
    for (int i = 0; i < 30; ++i) a.Add(QStringLiteral("0"), now += 100);
    QCOMPARE(a.DueAt(), 1000 + TReplyAssembler::kMaxAgeMs);
    // A new unfinished reply counts from its own beginning.
    QCOMPARE(a.Add(QStringLiteral(",OKRELAY-STATE-255,"), 5000),
             QStringLiteral("RELAY-STATE-255,1,2") + QString(30, u'0') + QStringLiteral(",OK"));
    // The beginning of the second state ended the first one, which came out with its ",OK". Had
    // the old beginning at 1000 been kept, the new reply would already be overdue.
    QCOMPARE(a.DueAt(), 5000 + TReplyAssembler::kQuietMs);
    // Clear() throws the held text away, unlike Flush(), which hands it over. The Flush() after it
    // therefore finds nothing.
    a.Clear();
    QVERIFY(!a.HasPending());
    QCOMPARE(a.Flush(), QString());

    // An unfinished reply grows no further than the bound: beyond it, it comes out as it stands.
    const QString begin = QStringLiteral("RELAY-STATE-255,");
    QString sent = begin;
    QString out = a.Add(begin, 0);
    // The second condition only ends the loop if the assembler never lets go, so that a failure
    // shows in the checks below instead of as a test that hangs.
    while (out.isEmpty() && sent.size() < 10 * TReplyAssembler::kMaxPending) {
        const QString chunk(100, u'7');
        sent += chunk;
        out = a.Add(chunk, 0);
    }
    QCOMPARE(out, sent);
    // The text must come out with the very chunk that passes the bound. With 4096 characters that
    // is the 41st: 16 + 40 * 100 = 4016 is still held, 4116 is not.
    QVERIFY(sent.size() > TReplyAssembler::kMaxPending);
    QVERIFY(sent.size() <= TReplyAssembler::kMaxPending + 100);
    QVERIFY(!a.HasPending());
    // The digits have no comma after them, so the first field is read as empty and the conversion
    // fails. An overlong reply ends as an error and not as a state.
    QVERIFY(DecodeRead(out).pieces[0].failed);

    // A read of many replies comes out whole at once, with nothing held.
    QString flood;
    // The last group runs through 0 to 255 again and again. The text is far longer than
    // kMaxPending, yet comes out whole: the bound applies to an unfinished reply and not to the
    // size of a read.
    for (int i = 0; i < 10000; ++i) flood += QStringLiteral("RELAY-STATE-255,0,0,0,%1,OK").arg(i % 256);
    QCOMPARE(a.Add(flood, 0), flood);
    QVERIFY(!a.HasPending());
}

// --- Cloud ---

void ProtocolTest::commandSeqAdvance() {
    int seq = 1;  // the start value
    QCOMPARE(AdvanceCommandSeq(seq), 2);
    QCOMPARE(seq, 2);
    // The list starts with the 2 from the first call, so seen[k] is k + 2 up to seen[253], which
    // is 255. The 300 further calls carry it past the wrap.
    QList<int> seen{2};
    for (int i = 0; i < 300; ++i) seen << AdvanceCommandSeq(seq);
    // 2..255, then 1, 2, ...
    QCOMPARE(seen[253], 255);
    QCOMPARE(seen[254], 1);
    QCOMPARE(seen[255], 2);
    // The number goes from 255 back to 1 and skips 0, so it stays within 1 to 255 through the
    // whole run.
    QVERIFY(!seen.contains(0));
    for (int v : seen) QVERIFY(v >= 1 && v <= 255);
    // NextCommandSeq only works out the number that follows, while AdvanceCommandSeq also stores
    // it in the variable it is given.
    QCOMPARE(NextCommandSeq(255), 1);
    QCOMPARE(NextCommandSeq(254), 255);
}

void ProtocolTest::cloudQueryAndUrl_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relay on") << CloudQuery("ABC123", RelaySetText(7, 5, true))
                              << "deviceCode=ABC123&command=RELAY-SET-7,5,1";
    QTest::newRow("state") << CloudQuery("SN-9", StateQueryText(2))
                           << "deviceCode=SN-9&command=RELAY-STATE-2";
    QTest::newRow("empty device") << CloudQuery("", SetAllOffText(3))
                                  << "deviceCode=&command=RELAY-SET_ALL-3,0,0,0,0";
    // The device code goes into the query as it stands, blanks, '&', '=' and '%' included.
    // CloudQuery does no escaping, so a code with such characters changes how the query is
    // divided.
    QTest::newRow("nothing escaped") << CloudQuery(" a b&c=d% ", "RELAY-SET_ALL-9,255,255")
                                     << "deviceCode= a b&c=d% &command=RELAY-SET_ALL-9,255,255";
    QTest::newRow("url")
        << CloudUrlForHost("cloud.example.net")
        << "http://cloud.example.net:8080/smarthome.OrvexPlatform/device/v1.0/sendCommand.action";
}

void ProtocolTest::cloudQueryAndUrl() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void ProtocolTest::expectedPrefix() {
    QCOMPARE(ExpectedStatePrefix(2, QStringLiteral("SN1")),
             QStringLiteral("{\"message\":\"Command: RELAY-STATE-2 was sent to device: SN1 successfully.\","
                            "\"result\":\"RELAY-STATE-2,"));
    // Numbers of one, two and three digits, with both ends of the range, because the length of the
    // prefix depends on the digits.
    for (const int seq : {1, 2, 10, 99, 100, 255}) {
        for (const QString& dc : {QString(), QStringLiteral("X"), QString(40, u'7')}) {
            const int digits = int(QString::number(seq).size());
            // The fixed words make 93 characters. The sequence number stands in the text twice,
            // once in the message and once in the result, and the device code once: number 2 with
            // "SN1" gives 93 + 2 + 3 = 98.
            QCOMPARE(ExpectedStatePrefix(seq, dc).size(), 93 + 2 * digits + dc.size());
        }
    }
}

void ProtocolTest::cloudState_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("on");

    // The replies are built with the function that the decoder's prefix is checked against, so
    // these rows test the matching and the fields. The literal wording is fixed by
    // expectedPrefix().
    const auto pre = [](int seq, const QString& dc) { return ExpectedStatePrefix(seq, dc); };
    const QString sn = QStringLiteral("DEV01");
    // A cloud reply needs one comma more than a LAN reply, because the one after the trailing
    // field counts too: five mean 32 channels, three mean 16. The order of the groups and the use
    // of the low eight bits are the same.
    QTest::newRow("32 channels") << pre(2, sn) + "0,0,1,129,\"}," << 2 << sn << true << 32
                                 << QList<int>{1, 8, 9};
    QTest::newRow("16 channels") << pre(2, sn) + "255,255,\"}," << 2 << sn << true << 16 << Range(1, 16);
    // Without that last comma there are four. The reply still matches its command but draws
    // nothing, as it does with six.
    QTest::newRow("four commas") << pre(2, sn) + "0,0,1,129,\"}" << 2 << sn << true << 0 << QList<int>{};
    QTest::newRow("six commas") << pre(2, sn) + "0,0,1,129,x,y," << 2 << sn << true << 0 << QList<int>{};
    QTest::newRow("256 off, 511 on") << pre(3, sn) + "0,0,511,256,x," << 3 << sn << true << 32
                                     << Range(9, 16);
    QTest::newRow("three digits, empty device")
        << pre(255, "") + "128,0,0,0,x," << 255 << "" << true << 32 << QList<int>{32};
    // With two groups the first is channels 9-16: 1 is channel 9, and 2 in the second group is
    // channel 2.
    QTest::newRow("two digits, long device")
        << pre(10, QString(64, u'Z')) + "1,2,x," << 10 << QString(64, u'Z') << true << 16 << QList<int>{2, 9};
    QTest::newRow("other sequence") << pre(3, sn) + "0,0,0,1,x," << 2 << sn << false << 0 << QList<int>{};
    // Something fixed follows the number at both of its places in the prefix, so the answer to
    // command 25 is not mistaken for the answer to command 2.
    QTest::newRow("sequence 2 vs 25") << pre(25, sn) + "0,0,0,1,x," << 2 << sn << false << 0 << QList<int>{};
    QTest::newRow("other device") << pre(2, "DEV02") + "0,0,0,1,x," << 2 << sn << false << 0 << QList<int>{};
    // The blank after the device code does the same for devices: "DEV0" is not accepted for
    // "DEV01".
    QTest::newRow("device prefix only")
        << pre(2, "DEV0") + "0,0,0,1,x," << 2 << sn << false << 0 << QList<int>{};
    QTest::newRow("empty") << "" << 2 << sn << false << 0 << QList<int>{};
    QTest::newRow("service error") << "{\"message\":\"device offline\"}" << 2 << sn << false << 0
                                   << QList<int>{};
    QTest::newRow("lower case") << pre(2, sn).toLower() + "0,0,0,1,x," << 2 << sn << false << 0
                                << QList<int>{};
    // The comma behind the sequence number belongs to the prefix; without it the reply does not
    // match and no field is looked at.
    QTest::newRow("cut prefix") << pre(2, sn).chopped(1) << 2 << sn << false << 0 << QList<int>{};
}

void ProtocolTest::cloudState() {
    QFETCH(QString, reply);
    QFETCH(int, seq);
    QFETCH(QString, device);
    QFETCH(bool, matched);
    QFETCH(int, count);
    QFETCH(QList<int>, on);
    const TCloudState s = DecodeCloudState(reply, seq, device);
    QCOMPARE(s.matched, matched);
    QCOMPARE(s.draw.count, count);
    QCOMPARE(OnChannels(s.draw), on);
}

void ProtocolTest::cloudStateErrors_data() {
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("field");
    // Once the prefix has matched, missing or bad fields raise the same EConvertError as in a LAN
    // reply. A reply that does not match raises nothing, as the rows of cloudState show.
    QTest::newRow("prefix alone") << ""
                                  << "";
    QTest::newRow("one field") << "5,"
                               << "";
    QTest::newRow("two commas in a row") << "1,,x,y,z,"
                                         << "";
    QTest::newRow("letters") << "a,0,0,0,x,"
                             << "a";
    QTest::newRow("bad third") << "0,0,q,0,x,"
                               << "q";
    QTest::newRow("trailing blank") << "0 ,0,x,"
                                    << "0 ";
}

void ProtocolTest::cloudStateErrors() {
    QFETCH(QString, rest);
    QFETCH(QString, field);
    const QString reply = ExpectedStatePrefix(7, QStringLiteral("SN")) + rest;
    // The sequence number and device are the ones used to build the reply, so the prefix matches
    // and the fields are reached.
    QCOMPARE(ConvertErrorOf([&] { DecodeCloudState(reply, 7, QStringLiteral("SN")); }),
             QStringLiteral("'%1' is not a valid integer value").arg(field));
}

// The host comes from [Cloud_Config] Host= once; without one there is no endpoint.
void ProtocolTest::cloudHostFromSettings() {
    Fixture fx;
    QVERIFY2(fx.Ok(), qPrintable(fx.Error()));
    // A QVERIFY inside a lambda returns only from the lambda. A failed write is recorded as a
    // failure, but the test goes on to its next line.
    const auto writeIni = [&](const QByteArray& text) { QVERIFY(fx.WriteSettings(text)); };

    // The settings file exists but has no [Cloud_Config] section. Host and address must then be
    // empty, not an address built around a missing name.
    writeIni("[NetWork_Config]\nIP=1.2.3.4\n");
    LoadCloudConfig();
    QCOMPARE(CloudHost(), QString());
    QCOMPARE(CloudCommandUrl(), QString());
    // No request is made: the request fails at once, and says why.
    THttpClient client;
    std::optional<THttpResult> result;
    CloudRequest(client, QStringLiteral("deviceCode=&command=RELAY-STATE-2"),
                 [&](const THttpResult& r) { result = r; });
    // The result may come through the callback later, so this keeps the event loop running until
    // it is there and gives up after Qt's time limit.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->outcome, THttpOutcome::NoHost);
    QCOMPARE(CloudFailureText(*result), QStringLiteral("Cloud command failed: no cloud host set"));

    // The blanks around the name are there on purpose: the address expected below has none, so
    // they must be gone by the time the host is used.
    writeIni("[Cloud_Config]\nHost= cloud.example.org \n");
    // Kept for the run: a changed file is not seen until the settings are read again.
    QCOMPARE(CloudCommandUrl(), QString());
    LoadCloudConfig();
    QCOMPARE(CloudCommandUrl(),
             QStringLiteral(
                 "http://cloud.example.org:8080/smarthome.OrvexPlatform/device/v1.0/sendCommand.action"));
    // The file now names another host, but LoadCloudConfig() is not called again, so the host read
    // before stays in use.
    writeIni("[Cloud_Config]\nHost=other.example.org\n");
    QCOMPARE(CloudHost(), QStringLiteral("cloud.example.org"));
    QVERIFY(fx.reports.isEmpty());
}

// The link status text of each outcome: whole, in the program's words, and among the texts the
// status panel is sized for (an HTTP status by its widest digits).
void ProtocolTest::cloudFailureText_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // A null reason stands for success and gives a null text; any other is put behind the common
    // beginning. The outcome is stored as an int and turned back in the test.
    const auto row = [](const char* name, THttpOutcome o, int status, const char* reason) {
        QTest::newRow(name) << int(o) << status
                            << (reason ? QStringLiteral("Cloud command failed: ") + QLatin1String(reason)
                                       : QString());
    };
    row("ok", THttpOutcome::Ok, 200, nullptr);
    row("no host", THttpOutcome::NoHost, 0, "no cloud host set");
    row("no libcurl", THttpOutcome::Unavailable, 0, "libcurl missing");
    row("timed out", THttpOutcome::TimedOut, 0, "no answer in time");
    row("cannot connect", THttpOutcome::CannotConnect, 0, "cannot connect");
    row("lookup failed", THttpOutcome::LookupFailed, 0, "host not found");
    row("connection lost", THttpOutcome::ConnectionLost, 0, "connection lost");
    row("HTTP 500", THttpOutcome::HttpStatus, 500, "HTTP 500");
    row("HTTP 302", THttpOutcome::HttpStatus, 302, "HTTP 302");
    // A status above 999 does not fit the three digits that the panel is sized for, so it falls
    // back to the general wording and the number is not shown.
    row("HTTP out of range", THttpOutcome::HttpStatus, 1000, "request error");
    // The status was 200 in this row and the next, but the answer could not be used. The outcome
    // decides the text, and the status plays no part here.
    row("too long", THttpOutcome::BodyTooLarge, 200, "answer too long");
    row("cut", THttpOutcome::BodyCut, 200, "answer cut short");
    row("other", THttpOutcome::Failed, 0, "request error");
}

void ProtocolTest::cloudFailureText() {
    QFETCH(int, outcome);
    QFETCH(int, status);
    QFETCH(QString, text);
    const THttpResult result{THttpOutcome(outcome), status, QString()};
    QCOMPARE(CloudFailureText(result), text);
    // The recogniser must accept each text that CloudFailureText gives for a failure and refuse
    // the empty one that stands for success.
    QCOMPARE(IsCloudFailureText(text), !text.isEmpty());
    const QStringList sized = CloudFailureTexts();
    if (THttpOutcome(outcome) == THttpOutcome::HttpStatus && status <= 999) {
        // Sized by the status of the same digit repeated: as wide as any three digits.
        QVERIFY(sized.contains(QStringLiteral("Cloud command failed: HTTP 999")));
        QVERIFY(sized.contains(QStringLiteral("Cloud command failed: HTTP 000")));
    } else if (!text.isEmpty()) {
        QVERIFY(sized.contains(text));
    }
}

// Texts given (a name each) and taken ("<"), and what then waits, front first.
void ProtocolTest::commandQueueKeepsTheNewestPerOutput_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("waiting");
    QTest::newRow("different outputs in the order given") << "1+ 2+ 32- 3-"
                                                          << "1+ 2+ 32- 3-";
    // 1- takes the slot of 1+ at the front, and the last 1+ takes it again. Output 1 keeps its
    // turn and is switched once.
    QTest::newRow("a newer command takes the older one's place") << "1+ 2+ 1- 3+ 1+"
                                                                 << "1+ 2+ 3+";
    // The first 1+ has already been taken, so there is no slot left to reuse and the new one goes
    // to the end. 2- and 3+ still find theirs.
    QTest::newRow("taken, then given again: behind the rest") << "1+ 2+ 3+ < 1+ 2- 3+"
                                                              << "2- 3+ 1+";
    // A- overrules 1+ and 2-. It moves into the slot of 1+, 2- is dropped, and the 4+ given later
    // stays behind it so that it still takes effect.
    QTest::newRow("ALL replaces every command, in the first one's place") << "S 1+ 2- A- 4+"
                                                                          << "S A- 4+";
    QTest::newRow("ALL replaces the ALL before it") << "A+ A- A+"
                                                    << "A+";
    QTest::newRow("a command after ALL follows it") << "A+ 3- A- 3+"
                                                    << "A- 3+";
    // a+ covers outputs 1 to 16 only. It takes the slot of 3+ and drops 16-, while 20+ and 17-
    // keep their places around it.
    QTest::newRow("ALL ON of 16 leaves outputs 17-32") << "20+ 3+ 16- 17- a+"
                                                       << "20+ a+ 17-";
    // A- must stay, because it is still the newest command for outputs 17 to 32. Only 3+ is
    // overruled. ALL OFF replaces a+ in the next row because it covers all that a+ does.
    QTest::newRow("ALL ON of 16 follows ALL OFF") << "A- 3+ a+"
                                                  << "A- a+";
    QTest::newRow("ALL OFF replaces ALL ON of 16") << "a+ 20+ A-"
                                                   << "A-";
    QTest::newRow("queries wait once, in their place") << "I S 5+ I S"
                                                       << "I S 5+";
    QTest::newRow("a query taken waits again") << "I S < I S"
                                               << "S I";
    QTest::newRow("the menu's texts wait once") << "D T D T"
                                                << "D T";
    QTest::newRow("a command does not replace a query") << "S 5+ 5-"
                                                        << "S 5-";
}

void ProtocolTest::commandQueueKeepsTheNewestPerOutput() {
    QFETCH(QString, steps);
    QFETCH(QString, waiting);
    Link::TCommandQueue queue;
    for (const QString& step : steps.split(u' ')) {
        if (step == u"<")
            queue.TakeFront();
        else
            queue.Add(Text(step));
    }
    QCOMPARE(Names(queue).join(u' '), waiting);
    // Bytes() is checked against a sum over the waiting texts, so a count not corrected when a
    // longer or shorter text takes over a slot would show here.
    qint64 bytes = 0;
    for (const QByteArray& text : queue.Texts()) bytes += text.size();
    QCOMPARE(queue.Bytes(), bytes);
    QCOMPARE(queue.Empty(), waiting.isEmpty());
}

// Every text the panel sends, given at random while a controller takes some: what waits never
// holds two commands for one output or two copies of a text, and once everything has been taken
// the controller is in the state of the newest command given for every output.
void ProtocolTest::commandQueueEndsInTheNewestStateBounded() {
    // Seven fixed names and two for each channel; each is equally likely to be drawn.
    QStringList names{"A+", "a+", "A-", "S", "I", "D", "T"};
    for (int n = 1; n <= Link::kChannelCount; ++n)
        names << QStringLiteral("%1+").arg(n) << QStringLiteral("%1-").arg(n);
    QRandomGenerator random(29);
    for (int round = 0; round < 200; ++round) {
        Link::TCommandQueue queue;
        // Both sets start with all outputs off, so they agree before the first command. given
        // follows each text the moment it is handed to the queue, controller only what is taken
        // out.
        std::bitset<Link::kChannelCount> given;       // the state the newest commands ask for
        std::bitset<Link::kChannelCount> controller;  // what the controller did with what it took
        const int steps = 1 + int(random.bounded(300));
        for (int i = 0; i < steps; ++i) {
            // About one step in four takes a text, so the queue mostly grows and replacements are
            // frequent. When it is empty, the step gives a text instead.
            if (random.bounded(4) == 0 && !queue.Empty()) {
                controller = OneCommandController::Apply(controller, queue.TakeFront());
                continue;
            }
            const QByteArray text = Text(names[random.bounded(names.size())]);
            given = OneCommandController::Apply(given, text);
            queue.Add(text);
            const std::deque<QByteArray> texts = queue.Texts();
            QSet<QByteArray> distinct(texts.begin(), texts.end());
            QCOMPARE(qsizetype(distinct.size()), qsizetype(texts.size()));
            QStringList outputs;
            // Only the names of channel commands start with a digit; the sign is removed so that
            // 5+ and 5- count as the same output.
            for (const QString& name : Names(queue))
                if (name.front().isDigit()) outputs << name.chopped(1);
            QCOMPARE(QSet<QString>(outputs.begin(), outputs.end()).size(), outputs.size());
            // The most that can wait: one command per channel, two ALL commands, since ALL OFF may
            // stand before ALL ON of 16, and the four texts S, I, D and T.
            QVERIFY2(texts.size() <= std::size_t(Link::kChannelCount + 2 + 4),
                     qPrintable(Names(queue).join(u' ')));
        }
        while (!queue.Empty()) controller = OneCommandController::Apply(controller, queue.TakeFront());
        // Taking the rest must bring the controller to the newest state given. A command dropped
        // too early, or put ahead of one it should follow, leaves at least one bit different, and
        // to_string() shows which.
        QCOMPARE(controller.to_string(), given.to_string());
        QCOMPARE(queue.Bytes(), 0);
    }
}

// A reply names the command it answers; only those commands wait for a named answer.
void ProtocolTest::answersNameTheirCommands_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("answers");
    // The acknowledgement without its ",OK" is the very text of the command, so the two can be
    // matched as plain text.
    QTest::newRow("acknowledgement ON") << "RELAY-SET-255,5,1,OK"
                                        << "RELAY-SET-255,5,1";
    QTest::newRow("acknowledgement OFF of 32") << "RELAY-SET-255,32,0,OK"
                                               << "RELAY-SET-255,32,0";
    QTest::newRow("no such channel") << "RELAY-SET-255,33,1,OK"
                                     << "";
    QTest::newRow("state") << "RELAY-STATE-255,0,0,0,0,OK"
                           << "RELAY-STATE-255";
    // The answer is known from the beginning of the reply alone. A state reply that fails to
    // decode still settles its query.
    QTest::newRow("state that does not decode") << "RELAY-STATE-255,x"
                                                << "RELAY-STATE-255";
    QTest::newRow("inputs") << "RELAY-GET_INPUT-255,254,OK"
                            << "RELAY-GET_INPUT-255";
    // These two replies are recognised when decoded, but name no command. The queue therefore must
    // not wait for a named answer to D or T, which the end of the test checks.
    QTest::newRow("device type") << "RELAY-SCAN_DEVICE-CHANNEL_8,OK"
                                 << "";
    QTest::newRow("initialisation") << "HOST-TEST-START"
                                    << "";
    QTest::newRow("unknown") << "OK"
                             << "";
}

void ProtocolTest::answersNameTheirCommands() {
    QFETCH(QString, reply);
    QFETCH(QString, answers);
    QCOMPARE(Link::AnsweredCommand(reply), answers);
    // Each reply of a read names its own command, decoded or not.
    const Link::TReadDecode read = Link::DecodeRead(reply + QStringLiteral("RELAY-STATE-255,1x,"));
    // Two pieces in each row: the text added at the end has its own beginning, and even the
    // unknown "OK" before it forms a piece.
    QCOMPARE(read.pieces.size(), std::size_t(2));
    QCOMPARE(read.pieces[0].answers, answers);
    QCOMPARE(read.pieces[1].answers, QStringLiteral("RELAY-STATE-255"));
    // The queue waits for a named answer exactly for the commands that replies name.
    Link::TCommandQueue queue;
    // The queue is empty here, so AnswerNamed() must judge by the text alone and not by what is
    // waiting.
    if (!answers.isEmpty()) QVERIFY(queue.AnswerNamed(answers.toLatin1()));
    for (const char* unnamed : {"A+", "a+", "A-", "D", "T"})
        QVERIFY(!queue.AnswerNamed(Text(QString::fromLatin1(unnamed))));
}

// Runs the tests under a QCoreApplication, which needs no display but still provides the event
// loop that QTRY_VERIFY relies on. The class with Q_OBJECT is defined in this source file and not
// in a header, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(ProtocolTest)
#include "core_protocol.moc"
