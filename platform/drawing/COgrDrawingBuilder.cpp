#include "platform/drawing/COgrDrawingBuilder.h"

#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CCadLeftOut.h"
#include "platform/drawing/CDxfText.h"
#include "platform/drawing/CadGeometry.h"

namespace {

using namespace CadLeftOutKinds;

// Where the quoted value that opens at `open` closes; npos when it does not. GDAL's style strings
// escape quotes only (\"), so that the closing quote of a text ending in a backslash looks
// escaped: a value that does not close otherwise ends at the string's last quote.
size_t ClosingQuote(const std::string& style, size_t open) {
  for (size_t i = open + 1; i < style.size(); ++i) {
    if (style[i] == '\\' && i + 1 < style.size() && style[i + 1] == '"')
      ++i;
    else if (style[i] == '"')
      return i;
  }
  const size_t last = style.rfind('"');
  return last > open ? last : std::string::npos;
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
      const size_t close = ClosingQuote(style, i);
      if (close == std::string::npos) break;
      for (++i; i < close; ++i) {
        if (style[i] == '\\' && i + 1 < close && style[i + 1] == '"') ++i;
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

// A number of a style parameter ("2.5g", "30"); 0 when missing.
double StyleNumber(const std::map<std::string, std::string>& params, const char* key) {
  const auto found = params.find(key);
  return found == params.end() ? 0.0 : std::atof(found->second.c_str());
}

std::string StyleText(const std::map<std::string, std::string>& params, const char* key) {
  const auto found = params.find(key);
  return found == params.end() ? std::string() : found->second;
}

// A DXF layer name as the layer table's is read: DXF readers drop the spaces at its ends, and
// GDAL keeps them in the entities' layer.
std::string TrimmedName(const std::string& name) {
  const size_t first = name.find_first_not_of(" \t");
  return first == std::string::npos ? std::string()
                                    : name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

bool Finite(const CCadEntity& e) {
  for (double v : {e.x, e.y, e.z, e.width, e.height, e.angle, e.radius, e.scale})
    if (!std::isfinite(v)) return false;
  return std::all_of(e.vertices.begin(), e.vertices.end(), [](const CadVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  });
}

}  // namespace

void COgrDrawingBuilder::BeginLayer(OGRLayer& layer, bool dxf) {
  const OGRFeatureDefn* fields = layer.GetLayerDefn();
  m_dxf = dxf;
  m_paperField = fields->GetFieldIndex("PaperSpace");
  m_textField = fields->GetFieldIndex(dxf ? "Text" : "text");
  m_subclassesField = dxf ? fields->GetFieldIndex("SubClasses") : -1;
  m_layerField = dxf ? fields->GetFieldIndex("Layer") : -1;
  m_ogrLayerName = layer.GetName();
}

void COgrDrawingBuilder::AddFeature(const OGRFeature& feature) {
  if (m_paperField >= 0 && feature.IsFieldSetAndNotNull(m_paperField) &&
      feature.GetFieldAsInteger(m_paperField) == 1) {
    m_leftOut.Add(kPaperSpace);
    return;
  }
  const OGRGeometry* geometry = feature.GetGeometryRef();
  if (!geometry || geometry->IsEmpty()) {
    m_leftOut.Add(m_dxf ? kNoGeometry : kNotReadFromDwg);
    return;
  }
  const int layerId = LayerId(
      m_layerField >= 0 ? CDxfText::DecodeUnicodeEscapes(TrimmedName(feature.GetFieldAsString(m_layerField)))
                        : m_ogrLayerName);
  const std::string style = feature.GetStyleString() ? feature.GetStyleString() : "";
  const auto pen = StyleTool(style, "PEN");
  const auto brush = StyleTool(style, "BRUSH");
  m_colour = EntityColour(pen.count("c") ? pen.at("c") : StyleText(brush, "fc"), layerId);
  if (wkbFlatten(geometry->getGeometryType()) == wkbPoint)
    AddLabelOrPoint(feature, *geometry->toPoint(), style, layerId);
  else
    AddGeometry(*geometry, !brush.empty(), layerId);
  Commit();
}

int COgrDrawingBuilder::LayerId(const std::string& name) {
  const std::string layerName = name.empty() ? "0" : name;
  if (CCadLayer* layer = m_drawing.FindLayer(layerName)) return layer->id;
  return m_drawing.AddLayer(layerName, 7, 0, kCadLineweightDefault)->id;
}

int COgrDrawingBuilder::EntityColour(const std::string& text, int layerId) const {
  uint32_t rgb;
  if (!ParseColour(text, rgb)) return kCadColorByLayer;
  const CCadLayer* layer = m_drawing.LayerById(layerId);
  if (layer && CadGetColorRGB(layer->colour) == rgb) return kCadColorByLayer;
  return CadSeekColor(rgb);
}

void COgrDrawingBuilder::AddLabelOrPoint(const OGRFeature& feature, const OGRPoint& point,
                                         const std::string& style, int layerId) {
  const auto label = StyleTool(style, "LABEL");
  CCadEntity e;
  e.layerId = layerId;
  e.x = point.getX();
  e.y = point.getY();
  if (label.empty()) {  // a point of the drawing, not a text's
    e.type = kCadEntPoint;
    e.z = point.getZ();
    e.colour = m_colour;
    m_pending.push_back(e);
    return;
  }
  // GDAL's text field holds the text as read; the style's copy only stands in for it.
  std::string text = m_textField >= 0 ? feature.GetFieldAsString(m_textField) : "";
  if (text.empty()) text = StyleText(label, "t");
  const bool mtext =
      m_subclassesField >= 0 &&
      std::string(feature.GetFieldAsString(m_subclassesField)).find("AcDbMText") != std::string::npos;
  // GDAL decodes the escapes "\U+XXXX" of MTEXT, each UTF-16 half of a character beyond U+FFFF
  // on its own, and leaves those of TEXT and attributes as they stand.
  if (m_dxf) text = mtext ? CDxfText::JoinUtf16Halves(text) : CDxfText::DecodeUnicodeEscapes(text);
  if (text.empty()) {
    m_pendingLeftOut.push_back(&kEmptyTexts);
    return;
  }
  e.type = kCadEntText;
  e.text = text;
  e.x += StyleNumber(label, "dx");
  e.y += StyleNumber(label, "dy");
  e.height = std::fabs(StyleNumber(label, "s"));
  e.angle = StyleNumber(label, "a") * M_PI / 180.0;
  // OGR's anchors: 1-3 bottom, 4-6 middle, 7-9 top, left to right; 10-12 below the baseline.
  int anchor = label.count("p") ? std::atoi(label.at("p").c_str()) : 1;
  if (anchor >= 10 && anchor <= 12) anchor -= 9;
  e.align = anchor >= 1 && anchor <= 9 ? anchor - 1 : kCadAlignLeftBottom;
  // A text of a block inserted mirrored comes with a negative width: its letters run the other
  // way from its anchor, and the kit's, which read on, end where the drawing's begin.
  if (StyleNumber(label, "w") < 0 && e.align % 3 != 1) e.align += e.align % 3 == 0 ? 2 : -2;
  e.colour = EntityColour(StyleText(label, "c"), layerId);
  m_pending.push_back(e);
}

void COgrDrawingBuilder::AddGeometry(const OGRGeometry& geometry, bool fill, int layerId) {
  const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
  if (OGR_GT_IsNonLinear(type)) {
    std::unique_ptr<OGRGeometry> linear(geometry.getLinearGeometry());
    if (linear) AddGeometry(*linear, fill, layerId);
    return;
  }
  switch (type) {
    case wkbPoint: {  // a point among the parts of a block
      CCadEntity e;
      e.type = kCadEntPoint;
      e.layerId = layerId;
      e.x = geometry.toPoint()->getX(), e.y = geometry.toPoint()->getY(), e.z = geometry.toPoint()->getZ();
      e.colour = m_colour;
      m_pending.push_back(e);
      break;
    }
    case wkbLineString: {
      // GDAL 3.6 hands closed polylines over as lines whose last point repeats the first.
      const OGRLineString& line = *geometry.toLineString();
      AddPath(line, line.getNumPoints() > 3 && line.get_IsClosed(), false, layerId);
      break;
    }
    case wkbPolygon:
    case wkbTriangle: {
      // Fills (hatches, solids, traces) come with a brush; a polygon without one is a 3-D face.
      if (!fill) {
        m_pendingLeftOut.push_back(&kFaces);
        break;
      }
      const OGRPolygon& polygon = *geometry.toPolygon();
      // The kit fills each ring whole: a fill with holes keeps its rings as outlines only.
      const bool holes = polygon.getNumInteriorRings() > 0;
      if (holes) m_pendingLeftOut.push_back(&kFillsWithHoles);
      for (const OGRLinearRing* ring : polygon) AddPath(*ring, true, !holes, layerId);
      break;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      for (const OGRGeometry* part : *geometry.toGeometryCollection()) AddGeometry(*part, fill, layerId);
      break;
    case wkbPolyhedralSurface:
    case wkbTIN:
      m_pendingLeftOut.push_back(&kMeshes);
      break;
    default:
      m_pendingLeftOut.push_back(&kOtherKinds);
      break;
  }
}

void COgrDrawingBuilder::AddPath(const OGRSimpleCurve& curve, bool closed, bool filled, int layerId) {
  CCadEntity e;
  e.type = kCadEntPolyline;
  for (int i = 0; i < curve.getNumPoints(); ++i)
    e.vertices.push_back({curve.getX(i), curve.getY(i), curve.getZ(i)});
  if (closed && e.vertices.size() > 2 && e.vertices.front().x == e.vertices.back().x &&
      e.vertices.front().y == e.vertices.back().y)
    e.vertices.pop_back();
  if (e.vertices.size() < 2) {
    m_pendingLeftOut.push_back(&kSinglePoint);
    return;
  }
  e.layerId = layerId;
  e.closed = closed;
  e.colour = m_colour;
  e.filled = filled && closed;
  m_pending.push_back(std::move(e));
}

namespace {

// How far apart a path's ends may be and still meet: a billionth of the path's largest extent
// along an axis, and no less than the rounding of its largest coordinate.
double EndsTolerance(const std::vector<CadVertex>& vertices) {
  CadVertex low = vertices.front(), high = vertices.front();
  double largest = 0.0;
  for (const CadVertex& v : vertices) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  }
  return std::max(std::max({high.x - low.x, high.y - low.y, high.z - low.z}) * 1e-9, largest * 1e-14);
}

}  // namespace

void COgrDrawingBuilder::Finish() {
  // GDAL computes the closing arc of a closed polyline: its end may land a rounding error away
  // from the start (relative to the polyline's own size, whatever its place in the drawing). An
  // end further away is the drawing's, and the polyline stays open.
  for (const auto& e : m_drawing.Entities()) {
    if (e->type != kCadEntPolyline || e->closed || e->vertices.size() < 4) continue;
    const double tolerance = EndsTolerance(e->vertices);
    const CadVertex& start = e->vertices.front();
    const CadVertex& end = e->vertices.back();
    if (std::fabs(start.x - end.x) > tolerance || std::fabs(start.y - end.y) > tolerance ||
        std::fabs(start.z - end.z) > tolerance)
      continue;
    e->vertices.pop_back();
    e->closed = true;
  }
}

void COgrDrawingBuilder::Commit() {
  if (!std::all_of(m_pending.begin(), m_pending.end(), Finite)) {
    m_leftOut.Add(kNotFinite);
  } else {
    for (CCadEntity& pending : m_pending) {
      CCadEntity* e = m_drawing.AddEntity(pending.type);
      pending.handle = e->handle;
      pending.index = e->index;
      *e = std::move(pending);
    }
    // Each kind once for the feature: one entity of the file, whatever its parts.
    for (size_t i = 0; i < m_pendingLeftOut.size(); ++i) {
      const auto before = m_pendingLeftOut.begin() + static_cast<long>(i);
      if (std::find(m_pendingLeftOut.begin(), before, m_pendingLeftOut[i]) == before)
        m_leftOut.Add(*m_pendingLeftOut[i]);
    }
  }
  m_pending.clear();
  m_pendingLeftOut.clear();
}
