// Drawing files: opening and saving by extension, with the load/save event around each.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "platform/drawing/CCadLeftOut.h"
#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/COgrDrawingFormat.h"
#include "platform/drawing/CVecFormat.h"
#include "platform/drawing/CadEvents.h"
#include "platform/drawing/CadStrings.h"
#include "platform/mfc/AtomicFile.h"

namespace {

// One text per thread, so a thread reads the outcome of its own last open or save and not that of
// another thread.
thread_local std::string t_lastError;
// Filled only after COgrDrawingFormat has read or written successfully; for .vec files and
// failures it stays as cleared at the start of the call.
thread_local std::string t_lastLeftOut;

// Raises the load/save event's start on construction and its end on destruction, whatever the
// outcome; Percent raises the progress stage.
class CLoadSaveReport {
 public:
  CLoadSaveReport(uint64_t drawing, int mode) : m_drawing(drawing), m_mode(mode) {
    CadRaiseLoadSave(m_drawing, m_mode, kCadStageStart, 0);
  }
  // Runs on early returns and while an exception unwinds too, so a handler that saw the start also
  // sees the end, with 100 percent even after a failure.
  ~CLoadSaveReport() { CadRaiseLoadSave(m_drawing, m_mode, kCadStageEnd, 100); }
  // A copy would raise the end event a second time.
  CLoadSaveReport(const CLoadSaveReport&) = delete;
  CLoadSaveReport& operator=(const CLoadSaveReport&) = delete;

  void Percent(int percent) { CadRaiseLoadSave(m_drawing, m_mode, kCadStageProgress, percent); }

 private:
  uint64_t m_drawing;
  int m_mode;
};

// Sets bytes only once the whole file is read, so a failure leaves them as they were. An empty
// file counts as read and gives empty bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return false;
  bytes = content.str();
  return true;
}

// Returns the failure value of the public calls, so that a check can store its message and leave
// in one statement.
int Fail(const std::string& error) {
  t_lastError = error;
  return 0;
}

}  // namespace

// The text behind the pointer holds until this thread's next open or save; a caller that needs it
// longer must copy it.
const char* CadGetLastError() { return t_lastError.c_str(); }

const char* CadGetLastLeftOut() { return t_lastLeftOut.c_str(); }

namespace {

// A bad handle or an empty name changes nothing, but a wrong extension or a missing file empties
// the drawing, so the old content is not taken for that of the requested file.
int OpenFile(uint64_t drawing, const char* path) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return Fail("no such drawing");
  if (!path || !*path) return Fail("no file name");
  const std::string extension = CadLowerExtension(path);
  if (extension != "vec" && extension != "dxf" && extension != "dwg") {
    d->Clear();
    return Fail("not a drawing file (.vec, .dxf or .dwg): " + std::string(path));
  }
  if (!std::filesystem::is_regular_file(path)) {
    d->Clear();
    return Fail(std::string("no such file: ") + path);
  }
  // Created after the checks, so a refused name raises no event. It lives until the function
  // returns, so the end event comes after CadRegen.
  CLoadSaveReport report(drawing, kCadLoading);
  auto percent = [&](int p) { report.Percent(p); };
  std::string error;
  bool read = false;
  if (extension == "vec") {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
      d->Clear();
      return Fail(std::string("cannot read ") + path);
    }
    read = CVecFormat::Read(bytes, *d, error, percent);
  } else {
    CCadLeftOut leftOut;
    read = COgrDrawingFormat::Read(path, *d, error, leftOut, percent);
    if (read) t_lastLeftOut = leftOut.Text();
  }
  if (!read) return Fail(std::string(path) + ": " + error);
  CadRegen(drawing);
  return 1;
}

int SaveFile(uint64_t drawing, const char* path) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return Fail("no such drawing");
  if (!path || !*path) return Fail("no file name");
  const std::string extension = CadLowerExtension(path);
  if (extension == "dwg") return Fail("DWG files cannot be written, only read: save as .dxf or .vec");
  if (extension != "vec" && extension != "dxf")
    return Fail("not a drawing file (.vec or .dxf): " + std::string(path));

  // A bare name such as "plan.dxf" has an empty parent path and means the current folder, so only
  // a folder that is named gets tested.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder))
    return Fail("the folder of " + std::string(path) + " does not exist");

  CLoadSaveReport report(drawing, kCadSaving);
  auto percent = [&](int p) { report.Percent(p); };
  std::string error;
  if (extension == "vec") {
    // The bytes are complete in memory before the file is touched, so running out of memory while
    // they are built leaves an existing file alone.
    if (!WriteFileAtomically(path, CVecFormat::Write(*d, percent)))
      return Fail(std::string("cannot write ") + path);
  } else {
    CCadLeftOut leftOut;
    const bool written = COgrDrawingFormat::WriteDxf(*d, path, error, leftOut, percent);
    if (!written) return Fail(std::string(path) + ": " + error);
    t_lastLeftOut = leftOut.Text();
  }
  // Reached only after a successful write: each failure returns earlier and leaves the drawing
  // marked as changed.
  d->m_dirty = false;
  return 1;
}

}  // namespace

// A drawing that needs more memory than there is fails like any other, and leaves the drawing
// empty (a read) or no file (a write): nothing thrown leaves the kit.
int CadFileOpen(uint64_t drawing, int, const char* path) {
  t_lastError.clear();
  t_lastLeftOut.clear();
  try {
    return OpenFile(drawing, path);
  } catch (const std::bad_alloc&) {
    // The drawing is looked up again by its handle, as the pointer in OpenFile is out of scope. If
    // loading had begun, the unwinding has already raised the end event by now.
    if (CCadDrawing* d = CadRegistry().Drawing(drawing)) d->Clear();
    t_lastLeftOut.clear();
    return Fail(std::string(path) + ": not enough memory to read the drawing");
  }
}

int CadFileSaveAs(uint64_t drawing, int, const char* path) {
  t_lastError.clear();
  t_lastLeftOut.clear();
  try {
    return SaveFile(drawing, path);
  } catch (const std::bad_alloc&) {
    t_lastLeftOut.clear();
    return Fail(std::string(path) + ": not enough memory to write the drawing");
  }
}
