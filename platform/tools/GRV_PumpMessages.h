// The message pump that long operations call between steps to keep the user interface alive.
//
// The library links no user-interface toolkit: a program with a window installs a hook (the Qt
// programs install one that processes pending events) from its user-interface thread.
// GRV_PumpMessages then calls the hook when it is called on that same thread, and does nothing
// on any other thread or when no hook is installed. Callers must expect the hook to run any
// queued event (a button press that sets an abort flag, a repaint) before it returns.
// Thread-safe: any thread may call GRV_PumpMessages.
#pragma once

using GRV_PumpMessagesHook = void (*)();

// Installs the hook for the calling thread (replacing any earlier hook and thread);
// null removes it.
void GRV_SetPumpMessagesHook(GRV_PumpMessagesHook hook);

// Dispatches the pending messages of the user-interface thread; see above.
void GRV_PumpMessages();
