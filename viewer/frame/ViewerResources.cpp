#include "viewer/frame/ViewerResources.h"

#include <QtGlobal>

#include "platform/mfc-ui/MfcUiResources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIcons() { Q_INIT_RESOURCE(ismera); }

void InitViewerResources() {
  static const bool done = (InitIcons(), true);
  (void)done;
  InitMfcUiResources();
}
