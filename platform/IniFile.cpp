#include "platform/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/Exceptions.h"
#include "platform/ExePath.h"

// The file is UTF-8 (a leading byte-order mark is skipped and kept). It is parsed in one pass
// into an index of where each key's value and each section's end lie; reads look keys up there,
// and a write splices all its edits into the bytes in one further pass.
//
// Where a name occurs twice, the first occurrence counts: reads and writes use the first
// section of that name and, within it, the first line of that key.

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

void Trim(const char*& b, const char*& e) {
    while (b < e && IsBlank(*b)) ++b;
    while (e > b && IsBlank(e[-1])) --e;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// A section or key name in the form names are matched in: without regard to case.
QByteArray FoldName(const char* b, const char* e) {
    QByteArray folded(b, e - b);
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) return QString::fromUtf8(b, e - b).toCaseFolded().toUtf8();
        c = FoldAscii(c);
    }
    return folded;
}

QByteArray FoldName(const QByteArray& name) { return FoldName(name.constBegin(), name.constEnd()); }

QByteArray IndexKey(const QByteArray& foldedSection, const QByteArray& foldedKey) {
    return foldedSection + '\0' + foldedKey;
}

// The same for names given as text; ASCII names (all the program's own) in one allocation.
QByteArray IndexKey(const QString& section, const QString& key) {
    QByteArray index(section.size() + 1 + key.size(), Qt::Uninitialized);
    char* out = index.data();
    for (const QString* name : {&section, &key}) {
        for (const QChar c : *name) {
            if (c.unicode() >= 0x80) return IndexKey(FoldName(section.toUtf8()), FoldName(key.toUtf8()));
            *out++ = FoldAscii(char(c.unicode()));
        }
        if (name == &section) *out++ = '\0';
    }
    return index;
}

qsizetype BomLength(const QByteArray& data) { return data.startsWith("\xEF\xBB\xBF") ? 3 : 0; }

// One line of the file: its content without the line end and without leading blanks.
struct Line {
    const char* text;  // first character after leading blanks
    const char* end;   // end of the content, before "\r\n" or "\n"
    const char* next;  // start of the following line
    bool last;         // the file's last line, without a line end
};

// Calls visit(line) for each line after the byte-order mark.
template <typename Visit>
void ForEachLine(const QByteArray& data, Visit visit) {
    const char* const end = data.constData() + data.size();
    const char* line = data.constData() + BomLength(data);
    while (line < end) {
        const char* nl = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        Line l{line, nl ? nl : end, nl ? nl + 1 : end, nl == nullptr};
        if (l.end > line && l.end[-1] == '\r') --l.end;
        while (l.text < l.end && (*l.text == ' ' || *l.text == '\t')) ++l.text;
        visit(l);
        line = l.next;
    }
}

// Where a new key of a section goes: just past the section's last non-blank line.
struct SectionEnd {
    qsizetype insertAt = 0;
    bool needsEol = false;  // that line is the file's last and has no line end
};

struct Parsed {
    QByteArray data;
    QHash<QByteArray, std::pair<qsizetype, qsizetype>> values;  // raw value: after "=" to line end
    QHash<QByteArray, SectionEnd> sections;
};

std::shared_ptr<Parsed> Parse(QByteArray data) {
    auto parsed = std::make_shared<Parsed>();
    parsed->data = std::move(data);
    const QByteArray& bytes = parsed->data;
    const char* const base = bytes.constData();
    QByteArray current;         // folded name of the section being indexed
    SectionEnd* end = nullptr;  // null outside the first section of a name
    ForEachLine(bytes, [&](const Line& l) {
        const char* p = l.text;
        if (p < l.end && *p == '[') {
            const char* nb = p + 1;
            const char* close = static_cast<const char*>(std::memchr(nb, ']', size_t(l.end - nb)));
            const char* ne = close ? close : l.end;
            Trim(nb, ne);
            current = FoldName(nb, ne);
            if (parsed->sections.contains(current)) {
                end = nullptr;
            } else {
                end = &*parsed->sections.insert(current, SectionEnd{l.next - base, l.last});
            }
            return;
        }
        if (!end) return;
        if (const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(l.end - p)))) {
            const char* kb = p;
            const char* ke = eq;
            Trim(kb, ke);
            const QByteArray k = IndexKey(current, FoldName(kb, ke));
            if (!parsed->values.contains(k)) parsed->values.insert(k, {(eq + 1) - base, l.end - base});
        }
        const char* b = p;
        const char* e = l.end;
        Trim(b, e);
        if (b < e) *end = SectionEnd{l.next - base, l.last};
    });
    return parsed;
}

QByteArray LineEnd(const QByteArray& data) {
    const qsizetype nl = data.indexOf('\n');
    return (nl > 0 && data[nl - 1] == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// The file's bytes after the edits, made in order one after another: a key already in the file
// gets its value in place, a new key goes to the end of its section, a new section to the end
// of the file. One pass over the file, however many edits.
QByteArray ApplyEdits(const Parsed& file, const std::vector<TIniFile::Edit>& edits) {
    struct NewKey {
        QByteArray key;
        QByteArray value;
    };
    struct NewSection {
        QByteArray name;
        std::vector<NewKey> keys;
    };
    QHash<qsizetype, QByteArray> replaced;            // by value start: the final value
    QHash<QByteArray, std::vector<NewKey>> appended;  // by folded section, in first-write order
    std::vector<NewSection> created;                  // in first-write order
    QHash<QByteArray, size_t> createdIndex;           // folded section -> created[]
    QHash<QByteArray, NewKey*> newKeys;               // index key -> its entry

    // The entries are found again by pointer: reserve so that no vector moves them.
    QHash<QByteArray, qsizetype> perSection;
    for (const TIniFile::Edit& edit : edits) ++perSection[FoldName(edit.section)];
    for (const TIniFile::Edit& edit : edits) {
        const QByteArray section = FoldName(edit.section);
        const QByteArray index = IndexKey(section, FoldName(edit.key));
        if (const auto found = file.values.constFind(index); found != file.values.constEnd()) {
            replaced[found->first] = edit.value;
        } else if (NewKey* known = newKeys.value(index)) {
            known->value = edit.value;
        } else {
            std::vector<NewKey>* keys = nullptr;
            if (file.sections.contains(section)) {
                keys = &appended[section];
            } else {
                auto at = createdIndex.constFind(section);
                if (at == createdIndex.constEnd()) {
                    at = createdIndex.insert(section, created.size());
                    created.push_back({edit.section, {}});
                }
                keys = &created[*at].keys;
            }
            if (keys->empty()) keys->reserve(size_t(perSection.value(section)));
            keys->push_back({edit.key, edit.value});
            newKeys.insert(index, &keys->back());
        }
    }

    const QByteArray& data = file.data;
    const QByteArray eol = LineEnd(data);
    struct Splice {
        qsizetype begin;
        qsizetype end;
        int order;  // at one position: a value (0) before the keys appended after it (1)
        QByteArray bytes;
    };
    std::vector<Splice> splices;
    splices.reserve(size_t(replaced.size() + appended.size()));
    for (auto it = file.values.constBegin(); it != file.values.constEnd(); ++it) {
        const auto value = replaced.constFind(it->first);
        if (value != replaced.constEnd()) splices.push_back({it->first, it->second, 0, *value});
    }
    for (auto it = appended.constBegin(); it != appended.constEnd(); ++it) {
        const SectionEnd& end = file.sections[it.key()];
        QByteArray bytes;
        if (end.needsEol) bytes += eol;
        for (const NewKey& k : it.value()) bytes += k.key + '=' + k.value + eol;
        splices.push_back({end.insertAt, end.insertAt, 1, bytes});
    }
    // An empty value at the very end of a file without a line end shares its position with
    // the keys appended after it.
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.order < b.order;
    });

    QByteArray out;
    qsizetype size = data.size();
    for (const Splice& s : splices) size += s.bytes.size() - (s.end - s.begin);
    out.reserve(size + 64);
    qsizetype at = 0;
    for (const Splice& s : splices) {
        out.append(data.constData() + at, s.begin - at);
        out.append(s.bytes);
        at = s.end;
    }
    out.append(data.constData() + at, data.size() - at);
    for (const NewSection& section : created) {
        if (out.size() > BomLength(out) && !out.endsWith('\n')) out += eol;
        out += '[' + section.name + ']' + eol;
        for (const NewKey& k : section.keys) out += k.key + '=' + k.value + eol;
    }
    return out;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadAll(const QByteArray& path, QByteArray& data) {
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
        if (got == data.size()) data.resize(got + 4096);  // grew while we read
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

struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool Identify(const QByteArray& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// The last file parsed in this process, with the identity it had just before it was read. A
// change in between only costs the next read a fresh parse.
struct ParseCache {
    QMutex mutex;
    QByteArray path;
    FileIdentity identity;
    std::shared_ptr<const Parsed> parsed;
};

ParseCache& Cache() {
    static ParseCache cache;
    return cache;
}

// The parsed file, or null when it is missing or cannot be read.
std::shared_ptr<const Parsed> ParsedFile(const QByteArray& path) {
    FileIdentity id;
    if (!Identify(path, id)) return nullptr;
    ParseCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    if (cache.parsed && cache.path == path && cache.identity == id) return cache.parsed;
    QByteArray data;
    if (ReadAll(path, data) != ReadResult::Ok) return nullptr;
    cache.path = path;
    cache.identity = id;
    cache.parsed = Parse(std::move(data));
    return cache.parsed;
}

// The parse of these exact bytes: the cached one when it holds them, else a fresh one.
std::shared_ptr<const Parsed> ParseOf(const QByteArray& path, QByteArray data) {
    {
        ParseCache& cache = Cache();
        QMutexLocker lock(&cache.mutex);
        if (cache.parsed && cache.path == path && cache.parsed->data == data) return cache.parsed;
    }
    return Parse(std::move(data));
}

void ForgetParse(const QByteArray& path) {
    ParseCache& cache = Cache();
    QMutexLocker lock(&cache.mutex);
    if (cache.path == path) cache.parsed.reset();
}

// The file that a write replaces: a symbolic link is followed, also one whose target does not
// exist yet, so that the link stays and the new file is made where it points. False for a chain
// of links that the system does not follow to its end, which a read cannot use either: replacing
// the last link followed would cut the file the chain names off from the settings path.
bool TargetPath(const QByteArray& path, QByteArray& target) {
    struct stat named {};
    if (::stat(path.constData(), &named) != 0 && errno == ELOOP) return false;
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return false;  // as many as the system follows
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) break;
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = target.lastIndexOf('/');
            if (slash >= 0) link.prepend(target.left(slash + 1));
        }
        target = link;
    }
    return true;
}

bool WriteAll(int fd, const QByteArray& data) {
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

// Temporary files are named "." + file name + ".tmp" + writer's process id + "_" + a number.
QByteArray TempPrefix(const QByteArray& name) { return '.' + name + ".tmp"; }

// The writer's process id in a temporary file's name; 0 when the name is not one of ours.
pid_t TempWriter(const char* entry, const QByteArray& prefix) {
    if (std::strncmp(entry, prefix.constData(), size_t(prefix.size())) != 0) return 0;
    const char* p = entry + prefix.size();
    long long pid = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        pid = pid * 10 + (*p - '0');
        if (pid > INT_MAX) return 0;
    }
    if (digits == 0 || *p != '_' || pid == 0) return 0;
    ++p;
    const char* number = p;
    while (*p >= '0' && *p <= '9') ++p;
    return (p > number && *p == '\0') ? pid_t(pid) : 0;
}

bool Runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes temporary files of ours whose writer no longer runs: its process has ended (our own
// id means an earlier process that had it), and nobody holds the lock a writer keeps on it.
void RemoveLeftovers(const QByteArray& folder, const QByteArray& name) {
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return;
    }
    const QByteArray prefix = TempPrefix(name);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t writer = TempWriter(entry->d_name, prefix);
        if (writer == 0 || (writer != self && Runs(writer))) continue;
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(dir, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

// A file whose mode grants write permission to nobody is read-only, also for root; so is one
// this process may not write.
bool ReadOnly(const QByteArray& target, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0;
}

// Replaces the file with the given content in one step: a killed process leaves either the old
// or the new file, and at most a temporary file that the next write removes. The new file takes
// the old one's mode, owner and group (those the process may set). When the file already holds
// exactly this content, it is left as it is once the folder has taken a new file: a write that
// changes nothing still fails where nothing could be written.
bool ReplaceFile(const QByteArray& target, const QByteArray& content, const struct stat* old,
                 bool unchanged) {
    static std::atomic<unsigned> counter{0};
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArrayLiteral("./");
    const QByteArray name = target.mid(slash + 1);
    RemoveLeftovers(folder, name);

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp =
            folder + TempPrefix(name) + QByteArray::number(::getpid()) + '_' + QByteArray::number(counter++);
        // Private until the old file's mode is applied.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (unchanged) {
        ::unlink(temp.constData());
        ::close(fd);
        return true;
    }
    ::flock(fd, LOCK_EX);  // tells a live writer's file from a leftover; released with the fd

    bool ok = WriteAll(fd, content);
    if (ok && old) {
        // Owner and group first: a change of owner clears the set-id bits that the mode restores.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0 && ::fchown(fd, uid_t(-1), old->st_gid) != 0) {
            // Neither may be given away by this process: the file stays its own.
        }
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    // The new content is on the disk before the name is moved to it: a file system that may keep
    // a rename without the data written before it would otherwise lose the settings at a power
    // loss. A flush that fails leaves the old file in place.
    ok = ok && ::fdatasync(fd) == 0;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) ::unlink(temp.constData());
    ::close(fd);
    if (ok) {
        // And the rename itself. The file is replaced already, so a failure here is not one of
        // the write: at worst the old file comes back, whole.
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return ok;
}

QString CutValue(const char* b, const char* e) {
    Trim(b, e);
    QString value = QString::fromUtf8(b, e - b);
    if (value.size() > kIniMaxValueLength) value.truncate(kIniMaxValueLength);
    return value;
}

}  // namespace

QString SettingsPath() { return ExeName() + QLatin1String(".INI"); }

QString IniValueProblem(const QString& value) {
    // Each reason matches what a write or a read does to such a value: line breaks become blanks,
    // blanks (and tabs and the like) around it are dropped, a read cuts it, and text that is not
    // valid Unicode is stored as replacement characters.
    if (value.contains(u'\n') || value.contains(u'\r')) return QStringLiteral("it contains a line break");
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control) return QStringLiteral("it contains a control character");
    if (value.startsWith(u' ') || value.endsWith(u' '))
        return QStringLiteral("it begins or ends with a blank");
    if (value.size() > kIniMaxValueLength)
        return QStringLiteral("it is longer than %1 characters").arg(kIniMaxValueLength);
    if (QString::fromUtf8(value.toUtf8()) != value) return QStringLiteral("it is not valid Unicode text");
    return QString();
}

TIniFile::TIniFile(QString path) : path_(std::move(path)), encodedPath_(QFile::encodeName(path_)) {}

TIniFile::~TIniFile() = default;

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const QByteArray index = IndexKey(section, key);
    if (updating_) {
        const auto pending = pendingValues_.constFind(index);
        if (pending != pendingValues_.constEnd()) return CutValue(pending->constBegin(), pending->constEnd());
    }
    const std::shared_ptr<const Parsed> file = ParsedFile(encodedPath_);
    if (!file) return def;
    const auto found = file->values.constFind(index);
    if (found == file->values.constEnd()) return def;
    return CutValue(file->data.constData() + found->first, file->data.constData() + found->second);
}

namespace {

// A value always stays on its own line: each line break (CR LF, CR or LF) is stored as one blank,
// so no text can end the line early or add lines, sections or keys of its own.
QByteArray OneLineValue(const QString& value) {
    QByteArray bytes = value.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r'))
        bytes.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

}  // namespace

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    Edit edit{section.toUtf8(), key.toUtf8(), OneLineValue(value)};
    if (!updating_) {
        Commit({edit});
        return;
    }
    pendingValues_.insert(IndexKey(section, key), edit.value);
    pending_.push_back(std::move(edit));
}

void TIniFile::BeginUpdate() { updating_ = true; }

void TIniFile::UpdateFile() {
    if (!updating_) return;
    std::vector<Edit> edits;
    edits.swap(pending_);
    pendingValues_.clear();
    updating_ = false;
    if (!edits.empty()) Commit(edits);
}

void TIniFile::Commit(const std::vector<Edit>& edits) {
    const auto fail = [this] { throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path_)); };
    QByteArray target;
    if (!TargetPath(encodedPath_, target)) fail();
    struct stat old {};
    bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && (!S_ISREG(old.st_mode) || ReadOnly(target, old))) fail();

    QByteArray data;
    // A file that exists but cannot be read is not overwritten.
    const ReadResult read = ReadAll(target, data);
    if (read == ReadResult::Failed) fail();
    exists = exists && read == ReadResult::Ok;
    const std::shared_ptr<const Parsed> file = ParseOf(encodedPath_, std::move(data));
    const QByteArray updated = ApplyEdits(*file, edits);
    const bool unchanged = exists && updated == file->data;

    const bool replaced = ReplaceFile(target, updated, exists ? &old : nullptr, unchanged);
    if (unchanged) {
        if (!replaced) fail();
        return;
    }
    // A new file may share an old one's inode number and times: never trust the cache for it.
    ForgetParse(encodedPath_);
    if (!replaced) fail();
}
