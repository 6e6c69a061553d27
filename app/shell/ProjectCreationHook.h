// File > New of Ladrimo: project creation (app/project/creation) with its dialogs, run for the
// project document that the document template has just made with its frame. The created project
// is handed to its frame's panes and screenshot manager as an opened project is.
// User-interface thread only.
#pragma once

#include "platform/mfc/MfcTypes.h"

class CProjectDocument;

// Sets the program's hook for File > New (ProductHooks::createProject): the new-project and
// coordinate-system dialogs ask, the main frame's progress bar shows the image loops, and the
// project goes to its frame (AttachCreatedProject).
void InstallProjectCreation();

// The created project in its frame: the templates pane makes the template layers, the project
// pane shows the project, the screenshot manager takes the project's "ScreenShot" folder. FALSE
// when the document has no frame.
BOOL AttachCreatedProject(CProjectDocument& document);
