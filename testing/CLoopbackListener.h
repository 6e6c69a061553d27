// A server on the loopback interface that answers nothing, for tests that a path makes no request:
// it accepts every connection and closes it at once, counting them. A client that does connect gets
// an empty reply at once rather than waiting for a timeout.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace quivane::testing {

class CLoopbackListener {
 public:
  // Listens on 127.0.0.1 at a free port (Port() is 0 when it cannot) and accepts on a thread of
  // its own until destroyed.
  CLoopbackListener();
  ~CLoopbackListener();
  CLoopbackListener(const CLoopbackListener&) = delete;
  CLoopbackListener& operator=(const CLoopbackListener&) = delete;

  int Port() const { return m_port; }
  // "http://127.0.0.1:<port>".
  std::string Url() const;
  // "127.0.0.1:<port>".
  std::string HostAndPort() const;
  // The connections made so far, those still waiting to be accepted included: every connection
  // of a call that has returned, or of a child process that has ended, is counted.
  int Connections();

 private:
  void AcceptWaiting();
  void Serve();

  int m_socket = -1;
  int m_port = 0;
  std::atomic<int> m_connections{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace quivane::testing
