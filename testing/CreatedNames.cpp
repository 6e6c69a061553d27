/*
 * Lets the kernel queue the creations and renames in a folder, and empties that queue only when
 * Names() is called, adding to the names gathered by earlier calls.
 */
#include "testing/CreatedNames.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quivane::testing {

CCreatedNames::CCreatedNames(const std::filesystem::path& folder) {
  m_descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_descriptor >= 0) m_watch = inotify_add_watch(m_descriptor, folder.c_str(), IN_CREATE | IN_MOVED_TO);
}

CCreatedNames::~CCreatedNames() {
  if (m_descriptor >= 0) close(m_descriptor);
}

std::vector<std::string> CCreatedNames::Names() {
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t length = m_descriptor >= 0 ? read(m_descriptor, buffer, sizeof buffer) : -1;
    // The descriptor is non-blocking, so a drained queue gives -1 and ends the loop instead of
    // waiting.
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::string name(event.len > 0 ? buffer + at + sizeof event : "");
      if (!name.empty() && std::find(m_names.begin(), m_names.end(), name) == m_names.end())
        m_names.push_back(name);
      // len counts the name's zero padding: a 16-byte header with len 16 moves on by 32.
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return m_names;
}

}  // namespace quivane::testing
