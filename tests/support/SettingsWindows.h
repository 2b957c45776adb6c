#pragma once
// What the tests of the settings windows ("Device Config", "Window Config", "IPCamera Config",
// "Controller List Setting", "WiFi WAN Testing") share: making and releasing the windows as
// start-up does, reading the settings file back in order, driving the file dialog, and the checks
// that every Save must pass (a file that cannot be written, a full disk, odd texts).
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <map>
#include <memory>

#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "link/Cloud.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/DataProtection.h"
#include "platform/Exceptions.h"
#include "support/BoxAnswerer.h"
#include "support/Fixture.h"
#include "support/UserInput.h"

// Marks a key that the settings file does not hold.
inline const QString kMissing = QStringLiteral("<missing>");

// "Section/key=value" for every key line of the file, in file order.
inline QStringList Entries(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList entries;
    QString section;
    for (QByteArray raw : file.readAll().split('\n')) {
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.indexOf(u']') - 1);
        } else if (line.contains(u'=')) {
            entries << section + u'/' + line;
        }
    }
    return entries;
}

// Builds an INI text: one section per group, keys valued kMissing are left out.
inline QString IniText(const QList<QPair<QString, QList<QPair<QString, QString>>>>& sections) {
    QString text;
    for (const auto& [section, keys] : sections) {
        text += u'[' + section + QStringLiteral("]\n");
        for (const auto& [key, value] : keys)
            if (value != kMissing) text += key + u'=' + value + u'\n';
    }
    return text;
}

// An exception of the program's own kind, by class and message.
struct Raised {
    QString kind;
    QString message;
};

template <class F>
Raised Catch(F&& action) {
    try {
        action();
    } catch (const EIniFileException& e) {
        return {QStringLiteral("EIniFileException"), e.Message};
    } catch (const EFOpenError& e) {
        return {QStringLiteral("EFOpenError"), e.Message};
    } catch (const EInvalidGraphic& e) {
        return {QStringLiteral("EInvalidGraphic"), e.Message};
    } catch (const Exception& e) {
        return {QStringLiteral("Exception"), e.Message};
    }
    return {};
}

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Once the file dialog is open, records the file it offers and then picks `file` (an empty text
// cancels).
class FileDialogDriver {
public:
    void Answer(const QString& file) {
        answered_ = false;
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this, timer, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            offered = dialog->selectedFiles().value(0);
            opened++;
            answered_ = true;
            if (file.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the file name box, as a user would; typing there drops the list's
                // selection of the file offered (its folder may have loaded by now).
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
                QVERIFY(name && list);
                list->selectionModel()->clearSelection();
                name->setText(file);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        timer->start();
    }
    bool Answered() const { return answered_; }
    QString offered;
    int opened = 0;

private:
    bool answered_ = false;
};

// A text with everything a settings file could trip over, padded to `length` characters.
inline QString OddText(int length) {
    QString text = QStringLiteral("a=b [Sec] ;c\r\n[Other]\nk=v\r") +
                   QString::fromUtf8("\xC3\xA4\xE2\x80\x93\xE5\xAF\x86\xF0\x9F\x94\x91");
    while (text.size() < length) text += QChar(char16_t(u'a' + text.size() % 26));
    return text.left(length);
}

// What a single-line settings value reads back as: line breaks as blanks, cut to 2047 characters.
inline QString StoredForm(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.left(2047).trimmed();
}

// Copies a file of the build's runtime folder (an icon) to target, making its folder.
inline void CopyRuntimeFile(const QString& name, const QString& target) {
    const QString from = RuntimeDir() + u'/' + name;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QVERIFY2(QFile::copy(from, target), qPrintable(from + " -> " + target));
}

// A picture file in a folder of its own, as a user would pick it.
inline QString PictureFile(const Fixture& fx, const QString& name,
                           const QString& from = QStringLiteral("light_50pix.png")) {
    const QString path = fx.Path() + QStringLiteral("pictures/") + name;
    CopyRuntimeFile(from, path);
    return path;
}

// The settings path becomes a folder: every later write fails, also for root.
inline void MakeSettingsUnwritable(const Fixture& fx) {
    QFile::remove(fx.SettingsFile());
    QVERIFY(QDir().mkdir(fx.SettingsFile()));
}

// The main window with its timers stopped.
inline void CreateMain() {
    CreateForm(Form1);
    QVERIFY(Form1);
    Form1->Timer1->SetEnabled(false);
    Form1->Timer2->SetEnabled(false);
}

// The settings windows as start-up makes them, in its order.
inline void CreateSettingsWindows() {
    CreateMain();
    CreateForm(Form2);
    CreateForm(Form3);
    CreateForm(Form4);
    CreateForm(Form7);
}

inline void DeleteWindows() {
    delete Form8;
    delete Form7;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form8 = nullptr;
    Form7 = nullptr;
    Form4 = nullptr;
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
}

inline void SetDefaultIconPaths() {
    for (int n = 0; n < 32; ++n) {
        IconPath[n] = QStringLiteral("light_50pix.png");
        IconPath[32 + n] = QStringLiteral("off_light_50pix.png");
    }
}

// The protection key in the test's folder; the program's icon table and cloud address as at start.
// init() of every settings window test: a new fixture, the key file inside it.
inline void StartSettingsTest(std::unique_ptr<Fixture>& fx) {
    fx = std::make_unique<Fixture>();
    QVERIFY2(fx->Ok(), qPrintable(fx->Error()));
    SetProtectionKeyFolderOverride(fx->Path() + QStringLiteral("config/tarvo-panel"));
}
// cleanup(): the windows and the shared state go; a report the test did not look at fails it, as a
// user's click reports what would have been thrown from code.
inline void EndSettingsTest(std::unique_ptr<Fixture>& fx) {
    DeleteWindows();
    SetProtectionKeyFolderOverride(QString());
    Link::SetCloudCommandUrlOverride(QString());
    IconPath.fill(QString());
    const QStringList reports = fx->reports;
    fx.reset();
    QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'|')));
}

// The checks every Save passes; each window's program runs them for its own Save.

// A settings file that cannot be written: the Save or chooser reports the write error naming the
// file, the window stays open, no restart message is shown and the file stays as it was. The rows
// name the windows ("Device Config", "icon chooser", "Window Config", "IPCamera Config",
// "Controller List Setting").
inline void SaveFailureRows(std::initializer_list<const char*> dialogs) {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("readOnlyFile");  // else a folder where the file should be
    for (const char* dialog : dialogs) {
        QTest::addRow("%s, folder", dialog) << dialog << false;
        QTest::addRow("%s, read-only file", dialog) << dialog << true;
    }
}
inline void CheckSaveFailure(Fixture& fx, const QString& dialog, bool readOnlyFile) {
    CreateSettingsWindows();
    const QString picture = PictureFile(fx, QStringLiteral("new.png"));
    FileDialogDriver files;
    TForm* window = nullptr;
    TButton* button = nullptr;
    if (dialog == "Device Config") {
        window = Form2;
        button = Form2->Button65;
    } else if (dialog == "icon chooser") {
        window = Form2;
        button = Form2->Buttons[4];  // "ON ICO" of channel 2
    } else if (dialog == "Window Config") {
        window = Form3;
        button = Form3->Button1;
    } else if (dialog == "IPCamera Config") {
        window = Form4;
        Form4->Edit3->setText(QStringLiteral("pw"));
        button = Form4->Button1;
    } else {
        window = Form7;
        button = Form7->Button1;
    }
    const auto save = [&] {
        if (dialog == "icon chooser") files.Answer(picture);
        return UserClick(button);
    };
    QByteArray before;
    if (readOnlyFile) {
        // Every key the Save writes is already stored with the value it would write (a
        // camera password is sealed anew, so its text differs each time).
        BoxAnswerer boxes;
        QVERIFY(save());
        QCOMPARE(fx.reports, QStringList());
        before = fx.SettingsBytes();
        QVERIFY(::chmod(QFile::encodeName(fx.SettingsFile()).constData(), 0444) == 0);
    } else {
        MakeSettingsUnwritable(fx);
    }
    window->show();
    BoxAnswerer boxes;

    const QString message = QStringLiteral("Unable to write to ") + fx.SettingsFile();
    QVERIFY(save());
    QCOMPARE(fx.reports, QStringList{message + u'.'});
    fx.reports.clear();
    QVERIFY(window->isVisible());
    QCOMPARE(boxes.texts, QStringList());
    // The chooser has shown the picture already; only its path is not stored.
    if (dialog == "icon chooser") QCOMPARE(Form2->Image2->PictureFile(), picture);
    if (readOnlyFile) QCOMPARE(fx.SettingsBytes(), before);

    // The error's kind, which its report does not show: the handler run from code.
    if (dialog == "icon chooser") files.Answer(picture);
    const Raised raised = Catch([button] { button->Click(); });
    QCOMPARE(raised.kind, QStringLiteral("EIniFileException"));
    QCOMPARE(raised.message, message);
}

// A Save that cannot be written in full (a full disk) writes none of its keys: the file keeps what
// it held before. Rows: "Device Config", "Window Config", "IPCamera Config", "Controller List
// Setting".
inline void CheckSaveFailingPartWayWritesNothing(Fixture& fx, const QString& dialog) {
    const QString huge(4000, u'x');
    TForm* window = nullptr;
    TButton* button = nullptr;
    QVERIFY(fx.WriteSettings("[NetWork_Config]\nSN=old\nIP=10.0.0.1\n"));
    if (dialog == "Device Config") {
        SetDefaultIconPaths();
        window = CreateForm(Form2);
        Form2->Edit11->setText(huge);
        button = Form2->Button65;
    } else if (dialog == "Window Config") {
        CreateMain();
        window = CreateForm(Form3);
        Form3->Edit13->setText(huge);
        button = Form3->Button1;
    } else if (dialog == "IPCamera Config") {
        CreateMain();
        window = CreateForm(Form4);
        Form4->Edit4->setText(huge);
        button = Form4->Button1;
    } else {
        CreateMain();
        window = CreateForm(Form7);
        Form7->Edit5->setText(huge);
        button = Form7->Button1;
    }
    window->show();
    const QByteArray before = fx.SettingsBytes();
    BoxAnswerer boxes;

    bool clicked = false;
    {
        // Every short key would fit; the huge value does not.
        FileSizeLimit limit(3000);
        clicked = UserClick(button);
    }
    QVERIFY(clicked);
    QCOMPARE(fx.reports, QStringList{QStringLiteral("Unable to write to ") + fx.SettingsFile() + u'.'});
    fx.reports.clear();
    QVERIFY(window->isVisible());
    QCOMPARE(fx.SettingsBytes(), before);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(QDir(fx.Path()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

// Long texts full of "=", "[", "]", ";", line breaks and non-ASCII characters, in every kind
// of field: the settings file keeps its structure (every other key reads back as saved) and
// the field reads back as stored on one line, cut to what the file gives back; a password
// comes back exactly. Rows name the fields: "channel name", "box serial number", "caption",
// "title", "camera alias", "camera serial number", "camera password", "controller name",
// "controller serial number", "controller type".
inline void OddValueRows(std::initializer_list<const char*> fields) {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    for (const char* field : fields)
        QTest::newRow(field) << QString::fromLatin1(field)
                             << (QLatin1String(field) == "camera password" ? 1000 : 3000);
}
inline void CheckOddValueKeepsTheFileWhole(Fixture& fx, const QString& field, int length) {
    const std::map<QString, std::function<QLineEdit*()>> fields = {
        {"channel name", [] { return Form2->Edit5; }},
        {"box serial number", [] { return Form2->Edit33; }},
        {"caption", [] { return Form3->Edit49; }},
        {"title", [] { return Form3->Edit15; }},
        {"camera alias", [] { return Form4->Edit4; }},
        {"camera serial number", [] { return Form4->Edit8; }},
        {"camera password", [] { return Form4->Edit9; }},
        {"controller name", [] { return Form7->Edit5; }},
        {"controller serial number", [] { return Form7->Edit12; }},
        {"controller type", [] { return Form7->ComboBox4->lineEdit(); }},
    };
    const QString odd = OddText(length);
    CreateSettingsWindows();
    Form4->Edit1->setText(QStringLiteral("camera one"));
    Form4->Edit3->setText(QStringLiteral("pw one"));
    fields.at(field)()->setText(odd);
    BoxAnswerer boxes;
    QVERIFY(UserClick(Form2->Button65));
    QVERIFY(UserClick(Form3->Button1));
    QVERIFY(UserClick(Form4->Button1));
    QVERIFY(UserClick(Form7->Button1));
    QCOMPARE(fx.reports, QStringList());
    QCOMPARE(Entries(fx.SettingsFile()).size(), 1 + 33 + 44 + 12 + 30);  // with the work mode

    DeleteWindows();
    CreateSettingsWindows();
    QCOMPARE(fields.at(field)()->text(), field == "camera password" ? odd : StoredForm(odd));
    // Neighbours of every field read back as saved.
    QCOMPARE(Form2->Edit6->text(), QStringLiteral("Light6"));
    QCOMPARE(Form2->Edit32->text(), QStringLiteral("Light32"));
    QCOMPARE(Form3->Edit16->text(), QStringLiteral("Made By Velmora"));
    QCOMPARE(Form3->Edit50->text(), QStringLiteral("Input-2"));
    QCOMPARE(Form4->Edit1->text(), QStringLiteral("camera one"));
    QCOMPARE(Form4->Edit3->text(), QStringLiteral("pw one"));
    QCOMPARE(Form7->Edit6->text(), QStringLiteral("192.168.1.200"));
    QCOMPARE(Form7->ComboBox6->currentText(), QStringLiteral("Egret"));
    QVERIFY(!QString::fromUtf8(fx.SettingsBytes()).contains(QStringLiteral("\n[Other]")));
}
