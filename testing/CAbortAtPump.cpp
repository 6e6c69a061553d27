#include "testing/CAbortAtPump.h"

#include <atomic>

#include "platform/tools/GRV_PumpMessages.h"

namespace quivane::testing {

namespace {

// The hook is a plain function: its state lives here. Any thread may pump.
std::atomic<int> g_Pumps{0};
std::atomic<int> g_AbortAt{-1};
std::atomic<int*> g_Flag{nullptr};

void CountAndAbort() {
  if (++g_Pumps == g_AbortAt.load()) __atomic_store_n(g_Flag.load(), 1, __ATOMIC_RELAXED);
}

}  // namespace

CAbortAtPump::CAbortAtPump(int* flag) {
  g_Flag = flag;
  Restart();
  GRV_SetPumpMessagesHook(CountAndAbort);
}

CAbortAtPump::~CAbortAtPump() {
  GRV_SetPumpMessagesHook(nullptr);
  g_AbortAt = -1;
  g_Flag = nullptr;
}

void CAbortAtPump::Restart(int pump) {
  g_AbortAt = pump;
  g_Pumps = 0;
}

int CAbortAtPump::Pumps() const { return g_Pumps.load(); }

}  // namespace quivane::testing
