// Camera passwords at rest: sealing and opening, the key file, its place and the checks that
// decide whether it is trusted, and what cannot be opened.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <functional>

#include "platform/DataProtection.h"
#include "platform/Exceptions.h"
#include "support/Fixture.h"

// Every folder made and every fsync of this process, by the path of what was made or flushed,
// while recording is on. The flush of one path can be made to fail.
namespace {
bool recordCalls = false;
QStringList calls;
QString failingFlush;  // the fsync of this path fails with EIO
}  // namespace

extern "C" int fsync(int fd) {
    char target[4096];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    const QString path = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QStringLiteral("?");
    if (recordCalls) calls << "fsync " + path;
    if (!failingFlush.isEmpty() && path == failingFlush) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
    if (recordCalls) calls << "mkdir " + QFile::decodeName(path);
    return int(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

namespace {

constexpr uid_t kNobody = 65534;

// A child process that runs one action and hands back the text it produced.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts `action` in a child process; when `go` is a pipe, the child first waits until its
// writing end is closed, so that several children can be let loose at once. What the action
// raises comes back as "raised: <message>".
Child StartChild(const std::function<QByteArray()>& action, const int* go = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (go) {
            ::close(go[1]);
            char c;
            while (::read(go[0], &c, 1) > 0) {
            }
        }
        QByteArray text;
        try {
            text = action();
        } catch (const Exception& e) {
            text = "raised: " + e.Message.toUtf8();
        }
        for (qsizetype at = 0; at < text.size();) {
            const ssize_t n = ::write(fds[1], text.constData() + at, size_t(text.size() - at));
            if (n <= 0) break;
            at += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// The child's text; "timed out" when it has not ended within the time given (it is then killed).
QByteArray FinishChild(const Child& child, int timeoutMs = 20000) {
    if (child.pid < 0) return "not started";
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    for (;;) {
        const int left = timeoutMs - int(clock.elapsed());
        pollfd p{child.out, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(child.out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, n);
    }
    if (timedOut) ::kill(child.pid, SIGKILL);
    ::close(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return timedOut ? QByteArray("timed out") : text;
}

QByteArray InChild(const std::function<QByteArray()>& action) { return FinishChild(StartChild(action)); }

QString PasswordDatabaseHome() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QFile::decodeName(entry->pw_dir) : QString();
}

// Sets or unsets (a null value) environment variables and the working folder, for one test.
class EnvironmentChange {
public:
    void Set(const char* name, const QByteArray& value) {
        saved_.append({name, qgetenv(name)});
        Put(name, value);
    }
    void WorkIn(const QString& folder) {
        oldFolder_ = QDir::currentPath();
        QDir::setCurrent(folder);
    }
    ~EnvironmentChange() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->first, it->second);
        if (!oldFolder_.isEmpty()) QDir::setCurrent(oldFolder_);
    }

private:
    static void Put(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QList<QPair<const char*, QByteArray>> saved_;
    QString oldFolder_;
};

void WriteBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

class DataProtectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;
    // The test's folder, without and with a name in it.
    QString testDir() const { return fx_->Path().chopped(1); }
    QString inDir(const QString& name) const { return fx_->Path() + name; }
    QString keyFolder() const { return inDir("config/tarvo-panel"); }
    QString machineFile() const { return inDir("machine-id"); }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
        WriteBytes(machineFile(), "0123456789abcdef0123456789abcdef\n");
        SetProtectionKeyFolderOverride(keyFolder());
        SetMachineIdFileOverride(machineFile());
    }
    void cleanup() {
        SetProtectionKeyFolderOverride(QString());
        SetMachineIdFileOverride(QString());
        fx_.reset();
    }

    void sealsAndOpens_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "admin123";
        QTest::newRow("blanks kept") << "  pass word  ";
        QTest::newRow("settings-file characters") << "a=b;[c]#d";
        QTest::newRow("non-ASCII") << QString::fromUtf8(
            "p\xC3\xA4ss\xE2\x82\xAC\xE5\xAF\x86\xF0\x9F\x94\x91");
        QTest::newRow("line breaks") << "one\r\ntwo\nthree";
        QTest::newRow("long") << QString(3000, u'x');
    }
    // The sealed form is printable, one line, marked, holds nothing of the secret, and differs
    // each time; it opens to the secret exactly.
    void sealsAndOpens() {
        QFETCH(QString, secret);
        const QString sealed = ProtectText(secret);
        QVERIFY(sealed.startsWith(kProtectedMarker));
        for (QChar c : sealed) QVERIFY2(c.unicode() > 32 && c.unicode() < 127, qPrintable(sealed));
        if (secret.size() >= 4) QVERIFY(!sealed.contains(secret));
        QVERIFY(ProtectText(secret) != sealed);
        const std::optional<QString> opened = UnprotectText(sealed);
        QVERIFY(opened.has_value());
        QCOMPARE(*opened, secret);
    }

    // A value without the marker is a password kept as plain text: it comes back unchanged.
    void plainValueIsThePassword_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "admin";
        QTest::newRow("marker not at the start") << " x" + kProtectedMarker;
        QTest::newRow("marker in other case") << kProtectedMarker.toUpper() + "abc";
    }
    void plainValueIsThePassword() {
        QFETCH(QString, stored);
        QCOMPARE(UnprotectText(stored), std::optional<QString>(stored));
        // Reading alone makes no key.
        QVERIFY(!QFileInfo::exists(ProtectionKeyFile()));
    }

    // What cannot be opened gives nothing, never the sealed text and never a crash.
    void cannotBeOpened_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another user's key") << "user";
        QTest::newRow("another machine") << "machine";
        QTest::newRow("no key file") << "no key";
        QTest::newRow("damaged key file") << "short key";
        QTest::newRow("one character changed") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("marker only") << "marker only";
        QTest::newRow("not base64") << "not base64";
        QTest::newRow("non-ASCII text") << "non-ascii";
    }
    void cannotBeOpened() {
        QFETCH(QString, change);
        QString sealed = ProtectText(QStringLiteral("secret-pw"));
        QVERIFY(UnprotectText(sealed).has_value());
        const QString body = sealed.mid(kProtectedMarker.size());
        if (change == "user") {
            SetProtectionKeyFolderOverride(inDir("other-user/tarvo-panel"));
            QVERIFY(!ProtectText(QStringLiteral("theirs")).isEmpty());  // that user has a key
        } else if (change == "machine") {
            WriteBytes(machineFile(), "fedcba9876543210fedcba9876543210\n");
        } else if (change == "no key") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
        } else if (change == "short key") {
            WriteBytes(ProtectionKeyFile(), "short");
        } else if (change == "flip") {
            // Inside the text, where every bit of a character counts.
            QChar& c = sealed[kProtectedMarker.size() + 40];
            c = c == u'A' ? u'B' : u'A';
        } else if (change == "cut") {
            sealed.chop(body.size() / 2);
        } else if (change == "marker only") {
            sealed = kProtectedMarker;
        } else if (change == "not base64") {
            sealed = kProtectedMarker + QStringLiteral("!!") + body;
        } else if (change == "non-ascii") {
            sealed = kProtectedMarker + QString::fromUtf8("\xC3\xA4") + body.mid(1);
        }
        QCOMPARE(UnprotectText(sealed), std::optional<QString>());
    }

    // The key file is made once, private to the user, inside a private folder, and then reused.
    void keyFileIsPrivate() {
        QVERIFY(!QFileInfo::exists(ProtectionKeyFile()));
        const QString sealed = ProtectText(QStringLiteral("pw"));
        QCOMPARE(ProtectionKeyFile(), keyFolder() + QStringLiteral("/secret.key"));
        QCOMPARE(QFileInfo(ProtectionKeyFile()).size(), 32);
        QCOMPARE(ModeOf(ProtectionKeyFile()), mode_t(0600));
        QCOMPARE(ModeOf(keyFolder()), mode_t(0700));
        QFile key(ProtectionKeyFile());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray bytes = key.readAll();
        key.close();

        ProtectText(QStringLiteral("again"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), bytes);
        QCOMPARE(QDir(keyFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.key"});
        QCOMPARE(UnprotectText(sealed), std::optional<QString>(QStringLiteral("pw")));
    }

    // The new key's entry is flushed to the disk with its folder, after the key's bytes, and so is
    // each new folder's entry in its parent (here the configuration folder's too, which did not
    // exist either), before anything goes into it: a crash after a Save cannot keep a sealed value
    // and lose its key.
    void keyCreationIsFlushed() {
        const QString base = QFileInfo(testDir()).canonicalFilePath();
        calls.clear();
        recordCalls = true;
        ProtectText(QStringLiteral("pw"));
        ProtectText(QStringLiteral("pw again"));
        recordCalls = false;
        QStringList seen;
        for (QString call : std::as_const(calls)) {
            call.replace(base, "<dir>").replace(testDir(), "<dir>");
            if (call.startsWith("fsync <dir>/config/tarvo-panel/secret.key.")) call = "fsync <new key file>";
            if (call.startsWith("mkdir <dir>/config"))
                seen << call;  // not the folders above the test's
            else if (call.startsWith("fsync "))
                seen << call;
        }
        QCOMPARE(seen, (QStringList{"mkdir <dir>/config", "fsync <dir>", "mkdir <dir>/config/tarvo-panel",
                                    "fsync <dir>/config", "fsync <new key file>",
                                    "fsync <dir>/config/tarvo-panel"}));
    }

    // The key's place: $XDG_CONFIG_HOME only when absolute; else .config in the home folder, which
    // is $HOME only when absolute, else the password database's. Never under the working folder.
    void keyFilePlace_data() {
        QTest::addColumn<QByteArray>("xdg");   // null: unset
        QTest::addColumn<QByteArray>("home");  // null: unset
        QTest::addColumn<QString>("folder");   // "<dir>/..." in the test folder, "<pw>/..." the user's
        const QByteArray unset;
        QTest::newRow("absolute XDG folder")
            << QByteArray("<dir>/xdg") << QByteArray("<dir>/home") << "<dir>/xdg/tarvo-panel";
        QTest::newRow("absolute XDG folder ending in a slash, no HOME")
            << QByteArray("<dir>/xdg/") << unset << "<dir>/xdg/tarvo-panel";
        QTest::newRow("relative XDG folder")
            << QByteArray("relcfg") << QByteArray("<dir>/home") << "<dir>/home/.config/tarvo-panel";
        QTest::newRow("empty XDG folder")
            << QByteArray("") << QByteArray("<dir>/home") << "<dir>/home/.config/tarvo-panel";
        QTest::newRow("no XDG folder")
            << unset << QByteArray("<dir>/home") << "<dir>/home/.config/tarvo-panel";
        QTest::newRow("empty HOME") << unset << QByteArray("") << "<pw>/.config/tarvo-panel";
        QTest::newRow("no HOME") << unset << unset << "<pw>/.config/tarvo-panel";
        QTest::newRow("relative HOME") << unset << QByteArray("relhome") << "<pw>/.config/tarvo-panel";
        QTest::newRow("relative XDG folder, empty HOME")
            << QByteArray("relcfg") << QByteArray("") << "<pw>/.config/tarvo-panel";
    }
    void keyFilePlace() {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        const QByteArray here = QFile::encodeName(testDir());
        SetProtectionKeyFolderOverride(QString());
        const QString work = inDir("work");
        QVERIFY(QDir().mkdir(work));
        EnvironmentChange env;
        env.Set("XDG_CONFIG_HOME", xdg.isNull() ? xdg : xdg.replace("<dir>", here));
        env.Set("HOME", home.isNull() ? home : home.replace("<dir>", here));
        env.WorkIn(work);
        const QString pwHome = PasswordDatabaseHome();
        QVERIFY(!pwHome.isEmpty());
        folder.replace("<dir>", testDir()).replace("<pw>", pwHome);

        QCOMPARE(ProtectionKeyFile(), folder + QStringLiteral("/secret.key"));
        // Sealing and opening use that place (not in the real home folder, which stays untouched).
        if (!folder.startsWith(testDir())) return;
        const QString sealed = ProtectText(QStringLiteral("pw"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/secret.key")));
        QCOMPARE(UnprotectText(sealed), std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A key that cannot be made is an error that names the key file and the folder that could not
    // be made, with that folder's own reason, and never the secret; no key is left behind.
    void keyCannotBeMade_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("folder");  // the folder reported, in the test folder
        QTest::addColumn<int>("error");
        QTest::newRow("a file in the way") << "file"
                                           << "config" << int(ENOTDIR);
        QTest::newRow("a folder another user owns") << "other user"
                                                    << "locked/config" << int(EACCES);
        // The new folder's entry, flushed with its parent.
        QTest::newRow("the flush of a new folder fails") << "flush"
                                                         << "config" << int(EIO);
        QTest::newRow("the flush of the new key folder fails") << "flush"
                                                               << "config/tarvo-panel" << int(EIO);
    }
    void keyCannotBeMade() {
        QFETCH(QString, blocker);
        QFETCH(QString, folder);
        QFETCH(int, error);
        const bool root = ::geteuid() == 0;
        if (blocker == "file") {
            WriteBytes(inDir("config"), "a file where the folder should be");
        } else if (blocker == "flush") {
            const QString made = QFileInfo(testDir()).canonicalFilePath() + u'/' + folder;
            failingFlush = made.left(made.lastIndexOf(u'/'));
        } else {
            // Run as another user where this test can (as root), else in a folder made read-only.
            SetProtectionKeyFolderOverride(inDir("locked/config/tarvo-panel"));
            QVERIFY(QDir().mkdir(inDir("locked")));
            QVERIFY(::chmod(QFile::encodeName(testDir()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(inDir("locked")).constData(), root ? 0755 : 0555) == 0);
        }
        const QByteArray result = InChild([&] {
            if (blocker == "other user" && root && ::setuid(kNobody) != 0) return QByteArray("setuid failed");
            ProtectText(QStringLiteral("topsecret"));
            return QByteArray("sealed");
        });
        failingFlush.clear();
        QVERIFY(!QFileInfo::exists(ProtectionKeyFile()));
        const QString message = QString::fromUtf8(result);
        QVERIFY2(message.startsWith("raised: "), qPrintable(message));
        QVERIFY2(message.contains(u'"' + ProtectionKeyFile() + u'"'), qPrintable(message));
        QVERIFY2(message.contains(u'"' + inDir(folder) + u'"'), qPrintable(message));
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(message));
        QVERIFY(!message.contains(QStringLiteral("topsecret")));
    }

    // A key file is trusted only when it and its folder are this user's and no one else can change
    // them (nor read the key), and when it is a regular file of exactly 32 bytes. Anything else is
    // refused by sealing and opening alike, with the file and the reason; a pipe planted as the key
    // never makes them wait.
    void keyFileRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("key of another user") << "key owner"
                                             << "it belongs to another user";
        QTest::newRow("folder of another user") << "folder owner"
                                                << "its folder belongs to another user";
        QTest::newRow("folder others may write") << "folder 0777"
                                                 << "other users can write to its folder";
        QTest::newRow("folder the group may write") << "folder 0770"
                                                    << "other users can write to its folder";
        QTest::newRow("key others may read") << "key 0644"
                                             << "other users have access to it";
        QTest::newRow("key the group may read") << "key 0640"
                                                << "other users have access to it";
        QTest::newRow("key a symbolic link") << "link"
                                             << "it is a symbolic link";
        QTest::newRow("key a named pipe") << "fifo"
                                          << "it is not a regular file";
        QTest::newRow("key a folder") << "folder"
                                      << "it is not a regular file";
        const QString size = QStringLiteral("it does not hold a key of 32 bytes");
        QTest::newRow("key of 0 bytes") << "size 0" << size;
        QTest::newRow("key of 31 bytes") << "size 31" << size;
        QTest::newRow("key of 33 bytes") << "size 33" << size;
        QTest::newRow("key of 64 bytes") << "size 64" << size;
    }
    void keyFileRefused() {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        if (change.endsWith("owner") && ::geteuid() != 0) QSKIP("needs root to give a file to another user");
        const QString sealed = ProtectText(QStringLiteral("pw"));
        const QByteArray key = QFile::encodeName(ProtectionKeyFile());
        const QByteArray folder = QFile::encodeName(keyFolder());
        QFile file(ProtectionKeyFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QCOMPARE(bytes.size(), 32);

        if (change == "key owner") {
            QVERIFY(::chown(key.constData(), kNobody, kNobody) == 0);
        } else if (change == "folder owner") {
            QVERIFY(::chown(folder.constData(), kNobody, kNobody) == 0);
        } else if (change.startsWith("folder 0")) {
            QVERIFY(::chmod(folder.constData(), mode_t(change.mid(7).toInt(nullptr, 8))) == 0);
        } else if (change.startsWith("key 0")) {
            QVERIFY(::chmod(key.constData(), mode_t(change.mid(4).toInt(nullptr, 8))) == 0);
        } else if (change == "link") {
            const QString real = inDir("private/secret.key");
            QVERIFY(QDir().mkdir(inDir("private")));
            QVERIFY(QFile::rename(ProtectionKeyFile(), real));
            QVERIFY(QFile::link(real, ProtectionKeyFile()));
        } else if (change == "fifo") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
            QVERIFY(::mkfifo(key.constData(), 0600) == 0);
        } else if (change == "folder") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
            QVERIFY(::mkdir(key.constData(), 0700) == 0);
        } else {
            // The real key cut short or lengthened; mode 0600 kept.
            const int size = change.mid(5).toInt();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(size <= 32 ? bytes.left(size) : bytes + bytes.left(size - 32));
            file.close();
        }

        // In a child process, so that a wait on the pipe would fail this test instead of hanging.
        const QByteArray result = InChild([&] {
            QString refusal;
            const std::optional<QString> opened = UnprotectText(sealed, &refusal);
            QString raised;
            try {
                ProtectText(QStringLiteral("new"));
            } catch (const Exception& e) {
                raised = e.Message;
            }
            return (opened.value_or(QStringLiteral("<none>")) + u'\n' + refusal + u'\n' + raised).toUtf8();
        });
        const QStringList parts = QString::fromUtf8(result).split(u'\n');
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QStringLiteral("<none>"));
        const QString message =
            QStringLiteral("The key file \"%1\" is not used: %2.").arg(ProtectionKeyFile(), reason);
        QCOMPARE(parts[2], message);
        QCOMPARE(parts[1], message);
    }

    // Processes that create the key at the same moment end up with one key: each one that lost the
    // race uses the winner's, so every value any of them sealed opens with the key that stands.
    void keyCreatedByRacingProcesses() {
        constexpr int kRounds = 4;
        constexpr int kProcesses = 6;
        for (int round = 0; round < kRounds; ++round) {
            const QString folder = inDir(QStringLiteral("race%1/tarvo-panel").arg(round));
            SetProtectionKeyFolderOverride(folder);
            int go[2];
            QVERIFY(::pipe(go) == 0);
            QList<Child> children;
            for (int i = 0; i < kProcesses; ++i)
                children << StartChild([i] { return ProtectText(QStringLiteral("pw %1").arg(i)).toUtf8(); },
                                       go);
            ::close(go[0]);
            ::close(go[1]);  // all children start now
            QStringList sealed;
            for (const Child& child : children) sealed << QString::fromUtf8(FinishChild(child));
            for (int i = 0; i < kProcesses; ++i) {
                QVERIFY2(sealed[i].startsWith(kProtectedMarker), qPrintable(sealed[i]));
                QCOMPARE(UnprotectText(sealed[i]), std::optional<QString>(QStringLiteral("pw %1").arg(i)));
            }
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.key"});
        }
    }
};

QTEST_GUILESS_MAIN(DataProtectionTest)
#include "core_dataprotection.moc"
