/*
 * Keeps the installed host as a plain pointer and falls back to one that does nothing, so callers
 * need no null test for the host, only for its progress bar.
 */
#include "app/products/common/CProductHost.h"

namespace {

class CNoHost : public CProductHost {
 public:
  TProgressTimeToComplete* GetMainProgressBar() override { return nullptr; }
  void RefreshProjectPane(CLadrimoDoc&) override {}
  void SaveProject(CLadrimoDoc&) override {}
};

CNoHost g_NoHost;
CProductHost* g_pHost = nullptr;

}  // namespace

CProductHost& GetProductHost() { return g_pHost ? *g_pHost : g_NoHost; }

CProductHost* SetProductHost(CProductHost* host) {
  CProductHost* previous = g_pHost;
  g_pHost = host;
  return previous;
}
