// The library's process-wide log stream.
//
// The stream exists from library load to unload. Everything written to it goes, character by
// character and unbuffered, to its two target buffers through Logger::CombiBuffer; at load both
// targets are the standard error stream, which then receives each character once.
// Thread safety: the stream has none of its own; WriteLine serialises the library's own lines, so
// any thread may call it.
#pragma once

#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

namespace Logger {

// A stream buffer that forwards every character to two target buffers (not owned). When both
// targets are the same buffer the character is written to it once.
class CombiBuffer : public std::streambuf {
 public:
  CombiBuffer(std::streambuf* first, std::streambuf* second);
  ~CombiBuffer() override;

 protected:
  // Puts c into the first target, then into the second; end-of-file when either put fails.
  int_type overflow(int_type c) override;

 private:
  std::streambuf* m_pFirst;
  std::streambuf* m_pSecond;
};

// The log stream: a file stream (not opened), a name (empty), the combining buffer over the
// standard error buffer twice, the output stream over it, and a flag (false).
struct LogStream {
  LogStream();
  ~LogStream();
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  std::ofstream m_File;
  std::string m_Name;
  CombiBuffer m_Buffer;
  std::ostream m_Stream;
  bool m_Flag = false;
};

// The one log stream of the process.
LogStream& Log();

// Writes one line of text and a line break to the log stream and flushes it; safe from any thread.
void WriteLine(const std::string& line);

}  // namespace Logger
