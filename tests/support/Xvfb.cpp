#include "Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <string>
#include <vector>

#include "XDisplay.h"

namespace {
pid_t gXvfb = -1;
std::vector<pid_t> gManagers;
}  // namespace

// Starts Xvfb on a free display with the given screens; returns the display name, or empty when it
// cannot start.
QByteArray StartXvfb(std::initializer_list<const char*> screens) {
    int fds[2];
    if (pipe(fds) != 0) return QByteArray();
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
        return QByteArray();
    }
    if (pid == 0) {
        close(fds[0]);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    gXvfb = pid;
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.isEmpty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        gXvfb = -1;
        return QByteArray();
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
    const QDeadlineTimer deadline(10000);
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
            args = {"fluxbox", "-rc", FluxboxSettings()};
            if (args.back().empty()) return false;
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
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (int n = 0; n < screens; ++n) {
        const QByteArray on = display + '.' + QByteArray::number(n);
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setpgid(0, 0);
            // Its notes about menus and themes it does not find are no test's business.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            setenv("DISPLAY", on.constData(), 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        setpgid(pid, pid);
        gManagers.push_back(pid);
        const XDisplay x(on);
        const QDeadlineTimer deadline(10000);
        while (!x.WindowManagerRunning()) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                gManagers.pop_back();
                return false;
            }
            if (deadline.hasExpired()) return false;
            QThread::msleep(20);
        }
        if (!x.ManagesNewWindows(10000)) return false;
    }
    return true;
}
