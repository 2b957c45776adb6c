// The settings dialogs: what their construction reads and applies to the main window, and the
// Saves of "Device Config" and "Window Config".
#include "dialogs/Form2.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "dialogs/Form7.h"
#include "dialogs/Form8.h"
#include "mainwindow/Form1.h"
#include "platform/ErrorGuard.h"
#include "platform/Exceptions.h"
#include "platform/ExePath.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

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
        f->Image1,  f->Image2,  f->Image3,  f->Image4,  f->Image5,  f->Image6,  f->Image7,
        f->Image8,  f->Image9,  f->Image10, f->Image11, f->Image12, f->Image13, f->Image14,
        f->Image15, f->Image16, f->Image17, f->Image18, f->Image19, f->Image20, f->Image21,
        f->Image22, f->Image23, f->Image24, f->Image25, f->Image26, f->Image27, f->Image28,
        f->Image29, f->Image30, f->Image31, f->Image32, f->Image33, f->Image34, f->Image35,
        f->Image36, f->Image37, f->Image38, f->Image39, f->Image40, f->Image41, f->Image42,
        f->Image43, f->Image44, f->Image45, f->Image46, f->Image47, f->Image48, f->Image49,
        f->Image50, f->Image51, f->Image52, f->Image53, f->Image54, f->Image55, f->Image56,
        f->Image57, f->Image58, f->Image59, f->Image60, f->Image61, f->Image62, f->Image63,
        f->Image64};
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
        Form1 = new TForm1();
        QVERIFY(Form1);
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
    }

    void cleanup() {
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

        new TForm3();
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
        QTest::newRow("defaults") << QString() << QStringList{"192.168.1.200", "4196",
                                                              "Tarvo Smart Home Control System",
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
        new TForm3();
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
        QTest::newRow("camera 3 only") << QStringList{kMissing, kMissing, "Garage", kMissing}
                                       << QStringList{"WC 1", "WC 2", "Garage", "WC 4"}
                                       << QList<bool>{false, false, true, false};
        QTest::newRow("empty and missing keep the caption")
            << QStringList{"Front  Door", "", kMissing, "Back"}
            << QStringList{"Front  Door", "WC 2", "WC 3", "Back"}
            << QList<bool>{true, false, false, true};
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
        new TForm3();
        TMenuItem* items[4] = {Form1->N11, Form1->N21, Form1->N31, Form1->N41};
        for (TMenuItem* item : items) item->SetEnabled(false);
        const QString cameraMenu = Form1->N7->Caption();

        new TForm4();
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
            << QStringList{"Controller1", "Controller2", "Controller3", "Controller4", "Controller5",
                           "Controller6"}
            << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("names stored empty keep the design")
            << QStringList{"", "Boiler  Room", "", kMissing, "", "Roof"}
            << QStringList{"Controller1", "Boiler  Room", "Controller3", "Controller4",
                           "Controller5", "Roof"}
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
        // Design state, with check marks the window must not touch.
        QVERIFY(items[0]->Enabled());
        for (int k = 2; k <= 6; ++k) QVERIFY(!items[k - 1]->Enabled());
        for (int k = 1; k <= 6; ++k) items[k - 1]->SetChecked(k == 3 || k == 5);

        new TForm7();
        QVERIFY(Form7);
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(items[k - 1]->Caption(), captions[k - 1]);
            QCOMPARE(items[k - 1]->Enabled(), enabled[k - 1]);
            QCOMPARE(items[k - 1]->Checked(), k == 3 || k == 5);
            const QString name = names[k - 1] == kMissing ? QStringLiteral("Controller%1").arg(k)
                                                          : names[k - 1];
            QCOMPARE(Form7->Edits[4 * k - 3]->text(), name);
        }
    }

    // The controller fields: stored values as they are, defaults for missing keys.
    void controllerFields() {
        writeSettings(QStringLiteral("[Controller_List]\nCurrent_Controller=Controller2\n"
                                     "Controller_2_IP=10.0.0.7\nController_2_Port=abc\n"
                                     "Controller_2_SN=AB  12\nController_2_Type=crane\n"
                                     "Controller_3_Type=Crane\nController_4_IP=\n"));
        createMain();
        new TForm7();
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
        writeSettings(QStringLiteral("[NetWork_Config]\nSN=SN  42\n"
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

        new TForm2();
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
        QTest::addColumn<int>("badOn");   // channel whose ON icon is bad, 0 for none
        QTest::addColumn<QString>("onPath");
        QTest::addColumn<int>("badOff");  // channel whose OFF icon is bad, 0 for none
        QTest::addColumn<QString>("offPath");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");  // %1 is the temporary folder
        QTest::newRow("missing ON file")
            << 12 << "gone.png" << 0 << "" << "EFOpenError"
            << "Cannot open file \"%1/gone.png\". ";
        QTest::newRow("unknown extension") << 0 << "" << 20 << "notes.txt"
                                           << "EInvalidGraphic"
                                           << "Unknown picture file extension (.txt)";
        QTest::newRow("OFF pictures load first")
            << 1 << "gone.png" << 32 << "also_gone.bmp" << "EFOpenError"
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

        const Raised raised = Catch([] { new TForm2(); });
        Form2 = nullptr;  // start-up resets the global of a window that failed
        QCOMPARE(raised.kind, kind);
        const QString expected = QString(message).replace(QStringLiteral("%1"), dir_->path());
        QVERIFY2(raised.message.startsWith(expected), qPrintable(raised.message));
    }

    // Save writes the serial number, then Light1..Light32, each text as it stands, and hides.
    void deviceConfigSave() {
        writeSettings(QStringLiteral("[NetWork_Config]\nMode=LAN\nIP=10.1.1.1\n"));
        setDefaultIconPaths();
        new TForm2();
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
        new TForm3();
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
            QStringList{"NetWork_Config/Mode=LAN", "NetWork_Config/IP=10.0.0.9",
                        "NetWork_Config/Port=abc"} +
            menu +
            QStringList{"Title_Config/Software_title=Tarvo Smart Home Control System",
                        "Title_Config/CopyRight=Made By Velmora"};
        QCOMPARE(Entries(settings()), expected);
        QVERIFY(!Form3->isVisible());
        // Nothing of it reaches the running main window.
        QCOMPARE(Form1->N1->Caption(), QStringLiteral("Menu Config"));
        QCOMPARE(Form1->Buttons[65]->text(), QStringLiteral("ALL ON"));
    }

    // A settings file that cannot be written: the Save raises the write error, the window stays
    // open and the file stays as it was.
    void saveFailure_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("readOnlyFile");  // else a folder where the file should be
        QTest::newRow("Device Config, folder") << "Device Config" << false;
        QTest::newRow("Window Config, folder") << "Window Config" << false;
        QTest::newRow("Device Config, read-only file") << "Device Config" << true;
        QTest::newRow("Window Config, read-only file") << "Window Config" << true;
    }
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        TForm* window = nullptr;
        std::function<void()> save;
        if (dialog == "Device Config") {
            setDefaultIconPaths();
            window = new TForm2();
            save = [] { Form2->Button65->Click(); };
        } else {
            createMain();
            window = new TForm3();
            save = [] { Form3->Button1->Click(); };
        }
        window->show();
        QByteArray before;
        if (readOnlyFile) {
            // Every key the Save writes is already stored with the value it would write.
            window->hide();
            save();
            window->show();
            before = FileBytes(settings());
            QVERIFY(::chmod(QFile::encodeName(settings()).constData(), 0444) == 0);
        } else {
            makeSettingsUnwritable();
        }

        const Raised raised = Catch(save);
        QCOMPARE(raised.kind, QStringLiteral("EIniFileException"));
        QCOMPARE(raised.message, QStringLiteral("Unable to write to ") + settings());
        QVERIFY(window->isVisible());
        if (readOnlyFile) QCOMPARE(FileBytes(settings()), before);
    }

    // A user's click on Save: the write error reaches the default handler and the window stays.
    void saveFailureByUserClick() {
        createMain();
        new TForm3();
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
    }
    void saveFailingPartWayWritesNothing() {
        QFETCH(QString, dialog);
        const QString huge(4000, u'x');
        TForm* window = nullptr;
        std::function<void()> save;
        writeSettings(QStringLiteral("[NetWork_Config]\nSN=old\nIP=10.0.0.1\n"));
        if (dialog == "Device Config") {
            setDefaultIconPaths();
            window = new TForm2();
            Form2->Edit11->setText(huge);
            save = [] { Form2->Button65->Click(); };
        } else {
            createMain();
            window = new TForm3();
            Form3->Edit13->setText(huge);
            save = [] { Form3->Button1->Click(); };
        }
        window->show();
        const QByteArray before = FileBytes(settings());

        Raised raised;
        {
            // Every short key would fit; the huge value does not.
            FileSizeLimit limit(3000);
            raised = Catch(save);
        }
        QCOMPARE(raised.message, QStringLiteral("Unable to write to ") + settings());
        QVERIFY(window->isVisible());
        QCOMPARE(FileBytes(settings()), before);
        QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The cloud test window is created without reading or changing anything.
    void wanTestingWindow() {
        createMain();
        new TForm8();
        QVERIFY(Form8);
        QCOMPARE(Form8->windowTitle(), QStringLiteral("WiFi WAN Testing"));
        QCOMPARE(Form8->Button9->text(), QStringLiteral("Egret ALL ON"));
        QCOMPARE(Form8->Button6->text(), QStringLiteral("Crane ALL OFF"));
        QVERIFY(Form8->Edit5->text().isEmpty());
        QCOMPARE(Entries(settings()), QStringList{"NetWork_Config/Mode=LAN"});
    }
};

QTEST_MAIN(DialogsTest)
#include "ui_dialogs.moc"
