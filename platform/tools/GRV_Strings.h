// Conversions of texts typed by users or read from settings into numbers. The whole text must
// be one number in the C locale (decimal point '.'); blanks around it are allowed. On failure the
// target keeps its value, so callers preset it (for instance to -1) to detect a bad text.
// Thread-safe.
#pragma once

// Non-zero when text is a finite decimal number ("2.5", "-1e-3", " 12 "); "1,5", "12abc", "",
// "nan" and "inf" fail.
int GRV_StringToDouble(const char* text, double* value);

// Non-zero when text is a decimal integer within the range of int ("42", "+7", "-3");
// "4.0", "1e3", "0x10", "" and "99999999999" fail.
int GRV_StringToInt(const char* text, int* value);
