/*
 * Binds a non-blocking socket to a port the system picks, then lets a thread poll it and close
 * whatever connects. Connections() runs the same accept loop on the caller's thread, so the count
 * is atomic. The destructor stops the thread before it closes the socket both use.
 */
#include "testing/CLoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quivane::testing {

CLoopbackListener::CLoopbackListener() {
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(m_socket, 128) != 0 ||
      ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The port stays 0 and no thread starts; the destructor copes with either state.
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
}

CLoopbackListener::~CLoopbackListener() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_socket >= 0) ::close(m_socket);
}

std::string CLoopbackListener::Url() const { return "http://" + HostAndPort(); }

std::string CLoopbackListener::HostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }

int CLoopbackListener::Connections() {
  // Takes what still waits in the backlog, which the thread may not have reached.
  AcceptWaiting();
  return m_connections;
}

// Both the thread and Connections() take connections: each accept hands out a different one.
void CLoopbackListener::AcceptWaiting() {
  if (m_socket < 0) return;
  // On the non-blocking socket, accept fails once the queue is empty, which ends the loop.
  for (int client; (client = ::accept(m_socket, nullptr, nullptr)) >= 0;) {
    ::close(client);
    ++m_connections;
  }
}

void CLoopbackListener::Serve() {
  pollfd waiting{m_socket, POLLIN, 0};
  while (!m_stop) {
    // The 20 ms timeout bounds how long the destructor waits for m_stop to be noticed.
    if (::poll(&waiting, 1, 20) > 0) AcceptWaiting();
  }
}

}  // namespace quivane::testing
