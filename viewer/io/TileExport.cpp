/*
 * Streams a tile's records into a text file beside it and words the message shown after a batch of
 * exports. ExportCloudTile resolves the tile and its colours before it creates any output, then
 * formats one line per record into a CExportFile. That object must be opened, written and
 * committed in this order; if Commit is not reached or fails, its destructor removes the
 * temporary.
 */
#include "viewer/io/TileExport.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"
#include "viewer/io/CCloudTileFile.h"

using namespace quivane::cloudformat;

namespace {

constexpr int kPointsPerPump = 250;

// A text file written under a temporary created exclusively beside it (AtomicFile.h), so that no
// link planted beside the tile takes its lines, and renamed to its name when complete.
class CExportFile {
 public:
  explicit CExportFile(std::string path) : m_path(std::move(path)) {}
  ~CExportFile() {
    // The stream is closed before its file is removed. The error code overload keeps a failed
    // removal from throwing out of the destructor.
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_committed && !m_partPath.empty()) {
      std::error_code ec;
      std::filesystem::remove(m_partPath, ec);
    }
  }
  bool Open() {
    RemoveStaleTemporaries(m_path);  // of exports that were killed
    const int descriptor = CreateTemporaryBeside(m_path, m_partPath);
    if (descriptor < 0) return false;
    m_file = ::fdopen(descriptor, "wb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; if it fails, the
    // descriptor must be closed here.
    if (m_file == nullptr) ::close(descriptor);
    return m_file != nullptr;
  }
  bool Write(const char* text, int length) {
    // A length of 0 or less, such as snprintf's negative error result, counts as a failed write.
    return length > 0 &&
           std::fwrite(text, 1, static_cast<size_t>(length), m_file) == static_cast<size_t>(length);
  }
  bool Commit() {
    // fclose flushes the last buffered lines, so a full disk may show up only here; its result
    // decides whether the rename happens. The stream is gone even when closing fails, so the
    // pointer is cleared first to keep the destructor from closing it twice.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed) return false;
    std::error_code ec;
    std::filesystem::rename(m_partPath, m_path, ec);
    m_committed = !ec;
    return m_committed;
  }

 private:
  std::string m_path;
  std::string m_partPath;
  std::FILE* m_file = nullptr;
  bool m_committed = false;
};

}  // namespace

std::string TileExportPath(const std::string& tilePath, bool withColours) {
  std::filesystem::path path(tilePath);
  path.replace_extension(withColours ? ".xyzrgb" : ".xyz");
  return path.string();
}

bool ExportCloudTile(const std::string& tilePath, bool withColours,
                     const std::vector<SensorTypeBandIndex>& selection, const std::function<void()>& pump) {
  CCloudTileFile tile;
  std::int64_t colourOffsets[3];
  // The selection is resolved even without colours, so one that does not fit the tile fails either
  // kind of export.
  if (!tile.Open(tilePath) || !tile.ResolveColours(selection, colourOffsets)) return false;
  const std::int64_t count = tile.SampleCount(1);
  if (count <= 0) return false;

  const CloudLayout layout = tile.Layout();
  const bool relative = HasRelativeCoordinates(layout);
  const double* bounds = tile.Header().bounds;
  const double shift[3] = {relative ? bounds[0] : 0.0, relative ? bounds[2] : 0.0,
                           relative ? bounds[4] : 0.0};

  CExportFile file(TileExportPath(tilePath, withColours));
  if (!file.Open()) return false;
  const CLocaleScope decimalPoint;  // the program may run in a locale with a decimal comma
  bool written = true;
  std::int64_t index = 0;
  const bool read = tile.ForEachRecord(count, [&](const unsigned char* record) {
    // Runs at points 0, 250, 500 and so on, hence at least once per export.
    if (index++ % kPointsPerPump == 0 && pump) pump();
    double xyz[3];
    for (int axis = 0; axis < 3; ++axis) {
      xyz[axis] = shift[axis] + (relative ? DoubleFromLE(record + 8 * axis) : FloatFromLE(record + 4 * axis));
    }
    char line[192];
    int length;
    if (withColours) {
      const unsigned char* colours = record + kDoubleCoordinateBytes;
      length = std::snprintf(line, sizeof line, "%.3lf %.3lf %.3lf %d %d %d\r\n", xyz[0], xyz[1], xyz[2],
                             colours[colourOffsets[0]], colours[colourOffsets[1]], colours[colourOffsets[2]]);
    } else {
      length = std::snprintf(line, sizeof line, "%.3lf %.3lf %.3lf\r\n", xyz[0], xyz[1], xyz[2]);
    }
    // snprintf returns the length the full text needs, so a huge coordinate that would overrun the
    // buffer fails the export instead of leaving a truncated line.
    written = length < static_cast<int>(sizeof line) && file.Write(line, length);
    return written;
  });
  // Both flags are tested because a callback that stops the pass need not make ForEachRecord
  // report failure. Commit comes last, so an older export is replaced after complete output alone.
  return read && written && file.Commit();
}

std::string ExportSummary(const std::vector<std::string>& written, int tiles) {
  std::string text = "Export completed.\n";
  const int count = static_cast<int>(written.size());
  if (count == 0) {
    text += "No file was written.";
  } else {
    const auto name = [&](int i) {
      return std::filesystem::path(written[static_cast<size_t>(i)]).filename().string();
    };
    std::string names;
    if (count <= 4) {
      for (int i = 0; i < count; ++i) names += (i > 0 ? ", " : "") + name(i);
    } else {
      // Five files a to e read as "a, b, ... e".
      names = name(0) + ", " + name(1) + ", ... " + name(count - 1);
    }
    // Joining an empty name adds the closing separator. The folder comes from the first file and
    // stands for them all.
    const std::string folder = (std::filesystem::path(written.front()).parent_path() / "").string();
    text += std::to_string(count) + (count == 1 ? " file" : " files") + " written to " + folder + " (" +
            names + ")";
  }
  // With 7 files written for 10 tiles the added line says "3 of 10".
  if (count < tiles)
    text += "\n" + std::to_string(tiles - count) + " of " + std::to_string(tiles) +
            " tiles could not be exported.";
  return text;
}
