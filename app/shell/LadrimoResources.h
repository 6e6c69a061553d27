// Ladrimo's icons and splash picture (":/ladrimo/icons/...", ":/splash/327.svg") live in the
// shell's static library: InitLadrimoResources makes them available (the application object and
// the main frame call it; calling it again does nothing).
#pragma once

void InitLadrimoResources();
