// Switches the calling thread to the C locale for the lifetime of the object, so that printf and
// strtod use '.' as the decimal separator even after the program has set a user locale.
// Other threads are not affected.
#pragma once

#include <locale.h>

class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

  // The C locale object, for the *_l functions (strtod_l); created once, never freed.
  static locale_t CLocale();

 private:
  locale_t m_previous;
};
