#include "support/SelfRun.h"

#include <sys/prctl.h>

#include <QCoreApplication>
#include <csignal>

SelfRun::SelfRun(const QStringList& arguments, const QString& variable, const QString& value) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // A parent ended by its time-out must not leave children holding ports and folders.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QCoreApplication::applicationFilePath(), arguments);
}

SelfRun::~SelfRun() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(-1);
}

bool SelfRun::Passed() {
    if (!ended_) {
        ended_ = true;
        // It may have ended already, noticed by the parent's event loop.
        if (process_.state() != QProcess::NotRunning) process_.waitForFinished(-1);
        output_ = process_.readAll();
        passed_ = process_.error() == QProcess::UnknownError &&
                  process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        if (process_.error() != QProcess::UnknownError)
            output_ += "\n(" + process_.errorString().toUtf8() + ")\n";
    }
    return passed_;
}
