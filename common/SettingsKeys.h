#pragma once
// The settings file's sections and keys, each named once here, the builders of the numbered keys,
// and the defaults that more than one window reads. Section and key names are stored as written
// here: a name spelt differently elsewhere would silently read its default.
//
// Names: a section is k<Section>, a key k<Key>Key (grouped under its section), a numbered key is
// built by <Key>Key(numbers), a shared default is kDefault<Value>.
#include <QString>
#include <array>

namespace Settings {

// Sections.
inline const QString kTitle = QStringLiteral("Title_Config");
inline const QString kNetwork = QStringLiteral("NetWork_Config");
inline const QString kDeviceNames = QStringLiteral("Device_Config");
inline const QString kDeviceIcons = QStringLiteral("Device_ICO");
inline const QString kControllerList = QStringLiteral("Controller_List");
inline const QString kMenu = QStringLiteral("Menu_Config");
inline const QString kCameraAliases = QStringLiteral("IPCamera_Alias");
inline const QString kCameraSerialNumbers = QStringLiteral("IPCamera_SN");
inline const QString kCameraPasswords = QStringLiteral("IPCamera_Password");
inline const QString kWeek = QStringLiteral("Week_Config");
inline const QString kEnable = QStringLiteral("Enable_Config");
inline const QString kTime = QStringLiteral("Time_Config");
// The cloud command service's host, an installation setting.
inline const QString kCloud = QStringLiteral("Cloud_Config");

// [Title_Config]
inline const QString kSoftwareTitleKey = QStringLiteral("Software_title");
inline const QString kCopyRightKey = QStringLiteral("CopyRight");

// [NetWork_Config]
inline const QString kIpKey = QStringLiteral("IP");
inline const QString kPortKey = QStringLiteral("Port");
inline const QString kModeKey = QStringLiteral("Mode");  // "LAN" or "WAN"
inline const QString kAutoConnectKey = QStringLiteral("LAN_Auto_Connect");
inline const QString kSerialNumberKey = QStringLiteral("SN");               // the device code
inline const QString kChannelCountKey = QStringLiteral("Controller_Type");  // "Channel32" or "Channel16"

// [Device_Config] "Light<n>": channel n's display name.
inline QString ChannelNameKey(int n) { return QStringLiteral("Light%1").arg(n); }
// [Device_ICO] "Light<n>_ON" and "Light<n>_OFF": channel n's icon paths.
inline QString OnIconKey(int n) { return QStringLiteral("Light%1_ON").arg(n); }
inline QString OffIconKey(int n) { return QStringLiteral("Light%1_OFF").arg(n); }

// [Controller_List]
inline const QString kCurrentControllerKey = QStringLiteral("Current_Controller");
// "Controller_<k>_Name", "_IP", "_Port", "_SN", "_Type": entry k (1..6) of the controller list.
inline QString ControllerNameKey(int k) { return QStringLiteral("Controller_%1_Name").arg(k); }
inline QString ControllerIpKey(int k) { return QStringLiteral("Controller_%1_IP").arg(k); }
inline QString ControllerPortKey(int k) { return QStringLiteral("Controller_%1_Port").arg(k); }
inline QString ControllerSerialNumberKey(int k) { return QStringLiteral("Controller_%1_SN").arg(k); }
inline QString ControllerTypeKey(int k) { return QStringLiteral("Controller_%1_Type").arg(k); }

// [IPCamera_Alias], [IPCamera_SN], [IPCamera_Password]: "IPCamera_<n>_Alias", "_SN", "_Password"
// of camera n (1..4), each in its own section.
inline QString CameraAliasKey(int n) { return QStringLiteral("IPCamera_%1_Alias").arg(n); }
inline QString CameraSerialNumberKey(int n) { return QStringLiteral("IPCamera_%1_SN").arg(n); }
inline QString CameraPasswordKey(int n) { return QStringLiteral("IPCamera_%1_Password").arg(n); }

// [Menu_Config]: the captions of the main window's menu items, buttons and input labels.
inline const QString kMenuSystemNameKey = QStringLiteral("Menu_System_name");
inline const QString kMenuSystemMenuConfigKey = QStringLiteral("Menu_System_Menu_Config");
inline const QString kMenuSystemParameterConfigKey = QStringLiteral("Menu_System_Parameter_Config");
inline const QString kMenuSystemExitKey = QStringLiteral("Menu_System_Exit");
inline const QString kMenuLocalControlNameKey = QStringLiteral("Menu_Local-Control_name");
inline const QString kMenuLocalControlLanConnectKey = QStringLiteral("Menu_Local-Control_LAN_Connect");
inline const QString kMenuLocalControlLanDisConnectKey = QStringLiteral("Menu_Local-Control_LAN_DisConnect");
inline const QString kMenuLocalControlDeviceTypeKey = QStringLiteral("Menu_Local-Control_Device_Type");
inline const QString kMenuLocalControlInitializationKey = QStringLiteral("Menu_Local-Control_Initialization");
inline const QString kMenuWorkModeNameKey = QStringLiteral("Menu_Work_Mode_name");
inline const QString kMenuWorkModeLanKey = QStringLiteral("Menu_Work_Mode_LAN");
inline const QString kMenuWorkModeWanKey = QStringLiteral("Menu_Work_Mode_WAN");
inline const QString kMenuCameraNameKey = QStringLiteral("Menu_IPCamera_Name");
inline const QString kMenuCamera1Key = QStringLiteral("Menu_IPCamera_IPCamera-1");
inline const QString kMenuCamera2Key = QStringLiteral("Menu_IPCamera_IPCamera-2");
inline const QString kMenuCamera3Key = QStringLiteral("Menu_IPCamera_IPCamera-3");
inline const QString kMenuCamera4Key = QStringLiteral("Menu_IPCamera_IPCamera-4");
inline const QString kMenuCameraConfigKey = QStringLiteral("Menu_IPCamera_Config");
inline const QString kMenuCameraOpen1Key = QStringLiteral("Menu_IPCamera_OPEN-1");
inline const QString kMenuCameraOpen2Key = QStringLiteral("Menu_IPCamera_OPEN-2");
inline const QString kMenuCameraView4Key = QStringLiteral("Menu_IPCamera_Camera_View_4");
inline const QString kMenuCameraCloseKey = QStringLiteral("Menu_IPCamera_CLOSE");
inline const QString kMenuCameraConfigSubKey = QStringLiteral("Menu_IPCamera_Config_Sub");
inline const QString kMenuCameraShowToolBarKey = QStringLiteral("Menu_IPCamera_Show_ToolBar");
inline const QString kMenuCameraShowDateTimeKey = QStringLiteral("Menu_IPCamera_Show_DateTime");
inline const QString kMenuCameraShowFrameRateKey = QStringLiteral("Menu_IPCamera_Show_Frame_Rate");
inline const QString kMenuCameraShowDataRateKey = QStringLiteral("Menu_IPCamera_Show_Data_Rate");
inline const QString kMenuCameraTurnImageKey = QStringLiteral("Menu_IPCamera_Turn_Image");
inline const QString kMenuButtonOnKey = QStringLiteral("Menu_Button_ON");
inline const QString kMenuButtonOffKey = QStringLiteral("Menu_Button_OFF");
inline const QString kMenuButtonAllOnKey = QStringLiteral("Menu_Button_ALL ON");
inline const QString kMenuButtonAllOffKey = QStringLiteral("Menu_Button_ALL OFF");
inline const QString kMenuButtonInput1Key = QStringLiteral("Menu_Button_Input1");
inline const QString kMenuButtonInput2Key = QStringLiteral("Menu_Button_Input2");
inline const QString kMenuButtonInput3Key = QStringLiteral("Menu_Button_Input3");
inline const QString kMenuButtonInput4Key = QStringLiteral("Menu_Button_Input4");
inline const QString kMenuButtonInput5Key = QStringLiteral("Menu_Button_Input5");
inline const QString kMenuButtonInput6Key = QStringLiteral("Menu_Button_Input6");
inline const QString kMenuButtonInput7Key = QStringLiteral("Menu_Button_Input7");
inline const QString kMenuButtonInput8Key = QStringLiteral("Menu_Button_Input8");

// The weekly schedule: output n (1..32), weekday d (1..7), slot k (1..5).
// "One" .. "Thirty-two": the word that begins output n's keys; empty outside 1..32.
inline QString OutputWord(int n) {
    static constexpr std::array<const char*, 32> words = {
        "One",         "Two",        "Three",        "Four",         "Five",         "Six",
        "Seven",       "Eight",      "Nine",         "Ten",          "Eleven",       "Twelve",
        "Thirteen",    "Fourteen",   "Fifteen",      "Sixteen",      "Seventeen",    "Eighteen",
        "Nineteen",    "Twenty",     "Twenty-one",   "Twenty-two",   "Twenty-three", "Twenty-four",
        "Twenty-five", "Twenty-six", "Twenty-seven", "Twenty-eight", "Twenty-nine",  "Thirty",
        "Thirty-one",  "Thirty-two"};
    if (n < 1 || n > int(words.size())) return QString();
    return QString::fromLatin1(words[std::size_t(n - 1)]);
}
// [Week_Config] "<Word>_Week<d>": output n switches on weekday d.
inline QString WeekDayKey(int n, int d) {
    return OutputWord(n) + QStringLiteral("_Week") + QString::number(d);
}
// [Enable_Config] "<Word>_EN_<k>": slot k of output n is in use.
inline QString SlotEnableKey(int n, int k) {
    return OutputWord(n) + QStringLiteral("_EN_") + QString::number(k);
}
// [Time_Config] "<Word>_Time<k>_A" .. "_D": slot k's ON hour, ON minute, OFF hour, OFF minute.
inline QString SlotTimeKey(int n, int k, char part) {
    return OutputWord(n) + QStringLiteral("_Time") + QString::number(k) + QLatin1Char('_') +
           QLatin1Char(part);
}
inline QString OnHourKey(int n, int k) { return SlotTimeKey(n, k, 'A'); }
inline QString OnMinuteKey(int n, int k) { return SlotTimeKey(n, k, 'B'); }
inline QString OffHourKey(int n, int k) { return SlotTimeKey(n, k, 'C'); }
inline QString OffMinuteKey(int n, int k) { return SlotTimeKey(n, k, 'D'); }
// [Time_Config] "Second<m>": the seconds kept in the timer window's combo box m (641..960).
inline QString SecondKey(int m) { return QStringLiteral("Second") + QString::number(m); }
// [Time_Config] the scheduler's state, "Enable" or "Disable".
inline const QString kTimerOnKey = QStringLiteral("Timer_ON");

// [Cloud_Config]
inline const QString kCloudHostKey = QStringLiteral("Host");

// Defaults that more than one window reads.
inline const QString kDefaultTitle = QStringLiteral("Tarvo Smart Home Control System");
inline const QString kDefaultIp = QStringLiteral("192.168.1.200");
inline const QString kDefaultPort = QStringLiteral("4196");
inline const QString kDefaultOnIcon = QStringLiteral("light_50pix.png");
inline const QString kDefaultOffIcon = QStringLiteral("off_light_50pix.png");

}  // namespace Settings
