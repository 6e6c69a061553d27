#include "platform/tools/GRV_PumpMessages.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The installing thread is read without the lock first, so that calls from worker threads
// (and from programs without a hook) cost one atomic load.
std::atomic<std::thread::id> g_hookThread{std::thread::id()};
std::mutex g_hookMutex;
GRV_PumpMessagesHook g_hook = nullptr;

}  // namespace

void GRV_SetPumpMessagesHook(GRV_PumpMessagesHook hook) {
  const std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = hook;
  g_hookThread.store(hook ? std::this_thread::get_id() : std::thread::id());
}

void GRV_PumpMessages() {
  if (g_hookThread.load() != std::this_thread::get_id()) return;
  GRV_PumpMessagesHook hook = nullptr;
  {
    const std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  // Called without the lock: the hook may pump again or replace itself.
  if (hook) hook();
}
