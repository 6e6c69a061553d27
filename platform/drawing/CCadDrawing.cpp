/*
 * Owns the layers and entities of one drawing and keeps three views of them in step: the ordered
 * vectors that own the objects, the map from layer id to layer, and the handles in the global
 * registry. Adding creates an object, stores it and then registers it; removing takes the handle
 * out of the registry before the object is destroyed. Changes to the content also raise
 * m_structure and, except in Clear, set m_dirty. The drawing queries look up an entity's layer by
 * id each time, so they follow changes to the layer at once.
 */
#include "platform/drawing/CCadDrawing.h"

#include <strings.h>

#include <algorithm>

#include "platform/drawing/CCadRegistry.h"
#include "platform/drawing/CadGeometry.h"

CCadDrawing::CCadDrawing(uint64_t handle) : m_handle(handle) { Clear(); }

CCadDrawing::~CCadDrawing() { Unregister(); }

// Reads the handles from the objects themselves, so it must run while the vectors still own them.
void CCadDrawing::Unregister() {
  CCadRegistry& registry = CadRegistry();
  for (const auto& entity : m_entities) registry.UnregisterEntity(entity->handle);
  for (const auto& layer : m_layers) registry.UnregisterLayer(layer->handle);
}

void CCadDrawing::Clear(bool defaultLayer) {
  Unregister();
  m_entities.clear();
  m_layers.clear();
  m_layerById.clear();
  // Must come before AddLayer, so that the default layer gets id 0, the id that m_currentLayerId
  // is set to below.
  m_nextLayerId = 0;
  if (defaultLayer) AddLayer("0", 7, 0, kCadLineweightDefault);
  m_currentLayerId = 0;
  m_unknownFlags = 0;
  m_vecVersion = 1;
  // Set after AddLayer, which marks the drawing as changed; a freshly cleared drawing counts as
  // unchanged.
  m_dirty = false;
  ++m_structure;
}

CCadLayer* CCadDrawing::AddLayer(const std::string& name, int colour, uint32_t lineType, int lineweight,
                                 int id) {
  // The lookup ignores case, so "WALL" is refused when "Wall" exists. Nothing has been created or
  // counted yet when this returns null.
  if (name.empty() || FindLayer(name) != nullptr) return nullptr;
  if (id < 0) id = m_nextLayerId;
  // The next id is one above the highest, so the highest id ends the ids, even with gaps below.
  if (id > kCadMaxLayerId || LayerById(id) != nullptr) return nullptr;
  auto layer = std::make_unique<CCadLayer>();
  layer->handle = CadRegistry().NewHandle();
  layer->id = id;
  // A file's own id can lift the counter but never lower it: after ids 0 and 5 the next is 6, and
  // adding id 3 later leaves it at 6.
  m_nextLayerId = std::max(m_nextLayerId, id + 1);
  layer->name = name;
  layer->colour = colour;
  layer->lineType = lineType;
  layer->lineweight = lineweight;
  CCadLayer* added = layer.get();
  m_layers.push_back(std::move(layer));
  m_layerById[added->id] = added;
  CadRegistry().RegisterLayer(added, this);
  m_dirty = true;
  ++m_structure;
  return added;
}

CCadLayer* CCadDrawing::FindLayer(const std::string& name) const {
  for (const auto& layer : m_layers)
    if (strcasecmp(layer->name.c_str(), name.c_str()) == 0) return layer.get();
  return nullptr;
}

CCadLayer* CCadDrawing::LayerById(int id) const {
  const auto found = m_layerById.find(id);
  return found == m_layerById.end() ? nullptr : found->second;
}

void CCadDrawing::SortLayers() {
  // Only the owning pointers change places. The layers stay where they are in memory, so
  // m_layerById and the registry remain valid.
  std::stable_sort(m_layers.begin(), m_layers.end(),
                   [](const std::unique_ptr<CCadLayer>& a, const std::unique_ptr<CCadLayer>& b) {
                     return a->level > b->level;
                   });
  m_dirty = true;
  ++m_structure;
}

CCadEntity* CCadDrawing::AddEntity(int type) {
  auto entity = std::make_unique<CCadEntity>();
  entity->handle = CadRegistry().NewHandle();
  entity->type = type;
  // Taken before the push, so it equals the entity's position in m_entities; Purge restores this
  // after removals.
  entity->index = m_entities.size();
  entity->layerId = m_currentLayerId;
  CCadEntity* added = entity.get();
  m_entities.push_back(std::move(entity));
  CadRegistry().RegisterEntity(added, this);
  m_dirty = true;
  ++m_structure;
  return added;
}

// To go through all matches, pass the index of the last one plus 1. A start beyond the end gives
// null.
CCadEntity* CCadDrawing::NextLive(size_t from, int layerId) const {
  for (size_t i = from; i < m_entities.size(); ++i) {
    CCadEntity* entity = m_entities[i].get();
    if (!entity->erased && (layerId < 0 || entity->layerId == layerId)) return entity;
  }
  return nullptr;
}

int CCadDrawing::Purge(int flags) {
  CCadRegistry& registry = CadRegistry();
  // The ids are gathered first because entities are judged by their layer before the layers
  // themselves are erased.
  std::vector<int> removedLayers;
  if (flags & kCadPurgeLayers) {
    for (const auto& layer : m_layers)
      if (layer->deleted) removedLayers.push_back(layer->id);
  }
  auto goes = [&](const CCadEntity& entity) {
    if ((flags & kCadPurgeEntities) && entity.erased) return true;
    // An entity on a removed layer goes even if it is not erased itself, and without
    // kCadPurgeEntities being set.
    return std::find(removedLayers.begin(), removedLayers.end(), entity.layerId) != removedLayers.end();
  };
  int removed = 0;
  size_t kept = 0;
  for (size_t i = 0; i < m_entities.size(); ++i) {
    if (goes(*m_entities[i])) {
      registry.UnregisterEntity(m_entities[i]->handle);
      ++removed;
      continue;
    }
    // Closes the gaps in one pass and keeps the drawing order: with entities 1 and 3 of five
    // removed, 0, 2 and 4 move to 0, 1 and 2. The new index is written before the move empties the
    // slot.
    m_entities[i]->index = kept;
    m_entities[kept++] = std::move(m_entities[i]);
  }
  m_entities.resize(kept);
  for (auto it = m_layers.begin(); it != m_layers.end();) {
    // Layer "0" (id 0) always stays: new entities start on it.
    if ((*it)->deleted && (*it)->id != 0 && (flags & kCadPurgeLayers)) {
      registry.UnregisterLayer((*it)->handle);
      // The map holds plain pointers, so its entry has to go before the erase below destroys the
      // layer.
      m_layerById.erase((*it)->id);
      it = m_layers.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  if (removed) {
    m_dirty = true;
    ++m_structure;
  }
  return removed;
}

int CCadDrawing::EffectiveColour(const CCadEntity& entity) const {
  if (entity.colour != kCadColorByLayer) return entity.colour;
  const CCadLayer* layer = LayerById(entity.layerId);
  // An entity whose layer is unknown draws in 7, the colour Clear also gives to the default layer.
  return layer ? layer->colour : 7;
}

bool CCadDrawing::IsShown(const CCadEntity& entity) const {
  if (entity.erased || !entity.visible) return false;
  const CCadLayer* layer = LayerById(entity.layerId);
  // An unknown layer does not hide the entity.
  return layer == nullptr || (layer->visible && !layer->deleted);
}

bool CCadDrawing::Extents(double& left, double& bottom, double& right, double& top) const {
  bool any = false;
  for (const auto& entity : m_entities) {
    double l, b, r, t;
    if (!IsShown(*entity) || !CadEntityBox(*entity, l, b, r, t)) continue;
    // The first box sets the result, so the caller's starting values never take part. When nothing
    // shows, the four outputs are left as they were.
    if (!any) {
      left = l, bottom = b, right = r, top = t;
      any = true;
    } else {
      left = std::min(left, l), bottom = std::min(bottom, b);
      right = std::max(right, r), top = std::max(top, t);
    }
  }
  return any;
}
