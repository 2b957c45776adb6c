// "Controller List Setting": the names its construction applies to the controller items, its
// fields and its Save.
#include <QtTest>
#include <memory>

#include "common/SettingsKeys.h"
#include "mainwindow/Startup.h"
#include "support/SettingsWindows.h"

class ControllerListTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx_;

    void writeSettings(const QString& text) { QVERIFY(fx_->WriteSettings(text.toUtf8())); }

private slots:
    void init() { StartSettingsTest(fx_); }

    void cleanup() { EndSettingsTest(fx_); }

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
        for (int k = 1; k <= 6; ++k) keys << qMakePair(Settings::ControllerNameKey(k), names[k - 1]);
        writeSettings(IniText({{Settings::kControllerList, keys}}));
        CreateMain();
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
        CreateMain();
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

    // Save writes the six names, addresses, ports, serial numbers and types in that order, each as
    // it stands; asks for a restart and hides. A fresh start shows them back.
    void controllerSave() {
        writeSettings(QStringLiteral("[Controller_List]\nCurrent_Controller=Controller2\n"));
        CreateSettingsWindows();
        Form7->show();
        Form7->Edit9->setText(QString());
        Form7->Edit6->setText(QStringLiteral("10.0.0.7"));
        Form7->Edit7->setText(QStringLiteral("abc"));
        Form7->Edit8->setText(QStringLiteral(" AB 12 "));
        Form7->ComboBox2->setEditText(QStringLiteral("crane "));
        Form7->ComboBox6->setEditText(QStringLiteral("Crane"));
        Form7->Edit21->setText(QStringLiteral("Roof"));
        BoxAnswerer boxes;

        QVERIFY(UserClick(Form7->Button1));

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
        QCOMPARE(Entries(fx_->SettingsFile()), expected);
        // New names reach the menu at the next start only.
        QCOMPARE(Form1->Controller61->Caption(), QStringLiteral("Controller6"));
        QVERIFY(Form1->Controller31->Enabled());

        DeleteWindows();
        CreateSettingsWindows();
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

    // A settings file that cannot be written: the write error is reported, the window stays open
    // and the file stays as it was.
    void saveFailure_data() { SaveFailureRows({"Controller List Setting"}); }
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        CheckSaveFailure(*fx_, dialog, readOnlyFile);
    }

    // A Save that cannot be written in full (a full disk, at controller 2) writes none of its keys.
    void saveFailingPartWayWritesNothing() {
        CheckSaveFailingPartWayWritesNothing(*fx_, QStringLiteral("Controller List Setting"));
    }

    // Texts full of what a settings file could trip over keep the file whole and read back.
    void oddValuesKeepTheFileWhole_data() {
        OddValueRows({"controller name", "controller serial number", "controller type"});
    }
    void oddValuesKeepTheFileWhole() {
        QFETCH(QString, field);
        QFETCH(int, length);
        CheckOddValueKeepsTheFileWhole(*fx_, field, length);
    }
};

QTEST_MAIN(ControllerListTest)
#include "ui_controller_list.moc"
