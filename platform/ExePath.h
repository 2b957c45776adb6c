#pragma once
#include <QString>

// Full path of the running executable (tests may point it elsewhere).
QString ExeName();
// The executable's folder, ending in "/".
QString ExeFolder();
// Makes ExeName() return the given path; an empty path restores the real one.
void SetExeNameOverride(const QString& path);
// Resolves a stored file path: used unchanged when absolute here ("/...") or when it holds ":\"
// (a path brought from Windows); otherwise taken below the executable's folder.
QString ResolveBesideExe(const QString& stored);
