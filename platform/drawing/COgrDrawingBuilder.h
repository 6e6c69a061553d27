// Turns the features that GDAL reads from a DXF or DWG drawing into the kit's entities: lines and
// polylines, closed ones and fills (filled closed polylines), circles and arcs as their outline,
// texts (position, height, alignment, angle, colour; the text as the drawing holds it, with DXF's
// "\U+XXXX" escapes decoded) and points. A DXF entity's layer is named without the spaces at
// its ends, as the layer table's names are read. What the kit cannot hold is counted, by kind,
// in a CCadLeftOut: paper-space entities, empty texts, 3-D faces, meshes, the fill of fills with
// holes, and every entity with a number that is not finite (left out whole).
// An entity's colour is kept when it differs from its layer's, otherwise it follows its layer.
#pragma once

#include <string>
#include <vector>

#include "platform/drawing/CCadEntity.h"

class CCadDrawing;
class CCadLeftOut;
struct CadLeftOutKind;
class OGRFeature;
class OGRGeometry;
class OGRLayer;
class OGRPoint;
class OGRSimpleCurve;

class COgrDrawingBuilder {
 public:
  COgrDrawingBuilder(CCadDrawing& drawing, CCadLeftOut& leftOut) : m_drawing(drawing), m_leftOut(leftOut) {}

  // The fields of the OGR layer whose features come next; in DXF the entity's layer is a field,
  // in DWG each OGR layer is a layer of the drawing.
  void BeginLayer(OGRLayer& layer, bool dxf);
  void AddFeature(const OGRFeature& feature);
  // After the last feature: closes the open polylines whose ends meet within a billionth of the
  // drawing's size. GDAL hands a closed polyline over as a line back to its first point, and
  // when the closing segment is an arc that point is computed: it misses by a rounding error.
  void Finish();

 private:
  int LayerId(const std::string& name);
  int EntityColour(const std::string& text, int layerId) const;
  void AddLabelOrPoint(const OGRFeature& feature, const OGRPoint& point, const std::string& style,
                       int layerId);
  void AddGeometry(const OGRGeometry& geometry, bool fill, int layerId);
  void AddPath(const OGRSimpleCurve& curve, bool closed, bool filled, int layerId);
  // Adds the entities made of one feature, or none of them when a number is not finite.
  void Commit();

  CCadDrawing& m_drawing;
  CCadLeftOut& m_leftOut;
  // What one feature makes, and the kinds of what it leaves out, until Commit.
  std::vector<CCadEntity> m_pending;
  std::vector<const CadLeftOutKind*> m_pendingLeftOut;
  int m_colour = kCadColorByLayer;
  bool m_dxf = true;
  int m_paperField = -1, m_textField = -1, m_layerField = -1, m_subclassesField = -1;
  std::string m_ogrLayerName;
};
