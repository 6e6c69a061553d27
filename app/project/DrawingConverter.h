// Starting the drawing converter Wendrix, which turns a DWG or DXF drawing into the drawing kit's
// .vec file (and back), and waiting for it.
//
// The converter is started without a shell, with the input, the output and the title as three
// arguments, and without a window (its progress window goes to Qt's off-screen platform). The
// caller's thread waits for it and pumps its messages every 20 ms, so the windows stay painted; a
// caller's abort flag set to 1 ends the converter with whatever it started (SIGTERM to its process
// group, then SIGKILL after a second) and the run counts as failed. Success is the existence of the
// output file after the converter ended by itself with exit status 0 (the converter writes it under
// a temporary name and renames it when complete); a converter ended by a signal or with another
// exit status has failed, whatever it left at the output's place. Its standard error says what it
// left out and why it failed (ReadDrawingConverterReport).
// User-interface thread (or any thread that may block).
#pragma once

#include <string>

#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

// The converter program: the first that exists of <program folder>/wendrix/wendrix (where the
// build and the installation put it) and <program folder>/wendrix, where the program folder is the
// running program's; the first of them when none exists.
CString DefaultDrawingConverterPath();

// Runs program on input, writing output, with the window title. An existing output is deleted
// first (0 when it cannot be). 1 when the converter ended with exit status 0 and the output is a
// file; 0 when the program is missing or cannot be started, the output is not a file afterwards,
// a signal or a nonzero exit status ended the converter, or abort (may be null) was set (whatever
// is at the output's place is then removed). messages (may be null) receives what the converter
// wrote on its standard error; failure (may be null) why there is no output: the converter did
// not run at all (a missing program names where it was looked for), or how it failed (its exit
// status, or the signal that ended it). It stays empty on success and after an abort.
int RunDrawingConverter(const CString& input, const CString& output, const CString& title,
                        const CString& program, const int* abort, std::string* messages = nullptr,
                        CString* failure = nullptr);
// The same with the default program and no abort.
int RunDrawingConverter(const CString& input, const CString& output, const CString& title);

// What the converter said about a conversion in its messages (DrawingConverterReport.h).
struct DrawingConverterReport {
  CStringArray leftOut;  // one "<count> <kind>" per kind that the converted drawing could not hold
  CString failure;       // why nothing was converted; empty when it did not say
};
DrawingConverterReport ReadDrawingConverterReport(const std::string& messages);
