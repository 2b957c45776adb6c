#pragma once
#include <QString>

// The visual styles in the program's resources (":/styles/<Name>.qss"). SetStyle applies the style
// of that name, found without regard to case, to every window of the run at once; an unknown name
// raises EStyleError "Style '%s' not found" and the current style stays. None is applied at start.
namespace TStyleManager {
void SetStyle(const QString& name);
// The names of the styles in the resources, as stored.
QStringList StyleNames();
}  // namespace TStyleManager
