// The settings file accessor: reading damaged or unusual files, editing in place, Saves of many
// keys, read-only files, kept owners, failed writes and Saves cut short by a killed process.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/SettingsKeys.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "support/Fixture.h"

// The calls that put a file on the disk, as this process makes them while recording is on: each
// names the path it acts on. A flush can be made to fail. Flushes never reach the disk here: what
// they would keep is lost only at a power loss, and thousands of them, as the tests that write key
// by key make, would take most of the run on a busy disk.
namespace {
// Off except around the accessor's work in newContentReachesTheDiskBeforeItsName(). The wrappers
// below see the calls of the whole process, so test output and the helpers' own writes would be
// listed too if this stayed on.
bool recordCalls = false;
// The recorded calls in the order they were made, each as the name of the call and its path or
// paths. The test that records empties the list first.
QStringList calls;
// Only the fdatasync wrapper looks at this; fsync succeeds whatever it holds. A test that sets it
// has to put it back to 0 before its first check, as a failed check returns at once.
int flushError = 0;  // errno of every fdatasync while nonzero

// Finds the definition of a call that comes after this program in the loader's search order, which
// is the C library's.
template <typename F>
F Real(const char* name) {
    // RTLD_NEXT matters here: looking the name up in the usual way could give the wrapper itself,
    // which would then call itself without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Turns a descriptor back into the name the kernel knows it by, through the links under
// /proc/self/fd. The result has symbolic links resolved, so it can be spelled differently from the
// path the caller opened.
QString PathOf(int fd) {
    char target[4096];
    // readlink() adds no terminating nul, so the name below is built from the returned length. A
    // name longer than the buffer would come back cut.
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?");
}

// Notes a call unless it equals the one just before it. Two writes to one file in a row give one
// entry, while a write, a flush and another write give three.
void Record(const QString& call) {
    if (calls.isEmpty() || calls.last() != call) calls << call;  // a write in pieces is one write
}
}  // namespace

// A definition in the program itself takes the place of the C library's for the shared libraries
// too, so the writes QtCore makes pass through here. The real function is looked up once and kept.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    // Noted before the real call, so an attempt that fails is in the list as well, and looking up
    // the path cannot disturb the errno that the real call leaves.
    if (recordCalls) Record("write " + PathOf(fd));
    return real(fd, data, size);
}

// Reports success without flushing, or fails with flushError. The call is noted in both cases,
// before errno is set, so that nothing done for the record can overwrite errno.
extern "C" int fdatasync(int fd) {
    if (recordCalls) Record("fdatasync " + PathOf(fd));
    if (flushError != 0) {
        errno = flushError;
        return -1;
    }
    return 0;
}

// Has no way to fail, so a test with flushError set fails at the flush of the content and not at a
// flush made through fsync.
extern "C" int fsync(int fd) {
    if (recordCalls) Record("fsync " + PathOf(fd));
    return 0;
}

// Notes both names just as the caller passed them, while write and the flushes note the kernel's
// name for a descriptor. That is why the test that reads the list strips two spellings of the
// folder. The noexcept matches the C library's own declaration.
extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (recordCalls) Record("rename " + QFile::decodeName(from) + " " + QFile::decodeName(to));
    return real(from, to);
}

namespace {

// Returns a marker for a file that cannot be opened, so that a comparison tells a missing file
// from an empty one.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Rewrites a file in place: an existing one keeps its inode and mode, and a symbolic link is
// followed. A failed check here returns from this helper only; the test is marked as failed but
// its caller runs on.
void WriteBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The file the interrupted-Save test works on: a head section, the keys each Save rewrites, and
// a tail that a cut-off file would lose.
QByteArray KillHead() {
    // Gives Key0=value0 to Key299=value299. The test looks up Key299, the last one, to see that
    // the whole head is still there.
    QByteArray head = "[Head]\n";
    for (int i = 0; i < 300; ++i)
        head += "Key" + QByteArray::number(i) + "=value" + QByteArray::number(i) + "\n";
    return head;
}
// Stands after the [Data] section in the file, so a file cut short anywhere before its end loses
// End=yes.
const QByteArray KillTail = "[Tail]\nEnd=yes\n";
// The writer and the checker both count to this number, so SavedGeneration() looks for exactly the
// keys that RunSaver() writes, Saved0 to Saved1343.
constexpr int SavedKeys = 1344;

// Key i as Save number `generation` writes it; lengths vary so that files differ in size.
QString SavedValue(quint32 generation, int i) {
    // For generation 1 and key 2 the padding is (31 + 14) % 40 = 5 letters, and the letter is 'a'
    // + 1, which gives "g1_2_bbbbb". The text between the g and the first underscore is what
    // SavedGeneration() reads back, so the two must change together.
    return QStringLiteral("g%1_%2_").arg(generation).arg(i) +
           QString(int((generation * 31u + quint32(i) * 7u) % 40u), QChar(u'a' + int(generation % 26)));
}

// The body of the child process started with --ini-saver: it makes one Save after another until
// the parent kills it.
[[noreturn]] void RunSaver(const char* path) {
    TIniFile ini(QString::fromLocal8Bit(path));
    // Starts at 1 in each new process, so 0 stands for no Save: the test begins with
    // lastGeneration at 0 and asks for a generation above 0.
    for (quint32 generation = 1;; ++generation) {
        // Needed in each round, because UpdateFile() ends the collecting and the next write would
        // go straight to the file.
        ini.BeginUpdate();
        for (int i = 0; i < SavedKeys; ++i)
            ini.WriteString("Data", QStringLiteral("Saved%1").arg(i), SavedValue(generation, i));
        ini.UpdateFile();
        // Printed after UpdateFile() has returned, so a line that reaches the parent means that a
        // whole Save is in the file.
        std::fputs("saved\n", stdout);
        // Standard output to a pipe is held in a buffer until it fills; without the flush the
        // parent would wait long for the first line.
        std::fflush(stdout);
    }
}

// The generation of a whole Save in the file's Data section; -1 when keys of two Saves are
// mixed or some are missing.
qint64 SavedGeneration(const QString& path) {
    // Takes the generation from the first key, then builds the value each key must have in that
    // generation and compares. One key from another Save, or one missing, makes the result -1.
    TIniFile ini(path);
    const QString first = ini.ReadString("Data", "Saved0", QString());
    if (first.isEmpty()) return -1;
    // For "g12_0_bb" the first underscore is at index 3, so mid(1, 2) gives "12".
    const quint32 generation = first.mid(1, first.indexOf(u'_') - 1).toUInt();
    for (int i = 0; i < SavedKeys; ++i)
        if (ini.ReadString("Data", QStringLiteral("Saved%1").arg(i), QString()) != SavedValue(generation, i))
            return -1;
    return generation;
}

// Lists hidden names, since the temporary files begin with a dot, and with the System filter also
// links that lead nowhere. The order is that of QStringList::sort(), capitals before small
// letters, which the expected lists have to follow.
QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The process id of a process that has ended.
qint64 EndedProcessId() {
    // Waiting for the end also collects the child, so its id no longer names a process, not even a
    // zombie, which would still count as existing.
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    // 0 tells the caller that no process ran; the test checks for it.
    if (!p.waitForStarted()) return 0;
    // Read while the process is still known to QProcess, which gives 0 once it has finished.
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// Asks for the effective user id, the one that decides about access to files.
bool RunningAsRoot() { return ::geteuid() == 0; }

// Writes the value already stored under [A] k, as the "nobody" account; prints the outcome.
int WriteAsNobody(const char* path) {
    // The order matters: after setuid() the process has lost the right to change its groups. Extra
    // groups go first, because one of them could still grant access to the folder. Exit code 2
    // tells the parent that the account was not changed, so the run says nothing about the write.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    try {
        // The value equals the stored one on purpose: the refusal has to come even when the file
        // would not change.
        TIniFile(QString::fromLocal8Bit(path)).WriteString("A", "k", "1");
        std::fputs("written\n", stdout);
    } catch (const EIniFileException& e) {
        // A refusal is an expected outcome here, so it is printed and the exit code stays 0; the
        // parent compares the text.
        std::fputs(e.Message.toUtf8().constData(), stdout);
    }
    return 0;
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot of the same name ending
// in _data. init() and cleanup() run around every row, so no row sees the files of another. Most
// tests prepare a file, use TIniFile on it, and compare the bytes and the folder's listing
// afterwards.
class IniFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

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
    void valueProblem_data();
    void valueProblem();
    void writeIntoGarbageKeepsIt();
    void accessorsShareOnlyTheFile();
    void readSeesAnEditInPlace();
    void twoFilesReadInTurn();
    void writeThroughSymlinkKeepsLink_data();
    void writeThroughSymlinkKeepsLink();
    void writeRefusesALinkChainTheReadCannotFollow_data();
    void writeRefusesALinkChainTheReadCannotFollow();

    void saveEqualsSingleWrites();
    void saveIsOneReplacement();
    void saveNotUpdatedWritesNothing();

    void readOnlyFileRefusesEveryWrite_data();
    void readOnlyFileRefusesEveryWrite();
    void writeKeepsModeAndOwner_data();
    void writeKeepsModeAndOwner();
    void writeToMissingFolderFails();
    void writeToDirectoryFails();
    void unchangedWriteNeedsAWritableFolder();
    void failedWriteLeavesFileWhole_data();
    void failedWriteLeavesFileWhole();
    void newContentReachesTheDiskBeforeItsName_data();
    void newContentReachesTheDiskBeforeItsName();
    void failedFlushLeavesTheOldFile();

    void leftoversOfEndedWritersAreRemoved();
    void killedSaveLeavesOldOrNewFile();

private:
    // A folder of its own inside the fixture's, which holds the program's icons besides.
    QString iniDir() const { return fx_->Path() + QStringLiteral("ini"); }
    QString inIniDir(const QString& name) const { return iniDir() + u'/' + name; }
    // The settings path most tests use. The names of the temporary files that the tests look for
    // are built from its last part, as in ".Panel.INI.tmp12_0".
    QString path() const { return inIniDir(QStringLiteral("Panel.INI")); }
    std::unique_ptr<Fixture> fx_;
};

// Makes a new fixture and an empty folder for each test and each row. The tests compare whole
// folder listings, so the folder must hold nothing that the test did not put there.
void IniFileTest::init() {
    fx_ = std::make_unique<Fixture>();
    QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    QVERIFY(QDir().mkdir(iniDir()));
}

// Runs after a failed test too, so the next init() does not start beside an old fixture.
void IniFileTest::cleanup() { fx_.reset(); }

// The rows for read(). It passes "<def>" as the default, so a row that expects "<def>" says the
// key must not be found, and one that expects an empty text says it is found with no value.
void IniFileTest::read_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[NetWork_Config]\nIP=10.0.0.1\nPort=80\n") << "NetWork_Config"
                           << "Port"
                           << "80";
    // Here the file exists and has no bytes; a file that does not exist is the matter of
    // readMissingFile().
    QTest::newRow("empty file") << QByteArray() << "A"
                                << "k"
                                << "<def>";
    QTest::newRow("empty value is not the default") << QByteArray("[A]\nk=\n") << "A"
                                                    << "k"
                                                    << "";
    // Blanks at both ends of a value are dropped on reading, and the next row shows the same for
    // tabs. Blanks inside stay.
    QTest::newRow("blanks around value") << QByteArray("[A]\nk=  LAN  \n") << "A"
                                         << "k"
                                         << "LAN";
    QTest::newRow("tabs around value") << QByteArray("[A]\nk=\tLAN\t\n") << "A"
                                       << "k"
                                       << "LAN";
    QTest::newRow("inner blanks kept") << QByteArray("[A]\nk= a  b \n") << "A"
                                       << "k"
                                       << "a  b";
    // Names are trimmed on both sides, inside the brackets and before the equals sign, so "[ A ]"
    // is section A.
    QTest::newRow("blanks around names") << QByteArray("  [ A ]  \n  k  = v\n") << "A"
                                         << "k"
                                         << "v";
    QTest::newRow("section case") << QByteArray("[Title_Config]\nx=1\n") << "TITLE_config"
                                  << "x"
                                  << "1";
    QTest::newRow("key case") << QByteArray("[A]\nSoftware_Title=t\n") << "A"
                              << "software_TITLE"
                              << "t";
    QTest::newRow("value case kept") << QByteArray("[A]\nk=LaN\n") << "A"
                                     << "k"
                                     << "LaN";
    // Only the first equals sign divides the line: "k=a=b" is key k with the value "a=b".
    QTest::newRow("value holds equals") << QByteArray("[A]\nk=a=b\n") << "A"
                                        << "k"
                                        << "a=b";
    QTest::newRow("key in other section") << QByteArray("[A]\nk=1\n[B]\nj=2\n") << "B"
                                          << "k"
                                          << "<def>";
    QTest::newRow("key of later section") << QByteArray("[A]\nk=1\n[B]\nk=2\n") << "B"
                                          << "k"
                                          << "2";
    // A key above the first header belongs to no section, so it is not found in [A].
    QTest::newRow("key before any section") << QByteArray("k=0\n[A]\nj=1\n") << "A"
                                            << "k"
                                            << "<def>";
    QTest::newRow("missing section") << QByteArray("[A]\nk=1\n") << "B"
                                     << "k"
                                     << "<def>";
    // Names are compared whole. This row and the next would fail with a search that accepts a
    // matching beginning.
    QTest::newRow("section name is a prefix") << QByteArray("[AB]\nk=1\n") << "A"
                                              << "k"
                                              << "<def>";
    QTest::newRow("key name is a prefix") << QByteArray("[A]\nkk=1\n") << "A"
                                          << "k"
                                          << "<def>";
    // A line without an equals sign is not a key with an empty value; the default applies.
    QTest::newRow("line without equals") << QByteArray("[A]\nk\nj=2\n") << "A"
                                         << "k"
                                         << "<def>";
    QTest::newRow("line without equals before key") << QByteArray("[A]\ngarbage here\nk=2\n") << "A"
                                                    << "k"
                                                    << "2";
    // The writer replaces the first of two equal keys as well, so a value just written is the one
    // that is read.
    QTest::newRow("duplicate key: first wins") << QByteArray("[A]\nk=1\nk=2\n") << "A"
                                               << "k"
                                               << "1";
    QTest::newRow("duplicate section: first wins") << QByteArray("[A]\nk=1\n[A]\nk=2\n") << "A"
                                                   << "k"
                                                   << "1";
    // Sections of the same name are not joined: the search for j ends with the first [A], although
    // the second one has it.
    QTest::newRow("duplicate section: only the first holds keys") << QByteArray("[A]\nk=1\n[A]\nj=2\n") << "A"
                                                                  << "j"
                                                                  << "<def>";
    // The carriage return belongs to the line end, not to the value; otherwise "v" would come back
    // one character longer.
    QTest::newRow("CRLF") << QByteArray("[A]\r\nk=v\r\nj=w\r\n") << "A"
                          << "k"
                          << "v";
    QTest::newRow("CRLF empty value") << QByteArray("[A]\r\nk=\r\n") << "A"
                                      << "k"
                                      << "";
    // Line ends are judged line by line, not once for the file.
    QTest::newRow("mixed line ends") << QByteArray("[A]\r\nk=1\nj=2\r\n") << "A"
                                     << "j"
                                     << "2";
    QTest::newRow("no final line end") << QByteArray("[A]\nk=last") << "A"
                                       << "k"
                                       << "last";
    // The three bytes of the mark stand before the bracket, so without skipping them the first
    // line would not be seen as a header.
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A"
                         << "k"
                         << "1";
    QTest::newRow("UTF-8 value") << QByteArray("[A]\nk=Connect Failed\xEF\xBC\x81\n") << "A"
                                 << "k" << QString::fromUtf8("Connect Failed\xEF\xBC\x81");
    // Case is ignored beyond ASCII: the file has a capital A umlaut and small accented letters,
    // the request a small umlaut and capital accented ones.
    QTest::newRow("UTF-8 names without case")
        << QByteArray("[\xC3\x84rger]\n\xC3\xA9t\xC3\xA9=1\n") << QString::fromUtf8("\xC3\xA4RGER")
        << QString::fromUtf8("\xC3\x89T\xC3\x89") << "1";
    // "[A" still opens section A. A header that lost its bracket does not hide the keys below it.
    QTest::newRow("header without bracket") << QByteArray("[A\nk=1\n") << "A"
                                            << "k"
                                            << "1";
    // The name on the first line is ";k", not "k", so the line cannot answer for the key.
    QTest::newRow("comment lines kept out") << QByteArray("[A]\n;k=0\nk=1\n") << "A"
                                            << "k"
                                            << "1";
}

// Writes the content even when it is empty, unlike write() below, which then leaves the file out.
void IniFileTest::read() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    WriteBytes(path(), content);
    TIniFile ini(path());
    QCOMPARE(ini.ReadString(section, key, "<def>"), expected);
}

// A missing file is no error for a read: the default comes back as given.
void IniFileTest::readMissingFile() {
    TIniFile ini(path());
    QCOMPARE(ini.ReadString(Settings::kNetwork, Settings::kIpKey, "192.168.1.200"), QString("192.168.1.200"));
    QVERIFY(!QFile::exists(path()));  // reading creates nothing
}

// A folder in the file's place can be opened for reading on Linux while reading from it fails, so
// this goes another way than a missing file. The result is the default all the same.
void IniFileTest::readDirectoryGivesDefault() {
    QVERIFY(QDir().mkpath(path()));
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("A", "k", "d"), QString("d"));
}

void IniFileTest::readBinaryGarbage() {
    // A fixed seed gives the same noise in each run, so a failure can be repeated.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 20; ++round) {
        // The sizes run from 4096 bytes in the first round to 4096 + 19 * 997 = 23039 in the last.
        QByteArray garbage(4096 + round * 997, '\0');
        for (char& c : garbage) {
            // Five of the 20 outcomes are characters that mean something to the parser, about a
            // quarter of all bytes; the others take any byte value, nul included.
            const quint32 r = rng.bounded(20);
            // Plenty of the parser's own characters among the noise.
            c = r == 0   ? '['
                : r == 1 ? ']'
                : r == 2 ? '='
                : r == 3 ? '\n'
                : r == 4 ? '\r'
                         : char(rng.bounded(256));
        }
        WriteBytes(path(), garbage);
        TIniFile ini(path());
        const QString value = ini.ReadString("A", "k", "d");
        // Noise may by chance hold a section A with a key k, so the value itself is not checked,
        // only that it keeps to the longest length a read returns.
        QVERIFY(value.size() <= 2047);
        // A proper section after the noise is still found.
        WriteBytes(path(), garbage + "\n[Sec]\nkey= found \n");
        // The accessor that read the noise is used again, so it also has to notice that the file
        // was rewritten. The line feed put before [Sec] ends the last line of the noise; without
        // it the header could become part of that line.
        QCOMPARE(ini.ReadString("Sec", "key", "d"), QString("found"));
    }
}

void IniFileTest::readLongValueIsCut() {
    QByteArray value;
    // A running alphabet rather than one repeated letter, so that a value cut at the wrong end or
    // shifted would differ.
    for (int i = 0; i < 3000; ++i) value += char('a' + i % 26);
    WriteBytes(path(), "[A]\nk=" + value + "\r\nj=2\r\n");
    TIniFile ini(path());
    const QString read = ini.ReadString("A", "k", "d");
    // The limit counts characters, of which the first 2047 of the 3000 are kept.
    QCOMPARE(read.size(), 2047);
    QCOMPARE(read, QString::fromLatin1(value.left(2047)));
    // Only the returned value is cut, not the line: the rest of the long line is neither read as a
    // key nor in the way of the next one.
    QCOMPARE(ini.ReadString("A", "j", "d"), QString("2"));
}

// The rows for write(). An empty "before" means that there is no file, and "after" is compared
// byte for byte, so each row also fixes what must stay untouched.
void IniFileTest::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << "NetWork_Config"
                              << "Mode"
                              << "LAN" << QByteArray("[NetWork_Config]\nMode=LAN\n");
    QTest::newRow("replace in place") << QByteArray("[A]\na=1\nb=2\nc=3\n") << "A"
                                      << "b"
                                      << "X" << QByteArray("[A]\na=1\nb=X\nc=3\n");
    // The line is kept up to and including its equals sign, and all after it is replaced: "  Key =
    // 1" becomes "  Key =2", with the blank that followed the sign gone and the spelling of the
    // name unchanged.
    QTest::newRow("replace keeps name spelling and blanks before value")
        << QByteArray("[Sec]\n  Key = 1\n") << "sEC"
        << "kEY"
        << "2" << QByteArray("[Sec]\n  Key =2\n");
    QTest::newRow("replace with empty") << QByteArray("[A]\na=1\n") << "A"
                                        << "a"
                                        << "" << QByteArray("[A]\na=\n");
    // A new key goes after the section's last line that is not blank, so the empty line that parts
    // [A] from [B] stays between them.
    QTest::newRow("append at end of section") << QByteArray("[A]\na=1\n\n[B]\nb=2\n") << "A"
                                              << "c"
                                              << "3" << QByteArray("[A]\na=1\nc=3\n\n[B]\nb=2\n");
    QTest::newRow("append to empty section") << QByteArray("[A]\n[B]\nb=2\n") << "A"
                                             << "c"
                                             << "3" << QByteArray("[A]\nc=3\n[B]\nb=2\n");
    // Only blank lines are passed over when the end of a section is looked for. A line the parser
    // does not know counts as content, and the new key goes below it.
    QTest::newRow("append after unknown line") << QByteArray("[A]\na=1\n;note\n[B]\n") << "A"
                                               << "c"
                                               << "3" << QByteArray("[A]\na=1\n;note\nc=3\n[B]\n");
    // The missing line end is added first; otherwise the result would be "a=1c=3". The new line
    // gets its own as well.
    QTest::newRow("append to last section without line end") << QByteArray("[A]\na=1") << "A"
                                                             << "c"
                                                             << "3" << QByteArray("[A]\na=1\nc=3\n");
    QTest::newRow("new section at end") << QByteArray("[A]\na=1\n") << "B"
                                        << "b"
                                        << "2" << QByteArray("[A]\na=1\n[B]\nb=2\n");
    QTest::newRow("new section after missing line end") << QByteArray("[A]\na=1") << "B"
                                                        << "b"
                                                        << "2" << QByteArray("[A]\na=1\n[B]\nb=2\n");
    // The line end of a replaced line is not part of its value and stays as it was.
    QTest::newRow("CRLF replace") << QByteArray("[A]\r\na=1\r\nb=2\r\n") << "A"
                                  << "a"
                                  << "9" << QByteArray("[A]\r\na=9\r\nb=2\r\n");
    // An added line takes the kind of line end the file uses, and so does a new header in the row
    // for a new section.
    QTest::newRow("CRLF append") << QByteArray("[A]\r\na=1\r\n[B]\r\nb=2\r\n") << "A"
                                 << "c"
                                 << "3" << QByteArray("[A]\r\na=1\r\nc=3\r\n[B]\r\nb=2\r\n");
    QTest::newRow("CRLF new section") << QByteArray("[A]\r\na=1\r\n") << "B"
                                      << "b"
                                      << "2" << QByteArray("[A]\r\na=1\r\n[B]\r\nb=2\r\n");
    QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[A]\na=1\n") << "A"
                              << "a"
                              << "2" << QByteArray("\xEF\xBB\xBF[A]\na=2\n");
    // A file with nothing but the mark counts as one without sections: the new section follows the
    // mark directly, with no empty line between.
    QTest::newRow("BOM only") << QByteArray("\xEF\xBB\xBF") << "A"
                              << "a"
                              << "1" << QByteArray("\xEF\xBB\xBF[A]\na=1\n");
    QTest::newRow("unknown lines kept") << QByteArray("; top\n[A]\nno equals here\na=1\n# x\n") << "A"
                                        << "a"
                                        << "2" << QByteArray("; top\n[A]\nno equals here\na=2\n# x\n");
    // Only the key that a read would return is changed; the later ones of the same name keep their
    // values.
    QTest::newRow("duplicate key: first replaced") << QByteArray("[A]\nk=1\nk=2\n[A]\nk=3\n") << "A"
                                                   << "k"
                                                   << "9" << QByteArray("[A]\nk=9\nk=2\n[A]\nk=3\n");
    // The k in the second [A] is out of a read's reach, so it is not replaced. The key is added to
    // the first section, where the next read finds it.
    QTest::newRow("duplicate section: appended to the first")
        << QByteArray("[A]\nx=1\n[A]\nk=3\n") << "A"
        << "k"
        << "9" << QByteArray("[A]\nx=1\nk=9\n[A]\nk=3\n");
    QTest::newRow("longer value") << QByteArray("[A]\na=1\nb=2\n") << "A"
                                  << "a"
                                  << "a much longer value" << QByteArray("[A]\na=a much longer value\nb=2\n");
    QTest::newRow("UTF-8 value") << QByteArray("[A]\na=1\n") << "A"
                                 << "a" << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")
                                 << QByteArray("[A]\na=\xC3\xA9\xE2\x82\xAC\n");
}

void IniFileTest::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    // Without this test the row for a new file would begin with an empty file, which is another
    // case.
    if (!before.isEmpty()) WriteBytes(path(), before);
    TIniFile ini(path());
    ini.WriteString(section, key, value);
    QCOMPARE(ReadBytes(path()), after);
    // Asks the accessor that made the write, so content it may have kept from before the write
    // would show.
    QCOMPARE(ini.ReadString(section, key, "<def>"), value);
}

// Some values do not come back as they were written: blanks at the ends are lost, and of 3000
// characters a read returns 2047.
void IniFileTest::writeRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "Tarvo Smart Home Control System"
                           << "Tarvo Smart Home Control System";
    QTest::newRow("blanks are not kept") << "  LAN  "
                                         << "LAN";
    QTest::newRow("brackets and equals") << "[x]=y"
                                         << "[x]=y";
    QTest::newRow("windows path") << "C:\\icons\\on.png"
                                  << "C:\\icons\\on.png";
    QTest::newRow("long") << QString(3000, u'z') << QString(2047, u'z');
}

void IniFileTest::writeRoundTrip() {
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    {
        // This accessor is gone before the next one reads, so what is read can have come from the
        // file alone.
        TIniFile ini(path());
        ini.WriteString(Settings::kTitle, Settings::kSoftwareTitleKey, value);
        ini.WriteString(Settings::kTitle, Settings::kCopyRightKey, "Velmora");
    }
    TIniFile ini(path());
    QCOMPARE(ini.ReadString(Settings::kTitle, Settings::kSoftwareTitleKey, "d"), readBack);
    // The key written after the value under test shows that the value, however long or odd, did
    // not spill into the next line.
    QCOMPARE(ini.ReadString(Settings::kTitle, Settings::kCopyRightKey, "d"), QString("Velmora"));
}

// Each line break becomes one blank, and a CRLF pair counts as one break. In "a\n\nb\r\n" the
// first two give two blanks, and the last gives a blank at the end, which the read drops.
void IniFileTest::lineBreakStaysInItsValue_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("LF") << "one\ntwo"
                        << "one two";
    QTest::newRow("CRLF") << "one\r\ntwo"
                          << "one two";
    QTest::newRow("CR") << "one\rtwo"
                        << "one two";
    QTest::newRow("several") << "a\n\nb\r\n"
                             << "a  b";
    // The whole text becomes the value of one key; its brackets and equals signs mean nothing
    // after the first equals sign of the line.
    QTest::newRow("a section and key of its own") << "x\n[Other]\nk=evil\n[A]\nb=evil"
                                                  << "x [Other] k=evil [A] b=evil";
}

// A value never ends its line early: it cannot add lines, sections or keys to the file.
void IniFileTest::lineBreakStaysInItsValue() {
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    WriteBytes(path(), "[A]\na=1\nb=2\n");
    {
        TIniFile ini(path());
        ini.WriteString("A", "a", value);
    }
    const QByteArray after = ReadBytes(path());
    // The file began with three lines, the header and two keys, and must end with as many.
    QCOMPARE(after.count('\n'), 3);
    QVERIFY(!after.contains('\r'));
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("A", "a", "d"), readBack);
    QCOMPARE(ini.ReadString("A", "b", "d"), QString("2"));
    // Would give "evil" if the text inside the value had become a section of its own.
    QCOMPARE(ini.ReadString("Other", "k", "none"), QString("none"));
}

// The texts are compared exactly, so the rows also fix which reason is given when more than one
// would fit.
void IniFileTest::valueProblem_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");  // empty: stored and read back unchanged
    const QString lineBreak = "it contains a line break";
    const QString control = "it contains a control character";
    const QString blank = "it begins or ends with a blank";
    QTest::newRow("plain path") << "/home/user/icons/lamp.png"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("inner blanks") << "/a b/lamp  red.png"
                                  << "";
    QTest::newRow("brackets, equals, semicolon") << "/x/[A]=b;c.png"
                                                 << "";
    QTest::newRow("windows path") << "C:\\icons\\on.png"
                                  << "";
    // The last character before ".png" takes two UTF-16 units. A proper pair is accepted; the lone
    // half in the last row is not.
    QTest::newRow("non-ASCII") << QString::fromUtf8("/\xC3\xA4/\xE5\xAF\x86\xF0\x9F\x94\x91.png") << "";
    // One slash and 2046 letters make 2047 characters, the most that a read returns.
    QTest::newRow("longest that reads back") << "/" + QString(2046, u'x') << "";
    QTest::newRow("line feed") << "/x/lamp\nred.png" << lineBreak;
    QTest::newRow("carriage return") << "/x/lamp\rred.png" << lineBreak;
    // Reported as a line break and not as a blank at the end, so line breaks come first among the
    // reasons.
    QTest::newRow("line break at the end") << "/x/lamp.png\n" << lineBreak;
    QTest::newRow("tab inside") << "/x/lamp\tred.png" << control;
    // A read would drop this tab like a blank, yet the control character is the reason given.
    QTest::newRow("tab at the end") << "/x/lamp.png\t" << control;
    // The length is passed because the text holds a nul, at which a plain conversion would stop:
    // ten characters, the nul among them.
    QTest::newRow("nul") << QString::fromLatin1("/x/a\0b.png", 10) << control;
    QTest::newRow("delete") << "/x/a\x7f.png" << control;
    QTest::newRow("C1 control") << QString("/x/a") + QChar(0x85) + ".png" << control;
    QTest::newRow("leading blank") << " /x/lamp.png" << blank;
    QTest::newRow("trailing blank") << "/x/lamp.png " << blank;
    // 2048 characters in all, one more than a read returns.
    QTest::newRow("one character too long")
        << "/" + QString(2047, u'x') << "it is longer than 2047 characters";
    // Half of a surrogate pair has no UTF-8 form, so it could not come back from the file as it
    // was.
    QTest::newRow("lone surrogate") << QString("/x/") + QChar(0xD800) + ".png"
                                    << "it is not valid Unicode text";
}

// The rule that tells which values read back unchanged: each value it accepts does.
void IniFileTest::valueProblem() {
    QFETCH(QString, value);
    QFETCH(QString, problem);
    QCOMPARE(IniValueProblem(value), problem);
    if (!problem.isEmpty()) return;
    TIniFile(path()).WriteString(Settings::kDeviceIcons, Settings::OnIconKey(1), value);
    QCOMPARE(TIniFile(path()).ReadString(Settings::kDeviceIcons, Settings::OnIconKey(1), "<default>"), value);
}

void IniFileTest::writeIntoGarbageKeepsIt() {
    QByteArray garbage;
    QRandomGenerator rng(99);
    for (int i = 0; i < 5000; ++i) garbage += char(rng.bounded(256));
    garbage += "\n";
    WriteBytes(path(), garbage);
    TIniFile ini(path());
    ini.WriteString("Fresh_Section", "k", "v");
    const QByteArray after = ReadBytes(path());
    // Random bytes are hardly ever valid UTF-8, so an edit that decoded the file and encoded it
    // again would change them. The new section has to be added to the bytes as they are.
    QVERIFY(after.startsWith(garbage));
    QCOMPARE(ini.ReadString("Fresh_Section", "k", "d"), QString("v"));
}

// The outer accessor stays alive while the file appears, changes and is edited by others. It must
// not answer from what it saw earlier, not even from having seen no file.
void IniFileTest::accessorsShareOnlyTheFile() {
    TIniFile outer(path());
    QCOMPARE(outer.ReadString(Settings::kNetwork, Settings::kModeKey, "none"), QString("none"));
    {
        TIniFile inner(path());
        inner.WriteString(Settings::kNetwork, Settings::kModeKey, "WAN");
    }
    // The outer accessor first found no file; now it has to find the one the inner accessor made.
    QCOMPARE(outer.ReadString(Settings::kNetwork, Settings::kModeKey, "none"), QString("WAN"));
    // Another program's edit is seen by the next read, and the next write keeps it.
    WriteBytes(path(), "[NetWork_Config]\nMode=LAN\nIP=1.2.3.4\n");
    QCOMPARE(outer.ReadString(Settings::kNetwork, Settings::kModeKey, "none"), QString("LAN"));
    outer.WriteString(Settings::kNetwork, Settings::kPortKey, "4196");
    // IP was not there when this accessor last wrote or read Port, so keeping it shows that a
    // write starts from the file's present content.
    QCOMPARE(ReadBytes(path()), QByteArray("[NetWork_Config]\nMode=LAN\nIP=1.2.3.4\nPort=4196\n"));
}

// Another program edits the file in place: same inode, same size, the modification time put
// back. The change time still tells the read that the file is not the one it parsed.
void IniFileTest::readSeesAnEditInPlace() {
    WriteBytes(path(), "[A]\nk=1\n");
    const QByteArray name = QFile::encodeName(path());
    TIniFile ini(path());
    QCOMPARE(ini.ReadString("A", "k", "d"), QString("1"));
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);
    // A file's times advance in steps of a few milliseconds. An edit within the same step as the
    // first read would leave the change time equal and give the accessor nothing to notice.
    QTest::qSleep(20);  // past the file system's clock step
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        // "[A]\n" takes bytes 0 to 3, "k" is 4 and "=" is 5, so byte 6 is the 1 that is
        // overwritten.
        QVERIFY(f.seek(6));
        QCOMPARE(f.write("2"), qint64(1));
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Puts the modification time back. A program can set that time but not the change time, which
    // this very call moves forward.
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    // This check and the next make sure that the case is the intended one: with another inode or
    // size the edit would be noticed without the change time.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(ini.ReadString("A", "k", "d"), QString("2"));
    // A new accessor has to agree, so a parse kept outside the single accessor would be found out
    // too.
    QCOMPARE(TIniFile(path()).ReadString("A", "k", "d"), QString("2"));
}

// Both files have 12 bytes and differ only in their value. Reading them by turns shows that what
// was parsed for one path is not used for the other, however often they alternate.
void IniFileTest::twoFilesReadInTurn() {
    const QString other = inIniDir("Other.INI");
    WriteBytes(path(), "[A]\nk=panel\n");
    WriteBytes(other, "[A]\nk=other\n");
    const TIniFile panel(path());
    const TIniFile second(other);
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(panel.ReadString("A", "k", "d"), QString("panel"));
        QCOMPARE(second.ReadString("A", "k", "d"), QString("other"));
    }
}

// A Save collects its writes and replaces the file once; the result is the same file that the
// same writes made one by one would give, whatever the file held before.
void IniFileTest::saveEqualsSingleWrites() {
    // A null array stands for no file at all. The others cover both kinds of line end, a missing
    // last line end, a lone byte order mark and keys outside any section.
    const QList<QByteArray> starts = {
        QByteArray(),  // no file
        "[A]\na=1\n\n[B]\nb=2\n",
        "[A]\r\na=1\r\n[B]\r\nb=\r\n",
        "[A]\na=1",
        "[A]\na=",
        "\xEF\xBB\xBF",
        "; top\n[A]\nnoise\na=1\n[a]\nc=3\n[B]",
        "k=0\n[A]\n\n\n",
    };
    // "A" and "a" name one section, as do "C" and "c", and the keys have such a pair too. So a
    // later write often has to replace an earlier one under another spelling.
    const QStringList sections = {"A", "a", "B", "C", "c", "D"};
    const QStringList keys = {"a", "A", "b", "c", "d"};
    const QStringList values = {"", "x", "a longer value", QString::fromUtf8("\xC3\xA9"), "  blanks  "};
    const QString single = inIniDir("single.INI");
    const QString batch = inIniDir("batch.INI");
    // The same 240 sequences in each run: 8 starting files with 30 rounds each.
    QRandomGenerator rng(2024);
    for (const QByteArray& start : starts) {
        for (int round = 0; round < 30; ++round) {
            QFile::remove(single);
            QFile::remove(batch);
            // Asks for null and not for empty, as null is the sign for no file in the list above.
            if (!start.isNull()) {
                WriteBytes(single, start);
                WriteBytes(batch, start);
            }
            TIniFile one(single);
            TIniFile many(batch);
            many.BeginUpdate();
            // From 1 to 24 writes, since the upper bound is not included. Few enough to print on
            // failure, and enough for the same key to come up more than once.
            const int count = int(rng.bounded(1, 25));
            QStringList written;
            for (int i = 0; i < count; ++i) {
                const QString section = sections[int(rng.bounded(qsizetype(sections.size())))];
                const QString key = keys[int(rng.bounded(qsizetype(keys.size())))];
                const QString value = values[int(rng.bounded(qsizetype(values.size())))];
                one.WriteString(section, key, value);
                many.WriteString(section, key, value);
                written << section + "/" + key;
            }
            // Until UpdateFile() the collecting accessor must not have touched its file, nor made
            // one where there was none.
            if (start.isNull())
                QVERIFY(!QFile::exists(batch));
            else
                QCOMPARE(ReadBytes(batch), start);
            // The collecting accessor reads what it collected.
            for (const QString& name : written) {
                const QString section = name.section(u'/', 0, 0);
                const QString key = name.section(u'/', 1);
                // The two must agree before UpdateFile() as well, including the blanks that are
                // lost from "  blanks  ".
                QCOMPARE(many.ReadString(section, key, "<def>"), one.ReadString(section, key, "<def>"));
            }
            many.UpdateFile();
            // Compared as bytes, so the order of keys and sections and the line ends must match,
            // not just the values. On failure the message gives the writes and both files.
            QVERIFY2(ReadBytes(batch) == ReadBytes(single),
                     qPrintable(written.join(u' ') + "\n" + QString::fromUtf8(ReadBytes(batch)) + "\n---\n" +
                                QString::fromUtf8(ReadBytes(single))));
        }
    }
}

// The file is replaced once per Save, and nothing of the Save reaches it before.
void IniFileTest::saveIsOneReplacement() {
    // Watches the folder with inotify while a large Save is made, and compares the exact events:
    // none while it collects, and one creation, one written file and one move for the whole Save.
    WriteBytes(path(), "[NetWork_Config]\nMode=LAN\n[Time_Config]\nTimer_ON=Enable\n");
    // Nonblocking, so that reading an empty queue returns at once instead of waiting for an event;
    // events() relies on that to end.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The folder is watched and not the file: a replacement puts another inode under the name, and
    // a watch on the old file would not see it.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(iniDir()).constData(),
                                IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);
    // Empties the queue and returns the events in plain words, so each call gives just what has
    // happened since the one before.
    auto events = [watch] {
        QStringList seen;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) return seen;
            // One read can return several events of different sizes. Each is a fixed part and then
            // e->len bytes of name, padded with nuls, which is how far the pointer moves on at the
            // end of the loop.
            for (const char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const QString name = e->len ? QString::fromLocal8Bit(e->name) : QString();
                seen << ((e->mask & IN_MOVED_TO) ? "moved to " + name
                         : (e->mask & IN_CREATE) ? "created"
                                                 : "written");
                p += sizeof(inotify_event) + e->len;
            }
        }
    };
    const QByteArray before = ReadBytes(path());
    {
        TIniFile ini(path());
        ini.BeginUpdate();
        // i % 3 spreads the keys over Section0 to Section2, 448 in each. Key1343 falls in
        // Section2, as 1343 = 3 * 447 + 2, and is looked up there at the end.
        for (int i = 0; i < 1344; ++i)
            ini.WriteString(QStringLiteral("Section%1").arg(i % 3), QStringLiteral("Key%1").arg(i),
                            QString::number(i));
        ini.WriteString(Settings::kNetwork, Settings::kModeKey, "WAN");
        QCOMPARE(ReadBytes(path()), before);
        // Another accessor on the same path still sees the old value: what is collected belongs to
        // the accessor that collects it.
        QCOMPARE(TIniFile(path()).ReadString(Settings::kNetwork, Settings::kModeKey, "d"), QString("LAN"));
        QVERIFY(events().isEmpty());
        ini.UpdateFile();
    }
    // One temporary file, written once and moved over the file once.
    QStringList seen = events();
    // Sorted because the moment at which the temporary file is closed, before or after the move,
    // is not what the test is about; what counts is that each event comes once.
    seen.sort();
    QCOMPARE(seen, (QStringList{"created", "moved to Panel.INI", "written"}));
    ::close(watch);
    TIniFile ini(path());
    QCOMPARE(ini.ReadString(Settings::kNetwork, Settings::kModeKey, "d"), QString("WAN"));
    QCOMPARE(ini.ReadString("Section2", "Key1343", "d"), QString("1343"));
    QCOMPARE(ini.ReadString(Settings::kTime, Settings::kTimerOnKey, "d"), QString("Enable"));
    QCOMPARE(FolderEntries(iniDir()), QStringList{"Panel.INI"});
}

// Collected writes reach the file only by UpdateFile(); after it, writes go to the file at once.
void IniFileTest::saveNotUpdatedWritesNothing() {
    {
        TIniFile ini(path());
        ini.BeginUpdate();
        ini.WriteString("A", "k", "1");
        QCOMPARE(ini.ReadString("A", "k", "d"), QString("1"));
    }
    QVERIFY(!QFile::exists(path()));
    TIniFile ini(path());
    ini.BeginUpdate();
    ini.WriteString("A", "k", "1");
    ini.UpdateFile();
    ini.WriteString("A", "j", "2");
    QCOMPARE(ReadBytes(path()), QByteArray("[A]\nk=1\nj=2\n"));
}

// The value "LAN" is the one the file already holds. Those rows show that the refusal does not
// depend on whether anything would change.
void IniFileTest::readOnlyFileRefusesEveryWrite_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how");  // "single" or "save"
    QTest::addColumn<QString>("value");
    QTest::newRow("0444, new value") << 0444 << "single"
                                     << "WAN";
    QTest::newRow("0444, value already stored") << 0444 << "single"
                                                << "LAN";
    QTest::newRow("0444, Save") << 0444 << "save"
                                << "WAN";
    QTest::newRow("0444, Save of stored values") << 0444 << "save"
                                                 << "LAN";
    // Execute bits do not count as permission to write.
    QTest::newRow("0555, value already stored") << 0555 << "single"
                                                << "LAN";
    QTest::newRow("0000, new value") << 0000 << "single"
                                     << "WAN";
}

// No write permission for anyone means read-only, for root as well (the tests run as root in CI).
void IniFileTest::readOnlyFileRefusesEveryWrite() {
    QFETCH(int, mode);
    QFETCH(QString, how);
    QFETCH(QString, value);
    const QByteArray before = "[NetWork_Config]\r\nMode=LAN\r\nIP=10.0.0.1\r\n";
    WriteBytes(path(), before);
    const QByteArray name = QFile::encodeName(path());
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    // Stays empty if nothing is thrown, so the comparison below also fails for a write that was
    // let through. The test leaves open which call of a Save refuses.
    QString message;
    try {
        TIniFile ini(path());
        if (how == "save") {
            ini.BeginUpdate();
            ini.WriteString(Settings::kNetwork, Settings::kModeKey, value);
            ini.WriteString(Settings::kNetwork, Settings::kIpKey, "10.0.0.1");
            ini.UpdateFile();
        } else {
            ini.WriteString(Settings::kNetwork, Settings::kModeKey, value);
        }
    } catch (const EIniFileException& e) {
        message = e.Message;
    }
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    // The mask takes the nine permission bits with the set-id and sticky bits and leaves out the
    // file type.
    QCOMPARE(int(st.st_mode & 07777), mode);
    // Done before the comparisons: a file of mode 0000 could not be read back by an ordinary user.
    QCOMPARE(::chmod(name.constData(), 0600), 0);
    QCOMPARE(message, "Unable to write to " + path());
    QCOMPARE(ReadBytes(path()), before);
    // A refused write must not leave a temporary file beside the settings.
    QCOMPARE(FolderEntries(iniDir()), QStringList{"Panel.INI"});
}

void IniFileTest::writeKeepsModeAndOwner_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("uid");  // -1: this process's own
    QTest::addColumn<int>("gid");
    QTest::newRow("0640") << 0640 << -1 << -1;
    QTest::newRow("0600, another user's") << 0600 << 65534 << 65534;
    QTest::newRow("0660, another group's") << 0660 << -1 << 65534;
    QTest::newRow("02664, another user's, set-group-id") << 02664 << 65534 << 65534;
    // With execute bits a change of owner or group clears the set-id bits (without them, as in
    // 02664, it does not): only a mode set after the owner keeps them.
    QTest::newRow("04755, another user's, set-user-id") << 04755 << 65534 << 65534;
    QTest::newRow("02755, another group's, set-group-id") << 02755 << -1 << 65534;
    QTest::newRow("06750, another user's, both set-id bits") << 06750 << 65534 << -1;
}

void IniFileTest::writeKeepsModeAndOwner() {
    QFETCH(int, mode);
    QFETCH(int, uid);
    QFETCH(int, gid);
    // An ordinary user cannot give files away, so just the row with the process's own owner and
    // group runs without root.
    if ((uid >= 0 || gid >= 0) && !RunningAsRoot()) QSKIP("giving a file to another user needs root");
    WriteBytes(path(), "[A]\nk=1\n");
    const QByteArray name = QFile::encodeName(path());
    const uid_t owner = uid < 0 ? ::geteuid() : uid_t(uid);
    const gid_t group = gid < 0 ? ::getegid() : gid_t(gid);
    // Owner first, then mode, for the reason given at the rows: changing the owner of a file with
    // mode 04755 would clear the set-user-id bit that the test is about.
    QCOMPARE(::chown(name.constData(), owner, group), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    {
        TIniFile ini(path());
        ini.BeginUpdate();
        ini.WriteString("A", "k", "2");
        ini.WriteString("Camera", "Password", "secret");
        ini.UpdateFile();
    }
    struct stat st {};
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), mode);
    // The replacement is a new file and would belong to whoever runs the program, so owner and
    // group have to be carried over from the old one.
    QCOMPARE(st.st_uid, owner);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(ReadBytes(path()), QByteArray("[A]\nk=2\n[Camera]\nPassword=secret\n"));
}

void IniFileTest::writeThroughSymlinkKeepsLink_data() {
    QTest::addColumn<QStringList>("links");   // each link's target, the settings path's first
    QTest::addColumn<QByteArray>("content");  // of the file the last link names; empty: missing
    QTest::newRow("to a file") << QStringList{"real.ini"} << QByteArray("[A]\nk=1\n");
    QTest::newRow("to a missing file") << QStringList{"real.ini"} << QByteArray();
    // "<dir>" is put in when the test runs, since the folder differs for each row.
    QTest::newRow("to a missing file, by absolute path") << QStringList{"<dir>/real.ini"} << QByteArray();
    QTest::newRow("to a missing file in a subfolder") << QStringList{"sub/real.ini"} << QByteArray();
    // Panel.INI names sub/second, and that names "real.ini", which counts from the folder sub. The
    // content must arrive in sub/real.ini, not beside Panel.INI.
    QTest::newRow("through a second link to a missing file")
        << QStringList{"sub/second", "real.ini"} << QByteArray();
}

// The link stays a link, and the file it names takes the content; nothing else is left beside it.
void IniFileTest::writeThroughSymlinkKeepsLink() {
    QFETCH(QStringList, links);
    QFETCH(QByteArray, content);
    QVERIFY(QDir(iniDir()).mkdir("sub"));
    QString at = path();
    // Makes each link and moves "at" on to the path it names; after the loop "at" is the file that
    // must receive the content.
    for (QString target : links) {
        target.replace("<dir>", iniDir());
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0);
        // A relative target counts from the folder of the link that holds it, not from the working
        // folder.
        at = QFileInfo(target).isAbsolute() ? target : QFileInfo(at).absolutePath() + '/' + target;
    }
    if (!content.isEmpty()) WriteBytes(at, content);
    {
        TIniFile ini(path());
        ini.WriteString("A", "k", "2");
        QCOMPARE(ini.ReadString("A", "k", "d"), QString("2"));
    }
    QVERIFY(QFileInfo(path()).isSymLink());
    QVERIFY(!QFileInfo(at).isSymLink());
    QCOMPARE(ReadBytes(at), QByteArray("[A]\nk=2\n"));
    TIniFile(path()).WriteString("A", "j", "3");  // and the next write goes the same way
    QVERIFY(QFileInfo(path()).isSymLink());
    QCOMPARE(ReadBytes(at), QByteArray("[A]\nk=2\nj=3\n"));
    QStringList expected = {"Panel.INI", "sub"};
    // Inserted at index 1 to keep the order of the listing: "Panel.INI", "real.ini", "sub". For a
    // file in the subfolder the listing shows just the folder.
    if (QFileInfo(at).absolutePath() == iniDir()) expected.insert(1, "real.ini");
    QCOMPARE(FolderEntries(iniDir()), expected);
}

void IniFileTest::writeRefusesALinkChainTheReadCannotFollow_data() {
    QTest::addColumn<int>("folderLinks");  // links in a chain to the folder the settings path names
    QTest::addColumn<int>("links");        // links in a chain from the settings path to a file; 0: a loop
    QTest::addColumn<bool>("followed");
    // Linux gives up with ELOOP when one path needs more than 40 links, so this row and the next
    // lie on the two sides of the limit.
    QTest::newRow("40 links, as many as the system follows") << 0 << 40 << true;
    QTest::newRow("41 links") << 0 << 41 << false;
    QTest::newRow("two links in a loop") << 0 << 0 << false;
    QTest::newRow("20 to the folder and 20 to the file, 40 in all") << 20 << 20 << true;
    QTest::newRow("20 to the folder and 21 to the file, 41 in all") << 20 << 21 << false;
}

// A chain that a read cannot follow falls back to the defaults; a write refuses it too, rather
// than put a file in place of the last link it followed and cut the chain's file off. The system
// counts the links of a whole path, those to its folder too.
void IniFileTest::writeRefusesALinkChainTheReadCannotFollow() {
    QFETCH(int, folderLinks);
    QFETCH(int, links);
    QFETCH(bool, followed);
    // Without folder links the chain lies in the settings folder; with them, in a folder that
    // the settings path reaches through its own chain of links.
    const QString folder = folderLinks > 0 ? inIniDir("real.d") : iniDir();
    // Without folder links the settings path is the first link of the chain; with them it becomes
    // folder0/Panel.INI, and the links to the folder are counted before that one.
    QString settings = path();
    if (folderLinks > 0) {
        QVERIFY(QDir(iniDir()).mkdir("real.d"));
        // folder0 names folder1 and so on; the last one names real.d. With 20 links these are
        // folder0 to folder19.
        for (int i = 0; i < folderLinks; ++i) {
            const QString next =
                i + 1 < folderLinks ? inIniDir(QStringLiteral("folder%1").arg(i + 1)) : folder;
            const QString at = inIniDir(QStringLiteral("folder%1").arg(i));
            QCOMPARE(::symlink(QFile::encodeName(next).constData(), QFile::encodeName(at).constData()), 0);
        }
        settings = inIniDir("folder0/Panel.INI");
    }
    const QString real = folder + "/real.ini";
    WriteBytes(real, "[A]\nk=1\n");
    // The links name each other through the real folder, not through folder0, so each costs one
    // step. For 40 links the chain is Panel.INI and link1 to link39.
    QStringList chain = {folder + "/Panel.INI"};
    for (int i = 1; i < links; ++i) chain << folder + QStringLiteral("/link%1").arg(i);
    // Two entries, each naming the other, so there is no file at the end.
    if (links == 0) chain << folder + "/loop";
    for (qsizetype i = 0; i < chain.size(); ++i) {
        // Each link names the one after it. The last one names the real file, or the first link
        // again to close the loop.
        const QString next = i + 1 < chain.size() ? chain[i + 1] : links == 0 ? chain[0] : real;
        QCOMPARE(::symlink(QFile::encodeName(next).constData(), QFile::encodeName(chain[i]).constData()), 0);
    }
    // Taken after the links are made, so the comparisons at the end show anything the write added
    // or removed.
    const QStringList before = FolderEntries(iniDir());
    const QStringList beforeInFolder = FolderEntries(folder);

    TIniFile ini(settings);
    QCOMPARE(ini.ReadString("A", "k", "default"), QString(followed ? "1" : "default"));
    QString outcome = "written";
    try {
        ini.WriteString("A", "k", "2");
    } catch (const EIniFileException& e) {
        outcome = e.Message;
    }
    QCOMPARE(outcome, followed ? QString("written") : "Unable to write to " + settings);
    // In the refused rows the file has to keep its old value. In the loop row it merely stands
    // beside the links and must stay untouched too.
    QCOMPARE(ReadBytes(real), QByteArray(followed ? "[A]\nk=2\n" : "[A]\nk=1\n"));
    // If a write replaced one of the links by a plain file, the content would look stored while
    // the file behind it stayed old.
    for (const QString& link : chain) QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link));
    QCOMPARE(FolderEntries(iniDir()), before);
    QCOMPARE(FolderEntries(folder), beforeInFolder);
}

// A write does not create the folders of its path; even the first missing one must still be
// missing afterwards.
void IniFileTest::writeToMissingFolderFails() {
    const QString missing = inIniDir("no/such/folder/Panel.INI");
    TIniFile ini(missing);
    try {
        ini.WriteString(Settings::kNetwork, Settings::kModeKey, "LAN");
        // Reached only if nothing was thrown: a write that cannot be made must not pass silently.
        QFAIL("no error raised");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message, "Unable to write to " + missing);
    }
    QVERIFY(!QFileInfo::exists(inIniDir("no")));
}

void IniFileTest::writeToDirectoryFails() {
    QVERIFY(QDir().mkpath(path()));
    // Any file will do; the running program is one that certainly exists. With something inside, a
    // folder that was emptied or replaced would show.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), path() + "/inside"));
    TIniFile ini(path());
    try {
        ini.WriteString(Settings::kNetwork, Settings::kModeKey, "LAN");
        QFAIL("no error raised");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message, "Unable to write to " + path());
    }
    QVERIFY(QFileInfo(path()).isDir());
    QVERIFY(QFileInfo::exists(path() + "/inside"));
    QCOMPARE(QDir(iniDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Panel.INI"});
}

// A write of the value already stored leaves the file as it is, but only where the file could
// have been replaced: in a folder that takes no new file it fails like any other write.
void IniFileTest::unchangedWriteNeedsAWritableFolder() {
    WriteBytes(path(), "[A]\nk=1\n");
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &before), 0);
    // "a" and "K" match [A] and k because case is ignored, so this is a write of the stored value
    // and not a new key.
    TIniFile(path()).WriteString("a", "K", "1");
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path()).constData(), &after), 0);
    // A replacement would have put a new inode under the name; the same inode means that the file
    // was left alone.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(FolderEntries(iniDir()), QStringList{"Panel.INI"});

    // A folder this process may not add files to; the file itself grants everyone write access.
    const QString locked = inIniDir("locked");
    QVERIFY(QDir().mkdir(locked));
    const QString file = locked + "/Panel.INI";
    WriteBytes(file, "[A]\nk=1\n");
    // With the file open to everyone, a refusal can only come from the folder.
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    QString outcome;
    if (RunningAsRoot()) {
        // Root may write anywhere: the write is made by a process of the "nobody" account.
        QCOMPARE(::chmod(QFile::encodeName(fx_->Path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(iniDir()).constData(), 0755), 0);
        // The other account needs search permission on each folder down to the file, which 0755
        // grants, but it may not add files there, as the folders belong to root.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
        QProcess writer;
        // Starts this same program; main() sees the argument and runs WriteAsNobody() instead of
        // the tests.
        writer.start(QCoreApplication::applicationFilePath(), {"--write-as-nobody", file});
        QVERIFY(writer.waitForFinished(20000));
        // A nonzero code means that the account could not be changed, and the output would prove
        // nothing.
        QCOMPARE(writer.exitCode(), 0);
        outcome = QString::fromUtf8(writer.readAllStandardOutput()).trimmed();
    } else {
        // For an ordinary user it is enough to take away the write permission on its own folder.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        try {
            TIniFile(file).WriteString("A", "k", "1");
            outcome = "written";
        } catch (const EIniFileException& e) {
            outcome = e.Message;
        }
        // Given back before the checks, since files in a folder without write permission cannot be
        // removed.
        QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0755), 0);
    }
    QCOMPARE(outcome, "Unable to write to " + file);
    QCOMPARE(ReadBytes(file), QByteArray("[A]\nk=1\n"));
    QCOMPARE(FolderEntries(locked), QStringList{"Panel.INI"});
}

void IniFileTest::failedWriteLeavesFileWhole_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("single write of a long value") << "long";
    QTest::newRow("Save failing part-way") << "save";
}

// A full disk, simulated by a file size limit (which holds for root too): the new content
// cannot be written in full, the old file stays as it was, and no temporary file is left.
void IniFileTest::failedWriteLeavesFileWhole() {
    QFETCH(QString, how);
    QByteArray before = "[A]\r\nk=1\r\nj=2\r\n[B]\r\n";
    for (int i = 0; i < 300; ++i) before += "Filler" + QByteArray::number(i) + "=0123456789\r\n";
    WriteBytes(path(), before);
    QVERIFY(before.size() < 8192);
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard one stays, as a process without privileges could
    // not raise it again.
    struct rlimit small = saved;
    small.rlim_cur = 8192;
    // Passing the limit sends SIGXFSZ, which ends the process by default. Ignored, it leaves a
    // write that fails with EFBIG, an error the accessor can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        TIniFile ini(path());
        if (how == "long") {
            ini.WriteString("A", "k", QString(10000, u'x'));
        } else {
            // The first keys would fit; the whole Save does not.
            ini.BeginUpdate();
            for (int i = 0; i < 1344; ++i)
                ini.WriteString(Settings::kWeek, QStringLiteral("Key%1").arg(i), "-1");
            ini.UpdateFile();
        }
    } catch (const EIniFileException& e) {
        message = e.Message;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal are put back before the checks, because a failed check returns at once and
    // the later tests would run under the limit.
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(message, "Unable to write to " + path());
    QCOMPARE(ReadBytes(path()), before);
    QCOMPARE(FolderEntries(iniDir()), QStringList{"Panel.INI"});
}

void IniFileTest::newContentReachesTheDiskBeforeItsName_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");  // paths inside the settings file's folder
    // The one order that a replacement must keep. "." is the folder itself, flushed last, because
    // the rename is an entry in the folder and not part of the file.
    const QStringList replaced = {"write <temp>", "fdatasync <temp>", "rename <temp> Panel.INI", "fsync ."};
    QTest::newRow("a key written") << "key" << replaced;
    QTest::newRow("a new file") << "new" << replaced;
    QTest::newRow("a Save") << "save" << replaced;
    // The temporary file is made beside the real file and not beside the link: a rename works
    // within one file system only, and the link may lead to another.
    QTest::newRow("through a link into a subfolder")
        << "link"
        << QStringList{"write sub/<temp>", "fdatasync sub/<temp>", "rename sub/<temp> sub/real.ini",
                       "fsync sub"};
    // With nothing to change there must be no call at all.
    QTest::newRow("a value already stored") << "unchanged" << QStringList{};
}

// The new file's content is flushed before the rename puts it in the old one's place, and the
// folder after it: a power loss leaves the old file or the new one, never an empty one. Nothing
// is flushed later, when the accessor goes.
void IniFileTest::newContentReachesTheDiskBeforeItsName() {
    QFETCH(QString, how);
    QFETCH(QStringList, expected);
    if (how == "link") {
        QVERIFY(QDir(iniDir()).mkdir("sub"));
        QVERIFY(QFile::link("sub/real.ini", path()));
        WriteBytes(inIniDir("sub/real.ini"), "[A]\nk=1\n");
    } else if (how != "new") {
        WriteBytes(path(), "[A]\nk=1\n");
    }
    // Emptied here because the rows share the list.
    calls.clear();
    recordCalls = true;
    {
        TIniFile ini(path());
        if (how == "save") {
            ini.BeginUpdate();
            ini.WriteString("A", "k", "2");
            ini.WriteString("B", "j", "3");
            ini.UpdateFile();
        } else {
            // "unchanged" writes the 1 that the file already holds; the other single writes change
            // it to 2.
            ini.WriteString("A", "k", how == "unchanged" ? "1" : "2");
        }
    }
    // Set after the accessor's block has ended, so calls made while it is destroyed would be in
    // the list as well.
    recordCalls = false;

    // The folder as the test names it and as the system does; each temporary file by its kind.
    const QStringList folders = {QFileInfo(iniDir()).canonicalFilePath(), iniDir()};
    // A dot, the file's name, ".tmp" and two numbers with an underscore between them. The numbers
    // differ from run to run, so the whole name becomes "<temp>" before the comparison.
    static const QRegularExpression temp(QStringLiteral("\\.[^ /]+\\.tmp[0-9]+_[0-9]+"));
    QStringList seen;
    for (QString call : std::as_const(calls)) {
        // Drops calls on paths outside the settings folder, such as output of the test program.
        if (!call.contains(folders[0]) && !call.contains(folders[1])) continue;
        // First the folder with its slash, then the bare folder: "fsync /x/ini" becomes "fsync ."
        // and "rename /x/ini/.Panel.INI.tmp7_0 /x/ini/Panel.INI" becomes "rename .Panel.INI.tmp7_0
        // Panel.INI". The other way round, the second would turn into "./Panel.INI".
        for (const QString& folder : folders) call.replace(folder + '/', QString()).replace(folder, ".");
        seen << call.replace(temp, "<temp>");
    }
    QCOMPARE(seen, expected);
    // "[A]\nk=2\n" is 8 bytes long; what a Save adds after it is not compared here.
    QCOMPARE(ReadBytes(inIniDir(how == "link" ? "sub/real.ini" : "Panel.INI")).left(8),
             QByteArray(how == "unchanged" ? "[A]\nk=1\n" : "[A]\nk=2\n"));
}

// A flush that fails fails the write: the old file stays, and no temporary file is left.
void IniFileTest::failedFlushLeavesTheOldFile() {
    WriteBytes(path(), "[A]\nk=1\n");
    // The write itself works and just the flush reports an error, so the accessor has to check the
    // result of the flush and not only that of the write.
    flushError = EIO;
    QString message;
    try {
        TIniFile(path()).WriteString("A", "k", "2");
    } catch (const EIniFileException& e) {
        message = e.Message;
    }
    // Reset before the checks, so that a failed one does not make the writes of later tests fail.
    flushError = 0;
    QCOMPARE(message, "Unable to write to " + path());
    QCOMPARE(ReadBytes(path()), QByteArray("[A]\nk=1\n"));
    QCOMPARE(FolderEntries(iniDir()), QStringList{"Panel.INI"});
}

// Temporary files of this file's naming whose writer has ended go at the next write; a live
// writer's, and anything of another name or kind, stay.
void IniFileTest::leftoversOfEndedWritersAreRemoved() {
    // Fills the folder with names that fit the pattern and names that just miss it, makes one
    // write, and compares the listing. Then the live process is ended and the lock released, and a
    // second write must remove their two files.
    const qint64 ended = EndedProcessId();
    QVERIFY(ended > 0);
    QProcess running;
    // A living process whose id stands for a writer at work; it runs long enough to outlast the
    // first write.
    running.start(QStringLiteral("/bin/sleep"), {"30"});
    QVERIFY(running.waitForStarted());
    const QString folder = iniDir() + "/";
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString dead = QString::number(ended);
    const QString live = QString::number(running.processId());

    // The last one carries the id of this process, which is alive. It has to go as well, since
    // this process has no write under way and nobody holds the file locked.
    const QStringList leftovers = {".Panel.INI.tmp" + dead + "_0", ".Panel.INI.tmp" + dead + "_12345",
                                   ".Panel.INI.tmp" + self + "_999999"};
    // Each of the others misses the pattern in one point: something after the number, no number,
    // no process id, another word than tmp, no leading dot, another settings file, or a minus
    // sign.
    const QStringList kept = {
        ".Panel.INI.tmp" + live + "_0",  // a writer at work
        ".Panel.INI.tmp" + dead + "_0.bak", ".Panel.INI.tmp" + dead,         ".Panel.INI.tmp_1",
        ".Panel.INI.tmpx" + dead + "_1",    ".Panel.INI.tmp" + dead + "_1x", "Panel.INI.tmp" + dead + "_1",
        ".Other.INI.tmp" + dead + "_1",     ".Panel.INI.tmp-" + dead + "_1"};
    for (const QString& name : leftovers + kept) WriteBytes(folder + name, "partial " + name.toUtf8());
    // Names of the right form that are not plain files: a folder and, below, a link. Both must
    // stay, and so must the file the link names.
    const QString folderLike = ".Panel.INI.tmp" + dead + "_2";
    QVERIFY(QDir().mkdir(folder + folderLike));
    WriteBytes(folder + "target", "not ours");
    const QString linkLike = ".Panel.INI.tmp" + dead + "_3";
    QVERIFY(QFile::link(folder + "target", folder + linkLike));
    // A writer elsewhere (its process id means nothing here) holds its file locked.
    const QString locked = ".Panel.INI.tmp" + dead + "_4";
    WriteBytes(folder + locked, "being written");
    const int lockFd = ::open(QFile::encodeName(folder + locked).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(lockFd >= 0);
    // flock() locks belong to the opened file, not to the process, so the lock stands even against
    // another open() of the same file in this process. The descriptor has to stay open until the
    // first write is checked.
    QCOMPARE(::flock(lockFd, LOCK_EX), 0);

    TIniFile(path()).WriteString("A", "k", "1");
    // All that must be left: the files of near names, the folder, the link with its target, the
    // locked file, and the settings file that the write has made.
    QStringList expected = kept + QStringList{folderLike, linkLike, locked, "Panel.INI", "target"};
    expected.sort();
    QCOMPARE(FolderEntries(iniDir()), expected);
    for (const QString& name : kept) QCOMPARE(ReadBytes(folder + name), "partial " + name.toUtf8());
    QCOMPARE(ReadBytes(folder + "target"), QByteArray("not ours"));

    ::close(lockFd);
    running.kill();
    // Waiting also collects the ended process; before that its id would still count as existing.
    QVERIFY(running.waitForFinished());
    // Another value than the first time, so that this is a real replacement and not a write of
    // what is stored.
    TIniFile(path()).WriteString("A", "k", "2");
    expected.removeOne(locked);
    expected.removeOne(".Panel.INI.tmp" + live + "_0");
    QCOMPARE(FolderEntries(iniDir()), expected);
}

// A Save killed at random moments: each time the file holds one whole Save, the one before or
// the one being made, and the next write leaves no temporary file behind.
void IniFileTest::killedSaveLeavesOldOrNewFile() {
    // The [Data] section starts empty between head and tail; the savers fill it, so each Save has
    // to move the tail along.
    WriteBytes(path(), KillHead() + "[Data]\n" + KillTail);
    // Close to the name of a temporary file but not one, so it must be there after all the rounds.
    const QString foreign = inIniDir(".Panel.INI.tmp1_1.keep");
    WriteBytes(foreign, "someone else's");
    // How long one Save takes here (a sanitizer build is many times slower): the kills fall
    // within the next two or three Saves.
    int window = 0;
    {
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {"--ini-saver", path()});
        QVERIFY(saver.waitForStarted());
        // The first Save includes the start of the process, so it is waited for but not timed.
        QVERIFY(saver.waitForReadyRead(20000));
        saver.readAll();
        QElapsedTimer clock;
        clock.start();
        int saves = 0;
        while (saves < 5 && saver.waitForReadyRead(20000)) saves += int(saver.readAll().count('\n'));
        // Three times the mean length of a Save: 5 Saves in 100 ms give a window of 60 ms. One
        // output can carry several lines, so line feeds are counted. The max calls keep the
        // divisor above zero and the window at 2 ms or more.
        window = std::max(2, int(clock.elapsed() * 3 / std::max(saves, 1)));
        saver.kill();
        QVERIFY(saver.waitForFinished(10000));
    }
    QRandomGenerator rng(4321);
    qint64 lastGeneration = 0;
    int changes = 0;
    int leftoversSeen = 0;
    const int rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(), {"--ini-saver", path()});
        QVERIFY(saver.waitForStarted());
        QVERIFY(saver.waitForReadyRead(20000));  // the first Save is in the file
        // A wait from 0 to window - 1 ms. The waits repeat from run to run, but where in a Save
        // the kill falls does not.
        QTest::qSleep(int(rng.bounded(0, window)));
        saver.kill();  // SIGKILL
        QVERIFY(saver.waitForFinished(10000));
        // A process ended by a signal counts as a crash; a saver that had returned with an exit
        // code would show here.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);

        const qint64 generation = SavedGeneration(path());
        // Neither -1, for a mix of Saves or missing keys, nor 0 is accepted: the first Save was in
        // the file before the kill.
        QVERIFY2(generation > 0,
                 qPrintable(QStringLiteral("round %1: no whole Save in the file").arg(round)));
        TIniFile ini(path());
        // [Tail] lies after the data and [Head] before it, so the two lookups cover both ends of
        // the file.
        QCOMPARE(ini.ReadString("Tail", "End", "no"), QString("yes"));
        QCOMPARE(ini.ReadString("Head", "Key299", "no"), QString("value299"));
        if (generation != lastGeneration) ++changes;
        lastGeneration = generation;

        // Two entries are the settings file and the foreign one. A third is a temporary file that
        // the kill left behind, which is allowed at this point.
        if (FolderEntries(iniDir()).size() > 2) ++leftoversSeen;
        // The write that has to clear away what the killed saver left. It changes [Head] only, and
        // the next saver starts from the resulting file.
        ini.WriteString("Head", "Round", QString::number(round));
        QCOMPARE(FolderEntries(iniDir()), (QStringList{".Panel.INI.tmp1_1.keep", "Panel.INI"}));
    }
    QCOMPARE(ReadBytes(foreign), QByteArray("someone else's"));
    // The first round counts as a change by itself, as lastGeneration starts at 0, so at least one
    // later round must have ended on another generation.
    QVERIFY(changes > 1);  // kills fell before and after later Saves
    // Printed for information and not checked, because whether a kill hits the moment in which a
    // temporary file exists is up to chance.
    qInfo("%d of %d kills left a temporary file (kills within %d ms)", leftoversSeen, rounds, window);
}

int main(int argc, char** argv) {
    // The tests start this program again as their helper process. Both modes are handled before
    // any test object exists, so a helper runs no tests. RunSaver() does not return.
    if (argc == 3 && std::strcmp(argv[1], "--ini-saver") == 0) RunSaver(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write-as-nobody") == 0) return WriteAsNobody(argv[2]);
    // Needed before the tests run: they start processes and ask for the program's own path and id
    // through it.
    QCoreApplication app(argc, argv);
    IniFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "core_inifile.moc"
