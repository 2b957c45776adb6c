// The settings dialogs: what their construction reads and applies to the main window, their
// Saves and icon choosers, the camera passwords at rest, and the cloud test window's commands.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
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
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"
#include "support/FakeCloud.h"

namespace {

// Marks a key that the settings file does not hold.
const QString kMissing = QStringLiteral("<missing>");

// One caption row of "Window Config": its key and default, the edit that holds it and the
// captions of the main-window controls it names.
struct CaptionRow {
    QString key;
    QString def;
    TEdit* TForm3::*edit;
    std::function<QStringList(TForm1*)> captions;
};

std::function<QStringList(TForm1*)> Item(TMenuItem* TForm1::*item) {
    return [item](TForm1* f) { return QStringList{(f->*item)->Caption()}; };
}
std::function<QStringList(TForm1*)> ButtonsFrom(int first, int last, int step) {
    return [=](TForm1* f) {
        QStringList texts;
        for (int n = first; n <= last; n += step) texts << f->Buttons[n]->text();
        return texts;
    };
}
std::function<QStringList(TForm1*)> InputLabel(int index) {
    return [index](TForm1* f) { return QStringList{f->InputLabel[index]->text()}; };
}

const std::vector<CaptionRow>& CaptionRows() {
    static const std::vector<CaptionRow> rows = {
        {"Menu_System_name", "System", &TForm3::Edit1, Item(&TForm1::System1)},
        {"Menu_System_Menu_Config", "Menu Config", &TForm3::Edit2, Item(&TForm1::N1)},
        {"Menu_System_Parameter_Config", "Parameter Config", &TForm3::Edit3, Item(&TForm1::config1)},
        {"Menu_System_Exit", "Exit", &TForm3::Edit4, Item(&TForm1::Exit1)},
        {"Menu_Local-Control_name", "Local Control", &TForm3::Edit5, Item(&TForm1::N2)},
        {"Menu_Local-Control_LAN_Connect", "LAN Connect", &TForm3::Edit6, Item(&TForm1::N3)},
        {"Menu_Local-Control_LAN_DisConnect", "LAN DisConnect", &TForm3::Edit7, Item(&TForm1::N4)},
        {"Menu_Local-Control_Device_Type", "Device Type", &TForm3::Edit8, Item(&TForm1::N18)},
        {"Menu_Local-Control_Initialization", "Initialization", &TForm3::Edit9, Item(&TForm1::N5)},
        {"Menu_Work_Mode_name", "Mode name", &TForm3::Edit10, Item(&TForm1::N6)},
        {"Menu_Work_Mode_LAN", "LAN", &TForm3::Edit11, Item(&TForm1::LAN1)},
        {"Menu_Work_Mode_WAN", "WAN", &TForm3::Edit12, Item(&TForm1::WAN1)},
        {"Menu_IPCamera_Name", "IPCamera", &TForm3::Edit25, Item(&TForm1::N7)},
        {"Menu_IPCamera_IPCamera-1", "IPCamera-1", &TForm3::Edit26, Item(&TForm1::N11)},
        {"Menu_IPCamera_IPCamera-2", "IPCamera-2", &TForm3::Edit27, Item(&TForm1::N21)},
        {"Menu_IPCamera_IPCamera-3", "IPCamera-3", &TForm3::Edit28, Item(&TForm1::N31)},
        {"Menu_IPCamera_IPCamera-4", "IPCamera-4", &TForm3::Edit29, Item(&TForm1::N41)},
        {"Menu_IPCamera_Config", "IPCamera Config", &TForm3::Edit30, Item(&TForm1::N8)},
        {"Menu_IPCamera_OPEN-1", "IPCamera OPEN-1", &TForm3::Edit31, Item(&TForm1::N9)},
        {"Menu_IPCamera_OPEN-2", "IPCamera OPEN-2", &TForm3::Edit17, Item(&TForm1::N22)},
        {"Menu_IPCamera_Camera_View_4", "Camera View 4", &TForm3::Edit18, Item(&TForm1::N42)},
        {"Menu_IPCamera_CLOSE", "IPCamera Close", &TForm3::Edit32, Item(&TForm1::N10)},
        {"Menu_IPCamera_Config_Sub", "Config", &TForm3::Edit33, Item(&TForm1::N12)},
        {"Menu_IPCamera_Show_ToolBar", "Show ToolBar", &TForm3::Edit34, Item(&TForm1::N13)},
        {"Menu_IPCamera_Show_DateTime", "Show DateTime", &TForm3::Edit35, Item(&TForm1::N14)},
        {"Menu_IPCamera_Show_Frame_Rate", "Show Frame Rate", &TForm3::Edit36, Item(&TForm1::N15)},
        {"Menu_IPCamera_Show_Data_Rate", "Show Data Rate", &TForm3::Edit37, Item(&TForm1::N16)},
        {"Menu_IPCamera_Turn_Image", "Turn Image", &TForm3::Edit38, Item(&TForm1::N17)},
        {"Menu_Button_ON", "ON", &TForm3::Edit39, ButtonsFrom(1, 63, 2)},
        {"Menu_Button_OFF", "OFF", &TForm3::Edit40, ButtonsFrom(2, 64, 2)},
        {"Menu_Button_ALL ON", "ALL ON", &TForm3::Edit41, ButtonsFrom(65, 65, 1)},
        {"Menu_Button_ALL OFF", "ALL OFF", &TForm3::Edit42, ButtonsFrom(66, 66, 1)},
        {"Menu_Button_Input1", "Input-1", &TForm3::Edit49, InputLabel(0)},
        {"Menu_Button_Input2", "Input-2", &TForm3::Edit50, InputLabel(1)},
        {"Menu_Button_Input3", "Input-3", &TForm3::Edit51, InputLabel(2)},
        {"Menu_Button_Input4", "Input-4", &TForm3::Edit52, InputLabel(3)},
        {"Menu_Button_Input5", "Input-5", &TForm3::Edit53, InputLabel(4)},
        {"Menu_Button_Input6", "Input-6", &TForm3::Edit54, InputLabel(5)},
        {"Menu_Button_Input7", "Input-7", &TForm3::Edit55, InputLabel(6)},
        {"Menu_Button_Input8", "Input-8", &TForm3::Edit56, InputLabel(7)},
    };
    return rows;
}

// The "Device Config" previews of each channel: ON image, OFF image.
constexpr int kPreviews[32][2] = {
    {1, 9},   {2, 10},  {3, 11},  {4, 12},  {5, 13},  {6, 14},  {7, 15},  {8, 16},
    {17, 18}, {20, 19}, {21, 22}, {23, 24}, {26, 25}, {27, 28}, {30, 29}, {31, 32},
    {33, 34}, {36, 35}, {37, 38}, {39, 40}, {42, 41}, {43, 44}, {46, 45}, {47, 48},
    {49, 50}, {52, 51}, {53, 54}, {56, 55}, {57, 58}, {60, 59}, {61, 62}, {64, 63},
};

TImage* NamedImage(TForm2* f, int number) {
    TImage* images[] = {
        f->Image1,  f->Image2,  f->Image3,  f->Image4,  f->Image5,  f->Image6,  f->Image7,  f->Image8,
        f->Image9,  f->Image10, f->Image11, f->Image12, f->Image13, f->Image14, f->Image15, f->Image16,
        f->Image17, f->Image18, f->Image19, f->Image20, f->Image21, f->Image22, f->Image23, f->Image24,
        f->Image25, f->Image26, f->Image27, f->Image28, f->Image29, f->Image30, f->Image31, f->Image32,
        f->Image33, f->Image34, f->Image35, f->Image36, f->Image37, f->Image38, f->Image39, f->Image40,
        f->Image41, f->Image42, f->Image43, f->Image44, f->Image45, f->Image46, f->Image47, f->Image48,
        f->Image49, f->Image50, f->Image51, f->Image52, f->Image53, f->Image54, f->Image55, f->Image56,
        f->Image57, f->Image58, f->Image59, f->Image60, f->Image61, f->Image62, f->Image63, f->Image64};
    return images[number - 1];
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "Section/key=value" for every key line of the file, in file order.
QStringList Entries(const QString& path) {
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
QString IniText(const QList<QPair<QString, QList<QPair<QString, QString>>>>& sections) {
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

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Answers every modal message box with OK, as a user would, and keeps its text.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        timer_.start(5);
    }
    QStringList texts;

private:
    QTimer timer_;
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

// The "Device Config" chooser buttons of each channel: "ON ICO", "OFF ICO".
int OnChooserButton(int channel) { return channel <= 8 ? channel + 2 : channel == 9 ? 1 : 2 * channel - 1; }
int OffChooserButton(int channel) { return channel <= 8 ? channel + 10 : channel == 9 ? 2 : 2 * channel; }

// A text with everything a settings file could trip over, padded to `length` characters.
QString OddText(int length) {
    QString text = QStringLiteral("a=b [Sec] ;c\r\n[Other]\nk=v\r") +
                   QString::fromUtf8("\xC3\xA4\xE2\x80\x93\xE5\xAF\x86\xF0\x9F\x94\x91");
    while (text.size() < length) text += QChar(char16_t(u'a' + text.size() % 26));
    return text.left(length);
}

// What a single-line settings value reads back as: line breaks as blanks, cut to 2047 characters.
QString StoredForm(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    return text.left(2047).trimmed();
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QStringList reports_;

    QString settings() const { return SettingsPath(); }

    void writeSettings(const QString& text) {
        QFile file(settings());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // The settings path becomes a folder: every later write fails, also for root.
    void makeSettingsUnwritable() {
        QFile::remove(settings());
        QVERIFY(QDir().mkdir(settings()));
    }

    void copyIcon(const QString& name, const QString& target) {
        const QString from = qEnvironmentVariable("TARVO_RUNTIME_DIR") + u'/' + name;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QVERIFY2(QFile::copy(from, target), qPrintable(from + " -> " + target));
    }

    void createMain() {
        CreateForm(Form1);
        QVERIFY(Form1);
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
    }

    // The settings windows as start-up makes them, in its order.
    void createSettingsWindows() {
        createMain();
        CreateForm(Form2);
        CreateForm(Form3);
        CreateForm(Form4);
        CreateForm(Form7);
    }

    void deleteWindows() {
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

    // A picture file in a folder of its own, as a user would pick it.
    QString pictureFile(const QString& name, const QString& from = QStringLiteral("light_50pix.png")) {
        const QString path = dir_->filePath(QStringLiteral("pictures/") + name);
        copyIcon(from, path);
        return path;
    }

    QString bytesOfSettings() const {
        QFile file(SettingsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void setDefaultIconPaths() {
        for (int n = 0; n < 32; ++n) {
            IconPath[n] = QStringLiteral("light_50pix.png");
            IconPath[32 + n] = QStringLiteral("off_light_50pix.png");
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariable("TARVO_RUNTIME_DIR").isEmpty(), "TARVO_RUNTIME_DIR not set");
        SetErrorReporter([this](const QString& text) { reports_ << text; });
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        SetExeNameOverride(dir_->filePath(QStringLiteral("tarvo-panel")));
        copyIcon(QStringLiteral("light_50pix.png"), dir_->filePath(QStringLiteral("light_50pix.png")));
        copyIcon(QStringLiteral("off_light_50pix.png"),
                 dir_->filePath(QStringLiteral("off_light_50pix.png")));
        reports_.clear();
        SetProtectionKeyFolderOverride(dir_->filePath(QStringLiteral("config/tarvo-panel")));
    }

    void cleanup() {
        deleteWindows();
        SetProtectionKeyFolderOverride(QString());
        Link::SetCloudCommandUrlOverride(QString());
        IconPath.fill(QString());
        SetExeNameOverride(QString());
        QFile::remove(SettingsPath());
        dir_.reset();
    }

    // "Window Config" captions every control its row names, from the stored key or its default.
    void windowConfigCaptions_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("no settings file") << "none";
        QTest::newRow("every key stored") << "stored";
        QTest::newRow("every key stored empty") << "empty";
        QTest::newRow("odd rows stored, even rows missing") << "mixed";
    }
    void windowConfigCaptions() {
        QFETCH(QString, mode);
        const auto& rows = CaptionRows();
        QCOMPARE(rows.size(), std::size_t(40));

        QStringList expected;
        QList<QPair<QString, QString>> keys;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QString value = kMissing;
            if (mode == "stored" || (mode == "mixed" && i % 2 == 0))
                value = QStringLiteral("Cap %1  x").arg(i + 1);
            else if (mode == "empty")
                value = QString();
            keys << qMakePair(rows[i].key, value);
            expected << (value == kMissing ? rows[i].def : value);
        }
        if (mode != "none") writeSettings(IniText({{QStringLiteral("Menu_Config"), keys}}));

        createMain();
        // What the window must leave alone.
        const QString title = Form1->windowTitle();
        const QString credit = Form1->StatusBar1->PanelText(0);
        const QString channel7 = Form1->ChannelLabel[6]->text();
        const QString testing = Form1->N20->Caption();
        const QString controller2 = Form1->Controller21->Caption();

        CreateForm(Form3);
        QVERIFY(Form3);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const CaptionRow& row = rows[i];
            QCOMPARE((Form3->*row.edit)->text(), expected[int(i)]);
            const QStringList captions = row.captions(Form1);
            QVERIFY(!captions.isEmpty());
            for (const QString& caption : captions)
                QVERIFY2(caption == expected[int(i)],
                         qPrintable(row.key + ": " + caption + " != " + expected[int(i)]));
        }
        QCOMPARE(Form1->windowTitle(), title);
        QCOMPARE(Form1->StatusBar1->PanelText(0), credit);
        QCOMPARE(Form1->ChannelLabel[6]->text(), channel7);
        QCOMPARE(Form1->N20->Caption(), testing);
        QCOMPARE(Form1->Controller21->Caption(), controller2);
        QVERIFY(!Form3->isVisible());
    }

    // The address, port, title and credit fields, with this window's own credit default.
    void windowConfigFields_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("defaults") << QString()
                                  << QStringList{"192.168.1.200", "4196", "Tarvo Smart Home Control System",
                                                 "Made By Velmora"};
        QTest::newRow("stored") << QStringLiteral(
                                       "[NetWork_Config]\nIP=10.0.0.5\nPort=502\n"
                                       "[Title_Config]\nSoftware_title=My  Panel\nCopyRight=\n")
                                << QStringList{"10.0.0.5", "502", "My  Panel", ""};
    }
    void windowConfigFields() {
        QFETCH(QString, ini);
        QFETCH(QStringList, fields);
        if (!ini.isEmpty()) writeSettings(ini);
        createMain();
        CreateForm(Form3);
        QCOMPARE((QStringList{Form3->Edit13->text(), Form3->Edit14->text(), Form3->Edit15->text(),
                              Form3->Edit16->text()}),
                 fields);
    }

    // "IPCamera Config" names a camera item after a non-empty alias, over the Window Config caption.
    void cameraAliases_data() {
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<bool>>("enabled");
        const QStringList window{"WC 1", "WC 2", "WC 3", "WC 4"};
        QTest::newRow("no aliases") << QStringList{kMissing, kMissing, kMissing, kMissing} << window
                                    << QList<bool>{false, false, false, false};
        QTest::newRow("camera 3 only")
            << QStringList{kMissing, kMissing, "Garage", kMissing}
            << QStringList{"WC 1", "WC 2", "Garage", "WC 4"} << QList<bool>{false, false, true, false};
        QTest::newRow("empty and missing keep the caption")
            << QStringList{"Front  Door", "", kMissing, "Back"}
            << QStringList{"Front  Door", "WC 2", "WC 3", "Back"} << QList<bool>{true, false, false, true};
    }
    void cameraAliases() {
        QFETCH(QStringList, aliases);
        QFETCH(QStringList, captions);
        QFETCH(QList<bool>, enabled);
        QList<QPair<QString, QString>> menu, alias, sn, password;
        for (int n = 1; n <= 4; ++n) {
            menu << qMakePair(QStringLiteral("Menu_IPCamera_IPCamera-%1").arg(n),
                              QStringLiteral("WC %1").arg(n));
            alias << qMakePair(QStringLiteral("IPCamera_%1_Alias").arg(n), aliases[n - 1]);
            sn << qMakePair(QStringLiteral("IPCamera_%1_SN").arg(n), QStringLiteral("SN-%1").arg(n));
            password << qMakePair(QStringLiteral("IPCamera_%1_Password").arg(n),
                                  n == 2 ? QString() : QStringLiteral("pw %1").arg(n));
        }
        writeSettings(IniText({{QStringLiteral("Menu_Config"), menu},
                               {QStringLiteral("IPCamera_Alias"), alias},
                               {QStringLiteral("IPCamera_SN"), sn},
                               {QStringLiteral("IPCamera_Password"), password}}));
        createMain();
        CreateForm(Form3);
        TMenuItem* items[4] = {Form1->N11, Form1->N21, Form1->N31, Form1->N41};
        for (TMenuItem* item : items) item->SetEnabled(false);
        const QString cameraMenu = Form1->N7->Caption();

        CreateForm(Form4);
        QVERIFY(Form4);
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(items[n - 1]->Caption(), captions[n - 1]);
            QCOMPARE(items[n - 1]->Enabled(), enabled[n - 1]);
            const QString storedAlias = aliases[n - 1] == kMissing ? QString() : aliases[n - 1];
            QCOMPARE(Form4->Edits[3 * n - 2]->text(), storedAlias);
            QCOMPARE(Form4->Edits[3 * n - 1]->text(), QStringLiteral("SN-%1").arg(n));
            QCOMPARE(Form4->Edits[3 * n]->text(), n == 2 ? QString() : QStringLiteral("pw %1").arg(n));
            QCOMPARE(Form4->Edits[3 * n]->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(Form4->Edit1, Form4->Edits[1]);
        QCOMPARE(Form4->Edit12, Form4->Edits[12]);
        QCOMPARE(Form1->N7->Caption(), cameraMenu);
    }

    // "Controller List Setting" names and enables the items of non-empty names only; the check
    // marks and the design state of the others stay.
    void controllerItems_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::newRow("no names stored")
            << QStringList{kMissing, kMissing, kMissing, kMissing, kMissing, kMissing}
            << QStringList{"Controller1", "Controller2", "Controller3",
                           "Controller4", "Controller5", "Controller6"}
            << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("names stored empty keep the design")
            << QStringList{"", "Boiler  Room", "", kMissing, "", "Roof"}
            << QStringList{"Controller1", "Boiler  Room", "Controller3", "Controller4", "Controller5", "Roof"}
            << QList<bool>{true, true, false, true, false, true};
    }
    void controllerItems() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, captions);
        QFETCH(QList<bool>, enabled);
        QList<QPair<QString, QString>> keys;
        for (int k = 1; k <= 6; ++k)
            keys << qMakePair(QStringLiteral("Controller_%1_Name").arg(k), names[k - 1]);
        writeSettings(IniText({{QStringLiteral("Controller_List"), keys}}));
        createMain();
        TMenuItem* items[6] = {Form1->Controller11, Form1->Controller21, Form1->Controller31,
                               Form1->Controller41, Form1->Controller51, Form1->Controller61};
        // Design state, with a check mark away from the design's that the window must not touch.
        QVERIFY(items[0]->Enabled());
        for (int k = 2; k <= 6; ++k) QVERIFY(!items[k - 1]->Enabled());
        for (int k = 1; k <= 6; ++k) items[k - 1]->SetChecked(k == 3);

        CreateForm(Form7);
        QVERIFY(Form7);
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(items[k - 1]->Caption(), captions[k - 1]);
            QCOMPARE(items[k - 1]->Enabled(), enabled[k - 1]);
            QCOMPARE(items[k - 1]->Checked(), k == 3);
            QCOMPARE(items[k - 1]->Action()->isChecked(), k == 3);
            const QString name =
                names[k - 1] == kMissing ? QStringLiteral("Controller%1").arg(k) : names[k - 1];
            QCOMPARE(Form7->Edits[4 * k - 3]->text(), name);
        }
    }

    // The controller fields: stored values as they are, defaults for missing keys.
    void controllerFields() {
        writeSettings(
            QStringLiteral("[Controller_List]\nCurrent_Controller=Controller2\n"
                           "Controller_2_IP=10.0.0.7\nController_2_Port=abc\n"
                           "Controller_2_SN=AB  12\nController_2_Type=crane\n"
                           "Controller_3_Type=Crane\nController_4_IP=\n"));
        createMain();
        CreateForm(Form7);
        auto row = [](int k) {
            return QStringList{Form7->Edits[4 * k - 2]->text(), Form7->Edits[4 * k - 1]->text(),
                               Form7->Edits[4 * k]->text(), Form7->ComboBoxes[k]->currentText()};
        };
        QCOMPARE(row(1), (QStringList{"192.168.1.200", "4196", "", "Egret"}));
        QCOMPARE(row(2), (QStringList{"10.0.0.7", "abc", "AB  12", "crane"}));
        QCOMPARE(row(3), (QStringList{"192.168.1.200", "4196", "", "Crane"}));
        QCOMPARE(row(4), (QStringList{"", "4196", "", "Egret"}));
        QCOMPARE(row(6), (QStringList{"192.168.1.200", "4196", "", "Egret"}));
        for (int k = 1; k <= 6; ++k) {
            TComboBox* box = Form7->ComboBoxes[k];
            QVERIFY(box->isEditable());
            QCOMPARE(box->count(), 2);
            QCOMPARE(box->itemText(0), QStringLiteral("Egret"));
            QCOMPARE(box->itemText(1), QStringLiteral("Crane"));
        }
        QCOMPARE(Form7->Edit6, Form7->Edits[6]);
        QCOMPARE(Form7->ComboBox2, Form7->ComboBoxes[2]);
        // The current controller's check mark is the main window's, not touched here.
        QVERIFY(Form1->Controller21->Checked());
        QVERIFY(!Form1->Controller11->Checked());
    }

    // "Device Config" reads the serial number and names, and shows each channel's icons from
    // the main window's icon table in the right preview.
    void deviceConfigLoad() {
        writeSettings(
            QStringLiteral("[NetWork_Config]\nSN=SN  42\n"
                           "[Device_Config]\nLight3=\nLight7=Pump  A\nLight32=Last\n"));
        for (int n = 1; n <= 32; ++n) {
            IconPath[n - 1] = QStringLiteral("icons/on%1.png").arg(n);
            IconPath[31 + n] = QStringLiteral("icons/off%1.PNG").arg(n);
            copyIcon(QStringLiteral("light_50pix.png"), dir_->filePath(IconPath[n - 1]));
            copyIcon(QStringLiteral("off_light_50pix.png"), dir_->filePath(IconPath[31 + n]));
        }
        // An absolute path is used as it stands.
        QTemporaryDir elsewhere;
        IconPath[4] = elsewhere.filePath(QStringLiteral("five.png"));
        copyIcon(QStringLiteral("light_50pix.png"), IconPath[4]);

        CreateForm(Form2);
        QVERIFY(Form2);
        QCOMPARE(Form2->Edit33->text(), QStringLiteral("SN  42"));
        for (int n = 1; n <= 32; ++n) {
            QString name = QStringLiteral("Light%1").arg(n);
            if (n == 3) name = QString();
            if (n == 7) name = QStringLiteral("Pump  A");
            if (n == 32) name = QStringLiteral("Last");
            QCOMPARE(Form2->Edits[n]->text(), name);

            const QString on = n == 5 ? IconPath[4] : dir_->filePath(QStringLiteral("icons/on%1.png").arg(n));
            const QString off = dir_->filePath(QStringLiteral("icons/off%1.PNG").arg(n));
            TImage* onImage = NamedImage(Form2, kPreviews[n - 1][0]);
            TImage* offImage = NamedImage(Form2, kPreviews[n - 1][1]);
            QCOMPARE(Form2->OnPreview[n - 1], onImage);
            QCOMPARE(Form2->OffPreview[n - 1], offImage);
            QCOMPARE(onImage->PictureFile(), on);
            QCOMPARE(offImage->PictureFile(), off);
            QVERIFY(!onImage->pixmap().isNull());
            QCOMPARE(onImage->size(), QSize(49, 50));
            QCOMPARE(offImage->size(), QSize(45, 50));
        }
        QCOMPARE(Form2->Edit1, Form2->Edits[1]);
        QCOMPARE(Form2->Edit33, Form2->Edits[33]);
        QVERIFY(!Form2->isVisible());
        // Nothing is written by loading.
        QCOMPARE(Entries(settings()).size(), 4);
    }

    // A preview that cannot be loaded fails the construction with the loader's error; the OFF
    // pictures are loaded before the ON pictures.
    void deviceConfigPreviewFailure_data() {
        QTest::addColumn<int>("badOn");  // channel whose ON icon is bad, 0 for none
        QTest::addColumn<QString>("onPath");
        QTest::addColumn<int>("badOff");  // channel whose OFF icon is bad, 0 for none
        QTest::addColumn<QString>("offPath");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");  // %1 is the temporary folder
        QTest::newRow("missing ON file") << 12 << "gone.png" << 0 << ""
                                         << "EFOpenError"
                                         << "Cannot open file \"%1/gone.png\". ";
        QTest::newRow("unknown extension") << 0 << "" << 20 << "notes.txt"
                                           << "EInvalidGraphic"
                                           << "Unknown picture file extension (.txt)";
        QTest::newRow("OFF pictures load first") << 1 << "gone.png" << 32 << "also_gone.bmp"
                                                 << "EFOpenError"
                                                 << "Cannot open file \"%1/also_gone.bmp\". ";
    }
    void deviceConfigPreviewFailure() {
        QFETCH(int, badOn);
        QFETCH(QString, onPath);
        QFETCH(int, badOff);
        QFETCH(QString, offPath);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFile notes(dir_->filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        setDefaultIconPaths();
        if (badOn) IconPath[badOn - 1] = onPath;
        if (badOff) IconPath[31 + badOff] = offPath;

        const Raised raised = Catch([] { CreateForm(Form2); });
        QCOMPARE(raised.kind, kind);
        const QString expected = QString(message).replace(QStringLiteral("%1"), dir_->path());
        QVERIFY2(raised.message.startsWith(expected), qPrintable(raised.message));
    }

    // Save writes the serial number, then Light1..Light32, each text as it stands, and hides.
    void deviceConfigSave() {
        writeSettings(QStringLiteral("[NetWork_Config]\nMode=LAN\nIP=10.1.1.1\n"));
        setDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        Form2->Edit33->setText(QStringLiteral("SN  7"));
        Form2->Edit5->setText(QStringLiteral("Pump  two"));
        Form2->Edit9->setText(QString());
        Form2->Edits[32]->setText(QStringLiteral("Last one"));

        Form2->Button65->Click();

        QStringList expected{"NetWork_Config/Mode=LAN", "NetWork_Config/IP=10.1.1.1",
                             "NetWork_Config/SN=SN  7"};
        for (int n = 1; n <= 32; ++n) {
            QString value = QStringLiteral("Light%1").arg(n);
            if (n == 5) value = QStringLiteral("Pump  two");
            if (n == 9) value = QString();
            if (n == 32) value = QStringLiteral("Last one");
            expected << QStringLiteral("Device_Config/Light%1=%2").arg(n).arg(value);
        }
        QCOMPARE(Entries(settings()), expected);
        QVERIFY(!Form2->isVisible());
        // The window keeps its texts for the next showing.
        QCOMPARE(Form2->Edit5->text(), QStringLiteral("Pump  two"));
    }

    // Save writes rows 1-28, the address, port, title and credit, then rows 29-40, and hides.
    void windowConfigSave() {
        createMain();
        CreateForm(Form3);
        Form3->show();
        Form3->Edit2->setText(QString());
        Form3->Edit13->setText(QStringLiteral("10.0.0.9"));
        Form3->Edit14->setText(QStringLiteral("abc"));
        Form3->Edit41->setText(QStringLiteral("All  On"));
        const QStringList before = Entries(settings());
        QCOMPARE(before, QStringList{"NetWork_Config/Mode=LAN"});

        Form3->Button1->Click();

        QStringList menu;
        const auto& rows = CaptionRows();
        for (const CaptionRow& row : rows) {
            QString value = row.def;
            if (row.key == "Menu_System_Menu_Config") value = QString();
            if (row.key == "Menu_Button_ALL ON") value = QStringLiteral("All  On");
            menu << QStringLiteral("Menu_Config/") + row.key + u'=' + value;
        }
        const QStringList expected =
            QStringList{"NetWork_Config/Mode=LAN", "NetWork_Config/IP=10.0.0.9", "NetWork_Config/Port=abc"} +
            menu +
            QStringList{"Title_Config/Software_title=Tarvo Smart Home Control System",
                        "Title_Config/CopyRight=Made By Velmora"};
        QCOMPARE(Entries(settings()), expected);
        QVERIFY(!Form3->isVisible());
        // Nothing of it reaches the running main window.
        QCOMPARE(Form1->N1->Caption(), QStringLiteral("Menu Config"));
        QCOMPARE(Form1->Buttons[65]->text(), QStringLiteral("ALL ON"));
    }

    // A settings file that cannot be written: the Save or chooser raises the write error naming
    // the file, the window stays open, no restart message is shown and the file stays as it was.
    void saveFailure_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("readOnlyFile");  // else a folder where the file should be
        for (const char* dialog : {"Device Config", "icon chooser", "Window Config", "IPCamera Config",
                                   "Controller List Setting"}) {
            QTest::addRow("%s, folder", dialog) << dialog << false;
            QTest::addRow("%s, read-only file", dialog) << dialog << true;
        }
    }
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        createSettingsWindows();
        const QString picture = pictureFile(QStringLiteral("new.png"));
        FileDialogDriver files;
        TForm* window = nullptr;
        std::function<void()> save;
        if (dialog == "Device Config") {
            window = Form2;
            save = [] { Form2->Button65->Click(); };
        } else if (dialog == "icon chooser") {
            window = Form2;
            save = [&files, picture] {
                files.Answer(picture);
                Form2->Buttons[4]->Click();  // "ON ICO" of channel 2
            };
        } else if (dialog == "Window Config") {
            window = Form3;
            save = [] { Form3->Button1->Click(); };
        } else if (dialog == "IPCamera Config") {
            window = Form4;
            Form4->Edit3->setText(QStringLiteral("pw"));
            save = [] { Form4->Button1->Click(); };
        } else {
            window = Form7;
            save = [] { Form7->Button1->Click(); };
        }
        QByteArray before;
        if (readOnlyFile) {
            // Every key the Save writes is already stored with the value it would write (a
            // camera password is sealed anew, so its text differs each time).
            MessageBoxAnswerer boxes;
            save();
            before = FileBytes(settings());
            QVERIFY(::chmod(QFile::encodeName(settings()).constData(), 0444) == 0);
        } else {
            makeSettingsUnwritable();
        }
        window->show();
        MessageBoxAnswerer boxes;

        const Raised raised = Catch(save);
        QCOMPARE(raised.kind, QStringLiteral("EIniFileException"));
        QCOMPARE(raised.message, QStringLiteral("Unable to write to ") + settings());
        QVERIFY(window->isVisible());
        QCOMPARE(boxes.texts, QStringList());
        // The chooser has shown the picture already; only its path is not stored.
        if (dialog == "icon chooser") QCOMPARE(Form2->Image2->PictureFile(), picture);
        if (readOnlyFile) QCOMPARE(FileBytes(settings()), before);
    }

    // A user's click on Save: the write error reaches the default handler and the window stays.
    void saveFailureByUserClick() {
        createMain();
        CreateForm(Form3);
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        makeSettingsUnwritable();
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QCOMPARE(reports_, QStringList{QStringLiteral("Unable to write to ") + settings() + u'.'});
        QVERIFY(Form3->isVisible());

        // Writable again: the same click saves and hides.
        QVERIFY(QDir().rmdir(settings()));
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QVERIFY(!Form3->isVisible());
        QCOMPARE(Entries(settings()).size(), 44);
    }

    // A Save that cannot be written in full (a full disk) writes none of its keys: the file
    // keeps what it held before.
    void saveFailingPartWayWritesNothing_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Device Config, at Light11") << "Device Config";
        QTest::newRow("Window Config, at IP") << "Window Config";
        QTest::newRow("IPCamera Config, at camera 2") << "IPCamera Config";
        QTest::newRow("Controller List Setting, at controller 2") << "Controller List Setting";
    }
    void saveFailingPartWayWritesNothing() {
        QFETCH(QString, dialog);
        const QString huge(4000, u'x');
        TForm* window = nullptr;
        std::function<void()> save;
        writeSettings(QStringLiteral("[NetWork_Config]\nSN=old\nIP=10.0.0.1\n"));
        if (dialog == "Device Config") {
            setDefaultIconPaths();
            window = CreateForm(Form2);
            Form2->Edit11->setText(huge);
            save = [] { Form2->Button65->Click(); };
        } else if (dialog == "Window Config") {
            createMain();
            window = CreateForm(Form3);
            Form3->Edit13->setText(huge);
            save = [] { Form3->Button1->Click(); };
        } else if (dialog == "IPCamera Config") {
            createMain();
            window = CreateForm(Form4);
            Form4->Edit4->setText(huge);
            save = [] { Form4->Button1->Click(); };
        } else {
            createMain();
            window = CreateForm(Form7);
            Form7->Edit5->setText(huge);
            save = [] { Form7->Button1->Click(); };
        }
        window->show();
        const QByteArray before = FileBytes(settings());
        MessageBoxAnswerer boxes;

        Raised raised;
        {
            // Every short key would fit; the huge value does not.
            FileSizeLimit limit(3000);
            raised = Catch(save);
        }
        QCOMPARE(raised.message, QStringLiteral("Unable to write to ") + settings());
        QVERIFY(window->isVisible());
        QCOMPARE(FileBytes(settings()), before);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // The cloud test window is created without reading or changing anything.
    void wanTestingWindow() {
        createMain();
        CreateForm(Form8);
        QVERIFY(Form8);
        QCOMPARE(Form8->windowTitle(), QStringLiteral("WiFi WAN Testing"));
        QCOMPARE(Form8->Button9->text(), QStringLiteral("Egret ALL ON"));
        QCOMPARE(Form8->Button6->text(), QStringLiteral("Crane ALL OFF"));
        QVERIFY(Form8->Edit5->text().isEmpty());
        QCOMPARE(Entries(settings()), QStringList{"NetWork_Config/Mode=LAN"});
    }

    // Every chooser shows the picked file in its own preview, then writes its own key; the shared
    // dialog offers the file picked last, whichever chooser opened it. The main window keeps the
    // icons it started with.
    void iconChoosers() {
        createMain();
        CreateForm(Form2);
        const QString a = pictureFile(QStringLiteral("a.png"));
        const QString b = pictureFile(QStringLiteral("b.PNG"), QStringLiteral("off_light_50pix.png"));
        const auto iconsAtStart = IconPath;
        const QString mainPicture = Form1->ChannelImage[0]->PictureFile();

        FileDialogDriver files;
        QStringList expected{"NetWork_Config/Mode=LAN"};  // the main window's
        QString last;
        for (int channel = 1; channel <= 32; ++channel) {
            for (bool on : {true, false}) {
                const int button = on ? OnChooserButton(channel) : OffChooserButton(channel);
                TImage* preview = NamedImage(Form2, kPreviews[channel - 1][on ? 0 : 1]);
                TImage* other = NamedImage(Form2, kPreviews[channel - 1][on ? 1 : 0]);
                const QString otherPicture = other->PictureFile();
                const QString pick = expected.size() % 2 ? a : b;
                files.Answer(pick);
                Form2->Buttons[button]->Click();
                QVERIFY(files.Answered());
                QCOMPARE(files.offered, last);  // nothing before the first pick
                QCOMPARE(preview->PictureFile(), pick);
                QCOMPARE(other->PictureFile(), otherPicture);
                expected << QStringLiteral("Device_ICO/Light%1_%2=%3")
                                .arg(channel)
                                .arg(on ? QStringLiteral("ON") : QStringLiteral("OFF"), pick);
                QCOMPARE(Entries(settings()).last(), expected.last());
                last = pick;
            }
        }
        QCOMPARE(Entries(settings()), expected);
        QCOMPARE(IconPath, iconsAtStart);
        QCOMPARE(Form1->ChannelImage[0]->PictureFile(), mainPicture);
        QVERIFY(!Form2->isVisible());

        // A second pick for the same icon replaces the first; the same file serves ON and OFF.
        files.Answer(b);
        Form2->Buttons[3]->Click();
        QCOMPARE(Entries(settings())[1], QStringLiteral("Device_ICO/Light1_ON=") + b);
        QCOMPARE(Entries(settings()).size(), 65);
    }

    // A user's click opens the dialog too; cancelling it loads, writes and changes nothing, and
    // the next opening still offers the file picked last.
    void iconChooserCancel() {
        setDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QString a = pictureFile(QStringLiteral("a.png"));
        FileDialogDriver files;
        files.Answer(a);
        QTest::mouseClick(Form2->Buttons[1], Qt::LeftButton);  // "ON ICO" of channel 9
        QVERIFY(files.Answered());
        QCOMPARE(Form2->Image17->PictureFile(), a);
        const QString before = bytesOfSettings();
        const QString preview = Form2->Image18->PictureFile();

        files.Answer(QString());
        QTest::mouseClick(Form2->Buttons[2], Qt::LeftButton);  // "OFF ICO" of channel 9
        QVERIFY(files.Answered());
        QCOMPARE(files.offered, a);
        QCOMPARE(bytesOfSettings(), before);
        QCOMPARE(Form2->Image18->PictureFile(), preview);
        QCOMPARE(reports_, QStringList());

        files.Answer(QString());
        Form2->Buttons[64]->Click();
        QCOMPARE(files.offered, a);
        QCOMPARE(files.opened, 3);
    }

    // A file that is no picture this program reads: the loader's error, the preview and the key
    // as they were.
    void iconChooserBadPicture_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");  // the beginning of the error's text
        QTest::newRow("empty") << "empty.png" << QByteArray() << "PNG image is damaged";
        QTest::newRow("damaged") << "damaged.jpg" << QByteArray("not a picture at all")
                                 << "JPG image is damaged";
        QTest::newRow("unknown type")
            << "notes.txt" << QByteArray("text") << "Unknown picture file extension (.txt)";
        QTest::newRow("no extension")
            << "picture" << QByteArray("text") << "Unknown picture file extension (.)";
    }
    void iconChooserBadPicture() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        writeSettings(QStringLiteral("[Device_ICO]\nLight5_OFF=old.png\n"));
        setDefaultIconPaths();
        CreateForm(Form2);
        const QString path = dir_->filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString before = bytesOfSettings();
        const QString preview = Form2->Image13->PictureFile();

        FileDialogDriver files;
        files.Answer(path);
        const Raised raised = Catch([] { Form2->Buttons[15]->Click(); });  // "OFF ICO" of channel 5
        QVERIFY(files.Answered());
        QCOMPARE(raised.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY2(raised.message.startsWith(message), qPrintable(raised.message));
        QCOMPARE(bytesOfSettings(), before);
        QCOMPARE(Form2->Image13->PictureFile(), preview);
    }

    // A picked path that the settings file would give back changed is refused with a message that
    // names the problem, before the preview changes; the settings file stays as it was.
    void iconChooserUnstorablePath_data() {
        QTest::addColumn<QString>("folder");  // below the test folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::newRow("line feed") << "pictures"
                                   << "lamp\nred.png"
                                   << "it contains a line break";
        QTest::newRow("tab") << "pictures"
                             << "lamp\tred.png"
                             << "it contains a control character";
        QTest::newRow("trailing blank") << "pictures"
                                        << "lamp.png "
                                        << "it begins or ends with a blank";
        QStringList deep;
        for (int i = 0; i < 9; ++i) deep << QString(240, QChar(u'a' + i));
        QTest::newRow("longer than a value reads back") << deep.join(u'/') << "lamp.png"
                                                        << "it is longer than 2047 characters";
    }
    void iconChooserUnstorablePath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, problem);
        writeSettings(QStringLiteral("[Device_ICO]\nLight5_OFF=old.png\n"));
        setDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QString path = dir_->filePath(folder + u'/' + name);
        copyIcon(QStringLiteral("light_50pix.png"), path);  // a picture the preview could show
        const QByteArray before = FileBytes(settings());
        const QString preview = Form2->Image13->PictureFile();

        FileDialogDriver files;
        files.Answer(path);
        QTest::mouseClick(Form2->Buttons[15], Qt::LeftButton);  // "OFF ICO" of channel 5
        QVERIFY(files.Answered());
        QCOMPARE(Form2->OpenDialog1->FileName, path);  // the dialog gave the path as it is
        QCOMPARE(reports_,
                 QStringList{"This file's path cannot be stored in the settings file: " + problem + u'.'});
        QCOMPARE(Form2->Image13->PictureFile(), preview);
        QCOMPARE(FileBytes(settings()), before);
    }

    // Save writes the four aliases, the four serial numbers, then the four passwords, sealed; asks
    // for a restart and hides. A fresh start shows every value back, the passwords as typed.
    void cameraSave() {
        createSettingsWindows();
        Form4->show();
        const QStringList values{"Front  Door",
                                 "SN-1",
                                 "pw one",
                                 "",
                                 "",
                                 "",
                                 "  Garage  ",
                                 "SN=3;[x]",
                                 QString::fromUtf8("p=[;]\xC3\xA4\xE5\xAF\x86 "),
                                 "Back",
                                 "SN 4",
                                 "line\r\nbreak"};
        for (int i = 1; i <= 12; ++i) Form4->Edits[i]->setText(values[i - 1]);
        MessageBoxAnswerer boxes;

        Form4->Button1->Click();

        QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        QVERIFY(!Form4->isVisible());
        const QStringList entries = Entries(settings());
        QStringList keys;
        for (const QString& entry : entries) keys << entry.section(u'=', 0, 0);
        QCOMPARE(keys.takeFirst(), QStringLiteral("NetWork_Config/Mode"));  // the main window's
        QCOMPARE(
            keys,
            (QStringList{"IPCamera_Alias/IPCamera_1_Alias", "IPCamera_Alias/IPCamera_2_Alias",
                         "IPCamera_Alias/IPCamera_3_Alias", "IPCamera_Alias/IPCamera_4_Alias",
                         "IPCamera_SN/IPCamera_1_SN", "IPCamera_SN/IPCamera_2_SN",
                         "IPCamera_SN/IPCamera_3_SN", "IPCamera_SN/IPCamera_4_SN",
                         "IPCamera_Password/IPCamera_1_Password", "IPCamera_Password/IPCamera_2_Password",
                         "IPCamera_Password/IPCamera_3_Password", "IPCamera_Password/IPCamera_4_Password"}));
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(entries[n], keys[n - 1] + u'=' + values[3 * n - 3]);
            QCOMPARE(entries[4 + n], keys[3 + n] + u'=' + values[3 * n - 2]);
            QVERIFY(entries[8 + n].section(u'=', 1).startsWith(kProtectedMarker));
        }
        const QString file = bytesOfSettings();
        for (const char* password : {"pw one", "p=[;]", "line", "break"})
            QVERIFY2(!file.contains(QLatin1String(password)), qPrintable(file));
        // Nothing reaches the running main window.
        QCOMPARE(Form1->N11->Caption(), QStringLiteral("IPCamera-1"));

        deleteWindows();
        createSettingsWindows();
        // The settings file keeps no surrounding blanks; a sealed password keeps everything.
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(Form4->Edits[i]->text(), i % 3 == 0 ? values[i - 1] : values[i - 1].trimmed());
        QCOMPARE(Form1->N11->Caption(), QStringLiteral("Front  Door"));
        QCOMPARE(Form1->N31->Caption(), QStringLiteral("Garage"));
        QCOMPARE(Form1->N21->Caption(), QStringLiteral("IPCamera-2"));
        // The window's design: Save at its place, after the twelve edits in the keyboard order.
        QCOMPARE(Form4->Button1->geometry(), QRect(672, 184, 75, 25));
        QCOMPARE(Form4->Button1->text(), QStringLiteral("Save"));
        QCOMPARE(Form4->Edit12->nextInFocusChain(), static_cast<QWidget*>(Form4->Button1));
    }

    // A password kept as plain text is that password, and is sealed by the next Save.
    void cameraPlainPasswordIsSealedBySave() {
        writeSettings(QStringLiteral("[IPCamera_Password]\nIPCamera_2_Password=plain pw\n"));
        createSettingsWindows();
        QCOMPARE(Form4->Edit6->text(), QStringLiteral("plain pw"));
        MessageBoxAnswerer boxes;
        Form4->Button1->Click();
        QVERIFY(!bytesOfSettings().contains(QStringLiteral("plain pw")));
        deleteWindows();
        createSettingsWindows();
        QCOMPARE(Form4->Edit6->text(), QStringLiteral("plain pw"));
    }

    // A sealed password this user on this machine cannot open reads as an empty password; the
    // rest of the camera list loads and the program goes on.
    void cameraPasswordThatCannotBeOpened_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another user's key") << "user";
        QTest::newRow("key file gone") << "no key";
        QTest::newRow("damaged text") << "damaged";
    }
    void cameraPasswordThatCannotBeOpened() {
        QFETCH(QString, change);
        createSettingsWindows();
        Form4->Edit1->setText(QStringLiteral("Cam"));
        Form4->Edit2->setText(QStringLiteral("SN1"));
        Form4->Edit3->setText(QStringLiteral("pw1"));
        Form4->Edit6->setText(QStringLiteral("pw2"));
        {
            MessageBoxAnswerer boxes;
            Form4->Button1->Click();
        }
        deleteWindows();
        if (change == "user") {
            SetProtectionKeyFolderOverride(dir_->filePath(QStringLiteral("other-user/tarvo-panel")));
        } else if (change == "no key") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
        } else {
            TIniFile ini(SettingsPath());
            const QString sealed = ini.ReadString(QStringLiteral("IPCamera_Password"),
                                                  QStringLiteral("IPCamera_1_Password"), QString());
            ini.WriteString(QStringLiteral("IPCamera_Password"), QStringLiteral("IPCamera_1_Password"),
                            sealed.left(sealed.size() - 5));
        }

        createSettingsWindows();
        QCOMPARE(Form4->Edit3->text(), QString());
        QCOMPARE(Form4->Edit6->text(), change == "damaged" ? QStringLiteral("pw2") : QString());
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("Cam"));
        QCOMPARE(Form4->Edit2->text(), QStringLiteral("SN1"));
        QCOMPARE(Form1->N11->Caption(), QStringLiteral("Cam"));
        QCOMPARE(reports_, QStringList());
    }

    // A sealed password that cannot be opened here is kept: a Save that leaves its edit untouched
    // writes it back exactly as stored, so that the key that sealed it still opens it. A password
    // typed over it is sealed anew.
    void cameraUnopenedPasswordKeptBySave_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("another user's key") << "user";
        QTest::newRow("key file not trusted") << "untrusted";
        QTest::newRow("damaged text") << "damaged";
    }
    void cameraUnopenedPasswordKeptBySave() {
        QFETCH(QString, change);
        const QString section = QStringLiteral("IPCamera_Password");
        const auto stored = [&](int n) {
            return TIniFile(SettingsPath())
                .ReadString(section, QStringLiteral("IPCamera_%1_Password").arg(n), kMissing);
        };
        createSettingsWindows();
        Form4->Edit3->setText(QStringLiteral("pw1"));
        Form4->Edit6->setText(QStringLiteral("pw2"));
        {
            MessageBoxAnswerer boxes;
            Form4->Button1->Click();
        }
        deleteWindows();
        const QString ownKeyFolder = dir_->filePath(QStringLiteral("config/tarvo-panel"));
        if (change == "user") {
            SetProtectionKeyFolderOverride(dir_->filePath(QStringLiteral("other-user/tarvo-panel")));
        } else if (change == "untrusted") {
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
        } else {
            TIniFile(SettingsPath())
                .WriteString(section, QStringLiteral("IPCamera_1_Password"), stored(1).chopped(5));
        }
        QStringList before;
        for (int n = 1; n <= 4; ++n) before << stored(n);
        QVERIFY(before[0].startsWith(kProtectedMarker));

        // Only camera 2's alias is changed, by the user.
        createSettingsWindows();
        QCOMPARE(Form4->Edit3->text(), QString());
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        QTest::keyClicks(Form4->Edit4, QStringLiteral("Yard"));
        {
            MessageBoxAnswerer boxes;
            QTest::mouseClick(Form4->Button1, Qt::LeftButton);
            QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        }
        QCOMPARE(reports_, QStringList());
        QCOMPARE(
            TIniFile(SettingsPath())
                .ReadString(QStringLiteral("IPCamera_Alias"), QStringLiteral("IPCamera_2_Alias"), kMissing),
            QStringLiteral("Yard"));
        QCOMPARE(stored(1), before[0]);
        if (change == "damaged") {
            QVERIFY(stored(2) != before[1]);  // opened, so sealed anew
            QCOMPARE(UnprotectText(stored(2)), std::optional<QString>(QStringLiteral("pw2")));
        } else {
            for (int n = 2; n <= 4; ++n) QCOMPARE(stored(n), before[n - 1]);
        }
        // The key that sealed it opens it still.
        SetProtectionKeyFolderOverride(ownKeyFolder);
        if (change == "untrusted")
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0600) == 0);
        if (change != "damaged")
            QCOMPARE(UnprotectText(stored(1)), std::optional<QString>(QStringLiteral("pw1")));
        if (change == "user") {
            SetProtectionKeyFolderOverride(dir_->filePath(QStringLiteral("other-user/tarvo-panel")));
        } else if (change == "untrusted") {
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
        }

        // A password typed over it is sealed anew, under a key that is trusted; an untrusted key
        // stops the Save with the file unchanged.
        Form4->show();
        QTest::keyClicks(Form4->Edit3, QStringLiteral("new1"));
        const QByteArray file = FileBytes(settings());
        MessageBoxAnswerer boxes;
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        if (change == "untrusted") {
            QCOMPARE(reports_.size(), 1);
            QVERIFY2(reports_[0].contains(u'"' + ProtectionKeyFile() + u'"'), qPrintable(reports_[0]));
            QVERIFY2(reports_[0].contains(QStringLiteral("other users have access to it")),
                     qPrintable(reports_[0]));
            QCOMPARE(FileBytes(settings()), file);
            QVERIFY(Form4->isVisible());
        } else {
            QCOMPARE(reports_, QStringList());
            QVERIFY(stored(1) != before[0]);
            QCOMPARE(UnprotectText(stored(1)), std::optional<QString>(QStringLiteral("new1")));
        }
    }

    // A password too long for its sealed form to be read back whole: a clear error that does not
    // show it, nothing written, the window open.
    void cameraPasswordTooLong() {
        createSettingsWindows();
        Form4->show();
        const QString password = OddText(3000);
        Form4->Edit1->setText(QStringLiteral("new alias"));
        Form4->Edit6->setText(password);
        MessageBoxAnswerer boxes;
        const Raised raised = Catch([] { Form4->Button1->Click(); });
        QCOMPARE(raised.message, QStringLiteral("The password of camera 2 is too long to be stored."));
        QCOMPARE(Entries(settings()), QStringList{"NetWork_Config/Mode=LAN"});
        QVERIFY(Form4->isVisible());
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(Form4->Edit6->text(), password);

        // One that fits is kept exactly.
        Form4->Edit6->setText(password.left(400));
        Form4->Button1->Click();
        deleteWindows();
        createSettingsWindows();
        QCOMPARE(Form4->Edit6->text(), password.left(400));
    }

    // No key can be made (the configuration folder is not writable): a clear error naming the
    // key file, nothing written, no message, the window open with its passwords.
    void cameraSaveWithoutKey() {
        createSettingsWindows();
        Form4->show();
        QFile blocker(dir_->filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Form4->Edit3->setText(QStringLiteral("hunter2"));
        MessageBoxAnswerer boxes;
        const Raised raised = Catch([] { Form4->Button1->Click(); });
        QVERIFY2(raised.message.contains(ProtectionKeyFile()), qPrintable(raised.message));
        QVERIFY(!raised.message.contains(QStringLiteral("hunter2")));
        QCOMPARE(Entries(settings()), QStringList{"NetWork_Config/Mode=LAN"});
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->Edit3->text(), QStringLiteral("hunter2"));
    }

    // Save writes the six names, addresses, ports, serial numbers and types in that order, each as
    // it stands; asks for a restart and hides. A fresh start shows them back.
    void controllerSave() {
        writeSettings(QStringLiteral("[Controller_List]\nCurrent_Controller=Controller2\n"));
        createSettingsWindows();
        Form7->show();
        Form7->Edit9->setText(QString());
        Form7->Edit6->setText(QStringLiteral("10.0.0.7"));
        Form7->Edit7->setText(QStringLiteral("abc"));
        Form7->Edit8->setText(QStringLiteral(" AB 12 "));
        Form7->ComboBox2->setEditText(QStringLiteral("crane "));
        Form7->ComboBox6->setEditText(QStringLiteral("Crane"));
        Form7->Edit21->setText(QStringLiteral("Roof"));
        MessageBoxAnswerer boxes;

        Form7->Button1->Click();

        QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        QVERIFY(!Form7->isVisible());
        QStringList expected{"Controller_List/Current_Controller=Controller2"};
        const QString names[6] = {"Controller1", "Controller2", "", "Controller4", "Controller5", "Roof"};
        for (int k = 1; k <= 6; ++k)
            expected << QStringLiteral("Controller_List/Controller_%1_Name=%2").arg(k).arg(names[k - 1]);
        for (int k = 1; k <= 6; ++k)
            expected << QStringLiteral("Controller_List/Controller_%1_IP=%2")
                            .arg(k)
                            .arg(k == 2 ? "10.0.0.7" : "192.168.1.200");
        for (int k = 1; k <= 6; ++k)
            expected << QStringLiteral("Controller_List/Controller_%1_Port=%2")
                            .arg(k)
                            .arg(k == 2 ? "abc" : "4196");
        for (int k = 1; k <= 6; ++k)
            expected
                << QStringLiteral("Controller_List/Controller_%1_SN=%2").arg(k).arg(k == 2 ? " AB 12 " : "");
        for (int k = 1; k <= 6; ++k)
            expected << QStringLiteral("Controller_List/Controller_%1_Type=%2")
                            .arg(k)
                            .arg(k == 2   ? "crane "
                                 : k == 6 ? "Crane"
                                          : "Egret");
        expected << "NetWork_Config/Mode=LAN";  // the main window's
        QCOMPARE(Entries(settings()), expected);
        // New names reach the menu at the next start only.
        QCOMPARE(Form1->Controller61->Caption(), QStringLiteral("Controller6"));
        QVERIFY(Form1->Controller31->Enabled());

        deleteWindows();
        createSettingsWindows();
        QCOMPARE(Form1->Controller61->Caption(), QStringLiteral("Roof"));
        QVERIFY(!Form1->Controller31->Enabled());
        QCOMPARE(Form7->Edit6->text(), QStringLiteral("10.0.0.7"));
        QCOMPARE(Form7->Edit7->text(), QStringLiteral("abc"));
        // Surrounding blanks are not kept by the settings file.
        QCOMPARE(Form7->Edit8->text(), QStringLiteral("AB 12"));
        QCOMPARE(Form7->ComboBox2->currentText(), QStringLiteral("crane"));
        QCOMPARE(Form7->ComboBox6->currentText(), QStringLiteral("Crane"));
        QCOMPARE(Form7->Button1->geometry(), QRect(8, 234, 753, 57));
        QCOMPARE(Form7->Button1->text(), QStringLiteral("Save"));
    }

    // Long texts full of "=", "[", "]", ";", line breaks and non-ASCII characters, in every kind
    // of field: the settings file keeps its structure (every other key reads back as saved) and
    // the field reads back as stored on one line, cut to what the file gives back; a password
    // comes back exactly.
    void oddValuesKeepTheFileWhole_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        for (const char* field :
             {"channel name", "box serial number", "caption", "title", "camera alias", "camera serial number",
              "controller name", "controller serial number", "controller type"})
            QTest::newRow(field) << QString::fromLatin1(field) << 3000;
        QTest::newRow("camera password") << "camera password" << 1000;
    }
    void oddValuesKeepTheFileWhole() {
        QFETCH(QString, field);
        QFETCH(int, length);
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
        createSettingsWindows();
        Form4->Edit1->setText(QStringLiteral("camera one"));
        Form4->Edit3->setText(QStringLiteral("pw one"));
        fields.at(field)()->setText(odd);
        MessageBoxAnswerer boxes;
        Form2->Button65->Click();
        Form3->Button1->Click();
        Form4->Button1->Click();
        Form7->Button1->Click();
        QCOMPARE(Entries(settings()).size(), 1 + 33 + 44 + 12 + 30);  // with the work mode

        deleteWindows();
        createSettingsWindows();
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
        QVERIFY(!bytesOfSettings().contains(QStringLiteral("\n[Other]")));
    }

    // The input names take the width of the caption "Window Config" gives them.
    void inputLabelsFitTheirCaption() {
        writeSettings(
            QStringLiteral("[Menu_Config]\nMenu_Button_Input1=I\n"
                           "Menu_Button_Input3=Water level sensor in the north basement\n"));
        createMain();
        CreateForm(Form3);
        for (int i : {0, 2, 4}) {
            TLabel* label = Form1->InputLabel[i];
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
            QCOMPARE(label->size(), label->sizeHint());
        }
        QVERIFY(Form1->InputLabel[2]->width() > Form1->InputLabel[4]->width());
        QVERIFY(Form1->InputLabel[0]->width() < Form1->InputLabel[4]->width());
    }

    // The ten commands reach the cloud command service with their model's device code, the
    // window's own sequence numbers from 2 on and their masks.
    void wanTestingCommands() {
        FakeCloud cloud;
        Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
        createMain();
        CreateForm(Form8);
        CommandSeq = 40;  // the main window's counter is another one
        Form8->Edit1->setText(QStringLiteral("LARK01"));
        Form8->Edit2->setText(QStringLiteral("ROBIN02"));
        Form8->Edit3->setText(QStringLiteral("CRANE03"));
        Form8->Edit4->setText(QStringLiteral("FINCH04"));
        // Egret's edit stays empty: the command is sent all the same.
        struct Command {
            TButton* TForm8::*button;
            const char* query;  // %1: the sequence number
        };
        const Command commands[] = {
            {&TForm8::Button1, "deviceCode=LARK01&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button2, "deviceCode=LARK01&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button7, "deviceCode=FINCH04&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button8, "deviceCode=FINCH04&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button3, "deviceCode=ROBIN02&command=RELAY-SET_ALL-%1,255"},
            {&TForm8::Button4, "deviceCode=ROBIN02&command=RELAY-SET_ALL-%1,0"},
            {&TForm8::Button9, "deviceCode=&command=RELAY-SET_ALL-%1,255,255"},
            {&TForm8::Button10, "deviceCode=&command=RELAY-SET_ALL-%1,0,0"},
            {&TForm8::Button5, "deviceCode=CRANE03&command=RELAY-SET_ALL-%1,255,255,255,255"},
            {&TForm8::Button6, "deviceCode=CRANE03&command=RELAY-SET_ALL-%1,0,0,0,0"},
        };
        QList<QByteArray> expected;
        int seq = 2;
        for (const Command& c : commands) {
            (Form8->*c.button)->Click();
            expected << Link::kCloudPath.toLatin1() + '?' +
                            QString::fromLatin1(c.query).arg(seq++).toLatin1();
        }
        QList<QByteArray> targets;
        for (const FakeCloud::Request& r : cloud.Requests()) targets << r.target;
        QCOMPARE(targets, expected);
        QCOMPARE(CommandSeq, 40);
        QCOMPARE(Form8->CommandSeq, 11);
        QCOMPARE(Entries(settings()), QStringList{"NetWork_Config/Mode=LAN"});
    }

    // The counter runs 254, 255, 1, 2; a user's click sends too, and a failed request is dropped.
    void wanTestingCounterWraps() {
        FakeCloud cloud;
        cloud.SetDefaultReply({500, "error", "text/html", false});
        Link::SetCloudCommandUrlOverride(cloud.Url(Link::kCloudPath));
        createMain();
        CreateForm(Form8);
        Form8->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form8));
        Form8->Edit5->setText(QStringLiteral("EGRET05"));
        Form8->CommandSeq = 253;
        for (int i = 0; i < 4; ++i) QTest::mouseClick(Form8->Button10, Qt::LeftButton);
        QList<QByteArray> commands;
        for (const FakeCloud::Request& r : cloud.Requests())
            commands << FakeCloud::QueryValue(r.target, "command");
        QCOMPARE(commands, (QList<QByteArray>{"RELAY-SET_ALL-254,0,0", "RELAY-SET_ALL-255,0,0",
                                              "RELAY-SET_ALL-1,0,0", "RELAY-SET_ALL-2,0,0"}));
        QCOMPARE(reports_, QStringList());
        QVERIFY(Form8->isVisible());
    }

    // "Clear" empties the five device codes and keeps the counter; "Close" hides the window with
    // its codes and counter as they are.
    void wanTestingClearAndClose() {
        createMain();
        CreateForm(Form8);
        Form8->show();
        TEdit* edits[] = {Form8->Edit1, Form8->Edit2, Form8->Edit3, Form8->Edit4, Form8->Edit5};
        for (TEdit* edit : edits) edit->setText(QStringLiteral("code"));
        Form8->CommandSeq = 77;
        Form8->Button12->Click();
        for (TEdit* edit : edits) QCOMPARE(edit->text(), QString());
        QCOMPARE(Form8->CommandSeq, 77);
        QVERIFY(Form8->isVisible());

        Form8->Edit3->setText(QStringLiteral("kept"));
        Form8->Button11->Click();
        QVERIFY(!Form8->isVisible());
        QVERIFY(Form8);
        QCOMPARE(Form8->Edit3->text(), QStringLiteral("kept"));
        QCOMPARE(Form8->CommandSeq, 77);
    }
};

QTEST_MAIN(DialogsTest)
#include "ui_dialogs.moc"
