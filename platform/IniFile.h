#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// The settings file: the executable's path with ".INI" appended (an executable here has no
// extension), computed anew on each call.
QString SettingsPath();

// The longest value a read gives back whole.
constexpr int kIniMaxValueLength = 2047;

// Why a value written to the settings file would not read back exactly as it is: it holds a line
// break or another control character, begins or ends with a blank, is longer than a read gives
// back, or is not valid Unicode. Empty when it reads back unchanged. A caller that must store a
// text unchanged (a picked file's path) refuses it with this reason instead of storing it changed.
QString IniValueProblem(const QString& value);

// Windows private-profile style access to one INI file.
//
// A read sees the file as it is now: the parsed file is shared by all accessors of the process
// and reused only while the file's identity (device, inode, size, modification and change time)
// is unchanged. A write replaces the file atomically before it returns, the new content on the
// disk before its name and the name on the disk after it. A Save of many keys
// collects them between BeginUpdate() and UpdateFile(), which replaces the file once: all of the
// keys reach the file, or none.
//
// A file whose mode grants write permission to nobody is read-only, for root too: every write to
// it fails, also one that changes nothing (such a write leaves the file untouched once the folder
// is known to take a new file). The replacement keeps the old file's mode, and its owner and group where the
// process may set them. Temporary files that a killed writer left beside the file are removed by the next
// write. A settings path that is a symbolic link stays one: the write replaces the file it names, and
// creates it there when it does not exist yet. A chain of links that the system does not follow
// to its end (more than 40, or a loop) is refused by writes as by reads.
class TIniFile {
public:
    explicit TIniFile(QString path);
    ~TIniFile();  // collected writes are dropped
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The stored value without surrounding blanks, cut to 2047 characters; the default when the
    // file, section or key is missing. Section and key names match without regard to case.
    // Values collected since BeginUpdate() are seen by this accessor.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Replaces the value in place, or appends the key at the end of its section (a new section at
    // the end of the file). A line break in the value is stored as one blank, so a value cannot add
    // lines, sections or keys. Raises EIniFileException "Unable to write to %s" on failure, also
    // when the value is already stored. Between BeginUpdate() and UpdateFile() it only collects.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // From here on, writes are collected in memory.
    void BeginUpdate();
    // Writes what was collected in one replacement of the file and ends the collecting, also when
    // it fails: EIniFileException "Unable to write to %s", the file left as it was.
    void UpdateFile();

    const QString& FileName() const { return path_; }

    struct Edit {
        QByteArray section;
        QByteArray key;
        QByteArray value;
    };

private:
    void Commit(const std::vector<Edit>& edits);

    QString path_;
    QByteArray encodedPath_;
    bool updating_ = false;  // between BeginUpdate() and UpdateFile()
    std::vector<Edit> pending_;
    QHash<QByteArray, QByteArray> pendingValues_;  // by folded section and key: the last value
};
