#include "platform/ui/Picture.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <algorithm>

#include "platform/BoundedFile.h"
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

// The file's bytes: a regular file of at most kMaxPictureFileBytes, or a picture built into the
// program.
QByteArray ReadPictureFile(const QString& path) {
    if (path.startsWith(u':')) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) CannotOpenFile(path, resource.errorString());
        return resource.readAll();
    }
    return ReadBoundedFile(path, kMaxPictureFileBytes);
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
