#pragma once
// Sections of the settings file and the defaults that more than one window reads.
#include <QString>

namespace Settings {

inline const QString kTitle = QStringLiteral("Title_Config");
inline const QString kNetwork = QStringLiteral("NetWork_Config");
inline const QString kDeviceNames = QStringLiteral("Device_Config");
inline const QString kDeviceIcons = QStringLiteral("Device_ICO");
inline const QString kControllerList = QStringLiteral("Controller_List");
inline const QString kTime = QStringLiteral("Time_Config");

inline const QString kDefaultTitle = QStringLiteral("Tarvo Smart Home Control System");
inline const QString kDefaultIp = QStringLiteral("192.168.1.200");
inline const QString kDefaultPort = QStringLiteral("4196");
inline const QString kDefaultOnIcon = QStringLiteral("light_50pix.png");
inline const QString kDefaultOffIcon = QStringLiteral("off_light_50pix.png");

}  // namespace Settings
