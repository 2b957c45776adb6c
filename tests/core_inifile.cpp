// The settings file accessor: reading damaged or unusual files, editing in place, failed writes
// and writes cut short by a killed process.
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The file the interrupted-write test works on: a long head section, the blob the writer
// rewrites, and a tail that a cut-off file would lose.
QByteArray KillHead()
{
    QByteArray head = "[Head]\n";
    for (int i = 0; i < 300; ++i) head += "Key" + QByteArray::number(i) + "=value" + QByteArray::number(i) + "\n";
    return head + "[Data]\n";
}
const QByteArray KillTail = "[Tail]\nEnd=yes\n";

QByteArray Blob(quint32 generation)
{
    const int length = int((generation * 7919u) % 60000u) + 1;
    return "g" + QByteArray::number(generation) + ":" + QByteArray(length, char('a' + generation % 26));
}

// A blob is either the initial one or exactly what Blob() makes for its generation.
bool WellFormedBlob(const QByteArray& blob, quint32* generation)
{
    if (blob == "init") {
        *generation = 0;
        return true;
    }
    const qsizetype colon = blob.indexOf(':');
    if (!blob.startsWith('g') || colon < 0) return false;
    bool ok = false;
    *generation = blob.mid(1, colon - 1).toUInt(&ok);
    return ok && blob == Blob(*generation);
}

int RunWriter(const char* path)
{
    TIniFile ini(QString::fromLocal8Bit(path));
    for (quint32 generation = 1;; ++generation) {
        ini.WriteString("Data", "Blob", QString::fromLatin1(Blob(generation)));
        if (generation == 1) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void read_data();
    void read();
    void readMissingFile();
    void readDirectoryGivesDefault();
    void readBinaryGarbage();
    void readLongValueIsCut();

    void write_data();
    void write();
    void writeRoundTrip_data();
    void writeRoundTrip();
    void lineBreakStaysInItsValue_data();
    void lineBreakStaysInItsValue();
    void writeIntoGarbageKeepsIt();
    void unchangedValueLeavesFileAlone();
    void accessorsShareOnlyTheFile();
    void writeKeepsPermissions();
    void writeThroughSymlinkKeepsLink();

    void writeToMissingFolderFails();
    void writeToDirectoryFails();
    void failedWriteLeavesFileUnchanged();

    void killedWriterLeavesCompleteFile();

private:
    QString path() const { return dir_->filePath("Panel.INI"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void IniFileTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void IniFileTest::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[NetWork_Config]\nIP=10.0.0.1\nPort=80\n") << "NetWork_Config" << "Port" << "80";
    QTest::newRow("empty file") << QByteArray() << "A" << "k" << "<def>";
    QTest::newRow("empty value is not the default") << QByteArray("[A]\nk=\n") << "A" << "k" << "";
    QTest::newRow("blanks around value") << QByteArray("[A]\nk=  LAN  \n") << "A" << "k" << "LAN";
    QTest::newRow("tabs around value") << QByteArray("[A]\nk=\tLAN\t\n") << "A" << "k" << "LAN";
    QTest::newRow("inner blanks kept") << QByteArray("[A]\nk= a  b \n") << "A" << "k" << "a  b";
    QTest::newRow("blanks around names") << QByteArray("  [ A ]  \n  k  = v\n") << "A" << "k" << "v";
    QTest::newRow("section case") << QByteArray("[Title_Config]\nx=1\n") << "TITLE_config" << "x" << "1";
    QTest::newRow("key case") << QByteArray("[A]\nSoftware_Title=t\n") << "A" << "software_TITLE" << "t";
    QTest::newRow("value case kept") << QByteArray("[A]\nk=LaN\n") << "A" << "k" << "LaN";
    QTest::newRow("value holds equals") << QByteArray("[A]\nk=a=b\n") << "A" << "k" << "a=b";
    QTest::newRow("key in other section") << QByteArray("[A]\nk=1\n[B]\nj=2\n") << "B" << "k" << "<def>";
    QTest::newRow("key of later section") << QByteArray("[A]\nk=1\n[B]\nk=2\n") << "B" << "k" << "2";
    QTest::newRow("key before any section") << QByteArray("k=0\n[A]\nj=1\n") << "A" << "k" << "<def>";
    QTest::newRow("missing section") << QByteArray("[A]\nk=1\n") << "B" << "k" << "<def>";
    QTest::newRow("section name is a prefix") << QByteArray("[AB]\nk=1\n") << "A" << "k" << "<def>";
    QTest::newRow("key name is a prefix") << QByteArray("[A]\nkk=1\n") << "A" << "k" << "<def>";
    QTest::newRow("line without equals") << QByteArray("[A]\nk\nj=2\n") << "A" << "k" << "<def>";
    QTest::newRow("line without equals before key") << QByteArray("[A]\ngarbage here\nk=2\n") << "A" << "k" << "2";
    QTest::newRow("duplicate key: first wins") << QByteArray("[A]\nk=1\nk=2\n") << "A" << "k" << "1";
    QTest::newRow("duplicate section: first wins") << QByteArray("[A]\nk=1\n[A]\nk=2\n") << "A" << "k" << "1";
    QTest::newRow("duplicate section: only the first holds keys") << QByteArray("[A]\nk=1\n[A]\nj=2\n") << "A" << "j" << "<def>";
    QTest::newRow("CRLF") << QByteArray("[A]\r\nk=v\r\nj=w\r\n") << "A" << "k" << "v";
    QTest::newRow("CRLF empty value") << QByteArray("[A]\r\nk=\r\n") << "A" << "k" << "";
    QTest::newRow("mixed line ends") << QByteArray("[A]\r\nk=1\nj=2\r\n") << "A" << "j" << "2";
    QTest::newRow("no final line end") << QByteArray("[A]\nk=last") << "A" << "k" << "last";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A" << "k" << "1";
    QTest::newRow("UTF-8 value") << QByteArray("[A]\nk=Connect Failed\xEF\xBC\x81\n") << "A" << "k"
                                 << QString::fromUtf8("Connect Failed\xEF\xBC\x81");
    QTest::newRow("UTF-8 names without case") << QByteArray("[\xC3\x84rger]\n\xC3\xA9t\xC3\xA9=1\n")
                                              << QString::fromUtf8("\xC3\xA4RGER") << QString::fromUtf8("\xC3\x89T\xC3\x89") << "1";
    QTest::newRow("header without bracket") << QByteArray("[A\nk=1\n") << "A" << "k" << "1";
    QTest::newRow("comment lines kept out") << QByteArray("[A]\n;k=0\nk=1\n") << "A" << "k" << "1";
}

void IniFileTest::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    WriteBytes(path(), content);
    TIniFile ini(path());
    QCOMPARE(ini.ReadString(section, key, "<def>"), expected);
}

void IniFileTest::readMissingFile()
{
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("NetWork_Config", "IP", "192.168.1.200"), QString("192.168.1.200"));
    QVERIFY(!QFile::exists(path())); // reading creates nothing
}

void IniFileTest::readDirectoryGivesDefault()
{
    QVERIFY(QDir().mkpath(path()));
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("A", "k", "d"), QString("d"));
}

void IniFileTest::readBinaryGarbage()
{
    QRandomGenerator rng(1234);
    for (int round = 0; round < 20; ++round) {
        QByteArray garbage(4096 + round * 997, '\0');
        for (char& c : garbage) {
            const quint32 r = rng.bounded(20);
            // Plenty of the parser's own characters among the noise.
            c = r == 0 ? '[' : r == 1 ? ']' : r == 2 ? '=' : r == 3 ? '\n' : r == 4 ? '\r' : char(rng.bounded(256));
        }
        WriteBytes(path(), garbage);
        TIniFile ini(path());
        const QString value = ini.ReadString("A", "k", "d");
        QVERIFY(value.size() <= 2047);
        // A proper section after the noise is still found.
        WriteBytes(path(), garbage + "\n[Sec]\nkey= found \n");
        QCOMPARE(ini.ReadString("Sec", "key", "d"), QString("found"));
    }
}

void IniFileTest::readLongValueIsCut()
{
    QByteArray value;
    for (int i = 0; i < 3000; ++i) value += char('a' + i % 26);
    WriteBytes(path(), "[A]\nk=" + value + "\r\nj=2\r\n");
    TIniFile ini(path());
    const QString read = ini.ReadString("A", "k", "d");
    QCOMPARE(read.size(), 2047);
    QCOMPARE(read, QString::fromLatin1(value.left(2047)));
    QCOMPARE(ini.ReadString("A", "j", "d"), QString("2"));
}

void IniFileTest::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << "NetWork_Config" << "Mode" << "LAN"
                              << QByteArray("[NetWork_Config]\nMode=LAN\n");
    QTest::newRow("replace in place") << QByteArray("[A]\na=1\nb=2\nc=3\n") << "A" << "b" << "X"
                                      << QByteArray("[A]\na=1\nb=X\nc=3\n");
    QTest::newRow("replace keeps name spelling and blanks before value")
        << QByteArray("[Sec]\n  Key = 1\n") << "sEC" << "kEY" << "2" << QByteArray("[Sec]\n  Key =2\n");
    QTest::newRow("replace with empty") << QByteArray("[A]\na=1\n") << "A" << "a" << ""
                                        << QByteArray("[A]\na=\n");
    QTest::newRow("append at end of section") << QByteArray("[A]\na=1\n\n[B]\nb=2\n") << "A" << "c" << "3"
                                              << QByteArray("[A]\na=1\nc=3\n\n[B]\nb=2\n");
    QTest::newRow("append to empty section") << QByteArray("[A]\n[B]\nb=2\n") << "A" << "c" << "3"
                                             << QByteArray("[A]\nc=3\n[B]\nb=2\n");
    QTest::newRow("append after unknown line") << QByteArray("[A]\na=1\n;note\n[B]\n") << "A" << "c" << "3"
                                               << QByteArray("[A]\na=1\n;note\nc=3\n[B]\n");
    QTest::newRow("append to last section without line end") << QByteArray("[A]\na=1") << "A" << "c" << "3"
                                                             << QByteArray("[A]\na=1\nc=3\n");
    QTest::newRow("new section at end") << QByteArray("[A]\na=1\n") << "B" << "b" << "2"
                                        << QByteArray("[A]\na=1\n[B]\nb=2\n");
    QTest::newRow("new section after missing line end") << QByteArray("[A]\na=1") << "B" << "b" << "2"
                                                        << QByteArray("[A]\na=1\n[B]\nb=2\n");
    QTest::newRow("CRLF replace") << QByteArray("[A]\r\na=1\r\nb=2\r\n") << "A" << "a" << "9"
                                  << QByteArray("[A]\r\na=9\r\nb=2\r\n");
    QTest::newRow("CRLF append") << QByteArray("[A]\r\na=1\r\n[B]\r\nb=2\r\n") << "A" << "c" << "3"
                                 << QByteArray("[A]\r\na=1\r\nc=3\r\n[B]\r\nb=2\r\n");
    QTest::newRow("CRLF new section") << QByteArray("[A]\r\na=1\r\n") << "B" << "b" << "2"
                                      << QByteArray("[A]\r\na=1\r\n[B]\r\nb=2\r\n");
    QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[A]\na=1\n") << "A" << "a" << "2"
                              << QByteArray("\xEF\xBB\xBF[A]\na=2\n");
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << "A" << "a" << "1"
                              << QByteArray("\xEF\xBB\xBF[A]\na=1\n");
    QTest::newRow("unknown lines kept") << QByteArray("; top\n[A]\nno equals here\na=1\n# x\n") << "A" << "a" << "2"
                                        << QByteArray("; top\n[A]\nno equals here\na=2\n# x\n");
    QTest::newRow("duplicate key: first replaced") << QByteArray("[A]\nk=1\nk=2\n[A]\nk=3\n") << "A" << "k" << "9"
                                                   << QByteArray("[A]\nk=9\nk=2\n[A]\nk=3\n");
    QTest::newRow("duplicate section: appended to the first") << QByteArray("[A]\nx=1\n[A]\nk=3\n") << "A" << "k" << "9"
                                                              << QByteArray("[A]\nx=1\nk=9\n[A]\nk=3\n");
    QTest::newRow("longer value") << QByteArray("[A]\na=1\nb=2\n") << "A" << "a" << "a much longer value"
                                  << QByteArray("[A]\na=a much longer value\nb=2\n");
    QTest::newRow("UTF-8 value") << QByteArray("[A]\na=1\n") << "A" << "a" << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")
                                 << QByteArray("[A]\na=\xC3\xA9\xE2\x82\xAC\n");
}

void IniFileTest::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    if (!before.isEmpty()) WriteBytes(path(), before);
    TIniFile ini(path());
    ini.WriteString(section, key, value);
    QCOMPARE(ReadBytes(path()), after);
    QCOMPARE(ini.ReadString(section, key, "<def>"), value);
}

void IniFileTest::writeRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "Tarvo Smart Home Control System" << "Tarvo Smart Home Control System";
    QTest::newRow("blanks are not kept") << "  LAN  " << "LAN";
    QTest::newRow("brackets and equals") << "[x]=y" << "[x]=y";
    QTest::newRow("windows path") << "C:\\icons\\on.png" << "C:\\icons\\on.png";
    QTest::newRow("long") << QString(3000, u'z') << QString(2047, u'z');
}

void IniFileTest::writeRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    {
        TIniFile ini(path());
        ini.WriteString("Title_Config", "Software_title", value);
        ini.WriteString("Title_Config", "CopyRight", "Velmora");
    }
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("Title_Config", "Software_title", "d"), readBack);
    QCOMPARE(ini.ReadString("Title_Config", "CopyRight", "d"), QString("Velmora"));
}

void IniFileTest::lineBreakStaysInItsValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("LF") << "one\ntwo" << "one two";
    QTest::newRow("CRLF") << "one\r\ntwo" << "one two";
    QTest::newRow("CR") << "one\rtwo" << "one two";
    QTest::newRow("several") << "a\n\nb\r\n" << "a  b";
    QTest::newRow("a section and key of its own") << "x\n[Other]\nk=evil\n[A]\nb=evil"
                                                   << "x [Other] k=evil [A] b=evil";
}

// A value never ends its line early: it cannot add lines, sections or keys to the file.
void IniFileTest::lineBreakStaysInItsValue()
{
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    WriteBytes(path(), "[A]\na=1\nb=2\n");
    {
        TIniFile ini(path());
        ini.WriteString("A", "a", value);
    }
    const QByteArray after = ReadBytes(path());
    QCOMPARE(after.count('\n'), 3);
    QVERIFY(!after.contains('\r'));
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("A", "a", "d"), readBack);
    QCOMPARE(ini.ReadString("A", "b", "d"), QString("2"));
    QCOMPARE(ini.ReadString("Other", "k", "none"), QString("none"));
}

void IniFileTest::writeIntoGarbageKeepsIt()
{
    QByteArray garbage;
    QRandomGenerator rng(99);
    for (int i = 0; i < 5000; ++i) garbage += char(rng.bounded(256));
    garbage += "\n";
    WriteBytes(path(), garbage);
    TIniFile ini(path());
    ini.WriteString("Fresh_Section", "k", "v");
    const QByteArray after = ReadBytes(path());
    QVERIFY(after.startsWith(garbage));
    QCOMPARE(ini.ReadString("Fresh_Section", "k", "d"), QString("v"));
}

void IniFileTest::unchangedValueLeavesFileAlone()
{
    WriteBytes(path(), "[A]\nk=v\n");
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &before), 0);
    TIniFile ini(path());
    ini.WriteString("A", "k", "v");
    struct stat same {};
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &same), 0);
    QCOMPARE(same.st_ino, before.st_ino);
    // A real change replaces the file as a whole.
    ini.WriteString("A", "k", "w");
    struct stat changed {};
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &changed), 0);
    QVERIFY(changed.st_ino != before.st_ino);
    QCOMPARE(ReadBytes(path()), QByteArray("[A]\nk=w\n"));
}

void IniFileTest::accessorsShareOnlyTheFile()
{
    TIniFile outer(path());
    QCOMPARE(outer.ReadString("NetWork_Config", "Mode", "none"), QString("none"));
    {
        TIniFile inner(path());
        inner.WriteString("NetWork_Config", "Mode", "WAN");
    }
    QCOMPARE(outer.ReadString("NetWork_Config", "Mode", "none"), QString("WAN"));
    // Another program's edit is seen by the next read, and the next write keeps it.
    WriteBytes(path(), "[NetWork_Config]\nMode=LAN\nIP=1.2.3.4\n");
    QCOMPARE(outer.ReadString("NetWork_Config", "Mode", "none"), QString("LAN"));
    outer.WriteString("NetWork_Config", "Port", "4196");
    QCOMPARE(ReadBytes(path()), QByteArray("[NetWork_Config]\nMode=LAN\nIP=1.2.3.4\nPort=4196\n"));
}

void IniFileTest::writeKeepsPermissions()
{
    WriteBytes(path(), "[A]\nk=1\n");
    const QByteArray name = QFile::encodeName(path());
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    TIniFile ini(path());
    ini.WriteString("A", "k", "2");
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(ReadBytes(path()), QByteArray("[A]\nk=2\n"));
}

void IniFileTest::writeThroughSymlinkKeepsLink()
{
    const QString real = dir_->filePath("real.ini");
    WriteBytes(real, "[A]\nk=1\n");
    QVERIFY(QFile::link(real, path()));
    TIniFile ini(path());
    ini.WriteString("A", "k", "2");
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(ReadBytes(real), QByteArray("[A]\nk=2\n"));
}

void IniFileTest::writeToMissingFolderFails()
{
    const QString missing = dir_->filePath("no/such/folder/Panel.INI");
    TIniFile ini(missing);
    try {
        ini.WriteString("NetWork_Config", "Mode", "LAN");
        QFAIL("no error raised");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message, "Unable to write to " + missing);
    }
    QVERIFY(!QFileInfo::exists(dir_->filePath("no")));
}

void IniFileTest::writeToDirectoryFails()
{
    QVERIFY(QDir().mkpath(path()));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), path() + "/inside"));
    TIniFile ini(path());
    try {
        ini.WriteString("NetWork_Config", "Mode", "LAN");
        QFAIL("no error raised");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message, "Unable to write to " + path());
    }
    QVERIFY(QFileInfo(path()).isDir());
    QVERIFY(QFileInfo::exists(path() + "/inside"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Panel.INI"});
}

// Running as root defeats read-only modes, so the write is made to fail by a file size limit,
// which holds for root too: the new content cannot be written in full.
void IniFileTest::failedWriteLeavesFileUnchanged()
{
    const QByteArray before = "[A]\r\nk=1\r\nj=2\r\n";
    WriteBytes(path(), before);
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        TIniFile ini(path());
        ini.WriteString("A", "k", QString(10000, u'x'));
    } catch (const EIniFileException& e) {
        message = e.Message;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(message, "Unable to write to " + path());
    QCOMPARE(ReadBytes(path()), before);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Panel.INI"});
}

void IniFileTest::killedWriterLeavesCompleteFile()
{
    const QByteArray head = KillHead();
    WriteBytes(path(), head + "Blob=init\n" + KillTail);
    QRandomGenerator rng(4321);
    quint32 lastGeneration = 0;
    int changes = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"--ini-writer", path()});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(10000));
        QTest::qSleep(int(rng.bounded(1, 40)));
        writer.kill(); // SIGKILL
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QByteArray content = ReadBytes(path());
        QVERIFY2(content.startsWith(head + "Blob="), "head damaged");
        QVERIFY2(content.endsWith("\n" + KillTail), "tail damaged or file cut short");
        const QByteArray blob = content.mid(head.size() + 5, content.size() - head.size() - 5 - KillTail.size() - 1);
        quint32 generation = 0;
        QVERIFY2(WellFormedBlob(blob, &generation), blob.left(40).constData());
        if (generation != lastGeneration) ++changes;
        lastGeneration = generation;
        TIniFile ini(path());
        QCOMPARE(ini.ReadString("Tail", "End", "no"), QString("yes"));
        QCOMPARE(ini.ReadString("Head", "Key299", "no"), QString("value299"));
    }
    QVERIFY(changes > 0); // the writer did replace the file between kills
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--ini-writer") == 0) return RunWriter(argv[2]);
    QCoreApplication app(argc, argv);
    IniFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "core_inifile.moc"
