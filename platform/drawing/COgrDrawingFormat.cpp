#include "platform/drawing/COgrDrawingFormat.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CDxfLayerTable.h"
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
    if (self && level >= CE_Failure && self->m_failure.empty())
      self->m_failure = message ? message : "failure";
  }
  std::string m_failure;
};

void RegisterDrivers() {
  if (GetGDALDriverManager()->GetDriverByName("DXF") == nullptr) GDALAllRegister();
}

// The parameters of one tool ("PEN", "BRUSH", "LABEL") of an OGR style string.
std::map<std::string, std::string> StyleTool(const std::string& style, const std::string& tool) {
  std::map<std::string, std::string> params;
  size_t at = std::string::npos;
  for (size_t pos = style.find(tool + "("); pos != std::string::npos; pos = style.find(tool + "(", pos + 1)) {
    if (pos == 0 || style[pos - 1] == ';') {
      at = pos;
      break;
    }
  }
  if (at == std::string::npos) return params;
  size_t i = at + tool.size() + 1;
  while (i < style.size() && style[i] != ')') {
    const size_t colon = style.find(':', i);
    if (colon == std::string::npos) break;
    const std::string key = style.substr(i, colon - i);
    std::string value;
    i = colon + 1;
    if (i < style.size() && style[i] == '"') {
      for (++i; i < style.size() && style[i] != '"'; ++i) {
        if (style[i] == '\\' && i + 1 < style.size()) ++i;
        value += style[i];
      }
      ++i;
    } else {
      while (i < style.size() && style[i] != ',' && style[i] != ')') value += style[i++];
    }
    params[key] = value;
    if (i < style.size() && style[i] == ',') ++i;
  }
  return params;
}

// "#rrggbb" (optionally with alpha) as an RGB value; false for anything else.
bool ParseColour(const std::string& text, uint32_t& rgb) {
  if (text.size() < 7 || text[0] != '#') return false;
  unsigned r, g, b;
  if (std::sscanf(text.c_str() + 1, "%2x%2x%2x", &r, &g, &b) != 3) return false;
  rgb = CadRGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
  return true;
}

// A length of a style parameter ("2.5g"); 0 when missing.
double StyleLength(const std::map<std::string, std::string>& params, const char* key) {
  const auto found = params.find(key);
  return found == params.end() ? 0.0 : std::atof(found->second.c_str());
}

class CDrawingBuilder {
 public:
  explicit CDrawingBuilder(CCadDrawing& drawing) : m_drawing(drawing) {}

  int LayerId(const std::string& name) {
    const std::string layerName = name.empty() ? "0" : name;
    if (CCadLayer* layer = m_drawing.FindLayer(layerName)) return layer->id;
    return m_drawing.AddLayer(layerName, 7, 0, kCadLineweightDefault)->id;
  }

  // The fields of the OGR layer whose features come next; in DXF the entity's layer is a field,
  // in DWG each OGR layer is a layer of the drawing.
  void BeginLayer(OGRLayer& layer, bool dxf) {
    const OGRFeatureDefn* fields = layer.GetLayerDefn();
    m_blockField = fields->GetFieldIndex("BlockName");
    m_paperField = fields->GetFieldIndex("PaperSpace");
    m_textField = fields->GetFieldIndex("Text");
    m_layerField = dxf ? fields->GetFieldIndex("Layer") : -1;
    m_ogrLayerName = layer.GetName();
  }

  void AddFeature(const OGRFeature& feature) {
    if (m_blockField >= 0 && feature.IsFieldSetAndNotNull(m_blockField) &&
        *feature.GetFieldAsString(m_blockField))
      return;  // a block insertion: blocks are not part of the kit's drawings
    if (m_paperField >= 0 && feature.IsFieldSetAndNotNull(m_paperField) &&
        feature.GetFieldAsInteger(m_paperField) == 1)
      return;
    const OGRGeometry* geometry = feature.GetGeometryRef();
    if (!geometry) return;
    const int layerId = LayerId(m_layerField >= 0 ? feature.GetFieldAsString(m_layerField) : m_ogrLayerName);
    const std::string style = feature.GetStyleString() ? feature.GetStyleString() : "";

    const int textField = m_textField;
    const std::map<std::string, std::string> label = StyleTool(style, "LABEL");
    if (wkbFlatten(geometry->getGeometryType()) == wkbPoint) {
      std::string text = label.count("t") ? label.at("t") : "";
      if (text.empty() && textField >= 0) text = feature.GetFieldAsString(textField);
      if (!text.empty()) AddText(*geometry->toPoint(), text, label, layerId);
      return;
    }
    const auto pen = StyleTool(style, "PEN");
    const auto brush = StyleTool(style, "BRUSH");
    m_colour = EntityColour(pen.count("c") ? pen.at("c") : brush.count("fc") ? brush.at("fc") : "", layerId);
    m_filled = !brush.empty();
    AddGeometry(*geometry, layerId);
  }

 private:
  int EntityColour(const std::string& text, int layerId) const {
    uint32_t rgb;
    if (!ParseColour(text, rgb)) return kCadColorByLayer;
    const CCadLayer* layer = m_drawing.LayerById(layerId);
    if (layer && CadGetColorRGB(layer->colour) == rgb) return kCadColorByLayer;
    return CadSeekColor(rgb);
  }

  void AddText(const OGRPoint& point, const std::string& text,
               const std::map<std::string, std::string>& label, int layerId) {
    CCadEntity* e = m_drawing.AddEntity(kCadEntText);
    e->layerId = layerId;
    e->text = text;
    e->x = point.getX() + StyleLength(label, "dx");
    e->y = point.getY() + StyleLength(label, "dy");
    e->height = std::fabs(StyleLength(label, "s"));
    // OGR's anchors: 1-3 bottom, 4-6 middle, 7-9 top, left to right; 10-12 below the baseline.
    int anchor = label.count("p") ? std::atoi(label.at("p").c_str()) : 1;
    if (anchor >= 10 && anchor <= 12) anchor -= 9;
    e->align = anchor >= 1 && anchor <= 9 ? anchor - 1 : kCadAlignLeftBottom;
    e->colour = EntityColour(label.count("c") ? label.at("c") : "", layerId);
  }

  void AddPath(const OGRSimpleCurve& curve, bool closed, int layerId) {
    std::vector<CadVertex> vertices;
    for (int i = 0; i < curve.getNumPoints(); ++i)
      vertices.push_back({curve.getX(i), curve.getY(i), curve.getZ(i)});
    if (closed && vertices.size() > 2 && vertices.front().x == vertices.back().x &&
        vertices.front().y == vertices.back().y)
      vertices.pop_back();
    if (vertices.size() < 2) return;
    CCadEntity* e = m_drawing.AddEntity(kCadEntPolyline);
    e->layerId = layerId;
    e->vertices = std::move(vertices);
    e->closed = closed;
    e->colour = m_colour;
    e->filled = m_filled && closed;
  }

  void AddGeometry(const OGRGeometry& geometry, int layerId) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (OGR_GT_IsNonLinear(type)) {
      std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
      if (linear) AddGeometry(*linear, layerId);
      return;
    }
    switch (type) {
      case wkbLineString: {
        // GDAL 3.6 hands closed polylines over as lines whose last point repeats the first.
        const OGRLineString& line = *geometry.toLineString();
        AddPath(line, line.getNumPoints() > 3 && line.get_IsClosed(), layerId);
        break;
      }
      case wkbPolygon:
        for (const OGRLinearRing* ring : *geometry.toPolygon()) AddPath(*ring, true, layerId);
        break;
      case wkbMultiLineString:
      case wkbMultiPolygon:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) AddGeometry(*part, layerId);
        break;
      default:
        break;  // points without text, surfaces of other kinds
    }
  }

  CCadDrawing& m_drawing;
  int m_colour = kCadColorByLayer;
  bool m_filled = false;
  int m_blockField = -1, m_paperField = -1, m_textField = -1, m_layerField = -1;
  std::string m_ogrLayerName;
};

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

std::string TextStyle(const CCadEntity& e, int colour) {
  std::ostringstream style;
  style.imbue(std::locale::classic());
  style.precision(17);
  style << "LABEL(f:\"Arial\",t:" << Quoted(e.text) << ",s:" << e.height << "g,p:" << e.align + 1;
  if (colour != kCadColorByLayer) style << ",c:" << HexColour(CadGetColorRGB(colour));
  style << ")";
  return style.str();
}

// The geometry of an entity in DXF, null for the types that have none there.
std::unique_ptr<OGRGeometry> EntityGeometry(const CCadEntity& e) {
  if (e.type == kCadEntText) return std::make_unique<OGRPoint>(e.x, e.y);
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
  return true;
}

}  // namespace

bool COgrDrawingFormat::Read(const std::string& path, CCadDrawing& drawing, std::string& error,
                             const Progress& progress) {
  drawing.Clear();
  RegisterDrivers();
  const bool dwg = CadLowerExtension(path) == "dwg";
  DxfScan scan;
  if (!dwg) {
    scan = CDxfLayerTable::Scan(path);
    for (const DxfLayerRecord& record : scan.layers) {
      CCadLayer* layer = drawing.FindLayer(record.name);
      if (!layer) layer = drawing.AddLayer(record.name, record.colour, 0, kCadLineweightDefault);
      if (!layer) continue;
      layer->colour = record.colour;
      layer->visible = record.visible;
      layer->locked = record.locked;
    }
  }

  CGdalErrors errors;
  CConfigScope config({std::make_pair(std::string("DXF_INLINE_BLOCKS"), std::string("FALSE"))});
  const char* const drivers[] = {dwg ? "CAD" : "DXF", nullptr};
  GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
  if (!dataset) {
    error = errors.Failed() ? errors.Failure() : std::string("not a ") + (dwg ? "DWG" : "DXF") + " file";
    drawing.Clear();
    return false;
  }

  std::vector<OGRLayer*> layers;
  for (OGRLayer* layer : dataset->GetLayers()) {
    // DXF: the model's entities are all in "entities"; "blocks" holds the block definitions.
    if (!dwg && std::string(layer->GetName()) != "entities") continue;
    layers.push_back(layer);
  }
  // The DXF driver counts features only by reading them all: the scan's estimate serves (the
  // percentage stops short of 100 when it is low).
  GIntBig total = scan.entities;
  if (dwg)
    for (OGRLayer* layer : layers) total += std::max<GIntBig>(layer->GetFeatureCount(TRUE), 0);

  CDrawingBuilder builder(drawing);
  GIntBig done = 0;
  int lastPercent = -1;
  for (OGRLayer* layer : layers) {
    layer->ResetReading();
    builder.BeginLayer(*layer, !dwg);
    for (auto& feature : *layer) {
      builder.AddFeature(*feature);
      const int percent = total > 0 ? static_cast<int>(std::min<GIntBig>(++done * 100 / total, 99)) : 0;
      if (progress && percent != lastPercent) progress(percent);
      lastPercent = percent;
    }
  }
  if (errors.Failed()) {
    error = errors.Failure();
    drawing.Clear();
    return false;
  }
  if (progress) progress(100);
  drawing.m_dirty = false;
  return true;
}

bool COgrDrawingFormat::WriteDxf(const CCadDrawing& drawing, const std::string& path, std::string& error,
                                 const Progress& progress) {
  RegisterDrivers();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("DXF");
  if (!driver) {
    error = "GDAL has no DXF driver";
    return false;
  }
  CGdalErrors errors;

  // The header template with the drawing's layers, in memory for the time of the write.
  std::string headerTemplate;
  const char* templatePath = CPLFindFile("gdal", "header.dxf");
  std::string header;
  if (templatePath && ReadText(templatePath, headerTemplate))
    header = CDxfLayerTable::HeaderWithLayers(headerTemplate, drawing);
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
    CConfigScope config({std::make_pair(std::string("DXF_WRITE_HATCH"), std::string("FALSE"))});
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
        if (!e.erased && entityLayer && !entityLayer->deleted && geometry) {
          OGRFeature feature(layer->GetLayerDefn());
          feature.SetField("Layer", entityLayer->name.c_str());
          feature.SetGeometryDirectly(geometry.release());
          if (e.type == kCadEntText)
            feature.SetStyleString(TextStyle(e, e.colour).c_str());
          else if (e.colour != kCadColorByLayer)
            feature.SetStyleString(("PEN(c:" + HexColour(CadGetColorRGB(e.colour)) + ")").c_str());
          written = layer->CreateFeature(&feature) == OGRERR_NONE;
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
      made && WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(bytes), length));
  if (made && !saved) error = "cannot write " + path;
  VSIUnlink(temporary.c_str());
  return saved;
}
