/*
 * Runs a compositor as a child process in a temporary runtime folder and hands its socket to the
 * test. StartCompositor prepares the folder, arguments and environment, forks, and then polls
 * until a connect succeeds, the child ends or a minute is over. The child's pid and the folder are
 * kept in two globals, which StopCompositor and LeaveCompositor clear in their own ways and
 * SwayTree uses to find sway's control socket. Start from a thread that outlives the compositor:
 * the death signal set in the child fires when the forking thread ends.
 */
#include "Wayland.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// The child's pid and also the number of its process group; -1 when there is none to stop.
pid_t gCompositor = -1;
std::unique_ptr<QTemporaryDir> gRuntime;

// Whether a client's connect to the socket is accepted.
bool Accepts(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero, which the cleared address supplies.
    if (std::size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}
}  // namespace

const char* CompositorName(TCompositor compositor) {
    return compositor == TCompositor::Weston ? "weston" : "sway";
}

bool CompositorInstalled(TCompositor compositor) {
    return !QStandardPaths::findExecutable(QLatin1String(CompositorName(compositor))).isEmpty();
}

QByteArray StartCompositor(TCompositor compositor, QString* why) {
    // Replacing the pointer removes the folder of an earlier start, but does not end its
    // compositor.
    gRuntime = std::make_unique<QTemporaryDir>();
    if (!gRuntime->isValid()) {
        *why = QStringLiteral("no runtime folder: ") + gRuntime->errorString();
        return QByteArray();
    }
    const QByteArray runtime = QFile::encodeName(gRuntime->path());
    chmod(runtime.constData(), 0700);
    const QByteArray log = runtime + "/compositor.log";
    const QByteArray config = runtime + "/sway.config";
    QByteArray socket = runtime + "/wayland-test";
    // Sway will not run as root; the user nobody owns its runtime folder then.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (compositor == TCompositor::Sway) {
        // The file must exist, though empty: sway is given it with -c and so does not read the
        // user's own configuration.
        QFile(QFile::decodeName(config)).open(QIODevice::WriteOnly);  // no bar, no wallpaper
        if (uid == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) {
                *why = QStringLiteral("no user nobody to run sway as");
                return QByteArray();
            }
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            if (chown(runtime.constData(), uid, gid) != 0) {
                *why = QStringLiteral("cannot hand the runtime folder to nobody");
                return QByteArray();
            }
        }
    }
    // The arguments are made before the fork: the child only calls what is safe there.
    std::vector<std::string> args;
    if (compositor == TCompositor::Weston)
        args = {"weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
                "--socket=wayland-test"};
    else
        args = {"sway", "-c", config.toStdString()};
    // These point into the strings of args, so args must not change from here to the exec.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars = {"XDG_RUNTIME_DIR=" + runtime.toStdString()};
    if (compositor == TCompositor::Sway)
        vars.insert(vars.end(), {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                 "HOME=" + runtime.toStdString()});
    // The session's own display variables are dropped, or the compositor could take itself for a
    // client of the desktop the test runs on. HOME and WLR_* go too, so that for sway the values
    // set above are the single ones.
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name != "XDG_RUNTIME_DIR" && name != "WAYLAND_DISPLAY" && name != "DISPLAY" && name != "HOME" &&
            name.rfind("WLR_", 0) != 0)
            vars.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& var : vars) envp.push_back(var.data());
    envp.push_back(nullptr);
    const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool dropToNobody = uid != getuid();
    // Taken before the fork, for the child to compare with its parent later.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        if (out >= 0) close(out);
        *why = QStringLiteral("cannot fork");
        return QByteArray();
    }
    if (pid == 0) {
        setpgid(0, 0);  // its helpers (weston's shell and keyboard) end with it
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The groups go first and the user last: once the user is nobody, the process may no
        // longer change its groups.
        if (dropToNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(126);
        // Set after the change of user, which clears it: the compositor ends with the test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test ended before prctl took hold, no signal will come; the child then has
        // another parent and ends by itself.
        if (getppid() != parent) _exit(0);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached when the exec failed. _exit skips the exit handlers and buffers copied from the
        // test; the parent sees the end through waitpid.
        _exit(127);
    }
    if (out >= 0) close(out);
    setpgid(pid, pid);  // also here: a stop right after the fork reaches the group
    gCompositor = pid;
    const QDeadlineTimer deadline(60000);
    for (;;) {
        // Sway names its socket itself (wayland-1, ...).
        if (compositor == TCompositor::Sway) {
            // Sockets are listed under QDir::System. For wayland-1 and wayland-1.lock the loop
            // takes the first; until it appears, the name set above leads nowhere and Accepts
            // fails.
            const QStringList found =
                QDir(gRuntime->path()).entryList({QStringLiteral("wayland-*")}, QDir::System);
            for (const QString& name : found)
                if (!name.endsWith(QLatin1String(".lock"))) socket = runtime + '/' + QFile::encodeName(name);
        }
        if (Accepts(socket)) return socket;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has reaped the child, so its pid may be given to another process and must
            // not be signalled.
            gCompositor = -1;
            QFile f(QFile::decodeName(log));
            *why = QStringLiteral("%1 ended at start: ").arg(QLatin1String(CompositorName(compositor))) +
                   (f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.read(4096)) : QString());
            return QByteArray();
        }
        if (deadline.hasExpired()) {
            StopCompositor();
            *why = QStringLiteral("%1 took no client within a minute")
                       .arg(QLatin1String(CompositorName(compositor)));
            return QByteArray();
        }
        QThread::msleep(20);
    }
}

void StopCompositor() {
    if (gCompositor > 0) {
        // A negative pid addresses the whole process group.
        kill(-gCompositor, SIGTERM);
        const QDeadlineTimer deadline(5000);
        // Zero means still running. The child has five seconds to end by itself before it is
        // killed and reaped.
        while (waitpid(gCompositor, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                kill(-gCompositor, SIGKILL);
                waitpid(gCompositor, nullptr, 0);
                break;
            }
            QThread::msleep(10);
        }
        kill(-gCompositor, SIGKILL);  // what it started and left behind
        gCompositor = -1;
    }
    gRuntime.reset();
}

void LeaveCompositor() {
    // With the pid forgotten, a later StopCompositor sends no signal; the death signal set at the
    // fork ends the compositor.
    gCompositor = -1;
    if (gRuntime) gRuntime->remove();
}

QJsonObject SwayTree() {
    if (!gRuntime) return {};
    const QStringList ipc =
        QDir(gRuntime->path()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
    if (ipc.isEmpty()) return {};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SWAYSOCK"), gRuntime->path() + u'/' + ipc.first());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("swaymsg"),
            {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    // A swaymsg that fails or hangs gives an empty object, as does output that is not JSON.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
