// Window constants of the Windows design that the MFC-shaped windows layer keeps: show commands,
// progress-bar styles and the standard command and control ids of MFC. This header includes no
// toolkit, so Qt-free code may name them.
#pragma once

#include <cstdint>

#include "platform/mfc/MfcTypes.h"

// The parameters and result of window messages.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
// A colour as Windows holds it: 0x00BBGGRR.
using COLORREF = DWORD;

// ShowWindow commands.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_MAXIMIZE = 3,
  SW_SHOW = 5,
  SW_RESTORE = 9,
};

// Progress-bar styles.
enum : UINT {
  PBS_SMOOTH = 0x01u,
  PBS_VERTICAL = 0x04u,
};

// The standard command ids of MFC that the programs route.
enum : UINT {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_CLOSE = 57602,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PRINT_SETUP = 57606,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_FILE_MRU_FILE1 = 57616,  // the recent files are ID_FILE_MRU_FILE1 + index
  ID_FILE_MRU_LAST = 57631,
  ID_EDIT_CLEAR = 57632,
  ID_EDIT_COPY = 57634,
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP = 57670,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_INDICATOR_CAPS = 59137,
  ID_INDICATOR_NUM = 59138,
  ID_INDICATOR_SCRL = 59139,
  ID_SEPARATOR = 0,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  AFX_IDW_RIBBON_BAR = 59398,
  AFX_ID_PREVIEW_CLOSE = 58112,
  AFX_ID_PREVIEW_PRINT = 58116,
};
