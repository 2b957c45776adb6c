// Text to integer and boolean conversion.
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <QtTest>

class ConvertTest : public QObject {
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void strToIntRejects_data();
    void strToIntRejects();
    void strToBool_data();
    void strToBool();
    void strToBoolRejects_data();
    void strToBoolRejects();
};

void ConvertTest::strToInt_data()
{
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
    QTest::newRow("min") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "XfF" << 255;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("0X hex") << "0XA" << 10;
    QTest::newRow("signed hex") << "-$10" << -16;
    QTest::newRow("signed 0x hex") << "+0x7FFFFFFF" << 2147483647;
    QTest::newRow("hex min") << "-$80000000" << int(-2147483647 - 1);
    QTest::newRow("blank then hex") << " $a" << 10;
    QTest::newRow("long zeros") << "00000000000000000000001" << 1;
}

void ConvertTest::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text), expected);
}

void ConvertTest::strToIntRejects_data()
{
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
    QTest::newRow("huge") << "99999999999999999999";
    QTest::newRow("hex above max") << "$80000000";
    QTest::newRow("hex huge") << "$1FFFFFFFF";
    QTest::newRow("dollar only") << "$";
    QTest::newRow("0x only") << "0x";
    QTest::newRow("hex bad digit") << "$1G";
    QTest::newRow("hex after digit") << "1x2";
    QTest::newRow("sign after prefix") << "$-1";
    QTest::newRow("tab before") << "\t1";
    QTest::newRow("full-width digit") << QString::fromUtf8("\xEF\xBC\x91");
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\xD9\xA1");
    QTest::newRow("nul inside") << QString::fromLatin1("1\0" "2", 3);
}

void ConvertTest::strToIntRejects()
{
    QFETCH(QString, text);
    try {
        StrToInt(text);
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void ConvertTest::strToBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("FALSE") << "FALSE" << false;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("fAlSe") << "fAlSe" << false;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-1" << true;
    QTest::newRow("hex zero") << "$0" << false;
    QTest::newRow("hex nonzero") << "0x10" << true;
    QTest::newRow("blank number") << "  0" << false;
}

void ConvertTest::strToBool()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(StrToBool(text), expected);
}

void ConvertTest::strToBoolRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("yes") << "yes";
    QTest::newRow("T") << "T";
    QTest::newRow("blank before word") << " True";
    QTest::newRow("blank after word") << "False ";
    QTest::newRow("number out of range") << "4294967296";
    QTest::newRow("trailing blank number") << "1 ";
}

void ConvertTest::strToBoolRejects()
{
    QFETCH(QString, text);
    try {
        StrToBool(text);
        QFAIL("no error raised");
    } catch (const EConvertError& e) {
        QCOMPARE(e.Message, QStringLiteral("'%1' is not a valid boolean value").arg(text));
    }
}

QTEST_GUILESS_MAIN(ConvertTest)
#include "core_convert.moc"
