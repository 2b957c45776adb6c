// Text to integer and boolean conversion.
#include <QtTest>

#include "platform/Convert.h"
#include "platform/Exceptions.h"

// Holds StrToInt and StrToBool to tables of texts. Qt Test runs a function once per row of its
// "_data" partner; the Rejects pairs also fix the wording of the error. Expectations with a
// decimal point rely on the locale set in initTestCase.
class ConvertTest : public QObject {
    Q_OBJECT
private slots:
    // Decimal point "." unless a test says otherwise, whatever the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void strToBool_data();
    void strToBool();
    void strToBoolRejects_data();
    void strToBoolRejects();
    void strToBoolUsesTheLocaleSeparator();
    void valueQuotedInTheMessage_data();
    void valueQuotedInTheMessage();
};

// The accepted form: blanks, one optional sign, then decimal digits, or hex digits after "$", "x"
// or "0x", with the x and the digits in either case.
void ConvertTest::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("decimal") << "4196" << 4196;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("plus") << "+12" << 12;
    QTest::newRow("minus") << "-12" << -12;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("leading blanks") << "   80" << 80;
    QTest::newRow("blanks before sign") << "  -5" << -5;
    QTest::newRow("max") << "2147483647" << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus would be
    // applied after that literal is read.
    QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "XfF" << 255;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("0X hex") << "0XA" << 10;
    // The sign stands before the prefix and applies to the whole number: 10 in hex is 16, so the
    // result is -16.
    QTest::newRow("signed hex") << "-$10" << -16;
    QTest::newRow("signed 0x hex") << "+0x7FFFFFFF" << 2147483647;
    // 80000000 in hex is 2147483648, which fits an int only with the minus; the same digits
    // without it are among the rejected texts.
    QTest::newRow("hex min") << "-$80000000" << int(-2147483647 - 1);
    QTest::newRow("blank then hex") << " $a" << 10;
    // Longer than any int in digits: leading zeros must not count as overflow.
    QTest::newRow("long zeros") << "00000000000000000000001" << 1;
}

// A row that raises fails alone: an exception leaving a test function would end the whole
// program and hide the rows after it.
void ConvertTest::strToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    try {
        QCOMPARE(StrToInt(text), expected);
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("raised: ") + QString::fromUtf8(e.what())));
    }
}

// Most rows break a single rule of the accepted form. Blanks may lead, but not trail, split the
// digits or follow the sign.
void ConvertTest::strToIntRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
    QTest::newRow("sign only") << "-";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("inner blank") << "1 2";
    QTest::newRow("blank after sign") << "- 1";
    QTest::newRow("double sign") << "+-1";
    QTest::newRow("letters") << "abc";
    QTest::newRow("trailing letter") << "12a";
    QTest::newRow("decimal point") << "1.0";
    QTest::newRow("above max") << "2147483648";
    QTest::newRow("below min") << "-2147483649";
    // Too large for 64 bits as well, so a parser that merely summed in a wider type would still
    // wrap around.
    QTest::newRow("huge") << "99999999999999999999";
    QTest::newRow("hex above max") << "$80000000";
    // This needs 33 bits; keeping the low 32 would turn it into -1 instead of an error.
    QTest::newRow("hex huge") << "$1FFFFFFFF";
    QTest::newRow("dollar only") << "$";
    QTest::newRow("0x only") << "0x";
    QTest::newRow("hex bad digit") << "$1G";
    // An x opens a hex number at the start or after a single 0, not after another digit.
    QTest::newRow("hex after digit") << "1x2";
    QTest::newRow("sign after prefix") << "$-1";
    // Of the white space, just the blank may lead; a tab is an error.
    QTest::newRow("tab before") << "\t1";
    // Unicode classes this character and the next row's as decimal digits, and QChar::isDigit
    // accepts both. The conversion takes ASCII digits alone.
    QTest::newRow("full-width digit") << QString::fromUtf8("\xEF\xBC\x91");
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\xD9\xA1");
    // The length is given because a C string would end at the NUL and leave a valid "1". The
    // literal is split because "\02" would be read as one octal escape.
    QTest::newRow("nul inside") << QString::fromLatin1(
        "1\0"
        "2",
        3);
}

void ConvertTest::strToIntRejects() {
    QFETCH(QString, text);
    try {
        StrToInt(text);
        // Reached when the text was accepted. The handler below takes EConvertError alone, so an
        // error of another type does not pass for a rejection.
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Either the word true or false in any letter case, or a decimal number, where zero is false and
// the rest is true. Unlike StrToInt, a number may have blanks after it and may have a fraction or
// an exponent.
void ConvertTest::strToBool_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("FALSE") << "FALSE" << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("fAlSe") << "fAlSe" << false;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("two") << "2" << true;
    QTest::newRow("zero") << "0" << false;
    // The form in which the schedule stores a checked box.
    QTest::newRow("minus one") << "-1" << true;
    QTest::newRow("minus zero") << "-0" << false;
    QTest::newRow("plus zeros") << "+000" << false;
    QTest::newRow("fraction") << "1.5" << true;
    // The number is not rounded to an integer first, which would make it 0 and so false.
    QTest::newRow("small fraction") << "0.0001" << true;
    QTest::newRow("zero fraction") << "0.0" << false;
    QTest::newRow("negative fraction") << "-1.0" << true;
    QTest::newRow("no digits after point") << "3." << true;
    QTest::newRow("no digits before point") << ".5" << true;
    QTest::newRow("exponent") << "1e3" << true;
    // Zero stays zero whatever the exponent.
    QTest::newRow("exponent of zero") << "0E99" << false;
    QTest::newRow("signed exponent") << "2.5e-3" << true;
    QTest::newRow("plus exponent") << "-0.0e+7" << false;
    // This is 2 to the power of 32: its low 32 bits are all zero, so a cut to 32 bits would read
    // as false.
    QTest::newRow("beyond 32 bits") << "4294967296" << true;
    // As a double this would become infinity and the next row would become 0, yet both must count
    // as nonzero.
    QTest::newRow("beyond any float") << "1e99999" << true;
    QTest::newRow("below any float") << "1e-99999" << true;
    QTest::newRow("blanks around") << "  0  " << false;
    QTest::newRow("blank after") << "1 " << true;
}

void ConvertTest::strToBool() {
    QFETCH(QString, text);
    QFETCH(bool, expected);
    try {
        QCOMPARE(StrToBool(text), expected);
    } catch (const std::exception& e) {
        QFAIL(qPrintable(QStringLiteral("raised: ") + QString::fromUtf8(e.what())));
    }
}

// Blanks may surround a number but not a word, and the hex forms of StrToInt are refused.
void ConvertTest::strToBoolRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "  ";
    QTest::newRow("yes") << "yes";
    QTest::newRow("T") << "T";
    QTest::newRow("blank before word") << " True";
    QTest::newRow("blank after word") << "False ";
    QTest::newRow("dollar hex") << "$1";
    QTest::newRow("0x hex") << "0x10";
    QTest::newRow("x hex") << "x1";
    QTest::newRow("sign only") << "-";
    QTest::newRow("point only") << ".";
    QTest::newRow("two points") << "1.2.3";
    // Refused because the C locale's separator is the point; under the German locale the test
    // further down accepts "0,5".
    QTest::newRow("comma in this locale") << "1,5";
    QTest::newRow("exponent without digits") << "1e";
    QTest::newRow("exponent sign only") << "1e+";
    QTest::newRow("exponent alone") << "e5";
    QTest::newRow("fraction in exponent") << "1e2.5";
    QTest::newRow("inner blank") << "1 0";
    QTest::newRow("blank after sign") << "- 1";
    QTest::newRow("tab before") << "\t1";
    QTest::newRow("full-width digit") << QString::fromUtf8("\xEF\xBC\x91");
    // C's strtod reads this and "nan" as numbers, so they need a refusal of their own.
    QTest::newRow("infinity") << "inf";
    QTest::newRow("nan") << "nan";
}

void ConvertTest::strToBoolRejects() {
    QFETCH(QString, text);
    try {
        StrToBool(text);
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
}

// The fraction follows the user's own decimal separator.
void ConvertTest::strToBoolUsesTheLocaleSeparator() {
    // A QLocale built without arguments is a copy of the current default, kept here so that it can
    // be put back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The outcomes are collected first and checked after the old locale is back: a failing QVERIFY
    // returns at once and would leave the German locale to the tests that follow.
    const bool comma = StrToBool(QStringLiteral("0,5"));
    bool pointRefused = false;
    try {
        StrToBool(QStringLiteral("0.5"));
    } catch (const EConvertError&) {
        pointRefused = true;
    }
    QLocale::setDefault(saved);
    QVERIFY(comma);
    QVERIFY(pointRefused);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(ConvertTest)
// The value a message quotes: up to 200 characters and three lines as it stands, a longer one cut
// to 199 characters or three lines and "…" (never between the halves of a character), and one with
// right-to-left letters or direction marks set apart between U+2068 and U+2069, line by line, for
// both conversions.
void ConvertTest::valueQuotedInTheMessage_data() {
    // Each text is invalid both as an integer and as a boolean, so one row serves the two
    // conversions.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    const QString ellipsis(QChar(0x2026));
    const QString fsi(QChar(0x2068));
    const QString pdi(QChar(0x2069));
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    QTest::newRow("200 characters") << QString(200, 'x') << QString(200, 'x');
    // One character over the limit costs two: 199 remain and the ellipsis makes it 200 again.
    QTest::newRow("201 characters") << QString(201, 'x') << QString(199, 'x') + ellipsis;
    QTest::newRow("4 MB") << QString(4 * 1024 * 1024, 'x') << QString(199, 'x') + ellipsis;
    // The face fills code units 199 and 200. A cut after 199 would keep half of it, so the cut
    // moves back to 198.
    QTest::newRow("a character across the cut")
        << QString(198, 'x') + face + QString(10, 'x') << QString(198, 'x') + ellipsis;
    QTest::newRow("right-to-left override")
        << QStringLiteral("\u202E12") << fsi + QStringLiteral("\u202E12") + pdi;
    QTest::newRow("Arabic letters") << QStringLiteral("\u0627\u0644")
                                    << fsi + QStringLiteral("\u0627\u0644") + pdi;
    // A closing mark with nothing open would end the surrounding isolate early, so U+FFFD takes
    // its place.
    QTest::newRow("isolate end alone") << QStringLiteral("\u2069x") << fsi + QChar(0xFFFD) + "x" + pdi;
    // The first U+2069 closes U+2066, but U+2067 stays open. It gets a closing mark of its own
    // before the one that ends the surrounding isolate.
    QTest::newRow("isolates, one left open")
        << QStringLiteral("\u2066a\u2069\u2067b") << fsi + QStringLiteral("\u2066a\u2069\u2067b") + pdi + pdi;
    // The mark counts as a character: it and 198 letters make the 199 that are kept. The ellipsis
    // stays inside the isolate.
    QTest::newRow("override in a long value")
        << QStringLiteral("\u202E") + QString(300, 'x')
        << fsi + QStringLiteral("\u202E") + QString(198, 'x') + ellipsis + pdi;
    // An embedding left open gets no mark of its own, since the end of the surrounding isolate
    // ends it too; the next row's isolate does need one.
    QTest::newRow("left-to-right embedding")
        << QStringLiteral("\u202Aab") << fsi + QStringLiteral("\u202Aab") + pdi;
    QTest::newRow("first-strong isolate left open")
        << QStringLiteral("\u2068ab") << fsi + QStringLiteral("\u2068ab") + pdi + pdi;
    // At most three lines; every kind of line end counts, CR LF as one.
    QTest::newRow("three lines") << QStringLiteral("a\nb\nc") << QStringLiteral("a\nb\nc");
    // The third line break is dropped with the rest, so the ellipsis follows the c directly.
    QTest::newRow("four lines") << QStringLiteral("a\nb\nc\nd") << QStringLiteral("a\nb\nc") + ellipsis;
    // Two breaks end two empty lines, and the third line is empty but for the ellipsis. The line
    // limit is met long before the character limit.
    QTest::newRow("250 line breaks") << QString(250, '\n') + "x" << QStringLiteral("\n\n") + ellipsis;
    // Counted singly, these four characters would make five lines and the text would be cut.
    QTest::newRow("CR LF is one line end") << QStringLiteral("a\r\nb\r\nc") << QStringLiteral("a\r\nb\r\nc");
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c\rd")
                                << QStringLiteral("a\u2028b\u2029c") + ellipsis;
    QTest::newRow("controls that end a line")
        << QStringLiteral("a\vb\fc\u0085d") << QStringLiteral("a\vb\fc") + ellipsis;
    // The literals are split because a hex escape takes in every hex digit after it: "\x1Cb" would
    // swallow the b.
    QTest::newRow("information separators") << QStringLiteral(
                                                   "a\x1C"
                                                   "b\x1D"
                                                   "c\x1E"
                                                   "d")
                                            << QStringLiteral(
                                                   "a\x1C"
                                                   "b\x1D"
                                                   "c") +
                                                   ellipsis;
    // The whole text is over 200 characters, so it is cut at 199, still within the first line; the
    // short lines after it play no part.
    QTest::newRow("a short last line after 200 characters")
        << QString(200, 'x') + "\n\ny\nz" << QString(199, 'x') + ellipsis;
    // The first three lines hold 4 + 196 = 200 characters, but a fourth follows, so an ellipsis is
    // needed. One letter gives way to it: 4 + 195 = 199.
    QTest::newRow("a third line ending at character 200") << "a\nb\n" + QString(196, 'x') + "\nd"
                                                          << "a\nb\n" + QString(195, 'x') + ellipsis;
    // A paragraph's end closes every isolate: each line is set apart on its own.
    QTest::newRow("Hebrew on two lines")
        << QStringLiteral("\u05D0\n\u05D1")
        << fsi + QStringLiteral("\u05D0") + pdi + "\n" + fsi + QStringLiteral("\u05D1") + pdi;
    // The open isolate is closed before the line end, which stays outside. The second line has no
    // direction mark, yet it is wrapped as well: one such mark anywhere sets all lines apart.
    QTest::newRow("an isolate open across a line end")
        << QStringLiteral("\u2067a\r\nb")
        << fsi + QStringLiteral("\u2067a") + pdi + pdi + "\r\n" + fsi + "b" + pdi;
}

// Both messages must quote the value alike. A failure in the first half returns, so the second
// conversion is then not tried for that row.
void ConvertTest::valueQuotedInTheMessage() {
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    try {
        StrToInt(text);
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid integer value").arg(quoted));
    }
    try {
        StrToBool(text);
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid boolean value").arg(quoted));
    }
}

#include "core_convert.moc"
