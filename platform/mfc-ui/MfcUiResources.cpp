#include "platform/mfc-ui/MfcUiResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIcons() { Q_INIT_RESOURCE(mfc_ui_icons); }

void InitMfcUiResources() {
  static const bool done = (InitIcons(), true);
  (void)done;
}
