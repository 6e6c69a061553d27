#include "platform/mfc/CLocaleScope.h"

locale_t CLocaleScope::CLocale() {
  // Immutable after its thread-safe initialisation; shared by every thread.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return cLocale;
}

CLocaleScope::CLocaleScope() : m_previous(static_cast<locale_t>(nullptr)) {
  const locale_t c = CLocale();
  if (c) m_previous = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
  if (m_previous) uselocale(m_previous);
}
