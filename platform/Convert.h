#pragma once
#include <QString>

// Decimal (optional leading blanks and sign) or hexadecimal with "$", "x" or "0x", 32-bit range;
// otherwise EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& text);

// A decimal number (blanks around it, sign, fraction after the locale's decimal separator,
// exponent): nonzero is true. Otherwise "True"/"False" in any letter case;
// otherwise EConvertError "'%s' is not a valid boolean value".
bool StrToBool(const QString& text);

// A time-of-day text ("8:00:00", "08:00", "17") as seconds since midnight;
// otherwise EVariantTypeCastError "Could not convert variant of type (String) into type (Date)".
int TimeOfDaySeconds(const QString& text);

// The text without leading and trailing blanks and control characters (every character up to " ").
QString Trim(const QString& text);
