#pragma once
// Standard error taken into a file while the object lives, for tests of what the program writes
// there.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(QFile::encodeName(dir_.filePath("stderr")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StderrCapture() { Restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture; the bytes written.
    QByteArray Bytes() {
        Restore();
        QFile f(dir_.filePath("stderr"));
        if (!f.open(QIODevice::ReadOnly)) return "<not captured>";
        return f.readAll();
    }
    // Ends the capture; the lines written.
    QStringList Lines() { return QString::fromLocal8Bit(Bytes()).split(u'\n', Qt::SkipEmptyParts); }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryDir dir_;
    int saved_ = -1;
};
