// The outcome of a step of the processing library that its input, its files or the user can make
// fail: done, or failed with the reason in words a user can act on.
#pragma once

// Inside the library a failure travels with its reason as a CStatus up to the place that reports
// it (a log line); the exported functions keep the int or BOOL results that their callers expect
// and turn the status into those at the very end. A reason is a phrase without a final full stop
// ("the output cannot be created: No space left on device"), so that a caller can put it after
// what failed ("Grid dsm.gtif not completed: ...").

#include <string>
#include <utility>

namespace quivane {

class [[nodiscard]] CStatus {
 public:
  // Done.
  CStatus() = default;
  static CStatus Ok() { return CStatus(); }
  // Failed for `reason`.
  static CStatus Failed(std::string reason) { return CStatus(std::move(reason), false); }
  // Failed for `reason` while writing what the step had made (a full disk, a folder gone): nothing
  // of it is left, and the same step may succeed once the output can be written.
  static CStatus WriteFailed(std::string reason) { return CStatus(std::move(reason), true); }

  bool IsOk() const { return !m_failed; }
  bool IsWriteFailure() const { return m_writeFailure; }
  explicit operator bool() const { return IsOk(); }
  // Empty when done.
  const std::string& Reason() const { return m_reason; }

  // A failure's reason prefixed by where it happened ("block 12: ..."), of the same kind; done
  // stays done.
  CStatus Within(const std::string& context) const {
    return IsOk() ? *this : CStatus(context + ": " + m_reason, m_writeFailure);
  }

 private:
  CStatus(std::string reason, bool writeFailure)
      : m_failed(true), m_writeFailure(writeFailure), m_reason(std::move(reason)) {}

  bool m_failed = false;
  bool m_writeFailure = false;
  std::string m_reason;
};

}  // namespace quivane
