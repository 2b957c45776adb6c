// The executable's path and the path rule beside it, the error guard, the bounded file read and
// the timer.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/BoundedFile.h"
#include "platform/Convert.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "platform/Timer.h"
#include "support/Fixture.h"

// The C library calls a bounded read makes on one file, changed as a case asks, with nothing in
// the program's code to hook into. Every other call passes unchanged.
namespace {
enum class TCallFault {
    None,
    PipeAtOpen,
    PipeWithoutProc,
    PipeAfterLook,
    SizeUnderstated,
    ReadFails,
    OpenRefused,
    SecondOpenRefused
};
std::atomic<TCallFault> callFault{TCallFault::None};
QByteArray faultPath;                    // the file whose calls change, set while callFault is None
std::atomic<int> faultFd{-1};            // what the open of faultPath returned
std::function<void()> atOpen;            // puts the pipe in the file's place
int opensByName = 0;                     // of faultPath
constexpr off_t kUnderstatedSize = 100;  // what fstat tells of the file's size

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The file's path, or the name of a descriptor of it under /proc, through which it is opened again.
bool IsFaultPath(const char* path) {
    if (callFault == TCallFault::None) return false;
    const int fd = faultFd;
    return faultPath == path || (fd >= 0 && "/proc/self/fd/" + QByteArray::number(fd) == path);
}
bool IsFaultFd(int fd) { return callFault != TCallFault::None && fd >= 0 && fd == faultFd; }
}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    int mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    if (!IsFaultPath(path)) return real(path, flags, mode);
    if (callFault == TCallFault::OpenRefused) {
        errno = EACCES;
        return -1;
    }
    // The open after the one that looked at the file: through /proc, or by name again.
    const bool second = faultPath != path || opensByName == 1;
    if (second && callFault == TCallFault::SecondOpenRefused) {
        errno = EACCES;
        return -1;
    }
    if (second && callFault == TCallFault::PipeAfterLook && atOpen) std::exchange(atOpen, {})();
    if (faultPath != path && callFault == TCallFault::PipeWithoutProc) {
        errno = ENOENT;  // as where /proc is not mounted
        return -1;
    }
    // The pipe takes the file's place after the file was looked at: before the first open by name,
    // or, without /proc, before the second.
    if (faultPath == path && ++opensByName == (callFault == TCallFault::PipeWithoutProc ? 2 : 1) &&
        callFault != TCallFault::PipeAfterLook && atOpen)
        std::exchange(atOpen, {})();
    const int fd = real(path, flags, mode);
    faultFd = fd;
    return fd;
}

extern "C" int fstat(int fd, struct stat* st) noexcept {
    static const auto real = Real<int (*)(int, struct stat*)>("fstat");
    const int result = real(fd, st);
    if (result == 0 && callFault == TCallFault::SizeUnderstated && IsFaultFd(fd))
        st->st_size = std::min(st->st_size, kUnderstatedSize);
    return result;
}

extern "C" ssize_t read(int fd, void* data, size_t size) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    if (callFault == TCallFault::ReadFails && IsFaultFd(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, data, size);
}

namespace {

// A writer blocked opening a FIFO for writing, as long as nothing opens the FIFO for reading: even
// a reader that closes again at once lets it go.
class TWaitingWriter {
public:
    explicit TWaitingWriter(const QByteArray& path) : path_(path) {
        thread_ = std::thread([this] {
            tid_ = ::gettid();
            // The system call itself: not the test's open above, which may be changing this file.
            const int fd = int(::syscall(SYS_openat, AT_FDCWD, path_.constData(), O_WRONLY | O_CLOEXEC));
            released_ = true;
            if (fd >= 0) ::close(fd);
        });
    }
    ~TWaitingWriter() {
        int reader = -1;
        if (!released_)
            reader =
                int(::syscall(SYS_openat, AT_FDCWD, path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        thread_.join();
        if (reader >= 0) ::close(reader);
    }
    TWaitingWriter(const TWaitingWriter&) = delete;
    TWaitingWriter& operator=(const TWaitingWriter&) = delete;

    // Whether the writer is in its open (the system call it waits in is openat) within 5 s.
    bool Blocked() const {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (const int tid = tid_; tid != 0) {
                QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
                if (call.open(QIODevice::ReadOnly) && call.readLine().startsWith("257 ")) return true;
            }
            QThread::msleep(2);
        }
        return false;
    }
    bool Released() const { return released_; }

private:
    QByteArray path_;
    std::atomic<int> tid_{0};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// The descriptors this process holds open.
int OpenDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size());
}

}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT
private slots:
    void exeNameIsTheRunningProgram();
    void exeNameOverride();
    void resolveBesideExe_data();
    void resolveBesideExe();

    void reportText_data();
    void reportText();
    void guardedReportsOnce_data();
    void guardedReportsOnce();
    void guardedWithoutErrorReportsNothing();
    void raisingReporterDoesNotEscape();
    void setErrorReporterReturnsPrevious();
    void defaultReporterWritesToStderr();

    void readBoundedFileWhenCallsFail_data();
    void readBoundedFileWhenCallsFail();

    void raisingTickKeepsTimerRunning();
    void enablingRunningTimerKeepsItsPhase();
    void newIntervalRestartsRunningTimer();
    void disabledTimerDoesNotTick();
};

void PlatformTest::exeNameIsTheRunningProgram() {
    QCOMPARE(ExeName(), QCoreApplication::applicationFilePath());
    QCOMPARE(ExeFolder(), QCoreApplication::applicationDirPath() + "/");
    QCOMPARE(SettingsPath(), QCoreApplication::applicationFilePath() + ".INI");
}

void PlatformTest::exeNameOverride() {
    {
        Fixture fx;  // points the name back at the running program at its end
        SetExeNameOverride("/tmp/panel test/tarvo-panel");
        QCOMPARE(ExeName(), QString("/tmp/panel test/tarvo-panel"));
        QCOMPARE(ExeFolder(), QString("/tmp/panel test/"));
        QCOMPARE(SettingsPath(), QString("/tmp/panel test/tarvo-panel.INI"));
    }
    QCOMPARE(ExeName(), QCoreApplication::applicationFilePath());
}

void PlatformTest::resolveBesideExe_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute here") << "/usr/share/x.png"
                                   << "/usr/share/x.png";
    QTest::newRow("windows drive path") << "C:\\a\\b.png"
                                        << "C:\\a\\b.png";
    QTest::newRow("colon backslash anywhere") << "ab:\\c"
                                              << "ab:\\c";
    QTest::newRow("UNC path is relative") << "\\\\server\\x.png"
                                          << "/opt/tarvo/\\\\server\\x.png";
    QTest::newRow("drive without backslash is relative") << "C:x.png"
                                                         << "/opt/tarvo/C:x.png";
    QTest::newRow("subfolder") << "sub/x.png"
                               << "/opt/tarvo/sub/x.png";
    QTest::newRow("bare name") << "light_50pix.png"
                               << "/opt/tarvo/light_50pix.png";
    QTest::newRow("dot slash kept") << "./x.png"
                                    << "/opt/tarvo/./x.png";
    QTest::newRow("empty gives the folder") << ""
                                            << "/opt/tarvo/";
}

void PlatformTest::resolveBesideExe() {
    QFETCH(QString, stored);
    QFETCH(QString, resolved);
    Fixture fx;
    SetExeNameOverride("/opt/tarvo/tarvo-panel");
    QCOMPARE(ResolveBesideExe(stored), resolved);
}

void PlatformTest::reportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Connect Failed"
                            << "Connect Failed.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("digit") << "Asynchronous socket error 111"
                           << "Asynchronous socket error 111.";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("hyphen sorts before") << "a-"
                                         << "a-";
    QTest::newRow("exclamation sorts before") << "Failed!"
                                              << "Failed!";
    QTest::newRow("closing parenthesis") << "(x)"
                                         << "(x)";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("full-width exclamation") << QString::fromUtf8("Connect Failed\xEF\xBC\x81")
                                            << QString::fromUtf8("Connect Failed\xEF\xBC\x81.");
    QTest::newRow("quote") << "'x' is not a valid integer value"
                           << "'x' is not a valid integer value.";
    QTest::newRow("ends in quote sorts before") << "Style 'x'"
                                                << "Style 'x'";
    QTest::newRow("empty") << ""
                           << "";
}

void PlatformTest::reportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ReportText(message), shown);
}

void PlatformTest::guardedReportsOnce_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Exception") << 0 << QStringList{"'abc' is not a valid integer value."};
    QTest::newRow("derived Exception") << 1 << QStringList{"Unable to write to /x.INI."};
    QTest::newRow("EAbort is silent") << 2 << QStringList{};
    QTest::newRow("std::exception") << 3 << QStringList{"boom."};
    QTest::newRow("not an exception class") << 4 << QStringList{""};
}

void PlatformTest::guardedReportsOnce() {
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    Fixture fx;
    bool after = false;
    bool escaped = false;
    try {
        Guarded([&] {
            switch (kind) {
                case 0:
                    throw EConvertError("'abc' is not a valid integer value");
                case 1:
                    throw EIniFileException("Unable to write to /x.INI");
                case 2:
                    throw EAbort("");
                case 3:
                    throw std::runtime_error("boom");
                default:
                    throw 42;
            }
        });
        after = true;
    } catch (...) {
        escaped = true;
    }
    QVERIFY(!escaped);
    QVERIFY(after);
    QCOMPARE(fx.reports, expected);
}

void PlatformTest::guardedWithoutErrorReportsNothing() {
    Fixture fx;
    int runs = 0;
    Guarded([&] { ++runs; });
    Guarded(std::function<void()>());
    QCOMPARE(runs, 1);
    QVERIFY(fx.reports.isEmpty());
}

void PlatformTest::raisingReporterDoesNotEscape() {
    const ErrorReporter previous = SetErrorReporter([](const QString&) { throw std::runtime_error("box"); });
    bool escaped = false;
    try {
        Guarded([] { throw Exception("x"); });
    } catch (...) {
        escaped = true;
    }
    SetErrorReporter(previous);
    QVERIFY(!escaped);
}

void PlatformTest::setErrorReporterReturnsPrevious() {
    QStringList first;
    QStringList second;
    const ErrorReporter original = SetErrorReporter([&](const QString& t) { first.append(t); });
    const ErrorReporter returned = SetErrorReporter([&](const QString& t) { second.append(t); });
    Guarded([] { throw Exception("one"); });
    returned("direct");
    SetErrorReporter(original);
    QCOMPARE(second, QStringList{"one."});
    QCOMPARE(first, QStringList{"direct"});
}

void PlatformTest::defaultReporterWritesToStderr() {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--default-report"});
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // Whole, also past a NUL in a quoted value.
    QCOMPARE(child.readAllStandardError(),
             QByteArray("Connect Failed.\n'1\0 2' is not a valid integer value.\n", 53));
}

// The file changing between the calls of one read, and calls that fail in ways a file on this
// disk cannot be made to: the read ends with the reason, without waiting, keeps no bytes and no
// descriptor; the file looked at is the file read.
void PlatformTest::readBoundedFileWhenCallsFail_data() {
    QTest::addColumn<TCallFault>("fault");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");  // empty: read whole
    QTest::addColumn<bool>("copy");       // copied into another file (CopyBoundedFile)
    QTest::newRow("a pipe put in the file's place before it was looked at")
        << TCallFault::PipeAtOpen << "swapped.png"
        << "Not a regular file" << false;
    QTest::newRow("a pipe put in the file's place after it was looked at")
        << TCallFault::PipeAfterLook << "swapped.png"
        << "" << false;
    QTest::newRow("a pipe put in the file's place, no /proc") << TCallFault::PipeWithoutProc << "swapped.png"
                                                              << "Not a regular file" << false;
    QTest::newRow("a pipe, a writer waiting on it") << TCallFault::None << "waited.png"
                                                    << "Not a regular file" << false;
    QTest::newRow("grows past 32 MiB while read, its size told smaller")
        << TCallFault::SizeUnderstated << "large.png"
        << "File too large" << false;
    QTest::newRow("read fails") << TCallFault::ReadFails << "unreadable.png"
                                << "Input/output error" << false;
    QTest::newRow("open refused") << TCallFault::OpenRefused << "refused.png"
                                  << "Permission denied" << false;
    QTest::newRow("the open after the look refused") << TCallFault::SecondOpenRefused << "refused.png"
                                                     << "Permission denied" << false;
    QTest::newRow("refused, its name holding an override")
        << TCallFault::OpenRefused << QStringLiteral("\u202Egnp.png") << "Permission denied" << false;
    // Copied by the system into another file: the same checks, the same bytes.
    QTest::newRow("copied: a pipe put in the file's place after it was looked at")
        << TCallFault::PipeAfterLook << "swapped.wav"
        << "" << true;
    QTest::newRow("copied: grows past 32 MiB while copied, its size told smaller")
        << TCallFault::SizeUnderstated << "large.png"
        << "File too large" << true;
    QTest::newRow("copied: the open after the look refused") << TCallFault::SecondOpenRefused << "refused.wav"
                                                             << "Permission denied" << true;
}

void PlatformTest::readBoundedFileWhenCallsFail() {
    QFETCH(TCallFault, fault);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, copy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const QByteArray bytes = "the picture's bytes";
    if (name == QLatin1String("large.png")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 * 1024 * 1024 + 1));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    // A writer waits on the pipe: a read that opened it would let the writer go (and, opening it
    // with waiting, find it closed at once rather than hang).
    std::optional<TWaitingWriter> writer;
    bool writerWaited = false;
    const auto putPipe = [&] {
        QFile::remove(path);
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return;
        writer.emplace(QFile::encodeName(path));
        writerWaited = writer->Blocked();
    };
    if (fault == TCallFault::None) {
        putPipe();
        QVERIFY(writerWaited);
    }
    if (fault == TCallFault::PipeAtOpen || fault == TCallFault::PipeWithoutProc ||
        fault == TCallFault::PipeAfterLook)
        atOpen = putPipe;
    const int into = copy ? ::memfd_create("copy", MFD_CLOEXEC) : -1;
    const int descriptors = OpenDescriptors();
    opensByName = 0;
    faultPath = QFile::encodeName(path);
    callFault = fault;
    QString text;
    QByteArray read;
    try {
        if (copy) {
            CopyBoundedFile(path, 32 * 1024 * 1024, into);
            read.resize(qsizetype(::lseek(into, 0, SEEK_END)));
            if (::pread(into, read.data(), size_t(read.size()), 0) != read.size()) read = "<not read back>";
        } else {
            read = ReadBoundedFile(path, 32 * 1024 * 1024);
        }
    } catch (const EFOpenError& e) {
        text = e.Message;
    } catch (const Exception& e) {
        text = "not EFOpenError: " + e.Message;
    }
    callFault = TCallFault::None;
    faultFd = -1;
    atOpen = {};
    if (reason.isEmpty()) {
        QCOMPARE(text, QString());
        QCOMPARE(read, bytes);
    } else {
        // A name that holds direction marks is set apart, so that it cannot turn the sentence.
        const QString quoted = name.startsWith(QChar(0x202E)) ? QChar(0x2068) + path + QChar(0x2069) : path;
        QCOMPARE(text, QStringLiteral("Cannot open file \"%1\". %2").arg(quoted, reason));
        if (!copy) QVERIFY(read.isEmpty());
    }
    // Opened by name, the pipe is opened without waiting, and the writer let go.
    if (fault == TCallFault::PipeWithoutProc) QVERIFY(writer && writerWaited);
    if (fault == TCallFault::None || fault == TCallFault::PipeAtOpen || fault == TCallFault::PipeAfterLook) {
        QVERIFY(writer && writerWaited);
        QTest::qWait(50);  // a writer let go returns from its open at once
        QVERIFY2(!writer->Released(), "the pipe was opened");
    }
    writer.reset();  // its own descriptors closed
    QCOMPARE(OpenDescriptors(), descriptors);
    if (into >= 0) ::close(into);
}

void PlatformTest::raisingTickKeepsTimerRunning() {
    Fixture fx;
    TTimer timer(nullptr, 10, true);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        throw EConvertError("'' is not a valid integer value");
    };
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
    QVERIFY(timer.Enabled());
    QCOMPARE(fx.reports.size(), ticks);
    QCOMPARE(fx.reports.first(), QString("'' is not a valid integer value."));
}

// Enabling a running timer keeps its phase: it still ticks no later than a timer of the same
// interval started just after it (timers fall due in the order of their due times, however late the
// event loop gets to them); a restart would put its tick after that timer's.
void PlatformTest::enablingRunningTimerKeepsItsPhase() {
    const int interval = 1000;
    TTimer timer(nullptr, interval, true);
    QTimer same;
    same.setInterval(interval);
    int ticks = 0;
    int ticksWhenSameTicked = -1;
    timer.OnTimer = [&] { ++ticks; };
    connect(&same, &QTimer::timeout, this, [&] {
        if (ticksWhenSameTicked < 0) ticksWhenSameTicked = ticks;
    });
    same.start();
    QTest::qWait(400);
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    QVERIFY(timer.Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(ticksWhenSameTicked >= 0, 5000);
    QCOMPARE(ticksWhenSameTicked, 1);
}

void PlatformTest::newIntervalRestartsRunningTimer() {
    QElapsedTimer clock;
    clock.start();
    TTimer timer(nullptr, 600, true);
    qint64 tickedAt = -1;
    timer.OnTimer = [&] {
        if (tickedAt < 0) tickedAt = clock.elapsed();
    };
    QTest::qWait(300);
    const qint64 changedAt = clock.elapsed();
    timer.SetInterval(500);
    QCOMPARE(timer.Interval(), 500);
    QVERIFY(timer.Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(tickedAt >= 0, 5000);
    QVERIFY2(tickedAt >= changedAt + 500 * 95 / 100,
             qPrintable(QString("ticked at %1 ms, interval set at %2 ms").arg(tickedAt).arg(changedAt)));
}

void PlatformTest::disabledTimerDoesNotTick() {
    int ticks = 0;
    TTimer off(nullptr, 5, false);
    off.OnTimer = [&] { ++ticks; };
    TTimer stopped(nullptr, 5, true);
    stopped.OnTimer = [&] { ++ticks; };
    stopped.SetEnabled(false);
    stopped.SetInterval(10);  // a new interval does not start a stopped timer
    QVERIFY(!off.Enabled());
    QVERIFY(!stopped.Enabled());
    QTest::qWait(100);
    QCOMPARE(ticks, 0);
    off.SetEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 5000);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--default-report") == 0) {
        Guarded([] { throw Exception(QString::fromUtf8("Connect Failed")); });
        Guarded([] { StrToInt(QString::fromLatin1("1\0 2", 4)); });
        return 0;
    }
    QCoreApplication app(argc, argv);
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "core_platform.moc"
