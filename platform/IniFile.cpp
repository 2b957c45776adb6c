#include "platform/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/ExePath.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file is UTF-8 (a leading byte-order mark is skipped and kept). Lookups work on the raw
// bytes in one pass: the schedule's Save writes well over a thousand keys one at a time, each
// a full read, edit and atomic replacement of the file.
//
// Where a name occurs twice, the first occurrence counts: reads and writes use the first
// section of that name and, within it, the first line of that key.

namespace {

constexpr qsizetype MaxValueLength = kIniMaxValueLength;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void Trim(const char*& b, const char*& e)
{
    while (b < e && IsBlank(*b)) ++b;
    while (e > b && IsBlank(e[-1])) --e;
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool SameName(const char* b, const char* e, const QByteArray& want)
{
    const qsizetype n = e - b;
    bool ascii = true;
    if (n == want.size()) {
        qsizetype i = 0;
        for (; i < n; ++i) {
            if (FoldAscii(b[i]) != FoldAscii(want[i])) break;
        }
        if (i == n) return true;
    }
    for (qsizetype i = 0; i < n && ascii; ++i) ascii = (static_cast<unsigned char>(b[i]) < 0x80);
    for (qsizetype i = 0; i < want.size() && ascii; ++i)
        ascii = (static_cast<unsigned char>(want[i]) < 0x80);
    if (ascii) return false;
    // Names beyond ASCII: compare as text without regard to case.
    return QString::fromUtf8(b, n).compare(QString::fromUtf8(want), Qt::CaseInsensitive) == 0;
}

// Where a section and a key lie in the file's bytes.
struct Location {
    bool sectionFound = false;
    qsizetype insertAt = 0;       // just past the section's last non-blank line
    bool insertNeedsEol = false;  // that line is the file's last and has no line end
    bool keyFound = false;
    qsizetype valueBegin = 0;     // raw value: after "=" up to the line end
    qsizetype valueEnd = 0;
};

qsizetype BomLength(const QByteArray& data)
{
    return data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// One line of the file: its content without the line end and without leading blanks.
struct Line {
    const char* text;       // first character after leading blanks
    const char* end;        // end of the content, before "\r\n" or "\n"
    const char* next;       // start of the following line
    bool last;              // the file's last line, without a line end
};

// Calls visit(line) for each line after the byte-order mark until it returns false.
template <typename Visit>
void ForEachLine(const QByteArray& data, Visit visit)
{
    const char* const end = data.constData() + data.size();
    const char* line = data.constData() + BomLength(data);
    while (line < end) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        Line l{line, nl ? nl : end, nl ? nl + 1 : end, nl == nullptr};
        if (l.end > line && l.end[-1] == '\r') --l.end;
        while (l.text < l.end && (*l.text == ' ' || *l.text == '\t')) ++l.text;
        if (!visit(l)) return;
        line = l.next;
    }
}

Location Find(const QByteArray& data, const QByteArray& section, const QByteArray& key)
{
    Location loc;
    const char* const base = data.constData();
    bool inSection = false;
    ForEachLine(data, [&](const Line& l) {
        const char* p = l.text;
        if (p < l.end && *p == '[') {
            if (inSection) return false; // the section ended
            const char* nb = p + 1;
            const char* close = static_cast<const char*>(std::memchr(nb, ']', size_t(l.end - nb)));
            const char* ne = close ? close : l.end;
            Trim(nb, ne);
            if (SameName(nb, ne, section)) {
                inSection = true;
                loc.sectionFound = true;
                loc.insertAt = l.next - base;
                loc.insertNeedsEol = l.last;
            }
        } else if (inSection) {
            const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(l.end - p)));
            if (eq) {
                const char* kb = p;
                const char* ke = eq;
                Trim(kb, ke);
                if (SameName(kb, ke, key)) {
                    loc.keyFound = true;
                    loc.valueBegin = (eq + 1) - base;
                    loc.valueEnd = l.end - base;
                    return false;
                }
            }
            const char* b = p;
            const char* e = l.end;
            Trim(b, e);
            if (b < e) {
                loc.insertAt = l.next - base;
                loc.insertNeedsEol = l.last;
            }
        }
        return true;
    });
    return loc;
}

QByteArray LineEnd(const QByteArray& data)
{
    const qsizetype nl = data.indexOf('\n');
    return (nl > 0 && data[nl - 1] == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadAll(const QByteArray& path, QByteArray& data)
{
    data.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    data.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    for (;;) {
        if (got == data.size()) data.resize(got + 4096); // grew while we read
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            data.clear();
            return ReadResult::Failed;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    data.resize(got);
    return ReadResult::Ok;
}

// The file that a write replaces: a symbolic link is followed, so the link stays.
QByteArray TargetPath(const QString& path)
{
    QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.constData(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return target;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Replaces the file with the given content in one step: a killed process leaves either the old
// or the new file. Exchanging the names, rather than renaming over the old file, spares the
// file system a forced write-out on each of the many writes of a Save; the release flushes.
bool ReplaceFile(const QByteArray& target, const QByteArray& content)
{
    static std::atomic<unsigned> counter{0};
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + '.' + name + ".tmp" + QByteArray::number(::getpid()) + '_' +
               QByteArray::number(counter++);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, content);
    if (ok && exists) ok = ::fchmod(fd, old.st_mode & 07777) == 0 || errno == EPERM;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        if (exists && ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(),
                                  RENAME_EXCHANGE) == 0) {
            ::unlink(temp.constData()); // now the old content
            return true;
        }
        ok = ::rename(temp.constData(), target.constData()) == 0;
    }
    if (!ok) ::unlink(temp.constData());
    return ok;
}

void FlushToDisk(const QByteArray& target)
{
    const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArrayLiteral(".");
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}


// The byte range of every key's raw value, under the same rules as Find(): only the first
// section of a name counts, and within it the first line of a key.
QByteArray FoldName(const char* b, const char* e)
{
    QByteArray folded(b, e - b);
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(b, e - b).toCaseFolded().toUtf8();
        c = FoldAscii(c);
    }
    return folded;
}

QByteArray IndexKey(const QByteArray& section, const QByteArray& key)
{
    return FoldName(section.constBegin(), section.constEnd()) + '\0' +
           FoldName(key.constBegin(), key.constEnd());
}

using ValueIndex = QHash<QByteArray, std::pair<qsizetype, qsizetype>>;

ValueIndex BuildIndex(const QByteArray& data)
{
    ValueIndex index;
    QHash<QByteArray, bool> sectionsSeen;
    const char* const base = data.constData();
    QByteArray current;  // folded name of the section being indexed
    bool indexing = false;
    ForEachLine(data, [&](const Line& l) {
        const char* p = l.text;
        if (p < l.end && *p == '[') {
            const char* nb = p + 1;
            const char* close = static_cast<const char*>(std::memchr(nb, ']', size_t(l.end - nb)));
            const char* ne = close ? close : l.end;
            Trim(nb, ne);
            current = FoldName(nb, ne);
            indexing = !sectionsSeen.contains(current);
            sectionsSeen.insert(current, true);
        } else if (indexing) {
            const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(l.end - p)));
            if (eq) {
                const char* kb = p;
                const char* ke = eq;
                Trim(kb, ke);
                const QByteArray k = current + '\0' + FoldName(kb, ke);
                if (!index.contains(k)) index.insert(k, {(eq + 1) - base, l.end - base});
            }
        }
        return true;
    });
    return index;
}

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool Identify(const QByteArray& path, FileIdentity& id)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

} // namespace

struct TIniFile::ReadCache {
    FileIdentity identity;
    QByteArray data;
    ValueIndex index;
};

QString SettingsPath()
{
    return ExeName() + QLatin1String(".INI");
}

TIniFile::TIniFile(QString path) : path_(std::move(path)) {}

TIniFile::~TIniFile()
{
    if (wrote_) FlushToDisk(TargetPath(path_));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const QByteArray path = QFile::encodeName(path_);
    FileIdentity id;
    if (!Identify(path, id)) {
        cache_.reset();
        return def;
    }
    if (!cache_ || !(cache_->identity == id)) {
        auto fresh = std::make_shared<ReadCache>();
        if (ReadAll(path, fresh->data) != ReadResult::Ok) {
            cache_.reset();
            return def;
        }
        // Identified before reading: a change in between makes the next read start over.
        fresh->identity = id;
        fresh->index = BuildIndex(fresh->data);
        cache_ = std::move(fresh);
    }
    const auto found = cache_->index.constFind(IndexKey(section.toUtf8(), key.toUtf8()));
    if (found == cache_->index.constEnd()) return def;
    const char* b = cache_->data.constData() + found->first;
    const char* e = cache_->data.constData() + found->second;
    Trim(b, e);
    QString value = QString::fromUtf8(b, e - b);
    if (value.size() > MaxValueLength) value.truncate(MaxValueLength);
    return value;
}

namespace {

// A value always stays on its own line: each line break (CR LF, CR or LF) is stored as one blank,
// so no text can end the line early or add lines, sections or keys of its own.
QByteArray OneLineValue(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r'))
        bytes.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

}  // namespace

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray target = TargetPath(path_);
    QByteArray data;
    // A file that exists but cannot be read is not overwritten.
    if (ReadAll(target, data) == ReadResult::Failed)
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path_));

    const QByteArray sectionBytes = section.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    const QByteArray valueBytes = OneLineValue(value);
    const Location loc = Find(data, sectionBytes, keyBytes);

    QByteArray updated;
    if (loc.keyFound) {
        const qsizetype oldLength = loc.valueEnd - loc.valueBegin;
        if (oldLength == valueBytes.size() &&
            std::memcmp(data.constData() + loc.valueBegin, valueBytes.constData(), size_t(oldLength)) == 0)
            return; // already stored exactly so
        updated.reserve(data.size() - oldLength + valueBytes.size());
        updated.append(data.constData(), loc.valueBegin);
        updated.append(valueBytes);
        updated.append(data.constData() + loc.valueEnd, data.size() - loc.valueEnd);
    } else {
        const QByteArray eol = LineEnd(data);
        QByteArray entry;
        entry.reserve(keyBytes.size() + valueBytes.size() + sectionBytes.size() + 8);
        if (loc.sectionFound) {
            if (loc.insertNeedsEol) entry.append(eol);
            entry.append(keyBytes).append('=').append(valueBytes).append(eol);
            updated.reserve(data.size() + entry.size());
            updated.append(data.constData(), loc.insertAt);
            updated.append(entry);
            updated.append(data.constData() + loc.insertAt, data.size() - loc.insertAt);
        } else {
            if (data.size() > BomLength(data) && !data.endsWith('\n')) entry.append(eol);
            entry.append('[').append(sectionBytes).append(']').append(eol);
            entry.append(keyBytes).append('=').append(valueBytes).append(eol);
            updated.reserve(data.size() + entry.size());
            updated.append(data);
            updated.append(entry);
        }
    }

    if (!ReplaceFile(target, updated))
        throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path_));
    wrote_ = true;
}
