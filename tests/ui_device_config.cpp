// "Device Config": what its construction reads and shows, its Save, and the icon choosers of
// every channel.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "mainwindow/Startup.h"
#include "support/SettingsWindows.h"

namespace {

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

// The "Device Config" chooser buttons of each channel: "ON ICO", "OFF ICO".
int OnChooserButton(int channel) { return channel <= 8 ? channel + 2 : channel == 9 ? 1 : 2 * channel - 1; }
int OffChooserButton(int channel) { return channel <= 8 ? channel + 10 : channel == 9 ? 2 : 2 * channel; }

}  // namespace

class DeviceConfigTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx_;

    void writeSettings(const QString& text) { QVERIFY(fx_->WriteSettings(text.toUtf8())); }

private slots:
    void init() { StartSettingsTest(fx_); }

    void cleanup() { EndSettingsTest(fx_); }

    // "Device Config" reads the serial number and names, and shows each channel's icons from
    // the main window's icon table in the right preview.
    void deviceConfigLoad() {
        writeSettings(
            QStringLiteral("[NetWork_Config]\nSN=SN  42\n"
                           "[Device_Config]\nLight3=\nLight7=Pump  A\nLight32=Last\n"));
        for (int n = 1; n <= 32; ++n) {
            IconPath[n - 1] = QStringLiteral("icons/on%1.png").arg(n);
            IconPath[31 + n] = QStringLiteral("icons/off%1.PNG").arg(n);
            CopyRuntimeFile(QStringLiteral("light_50pix.png"), fx_->Path() + IconPath[n - 1]);
            CopyRuntimeFile(QStringLiteral("off_light_50pix.png"), fx_->Path() + IconPath[31 + n]);
        }
        // An absolute path is used as it stands.
        QTemporaryDir elsewhere;
        IconPath[4] = elsewhere.filePath(QStringLiteral("five.png"));
        CopyRuntimeFile(QStringLiteral("light_50pix.png"), IconPath[4]);

        CreateForm(Form2);
        QVERIFY(Form2);
        QCOMPARE(Form2->Edit33->text(), QStringLiteral("SN  42"));
        for (int n = 1; n <= 32; ++n) {
            QString name = QStringLiteral("Light%1").arg(n);
            if (n == 3) name = QString();
            if (n == 7) name = QStringLiteral("Pump  A");
            if (n == 32) name = QStringLiteral("Last");
            QCOMPARE(Form2->Edits[n]->text(), name);

            const QString on = n == 5 ? IconPath[4] : fx_->Path() + QStringLiteral("icons/on%1.png").arg(n);
            const QString off = fx_->Path() + QStringLiteral("icons/off%1.PNG").arg(n);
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
        QCOMPARE(Entries(fx_->SettingsFile()).size(), 4);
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
        QFile notes(fx_->Path() + QStringLiteral("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        SetDefaultIconPaths();
        if (badOn) IconPath[badOn - 1] = onPath;
        if (badOff) IconPath[31 + badOff] = offPath;

        const Raised raised = Catch([] { CreateForm(Form2); });
        QCOMPARE(raised.kind, kind);
        const QString expected = QString(message).replace(QStringLiteral("%1"), fx_->Path().chopped(1));
        QVERIFY2(raised.message.startsWith(expected), qPrintable(raised.message));
    }

    // Save writes the serial number, then Light1..Light32, each text as it stands, and hides.
    void deviceConfigSave() {
        writeSettings(QStringLiteral("[NetWork_Config]\nMode=LAN\nIP=10.1.1.1\n"));
        SetDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        Form2->Edit33->setText(QStringLiteral("SN  7"));
        Form2->Edit5->setText(QStringLiteral("Pump  two"));
        Form2->Edit9->setText(QString());
        Form2->Edits[32]->setText(QStringLiteral("Last one"));

        QVERIFY(UserClick(Form2->Button65));

        QStringList expected{"NetWork_Config/Mode=LAN", "NetWork_Config/IP=10.1.1.1",
                             "NetWork_Config/SN=SN  7"};
        for (int n = 1; n <= 32; ++n) {
            QString value = QStringLiteral("Light%1").arg(n);
            if (n == 5) value = QStringLiteral("Pump  two");
            if (n == 9) value = QString();
            if (n == 32) value = QStringLiteral("Last one");
            expected << QStringLiteral("Device_Config/Light%1=%2").arg(n).arg(value);
        }
        QCOMPARE(Entries(fx_->SettingsFile()), expected);
        QVERIFY(!Form2->isVisible());
        // The window keeps its texts for the next showing.
        QCOMPARE(Form2->Edit5->text(), QStringLiteral("Pump  two"));
    }

    // Every chooser shows the picked file in its own preview, then writes its own key; the shared
    // dialog offers the file picked last, whichever chooser opened it. The main window keeps the
    // icons it started with.
    void iconChoosers() {
        CreateMain();
        CreateForm(Form2);
        const QString a = PictureFile(*fx_, QStringLiteral("a.png"));
        const QString b = PictureFile(*fx_, QStringLiteral("b.PNG"), QStringLiteral("off_light_50pix.png"));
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
                QVERIFY(UserClick(Form2->Buttons[button]));
                QVERIFY(files.Answered());
                QCOMPARE(files.offered, last);  // nothing before the first pick
                QCOMPARE(preview->PictureFile(), pick);
                QCOMPARE(other->PictureFile(), otherPicture);
                expected << QStringLiteral("Device_ICO/Light%1_%2=%3")
                                .arg(channel)
                                .arg(on ? QStringLiteral("ON") : QStringLiteral("OFF"), pick);
                QCOMPARE(Entries(fx_->SettingsFile()).last(), expected.last());
                last = pick;
            }
        }
        QCOMPARE(Entries(fx_->SettingsFile()), expected);
        QCOMPARE(IconPath, iconsAtStart);
        QCOMPARE(Form1->ChannelImage[0]->PictureFile(), mainPicture);
        QVERIFY(!Form2->isVisible());

        // A second pick for the same icon replaces the first; the same file serves ON and OFF.
        files.Answer(b);
        QVERIFY(UserClick(Form2->Buttons[3]));
        QCOMPARE(Entries(fx_->SettingsFile())[1], QStringLiteral("Device_ICO/Light1_ON=") + b);
        QCOMPARE(Entries(fx_->SettingsFile()).size(), 65);
    }

    // A user's click opens the dialog too; cancelling it loads, writes and changes nothing, and
    // the next opening still offers the file picked last.
    void iconChooserCancel() {
        SetDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QString a = PictureFile(*fx_, QStringLiteral("a.png"));
        FileDialogDriver files;
        files.Answer(a);
        QTest::mouseClick(Form2->Buttons[1], Qt::LeftButton);  // "ON ICO" of channel 9
        QVERIFY(files.Answered());
        QCOMPARE(Form2->Image17->PictureFile(), a);
        const QString before = QString::fromUtf8(fx_->SettingsBytes());
        const QString preview = Form2->Image18->PictureFile();

        files.Answer(QString());
        QTest::mouseClick(Form2->Buttons[2], Qt::LeftButton);  // "OFF ICO" of channel 9
        QVERIFY(files.Answered());
        QCOMPARE(files.offered, a);
        QCOMPARE(QString::fromUtf8(fx_->SettingsBytes()), before);
        QCOMPARE(Form2->Image18->PictureFile(), preview);
        QCOMPARE(fx_->reports, QStringList());

        files.Answer(QString());
        QVERIFY(UserClick(Form2->Buttons[64]));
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
        SetDefaultIconPaths();
        CreateForm(Form2);
        const QString path = fx_->Path() + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString before = QString::fromUtf8(fx_->SettingsBytes());
        const QString preview = Form2->Image13->PictureFile();

        FileDialogDriver files;
        files.Answer(path);
        QVERIFY(UserClick(Form2->Buttons[15]));  // "OFF ICO" of channel 5
        QVERIFY(files.Answered());
        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY2(fx_->reports[0].startsWith(message), qPrintable(fx_->reports[0]));
        fx_->reports.clear();
        QCOMPARE(QString::fromUtf8(fx_->SettingsBytes()), before);
        QCOMPARE(Form2->Image13->PictureFile(), preview);

        // The error's kind, which its report does not show: the handler run from code.
        files.Answer(path);
        const Raised raised = Catch([] { Form2->Buttons[15]->Click(); });
        QVERIFY(files.Answered());
        QCOMPARE(raised.kind, QStringLiteral("EInvalidGraphic"));
        QVERIFY2(raised.message.startsWith(message), qPrintable(raised.message));
        QCOMPARE(QString::fromUtf8(fx_->SettingsBytes()), before);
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
        SetDefaultIconPaths();
        CreateForm(Form2);
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QString path = fx_->Path() + folder + u'/' + name;
        CopyRuntimeFile(QStringLiteral("light_50pix.png"), path);  // a picture the preview could show
        const QByteArray before = fx_->SettingsBytes();
        const QString preview = Form2->Image13->PictureFile();

        FileDialogDriver files;
        files.Answer(path);
        QTest::mouseClick(Form2->Buttons[15], Qt::LeftButton);  // "OFF ICO" of channel 5
        QVERIFY(files.Answered());
        QCOMPARE(Form2->OpenDialog1->FileName, path);  // the dialog gave the path as it is
        QCOMPARE(fx_->reports,
                 QStringList{"This file's path cannot be stored in the settings file: " + problem + u'.'});
        fx_->reports.clear();
        QCOMPARE(Form2->Image13->PictureFile(), preview);
        QCOMPARE(fx_->SettingsBytes(), before);
    }

    // A settings file that cannot be written: the write error is reported, the window stays open
    // and the file stays as it was.
    void saveFailure_data() { SaveFailureRows({"Device Config", "icon chooser"}); }
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        CheckSaveFailure(*fx_, dialog, readOnlyFile);
    }

    // A Save that cannot be written in full (a full disk, at Light11) writes none of its keys.
    void saveFailingPartWayWritesNothing() {
        CheckSaveFailingPartWayWritesNothing(*fx_, QStringLiteral("Device Config"));
    }

    // Texts full of what a settings file could trip over keep the file whole and read back.
    void oddValuesKeepTheFileWhole_data() { OddValueRows({"channel name", "box serial number"}); }
    void oddValuesKeepTheFileWhole() {
        QFETCH(QString, field);
        QFETCH(int, length);
        CheckOddValueKeepsTheFileWhole(*fx_, field, length);
    }
};

QTEST_MAIN(DeviceConfigTest)
#include "ui_device_config.moc"
