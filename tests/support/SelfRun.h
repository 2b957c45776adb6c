#pragma once
// This test program run again as a child process, so that long runs that wait on their own
// timing go on at the same time, each with its own folder and stand-ins. A child's output is kept
// (standard output and errors merged) for the parent to show.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class SelfRun {
public:
    // Starts this program with these arguments and one variable added to the environment. The
    // child is killed when the parent ends, however it ends.
    SelfRun(const QStringList& arguments, const QString& variable, const QString& value);
    ~SelfRun();
    SelfRun(const SelfRun&) = delete;
    SelfRun& operator=(const SelfRun&) = delete;

    // Waits for the child to end; true when it ended by itself with exit code 0.
    bool Passed();
    // Everything the child wrote; complete once Passed() has returned.
    const QByteArray& Output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
    bool ended_ = false;
    bool passed_ = false;
};
