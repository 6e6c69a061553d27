// Installs the product front-ends into the application: the frame's and the project tree's
// commands (reconstruction, DSM and DTM grids, point clouds, the 3-D model window and its refresh)
// reach their dialogs through the product hooks, and the runs reach the main window's progress bar,
// the project tree and the project's save through the shell's product host. Call once at start-up,
// before the first project frame is created.
#pragma once

void InstallProductFeatures();
