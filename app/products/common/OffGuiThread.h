// Library work off the user-interface thread, with what it hands back run on that thread.
//
// The product runs call the processing library for minutes at a time (a tile loop, a grid
// builder). So that the window stays alive and the Abort button answers at once, such a call runs
// on a worker thread (RunOffGuiThread) while the user-interface thread goes on processing its
// events: painting, the Abort button, the 3-D view's mouse. Whatever the library hands back during
// the call that touches windows or the project (a finished tile to show, the grid preview and its
// question, the drawing kit) is run on the user-interface thread with CallOnGuiThread, the worker
// waiting for it, so that every window and the drawing are only ever touched by that thread.
//
// Without a QApplication, or when called off the user-interface thread, both run their function
// at once on the calling thread.
#pragma once

#include <functional>

// TRUE on the thread of the QApplication (also TRUE when there is no QApplication).
bool IsGuiThread();

// Runs job on a new thread and processes the user-interface thread's events until it has ended.
// job must not throw. Input reaches only the windows that a modal dialog leaves open, as usual; the
// caller keeps its own windows from ending the run meanwhile (a dialog refuses to close).
void RunOffGuiThread(const std::function<void()>& job);

// Runs call on the user-interface thread and returns when it has run (at once when already there).
void CallOnGuiThread(const std::function<void()>& call);
