// "Window Config": the captions and fields its construction reads and applies to the main
// window, and its Save.
#include <QtTest>
#include <memory>

#include "common/SettingsKeys.h"
#include "mainwindow/Startup.h"
#include "support/SettingsWindows.h"
#include "support/ShownText.h"

namespace {

// One caption row of "Window Config": its key and default, the edit that holds it and the
// captions of the main-window controls it names.
struct CaptionRow {
    // The key alone, without its section: the captions test writes it under Settings::kMenu, and
    // the Save test puts "Menu_Config/" before it.
    QString key;
    // The caption expected when the key is absent. A key stored empty does not fall back to it:
    // the caption is then empty.
    QString def;
    // A pointer to the member, not to an edit, so the table can be built before Form3 exists and
    // still fits after the forms are created anew. It is applied as Form3->*row.edit.
    TEdit* TForm3::*edit;
    // Reads the captions when called, from the form passed in, so no row keeps a pointer to a
    // form. It gives a list because one row can name many controls: "ON" names 32 buttons.
    std::function<QStringList(TForm1*)> captions;
};

// Captures which menu item is meant, and looks up its caption only when the returned function
// runs.
std::function<QStringList(TForm1*)> Item(TMenuItem* TForm1::*item) {
    return [item](TForm1* f) { return QStringList{(f->*item)->Caption()}; };
}
// Both ends are included: (1, 63, 2) reads buttons 1, 3, ... 63, which are 32 texts, and (65, 65,
// 1) reads button 65 alone. The numbers are captured by value, since the function runs long after
// this call has returned.
std::function<QStringList(TForm1*)> ButtonsFrom(int first, int last, int step) {
    return [=](TForm1* f) {
        QStringList texts;
        for (int n = first; n <= last; n += step) texts << f->Buttons[n]->text();
        return texts;
    };
}
// The index counts from 0 while the keys count from 1: "Menu_Button_Input1" goes with
// InputLabel[0].
std::function<QStringList(TForm1*)> InputLabel(int index) {
    return [index](TForm1* f) { return QStringList{f->InputLabel[index]->text()}; };
}

// The order of the rows matters. The "mixed" run stores a key or leaves it out by its place here,
// and the Save test builds its expected list in this order. The edits do not run on by number:
// Edit13 to Edit16 hold the address, port, title and credit and are checked apart, and Edit17 and
// Edit18 stand between Edit31 and Edit32.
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
    // Built at the first call and shared by the tests after it, which only read it.
    return rows;
}

}  // namespace

// The main window has to exist before Form3, because constructing Form3 sets captions on it. A
// test that stores settings therefore writes the file first, then calls CreateMain(), then
// CreateForm(Form3), and compares what each step left.
class WindowConfigTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx_;

    // Call it before the windows are created, as they read the settings while being constructed. A
    // failed QVERIFY returns from this helper only: the test is marked as failed, but its next
    // lines still run.
    void writeSettings(const QString& text) { QVERIFY(fx_->WriteSettings(text.toUtf8())); }

private slots:
    // Qt Test calls this before each data row, not once per test function, so each row begins with
    // its own start-up and ends with cleanup().
    void init() { StartSettingsTest(fx_); }

    void cleanup() { EndSettingsTest(fx_); }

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
        // Pins the size of the table, so a row lost or added by mistake is noticed. The numbers in
        // the Save test's comment, 1-28 and 29-40, rest on it too.
        QCOMPARE(rows.size(), std::size_t(40));

        QStringList expected;
        QList<QPair<QString, QString>> keys;
        // Builds what goes into the file and what the window should show side by side. In "mixed",
        // i = 0 stores "Cap 1  x" for "System", while i = 1 stays missing and expects its default,
        // "Menu Config". The two spaces inside the stored text must survive the reading.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QString value = kMissing;
            if (mode == "stored" || (mode == "mixed" && i % 2 == 0))
                value = QStringLiteral("Cap %1  x").arg(i + 1);
            else if (mode == "empty")
                value = QString();
            keys << qMakePair(rows[i].key, value);
            expected << (value == kMissing ? rows[i].def : value);
        }
        // With "none" no file is written at all; the values are then all kMissing, so the defaults
        // are expected throughout.
        if (mode != "none") writeSettings(IniText({{Settings::kMenu, keys}}));

        // Created apart from Form3, so that the texts below are taken before Form3's construction
        // can change them.
        CreateMain();
        // What the window must leave alone.
        const QString title = Form1->windowTitle();
        const QString credit = Form1->StatusBar1->PanelText(0);
        const QString channel7 = Form1->ChannelLabel[6]->text();
        const QString testing = Form1->N20->Caption();
        const QString controller2 = Form1->Controller21->Caption();

        // Construction alone must apply the captions: Form3 is not shown here, and the last check
        // makes sure it did not show itself.
        CreateForm(Form3);
        QVERIFY(Form3);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const CaptionRow& row = rows[i];
            QCOMPARE((Form3->*row.edit)->text(), expected[int(i)]);
            const QStringList captions = row.captions(Form1);
            // Without this an empty list would pass, as the loop below would have nothing to
            // compare.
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
        // An empty text here means that no settings file is written, not that an empty one is.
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
        CreateMain();
        CreateForm(Form3);
        QCOMPARE((QStringList{Form3->Edit13->text(), Form3->Edit14->text(), Form3->Edit15->text(),
                              Form3->Edit16->text()}),
                 fields);
    }

    // Save writes rows 1-28, the address, port, title and credit, then rows 29-40, and hides.
    void windowConfigSave() {
        CreateMain();
        CreateForm(Form3);
        Form3->show();
        // An emptied caption must be saved as a key with no value, not left out or replaced by its
        // default.
        Form3->Edit2->setText(QString());
        Form3->Edit13->setText(QStringLiteral("10.0.0.9"));
        // Not a number on purpose: Save writes the port as typed, and "Port=abc" is expected
        // below.
        Form3->Edit14->setText(QStringLiteral("abc"));
        Form3->Edit41->setText(QStringLiteral("All  On"));
        // The mode entry is already in the file once the windows exist, before any Save, so it
        // also has to be in the expected list.
        const QStringList before = Entries(fx_->SettingsFile());
        QCOMPARE(before, QStringList{"NetWork_Config/Mode=LAN"});

        QVERIFY(UserClick(Form3->Button1));

        QStringList menu;
        const auto& rows = CaptionRows();
        // The rows give the defaults, with the two edited captions put in by key. The changed
        // address and port have no row and are added below.
        for (const CaptionRow& row : rows) {
            QString value = row.def;
            if (row.key == "Menu_System_Menu_Config") value = QString();
            if (row.key == "Menu_Button_ALL ON") value = QStringLiteral("All  On");
            menu << QStringLiteral("Menu_Config/") + row.key + u'=' + value;
        }
        // Grouped by section, not in the order Save writes: the title and credit come after all 40
        // captions. That makes 1 + 2 + 40 + 2 = 45 entries.
        const QStringList expected =
            QStringList{"NetWork_Config/Mode=LAN", "NetWork_Config/IP=10.0.0.9", "NetWork_Config/Port=abc"} +
            menu +
            QStringList{"Title_Config/Software_title=Tarvo Smart Home Control System",
                        "Title_Config/CopyRight=Made By Velmora"};
        QCOMPARE(Entries(fx_->SettingsFile()), expected);
        QVERIFY(!Form3->isVisible());
        // Nothing of it reaches the running main window.
        QCOMPARE(Form1->N1->Caption(), QStringLiteral("Menu Config"));
        QCOMPARE(Form1->Buttons[65]->text(), QStringLiteral("ALL ON"));
    }

    // A user's click on Save: the write error reaches the default handler and the window stays.
    void saveFailureByUserClick() {
        CreateMain();
        CreateForm(Form3);
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        // Done only after both windows are built, so that the click on Save is what meets the
        // error.
        MakeSettingsUnwritable(*fx_);
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QCOMPARE(fx_->reports,
                 QStringList{QStringLiteral("Unable to write to ") + fx_->SettingsFile() + u'.'});
        fx_->reports.clear();
        QVERIFY(Form3->isVisible());

        // Writable again: the same click saves and hides.
        QVERIFY(QDir().rmdir(fx_->SettingsFile()));
        QTest::mouseClick(Form3->Button1, Qt::LeftButton);
        QVERIFY(!Form3->isVisible());
        // One entry fewer than in windowConfigSave: the new file starts without the mode, so it
        // holds 2 + 40 + 2 = 44 entries.
        QCOMPARE(Entries(fx_->SettingsFile()).size(), 44);
    }

    // Captions from "Window Config" stay in their places: an input name up to the next input's
    // name (the last one up to the group box's edge), an ON or OFF caption inside its button. One
    // that does not fit is shown as its beginning and "…", whole in its tool tip; one that fits is
    // shown whole, its label as wide as the text.
    void captionsStayInTheirPlaces_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("input 1: one letter") << "Menu_Button_Input1"
                                             << "I" << false;
        QTest::newRow("input 3: long name") << "Menu_Button_Input3"
                                            << "Water level sensor in the north basement" << true;
        QTest::newRow("input 7: wide letters") << "Menu_Button_Input7" << QString(14, 'W') << true;
        QTest::newRow("input 8: long name at the edge") << "Menu_Button_Input8"
                                                        << "Smoke detector hall" << true;
        QTest::newRow("ON: Einschalten") << "Menu_Button_ON"
                                         << "Einschalten" << true;
        QTest::newRow("OFF: Ausschalten") << "Menu_Button_OFF"
                                          << "Ausschalten" << true;
        QTest::newRow("ALL OFF: long") << "Menu_Button_ALL OFF"
                                       << "Alle Ausgaenge ausschalten" << true;
    }
    // Takes the places before Form3 applies the stored caption and compares them afterwards, so a
    // control that moved or grew to fit its text is found.
    void captionsStayInTheirPlaces() {
        QFETCH(QString, key);
        QFETCH(QString, caption);
        QFETCH(bool, shortened);
        writeSettings(IniText({{Settings::kMenu, {{key, caption}}}}));
        CreateMain();
        QList<QRect> before;
        // Buttons are numbered from 1 and the list from 0, hence before[b - 1] further down.
        for (std::size_t b = 1; b <= 66; ++b) before << Form1->Buttons[b]->geometry();
        QList<QPoint> inputsBefore;
        for (TLabel* label : Form1->InputLabel) inputsBefore << label->pos();
        CreateForm(Form3);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));

        QList<QWidget*> controls;
        for (std::size_t b = 1; b <= 66; ++b) {
            QCOMPARE(Form1->Buttons[b]->geometry(), before[int(b - 1)]);
            // Finds the controls by their text(), which must hold the whole caption even where the
            // drawing is cut. A stored "ON" caption collects 32 buttons, an input name one label.
            if (Form1->Buttons[b]->text() == caption) controls << Form1->Buttons[b];
        }
        for (int i = 0; i < Link::kInputCount; ++i) {
            TLabel* label = Form1->InputLabel[std::size_t(i)];
            QCOMPARE(label->pos(), inputsBefore[i]);
            // Clear of the next name, or of the group box's frame.
            const int right = i + 1 < Link::kInputCount ? Form1->InputLabel[std::size_t(i + 1)]->x() - 1
                                                        : Form1->GroupBox1->width() - 3;
            // QRect::right() is the last column inside the label. With the next name at x = 100
            // the limit is 99, so the label may end at 98 at most and column 99 stays free. In a
            // group box 200 wide the last label may end at 196.
            QVERIFY2(label->geometry().right() < right, qPrintable(label->text()));
            if (label->text() == caption) controls << label;
        }
        // If no control carried the caption, the loop below would check nothing and the row would
        // pass.
        QVERIFY(!controls.isEmpty());
        for (QWidget* control : controls) {
            const QString fault = NotShownPlain(control, caption);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            // Checks both directions: a caption that should be cut must not be drawn whole, and
            // one that fits must not be cut. For "I" the drawn list is just that text, so the
            // comparison gives false, as the row says.
            QCOMPARE(DrawnTexts(control) != QStringList{caption}, shortened);
            // Only labels take their size from the text; buttons keep their geometry, which was
            // compared above.
            if (auto* label = qobject_cast<TLabel*>(control); label && !shortened)
                QCOMPARE(label->size(), label->sizeHint());
        }
        // The default captions beside them are shown whole.
        for (QWidget* control : std::initializer_list<QWidget*>{Form1->Buttons[65], Form1->InputLabel[4]}) {
            // A control that carries the caption under test was checked above, where being
            // shortened can be the right result.
            if (controls.contains(control)) continue;
            const QStringList drawn = DrawnTexts(control);
            QVERIFY2(drawn.size() == 1 && !drawn[0].endsWith(QChar(0x2026)), qPrintable(drawn.join(u'|')));
        }
    }

    // A settings file that cannot be written: the write error is reported, the window stays open
    // and the file stays as it was.
    void saveFailure_data() { SaveFailureRows({"Window Config"}); }
    // The columns "dialog" and "readOnlyFile" come from SaveFailureRows; their names and types
    // must match the fetches here, or Qt Test ends the run.
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        CheckSaveFailure(*fx_, dialog, readOnlyFile);
    }

    // A Save that cannot be written in full (a full disk, at IP) writes none of its keys.
    void saveFailingPartWayWritesNothing() {
        CheckSaveFailingPartWayWritesNothing(*fx_, QStringLiteral("Window Config"));
    }

    // Texts full of what a settings file could trip over keep the file whole and read back.
    void oddValuesKeepTheFileWhole_data() { OddValueRows({"caption", "title"}); }
    void oddValuesKeepTheFileWhole() {
        QFETCH(QString, field);
        QFETCH(int, length);
        CheckOddValueKeepsTheFileWhole(*fx_, field, length);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT stands in
// this source file, so its moc output has to be included after it.
QTEST_MAIN(WindowConfigTest)
#include "ui_window_config.moc"
