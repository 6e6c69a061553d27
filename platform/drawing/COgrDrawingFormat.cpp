#include "platform/drawing/COgrDrawingFormat.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CCadLeftOut.h"
#include "platform/drawing/CDxfLayerTable.h"
#include "platform/drawing/CDxfText.h"
#include "platform/drawing/COgrDrawingBuilder.h"
#include "platform/drawing/CadGeometry.h"
#include "platform/drawing/CadStrings.h"
#include "platform/mfc/AtomicFile.h"

namespace {

// Sets GDAL configuration options for the calling thread while it lives.
class CConfigScope {
 public:
  explicit CConfigScope(std::vector<std::pair<std::string, std::string>> options)
      : m_options(std::move(options)) {
    for (auto& option : m_options) {
      const char* old = CPLGetThreadLocalConfigOption(option.first.c_str(), nullptr);
      m_saved.emplace_back(old != nullptr, old ? old : "");
      CPLSetThreadLocalConfigOption(option.first.c_str(), option.second.c_str());
    }
  }
  ~CConfigScope() {
    for (size_t i = 0; i < m_options.size(); ++i)
      CPLSetThreadLocalConfigOption(m_options[i].first.c_str(),
                                    m_saved[i].first ? m_saved[i].second.c_str() : nullptr);
  }
  CConfigScope(const CConfigScope&) = delete;
  CConfigScope& operator=(const CConfigScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> m_options;
  std::vector<std::pair<bool, std::string>> m_saved;
};

// Keeps GDAL's messages off the console and remembers whether a failure was reported.
class CGdalErrors {
 public:
  CGdalErrors() {
    CPLErrorReset();
    CPLPushErrorHandlerEx(&CGdalErrors::Handler, this);
  }
  ~CGdalErrors() { CPLPopErrorHandler(); }
  CGdalErrors(const CGdalErrors&) = delete;
  CGdalErrors& operator=(const CGdalErrors&) = delete;

  bool Failed() const { return !m_failure.empty(); }
  const std::string& Failure() const { return m_failure; }

 private:
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char* message) {
    auto* self = static_cast<CGdalErrors*>(CPLGetErrorHandlerUserData());
    if (!self) return;
    if (level >= CE_Failure && self->m_failure.empty()) self->m_failure = message ? message : "failure";
  }
  std::string m_failure;
};

void RegisterDrivers() {
  if (GetGDALDriverManager()->GetDriverByName("DXF") == nullptr) GDALAllRegister();
}

std::string HexColour(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return text;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The style of a text whose content is `content`.
std::string TextStyle(const CCadEntity& e, const std::string& content, int colour) {
  std::ostringstream style;
  style.imbue(std::locale::classic());
  style.precision(17);
  style << "LABEL(f:\"Arial\",t:" << Quoted(content) << ",s:" << e.height << "g,p:" << e.align + 1;
  if (e.angle != 0.0) style << ",a:" << e.angle * 180.0 / M_PI;
  if (colour != kCadColorByLayer) style << ",c:" << HexColour(CadGetColorRGB(colour));
  style << ")";
  return style.str();
}

// The geometry of an entity in DXF, null for the types that have none there.
std::unique_ptr<OGRGeometry> EntityGeometry(const CCadEntity& e) {
  if (e.type == kCadEntText) return std::make_unique<OGRPoint>(e.x, e.y);
  if (e.type == kCadEntPoint)
    return e.z == 0.0 ? std::make_unique<OGRPoint>(e.x, e.y) : std::make_unique<OGRPoint>(e.x, e.y, e.z);
  const std::vector<CadVertex> outline = CadOutline(e);
  if (outline.size() < 2) return nullptr;
  bool flat = true;
  for (const CadVertex& v : outline) flat = flat && v.z == 0.0;
  auto path = [&](OGRSimpleCurve& curve) {
    for (const CadVertex& v : outline) {
      if (flat)
        curve.addPoint(v.x, v.y);
      else
        curve.addPoint(v.x, v.y, v.z);
    }
  };
  if (!CadOutlineClosed(e) || outline.size() < 3) {
    auto line = std::make_unique<OGRLineString>();
    path(*line);
    return line;
  }
  auto ring = std::make_unique<OGRLinearRing>();
  path(*ring);
  ring->closeRings();
  auto polygon = std::make_unique<OGRPolygon>();
  polygon->addRingDirectly(ring.release());
  return polygon;
}

// GDAL's DXF writer spells a text's content in MTEXT's escapes but not all of them (braces, carets,
// percent codes), marks every space as one that does not break, and cuts the content into chunks
// wherever one is full, inside escapes too; and it writes a layer name with a backslash (of the
// escapes "\U+XXXX") as another, with '_'. Texts and layer names are handed to it as placeholders
// of letters and digits, which it writes as they stand, and go in their place afterwards: texts
// as CDxfText spells them, layer names as written.
class CPlaceholders {
 public:
  CPlaceholders() {
    std::random_device random;
    char nonce[32];
    std::snprintf(nonce, sizeof(nonce), "%08x%08x", random(), random());
    m_prefix = std::string("Kit") + nonce;
  }
  std::string Text(const std::string& text) {
    m_texts.push_back(text);
    return m_prefix + "T" + std::to_string(m_texts.size() - 1);
  }
  std::string Name(const std::string& name) {
    m_names.push_back(name);
    return m_prefix + "L" + std::to_string(m_names.size() - 1);
  }
  // The DXF text with every placeholder's line replaced: a text's group by the groups of its
  // content, a name by the name.
  std::string Replaced(const std::string& dxf) const {
    std::string replaced;
    size_t copied = 0;
    for (size_t at = dxf.find(m_prefix); at != std::string::npos; at = dxf.find(m_prefix, at + 1)) {
      const size_t kind = at + m_prefix.size(), end = dxf.find('\n', kind);
      if (end == std::string::npos || at == 0 || dxf[at - 1] != '\n') continue;
      const size_t index = std::strtoul(dxf.c_str() + kind + 1, nullptr, 10);
      if (dxf[kind] == 'L' && index < m_names.size()) {
        replaced.append(dxf, copied, at - copied) += m_names[index];
      } else if (dxf[kind] == 'T' && index < m_texts.size() && at >= copied + 4 &&
                 dxf.compare(at - 4, 4, "  1\n") == 0) {
        replaced.append(dxf, copied, at - 4 - copied) += CDxfText::MTextGroups(m_texts[index]);
        replaced.pop_back();  // the line end that follows the placeholder stays
      } else {
        continue;
      }
      copied = end;
    }
    return replaced.append(dxf, copied, std::string::npos);
  }

 private:
  std::string m_prefix;
  std::vector<std::string> m_texts, m_names;
};

// A file name of GDAL's memory file system, unique for the process.
std::string MemoryFile(const char* stem) {
  std::random_device random;
  return std::string("/vsimem/") + stem + std::to_string(random()) + ".dxf";
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return !file.bad();
}

// A lone CR (one not followed by LF) becomes LF: a CRLF file cut after its CR makes GDAL 3.6's
// DXF reader loop for ever, and files of old Macs end their lines with CR alone.
void NormaliseLoneCarriageReturns(std::string& text) {
  for (size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1))
    if (i + 1 == text.size() || text[i + 1] != '\n') text[i] = '\n';
}

// A file of GDAL's memory file system over bytes that the caller keeps alive, removed at the end.
class CMemoryFile {
 public:
  explicit CMemoryFile(std::string& bytes) : m_name(MemoryFile("kit_read_")) {
    VSIFCloseL(
        VSIFileFromMemBuffer(m_name.c_str(), reinterpret_cast<GByte*>(bytes.data()), bytes.size(), FALSE));
  }
  ~CMemoryFile() { VSIUnlink(m_name.c_str()); }
  CMemoryFile(const CMemoryFile&) = delete;
  CMemoryFile& operator=(const CMemoryFile&) = delete;
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

// The most entities a drawing may expand into with its blocks inserted in place: many times the
// largest real drawing (a few hundred thousand), and what a few GB of memory hold.
constexpr long kMaxEntities = 5000000;
// The most vertices it may expand into: a few entities may hold millions (polylines of many
// vertices placed by an array of insertions).
constexpr long kMaxVertices = 20000000;

std::string TooLarge() {
  return "the drawing expands to more than " + std::to_string(kMaxEntities) + " entities";
}

std::string TooManyVertices() {
  return "the drawing expands to more than " + std::to_string(kMaxVertices) + " vertices";
}

std::string DamagedAt(long line) {
  return "the drawing is damaged: it cannot be read at line " + std::to_string(line);
}

// The lines of a text into which copies of some of its parts were put: which line of the file
// each line of the text is.
class CLineMap {
 public:
  // The text with copies of the parts (offset and length) before offset `at`.
  std::string WithCopiesBefore(const std::string& text, size_t at,
                               const std::vector<std::pair<size_t, size_t>>& parts) {
    m_at = LineAt(text, at);
    long line = m_at;
    std::string copies;
    for (const auto& part : parts) {
      m_parts.emplace_back(line, LineAt(text, part.first));
      copies.append(text, part.first, part.second);
      if (copies.empty() || copies.back() != '\n') copies += '\n';
      line = m_at + static_cast<long>(std::count(copies.begin(), copies.end(), '\n'));
    }
    m_count = line - m_at;
    return text.substr(0, at) + copies + text.substr(at);
  }
  long FileLine(long line) const {
    if (m_count == 0 || line < m_at) return line;
    if (line >= m_at + m_count) return line - m_count;
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part)
      if (line >= part->first) return part->second + (line - part->first);
    return line;
  }

 private:
  static long LineAt(const std::string& text, size_t offset) {
    return 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
  }
  long m_at = 0, m_count = 0;
  // The first line of each copy in the text, and of its original in the file.
  std::vector<std::pair<long, long>> m_parts;
};

// GDAL's failure in this program's words: the DXF reader's "<source>.cpp, 3367: error at line
// 16948 of <file>" names the drawing's line; other texts lose the source file of GDAL's.
std::string FailureText(const std::string& message, const CLineMap& lines = CLineMap()) {
  const size_t at = message.find("error at line ");
  if (at != std::string::npos)
    return DamagedAt(lines.FileLine(std::atol(message.c_str() + at + std::strlen("error at line "))));
  const size_t source = message.find(".cpp, ");
  if (source != std::string::npos) {
    const size_t colon = message.find(": ", source);
    if (colon != std::string::npos) return message.substr(colon + 2);
  }
  return message;
}

// The release of AutoCAD that a DWG file's first six bytes name ("AC1015" is R2000; a code this
// table does not know stands for itself); empty when they name none.
std::string DwgRelease(const std::string& path) {
  static const std::map<std::string, std::string> kReleases = {
      {"AC1.2", "R1.2"},   {"AC1.40", "R1.40"},   {"AC1.50", "R2.05"}, {"AC2.10", "R2.10"},
      {"AC1001", "R2.22"}, {"AC1002", "R2.5"},    {"AC1003", "R2.6"},  {"AC1004", "R9"},
      {"AC1006", "R10"},   {"AC1009", "R11/R12"}, {"AC1012", "R13"},   {"AC1014", "R14"},
      {"AC1015", "R2000"}, {"AC1018", "R2004"},   {"AC1021", "R2007"}, {"AC1024", "R2010"},
      {"AC1027", "R2013"}, {"AC1032", "R2018"}};
  std::ifstream file(path, std::ios::binary);
  char code[7] = {};
  file.read(code, 6);
  for (const auto& release : kReleases)
    if (std::string(code).compare(0, release.first.size(), release.first) == 0) return release.second;
  return std::string(code, 2) == "AC" ? std::string(code) : std::string();
}

// Checks that the file is a DWG drawing of the one release GDAL's CAD driver reads.
bool CheckDwgRelease(const std::string& path, std::string& error) {
  const std::string release = DwgRelease(path);
  if (release == "R2000") return true;
  error = release.empty() ? "not a DWG drawing"
                          : "a DWG drawing of version " + release +
                                ": DWG files are read in version R2000 only: save the drawing as DXF";
  return false;
}

// Reads every feature of the layers into the drawing; false with the reason when it grows beyond
// kMaxEntities or kMaxVertices (the DXF scan refuses most such drawings before they are read).
bool ReadFeatures(const std::vector<OGRLayer*>& layers, bool dxf, GIntBig total, CCadDrawing& drawing,
                  CCadLeftOut& leftOut, const COgrDrawingFormat::Progress& progress, std::string& error) {
  COgrDrawingBuilder builder(drawing, leftOut);
  GIntBig done = 0;
  int lastPercent = -1;
  size_t vertices = 0;
  for (OGRLayer* layer : layers) {
    layer->ResetReading();
    builder.BeginLayer(*layer, dxf);
    for (auto& feature : *layer) {
      const size_t before = drawing.Entities().size();
      builder.AddFeature(*feature);
      for (size_t i = before; i < drawing.Entities().size(); ++i)
        vertices += drawing.Entities()[i]->vertices.size();
      if (drawing.Entities().size() > static_cast<size_t>(kMaxEntities) ||
          vertices > static_cast<size_t>(kMaxVertices)) {
        error = vertices > static_cast<size_t>(kMaxVertices) ? TooManyVertices() : TooLarge();
        return false;
      }
      const int percent = total > 0 ? static_cast<int>(std::min<GIntBig>(++done * 100 / total, 99)) : 0;
      if (progress && percent != lastPercent) progress(percent);
      lastPercent = percent;
    }
  }
  builder.Finish();
  return true;
}

// The text as GDAL is to read it: the given group codes made comments (999), which GDAL's DXF
// reader skips; a space after each caret that stands for itself (GDAL reads "^ " as a caret); the
// alignment points of texts made one. Every line keeps its number.
std::string WithEdits(const std::string& text, const DxfScan& scan) {
  std::vector<DxfScan::ValueEdit> edits = scan.alignmentEdits;
  for (const auto& code : scan.codesBetweenEntitiesSections)
    edits.push_back({code.first, code.second, "999"});
  for (const size_t caret : scan.literalCarets) edits.push_back({caret + 1, 0, " "});
  std::sort(edits.begin(), edits.end(),
            [](const DxfScan::ValueEdit& a, const DxfScan::ValueEdit& b) { return a.at < b.at; });
  std::string edited;
  edited.reserve(text.size() + 2 * edits.size());
  size_t copied = 0;
  for (const DxfScan::ValueEdit& edit : edits) {
    if (edit.at < copied) continue;
    edited.append(text, copied, edit.at - copied) += edit.value;
    copied = edit.at + edit.length;
  }
  return edited.append(text, copied, std::string::npos);
}

bool BinaryDxf(const std::string& text) { return text.compare(0, 18, "AutoCAD Binary DXF") == 0; }

// A DXF file: its layer table first (GDAL does not hand it out), then the model's entities with
// the blocks they insert in place.
bool ReadDxf(const std::string& path, CCadDrawing& drawing, std::string& error, CCadLeftOut& leftOut,
             const COgrDrawingFormat::Progress& progress) {
  std::string text;
  if (!ReadText(path, text)) {
    error = "cannot read the file";
    return false;
  }
  if (BinaryDxf(text)) {
    error = "a binary DXF drawing: binary DXF files are not read: save the drawing as ASCII DXF";
    return false;
  }
  NormaliseLoneCarriageReturns(text);
  DxfScan scan = CDxfLayerTable::Scan(text);
  // Blocks defined after the first ENTITIES section are read too, from a copy before it.
  CLineMap lines;
  if (scan.damagedLine == 0 && !scan.blocksAfterEntities.empty() &&
      scan.firstEntitiesAt != std::string::npos) {
    text = lines.WithCopiesBefore(text, scan.firstEntitiesAt, scan.blocksAfterEntities);
    scan = CDxfLayerTable::Scan(text);
  }
  if (scan.damagedLine == 0 &&
      (scan.expandedEntities > kMaxEntities || scan.expandedVertices > kMaxVertices)) {
    error = scan.expandedEntities > kMaxEntities ? TooLarge() : TooManyVertices();
    return false;
  }
  // GDAL reads the first ENTITIES section only: the entities of all come to it as one section.
  if (!scan.codesBetweenEntitiesSections.empty() || !scan.literalCarets.empty() ||
      !scan.alignmentEdits.empty())
    text = WithEdits(text, scan);
  for (const DxfLayerRecord& record : scan.layers) {
    CCadLayer* layer = drawing.FindLayer(record.name);
    if (!layer) layer = drawing.AddLayer(record.name, record.colour, 0, kCadLineweightDefault);
    if (!layer) continue;
    layer->colour = record.colour;
    layer->visible = record.visible;
    layer->locked = record.locked;
  }

  const CMemoryFile file(text);
  CGdalErrors errors;
  // Each entity of an inserted block comes as a feature of its own, with its own style.
  // The texts are read in the encoding that the layer names were read in.
  const CConfigScope config({{"DXF_INLINE_BLOCKS", "TRUE"},
                             {"DXF_MERGE_BLOCK_GEOMETRIES", "FALSE"},
                             {"DXF_ENCODING", scan.encoding}});
  const char* const drivers[] = {"DXF", nullptr};
  GDALDatasetUniquePtr dataset(
      GDALDataset::Open(file.Name().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  // A file that GDAL takes for no DXF at all is not called damaged.
  if (!dataset && !errors.Failed()) {
    error = "not a DXF drawing";
    return false;
  }
  // GDAL reads a group code or number that is not one as 0 or as the number it starts with.
  if (!dataset || scan.damagedLine > 0) {
    error = scan.damagedLine > 0 ? DamagedAt(lines.FileLine(scan.damagedLine))
                                 : FailureText(errors.Failure(), lines);
    return false;
  }
  // The model's entities are all in "entities".
  std::vector<OGRLayer*> layers;
  for (OGRLayer* layer : dataset->GetLayers())
    if (std::string(layer->GetName()) == "entities") layers.push_back(layer);
  // The DXF driver counts features only by reading them all: the scan's estimate serves (the
  // percentage stops short of 100 when it is low).
  if (!ReadFeatures(layers, true, scan.entities, drawing, leftOut, progress, error)) return false;
  leftOut.Add(CadLeftOutKinds::kUndefinedBlocks, scan.undefinedBlockReferences);
  leftOut.Add(CadLeftOutKinds::kRecursiveInsertions, scan.recursiveInsertions);
  for (const auto& unread : scan.unreadEntities) {
    if (unread.first == "MESH") {
      leftOut.Add(CadLeftOutKinds::kMeshes, unread.second);
    } else {
      leftOut.Add({unread.first + " entity that the DXF reader does not read",
                   unread.first + " entities that the DXF reader does not read"},
                  unread.second);
    }
  }
  if (errors.Failed()) {
    error = FailureText(errors.Failure(), lines);
    return false;
  }
  return true;
}

// GDAL's DWG reader writes some of its complaints ("File is corrupted (...)") to std::cerr instead
// of GDAL's error handler. While it reads they go into a buffer that is dropped: the kit's caller
// tells the failure in its own words. The kit is driven by one thread at a time.
class CStandardErrorSilence {
 public:
  CStandardErrorSilence() : m_saved(std::cerr.rdbuf(&m_dropped)) {}
  ~CStandardErrorSilence() { std::cerr.rdbuf(m_saved); }
  CStandardErrorSilence(const CStandardErrorSilence&) = delete;
  CStandardErrorSilence& operator=(const CStandardErrorSilence&) = delete;

 private:
  std::stringbuf m_dropped;
  std::streambuf* m_saved;
};

// A DWG file, through GDAL's CAD driver: each layer of the drawing is a layer of OGR's. What the
// driver does not read it mostly drops without a word, so every DWG read says so.
bool ReadDwg(const std::string& path, CCadDrawing& drawing, std::string& error, CCadLeftOut& leftOut,
             const COgrDrawingFormat::Progress& progress) {
  if (!CheckDwgRelease(path, error)) return false;
  const CStandardErrorSilence silence;
  CGdalErrors errors;
  const char* const drivers[] = {"CAD", nullptr};
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  if (!dataset) {
    error = "the DWG drawing is damaged: it cannot be read";
    return false;
  }
  std::vector<OGRLayer*> layers;
  GIntBig total = 0;
  for (OGRLayer* layer : dataset->GetLayers()) {
    layers.push_back(layer);
    total += std::max<GIntBig>(layer->GetFeatureCount(TRUE), 0);
  }
  // The driver's warning "Unhandled feature" comes with a feature without geometry, which the
  // builder counts already.
  if (!ReadFeatures(layers, false, total, drawing, leftOut, progress, error)) return false;
  leftOut.AddUncounted(CadLeftOutKinds::kDwgReaderBlindSpots);
  if (errors.Failed()) {
    error = "the DWG drawing is damaged: " + FailureText(errors.Failure());
    return false;
  }
  return true;
}

}  // namespace

bool COgrDrawingFormat::Read(const std::string& path, CCadDrawing& drawing, std::string& error,
                             CCadLeftOut& leftOut, const Progress& progress) {
  drawing.Clear();
  RegisterDrivers();
  const bool read = CadLowerExtension(path) == "dwg" ? ReadDwg(path, drawing, error, leftOut, progress)
                                                     : ReadDxf(path, drawing, error, leftOut, progress);
  if (!read) {
    drawing.Clear();
    return false;
  }
  if (progress) progress(100);
  drawing.m_dirty = false;
  return true;
}

bool COgrDrawingFormat::WriteDxf(const CCadDrawing& drawing, const std::string& path, std::string& error,
                                 CCadLeftOut& leftOut, const Progress& progress) {
  RegisterDrivers();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("DXF");
  if (!driver) {
    error = "GDAL has no DXF driver";
    return false;
  }
  CGdalErrors errors;

  // The header template with the drawing's layers, in memory for the time of the write.
  const DxfLayerNames names = CDxfLayerTable::WrittenNames(drawing);
  CPlaceholders placeholders;
  DxfLayerNames placeheld = names;
  for (auto& name : placeheld.names)
    if (name.second != "0") name.second = placeholders.Name(name.second);
  std::string headerTemplate;
  const char* templatePath = CPLFindFile("gdal", "header.dxf");
  std::string header;
  if (templatePath && ReadText(templatePath, headerTemplate))
    header = CDxfLayerTable::HeaderWithLayers(headerTemplate, drawing, placeheld);
  const std::string headerPath = MemoryFile("kit_header_");
  if (!header.empty()) {
    VSILFILE* file = VSIFOpenL(headerPath.c_str(), "wb");
    if (file) {
      VSIFWriteL(header.data(), 1, header.size(), file);
      VSIFCloseL(file);
    } else {
      header.clear();
    }
  }

  // The DXF writer seeks and reports its position all the time: it writes into memory, and the
  // file goes to disk whole (under a temporary name, then renamed) only when complete.
  const std::string temporary = MemoryFile("kit_drawing_");
  bool written = false;
  {
    const CConfigScope config({std::make_pair(std::string("DXF_WRITE_HATCH"), std::string("FALSE"))});
    char** options = nullptr;
    if (!header.empty()) options = CSLSetNameValue(options, "HEADER", headerPath.c_str());
    GDALDatasetUniquePtr dataset(driver->Create(temporary.c_str(), 0, 0, 0, GDT_Unknown, options));
    CSLDestroy(options);
    OGRLayer* layer = dataset ? dataset->CreateLayer("entities", nullptr, wkbUnknown, nullptr) : nullptr;
    if (layer) {
      written = true;
      const auto& entities = drawing.Entities();
      int lastPercent = -1;
      for (size_t i = 0; i < entities.size() && written; ++i) {
        const CCadEntity& e = *entities[i];
        const CCadLayer* entityLayer = drawing.LayerById(e.layerId);
        std::unique_ptr<OGRGeometry> geometry = EntityGeometry(e);
        const bool kept = !e.erased && entityLayer && !entityLayer->deleted;
        if (kept && geometry) {
          OGRFeature feature(layer->GetLayerDefn());
          feature.SetField("Layer", placeheld.names.at(e.layerId).c_str());
          // GDAL writes either every polygon as a hatch or none: outlines stay polylines (that
          // other programs know closed), and their fill is counted as left out.
          if (e.filled && wkbFlatten(geometry->getGeometryType()) == wkbPolygon)
            leftOut.Add(CadLeftOutKinds::kFills);
          feature.SetGeometryDirectly(geometry.release());
          if (e.type == kCadEntText)
            feature.SetStyleString(TextStyle(e, placeholders.Text(e.text), e.colour).c_str());
          else if (e.colour != kCadColorByLayer)
            feature.SetStyleString(("PEN(c:" + HexColour(CadGetColorRGB(e.colour)) + ")").c_str());
          written = layer->CreateFeature(&feature) == OGRERR_NONE;
        } else if (kept) {
          leftOut.Add(e.type == kCadEntImage ? CadLeftOutKinds::kPictures : CadLeftOutKinds::kRasters);
        }
        const int percent = static_cast<int>((i + 1) * 100 / entities.size());
        if (progress && percent != lastPercent) progress(percent);
        lastPercent = percent;
      }
    }
    dataset.reset();  // writes the file; failures come as GDAL errors
  }
  if (!header.empty()) VSIUnlink(headerPath.c_str());

  vsi_l_offset length = 0;
  GByte* bytes = VSIGetMemFileBuffer(temporary.c_str(), &length, FALSE);
  const bool made = written && !errors.Failed() && bytes != nullptr;
  if (!made) error = errors.Failed() ? errors.Failure() : "the DXF file could not be made";
  const bool saved =
      made && WriteFileAtomically(
                  path, placeholders.Replaced(std::string(reinterpret_cast<const char*>(bytes), length)));
  if (made && !saved) error = "cannot write " + path;
  VSIUnlink(temporary.c_str());
  leftOut.Add(CadLeftOutKinds::kRenamedLayers, names.changed);
  return saved;
}
