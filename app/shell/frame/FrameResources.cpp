#include "app/shell/frame/FrameResources.h"

#include <QtGlobal>

#include "app/shell/LadrimoResources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIcons() { Q_INIT_RESOURCE(frame_icons); }

void InitFrameResources() {
  static const bool done = (InitIcons(), true);
  (void)done;
  InitLadrimoResources();
}
