// Camera passwords at rest: sealing and opening, the key file, and what cannot be opened.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/DataProtection.h"
#include "platform/Exceptions.h"

namespace {

void WriteBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace

class DataProtectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString keyFolder() const { return dir_->filePath("config/tarvo-panel"); }
    QString machineFile() const { return dir_->filePath("machine-id"); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        WriteBytes(machineFile(), "0123456789abcdef0123456789abcdef\n");
        SetProtectionKeyFolderOverride(keyFolder());
        SetMachineIdFileOverride(machineFile());
    }
    void cleanup() {
        SetProtectionKeyFolderOverride(QString());
        SetMachineIdFileOverride(QString());
        dir_.reset();
    }

    void sealsAndOpens_data() {
        QTest::addColumn<QString>("secret");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "admin123";
        QTest::newRow("blanks kept") << "  pass word  ";
        QTest::newRow("settings-file characters") << "a=b;[c]#d";
        QTest::newRow("non-ASCII") << QString::fromUtf8(
            "p\xC3\xA4ss\xE2\x82\xAC\xE5\xAF\x86\xF0\x9F\x94\x91");
        QTest::newRow("line breaks") << "one\r\ntwo\nthree";
        QTest::newRow("long") << QString(3000, u'x');
    }
    // The sealed form is printable, one line, marked, holds nothing of the secret, and differs
    // each time; it opens to the secret exactly.
    void sealsAndOpens() {
        QFETCH(QString, secret);
        const QString sealed = ProtectText(secret);
        QVERIFY(sealed.startsWith(kProtectedMarker));
        for (QChar c : sealed) QVERIFY2(c.unicode() > 32 && c.unicode() < 127, qPrintable(sealed));
        if (secret.size() >= 4) QVERIFY(!sealed.contains(secret));
        QVERIFY(ProtectText(secret) != sealed);
        const std::optional<QString> opened = UnprotectText(sealed);
        QVERIFY(opened.has_value());
        QCOMPARE(*opened, secret);
    }

    // A value without the marker is a password kept as plain text: it comes back unchanged.
    void plainValueIsThePassword_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "admin";
        QTest::newRow("marker not at the start") << " x" + kProtectedMarker;
        QTest::newRow("marker in other case") << kProtectedMarker.toUpper() + "abc";
    }
    void plainValueIsThePassword() {
        QFETCH(QString, stored);
        QCOMPARE(UnprotectText(stored), std::optional<QString>(stored));
        // Reading alone makes no key.
        QVERIFY(!QFileInfo::exists(ProtectionKeyFile()));
    }

    // What cannot be opened gives nothing, never the sealed text and never a crash.
    void cannotBeOpened_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another user's key") << "user";
        QTest::newRow("another machine") << "machine";
        QTest::newRow("no key file") << "no key";
        QTest::newRow("damaged key file") << "short key";
        QTest::newRow("one character changed") << "flip";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("marker only") << "marker only";
        QTest::newRow("not base64") << "not base64";
        QTest::newRow("non-ASCII text") << "non-ascii";
    }
    void cannotBeOpened() {
        QFETCH(QString, change);
        QString sealed = ProtectText(QStringLiteral("secret-pw"));
        QVERIFY(UnprotectText(sealed).has_value());
        const QString body = sealed.mid(kProtectedMarker.size());
        if (change == "user") {
            SetProtectionKeyFolderOverride(dir_->filePath("other-user/tarvo-panel"));
            QVERIFY(!ProtectText(QStringLiteral("theirs")).isEmpty());  // that user has a key
        } else if (change == "machine") {
            WriteBytes(machineFile(), "fedcba9876543210fedcba9876543210\n");
        } else if (change == "no key") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
        } else if (change == "short key") {
            WriteBytes(ProtectionKeyFile(), "short");
        } else if (change == "flip") {
            // Inside the text, where every bit of a character counts.
            QChar& c = sealed[kProtectedMarker.size() + 40];
            c = c == u'A' ? u'B' : u'A';
        } else if (change == "cut") {
            sealed.chop(body.size() / 2);
        } else if (change == "marker only") {
            sealed = kProtectedMarker;
        } else if (change == "not base64") {
            sealed = kProtectedMarker + QStringLiteral("!!") + body;
        } else if (change == "non-ascii") {
            sealed = kProtectedMarker + QString::fromUtf8("\xC3\xA4") + body.mid(1);
        }
        QCOMPARE(UnprotectText(sealed), std::optional<QString>());
    }

    // The key file is made once, private to the user, inside a private folder, and then reused.
    void keyFileIsPrivate() {
        QVERIFY(!QFileInfo::exists(ProtectionKeyFile()));
        const QString sealed = ProtectText(QStringLiteral("pw"));
        QCOMPARE(ProtectionKeyFile(), keyFolder() + QStringLiteral("/secret.key"));
        QCOMPARE(QFileInfo(ProtectionKeyFile()).size(), 32);
        QCOMPARE(ModeOf(ProtectionKeyFile()), mode_t(0600));
        QCOMPARE(ModeOf(keyFolder()), mode_t(0700));
        QFile key(ProtectionKeyFile());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray bytes = key.readAll();
        key.close();

        ProtectText(QStringLiteral("again"));
        QVERIFY(key.open(QIODevice::ReadOnly));
        QCOMPARE(key.readAll(), bytes);
        QCOMPARE(QDir(keyFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.key"});

        // A key file that others may read is made private again at its next use.
        QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
        QCOMPARE(UnprotectText(sealed), std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(ModeOf(ProtectionKeyFile()), mode_t(0600));
    }

    // The user's configuration folder is the default home of the key.
    void keyFileInTheUsersConfigurationFolder() {
        SetProtectionKeyFolderOverride(QString());
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->filePath("xdg")));
        const QString file = ProtectionKeyFile();
        const QString sealed = ProtectText(QStringLiteral("pw"));
        const bool opened = UnprotectText(sealed) == std::optional<QString>(QStringLiteral("pw"));
        if (old.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", old);
        QCOMPARE(file, dir_->filePath("xdg/tarvo-panel/secret.key"));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(opened);
    }

    // A key that cannot be made is an error that names the key file and not the secret.
    void keyCannotBeMade() {
        WriteBytes(dir_->filePath("config"), "a file where the folder should be");
        try {
            ProtectText(QStringLiteral("topsecret"));
            QFAIL("no error");
        } catch (const Exception& e) {
            QVERIFY2(e.Message.contains(ProtectionKeyFile()), qPrintable(e.Message));
            QVERIFY(!e.Message.contains(QStringLiteral("topsecret")));
        }
    }
};

QTEST_GUILESS_MAIN(DataProtectionTest)
#include "core_dataprotection.moc"
