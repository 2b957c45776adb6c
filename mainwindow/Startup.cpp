#include "mainwindow/Startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <vector>

#include "common/ui/Windows.h"
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "link/Cloud.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form5.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ui/AppStyle.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Session.h"
#include "schedule/ui/Form6.h"

namespace {

std::vector<std::function<void()>>& Releasers() {
    static std::vector<std::function<void()>> releasers;
    return releasers;
}

template <class T>
void Create(T*& global) {
    CreateForm(global);
    Releasers().push_back([&global] {
        delete global;
        global = nullptr;
    });
}

// The message of the exception being handled; a thrown value that is no exception has none.
QString CurrentMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

void ReportStartFailure(const QString& message) {
    const QString text = ReportText(message);
    WriteErrorLine(text);
    if (qEnvironmentVariableIsEmpty("TARVO_NO_ERROR_BOX")) ShowErrorBox(text);
}

// Qt aborts the process when its window system cannot start. Without any display to start on
// that is known beforehand: the reason, or empty when a display or a platform is given.
QString MissingDisplay(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || QtOption(argc, argv, "-platform") ||
        QtOption(argc, argv, "-display") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    return QStringLiteral("Cannot start: no display to open, as neither DISPLAY nor WAYLAND_DISPLAY is set.");
}

// The display the window system was asked to open, for the message when it cannot.
QString DisplayName(int argc, char** argv) {
    QString name;
    if (QtOption(argc, argv, "-display", &name)) return name;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return qEnvironmentVariable("DISPLAY");
    return qEnvironmentVariable("WAYLAND_DISPLAY");
}

// While the application object is made: a fatal message (the window system could not start)
// ends the run with status 1 and a line that names the display, in place of Qt's abort.
QtMessageHandler qtHandler = nullptr;
QString displayName;

void StartFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qtHandler) qtHandler(type, context, message);
    if (type != QtFatalMsg) return;
    const QString text =
        displayName.isEmpty()
            ? QStringLiteral("Cannot start the window system; neither DISPLAY nor WAYLAND_DISPLAY is set.")
            : QStringLiteral("Cannot start the window system on the display \"%1\".").arg(displayName);
    WriteErrorLine(text);
    std::_Exit(1);
}

// Ends the run with that status. Qt's Wayland connection can hang the process as it is taken down
// (its reading thread left waiting for a read that never comes; up to one start in fifteen): on
// Wayland the run ends without taking it down; every setting is already on disk.
int EndRun(int status) {
    if (!OnWayland()) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

void CreateForms() {
    try {
        Create(Form1);
        Create(Form2);
        Create(Form3);
        Create(Form4);
        Create(Form5);
        Create(Form6);
        Create(Form7);
        Create(Form8);
    } catch (...) {
        ReleaseForms();
        throw;
    }
}

void ReleaseForms() {
    auto& releasers = Releasers();
    while (!releasers.empty()) {
        const auto release = std::move(releasers.back());
        releasers.pop_back();
        release();
    }
}

void ShowWindow(TWindow window) {
    TForm* const windows[] = {Form2, Form3, Form4, Form6, Form7, Form8};  // in the order of TWindow
    windows[std::size_t(window)]->Show();
}

void DeferPolishOfHiddenWindows() { QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest); }

int RunApplication(int& argc, char** argv) {
    if (const QString missing = MissingDisplay(argc, argv); !missing.isEmpty()) {
        WriteErrorLine(missing);
        return 1;
    }
    displayName = DisplayName(argc, argv);
    // The platform chosen here goes to Qt as its own option, ahead of the user's arguments.
    QByteArray platform = SessionPlatform(argc, argv);
    char platformOption[] = "-platform";
    std::vector<char*> args(argv, argv + argc);
    if (!platform.isEmpty()) args.insert(args.begin() + 1, {platformOption, platform.data()});
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    qtHandler = qInstallMessageHandler(StartFatal);
    QApplication app(count, args.data());
    qInstallMessageHandler(qtHandler);
    // Other windows or the tray may outlive the main window's close; that close alone ends the run.
    app.setQuitOnLastWindowClosed(false);
    InstallAppStyle();
    InstallMessageBoxReporter();
    Link::LoadCloudConfig();  // the cloud host is an installation setting, read once per run

    try {
        CreateForms();
    } catch (...) {
        ReportStartFailure(CurrentMessage());
        return EndRun(1);
    }

    Form1->show();
    DeferPolishOfHiddenWindows();
    if (!qEnvironmentVariableIsEmpty("TARVO_EXIT_WHEN_SHOWN")) {
        QTimer::singleShot(0, &app, [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    int status = 0;
    try {
        app.exec();
    } catch (...) {
        ReportStartFailure(CurrentMessage());
        status = 1;
    }
    ReleaseForms();
    return EndRun(status);
}
