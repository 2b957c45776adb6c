// The main window: its design, and its construction from the settings file beside the executable.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <set>

#include "common/SettingsKeys.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Startup.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/ui/AxRemote.h"
#include "schedule/ui/Form6.h"
#include "support/FifoTrap.h"
#include "support/Fixture.h"
#include "support/ShownText.h"
#include "support/UserInput.h"

namespace {

const QString kOn = QStringLiteral("light_50pix.png");
const QString kOff = QStringLiteral("off_light_50pix.png");

struct Form1Deleter {
    void operator()(TForm1* f) const {
        delete f;
        if (Form1 == f) Form1 = nullptr;
    }
};
using Form1Ptr = std::unique_ptr<TForm1, Form1Deleter>;

// A text a control drew: where its style was asked to draw it, and the metrics of the painter's
// font (the font actually drawn with, at the device's scale).
struct DrawnItem {
    QString text;
    QRect rect;
    int flags = 0;
    QRectF ink;       // the text's glyphs, relative to the left of rect
    qreal advance{};  // its width as laid out
};

class DrawnItemRecorder : public QProxyStyle {
public:
    mutable QList<DrawnItem> items;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        const QFontMetricsF fm(painter->font(), painter->device());
        items << DrawnItem{text, rect, flags, fm.boundingRect(text), fm.horizontalAdvance(text)};
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
};

QList<DrawnItem> DrawnItems(QWidget* control) {
    DrawnItemRecorder recorder;
    control->setStyle(&recorder);
    control->grab();
    control->setStyle(nullptr);
    return recorder.items;
}

// Every text the program writes into the status bar, by panel.
QList<std::pair<int, QStringList>> StatusTexts() {
    QStringList link = {"Connecting... ",
                        "Connect OK! ",
                        "DisConnected!",
                        "Connect to Server failed!",
                        "Read Relay State OK!",
                        "This is Relay-8 Controller",
                        "This is Relay-32 Controller",
                        "Initialization completion"};
    for (int n = 1; n <= 32; ++n)
        link << QStringLiteral("Relay-%1 ON OK!").arg(n) << QStringLiteral("Relay-%1 OFF OK!").arg(n);
    // A cloud command that failed, and why; an HTTP status by its three digits.
    for (const char* why :
         {"no cloud host set", "libcurl missing", "no answer in time", "cannot connect", "host not found",
          "connection lost", "answer too long", "answer cut short", "request error"})
        link << QStringLiteral("Cloud command failed: ") + QLatin1String(why);
    for (int status = 100; status <= 999; ++status)
        link << QStringLiteral("Cloud command failed: HTTP %1").arg(status);
    return {{1, link}, {2, {"VER:20201027"}}, {3, {"Timer ON", "Timer OFF"}}};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> fx_;

    QString Folder() const { return fx_->Path(); }
    QString Ini() const { return SettingsPath(); }
    void WriteIni(const QByteArray& bytes) { QVERIFY(fx_->WriteSettings(bytes)); }
    QByteArray ReadIni() const { return fx_->SettingsBytes(); }
    // Constructs the main window as start-up does (the global set before the construction).
    Form1Ptr Construct() { return Form1Ptr(CreateForm(Form1)); }
    // The message of the exception that leaves the construction; empty when none does.
    QString ConstructionError() {
        try {
            Form1Ptr form = Construct();
        } catch (const Exception& e) {
            return e.Message;
        }
        return QString();
    }
    static QImage Picture(int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(c);
        return img;
    }

private slots:
    void init() {
        fx_ = std::make_unique<Fixture>();
        QVERIFY2(fx_->Ok(), qPrintable(fx_->Error()));
    }
    void cleanup() {
        QCOMPARE(Form1, nullptr);  // no test leaves a window behind
        QVERIFY2(fx_->reports.isEmpty(), qPrintable(fx_->reports.join(u'|')));
        fx_.reset();
    }

    void defaultsWithoutSettingsFile() {
        // Relative pictures come from the executable's folder, not the working folder.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
        auto restore = qScopeGuard([&] { QDir::setCurrent(cwd); });
        DeviceCode = QStringLiteral("stale");

        QVERIFY(!QFile::exists(Ini()));
        Form1Ptr f = Construct();
        QCOMPARE(Form1, f.get());
        QCOMPARE(f->windowTitle(), QStringLiteral("Tarvo Smart Home Control System"));
        QCOMPARE(f->StatusBar1->PanelCount(), 4);
        QCOMPARE(f->StatusBar1->PanelText(0), QStringLiteral("Velmora"));
        QCOMPARE(f->StatusBar1->PanelText(1), QString());
        QCOMPARE(f->StatusBar1->PanelText(2), QStringLiteral("VER:20201027"));
        QCOMPARE(f->StatusBar1->PanelText(3), QString());
        for (int n = 1; n <= Link::kChannelCount; ++n)
            QCOMPARE(f->ChannelLabel[n - 1]->text(), QStringLiteral("Light%1").arg(n));
        QCOMPARE(f->ClientSocket1->Host, QStringLiteral("192.168.1.200"));
        QCOMPARE(f->ClientSocket1->Port, 4196);
        QVERIFY(!f->ClientSocket1->Active());
        QVERIFY(f->LAN1->Checked());
        QVERIFY(!f->WAN1->Checked());
        QVERIFY(f->N2->Enabled());
        QVERIFY(!f->AutoConnect1->Checked());
        QCOMPARE(DeviceCode, QString());
        QVERIFY(!f->Channel32->Checked());
        QVERIFY(!f->Channel16->Checked());
        QVERIFY(f->Timer1->Enabled());
        QVERIFY(f->Timer2->Enabled());
        QCOMPARE(f->Timer1->Interval(), 3000);
        QCOMPARE(f->Timer2->Interval(), 3000);
        for (int n = 1; n <= Link::kChannelCount; ++n) {
            QCOMPARE(IconPath[n - 1], kOn);
            QCOMPARE(IconPath[31 + n], kOff);
            QCOMPARE(f->ChannelImage[n - 1]->PictureFile(), Folder() + kOff);
            QVERIFY(!f->ChannelImage[n - 1]->pixmap().isNull());
            QCOMPARE(f->ChannelImage[n - 1]->size(), QSize(50, 50));
        }
        for (QColor c : {f->InputShape[0]->BrushColor(), f->InputShape[7]->BrushColor()})
            QCOMPARE(c, QColor(0, 255, 0));

        // The only write of the construction: the work mode.
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("LAN"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kPortKey), QStringLiteral("<absent>"));
        QCOMPARE(fx_->Stored(Settings::kTitle, Settings::kSoftwareTitleKey), QStringLiteral("<absent>"));
    }

    void workMode_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("wan");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("WAN") << QByteArray("Mode=WAN") << true << "WAN";
        QTest::newRow("LAN") << QByteArray("Mode=LAN") << false << "LAN";
        QTest::newRow("lower-case wan: design LAN, not written") << QByteArray("Mode=wan") << false << "wan";
        QTest::newRow("Lan: design LAN, not written") << QByteArray("Mode=Lan") << false << "Lan";
        QTest::newRow("blanks around LAN") << QByteArray("Mode=  LAN  ") << false << "LAN";
        QTest::newRow("absent: default LAN written") << QByteArray("IP=10.0.0.1") << false << "LAN";
    }
    void workMode() {
        QFETCH(QByteArray, line);
        QFETCH(bool, wan);
        QFETCH(QString, storedAfter);
        WriteIni("[NetWork_Config]\n" + line + "\n");
        Form1Ptr f = Construct();
        QCOMPARE(f->WAN1->Checked(), wan);
        QCOMPARE(f->LAN1->Checked(), !wan);
        QCOMPARE(f->N2->Enabled(), !wan);
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), storedAfter);
    }

    void autoConnect_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("True") << QByteArray("True") << true;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("False") << QByteArray("False") << false;
    }
    void autoConnect() {
        QFETCH(QByteArray, value);
        QFETCH(bool, checked);
        WriteIni("[NetWork_Config]\nLAN_Auto_Connect=" + value + "\n");
        Form1Ptr f = Construct();
        QCOMPARE(f->AutoConnect1->Checked(), checked);
        QVERIFY(!f->ClientSocket1->Active());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kAutoConnectKey), QString::fromLatin1(value));
    }

    void currentController_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("checked");  // 1..6
        QTest::newRow("Controller4") << QByteArray("Controller4") << 4;
        QTest::newRow("Controller6") << QByteArray("Controller6") << 6;
        QTest::newRow("controller4") << QByteArray("controller4") << 1;
        QTest::newRow("Controller7") << QByteArray("Controller7") << 1;
        QTest::newRow("Controller0") << QByteArray("Controller0") << 1;
    }
    void currentController() {
        QFETCH(QByteArray, value);
        QFETCH(int, checked);
        WriteIni("[NetWork_Config]\nIP=10.1.2.3\nPort=502\n[Controller_List]\nCurrent_Controller=" + value +
                 "\nController_4_IP=10.9.9.9\nController_4_Port=9999\n");
        Form1Ptr f = Construct();
        TMenuItem* items[6] = {f->Controller11, f->Controller21, f->Controller31,
                               f->Controller41, f->Controller51, f->Controller61};
        for (int k = 1; k <= 6; ++k) QCOMPARE(items[k - 1]->Checked(), k == checked);
        // Only the mark: the socket keeps the address and port of NetWork_Config.
        QCOMPARE(f->ClientSocket1->Host, QStringLiteral("10.1.2.3"));
        QCOMPARE(f->ClientSocket1->Port, 502);
        // Controller items keep their design enabled states.
        QVERIFY(f->Controller11->Enabled());
        QVERIFY(!f->Controller41->Enabled());
    }

    void portConverts_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("port");
        QTest::newRow("decimal") << QByteArray("502") << 502;
        QTest::newRow("hexadecimal with $") << QByteArray("$10") << 16;
        QTest::newRow("no range check") << QByteArray("70000") << 70000;
    }
    void portConverts() {
        QFETCH(QByteArray, value);
        QFETCH(int, port);
        WriteIni("[NetWork_Config]\nPort=" + value + "\n");
        Form1Ptr f = Construct();
        QCOMPARE(f->ClientSocket1->Port, port);
    }

    void badPortEndsConstruction_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("letters") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("digits with a blank") << QByteArray("1 2");
    }
    void badPortEndsConstruction() {
        QFETCH(QByteArray, value);
        const QByteArray before = "[NetWork_Config]\nPort=" + value + "\nMode=WAN\n";
        WriteIni(before);
        QCOMPARE(ConstructionError(),
                 QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(value)));
        QCOMPARE(Form1, nullptr);
        // Nothing after the port ran: the work mode was not written back.
        QCOMPARE(ReadIni(), before);
    }

    void offIconLoads_data() {
        QTest::addColumn<QString>("stored");    // Light5_OFF; %1 = a folder outside the executable's
        QTest::addColumn<QString>("expected");  // the file loaded; %1 as above, %2 = executable's folder
        QTest::addColumn<QSize>("size");
        QTest::newRow("absolute path") << "%1/elsewhere.png"
                                       << "%1/elsewhere.png" << QSize(50, 50);
        QTest::newRow("sub-folder of the executable's folder") << "icons/sub.png"
                                                               << "%2icons/sub.png" << QSize(50, 50);
        QTest::newRow("64 x 64 picture sizes its control") << "big.png"
                                                           << "%2big.png" << QSize(64, 64);
        QTest::newRow("extension in capitals") << "CAPS.PNG"
                                               << "%2CAPS.PNG" << QSize(50, 50);
    }
    void offIconLoads() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QFETCH(QSize, size);
        QTemporaryDir other;
        QVERIFY(QDir(Folder()).mkdir(QStringLiteral("icons")));
        QVERIFY(Picture(50, 50, Qt::red).save(other.path() + QStringLiteral("/elsewhere.png"), "PNG"));
        QVERIFY(Picture(50, 50, Qt::red).save(Folder() + QStringLiteral("icons/sub.png"), "PNG"));
        QVERIFY(Picture(64, 64, Qt::red).save(Folder() + QStringLiteral("big.png"), "PNG"));
        QVERIFY(Picture(50, 50, Qt::red).save(Folder() + QStringLiteral("CAPS.PNG"), "PNG"));
        stored.replace(QLatin1String("%1"), other.path());
        expected.replace(QLatin1String("%1"), other.path()).replace(QLatin1String("%2"), Folder());
        // A missing ON icon is no failure: the construction loads only the OFF icons.
        WriteIni(
            QStringLiteral("[Device_ICO]\nLight5_OFF=%1\nLight5_ON=missing_on.png\n").arg(stored).toUtf8());

        Form1Ptr f = Construct();
        QCOMPARE(IconPath[36], stored);
        QCOMPARE(IconPath[4], QStringLiteral("missing_on.png"));
        QCOMPARE(f->ChannelImage[4]->PictureFile(), expected);
        QCOMPARE(f->ChannelImage[4]->size(), size);
        QCOMPARE(f->ChannelImage[4]->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(f->ChannelImage[5]->PictureFile(), Folder() + kOff);
    }

    void offIconFails_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");  // %1 = executable's folder
        QTest::newRow("text file") << "notes.txt"
                                   << "Unknown picture file extension (.txt)";
        QTest::newRow("empty value: the folder itself") << ""
                                                        << "Unknown picture file extension (.)";
        QTest::newRow("missing file") << "gone.png"
                                      << "Cannot open file \"%1gone.png\". ";
    }
    void offIconFails() {
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QFile txt(Folder() + QStringLiteral("notes.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("not a picture");
        txt.close();
        WriteIni(QStringLiteral("[Device_ICO]\nLight5_OFF=%1\n").arg(stored).toUtf8());
        const QString error = ConstructionError();
        QVERIFY2(error.startsWith(message.replace(QLatin1String("%1"), Folder())), qPrintable(error));
        QCOMPARE(Form1, nullptr);
    }

    void missingDefaultOffIconEndsConstruction() {
        QVERIFY(QFile::remove(Folder() + kOff));
        QVERIFY(
            ConstructionError().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(Folder() + kOff)));
    }

    void emptyValuesAreKept() {
        WriteIni("[Title_Config]\nSoftware_title=\nCopyRight=\n[Device_Config]\nLight7=\nLight8=Pump\n");
        Form1Ptr f = Construct();
        QCOMPARE(f->windowTitle(), QString());
        QCOMPARE(f->StatusBar1->PanelText(0), QString());
        QCOMPARE(f->ChannelLabel[6]->text(), QString());
        QCOMPARE(f->ChannelLabel[7]->text(), QStringLiteral("Pump"));
        QCOMPARE(f->ChannelLabel[8]->text(), QStringLiteral("Light9"));
    }

    void fileForms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("wan");
        const QByteArray body =
            "[Title_Config]\nSoftware_title=Pump House\n[NetWork_Config]\nMode=WAN\nSN=AB12\n";
        QByteArray crlf = body;
        crlf.replace("\n", "\r\n");
        QTest::newRow("LF") << body << "Pump House" << true;
        QTest::newRow("CRLF") << crlf << "Pump House" << true;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + body << "Pump House" << true;
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i) garbage.append(char((i * 7919) % 251));
        QTest::newRow("garbage") << garbage << "Tarvo Smart Home Control System" << false;
        QTest::newRow("3000-character title")
            << "[Title_Config]\nSoftware_title=" + QByteArray(3000, 'x') + "\n"
            << QString(2047, u'x') << false;
    }
    void fileForms() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(bool, wan);
        WriteIni(bytes);
        Form1Ptr f = Construct();
        QCOMPARE(f->windowTitle(), title);
        QCOMPARE(f->WAN1->Checked(), wan);
        if (wan) QCOMPARE(DeviceCode, QStringLiteral("AB12"));
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey),
                 wan ? QStringLiteral("WAN") : QStringLiteral("LAN"));
    }

    void unwritableSettingsEndConstruction() {
        // A folder where the settings file should be: no write can replace it, not even as root.
        QVERIFY(QDir().mkpath(Ini()));
        QCOMPARE(ConstructionError(), QStringLiteral("Unable to write to %1").arg(Ini()));
        QCOMPARE(Form1, nullptr);
    }

    void windowDesign() {
        Form1Ptr f = Construct();
        // The client area above the status bar, which stays in view along the bottom edge.
        QCOMPARE(f->Client()->size(), QSize(796, 610));
        QCOMPARE(f->pos(), QPoint(0, 129));
        QCOMPARE(f->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(f->font().pointSize(), 8);
        const Qt::WindowFlags flags = f->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        QCOMPARE(f->Buttons[65], f->Button65);
        QCOMPARE(f->Buttons[66], f->Button66);
        QCOMPARE(f->Button65->geometry(), QRect(13, 501, 101, 39));
        QCOMPARE(f->Button66->geometry(), QRect(14, 546, 101, 39));
        QCOMPARE(f->Button65->text(), QStringLiteral("ALL ON"));
        QCOMPARE(f->Button66->text(), QStringLiteral("ALL OFF"));
        QCOMPARE(f->GroupBox1->geometry(), QRect(120, 491, 668, 106));
        QCOMPARE(f->GroupBox1->title(), QStringLiteral("Input Status (Only Available in LAN Work Mode)"));
        QCOMPARE(f->InputShape[0]->geometry(), QRect(23, 24, 30, 30));
        QCOMPARE(f->InputShape[7]->geometry(), QRect(619, 24, 30, 30));
        QCOMPARE(f->InputLabel[7]->pos(), QPoint(616, 70));
        QCOMPARE(f->InputLabel[7]->text(), QStringLiteral("input-8"));
        QCOMPARE(f->StatusBar1->size(), QSize(796, 19));
        // The camera viewers lie right of the client area until the camera views widen it.
        QCOMPARE(f->AxRemote1->geometry(), QRect(807, 8, 458, 280));
        QCOMPARE(f->AxRemote2->geometry(), QRect(807, 294, 458, 280));
        QCOMPARE(f->ClientSocket1->Port, 4196);

        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QCOMPARE(f->centralWidget()->size(), QSize(796, 629));
        QCOMPARE(f->Client()->size(), QSize(796, 610));
        QCOMPARE(QRect(f->StatusBar1->mapTo(f->centralWidget(), QPoint(0, 0)), f->StatusBar1->size()),
                 QRect(0, 610, 796, 19));
        // The status bar follows the bottom edge when the window is resized.
        f->resize(f->width() + 100, f->height() + 50);
        QCoreApplication::sendPostedEvents();
        QWidget* area = f->centralWidget();
        QCOMPARE(QRect(f->StatusBar1->mapTo(area, QPoint(0, 0)), f->StatusBar1->size()),
                 QRect(0, area->height() - 19, area->width(), 19));
        QCOMPARE(f->Client()->size(), QSize(area->width(), area->height() - 19));
    }

    void channelPlaces_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QPoint>("label");
        QTest::addColumn<QPoint>("picture");
        QTest::addColumn<QPoint>("on");
        QTest::addColumn<QPoint>("off");
        QTest::newRow("1") << 1 << QPoint(30, 12) << QPoint(22, 31) << QPoint(14, 93) << QPoint(54, 93);
        QTest::newRow("8") << 8 << QPoint(727, 12) << QPoint(719, 31) << QPoint(712, 93) << QPoint(751, 93);
        QTest::newRow("11") << 11 << QPoint(229, 129) << QPoint(221, 149) << QPoint(213, 212)
                            << QPoint(252, 212);
        QTest::newRow("23") << 23 << QPoint(627, 250) << QPoint(619, 271) << QPoint(614, 335)
                            << QPoint(653, 335);
        QTest::newRow("30") << 30 << QPoint(527, 371) << QPoint(519, 392) << QPoint(512, 456)
                            << QPoint(552, 456);
        QTest::newRow("32") << 32 << QPoint(727, 371) << QPoint(719, 392) << QPoint(712, 456)
                            << QPoint(751, 456);
    }
    void channelPlaces() {
        QFETCH(int, channel);
        QFETCH(QPoint, label);
        QFETCH(QPoint, picture);
        QFETCH(QPoint, on);
        QFETCH(QPoint, off);
        Form1Ptr f = Construct();
        const int i = channel - 1;
        QCOMPARE(f->ChannelLabel[i]->pos(), label);
        QCOMPARE(f->ChannelImage[i]->pos(), picture);
        QCOMPARE(f->OnButton[i]->geometry(), QRect(on, QSize(34, 25)));
        QCOMPARE(f->OffButton[i]->geometry(), QRect(off, QSize(34, 25)));
        QCOMPARE(f->Buttons[2 * channel - 1], f->OnButton[i]);
        QCOMPARE(f->Buttons[2 * channel], f->OffButton[i]);
        QCOMPARE(f->OnButton[i]->text(), QStringLiteral("ON"));
        QCOMPARE(f->OffButton[i]->text(), QStringLiteral("OFF"));
        QCOMPARE(f->OnButton[i]->objectName(), QStringLiteral("Button%1").arg(2 * channel - 1));
        for (TButton* b : {f->OnButton[i], f->OffButton[i]}) {
            QVERIFY(!(b->focusPolicy() & Qt::TabFocus));
            QVERIFY(b->OnClick);
        }
        QVERIFY(f->ChannelLabel[i]->isVisibleTo(f.get()));
    }

    // Markup in the names and the credit of the settings file is shown as it stands, and nothing it
    // names is read while the window is drawn.
    void settingsTextsShownPlain() {
        FifoTrap fifo(Folder() + QStringLiteral("fifo"));
        QVERIFY(fifo.Made());
        const auto payloads = MarkupPayloads(fifo.Path());
        // Channels 1 (first column), 8 (last column) and 9 (second row); the credit.
        const int channels[] = {1, 8, 9};
        QByteArray ini = "[Device_Config]\n";
        for (int i = 0; i < 3; ++i)
            ini += "Light" + QByteArray::number(channels[i]) + "=" + payloads[i].second.toUtf8() + "\n";
        ini += "[Title_Config]\nCopyRight=" + payloads[0].second.toUtf8() + "\n";
        WriteIni(ini);
        Form1Ptr f = Construct();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->grab();
        for (int i = 0; i < 3; ++i) {
            TLabel* label = f->ChannelLabel[std::size_t(channels[i] - 1)];
            QCOMPARE(label->text(), payloads[i].second);
            const QString fault = NotShownPlain(label, payloads[i].second);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        const QList<QLabel*> panels = f->StatusBar1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(DrawnTexts(panels.value(0)), QStringList{payloads[0].second});
        QCOMPARE(fifo.Opens(), 0);
    }

    // A channel name stays in its column: up to the next column's name (the last column up to the
    // client area's edge). One that does not fit is shown as its beginning and "…", whole in its
    // tool tip; the label keeps its place.
    void longChannelNamesStayInTheirColumn_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("1: short") << 1 << "Porch" << false;
        QTest::newRow("1: 24 characters") << 1 << "Living room ceiling lamp" << true;
        QTest::newRow("7: 16 wide letters") << 7 << QString(16, 'W') << true;
        QTest::newRow("8: short") << 8 << "Garage" << false;
        QTest::newRow("8: long, last column") << 8 << "Garage door opener light" << true;
        QTest::newRow("29: 16 characters") << 29 << "Kitchen cupboard" << true;
        QTest::newRow("32: very long")
            << 32 << QStringLiteral("Outdoor lights ").repeated(8).trimmed() << true;
    }
    void longChannelNamesStayInTheirColumn() {
        QFETCH(int, channel);
        QFETCH(QString, name);
        QFETCH(bool, shortened);
        const QPoint place = Construct()->ChannelLabel[std::size_t(channel - 1)]->pos();
        WriteIni("[Device_Config]\nLight" + QByteArray::number(channel) + "=" + name.toUtf8() + "\n");
        Form1Ptr f = Construct();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        TLabel* label = f->ChannelLabel[std::size_t(channel - 1)];
        QCOMPARE(label->pos(), place);
        QCOMPARE(label->text(), name);
        const bool lastColumn = channel % 8 == 0;
        const int right =
            lastColumn ? f->Client()->width() - 1 : f->ChannelLabel[std::size_t(channel)]->x() - 1;
        QVERIFY2(label->geometry().right() < right,
                 qPrintable(QStringLiteral("%1 reaches %2").arg(label->geometry().right()).arg(right)));
        const QString fault = NotShownPlain(label, name);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(DrawnTexts(label) != QStringList{name}, shortened);
        // Its neighbours are untouched.
        for (int n : {channel - 1, channel + 1})
            if (n >= 1 && n <= Link::kChannelCount)
                QCOMPARE(DrawnTexts(f->ChannelLabel[std::size_t(n - 1)]),
                         QStringList{QStringLiteral("Light%1").arg(n)});
    }

    // A channel name with a right-to-left override, too long for its column: the "…" stays at the
    // end, to the right of what is shown of the name, and the neighbours draw as before.
    void directionMarksStayInAChannelName() {
        const QString name = QChar(0x202E) + QStringLiteral("Living room ceiling lamp");
        WriteIni("[Device_Config]\nLight1=" + name.toUtf8() + "\n");
        Form1Ptr f = Construct();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        TLabel* label = f->ChannelLabel[0];
        QCOMPARE(label->text(), name);
        const QStringList drawn = DrawnTexts(label);
        QCOMPARE(drawn.size(), 1);
        QVERIFY2(drawn[0].endsWith(QChar(0x2026)), qPrintable(drawn[0]));
        QVERIFY2(EndReadsLeftToRight(drawn[0], QString(QChar(0x2026)), label->font()), qPrintable(drawn[0]));
        QCOMPARE(ToolTipShown(label), name);
        QCOMPARE(DrawnTexts(f->ChannelLabel[1]), QStringList{QStringLiteral("Light2")});
    }

    // The status bar's panels keep their places and widths whatever their texts and the window's
    // width: a long credit text stays in its panel when the timer status appears and when the
    // camera views close.
    void statusPanelsKeepTheirPlaces() {
        WriteIni("[Title_Config]\nCopyRight=" +
                 QByteArray("Made by Velmora Automation, all rights reserved, ").repeated(3) + "\n");
        CreateForms();
        const auto release = qScopeGuard([] { ReleaseForms(); });
        Form1->Timer1->SetEnabled(false);
        Form1->Timer2->SetEnabled(false);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const QList<QLabel*> panels = Form1->StatusBar1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(panels.size(), 4);
        const auto places = [&] {
            QCoreApplication::sendPostedEvents();
            QList<QRect> r;
            for (QLabel* p : panels) r << p->geometry();
            return r;
        };
        Form1->StatusBar1->SetPanelText(1, QStringLiteral("Read Relay State OK!"));
        const QList<QRect> design = places();
        // The credit panel ends where the link status begins.
        for (int i = 1; i < 4; ++i) QVERIFY(design[i].x() >= design[i - 1].x() + design[i - 1].width());

        QVERIFY(UserClick(Form6->Button1));  // Enable Timer
        QCOMPARE(Form1->StatusBar1->PanelText(3), QStringLiteral("Timer ON"));
        QCOMPARE(places(), design);
        QVERIFY(UserPick(Form1->N9));   // IPCamera OPEN-1
        QVERIFY(UserPick(Form1->N10));  // IPCamera Close
        const QList<QRect> after = places();
        QCOMPARE(after.mid(0, 3), design.mid(0, 3));
        QCOMPARE(after[3].x(), design[3].x());
        QVERIFY(UserClick(Form6->Button2));  // Disable Timer
        QCOMPARE(places().mid(0, 3), design.mid(0, 3));
    }

    // Every status text the program writes shows whole inside its panel, in the font the window
    // draws with, at scale 1 and 2 (the second in a child of this program started with
    // QT_SCALE_FACTOR=2), starting clear of the separator on the panel's left; the credit panel
    // gives up the room and ends before the next panel begins.
    void statusTextsShowWhole_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("largeItalic");  // the window's font: twice its size, italic
        QTest::newRow("scale 1") << 1 << false;
        QTest::newRow("scale 2") << 2 << false;
        // The panels widen for texts that no longer fit their design widths, to the last pixel a
        // slanted letter reaches past its advance.
        QTest::newRow("a large italic font") << 1 << true;
    }
    void statusTextsShowWhole() {
        QFETCH(int, scale);
        QFETCH(bool, largeItalic);
        if (qApp->devicePixelRatio() != scale) {
            QVERIFY2(qEnvironmentVariableIsEmpty("TARVO_TEST_SCALE"), "the scale did not take");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            env.insert(QStringLiteral("TARVO_TEST_SCALE"), QString::number(scale));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("statusTextsShowWhole:") + QTest::currentDataTag()});
            QVERIFY(child.waitForFinished(120000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        WriteIni("[Title_Config]\nCopyRight=" +
                 QByteArray("Made by Velmora Automation, all rights reserved, ").repeated(3) + "\n");
        Form1Ptr f = Construct();
        if (largeItalic) {
            QFont font = f->font();
            font.setPointSizeF(font.pointSizeF() * 2);
            font.setItalic(true);
            f->setFont(font);
        }
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        TStatusBar* bar = f->StatusBar1;
        const QList<QLabel*> panels = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        QList<QFrame*> separators;
        for (QFrame* frame : bar->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
            if (frame->frameShape() == QFrame::VLine) separators << frame;
        QCOMPARE(panels.size(), 4);
        QCOMPARE(separators.size(), 3);
        std::sort(separators.begin(), separators.end(), [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
        QCoreApplication::sendPostedEvents();
        for (int i = 1; i < 4; ++i) QVERIFY(panels[i]->x() >= panels[i - 1]->geometry().right() + 1);
        QCOMPARE(panels[3]->geometry().right(), bar->width() - 1);
        QVERIFY(panels[0]->width() > 0);

        for (const auto& [panel, texts] : StatusTexts()) {
            // From the separator on the panel's left to the one on its right (or the bar's end).
            const int left = separators[panel - 1]->geometry().right() + 1;
            const int right = panel < 3 ? separators[panel]->x() - 1 : bar->width() - 1;
            for (const QString& text : texts) {
                bar->SetPanelText(panel, text);
                const QList<DrawnItem> drawn = DrawnItems(panels[panel]);
                QCOMPARE(drawn.size(), 1);
                QCOMPARE(drawn[0].text, text);
                const QPoint at = panels[panel]->mapTo(bar, drawn[0].rect.topLeft());
                const qreal start = at.x() + std::min<qreal>(0, drawn[0].ink.left());
                const qreal end = at.x() + std::max(drawn[0].advance, drawn[0].ink.right());
                const QString where = QStringLiteral("%1 in panel %2: %3..%4, room %5..%6")
                                          .arg(text)
                                          .arg(panel)
                                          .arg(start)
                                          .arg(end)
                                          .arg(left)
                                          .arg(right);
                QVERIFY2(start >= left && end <= right + 1, qPrintable(where));
                QVERIFY2(end <= panels[panel]->mapTo(bar, QPoint(panels[panel]->width(), 0)).x(),
                         qPrintable(where));
            }
        }
        // The credit is cut at its panel's edge, before the link status's separator.
        QVERIFY(panels[0]->geometry().right() < separators[0]->x() + separators[0]->width());
        QVERIFY(panels[0]->geometry().right() < panels[1]->x());
    }

    // The link status panel is measured for every text the link writes there: the connection's,
    // and each reply's, channel 32's included. An HTTP status is measured by one text per digit,
    // repeated, as wide as any status of three digits: statusTextsShowWhole draws each of them.
    void linkStatusPanelKnowsEveryText() {
        const QStringList known = TForm1::LinkStatusTexts();
        const QRegularExpression httpStatus(QStringLiteral("^Cloud command failed: HTTP \\d{3}$"));
        for (const QString& text : StatusTexts().value(0).second)
            if (!httpStatus.match(text).hasMatch()) QVERIFY2(known.contains(text), qPrintable(text));
        for (char digit = '0'; digit <= '9'; ++digit)
            QVERIFY(known.contains(QStringLiteral("Cloud command failed: HTTP ") +
                                   QString(3, QLatin1Char(digit))));
    }

    void menuDesign() {
        Form1Ptr f = Construct();
        const std::set<QString> hidden = {"aaaa1", "N18", "N5", "N11", "N21", "N31", "N41", "Skin1", "N20"};
        const std::set<QString> checked = {"Controller11", "LAN1", "N11", "N13", "N14", "N15", "N16"};
        const std::set<QString> disabled = {"Controller21", "Controller31", "Controller41", "Controller51",
                                            "Controller61"};
        const QList<TMenuItem*> items = f->findChildren<TMenuItem*>();
        QCOMPARE(items.size(), 52);  // 50 of the main menu, 2 of the tray menu
        for (TMenuItem* it : items) {
            const QString name = it->objectName();
            QVERIFY2(!name.isEmpty(), qPrintable(it->Caption()));
            QVERIFY2(it->Visible() == !hidden.count(name), qPrintable(name));
            QVERIFY2(it->Checked() == bool(checked.count(name)), qPrintable(name));
            QVERIFY2(it->Enabled() == !disabled.count(name), qPrintable(name));
        }
        // Menu bar order and a few design captions.
        QStringList bar;
        for (QAction* a : f->menuBar()->actions()) bar << a->text();
        QCOMPARE(bar, QStringList({"系统", "本地控制", "Timer", "工作模式", "网络摄像头", "皮肤", "Refresh",
                                   "Testing"}));
        QCOMPARE(f->Exit1->Caption(), QStringLiteral("退出"));
        QCOMPARE(f->Exit1->Parent(), f->System1);
        QCOMPARE(f->N17->Caption(), QStringLiteral("翻转"));
        QCOMPARE(f->N17->Parent(), f->N8);
        QCOMPARE(f->Config2->Parent(), f->ControllerList1);
        QCOMPARE(f->Channel16->Parent(), f->aaaa1);

        // The tray icon and its menu.
        QCOMPARE(f->TrayIcon1->toolTip(), QStringLiteral("Radod Ivudazuzaz"));
        QVERIFY(!f->TrayIcon1->icon().isNull());
        QCOMPARE(f->TrayIcon1->contextMenu(), f->PopupMenu1);
        QStringList tray;
        for (QAction* a : f->PopupMenu1->actions()) tray << a->text();
        QCOMPARE(tray, QStringList({"Show", "Exit"}));
    }

    // The design binds each control and event to its own handler.
    void eventsReachTheirHandlers() {
        Form1Ptr f = Construct();
        f->ClientSocket1->OnConnecting();
        QCOMPARE(f->StatusBar1->PanelText(1), QStringLiteral("Connecting... "));
        f->ClientSocket1->OnConnect();
        QCOMPARE(f->StatusBar1->PanelText(1), QStringLiteral("Connect OK! "));
        f->ClientSocket1->OnDisconnect();
        QCOMPARE(f->StatusBar1->PanelText(1), QStringLiteral("DisConnected!"));
        int code = 111;
        f->ClientSocket1->OnError(TErrorEvent::eeConnect, code);
        QCOMPARE(f->StatusBar1->PanelText(1), QStringLiteral("Connect to Server failed!"));
        QCOMPARE(code, 111);

        // Channel buttons by number: a click shows that channel's ON or OFF picture at once.
        for (int channel : {1, 17, 32}) {
            f->Buttons[2 * channel - 1]->click();
            QCOMPARE(f->ChannelImage[channel - 1]->PictureFile(), Folder() + kOn);
            QCOMPARE(f->ChannelImage[channel % 32]->PictureFile(), Folder() + kOff);
            f->Buttons[2 * channel]->click();
            QCOMPARE(f->ChannelImage[channel - 1]->PictureFile(), Folder() + kOff);
        }
        f->Button65->click();
        f->Button66->click();
        // And a user's real click.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QTest::mouseClick(f->Buttons[9], Qt::LeftButton);
        QCOMPARE(f->ChannelImage[4]->PictureFile(), Folder() + kOn);

        QVERIFY(!f->AutoConnect1->Checked());
        QVERIFY(UserPick(f->AutoConnect1));
        QVERIFY(f->AutoConnect1->Checked());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kAutoConnectKey), QStringLiteral("True"));

        // Hidden from the user: the program picks the count.
        f->Channel16->Click();
        QVERIFY(f->Channel16->Checked());
        QVERIFY(!f->OnButton[16]->isVisibleTo(f.get()));
        f->Channel32->Click();
        QVERIFY(f->Channel32->Checked());
        QVERIFY(f->OnButton[16]->isVisibleTo(f.get()));
        QVERIFY(f->Timer1->OnTimer);
        QVERIFY(f->Timer2->OnTimer);
    }

    // A hidden item, or one inside a hidden or disabled submenu, still runs when code invokes it, as
    // the construction does for the stored work mode; a user cannot pick it.
    void workModeItemsRunFromCode() {
        Form1Ptr f = Construct();
        f->N6->SetVisible(false);
        f->N6->SetEnabled(false);
        QVERIFY(!UserPick(f->WAN1));
        f->WAN1->Click();
        QVERIFY(f->WAN1->Checked());
        QVERIFY(!f->LAN1->Checked());
        QVERIFY(!f->N2->Enabled());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("WAN"));

        // A disabled item does not run.
        f->LAN1->SetEnabled(false);
        f->LAN1->Click();
        QVERIFY(f->WAN1->Checked());
        f->LAN1->SetEnabled(true);

        // A user's pick of the mode already in force keeps its mark and writes it again.
        f->N6->SetVisible(true);
        f->N6->SetEnabled(true);
        QVERIFY(QFile::remove(Ini()));
        QVERIFY(UserPick(f->WAN1));
        QVERIFY(f->WAN1->Checked());
        QVERIFY(f->WAN1->Action()->isChecked());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("WAN"));
        QVERIFY(UserPick(f->LAN1));
        QVERIFY(f->LAN1->Action()->isChecked());
        QVERIFY(!f->WAN1->Action()->isChecked());
        QVERIFY(f->N2->Enabled());
        QCOMPARE(fx_->Stored(Settings::kNetwork, Settings::kModeKey), QStringLiteral("LAN"));
    }

    // Switching the mode when the file cannot be written: the marks change, the write error goes
    // to the report, and the window goes on.
    void workModeWriteFailureIsReported() {
        Form1Ptr f = Construct();
        QVERIFY(QFile::remove(Ini()));
        QVERIFY(QDir().mkpath(Ini()));
        QVERIFY(UserPick(f->WAN1));
        QCOMPARE(fx_->reports, QStringList{QStringLiteral("Unable to write to %1.").arg(Ini())});
        fx_->reports.clear();
        QVERIFY(f->WAN1->Checked());
        QVERIFY(!f->N2->Enabled());
    }

    void exitAndShowItems() {
        Form1Ptr f = Construct();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QVERIFY(UserPick(f->Exit1));
        QVERIFY(!f->isVisible());
        QVERIFY(UserPick(f->Show1));
        QVERIFY(f->isVisible());
        QVERIFY(UserPick(f->Exit2));
        QVERIFY(!f->isVisible());
    }

    // The window as the user sees it (set TARVO_SCREENSHOT to a file name to keep the picture).
    void rendersPanel() {
        Form1Ptr f = Construct();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        const QImage shot = f->grab().toImage();
        const QString file = qEnvironmentVariable("TARVO_SCREENSHOT");
        if (!file.isEmpty()) QVERIFY(shot.save(file));
        // Every OFF picture is drawn where its control lies.
        const QImage off = f->ChannelImage[0]->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = f->ChannelImage[31]->mapTo(f.get(), QPoint(25, 25));
        QCOMPARE(shot.convertToFormat(QImage::Format_RGB32).pixelColor(at), off.pixelColor(25, 25));
    }
};

QTEST_MAIN(MainWindowTest)
#include "ui_mainwindow.moc"
