// The one message-box function of the suite, with the MFC flags and return codes.
//
// Every message box of the programs goes through AfxMessageBox, so that code without a window
// (the project model, tests) can ask questions and tests can answer them. Who answers, first
// match wins:
//   1. the innermost live CMessageBoxAnswers (tests: a queue of answers, every question recorded);
//   2. the presenter that the program installed (the Qt programs show a QMessageBox);
//   3. nobody: the text goes to the standard error stream and the box's default button answers.
//
// As MFC's AfxMessageBox does, a box given no icon gets the exclamation icon for MB_OK and
// MB_OKCANCEL and the question icon for MB_YESNO and MB_YESNOCANCEL; the presenter and the
// answers see the type with that icon.
// Call it on the user-interface thread (or, without a presenter, on any thread).
// This header includes no toolkit.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

// Shows the text with the buttons and icon of type (MB_* flags); returns the button chosen
// (IDOK, IDCANCEL, IDYES, IDNO, ...). helpId is accepted for MFC callers and ignored.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);

// Shows a message box and returns the ID of the button chosen. type carries the icon already.
using MessageBoxPresenter = std::function<int(const CString& text, UINT type)>;

// Installs the program's presenter (an empty one removes it). Returns the previous presenter.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The type as AfxMessageBox passes it on: with the default icon added when none is given.
UINT MessageBoxTypeWithIcon(UINT type);

// The buttons of the type's button set, in the order they are shown (MB_YESNOCANCEL: IDYES,
// IDNO, IDCANCEL). An unknown set is taken as MB_OK.
std::vector<int> MessageBoxButtons(UINT type);

// The button that MB_DEFBUTTON1..4 selects (the first one when the set has fewer buttons).
int MessageBoxDefaultAnswer(UINT type);

// The answer to Escape or the close box: IDCANCEL when the set has a Cancel button, IDOK for
// MB_OK alone, 0 when the box cannot be dismissed that way (MB_YESNO, MB_ABORTRETRYIGNORE).
int MessageBoxEscapeAnswer(UINT type);
