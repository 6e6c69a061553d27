#include "app/shell/LadrimoResources.h"

#include <QtGlobal>

#include "platform/mfc-ui/MfcUiResources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIcons() { Q_INIT_RESOURCE(ladrimo_icons); }

void InitLadrimoResources() {
  static const bool done = (InitIcons(), true);
  (void)done;
  InitMfcUiResources();
}
