#pragma once
// Text that came from outside (a reply, a file, the settings) placed inside a sentence of the
// program's own, such as an error message.
#include <QString>

// The most characters (UTF-16 code units: a character outside the Basic Multilingual Plane counts
// as two) of such a text a sentence shows; a longer one is cut to one fewer and "…".
inline constexpr int kMaxQuotedCharacters = 200;
// The most lines of such a text a sentence shows; the rest is cut, the last line kept ending in
// "…". Line feeds, carriage returns (CR LF counts as one), vertical tabs, form feeds, U+001C-U+001E,
// U+0085, U+2028 and U+2029 each end a line.
inline constexpr int kMaxQuotedLines = 3;

// value as a sentence quotes it: cut to kMaxQuotedLines and kMaxQuotedCharacters (never between
// the two halves of a character), and, when it holds characters that set or change the writing
// direction (right-to-left letters, overrides, embeddings, isolates), isolated between U+2068 and
// U+2069 so that it cannot reorder the words around it. Any other value is returned as it stands.
QString Quoted(const QString& value);

// text between U+2068 and U+2069 when it holds such characters, otherwise as it stands: an
// isolate or override it leaves open is closed, and a stray U+2069 in it cannot end the isolate.
// Each paragraph of it (a paragraph's end closes every isolate) is set apart on its own.
QString DirectionIsolated(const QString& text);
