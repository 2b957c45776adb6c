// Shared state of the main window, alive before any window is created.
#include "common/ui/Windows.h"

TForm1* Form1 = nullptr;
std::array<QString, 64> IconPath;
QString DeviceCode;
int CommandSeq = 1;
