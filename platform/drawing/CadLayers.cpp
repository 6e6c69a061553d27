// Layers: creation, lookup, properties, order and walks.
#include <algorithm>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CadStrings.h"

namespace {

// Null for an unknown handle, which each getter below turns into its own default value.
CCadLayer* Find(uint64_t layer) { return CadRegistry().Layer(layer).second; }

// Sets a property and marks the drawing changed; 0 for an unknown handle.
template <typename Setter>
int Put(uint64_t layer, Setter setter) {
  // The lookup gives the drawing along with the layer, and both are needed: one to change, the
  // other to mark. The mark is set even when the new value equals the old one.
  const auto found = CadRegistry().Layer(layer);
  if (!found.second) return 0;
  setter(*found.second);
  found.first->m_dirty = true;
  return 1;
}

// The position of a layer in its drawing's order, or -1.
long PositionOf(const CCadDrawing& drawing, uint64_t layer) {
  // Deleted layers count as well, so a walk can go on from a layer that was deleted after the walk
  // reached it.
  const auto& layers = drawing.Layers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i]->handle == layer) return static_cast<long>(i);
  return -1;
}

// A start at or past the end gives 0, the value that ends a walk.
uint64_t LiveFrom(const CCadDrawing& drawing, size_t from) {
  const auto& layers = drawing.Layers();
  for (size_t i = from; i < layers.size(); ++i)
    if (!layers[i]->deleted) return layers[i]->handle;
  return 0;
}

}  // namespace

// Gives 0 for an unknown drawing, a missing name or when the drawing adds no layer, so callers
// must check the handle before using it.
uint64_t CadAddLayer(uint64_t drawing, const char* name, int colour, uint32_t lineType, int lineweight) {
  CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d || !name) return 0;
  CCadLayer* layer = d->AddLayer(name, colour, lineType, lineweight);
  return layer ? layer->handle : 0;
}

uint64_t CadGetLayerByName(uint64_t drawing, const char* name) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  const CCadLayer* layer = d && name ? d->FindLayer(name) : nullptr;
  return layer ? layer->handle : 0;
}

uint64_t CadGetLayerByID(uint64_t drawing, int id) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  const CCadLayer* layer = d ? d->LayerById(id) : nullptr;
  return layer ? layer->handle : 0;
}

// Unknown handles give -1 because 0 is a real id, that of layer "0".
int CadLayerGetID(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l ? l->id : -1;
}

// An unknown handle is copied as an empty text, so a buffer of at least one byte is terminated in
// that case too.
int CadLayerGetName(uint64_t layer, char* buffer, int size) {
  const CCadLayer* l = Find(layer);
  return CadCopyText(l ? l->name : std::string(), buffer, size);
}

int CadLayerPutColor(uint64_t layer, int colour) {
  return Put(layer, [&](CCadLayer& l) { l.colour = colour; });
}

// The 0 for an unknown handle can also be a stored colour, so it does not tell whether the layer
// exists.
int CadLayerGetColor(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l ? l->colour : 0;
}

int CadLayerPutLock(uint64_t layer, int locked) {
  return Put(layer, [&](CCadLayer& l) { l.locked = locked != 0; });
}

int CadLayerGetLock(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l && l->locked ? 1 : 0;
}

int CadLayerPutVisible(uint64_t layer, int visible) {
  return Put(layer, [&](CCadLayer& l) { l.visible = visible != 0; });
}

int CadLayerGetVisible(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l && l->visible ? 1 : 0;
}

int CadLayerPutDeleted(uint64_t layer, int deleted) {
  // Layer "0" (id 0) cannot be deleted: new entities start on it.
  const CCadLayer* l = Find(layer);
  // Only deletion is refused for id 0; clearing its flag goes through like for other layers.
  if (!l || (l->id == 0 && deleted)) return 0;
  // Only a flag changes: the layer keeps its place in the order, the count and the walks skip it,
  // and passing 0 brings it back.
  return Put(layer, [&](CCadLayer& target) { target.deleted = deleted != 0; });
}

int CadLayerGetDeleted(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l && l->deleted ? 1 : 0;
}

int CadLayerPutLevel(uint64_t layer, int level) {
  return Put(layer, [&](CCadLayer& l) { l.level = level; });
}

int CadLayerGetLevel(uint64_t layer) {
  const CCadLayer* l = Find(layer);
  return l ? l->level : 0;
}

// CadGetNextLayer goes by the position at the time of its call, so sorting in the middle of a walk
// can make it skip or repeat layers.
void CadSortLayers(uint64_t drawing) {
  if (CCadDrawing* d = CadRegistry().Drawing(drawing)) d->SortLayers();
}

// Leaves out deleted layers, so the number matches the steps of a walk with CadGetFirstLayer and
// CadGetNextLayer.
int CadGetLayerCount(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return 0;
  return static_cast<int>(std::count_if(d->Layers().begin(), d->Layers().end(),
                                        [](const std::unique_ptr<CCadLayer>& l) { return !l->deleted; }));
}

uint64_t CadGetFirstLayer(uint64_t drawing) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  return d ? LiveFrom(*d, 0) : 0;
}

// Finds the given layer afresh on each call, so no walk state is kept. With layers A, B (deleted)
// and C, the next after A is C, and after C the search starts at 3 and gives 0. A layer of another
// drawing also gives 0, which looks like the end of the walk.
uint64_t CadGetNextLayer(uint64_t drawing, uint64_t layer) {
  const CCadDrawing* d = CadRegistry().Drawing(drawing);
  if (!d) return 0;
  const long position = PositionOf(*d, layer);
  return position < 0 ? 0 : LiveFrom(*d, static_cast<size_t>(position) + 1);
}
