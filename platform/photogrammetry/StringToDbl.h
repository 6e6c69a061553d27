// Reading a number from text, whatever the program's locale.
#pragma once

#include "platform/mfc/CString.h"

// Sets value to the decimal number that `text` holds (surrounding blanks allowed; '.' as the
// decimal point; an optional sign and exponent) and returns 1. Returns 0 and leaves value unchanged
// when the text is empty, holds anything else, or the number is out of range of a double.
// Thread-safe.
int StringToDbl(const CString& text, double& value);
