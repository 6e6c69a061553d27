// The icons of the project frame, its panes and its ribbon buttons (":/ladrimo/icons/...",
// ":/ladrimo/icons/tree/..."), kept in the shell's static library: InitFrameResources makes them
// available (the frame calls it; calling it again does nothing).
#pragma once

void InitFrameResources();
