#include "platform/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace {

[[noreturn]] void CannotOpen(const QString& path, const QString& reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a file is not read; empty when it is. Only a regular file is: a pipe or a device could wait
// for ever or never end.
QString FileProblem(const struct stat& st, qint64 maxBytes) {
    if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Not a regular file");
    if (st.st_size > maxBytes) return SystemReason(EFBIG);
    return {};
}

}  // namespace

QByteArray ReadBoundedFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Looked at before it is opened, as opening a device may itself do something; and opened
    // without waiting, should a pipe have taken the file's place in between.
    if (::stat(name.constData(), &st) != 0) CannotOpen(path, SystemReason(errno));
    if (const QString problem = FileProblem(st, maxBytes); !problem.isEmpty()) CannotOpen(path, problem);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) CannotOpen(path, SystemReason(errno));
    QString problem;
    QByteArray data;
    if (::fstat(fd, &st) != 0) problem = SystemReason(errno);
    if (problem.isEmpty()) problem = FileProblem(st, maxBytes);
    if (problem.isEmpty()) {
        // One byte more than its size is asked for, so that a file that grew is seen; it is read
        // up to one byte past the limit.
        data.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == data.size()) {
                if (got > maxBytes) break;
                data.resize(std::min<qsizetype>(got + 64 * 1024, qsizetype(maxBytes) + 1));
            }
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = SystemReason(errno);
                break;
            }
            if (n == 0) break;
            got += n;
        }
        if (got > maxBytes) problem = SystemReason(EFBIG);
        data.truncate(got);
    }
    ::close(fd);
    if (!problem.isEmpty()) CannotOpen(path, problem);
    return data;
}
