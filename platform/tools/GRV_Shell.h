// Starting another program or opening a document with its program, without a shell.
// Thread-safe.
#pragma once

#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

// Starts a program, or opens a document, and returns at once without waiting for it:
//  - file is a program (an executable file whose name has no extension, as Linux programs have):
//    it runs with the arguments, each passed as one argument exactly as given (no shell, no
//    splitting, no quoting);
//  - any other existing file or folder, a document whose execute bit is set included: it is
//    opened with the desktop's program for its type (xdg-open, given the path as one argument),
//    never run; the arguments are ignored, as Windows ignores parameters for documents.
// verb ("open", or null) and show (a window state on Windows) are accepted and ignored. The
// started process is detached: it outlives the caller and is never left as a zombie.
// TRUE when the program was started; FALSE when file is missing, the program cannot be run, or
// (a document) the desktop's opener is not on PATH or cannot be run. Whether the opener then finds
// a program for the document is not known here.
BOOL GRV_ShellExecute(const char* file, const CStringArray& arguments, const char* verb, int show);
