// "IPCamera Config": the aliases its construction applies to the camera items, its Save, and the
// camera passwords at rest.
#include <QtTest>
#include <memory>

#include "common/SettingsKeys.h"
#include "mainwindow/Startup.h"
#include "platform/IniFile.h"
#include "support/SettingsWindows.h"

class CameraConfigTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx_;

    void writeSettings(const QString& text) { QVERIFY(fx_->WriteSettings(text.toUtf8())); }

private slots:
    void init() { StartSettingsTest(fx_); }

    void cleanup() { EndSettingsTest(fx_); }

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
        const QString menuKeys[4] = {Settings::kMenuCamera1Key, Settings::kMenuCamera2Key,
                                     Settings::kMenuCamera3Key, Settings::kMenuCamera4Key};
        for (int n = 1; n <= 4; ++n) {
            menu << qMakePair(menuKeys[n - 1], QStringLiteral("WC %1").arg(n));
            alias << qMakePair(Settings::CameraAliasKey(n), aliases[n - 1]);
            sn << qMakePair(Settings::CameraSerialNumberKey(n), QStringLiteral("SN-%1").arg(n));
            password << qMakePair(Settings::CameraPasswordKey(n),
                                  n == 2 ? QString() : QStringLiteral("pw %1").arg(n));
        }
        writeSettings(IniText({{Settings::kMenu, menu},
                               {Settings::kCameraAliases, alias},
                               {Settings::kCameraSerialNumbers, sn},
                               {Settings::kCameraPasswords, password}}));
        CreateMain();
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

    // Save writes the four aliases, the four serial numbers, then the four passwords, sealed; asks
    // for a restart and hides. A fresh start shows every value back, the passwords as typed.
    void cameraSave() {
        CreateSettingsWindows();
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
        BoxAnswerer boxes;

        QVERIFY(UserClick(Form4->Button1));

        QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        QVERIFY(!Form4->isVisible());
        const QStringList entries = Entries(fx_->SettingsFile());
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
            const QString password = entries[8 + n].section(u'=', 1);
            if (values[3 * n - 1].isEmpty())
                QCOMPARE(password, QString());  // nothing to seal
            else
                QVERIFY2(password.startsWith(kProtectedMarker), qPrintable(password));
        }
        const QString file = QString::fromUtf8(fx_->SettingsBytes());
        for (const char* password : {"pw one", "p=[;]", "line", "break"})
            QVERIFY2(!file.contains(QLatin1String(password)), qPrintable(file));
        // Nothing reaches the running main window.
        QCOMPARE(Form1->N11->Caption(), QStringLiteral("IPCamera-1"));

        DeleteWindows();
        CreateSettingsWindows();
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
        CreateSettingsWindows();
        QCOMPARE(Form4->Edit6->text(), QStringLiteral("plain pw"));
        BoxAnswerer boxes;
        QVERIFY(UserClick(Form4->Button1));
        QVERIFY(!QString::fromUtf8(fx_->SettingsBytes()).contains(QStringLiteral("plain pw")));
        DeleteWindows();
        CreateSettingsWindows();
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
        CreateSettingsWindows();
        Form4->Edit1->setText(QStringLiteral("Cam"));
        Form4->Edit2->setText(QStringLiteral("SN1"));
        Form4->Edit3->setText(QStringLiteral("pw1"));
        Form4->Edit6->setText(QStringLiteral("pw2"));
        {
            BoxAnswerer boxes;
            QVERIFY(UserClick(Form4->Button1));
        }
        DeleteWindows();
        if (change == "user") {
            SetProtectionKeyFolderOverride(fx_->Path() + QStringLiteral("other-user/tarvo-panel"));
        } else if (change == "no key") {
            QVERIFY(QFile::remove(ProtectionKeyFile()));
        } else {
            TIniFile ini(fx_->SettingsFile());
            const QString sealed =
                ini.ReadString(Settings::kCameraPasswords, Settings::CameraPasswordKey(1), QString());
            ini.WriteString(Settings::kCameraPasswords, Settings::CameraPasswordKey(1),
                            sealed.left(sealed.size() - 5));
        }

        CreateSettingsWindows();
        QCOMPARE(Form4->Edit3->text(), QString());
        QCOMPARE(Form4->Edit6->text(), change == "damaged" ? QStringLiteral("pw2") : QString());
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("Cam"));
        QCOMPARE(Form4->Edit2->text(), QStringLiteral("SN1"));
        QCOMPARE(Form1->N11->Caption(), QStringLiteral("Cam"));
        QCOMPARE(fx_->reports, QStringList());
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
        const auto stored = [&](int n) {
            return fx_->Stored(Settings::kCameraPasswords, Settings::CameraPasswordKey(n));
        };
        CreateSettingsWindows();
        Form4->Edit3->setText(QStringLiteral("pw1"));
        Form4->Edit6->setText(QStringLiteral("pw2"));
        {
            BoxAnswerer boxes;
            QVERIFY(UserClick(Form4->Button1));
        }
        DeleteWindows();
        const QString ownKeyFolder = fx_->Path() + QStringLiteral("config/tarvo-panel");
        if (change == "user") {
            SetProtectionKeyFolderOverride(fx_->Path() + QStringLiteral("other-user/tarvo-panel"));
        } else if (change == "untrusted") {
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
        } else {
            TIniFile(fx_->SettingsFile())
                .WriteString(Settings::kCameraPasswords, Settings::CameraPasswordKey(1),
                             stored(1).chopped(5));
        }
        QStringList before;
        for (int n = 1; n <= 4; ++n) before << stored(n);
        QVERIFY(before[0].startsWith(kProtectedMarker));

        // Only camera 2's alias is changed, by the user.
        CreateSettingsWindows();
        QCOMPARE(Form4->Edit3->text(), QString());
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        QTest::keyClicks(Form4->Edit4, QStringLiteral("Yard"));
        {
            BoxAnswerer boxes;
            QTest::mouseClick(Form4->Button1, Qt::LeftButton);
            QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        }
        QCOMPARE(fx_->reports, QStringList());
        QCOMPARE(fx_->Stored(Settings::kCameraAliases, Settings::CameraAliasKey(2)), QStringLiteral("Yard"));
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
            SetProtectionKeyFolderOverride(fx_->Path() + QStringLiteral("other-user/tarvo-panel"));
        } else if (change == "untrusted") {
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
        }

        // A password typed over it is sealed anew, under a key that is trusted; an untrusted key
        // stops the Save with the file unchanged.
        Form4->show();
        QTest::keyClicks(Form4->Edit3, QStringLiteral("new1"));
        const QByteArray file = fx_->SettingsBytes();
        BoxAnswerer boxes;
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        if (change == "untrusted") {
            QCOMPARE(fx_->reports.size(), 1);
            QVERIFY2(fx_->reports[0].contains(u'"' + ProtectionKeyFile() + u'"'),
                     qPrintable(fx_->reports[0]));
            QVERIFY2(fx_->reports[0].contains(QStringLiteral("other users have access to it")),
                     qPrintable(fx_->reports[0]));
            QCOMPARE(fx_->SettingsBytes(), file);
            QVERIFY(Form4->isVisible());
            fx_->reports.clear();
        } else {
            QCOMPARE(fx_->reports, QStringList());
            QVERIFY(stored(1) != before[0]);
            QCOMPARE(UnprotectText(stored(1)), std::optional<QString>(QStringLiteral("new1")));
        }
    }

    // A password too long for its sealed form to be read back whole (over 1484 bytes: 2047
    // characters of sealed text): a clear error that does not show it, nothing written, the window
    // open. One that fits is kept exactly.
    void cameraPasswordLength_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fits");
        const QString twoBytes(742, QChar(0xE4));  // 1484 bytes in UTF-8
        QTest::newRow("3000 characters") << OddText(3000) << false;
        QTest::newRow("1485 bytes") << QString(1485, u'p') << false;
        QTest::newRow("1485 bytes, two-byte characters") << twoBytes + u'p' << false;
        QTest::newRow("1484 bytes") << QString(1484, u'p') << true;
        QTest::newRow("1484 bytes, two-byte characters") << twoBytes << true;
        QTest::newRow("400 characters") << OddText(3000).left(400) << true;
    }
    void cameraPasswordLength() {
        QFETCH(QString, password);
        QFETCH(bool, fits);
        CreateSettingsWindows();
        Form4->show();
        Form4->Edit1->setText(QStringLiteral("new alias"));
        Form4->Edit6->setText(password);
        BoxAnswerer boxes;
        QVERIFY(UserClick(Form4->Button1));
        if (!fits) {
            QCOMPARE(fx_->reports, QStringList{"The password of camera 2 is too long to be stored."});
            fx_->reports.clear();
            QCOMPARE(Entries(fx_->SettingsFile()), QStringList{"NetWork_Config/Mode=LAN"});
            QVERIFY(Form4->isVisible());
            QCOMPARE(boxes.texts, QStringList());
            QCOMPARE(Form4->Edit6->text(), password);
            return;
        }
        QCOMPARE(fx_->reports, QStringList());
        QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        DeleteWindows();
        CreateSettingsWindows();
        QCOMPARE(Form4->Edit6->text(), password);
        QCOMPARE(Form4->Edit1->text(), QStringLiteral("new alias"));
    }

    // A Save that has no password to seal needs no key: with a key file that is refused, or none
    // to be made, changing an alias and a serial number saves them; an empty password is stored
    // empty and one sealed under the refused key goes back as stored. The refusal is printed on
    // standard error when the window loads. Only a password typed in to be sealed is refused.
    void cameraSaveNeedsTheKeyOnlyToSeal_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sealedStored");  // camera 1 holds a password sealed before
        QTest::newRow("open to others") << "open" << false;
        QTest::newRow("open to others, a sealed password stored") << "open" << true;
        QTest::newRow("none can be made") << "none" << false;
        QTest::newRow("none can be made, a sealed password stored") << "none" << true;
    }
    void cameraSaveNeedsTheKeyOnlyToSeal() {
        QFETCH(QString, key);
        QFETCH(bool, sealedStored);
        const QString sealed = ProtectText(QStringLiteral("pw1"));  // under a key that is trusted
        QVERIFY(sealed.startsWith(kProtectedMarker));
        if (sealedStored)
            writeSettings(QStringLiteral("[IPCamera_Password]\nIPCamera_1_Password=%1\n").arg(sealed));
        if (key == "open") {
            QVERIFY(::chmod(QFile::encodeName(ProtectionKeyFile()).constData(), 0644) == 0);
            if (sealedStored)
                QTest::ignoreMessage(QtWarningMsg,
                                     qPrintable(QStringLiteral("The key file \"%1\" is not used: other users "
                                                               "have access to it.")
                                                    .arg(ProtectionKeyFile())));
        } else {
            QFile blocker(fx_->Path() + QStringLiteral("no-home"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            SetProtectionKeyFolderOverride(fx_->Path() + QStringLiteral("no-home/tarvo-panel"));
        }

        CreateSettingsWindows();
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        QTest::keyClicks(Form4->Edit4, QStringLiteral("Yard"));
        QTest::keyClicks(Form4->Edit8, QStringLiteral("SN-3"));
        {
            BoxAnswerer boxes;
            QTest::mouseClick(Form4->Button1, Qt::LeftButton);
            QCOMPARE(fx_->reports, QStringList());
            QCOMPARE(boxes.texts, QStringList{"Please restart software to become effective"});
        }
        QVERIFY(!Form4->isVisible());
        const QStringList entries = Entries(fx_->SettingsFile());
        QVERIFY2(entries.contains(QStringLiteral("IPCamera_Alias/IPCamera_2_Alias=Yard")),
                 qPrintable(entries.join(u'|')));
        QVERIFY(entries.contains(QStringLiteral("IPCamera_SN/IPCamera_3_SN=SN-3")));
        for (int n = 1; n <= 4; ++n) {
            const QString line = QStringLiteral("IPCamera_Password/IPCamera_%1_Password=").arg(n);
            QVERIFY2(entries.contains(n == 1 && sealedStored ? line + sealed : line), qPrintable(line));
        }

        // A password to seal needs the key: the Save stops with the file unchanged.
        const QByteArray file = fx_->SettingsBytes();
        Form4->show();
        QTest::keyClicks(Form4->Edit9, QStringLiteral("hunter2"));
        BoxAnswerer boxes;
        QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY2(fx_->reports[0].contains(u'"' + ProtectionKeyFile() + u'"'), qPrintable(fx_->reports[0]));
        QVERIFY(!fx_->reports[0].contains(QStringLiteral("hunter2")));
        fx_->reports.clear();
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(fx_->SettingsBytes(), file);
        QVERIFY(Form4->isVisible());
    }

    // No key can be made (the configuration folder is not writable): a clear error naming the
    // key file, nothing written, no message, the window open with its passwords.
    void cameraSaveWithoutKey() {
        CreateSettingsWindows();
        Form4->show();
        QFile blocker(fx_->Path() + QStringLiteral("config"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Form4->Edit3->setText(QStringLiteral("hunter2"));
        BoxAnswerer boxes;
        QVERIFY(UserClick(Form4->Button1));
        QCOMPARE(fx_->reports.size(), 1);
        QVERIFY2(fx_->reports[0].contains(ProtectionKeyFile()), qPrintable(fx_->reports[0]));
        QVERIFY(!fx_->reports[0].contains(QStringLiteral("hunter2")));
        fx_->reports.clear();
        QCOMPARE(Entries(fx_->SettingsFile()), QStringList{"NetWork_Config/Mode=LAN"});
        QCOMPARE(boxes.texts, QStringList());
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->Edit3->text(), QStringLiteral("hunter2"));
    }

    // A settings file that cannot be written: the write error is reported, the window stays open
    // and the file stays as it was.
    void saveFailure_data() { SaveFailureRows({"IPCamera Config"}); }
    void saveFailure() {
        QFETCH(QString, dialog);
        QFETCH(bool, readOnlyFile);
        CheckSaveFailure(*fx_, dialog, readOnlyFile);
    }

    // A Save that cannot be written in full (a full disk, at camera 2) writes none of its keys.
    void saveFailingPartWayWritesNothing() {
        CheckSaveFailingPartWayWritesNothing(*fx_, QStringLiteral("IPCamera Config"));
    }

    // Texts full of what a settings file could trip over keep the file whole and read back.
    void oddValuesKeepTheFileWhole_data() {
        OddValueRows({"camera alias", "camera serial number", "camera password"});
    }
    void oddValuesKeepTheFileWhole() {
        QFETCH(QString, field);
        QFETCH(int, length);
        CheckOddValueKeepsTheFileWhole(*fx_, field, length);
    }
};

QTEST_MAIN(CameraConfigTest)
#include "ui_camera_config.moc"
