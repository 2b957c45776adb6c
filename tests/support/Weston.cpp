/*
 * Runs weston as a child process in a temporary runtime folder and returns once its socket takes a
 * connect. StartWeston forks and polls; the pid and folder stay in two globals until StopWeston
 * ends the process group and removes the folder. Pair each successful start with a StopWeston,
 * since the child is not set to end with the test.
 */
#include "Weston.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>

namespace {
// Also the number of the child's process group; -1 when there is nothing to stop.
pid_t gWeston = -1;
std::unique_ptr<QTemporaryDir> gRuntime;

// Whether a client's connect to the socket is accepted.
bool Accepts(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the closing zero that the cleared address supplies.
    if (std::size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}
}  // namespace

bool WestonInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty(); }

QByteArray StartWeston(QString* why) {
    gRuntime = std::make_unique<QTemporaryDir>();
    if (!gRuntime->isValid()) {
        *why = QStringLiteral("no runtime folder: ") + gRuntime->errorString();
        return QByteArray();
    }
    // The runtime folder is for its owner alone, as Wayland programs expect of XDG_RUNTIME_DIR.
    QFile::setPermissions(gRuntime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray runtime = QFile::encodeName(gRuntime->path());
    const QByteArray socket = runtime + "/wayland-test";
    const QByteArray log = runtime + "/weston.log";
    // The arguments are made before the fork: the child only calls what is safe there.
    std::vector<std::string> args = {
        "weston",        "--backend=headless-backend.so", "--no-config",
        "--idle-time=0", "--socket=wayland-test",         "--log=" + log.toStdString()};
    // Points into the strings of args, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        *why = QStringLiteral("cannot fork");
        return QByteArray();
    }
    if (pid == 0) {
        setpgid(0, 0);  // its helpers (the shell's panel, the keyboard) end with it
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        // Without these two, weston cannot take the desktop the test runs on for its own display.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        execvp("weston", argv.data());
        // Reached when the exec failed; the parent's waitpid then reports the end.
        _exit(127);
    }
    setpgid(pid, pid);  // also here: a stop right after the fork reaches the group
    gWeston = pid;
    const QDeadlineTimer deadline(60000);
    // A connect is tried, not just a look for the file, because the socket's file can exist before
    // weston listens on it.
    while (!Accepts(socket)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The child is reaped here, so its pid must not be signalled any more.
            gWeston = -1;
            QFile f(QFile::decodeName(log));
            *why = QStringLiteral("weston ended at start: ") +
                   (f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.read(4096)) : QString());
            return QByteArray();
        }
        if (deadline.hasExpired()) {
            // Also removes the folder, and the log with it.
            StopWeston();
            *why = QStringLiteral("weston took no client within a minute");
            return QByteArray();
        }
        QThread::msleep(20);
    }
    return socket;
}

void StopWeston() {
    if (gWeston > 0) {
        // The negative pid reaches weston and its helpers as one group.
        kill(-gWeston, SIGTERM);
        const QDeadlineTimer deadline(5000);
        while (waitpid(gWeston, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                // Five seconds without an end: kill it, then wait so that no zombie is left.
                kill(-gWeston, SIGKILL);
                waitpid(gWeston, nullptr, 0);
                break;
            }
            QThread::msleep(10);
        }
        kill(-gWeston, SIGKILL);  // what it started and left behind
        gWeston = -1;
    }
    gRuntime.reset();
}
