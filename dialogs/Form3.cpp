#include "dialogs/Form3.h"

#include <algorithm>
#include <array>

#include "common/SettingsKeys.h"
#include "dialogs/Layout.h"
#include "mainwindow/Form1.h"
#include "platform/IniFile.h"

TForm3* Form3 = nullptr;

namespace {

const QString kMenu = QStringLiteral("Menu_Config");

// One caption kept in Menu_Config: its key and default, the edit holding it, the label beside
// that edit and the main-window menu item it names (none for the button and input rows).
struct CaptionRow {
    const char* key;
    const char* def;
    TEdit* TForm3::*edit;
    const char* label;
    TMenuItem* TForm1::*item;
};

// Rows 1..40, in the order they are read and saved.
const CaptionRow kRows[] = {
    {"Menu_System_name", "System", &TForm3::Edit1, "Menu Name:", &TForm1::System1},
    {"Menu_System_Menu_Config", "Menu Config", &TForm3::Edit2, "Menu Config:", &TForm1::N1},
    {"Menu_System_Parameter_Config", "Parameter Config", &TForm3::Edit3,
     "Parameter Config:", &TForm1::config1},
    {"Menu_System_Exit", "Exit", &TForm3::Edit4, "Exit:", &TForm1::Exit1},
    {"Menu_Local-Control_name", "Local Control", &TForm3::Edit5, "Menu Name:", &TForm1::N2},
    {"Menu_Local-Control_LAN_Connect", "LAN Connect", &TForm3::Edit6, "LAN Connect:", &TForm1::N3},
    {"Menu_Local-Control_LAN_DisConnect", "LAN DisConnect", &TForm3::Edit7, "LAN DisConnect:", &TForm1::N4},
    {"Menu_Local-Control_Device_Type", "Device Type", &TForm3::Edit8, "Device Type:", &TForm1::N18},
    {"Menu_Local-Control_Initialization", "Initialization", &TForm3::Edit9, "Initialization:", &TForm1::N5},
    {"Menu_Work_Mode_name", "Mode name", &TForm3::Edit10, "Menu Name:", &TForm1::N6},
    {"Menu_Work_Mode_LAN", "LAN", &TForm3::Edit11, "LAN:", &TForm1::LAN1},
    {"Menu_Work_Mode_WAN", "WAN", &TForm3::Edit12, "WAN:", &TForm1::WAN1},
    {"Menu_IPCamera_Name", "IPCamera", &TForm3::Edit25, "Menu Name:", &TForm1::N7},
    {"Menu_IPCamera_IPCamera-1", "IPCamera-1", &TForm3::Edit26, "IPCamera1:", &TForm1::N11},
    {"Menu_IPCamera_IPCamera-2", "IPCamera-2", &TForm3::Edit27, "IPCamera2:", &TForm1::N21},
    {"Menu_IPCamera_IPCamera-3", "IPCamera-3", &TForm3::Edit28, "IPCamera3:", &TForm1::N31},
    {"Menu_IPCamera_IPCamera-4", "IPCamera-4", &TForm3::Edit29, "IPCamera4:", &TForm1::N41},
    {"Menu_IPCamera_Config", "IPCamera Config", &TForm3::Edit30, "IPCamera Config:", &TForm1::N8},
    {"Menu_IPCamera_OPEN-1", "IPCamera OPEN-1", &TForm3::Edit31, "OPEN IPCamera1:", &TForm1::N9},
    {"Menu_IPCamera_OPEN-2", "IPCamera OPEN-2", &TForm3::Edit17, "OPEN IPCamera2:", &TForm1::N22},
    {"Menu_IPCamera_Camera_View_4", "Camera View 4", &TForm3::Edit18, "4 camera view:", &TForm1::N42},
    {"Menu_IPCamera_CLOSE", "IPCamera Close", &TForm3::Edit32, "CLOSE IPCamera:", &TForm1::N10},
    {"Menu_IPCamera_Config_Sub", "Config", &TForm3::Edit33, "IPCamera Config:", &TForm1::N12},
    {"Menu_IPCamera_Show_ToolBar", "Show ToolBar", &TForm3::Edit34, "Show ToolBar:", &TForm1::N13},
    {"Menu_IPCamera_Show_DateTime", "Show DateTime", &TForm3::Edit35, "Show DataTime:", &TForm1::N14},
    {"Menu_IPCamera_Show_Frame_Rate", "Show Frame Rate", &TForm3::Edit36, "Show Frame Rate:", &TForm1::N15},
    {"Menu_IPCamera_Show_Data_Rate", "Show Data Rate", &TForm3::Edit37, "Show Data Rate:", &TForm1::N16},
    {"Menu_IPCamera_Turn_Image", "Turn Image", &TForm3::Edit38, "Turn Image:", &TForm1::N17},
    {"Menu_Button_ON", "ON", &TForm3::Edit39, "ON:", nullptr},
    {"Menu_Button_OFF", "OFF", &TForm3::Edit40, "OFF:", nullptr},
    {"Menu_Button_ALL ON", "ALL ON", &TForm3::Edit41, "ALL ON:", nullptr},
    {"Menu_Button_ALL OFF", "ALL OFF", &TForm3::Edit42, "ALL OFF:", nullptr},
    {"Menu_Button_Input1", "Input-1", &TForm3::Edit49, "Input-1:", nullptr},
    {"Menu_Button_Input2", "Input-2", &TForm3::Edit50, "Input-2:", nullptr},
    {"Menu_Button_Input3", "Input-3", &TForm3::Edit51, "Input-3:", nullptr},
    {"Menu_Button_Input4", "Input-4", &TForm3::Edit52, "Input-4:", nullptr},
    {"Menu_Button_Input5", "Input-5", &TForm3::Edit53, "Input-5:", nullptr},
    {"Menu_Button_Input6", "Input-6", &TForm3::Edit54, "Input-6:", nullptr},
    {"Menu_Button_Input7", "Input-7", &TForm3::Edit55, "Input-7:", nullptr},
    {"Menu_Button_Input8", "Input-8", &TForm3::Edit56, "Input-8:", nullptr},
};
constexpr int kRowCount = int(std::size(kRows));
static_assert(std::size(kRows) == 40);

const CaptionRow& Row(int number) { return kRows[number - 1]; }

}  // namespace

TForm3::TForm3(QWidget* owner) : TForm(QStringLiteral("Window Config"), 865, 603, owner) {
    Form3 = this;
    using namespace dialogs;
    UseDesignFont(this);
    UseDialogBorder(this);

    // Each caption group lists its rows top to bottom: label at x 24, edit at x 118.
    std::array<TLabel*, kRowCount + 1> labels{};
    auto captionGroup = [this, &labels](const QString& caption, int left, int top, int width, int height,
                                        std::initializer_list<int> rows, int editWidth = 139,
                                        int hiddenRows = 0) {
        TGroupBox* box = PlaceGroup(Client(), caption, left, top, width, height);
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

    ChainTabOrder({Edit1,  Edit2,  Edit3,   Edit4,  Edit5,  Edit6,  Edit7,  Edit8,  Edit9,  Edit10, Edit11,
                   Edit12, Edit25, Edit30,  Edit31, Edit32, Edit17, Edit18, Edit33, Edit34, Edit35, Edit36,
                   Edit37, Edit38, Button1, Edit13, Edit14, Edit15, Edit16, Edit39, Edit40, Edit41, Edit42,
                   Edit49, Edit50, Edit51,  Edit52, Edit53, Edit54, Edit55, Edit56});

    TIniFile ini(SettingsPath());
    auto read = [&](int first, int last) {
        for (int number = first; number <= last; ++number) {
            const CaptionRow& row = Row(number);
            (this->*row.edit)
                ->setText(ini.ReadString(kMenu, QString::fromLatin1(row.key), QString::fromLatin1(row.def)));
        }
    };
    auto text = [this](int number) { return (this->*Row(number).edit)->text(); };
    auto captionMenus = [&](int first, int last) {
        for (int number = first; number <= last; ++number)
            (Form1->*Row(number).item)->SetCaption(text(number));
    };

    Edit13->setText(ini.ReadString(Settings::kNetwork, QStringLiteral("IP"), Settings::kDefaultIp));
    Edit14->setText(ini.ReadString(Settings::kNetwork, QStringLiteral("Port"), Settings::kDefaultPort));
    Edit15->setText(
        ini.ReadString(Settings::kTitle, QStringLiteral("Software_title"), Settings::kDefaultTitle));
    Edit16->setText(
        ini.ReadString(Settings::kTitle, QStringLiteral("CopyRight"), QStringLiteral("Made By Velmora")));

    read(1, 4);
    captionMenus(1, 4);
    read(5, 9);
    captionMenus(5, 9);
    read(10, 12);
    captionMenus(10, 12);
    read(13, 28);

    read(29, 32);
    Form1->Buttons[65]->setText(text(31));
    Form1->Buttons[66]->setText(text(32));
    for (int n = 1; n <= 63; n += 2) Form1->Buttons[n]->setText(text(29));
    for (int n = 2; n <= 64; n += 2) Form1->Buttons[n]->setText(text(30));

    read(33, 40);
    // An input's name is shown whole, as the channel names are.
    for (int i = 0; i < kInputs; ++i) {
        Form1->InputLabel[i]->setText(text(33 + i));
        Form1->InputLabel[i]->adjustSize();
    }

    captionMenus(13, 28);
}

void TForm3::Button1Click() {
    {
        TIniFile ini(SettingsPath());
        ini.BeginUpdate();
        auto write = [&](int first, int last) {
            for (int number = first; number <= last; ++number) {
                const CaptionRow& row = Row(number);
                ini.WriteString(kMenu, QString::fromLatin1(row.key), (this->*row.edit)->text());
            }
        };
        write(1, 28);
        ini.WriteString(Settings::kNetwork, QStringLiteral("IP"), Edit13->text());
        ini.WriteString(Settings::kNetwork, QStringLiteral("Port"), Edit14->text());
        ini.WriteString(Settings::kTitle, QStringLiteral("Software_title"), Edit15->text());
        ini.WriteString(Settings::kTitle, QStringLiteral("CopyRight"), Edit16->text());
        write(29, kRowCount);
        ini.UpdateFile();  // all keys in one replacement of the file, or none
    }
    hide();  // closing a dialog only hides it
}
