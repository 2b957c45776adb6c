#pragma once
#include <QString>
#include <memory>

// The settings file: the executable's path with ".INI" appended (an executable here has no
// extension), computed anew on each call.
QString SettingsPath();

// The longest value a read gives back whole.
constexpr int kIniMaxValueLength = 2047;

// Windows private-profile style access to one INI file. Nothing is cached between calls: every
// read parses the file as it is now and every write replaces the file atomically before it returns.
class TIniFile {
public:
    explicit TIniFile(QString path);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // The stored value without surrounding blanks, cut to 2047 characters; the default when the
    // file, section or key is missing. Section and key names match without regard to case.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Replaces the value in place, or appends the key at the end of its section (a new section at
    // the end of the file). A line break in the value is stored as one blank. Raises
    // EIniFileException "Unable to write to %s" on failure.
    void WriteString(const QString& section, const QString& key, const QString& value);

    const QString& FileName() const { return path_; }

private:
    QString path_;
    bool wrote_ = false; // flush to disk on release only after a write
    // The last content read through this accessor, indexed, and the identity of the file it came
    // from (inode, size, times). A read whose file still has that identity uses the index; any
    // change, ours or another process's, makes the next read parse the file again.
    struct ReadCache;
    mutable std::shared_ptr<ReadCache> cache_;
};
