// Entities: creation, walks, properties, erasing and polylines.
#include <cmath>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CadGeometry.h"
#include "platform/drawing/CadStrings.h"

namespace {

// Creates, walks, reads and changes entities, with the process-wide registry turning a handle into
// a pair of owning drawing and entity. The Add calls check their arguments, let the drawing make
// the entity and then fill in its fields. Most changes go through Put, which also marks the owning
// drawing dirty, while plain reads go through Find and need no drawing. The vertex buffer in the
// registry is shared by all drawings, so vertices must be cleared and added before a polyline is
// made from them.
CCadEntity* Find(uint64_t entity) { return CadRegistry().Entity(entity).second; }

// Runs the setter on the entity and marks its drawing dirty, even when the new value equals the
// old one. The setter cannot refuse a value, so callers check type and range before they come
// here. Erased entities are changed like live ones as long as their handle is known.
template <typename Setter>
int Put(uint64_t entity, Setter setter) {
  const auto found = CadRegistry().Entity(entity);
  if (!found.second) return 0;
  setter(*found.second);
  found.first->m_dirty = true;
  return 1;
}

// The entity when it exists and has the given type.
CCadEntity* FindOfType(uint64_t entity, int type) {
  CCadEntity* e = Find(entity);
  return e && e->type == type ? e : nullptr;
}

bool Finite(double value) { return std::isfinite(value); }

}  // namespace

void CadClearVertices() { CadRegistry().m_vertices.clear(); }

void CadAddVertex(double x, double y, double z) { CadRegistry().m_vertices.push_back({x, y, z}); }

// The buffer is copied and not emptied. Three vertices, a call, then one more vertex and a second
// call give polylines of three and four vertices unless CadClearVertices runs in between.
uint64_t CadAddPolyline(uint64_t drawing, int, int closed) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  const std::vector<CadVertex>& vertices = CadRegistry().m_vertices;
  if (!d || vertices.size() < 2) return 0;
  for (const CadVertex& v : vertices)
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z)) return 0;
  // The entity is added only after every vertex has passed, so a refused call leaves no
  // half-filled entity in the drawing. The other Add calls keep the same order.
  CCadEntity* e = d->AddEntity(kCadEntPolyline);
  e->vertices = vertices;
  e->closed = closed != 0;
  return e->handle;
}

uint64_t CadAddRect(uint64_t drawing, double centreX, double centreY, double z, double width, double height,
                    double angle) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d || !Finite(centreX) || !Finite(centreY) || !Finite(z) || !Finite(width) || !Finite(height) ||
      !Finite(angle))
    return 0;
  CCadEntity* e = d->AddEntity(kCadEntRect);
  e->x = centreX, e->y = centreY, e->z = z;
  // Negative sizes are folded to positive ones about the same centre: -4 by 3 is stored as 4 by 3,
  // and CadPlineGetArea then gives 12 and not -12.
  e->width = std::fabs(width), e->height = std::fabs(height), e->angle = angle;
  return e->handle;
}

uint64_t CadAddCircle(uint64_t drawing, double centreX, double centreY, double z, double radius) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  // The finite test on the radius is needed beside the sign test, because a NaN compares false
  // with 0 and would pass it. A radius of exactly 0 is accepted.
  if (!d || !Finite(centreX) || !Finite(centreY) || !Finite(z) || !Finite(radius) || radius < 0.0) return 0;
  CCadEntity* e = d->AddEntity(kCadEntCircle);
  e->x = centreX, e->y = centreY, e->z = z, e->radius = radius;
  return e->handle;
}

uint64_t CadAddPoint(uint64_t drawing, double x, double y, double z) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d || !Finite(x) || !Finite(y) || !Finite(z)) return 0;
  CCadEntity* e = d->AddEntity(kCadEntPoint);
  e->x = x, e->y = y, e->z = z;
  return e->handle;
}

uint64_t CadAddText(uint64_t drawing, const char* text, double x, double y, double height) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  // An empty text is accepted and a null one refused. Height 0 must pass, since it selects the
  // fixed screen height.
  if (!d || !text || !Finite(x) || !Finite(y) || !Finite(height) || height < 0.0) return 0;
  CCadEntity* e = d->AddEntity(kCadEntText);
  e->text = text;
  e->x = x, e->y = y, e->height = height;
  return e->handle;
}

int CadTextPutAlign(uint64_t text, int align) {
  // The range test relies on the alignment constants running without gaps from 0 to 8, so -1 and 9
  // are refused.
  if (!FindOfType(text, kCadEntText) || align < kCadAlignLeftBottom || align > kCadAlignRightTop) return 0;
  return Put(text, [&](CCadEntity& e) { e.align = align; });
}

int CadTextGetAlign(uint64_t text) {
  const CCadEntity* e = FindOfType(text, kCadEntText);
  // 0 is also the value of left-bottom alignment, so the result alone does not tell a wrong handle
  // from such a text.
  return e ? e->align : 0;
}

int CadTextPutAngle(uint64_t text, double angle) {
  if (!FindOfType(text, kCadEntText) || !Finite(angle)) return 0;
  return Put(text, [&](CCadEntity& e) { e.angle = angle; });
}

double CadTextGetAngle(uint64_t text) {
  const CCadEntity* e = FindOfType(text, kCadEntText);
  return e ? e->angle : 0.0;
}

int CadTextGetString(uint64_t text, char* buffer, int size) {
  const CCadEntity* e = FindOfType(text, kCadEntText);
  return CadCopyText(e ? e->text : std::string(), buffer, size);
}

// Shared start of the raster entities. It returns the entity and not its handle so that the caller
// can fill in what its own type needs, as CadAddImagePlace does with the image code; null means
// nothing was added.
CCadEntity* CadAddRaster(uint64_t drawing, int type, int width, int height, double x, double y, double angle,
                         double scale) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  // Writing the scale test as a negated comparison also catches NaN, for which "scale <= 0.0"
  // would be false.
  if (!d || width <= 0 || height <= 0 || !(scale > 0.0) || !Finite(scale) || !Finite(x) || !Finite(y))
    return nullptr;
  CCadEntity* e = d->AddEntity(type);
  e->pixelWidth = width, e->pixelHeight = height;
  e->x = x, e->y = y, e->angle = angle, e->scale = scale;
  return e;
}

uint64_t CadAddImagePlace(uint64_t drawing, int imageCode, int width, int height, double x, double y,
                          double angle, double scale) {
  CCadEntity* e = CadAddRaster(drawing, kCadEntImagePlace, width, height, x, y, angle, scale);
  if (!e) return 0;
  e->imageCode = imageCode;
  return e->handle;
}

int CadImagePutFile(uint64_t image, const char* path) {
  const CCadEntity* e = Find(image);
  // Two types carry a file, so FindOfType, which tests for one, does not serve here.
  if (!e || !path || (e->type != kCadEntImagePlace && e->type != kCadEntImage)) return 0;
  return Put(image, [&](CCadEntity& target) { target.file = path; });
}

int CadImageGetFile(uint64_t image, char* buffer, int size) {
  const CCadEntity* e = Find(image);
  const bool raster = e && (e->type == kCadEntImagePlace || e->type == kCadEntImage);
  return CadCopyText(raster ? e->file : std::string(), buffer, size);
}

int CadImageGetCode(uint64_t image) {
  const CCadEntity* e = FindOfType(image, kCadEntImagePlace);
  return e ? e->imageCode : 0;
}

uint64_t CadGetFirstEntity(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  // The second argument of NextLive is a layer id to keep to. Layer ids start at 0, so -1 can
  // stand for all layers.
  const CCadEntity* e = d ? d->NextLive(0, -1) : nullptr;
  return e ? e->handle : 0;
}

uint64_t CadGetNextEntity(uint64_t drawing, uint64_t entity) {
  const auto found = CadRegistry().Entity(entity);
  // The entity must belong to the drawing named, otherwise the walk would carry on in another
  // drawing.
  if (!found.second || found.first->Handle() != drawing) return 0;
  // The walk goes on from the entity's position, not from its state, so a caller may erase the
  // current entity and still ask for the next: from index 4 the search starts at 5. After a purge
  // the erased entity's handle is unknown and the walk ends with 0.
  const CCadEntity* e = found.first->NextLive(found.second->index + 1, -1);
  return e ? e->handle : 0;
}

uint64_t CadLayerGetFirstEntity(uint64_t drawing, uint64_t layer) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  const auto owner = CadRegistry().Layer(layer);
  // The drawing is tested first. With both handles unknown, two null drawings would compare equal
  // and the missing layer would be read below.
  if (!d || owner.first != d) return 0;
  const CCadEntity* e = d->NextLive(0, owner.second->id);
  return e ? e->handle : 0;
}

uint64_t CadLayerGetNextEntity(uint64_t drawing, uint64_t layer, uint64_t entity) {
  const auto found = CadRegistry().Entity(entity);
  const auto owner = CadRegistry().Layer(layer);
  if (!found.second || found.first->Handle() != drawing || owner.first != found.first) return 0;
  const CCadEntity* e = found.first->NextLive(found.second->index + 1, owner.second->id);
  return e ? e->handle : 0;
}

int CadGetEntityCount(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return 0;
  int count = 0;
  // Counted afresh on each call, so it is costly as a loop condition. Hidden entities count,
  // because only the erased flag is looked at.
  for (const auto& e : d->Entities()) count += e->erased ? 0 : 1;
  return count;
}

int CadEntityGetType(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e ? e->type : 0;
}

uint64_t CadEntityGetDrawing(uint64_t entity) {
  const CCadDrawing* d = CadRegistry().Entity(entity).first;
  return d ? d->Handle() : 0;
}

int CadEntityPutLayerID(uint64_t entity, uint64_t drawing, int layerId) {
  const auto found = CadRegistry().Entity(entity);
  if (!found.second || found.first->Handle() != drawing || !found.first->LayerById(layerId)) return 0;
  // Raised only once the checks have passed, so a refused move does not disturb the windows. Put
  // looks the same entity up again and therefore succeeds.
  ++found.first->m_structure;  // windows paint by layer
  return Put(entity, [&](CCadEntity& e) { e.layerId = layerId; });
}

int CadEntityGetLayerID(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  // 0 is a real layer id, so an unknown entity needs a value outside the range.
  return e ? e->layerId : -1;
}

int CadEntityPutColor(uint64_t entity, int colour) {
  // The index is stored unchecked; CadGetColorRGB is where an index outside the table gets its
  // fallback colour.
  return Put(entity, [&](CCadEntity& e) { e.colour = colour; });
}

int CadEntityGetColor(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e ? e->colour : 0;
}

int CadEntityPutFilled(uint64_t entity, int filled) {
  return Put(entity, [&](CCadEntity& e) { e.filled = filled != 0; });
}

int CadEntityGetFilled(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e && e->filled ? 1 : 0;
}

int CadEntityPutVisible(uint64_t entity, int visible) {
  return Put(entity, [&](CCadEntity& e) { e.visible = visible != 0; });
}

int CadEntityGetVisible(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e && e->visible ? 1 : 0;
}

int CadEntityPutBorder(uint64_t entity, int border) {
  return Put(entity, [&](CCadEntity& e) { e.border = border != 0; });
}

int CadEntityGetBorder(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e && e->border ? 1 : 0;
}

int CadEntityPutBorderColor(uint64_t entity, int colour) {
  return Put(entity, [&](CCadEntity& e) { e.borderColour = colour; });
}

int CadEntityGetBorderColor(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e ? e->borderColour : 0;
}

int CadEntityPutLineweight(uint64_t entity, int lineweight) {
  return Put(entity, [&](CCadEntity& e) { e.lineweight = lineweight; });
}

int CadEntityGetLineweight(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  // An unknown entity reports the default line, not 0 as the colour getters do.
  return e ? e->lineweight : kCadLineweightDefault;
}

int CadEntityPutUserPtr(uint64_t entity, void* record) {
  CCadEntity* e = Find(entity);
  if (!e) return 0;
  e->userPtr = record;  // not part of the drawing's content: the drawing stays as dirty as it was
  return 1;
}

void* CadEntityGetUserPtr(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e ? e->userPtr : nullptr;
}

int CadEntityGetExtents(uint64_t entity, double* left, double* bottom, double* right, double* top) {
  const CCadEntity* e = Find(entity);
  double l, b, r, t;
  if (!e || !CadEntityBox(*e, l, b, r, t)) return 0;
  CadCopyBox(l, b, r, t, left, bottom, right, top);
  return 1;
}

int CadEntityErase(uint64_t entity, int erase) {
  return Put(entity, [&](CCadEntity& e) {
    e.erased = erase != 0;
    // An erased entity loses its highlight, and restoring it later does not bring the highlight
    // back.
    if (e.erased) e.selected = false;
  });
}

int CadEntityGetDeleted(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e && e->erased ? 1 : 0;
}

int CadPurge(uint64_t drawing, int flags) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  return d ? d->Purge(flags) : 0;
}

int CadSelectEntity(uint64_t drawing, uint64_t entity, int select) {
  const auto found = CadRegistry().Entity(entity);
  if (!found.second || found.first->Handle() != drawing) return 0;
  // Set directly and not through Put: selection is not saved, so highlighting must not make the
  // drawing dirty.
  found.second->selected = select != 0;
  return 1;
}

int CadEntityGetSelected(uint64_t entity) {
  const CCadEntity* e = Find(entity);
  return e && e->selected ? 1 : 0;
}

int CadPlinePutClosed(uint64_t polyline, int closed) {
  // Only a polyline has a closed flag to change; CadPlineGetClosed answers for other types too,
  // from their outline.
  if (!FindOfType(polyline, kCadEntPolyline)) return 0;
  return Put(polyline, [&](CCadEntity& e) { e.closed = closed != 0; });
}

int CadPlineGetClosed(uint64_t polyline) {
  const CCadEntity* e = Find(polyline);
  return e && CadOutlineClosed(*e) ? 1 : 0;
}

int CadPlineGetNumVers(uint64_t polyline) {
  const CCadEntity* e = Find(polyline);
  return e ? static_cast<int>(CadOutline(*e).size()) : 0;
}

int CadPlineGetVer(uint64_t polyline, int index, double* x, double* y, double* z) {
  const CCadEntity* e = Find(polyline);
  // A negative index has to be stopped here, as the cast to size_t below would turn it into a huge
  // one.
  if (!e || index < 0) return 0;
  // A polyline's own vertices; a rectangle's or circle's outline.
  const std::vector<CadVertex> outline =
      e->type == kCadEntPolyline ? std::vector<CadVertex>() : CadOutline(*e);
  // Refers to the polyline's own vertices without copying them, so reading all n vertices one by
  // one does not copy the list n times. For other types it refers to the local outline, which is
  // fetched anew on each call.
  const std::vector<CadVertex>& points = e->type == kCadEntPolyline ? e->vertices : outline;
  if (index >= static_cast<int>(points.size())) return 0;
  const CadVertex& v = points[static_cast<size_t>(index)];
  // Null is allowed for any coordinate the caller does not want.
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
  return 1;
}

double CadPlineGetArea(uint64_t polyline) {
  const CCadEntity* e = Find(polyline);
  if (!e || !CadOutlineClosed(*e)) return 0.0;
  // Rectangles and circles use their exact dimensions, not their outline's points. A circle of
  // radius 10 gives about 314.16 however finely its outline is divided, and a rectangle's angle
  // plays no part.
  if (e->type == kCadEntRect) return e->width * e->height;
  if (e->type == kCadEntCircle) return M_PI * e->radius * e->radius;
  return CadRingArea(e->vertices);
}
