// Starting another program or opening a document with its program, without a shell.
// Thread-safe.
#pragma once

#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

// Why GRV_ShellExecute did not start a program or open a document.
struct GRV_ShellFailure {
  enum Kind {
    kNone,          // it did
    kMissing,       // no file or folder at the path (or no path)
    kNotStarted,    // the program, or the desktop's opener xdg-open, is missing or cannot be run
    kOpenerFailed,  // xdg-open ran and failed: exitStatus, or the signal that ended it
  };
  Kind kind = kNone;
  int exitStatus = 0;  // kOpenerFailed: xdg-open's exit status (0 when a signal ended it)
  int signal = 0;      // kOpenerFailed: the signal that ended xdg-open, else 0
};

// Starts a program, or opens a document:
//  - file is a program (an executable file whose name has no extension, as Linux programs have):
//    it runs with the arguments, each passed as one argument exactly as given (no shell, no
//    splitting, no quoting), and the call returns at once without waiting for it;
//  - any other existing file or folder, a document whose execute bit is set included: it is
//    opened with the desktop's program for its type (xdg-open, given the path as one argument),
//    never run; the arguments are ignored, as Windows ignores parameters for documents. The call
//    waits for xdg-open, which ends once it has handed the document to a program, and reads its
//    exit status; it waits at most kGRV_OpenerWaitMs, pumping the caller's messages
//    (GRV_PumpMessages) so that its windows keep painting. Some openers run the document's
//    program in the foreground: one still running after the wait is taken to have opened it.
// verb ("open", or null) and show (a window state on Windows) are accepted and ignored. The
// started process is detached: it outlives the caller and is never left as a zombie.
// TRUE when the program was started or the opener opened the document; FALSE when file is
// missing, the program cannot be run, or (a document) the desktop's opener is not on PATH, cannot
// be run, or failed (its exit status non-zero, or a signal ended it). failure (may be null) says
// which.
BOOL GRV_ShellExecute(const char* file, const CStringArray& arguments, const char* verb, int show,
                      GRV_ShellFailure* failure = nullptr);

// How long GRV_ShellExecute waits for the desktop's opener: failing openers end within a fraction
// of a second, and a user should not wait longer for a window that will open anyway.
inline constexpr int kGRV_OpenerWaitMs = 3000;
