// The library's process-wide log stream.
#include "engine/reconstruction/Logger.h"

#include <iostream>
#include <mutex>

namespace Logger {

CombiBuffer::CombiBuffer(std::streambuf* first, std::streambuf* second)
    : m_pFirst(first), m_pSecond(second) {}

CombiBuffer::~CombiBuffer() = default;

CombiBuffer::int_type CombiBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char_type ch = traits_type::to_char_type(c);
  if (!m_pFirst || traits_type::eq_int_type(m_pFirst->sputc(ch), traits_type::eof()))
    return traits_type::eof();
  // Both targets are the standard error buffer at load time: writing to it twice would print
  // every log line twice.
  if (m_pSecond && m_pSecond != m_pFirst &&
      traits_type::eq_int_type(m_pSecond->sputc(ch), traits_type::eof()))
    return traits_type::eof();
  return c;
}

LogStream::LogStream() : m_Buffer(std::cerr.rdbuf(), std::cerr.rdbuf()), m_Stream(&m_Buffer) {}

LogStream::~LogStream() {
  if (m_File.is_open()) m_File.close();
}

namespace {
// Built when the library is loaded (std::cerr is initialised by <iostream> before it).
LogStream g_Log;
// Serialises the library's own lines, which tile threads write concurrently.
std::mutex g_LineLock;
}  // namespace

LogStream& Log() { return g_Log; }

void WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_LineLock);
  g_Log.m_Stream << line << '\n';
  g_Log.m_Stream.flush();
}

}  // namespace Logger
