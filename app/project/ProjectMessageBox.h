// The project model's few questions and notices to the user. They go through the application's
// one message-box function, so that tests answer them; the model shows no window of its own.
#pragma once

#include "platform/mfc/MfcTypes.h"

// Shows text with the MFC flags (buttons and icon) and returns the MFC result (IDOK, IDYES, ...).
int ProjectMessageBox(const char* text, UINT flags);

// Until the application's message-box function is linked in: the function that answers the
// model's messages (null restores the default, which prints the text on standard error and
// answers with the first button: IDOK, IDYES, IDABORT or IDRETRY).
using ProjectMessageBoxHandler = int (*)(const char* text, UINT flags);
void SetProjectMessageBoxHandler(ProjectMessageBoxHandler handler);
