/*
 * Builds a settings window whose captions come from one table, and applies those captions to the
 * main window. The constructor lays out the edits, fills them from the settings file with a
 * default for each missing key, then copies the edit texts to the main window's menu items, panel
 * buttons and input captions. Save walks the same table to write the edits back, so reading and
 * saving cannot disagree about a key. Everything is addressed by row number, and the main window's
 * menu items must exist before this window is built.
 */
#include "dialogs/Form3.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/SettingsKeys.h"
#include "common/ui/Windows.h"
#include "dialogs/Layout.h"
#include "platform/IniFile.h"

TForm3* Form3 = nullptr;

namespace {

// One caption kept in Menu_Config: its key and default, the edit holding it, the label beside
// that edit and the main-window menu item it names (none for the button and input rows).
struct CaptionRow {
    // Held by reference, so the key must be bound to an object that lives as long as the table.
    const QString& key;
    const char* def;
    // A pointer to member, because the table is shared and belongs to no window; this->*row.edit
    // turns it into the actual edit. Row and edit numbers differ after row 12: row 13 uses Edit25
    // and row 20 uses Edit17.
    TEdit* TForm3::*edit;
    const char* label;
    // Filled for rows 1..28 and empty for 29..40. Code that dereferences it has to stay within the
    // first range.
    std::optional<TMainItem> item;
};

// Rows 1..40, in the order they are read and saved.
const CaptionRow kRows[] = {
    {Settings::kMenuSystemNameKey, "System", &TForm3::Edit1, "Menu Name:", TMainItem::System1},
    {Settings::kMenuSystemMenuConfigKey, "Menu Config", &TForm3::Edit2, "Menu Config:", TMainItem::N1},
    {Settings::kMenuSystemParameterConfigKey, "Parameter Config", &TForm3::Edit3,
     "Parameter Config:", TMainItem::config1},
    {Settings::kMenuSystemExitKey, "Exit", &TForm3::Edit4, "Exit:", TMainItem::Exit1},
    {Settings::kMenuLocalControlNameKey, "Local Control", &TForm3::Edit5, "Menu Name:", TMainItem::N2},
    {Settings::kMenuLocalControlLanConnectKey, "LAN Connect", &TForm3::Edit6, "LAN Connect:", TMainItem::N3},
    {Settings::kMenuLocalControlLanDisConnectKey, "LAN DisConnect", &TForm3::Edit7,
     "LAN DisConnect:", TMainItem::N4},
    {Settings::kMenuLocalControlDeviceTypeKey, "Device Type", &TForm3::Edit8, "Device Type:", TMainItem::N18},
    {Settings::kMenuLocalControlInitializationKey, "Initialization", &TForm3::Edit9,
     "Initialization:", TMainItem::N5},
    {Settings::kMenuWorkModeNameKey, "Mode name", &TForm3::Edit10, "Menu Name:", TMainItem::N6},
    {Settings::kMenuWorkModeLanKey, "LAN", &TForm3::Edit11, "LAN:", TMainItem::LAN1},
    {Settings::kMenuWorkModeWanKey, "WAN", &TForm3::Edit12, "WAN:", TMainItem::WAN1},
    {Settings::kMenuCameraNameKey, "IPCamera", &TForm3::Edit25, "Menu Name:", TMainItem::N7},
    {Settings::kMenuCamera1Key, "IPCamera-1", &TForm3::Edit26, "IPCamera1:", TMainItem::N11},
    {Settings::kMenuCamera2Key, "IPCamera-2", &TForm3::Edit27, "IPCamera2:", TMainItem::N21},
    {Settings::kMenuCamera3Key, "IPCamera-3", &TForm3::Edit28, "IPCamera3:", TMainItem::N31},
    {Settings::kMenuCamera4Key, "IPCamera-4", &TForm3::Edit29, "IPCamera4:", TMainItem::N41},
    {Settings::kMenuCameraConfigKey, "IPCamera Config", &TForm3::Edit30, "IPCamera Config:", TMainItem::N8},
    {Settings::kMenuCameraOpen1Key, "IPCamera OPEN-1", &TForm3::Edit31, "OPEN IPCamera1:", TMainItem::N9},
    {Settings::kMenuCameraOpen2Key, "IPCamera OPEN-2", &TForm3::Edit17, "OPEN IPCamera2:", TMainItem::N22},
    {Settings::kMenuCameraView4Key, "Camera View 4", &TForm3::Edit18, "4 camera view:", TMainItem::N42},
    {Settings::kMenuCameraCloseKey, "IPCamera Close", &TForm3::Edit32, "CLOSE IPCamera:", TMainItem::N10},
    {Settings::kMenuCameraConfigSubKey, "Config", &TForm3::Edit33, "IPCamera Config:", TMainItem::N12},
    {Settings::kMenuCameraShowToolBarKey, "Show ToolBar", &TForm3::Edit34, "Show ToolBar:", TMainItem::N13},
    {Settings::kMenuCameraShowDateTimeKey, "Show DateTime", &TForm3::Edit35,
     "Show DataTime:", TMainItem::N14},
    {Settings::kMenuCameraShowFrameRateKey, "Show Frame Rate", &TForm3::Edit36,
     "Show Frame Rate:", TMainItem::N15},
    {Settings::kMenuCameraShowDataRateKey, "Show Data Rate", &TForm3::Edit37,
     "Show Data Rate:", TMainItem::N16},
    {Settings::kMenuCameraTurnImageKey, "Turn Image", &TForm3::Edit38, "Turn Image:", TMainItem::N17},
    {Settings::kMenuButtonOnKey, "ON", &TForm3::Edit39, "ON:", std::nullopt},
    {Settings::kMenuButtonOffKey, "OFF", &TForm3::Edit40, "OFF:", std::nullopt},
    {Settings::kMenuButtonAllOnKey, "ALL ON", &TForm3::Edit41, "ALL ON:", std::nullopt},
    {Settings::kMenuButtonAllOffKey, "ALL OFF", &TForm3::Edit42, "ALL OFF:", std::nullopt},
    {Settings::kMenuButtonInput1Key, "Input-1", &TForm3::Edit49, "Input-1:", std::nullopt},
    {Settings::kMenuButtonInput2Key, "Input-2", &TForm3::Edit50, "Input-2:", std::nullopt},
    {Settings::kMenuButtonInput3Key, "Input-3", &TForm3::Edit51, "Input-3:", std::nullopt},
    {Settings::kMenuButtonInput4Key, "Input-4", &TForm3::Edit52, "Input-4:", std::nullopt},
    {Settings::kMenuButtonInput5Key, "Input-5", &TForm3::Edit53, "Input-5:", std::nullopt},
    {Settings::kMenuButtonInput6Key, "Input-6", &TForm3::Edit54, "Input-6:", std::nullopt},
    {Settings::kMenuButtonInput7Key, "Input-7", &TForm3::Edit55, "Input-7:", std::nullopt},
    {Settings::kMenuButtonInput8Key, "Input-8", &TForm3::Edit56, "Input-8:", std::nullopt},
};
constexpr int kRowCount = int(std::size(kRows));
// The row ranges used below are written as plain numbers, so a row added or removed has to be
// matched there. One inserted in the middle shifts every later number, including the start of the
// inputs at row 33.
static_assert(std::size(kRows) == 40);

// Rows count from 1 and the array from 0. There is no range check, so number must lie in 1..40.
const CaptionRow& Row(int number) { return kRows[number - 1]; }

}  // namespace

TForm3::TForm3(QWidget* owner) : TForm(QStringLiteral("Window Config"), 865, 603, owner) {
    using namespace dialogs;
    UseDesignFont(this);
    UseDialogBorder(this);

    // Each caption group lists its rows top to bottom: label at x 24, edit at x 118.
    std::array<TLabel*, kRowCount + 1> labels{};
    // Creates one group box and the edits of the given rows. The order of the list decides the
    // position on screen, while the number decides which key and edit are meant, so the two may
    // differ. Each label is also kept under its row number, which lets rows be hidden afterwards.
    auto captionGroup = [this, &labels](const QString& caption, int left, int top, int width, int height,
                                        std::initializer_list<int> rows, int editWidth = 139,
                                        int hiddenRows = 0) {
        TGroupBox* box = PlaceGroup(Client(), caption, left, top, width, height);
        // Rows are 34 apart unless the box is too low for that. The input group has height 232 and
        // 8 rows: (232 - 28) / 8 = 25, so the last edit stands at 22 + 7 * 25 = 197. Hidden rows
        // take no share: the camera group divides 186 by 6, not 10, and gets 31.
        const int step = std::min(34, (height - 28) / (int(rows.size()) - hiddenRows));
        int y = 22;
        for (int number : rows) {
            const CaptionRow& row = Row(number);
            labels[number] = PlaceLabel(box, QString::fromLatin1(row.label), 24, y + 3);
            this->*row.edit = PlaceEdit(box, 118, y, editWidth);
            y += step;
        }
        return box;
    };
    GroupBox1 = captionGroup(QStringLiteral("System"), 584, 8, 273, 200, {1, 2, 3, 4});
    GroupBox2 = captionGroup(QStringLiteral("Local Control"), 304, 7, 273, 201, {5, 6, 7, 8, 9});
    GroupBox3 = captionGroup(QStringLiteral("Work Mode"), 304, 458, 273, 138, {10, 11, 12}, 121);
    // The four camera items' rows stand below the visible ones, hidden.
    GroupBox7 = captionGroup(QStringLiteral("IPCamera"), 6, 238, 289, 214,
                             {13, 18, 19, 20, 21, 22, 14, 15, 16, 17}, 139, 4);
    // Hidden rows are still read, shown in the menu and saved, so a Save writes their captions
    // back too.
    for (int number = 14; number <= 17; ++number) {
        labels[number]->hide();
        (this->*Row(number).edit)->hide();
    }
    GroupBox8 = captionGroup(QStringLiteral("IPCamera Config"), 304, 220, 273, 232, {23, 24, 25, 26, 27, 28});
    GroupBox9 = captionGroup(QStringLiteral("Button Name:"), 8, 458, 287, 138, {29, 30, 31, 32});
    GroupBox10 =
        captionGroup(QStringLiteral("Input Name:"), 584, 220, 273, 232, {33, 34, 35, 36, 37, 38, 39, 40});

    GroupBox4 = PlaceGroup(Client(), QStringLiteral("LAN NetWork Config"), 14, 8, 281, 97);
    PlaceLabel(GroupBox4, QStringLiteral("IP:"), 24, 29);
    Edit13 = PlaceEdit(GroupBox4, 118, 26, 121);
    PlaceLabel(GroupBox4, QStringLiteral("Port:"), 24, 63);
    Edit14 = PlaceEdit(GroupBox4, 118, 60, 121);

    GroupBox5 = PlaceGroup(Client(), QStringLiteral("Title Config"), 8, 111, 287, 118);
    PlaceLabel(GroupBox5, QStringLiteral("SoftWare Title:"), 14, 20);
    Edit15 = PlaceEdit(GroupBox5, 14, 36, 258);
    PlaceLabel(GroupBox5, QStringLiteral("CopyRight:"), 14, 64);
    Edit16 = PlaceEdit(GroupBox5, 14, 80, 257);

    Button1 = PlaceButton(Client(), QStringLiteral("Save"), 586, 458, 271, 137);
    Button1->OnClick = [this] { Button1Click(); };

    // Needs every edit and the button to exist already, so it follows all the groups. The hidden
    // Edit26..Edit29 are left out.
    ChainTabOrder({Edit1,  Edit2,  Edit3,   Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,  Edit10, Edit11,
                   Edit12, Edit25, Edit30,  Edit31, Edit32, Edit17, Edit18, Edit33, Edit34, Edit35, Edit36,
                   Edit37, Edit38, Button1, Edit13, Edit14, Edit15, Edit16, Edit39, Edit40, Edit41, Edit42,
                   Edit49, Edit50, Edit51,  Edit52, Edit53, Edit54, Edit55, Edit56});

    TIniFile ini(SettingsPath());
    auto read = [&](int first, int last) {
        for (int number = first; number <= last; ++number) {
            const CaptionRow& row = Row(number);
            (this->*row.edit)
                ->setText(ini.ReadString(Settings::kMenu, row.key, QString::fromLatin1(row.def)));
        }
    };
    // Takes the text from the edit, not from the file, so a row has to be read before its caption
    // is applied.
    auto text = [this](int number) { return (this->*Row(number).edit)->text(); };
    // Only for rows that have a menu item, that is within 1..28.
    auto captionMenus = [&](int first, int last) {
        for (int number = first; number <= last; ++number)
            MainMenuItem(*Row(number).item)->SetCaption(text(number));
    };

    Edit13->setText(ini.ReadString(Settings::kNetwork, Settings::kIpKey, Settings::kDefaultIp));
    Edit14->setText(ini.ReadString(Settings::kNetwork, Settings::kPortKey, Settings::kDefaultPort));
    Edit15->setText(ini.ReadString(Settings::kTitle, Settings::kSoftwareTitleKey, Settings::kDefaultTitle));
    // Not the main window's default "Velmora": the two differ by design, and a Save stores this one.
    Edit16->setText(
        ini.ReadString(Settings::kTitle, Settings::kCopyRightKey, QStringLiteral("Made By Velmora")));

    read(1, 4);
    captionMenus(1, 4);
    read(5, 9);
    captionMenus(5, 9);
    read(10, 12);
    captionMenus(10, 12);
    read(13, 28);

    read(29, 32);
    SetPanelButtonCaptions(text(29), text(30), text(31), text(32));

    read(33, 40);
    // An input's name is shown whole, as the channel names are.
    for (int i = 0; i < Link::kInputCount; ++i) SetInputCaption(i + 1, text(33 + i));

    // Rows 14..17 name N11, N21, N31 and N41, the same items on which the constructor of TForm4
    // puts a camera's alias. Whichever of the two windows is built later decides the caption
    // shown.
    captionMenus(13, 28);
}

// Only stores the texts: the captions in the main window are set by the constructor, not here.
// Fields showing a default are written as well, so after a Save the file holds every key
// explicitly.
void TForm3::Button1Click() {
    {
        TIniFile ini(SettingsPath());
        // Opens the batch that UpdateFile ends; all the writes have to stand between the two.
        ini.BeginUpdate();
        auto write = [&](int first, int last) {
            for (int number = first; number <= last; ++number) {
                const CaptionRow& row = Row(number);
                ini.WriteString(Settings::kMenu, row.key, (this->*row.edit)->text());
            }
        };
        write(1, 28);
        ini.WriteString(Settings::kNetwork, Settings::kIpKey, Edit13->text());
        ini.WriteString(Settings::kNetwork, Settings::kPortKey, Edit14->text());
        ini.WriteString(Settings::kTitle, Settings::kSoftwareTitleKey, Edit15->text());
        ini.WriteString(Settings::kTitle, Settings::kCopyRightKey, Edit16->text());
        write(29, kRowCount);
        ini.UpdateFile();  // all keys in one replacement of the file, or none
    }
    // Reached only when the writing raised no exception; otherwise the window stays open with the
    // entered texts.
    hide();  // closing a dialog only hides it
}
