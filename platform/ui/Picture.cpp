#include "platform/ui/Picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/QuotedText.h"

namespace {

// The extension of the file name part, without its dot; empty when the name has none. Both
// separators count, so a path brought from Windows yields the same extension as there.
QString ExtensionOf(const QString& path) {
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < sep) return {};
    return path.mid(dot + 1);
}

// Whether Qt reads this format here. Only the decoder named by the format is asked: listing
// every readable format would load every image-format plugin.
bool IsReadableFormat(const QByteArray& format) {
    static QHash<QByteArray, bool> known;
    const auto found = known.constFind(format);
    if (found != known.constEnd()) return *found;
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader probe(&nothing, format);
    probe.setAutoDetectImageFormat(false);
    probe.supportsOption(QImageIOHandler::Size);  // finds the decoder without reading
    const bool readable = probe.error() != QImageReader::UnsupportedFormatError;
    known.insert(format, readable);
    return readable;
}

// Pictures decoded before, by format and file content: the windows load the same few icon files
// dozens of times at start. Each file is still opened and read every time; only decoding the
// same bytes again is saved. The cost of an entry is its file size plus its pixels.
QCache<QByteArray, QPixmap>& Decoded() {
    static QCache<QByteArray, QPixmap> cache(8 * 1024 * 1024);
    static const bool cleared = [] {
        qAddPostRoutine([] { cache.clear(); });  // no pixmap outlives the application object
        return true;
    }();
    (void)cleared;
    return cache;
}

[[noreturn]] void CannotOpen(const QString& path, const QString& reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Quoted(path), reason));
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a file is not read as a picture; empty when it is. Only a regular file is: a pipe or a
// device could wait for ever or never end. The size limit lies far above any lamp picture.
QString FileProblem(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Not a regular file");
    if (st.st_size > kMaxPictureFileBytes) return SystemReason(EFBIG);
    return {};
}

// The file's bytes: a regular file of at most kMaxPictureFileBytes, or a picture built into the
// program.
QByteArray ReadPictureFile(const QString& path) {
    if (path.startsWith(u':')) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) CannotOpen(path, resource.errorString());
        return resource.readAll();
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Looked at before it is opened, as opening a device may itself do something; and opened
    // without waiting, should a pipe have taken the file's place in between.
    if (::stat(name.constData(), &st) != 0) CannotOpen(path, SystemReason(errno));
    if (const QString problem = FileProblem(st); !problem.isEmpty()) CannotOpen(path, problem);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) CannotOpen(path, SystemReason(errno));
    QString problem;
    QByteArray data;
    if (::fstat(fd, &st) != 0) problem = SystemReason(errno);
    if (problem.isEmpty()) problem = FileProblem(st);
    if (problem.isEmpty()) {
        // One byte more than its size is asked for, so that a file that grew is seen; it is read
        // up to one byte past the limit.
        data.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == data.size()) {
                if (got > kMaxPictureFileBytes) break;
                data.resize(std::min<qsizetype>(got + 64 * 1024, kMaxPictureFileBytes + 1));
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
        if (got > kMaxPictureFileBytes) problem = SystemReason(EFBIG);
        data.truncate(got);
    }
    ::close(fd);
    if (!problem.isEmpty()) CannotOpen(path, problem);
    return data;
}

}  // namespace

QPixmap LoadPicture(const QString& path) {
    const QString ext = ExtensionOf(path);
    const QByteArray format = ext.toLower().toLatin1();
    // The format is decided before the file is touched: an unknown extension fails even when
    // the file exists.
    if (ext.isEmpty() || !IsReadableFormat(format))
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(Quoted(ext)));

    QByteArray data = ReadPictureFile(path);

    const QByteArray key = format + '\0' + data;
    if (const QPixmap* known = Decoded().object(key)) return *known;

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The extension chooses the decoder; content of another format is damaged content.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) {
        throw EInvalidGraphic(
            QStringLiteral("%1 image is damaged: %2").arg(ext.toUpper(), reader.errorString()));
    }
    const qsizetype cost = key.size() + image.sizeInBytes();
    QPixmap picture = QPixmap::fromImage(std::move(image));
    Decoded().insert(key, new QPixmap(picture), cost);  // one too large for the cache is not kept
    return picture;
}
