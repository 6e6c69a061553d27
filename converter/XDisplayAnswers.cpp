#include "converter/XDisplayAnswers.h"

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

// Xlib defines macros (Bool, None, Status) that clash with other headers: it comes last.
#include <X11/Xlib.h>

bool XDisplayAnswers(std::chrono::milliseconds wait) {
  if (!std::getenv("DISPLAY")) return false;
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  std::thread([answer] {
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    answer->set_value(display != nullptr);
  }).detach();
  return answered.wait_for(wait) == std::future_status::ready && answered.get();
}
