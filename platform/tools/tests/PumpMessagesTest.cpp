/*
 * Counts the calls of a hook to check that pumping reaches it on the installing thread, not from a
 * worker, and no longer once it is removed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/tools/GRV_PumpMessages.h"

namespace {

std::atomic<int> g_calls{0};
void CountingHook() { ++g_calls; }

TEST(GRV_PumpMessages, CallsTheHookOnlyOnTheThreadThatInstalledIt) {
  g_calls = 0;
  GRV_PumpMessages();  // no hook: nothing happens
  EXPECT_EQ(g_calls.load(), 0);

  GRV_SetPumpMessagesHook(&CountingHook);
  GRV_PumpMessages();
  GRV_PumpMessages();
  EXPECT_EQ(g_calls.load(), 2);

  std::thread worker([] { GRV_PumpMessages(); });
  worker.join();
  EXPECT_EQ(g_calls.load(), 2);

  // Removed so that no later test calls it.
  GRV_SetPumpMessagesHook(nullptr);
  GRV_PumpMessages();
  EXPECT_EQ(g_calls.load(), 2);
}

}  // namespace
