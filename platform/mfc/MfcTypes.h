// The Windows scalar types, BOOL and the message-box codes that code written for MFC uses.
// Widths are those of 64-bit Windows: LONG and DWORD are 32 bits here as there, even though
// a Linux `long` is 64 bits; never store a `long` in a file, use these types or <cstdint>.
#pragma once

#include <cstdint>

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = long long;  // as on Windows; a Linux `long` is a distinct type
using ULONGLONG = unsigned long long;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;

using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;

// An opaque iterator of the MFC collections (CMap). Null means "no further element".
struct CPositionTag;
using POSITION = CPositionTag*;

// Message-box styles (combine one button set, one icon and one default button).
enum : UINT {
  MB_OK = 0x00000000u,
  MB_OKCANCEL = 0x00000001u,
  MB_ABORTRETRYIGNORE = 0x00000002u,
  MB_YESNOCANCEL = 0x00000003u,
  MB_YESNO = 0x00000004u,
  MB_RETRYCANCEL = 0x00000005u,
  MB_CANCELTRYCONTINUE = 0x00000006u,
  MB_TYPEMASK = 0x0000000Fu,

  MB_ICONHAND = 0x00000010u,
  MB_ICONERROR = MB_ICONHAND,
  MB_ICONSTOP = MB_ICONHAND,
  MB_ICONQUESTION = 0x00000020u,
  MB_ICONEXCLAMATION = 0x00000030u,
  MB_ICONWARNING = MB_ICONEXCLAMATION,
  MB_ICONASTERISK = 0x00000040u,
  MB_ICONINFORMATION = MB_ICONASTERISK,
  MB_ICONMASK = 0x000000F0u,

  MB_DEFBUTTON1 = 0x00000000u,
  MB_DEFBUTTON2 = 0x00000100u,
  MB_DEFBUTTON3 = 0x00000200u,
  MB_DEFBUTTON4 = 0x00000300u,
  MB_DEFMASK = 0x00000F00u,

  MB_APPLMODAL = 0x00000000u,
  MB_SYSTEMMODAL = 0x00001000u,
  MB_TASKMODAL = 0x00002000u,
  MB_SETFOREGROUND = 0x00010000u,
  MB_TOPMOST = 0x00040000u,
};

// Results of message boxes and modal dialogs.
enum : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDCLOSE = 8,
  IDHELP = 9,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};
