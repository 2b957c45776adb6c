#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XDisplay.h"

namespace {
pid_t gXvfb = -1;
std::vector<pid_t> gManagers;

// What a display or a manager that is installed may take to start on a busy machine.
constexpr int kStartLimitMs = 60000;

// The folder for what the started programs say, kept until the test program ends.
const QTemporaryDir& LogFolder() {
    static const QTemporaryDir dir;
    return dir;
}
QString LogPath(const std::string& name) { return LogFolder().filePath(QString::fromStdString(name)); }

// A file for what a started program says, open for writing; -1 where none can be made.
int OpenLog(const std::string& name) {
    if (!LogFolder().isValid()) return -1;
    return open(QFile::encodeName(LogPath(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The last part of what a started program said.
QByteArray LogTail(const std::string& name) {
    QFile log(LogPath(name));
    constexpr qint64 kTail = 4096;
    if (!log.open(QIODevice::ReadOnly) || (log.size() > kTail && !log.seek(log.size() - kTail)))
        return "(nothing)";
    const QByteArray text = log.read(kTail);
    return text.isEmpty() ? QByteArray("(nothing)") : text;
}

// An installed program that did not start: no reason to skip what needs it. Ends the test
// program as failed, with what the program said.
[[noreturn]] void FailToStart(const QByteArray& what, const std::string& log) {
    std::fprintf(stderr, "FAIL!  : %s\n--- it said:\n%s\n---\n", what.constData(), LogTail(log).constData());
    std::fflush(stderr);
    StopXvfb();
    std::_Exit(EXIT_FAILURE);
}

// How a started child ended, for a failure's text; empty while it runs.
QByteArray Ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return QByteArray();
    if (WIFEXITED(status)) return "exited with status " + QByteArray::number(WEXITSTATUS(status));
    return "ended by signal " + QByteArray::number(WTERMSIG(status));
}

bool Installed(const std::string& program) {
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace

// Starts Xvfb on a free display with the given screens; returns the display name, or empty where
// Xvfb is not installed.
QByteArray StartXvfb(std::initializer_list<const char*> screens) {
    if (!Installed("Xvfb")) return QByteArray();
    int fds[2];
    if (pipe(fds) != 0) return QByteArray();
    const std::string logName = "Xvfb";
    const int log = OpenLog(logName);
    // The arguments are made before the fork: the child only calls what is safe there.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
    int n = 0;
    for (const char* screen : screens) args.insert(args.end(), {"-screen", std::to_string(n++), screen});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        if (log >= 0) close(log);
        return QByteArray();
    }
    if (pid == 0) {
        close(fds[0]);
        if (log >= 0) dup2(log, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (log >= 0) close(log);
    gXvfb = pid;
    // Xvfb writes the number once it listens, which on a busy machine takes a while; a reader
    // that left early makes it give up ("Cannot write display number").
    QByteArray number;
    bool complete = false;
    pollfd p{fds[0], POLLIN, 0};
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!complete && !deadline.hasExpired()) {
        const int ready = poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;  // it ended before it wrote the number
        if (c == '\n')
            complete = true;
        else if (number.size() < 16)
            number += c;
    }
    close(fds[0]);
    if (!complete || number.isEmpty()) {
        QByteArray how = Ended(pid);
        if (how.isEmpty())
            how = "still starting after " + QByteArray::number(kStartLimitMs / 1000) + " s";
        else
            gXvfb = -1;  // already reaped
        FailToStart("Xvfb gave no display number: " + how, logName);
    }
    return ':' + number;
}

namespace {

// Ends a manager and whatever it started (dbus-run-session's bus and child): its process group,
// killed where it does not end within a second of being asked.
void EndManager(pid_t pid) {
    kill(-pid, SIGTERM);
    const QDeadlineTimer deadline(1000);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        QThread::msleep(10);
    }
    kill(-pid, SIGKILL);  // what it started and left behind
}

}  // namespace

void StopXvfb() {
    for (const pid_t pid : gManagers) EndManager(pid);
    gManagers.clear();
    if (gXvfb > 0) {
        kill(gXvfb, SIGTERM);
        waitpid(gXvfb, nullptr, 0);
        gXvfb = -1;
    }
}

void HoldWindowManagers(bool held) {
    for (const pid_t pid : gManagers) kill(-pid, held ? SIGSTOP : SIGCONT);
}

const char* WindowManagerName(TWindowManager manager) {
    switch (manager) {
        case TWindowManager::Openbox:
            return "openbox";
        case TWindowManager::IceWM:
            return "icewm";
        case TWindowManager::Fluxbox:
            return "fluxbox";
        case TWindowManager::Xfwm4:
            return "xfwm4";
        case TWindowManager::Metacity:
            return "metacity";
        case TWindowManager::None:
            break;
    }
    return "none";
}

void StopWindowManagers(const QByteArray& display) {
    for (const pid_t pid : gManagers) EndManager(pid);
    gManagers.clear();
    const XDisplay x(display);
    const QDeadlineTimer deadline(kStartLimitMs);
    while (x.WindowManagerRunning() && !deadline.hasExpired()) QThread::msleep(20);
    x.ForgetWindowManager();
}

namespace {

// Settings for fluxbox: the system's own, with an overlay that keeps every style off the root
// window. Setting a style's wallpaper runs fbsetbg, which on a display without a wallpaper program
// opens a message box some time after the start, and that box takes the keyboard. Empty where they
// cannot be written.
std::string FluxboxSettings() {
    static QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString rc = dir.filePath("init");
    if (QFile::exists(rc)) return rc.toStdString();
    QFile system("/etc/X11/fluxbox/init");
    QByteArray text = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
    const QString overlay = dir.filePath("overlay");
    text += "\nsession.styleOverlay: " + overlay.toUtf8() + '\n';
    QFile overlayFile(overlay);
    QFile rcFile(rc);
    if (!overlayFile.open(QIODevice::WriteOnly) || overlayFile.write("background: none\n") < 0 ||
        !rcFile.open(QIODevice::WriteOnly) || rcFile.write(text) != text.size())
        return {};
    return rc.toStdString();
}

}  // namespace

bool StartWindowManager(TWindowManager manager, const QByteArray& display, int screens) {
    if (manager == TWindowManager::None) return true;
    // The command lines are made before the fork: the child only calls what is safe there.
    // xfwm4 and metacity keep their settings behind a session bus of their own.
    std::vector<std::string> args;
    switch (manager) {
        case TWindowManager::Openbox:
            args = {"openbox", "--sm-disable"};
            break;
        case TWindowManager::IceWM:
            args = {"icewm"};
            break;
        case TWindowManager::Fluxbox:
            args = {"fluxbox", "-rc", ""};
            break;
        case TWindowManager::Xfwm4:
            args = {"dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"};
            break;
        case TWindowManager::Metacity:
            args = {"dbus-run-session", "--", "metacity", "--sm-disable"};
            break;
        case TWindowManager::None:
            break;
    }
    const std::string name = WindowManagerName(manager);
    if (!Installed(args[0]) || !Installed(name)) return false;
    if (manager == TWindowManager::Fluxbox) {
        args.back() = FluxboxSettings();
        if (args.back().empty()) FailToStart("no settings for fluxbox could be written", name);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (int n = 0; n < screens; ++n) {
        const QByteArray on = display + '.' + QByteArray::number(n);
        const std::string logName = name + '.' + std::to_string(n);
        // Its notes about menus and themes it does not find are shown only where it fails.
        const int log = OpenLog(logName);
        const pid_t pid = fork();
        if (pid < 0) FailToStart("cannot start " + QByteArray::fromStdString(name), logName);
        if (pid == 0) {
            setpgid(0, 0);
            if (log >= 0) {
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
            }
            setenv("DISPLAY", on.constData(), 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (log >= 0) close(log);
        setpgid(pid, pid);
        gManagers.push_back(pid);
        const QByteArray what = QByteArray::fromStdString(name) + " on " + on;
        const XDisplay x(on);
        const QDeadlineTimer deadline(kStartLimitMs);
        while (!x.WindowManagerRunning()) {
            if (const QByteArray how = Ended(pid); !how.isEmpty()) {
                gManagers.pop_back();
                FailToStart(what + ' ' + how + " before it managed the display", logName);
            }
            if (deadline.hasExpired())
                FailToStart(what + " did not announce itself within " +
                                QByteArray::number(kStartLimitMs / 1000) + " s",
                            logName);
            QThread::msleep(20);
        }
        if (!x.ManagesNewWindows(int(std::max<qint64>(deadline.remainingTime(), 1000))))
            FailToStart(what + " announced itself but managed no new window within " +
                            QByteArray::number(kStartLimitMs / 1000) + " s",
                        logName);
    }
    return true;
}
