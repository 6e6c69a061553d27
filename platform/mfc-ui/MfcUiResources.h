// The icons of the windows layer (":/mfc-ui/icons/...") live in its static library: the programs
// make them available once with InitMfcUiResources before they use them (CWinApp::Run does).
#pragma once

void InitMfcUiResources();
