#include "engine/clouds/CTiledGridWriter.h"

#include <gdal.h>
#include <opencv2/core/core_c.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "engine/clouds/CAreaMask.h"
#include "engine/clouds/CBlockRectangles.h"
#include "engine/clouds/CGridProgress.h"
#include "engine/clouds/CGridRaster.h"
#include "engine/clouds/CResumeLog.h"
#include "engine/clouds/GridLog.h"
#include "engine/common/ImageRows.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/photogrammetry/ImagePtr.h"
#include "platform/tools/GRVTools.h"

namespace fs = std::filesystem;

namespace quivane::clouds {

namespace {

constexpr int kReopenInterval = 10;
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kLargest = std::numeric_limits<double>::max();

bool HasGtifExtension(const fs::path& path) {
  std::string extension = path.filename().extension().string();
  for (char& c : extension) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  return extension == ".gtif";
}

// The block image cut or padded (with -9999) to the block's window, so that merging and writing
// never reach outside the window whatever size the builder's gridder rounded to.
ImagePtr FitToWindow(ImagePtr image, const TiledGridBlock& block) {
  if (image->width == block.width && image->height == block.height && image->roi == nullptr) return image;
  ImagePtr fitted(cvCreateImage(cvSize(block.width, block.height), IPL_DEPTH_32F, 1));
  cvSet(fitted.get(), cvScalar(kNoDataHeight));
  const int width = std::min(image->width, block.width);
  const int height = std::min(image->height, block.height);
  cvSetImageROI(image.get(), cvRect(0, 0, width, height));
  cvSetImageROI(fitted.get(), cvRect(0, 0, width, height));
  cvCopy(image.get(), fitted.get());
  cvResetImageROI(fitted.get());
  return fitted;
}

// The first `width` cells of each of the image's first `height` rows, packed row after row: the
// image's rows are packed only when its stride says so.
std::vector<float> PackedRows(const IplImage* image, int width, int height) {
  std::vector<float> packed(static_cast<size_t>(width) * height);
  for (int j = 0; j < height; ++j) {
    const float* row = FloatRow(image, j);
    std::copy(row, row + width, packed.begin() + static_cast<std::ptrdiff_t>(j) * width);
  }
  return packed;
}

}  // namespace

TiledGridRequest MakeTiledGridRequest(CStringArray* inputs, const CString& outputPath, double cellSize,
                                      CPgon* area, CPgon* holes, CProgressCtrl* progress, int* cancel,
                                      GridPreviewFunc preview, void* drawing, void* layer,
                                      ProgressFunc progressCallback, IplImage* mask,
                                      const double* maskGeoTransform) {
  TiledGridRequest request;
  request.inputs = inputs;
  request.outputPath = outputPath;
  request.cellSize = cellSize;
  request.area = area;
  request.holes = holes;
  request.progress = progress;
  request.cancel = cancel;
  request.preview = preview;
  request.progressCallback = progressCallback;
  request.drawing = drawing;
  request.layer = layer;
  request.mask = mask;
  request.maskGeoTransform = maskGeoTransform;
  return request;
}

TiledGridBlock CellWindowBlock(const TiledGridRasterLayout& raster, int column, int row, int blockCells) {
  const double c = raster.cellSize;
  TiledGridBlock block;
  block.column = column;
  block.row = row;
  block.width = std::min(blockCells, raster.width - column);
  block.height = std::min(blockCells, raster.height - row);
  block.left = raster.xmin + column * c;
  block.right = block.left + block.width * c;
  block.top = raster.yTop - row * c;
  block.bottom = block.top - block.height * c;
  block.side = blockCells * c;
  block.centreX = (block.left + block.right) / 2;
  block.centreY = (block.bottom + block.top) / 2;
  return block;
}

GridBlockOutcome GriddedBlockOutcome(ImagePtr& image) {
  if (image && (image->width == 0 || image->height == 0)) image.reset();
  return image ? GridBlockOutcome::kImage : GridBlockOutcome::kFailed;
}

bool CGridBlockBuilder::LayBlocks(const TiledGridRasterLayout& raster,
                                  std::vector<TiledGridBlock>& blocks) const {
  const double c = raster.cellSize;
  const double side = BlockSide(c);
  const double stride = side - Overlap(c);
  if (!(side > 0) || !(stride > 0) || !std::isfinite(side)) return false;
  const double rows = std::floor((raster.yTop - raster.ymin) / stride) + 2;
  const double columns = std::floor((raster.xRight - raster.xmin) / stride) + 2;
  if (!(rows * columns < std::numeric_limits<int>::max())) return false;

  blocks.clear();
  for (int r = 0; raster.yTop - r * stride >= raster.ymin; ++r) {
    for (int k = 0; raster.xmin + k * stride <= raster.xRight; ++k) {
      TiledGridBlock block;
      block.side = side;
      block.centreX = raster.xmin + k * stride + side / 2;
      block.centreY = raster.yTop - r * stride - side / 2;
      block.left = std::max(block.centreX - side / 2, raster.xmin);
      block.right = std::min(block.centreX + side / 2, raster.xRight);
      block.bottom = std::max(block.centreY - side / 2, raster.ymin);
      block.top = std::min(block.centreY + side / 2, raster.yTop);
      block.column = static_cast<int>((block.left - raster.xmin) / c);
      block.row = static_cast<int>((block.top - raster.yTop) / (-c));
      block.width = static_cast<int>((block.right - block.left) / c);
      block.height = static_cast<int>((block.top - block.bottom) / c);
      blocks.push_back(block);
    }
  }
  return true;
}

void CGridBlockBuilder::MergeBlock(const TiledGridBlock& /*block*/, const float* stored, IplImage* image) {
  for (int j = 0; j < image->height; ++j) {
    float* cells = FloatRow(image, j);
    const float* old = stored + static_cast<size_t>(j) * image->width;
    for (int i = 0; i < image->width; ++i) {
      if (old[i] == kNoDataHeight) continue;
      cells[i] = cells[i] != kNoDataHeight ? (old[i] + cells[i]) / 2 : old[i];
    }
  }
}

CTiledGridWriter::CTiledGridWriter(const TiledGridRequest& request, const TiledGridOptions& options,
                                   CGridBlockBuilder& builder)
    : m_request(request), m_options(options), m_builder(builder) {}

int CTiledGridWriter::Run() {
  const CStatus status = Build();
  // Each input that could not be read was named as it was met; the count tells what the grid lacks.
  const int unreadable = m_unreadableExtents + m_builder.UnreadableInputs();
  if (unreadable > 0) {
    WriteGridLog("Grid %s: %d of %d tiles cannot be read", m_request.outputPath.GetString(), unreadable,
                 m_inputCount);
  }
  if (!status)
    WriteGridLog("Grid %s not completed: %s", m_request.outputPath.GetString(), status.Reason().c_str());
  return status ? 1 : 0;
}

CStatus CTiledGridWriter::Build() {
  CStatus status = CheckRequest();
  if (!status) return status;
  CGridProgress progress(m_request.progress, m_request.progressCallback);
  MeasureInputs(progress);
  CAreaMask areaMask(m_request.area, m_request.holes);
  if (m_options.fitToArea && areaMask.HasArea()) FitToArea(progress, areaMask);
  progress.SetPos(0);
  GRV_PumpMessages();
  if (m_inputs.empty()) return CStatus::Failed("none of the inputs can be used");
  status = LayOut(areaMask);
  if (!status) return status;

  CGridRaster raster;
  CResumeLog log(m_logPath);
  status = OpenOutput(raster, log);
  if (!status) return status;
  return RunBlocks(raster, log, progress, areaMask);
}

CStatus CTiledGridWriter::CheckRequest() {
  GDALAllRegister();
  if (GDALGetDriverByName("GTiff") == nullptr)
    return CStatus::Failed("GDAL's GeoTIFF driver is not available");
  if (!(m_request.cellSize > 0) || !std::isfinite(m_request.cellSize))
    return CStatus::Failed("the cell size is not a positive number");
  if (m_request.inputs == nullptr) return CStatus::Failed("no input list was given");
  m_outputPath = fs::path(m_request.outputPath.GetString());
  if (!HasGtifExtension(m_outputPath)) return CStatus::Failed("the output's name does not end in \".gtif\"");
  if (m_request.inputs->GetSize() == 0) return CStatus::Failed("the input list is empty");
  if (!m_options.logFileName.empty()) m_logPath = m_outputPath.parent_path() / m_options.logFileName;
  return CStatus::Ok();
}

void CTiledGridWriter::MeasureInputs(CGridProgress& progress) {
  CStringArray& inputs = *m_request.inputs;
  const int count = static_cast<int>(inputs.GetSize());
  m_inputCount = count;
  m_unreadableExtents = 0;
  progress.SetRange(count);
  std::vector<TiledGridInput> kept;
  m_bounds[0] = m_bounds[2] = kLargest;
  m_bounds[1] = m_bounds[3] = kLowest;
  for (int i = count - 1; i >= 0; --i) {
    progress.SetPos(count - 1 - i);
    GRV_PumpMessages();
    double rectangle[4];
    const bool usable = m_builder.ReadExtent(inputs[i], rectangle) && std::isfinite(rectangle[0]) &&
                        std::isfinite(rectangle[1]) && std::isfinite(rectangle[2]) &&
                        std::isfinite(rectangle[3]);
    if (!usable) {
      ++m_unreadableExtents;
      inputs.RemoveAt(i);
      continue;
    }
    kept.push_back({inputs[i], rectangle[0], rectangle[1], rectangle[2], rectangle[3]});
    m_bounds[0] = std::min(m_bounds[0], rectangle[0]);
    m_bounds[1] = std::max(m_bounds[1], rectangle[1]);
    m_bounds[2] = std::min(m_bounds[2], rectangle[2]);
    m_bounds[3] = std::max(m_bounds[3], rectangle[3]);
  }
  m_inputs.assign(kept.rbegin(), kept.rend());  // back in list order
}

void CTiledGridWriter::FitToArea(CGridProgress& progress, const CAreaMask& areaMask) {
  double box[4];
  if (!areaMask.AreaBox(box)) {  // an empty area polygon leaves nothing to grid
    m_request.inputs->RemoveAll();
    m_inputs.clear();
    return;
  }
  m_bounds[0] = std::max(m_bounds[0], box[0]);
  m_bounds[1] = std::min(m_bounds[1], box[1]);
  m_bounds[2] = std::max(m_bounds[2], box[2]);
  m_bounds[3] = std::min(m_bounds[3], box[3]);

  const int count = static_cast<int>(m_inputs.size());
  progress.SetRange(count);
  for (int i = count - 1; i >= 0; --i) {
    progress.SetPos(count - 1 - i);
    GRV_PumpMessages();
    const TiledGridInput& input = m_inputs[static_cast<size_t>(i)];
    if (input.xmin > m_bounds[1] || input.xmax < m_bounds[0] || input.ymin > m_bounds[3] ||
        input.ymax < m_bounds[2]) {
      WriteGridLog("%s left out: it lies outside the area", input.path.GetString());
      m_request.inputs->RemoveAt(i);
      m_inputs.erase(m_inputs.begin() + i);
    }
  }
}

CStatus CTiledGridWriter::LayOut(const CAreaMask& areaMask) {
  CStatus laid = LayRaster();
  if (!laid) return laid;
  if (!m_builder.LayBlocks(m_raster, m_blocks))
    return CStatus::Failed("the grid's blocks cannot be laid out");
  FitBlocksToRaster(areaMask);
  return CStatus::Ok();
}

CStatus CTiledGridWriter::LayRaster() {
  const double c = m_request.cellSize;
  const double xmin = m_bounds[0];
  const double ymin = m_bounds[2];
  const double spanX = (m_bounds[1] - xmin) / c;
  const double spanY = (m_bounds[3] - ymin) / c;
  const double limit = std::numeric_limits<int>::max() - 2;
  if (!(spanX >= 0 && spanX < limit && spanY >= 0 && spanY < limit))  // sizes GDAL cannot hold
    return CStatus::Failed("the inputs' extent spans more cells than a grid can hold");

  m_raster.cellSize = c;
  m_raster.xmin = xmin;
  m_raster.ymin = ymin;
  m_raster.xRight = std::trunc(spanX) * c + c + xmin;
  m_raster.yTop = std::trunc(spanY) * c + c + ymin;
  const double width = std::trunc((m_raster.xRight - xmin) / c);
  const double height = std::trunc((m_raster.yTop - ymin) / c);
  if (!(width >= 1 && width < limit && height >= 1 && height < limit))
    return CStatus::Failed("the inputs' extent spans more cells than a grid can hold");
  m_raster.width = static_cast<int>(width);
  m_raster.height = static_cast<int>(height);
  if (m_options.valuesAtCellCorners) {
    // The member takes each height at its cell's upper-left corner: laid half a cell inside the
    // file's cells, those corners are the centres of the file's cells, where a GeoTIFF's values
    // stand. Taken at the file cells' own corners, a value would show half a cell south-east of
    // its point, and the top row's corners would lie above the extent.
    m_raster.xmin += c / 2;
    m_raster.xRight += c / 2;
    m_raster.ymin -= c / 2;
    m_raster.yTop -= c / 2;
  }
  return CStatus::Ok();
}

void CTiledGridWriter::FitBlocksToRaster(const CAreaMask& areaMask) {
  const double c = m_raster.cellSize;
  m_active.assign(m_blocks.size(), 1);
  m_blockCount = 0;
  for (size_t i = 0; i < m_blocks.size(); ++i) {
    TiledGridBlock& block = m_blocks[i];
    // A window that rounding pushed past the raster's edge is cut to it, and the block's rectangle
    // is snapped to its window, so that the heights computed for the rectangle's cells are written
    // to exactly those cells (a stride of a fractional number of cells would shift them).
    block.width = std::min(block.width, m_raster.width - block.column);
    block.height = std::min(block.height, m_raster.height - block.row);
    block.left = m_raster.xmin + block.column * c;
    block.right = block.left + block.width * c;
    block.top = m_raster.yTop - block.row * c;
    block.bottom = block.top - block.height * c;
    if (m_options.activeBlockTable) m_active[i] = areaMask.IsBlockActive(block) ? 1 : 0;
    if (block.width <= 0 || block.height <= 0 || block.column < 0 || block.row < 0) m_active[i] = 0;
    m_blockCount += m_active[i];
  }
}

fs::path CTiledGridWriter::LoggedPartial(const std::string& name) const {
  // Only a temporary of this output, beside it, and a file of its own: a log is a file in a folder
  // that may have come from elsewhere, and must not lead the run into writing anything else. Nor
  // the grid that another program's run is building now under the same output.
  if (!IsTemporaryOfNoOtherProcess(name, m_outputPath.filename().string())) return {};
  const fs::path partial = m_outputPath.parent_path() / name;
  std::error_code error;
  return fs::symlink_status(partial, error).type() == fs::file_type::regular ? partial : fs::path();
}

CStatus CTiledGridWriter::CreatePartial(CGridRaster& raster, const GridRasterGeometry& geometry) {
  // Those of runs that were stopped and are not resumed now.
  RemoveStaleTemporaries(m_outputPath.string());
  // GDAL creates its file by name: it gets one that this run has just created exclusively, so
  // that a link planted under a name known beforehand cannot take its writes elsewhere.
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(m_outputPath.string(), temporary);
  if (descriptor < 0) return CStatus::Failed("the grid cannot be created beside its output");
  ::close(descriptor);
  m_partialPath = temporary;
  return raster.Create(m_partialPath, geometry, m_options.fillByWindows, m_options.projectionWkt);
}

CStatus CTiledGridWriter::OpenOutput(CGridRaster& raster, CResumeLog& log) {
  GridRasterGeometry geometry;
  geometry.width = m_raster.width;
  geometry.height = m_raster.height;
  // A layout laid half a cell inside the file's cells (valuesAtCellCorners) is written back onto them.
  const double shift = m_options.valuesAtCellCorners ? m_raster.cellSize / 2 : 0.0;
  const double transform[6] = {m_raster.xmin - shift, m_raster.cellSize, 0, m_raster.yTop + shift, 0,
                               -m_raster.cellSize};
  std::copy(transform, transform + 6, geometry.geoTransform);

  m_start = 0;
  m_finishingDone = false;
  m_overviewsDone = false;
  std::vector<fs::path> inputPaths;
  for (const TiledGridInput& input : m_inputs) inputPaths.emplace_back(input.path.GetString());
  const std::vector<std::string> inputLines =
      m_options.resume ? CResumeLog::DescribeInputs(inputPaths) : std::vector<std::string>();
  if (m_options.resume) {
    // Resume only into a partial grid that is exactly this run's and whose log tells how far it got
    // from the same inputs; anything else (another extent, a foreign file, a log of another run,
    // inputs added, removed or rewritten since) starts afresh.
    const CResumeLog::State state = log.Read();
    if (!state.unread.empty())
      WriteGridLog("Grid %s: the resume log %s is not read (%s); the grid is built afresh",
                   m_request.outputPath.GetString(), log.Path().string().c_str(), state.unread.c_str());
    const fs::path partial = state.valid ? LoggedPartial(state.partial) : fs::path();
    std::string mismatch;
    if (state.valid && state.inputs == inputLines && state.highest >= 0 && state.highest < m_blockCount &&
        !partial.empty() && raster.OpenMatching(partial, geometry, m_options.projectionWkt, &mismatch)) {
      m_partialPath = partial;
      m_start = state.highestFinished ? state.highest + 1 : state.highest;
      m_finishingDone = state.finishingDone && m_start == m_blockCount;
      m_overviewsDone = m_finishingDone && state.overviewsDone;
      return CStatus::Ok();
    }
    // A grid the log names that is not taken up is said so: the user sees why the run starts over.
    if (state.valid && !state.partial.empty() && (partial.empty() || !mismatch.empty())) {
      std::error_code error;
      const bool present = fs::symlink_status(m_outputPath.parent_path() / state.partial, error).type() !=
                           fs::file_type::not_found;
      const std::string outputName = m_outputPath.filename().string();
      const bool another = IsTemporaryName(state.partial, outputName) &&
                           !IsTemporaryOfNoOtherProcess(state.partial, outputName);
      if (partial.empty())
        mismatch = another   ? "another running program builds it"
                   : present ? "it is not a regular file beside the grid"
                             : "it is missing";
      WriteGridLog("Grid %s: the partial grid %s is not resumed (%s); the grid is built afresh",
                   m_request.outputPath.GetString(), state.partial.c_str(), mismatch.c_str());
    }
    // Not resumed: a grid that this process left is no longer wanted (the sweep leaves this
    // process's temporaries alone, since they may be in use).
    std::error_code ignored;
    if (!partial.empty()) fs::remove(partial, ignored);
    log.Remove();
  }
  CStatus created = CreatePartial(raster, geometry);
  if (!created) return created;
  // Without the inputs' lines a later run starts afresh, which is always sound. A log that is
  // never read for a resume is only appended to.
  if (m_options.resume) log.Start(inputLines, m_partialPath.filename().string());
  return CStatus::Ok();
}

CStatus CTiledGridWriter::RunBlocks(CGridRaster& raster, CResumeLog& log, CGridProgress& progress,
                                    const CAreaMask& areaMask) {
  CBlockRectangles rectangles(m_options.drawBlocks ? m_request.drawing : nullptr,
                              m_options.drawBlocks ? m_request.layer : nullptr);
  const int toDo = m_blockCount - m_start;
  progress.SetRange(toDo);
  const bool readsCancel = m_options.cancelCheck != TiledGridOptions::CancelCheck::kNever;
  auto cancelled = [&] { return readsCancel && m_request.cancel != nullptr && *m_request.cancel != 0; };

  bool stopped = false;
  int tile = -1;
  int processed = -1;
  for (size_t i = 0; i < m_blocks.size() && !stopped; ++i) {
    if (m_options.cancelCheck == TiledGridOptions::CancelCheck::kBeforeBlock && cancelled()) {
      stopped = true;
      break;
    }
    if (!m_active[i]) continue;
    ++tile;
    const TiledGridBlock& block = m_blocks[i];
    if (rectangles.Enabled()) {
      double centreX, centreY, width, height;
      m_builder.BlockRectangle(block, centreX, centreY, width, height);
      rectangles.Add(centreX, centreY, width, height);
    }
    if (tile < m_start) continue;

    ++processed;
    progress.SetPos(processed);
    progress.Report(processed, toDo);
    GRV_PumpMessages();
    if (m_options.cancelCheck == TiledGridOptions::CancelCheck::kAfterProgress && cancelled()) {
      stopped = true;
      break;
    }
    const CStatus processedBlock = ProcessBlock(block, tile, processed, raster, log, areaMask);
    if (!processedBlock) {
      progress.SetPos(0);
      return processedBlock.Within("block " + std::to_string(tile));  // the rectangles go with `rectangles`
    }
  }
  rectangles.FinishLast();
  rectangles.EraseAll();  // before the finishing pass draws its own; the purge comes at the end
  progress.SetPos(0);
  if (stopped) return CStatus::Failed("cancelled");  // the partial output and the log stay for a resume
  return FinishOutput(raster, log);
}

CStatus CTiledGridWriter::FinishOutput(CGridRaster& raster, CResumeLog& log) {
  // Each step is recorded once the file holding its cells has been closed, so that a resume after
  // a failure or a kill repeats what may be incomplete. A flush is not enough: GDAL keeps blocks of
  // the overviews in its cache until the close. Any failure keeps the log.
  if (!m_finishingDone) {
    CStatus finished = m_builder.FinishGrid(raster, m_raster);
    if (finished) finished = raster.Reopen();
    if (!finished) return finished.Within("finishing");
    if (m_options.resume) log.RecordDone(CResumeLog::kFinishing);
  }
  const std::vector<int> levels = GridOverviewLevels(m_raster.width, m_raster.height);
  if (!(m_overviewsDone && raster.OverviewCount() == static_cast<int>(levels.size()))) {
    CStatus built = raster.BuildOverviews(levels);
    if (built) built = raster.Close();
    if (!built) return built.Within("overviews");
    if (m_options.resume) log.RecordDone(CResumeLog::kOverviews);
  }
  CStatus closed = raster.Close();
  if (!closed) return closed;
  // Only a complete grid takes the output's name (a link there is replaced, not followed). A
  // failed rename keeps the log, so that the next run finds the grid complete and renames it.
  std::error_code error;
  fs::rename(m_partialPath, m_outputPath, error);
  if (error) return CStatus::Failed("the grid cannot take its name: " + error.message());
  if (m_options.deleteLogOnSuccess) log.Remove();
  return CStatus::Ok();
}

CStatus CTiledGridWriter::ProcessBlock(const TiledGridBlock& block, int tile, int processed,
                                       CGridRaster& raster, CResumeLog& log, const CAreaMask& areaMask) {
  log.BeginBlock(tile);
  const bool reopens = !m_options.reopenFailureText.empty();
  if (reopens && tile % kReopenInterval == 0) {
    CStatus reopened = raster.Reopen();
    if (!reopened) {
      log.EndBlock(m_options.reopenFailureText.c_str());
      return reopened;
    }
  }
  ImagePtr computed;
  const GridBlockOutcome outcome = m_builder.ComputeBlock(block, m_inputs, computed);
  if (outcome != GridBlockOutcome::kImage || !computed) {
    log.EndBlock(outcome == GridBlockOutcome::kNotEnoughPoints ? " - not enough points" : " - failed");
    return CStatus::Ok();  // the next block follows; the log tells of this one
  }
  ImagePtr image = FitToWindow(std::move(computed), block);

  if (m_options.maskAreaAndHoles) areaMask.Apply(block, m_raster, image.get());
  if (m_options.maskRaster)
    ApplyMaskRaster(block, m_raster, m_request.mask, m_request.maskGeoTransform, image.get());

  CStatus written = MergeAndWrite(block, raster, log, image.get());
  if (!written) return written;
  GRV_PumpMessages();
  ShowPreview(image.get(), tile, processed);
  log.EndBlock(" - done");
  return CStatus::Ok();
}

CStatus CTiledGridWriter::MergeAndWrite(const TiledGridBlock& block, CGridRaster& raster, CResumeLog& log,
                                        IplImage* image) {
  std::vector<float> stored(static_cast<size_t>(block.width) * block.height);
  CStatus read = raster.ReadWindow(block.column, block.row, block.width, block.height, stored.data());
  if (!read) {
    // A grid that cannot be read back cannot be resumed into: the next run starts afresh.
    log.EndBlock(nullptr);
    log.Remove();
    return read;
  }
  GRV_PumpMessages();
  m_builder.MergeBlock(block, stored.data(), image);
  const std::vector<float> packed = PackedRows(image, block.width, block.height);
  CStatus written = raster.WriteWindow(block.column, block.row, block.width, block.height, packed.data());
  if (written) written = raster.Flush();
  if (!written) log.EndBlock(nullptr);
  return written;
}

void CTiledGridWriter::ShowPreview(IplImage* image, int tile, int processed) const {
  if (m_request.preview == nullptr) return;
  const int toDo = m_blockCount - m_start;
  switch (m_options.previewIndex) {
    case TiledGridOptions::PreviewIndex::kTileFromStart:
      m_request.preview(image, m_request.cancel, tile, toDo);
      break;
    case TiledGridOptions::PreviewIndex::kProcessedFromStart:
      m_request.preview(image, m_request.cancel, processed, toDo);
      break;
    case TiledGridOptions::PreviewIndex::kTileOfAll:
      m_request.preview(image, m_request.cancel, tile, m_blockCount);
      break;
  }
}

}  // namespace quivane::clouds
