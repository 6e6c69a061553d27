/*
 * Passes a message to a replaceable handler or, when none is set, to standard error with a fixed
 * answer.
 */
#include "app/project/ProjectMessageBox.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<ProjectMessageBoxHandler> g_handler{nullptr};

int FirstButton(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace

int ProjectMessageBox(const char* text, UINT flags) {
  // Loaded once into a local, so a handler cleared by another thread cannot become null between
  // the test and the call.
  if (ProjectMessageBoxHandler handler = g_handler.load()) return handler(text, flags);
  std::fprintf(stderr, "%s\n", text ? text : "");
  return FirstButton(flags);
}

void SetProjectMessageBoxHandler(ProjectMessageBoxHandler handler) { g_handler.store(handler); }
