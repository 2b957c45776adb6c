#pragma once
// Text that came from outside (a reply, a file, the settings) placed inside a sentence of the
// program's own, such as an error message.
#include <QString>

// The most characters of such a text a sentence shows; a longer one is cut, ending in "…".
inline constexpr int kMaxQuotedCharacters = 200;

// value as a sentence quotes it: cut to kMaxQuotedCharacters, and, when it holds characters that
// set or change the writing direction (right-to-left letters, overrides, embeddings, isolates),
// isolated between U+2068 and U+2069 so that it cannot reorder the words around it. Any other
// value is returned as it stands.
QString Quoted(const QString& value);

// text between U+2068 and U+2069 when it holds such characters, otherwise as it stands: an
// isolate or override it leaves open is closed, and a stray U+2069 in it cannot end the isolate.
QString DirectionIsolated(const QString& text);
