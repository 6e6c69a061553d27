// One drawing of the kit: its layers in order, its entities in drawing order and its state.
//
// The kit's model behind the handles of Cad.h; the file readers and writers and the Qt canvas
// work on it directly. Layers and entities are created through the drawing, which registers their
// handles with the kit (CCadRegistry), so that Cad.h can reach them. Not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/drawing/CCadEntity.h"
#include "platform/drawing/CCadLayer.h"

class CCadDrawing {
 public:
  explicit CCadDrawing(uint64_t handle);
  ~CCadDrawing();
  CCadDrawing(const CCadDrawing&) = delete;
  CCadDrawing& operator=(const CCadDrawing&) = delete;

  uint64_t Handle() const { return m_handle; }

  // Removes every layer and entity (their handles become unknown) and, unless a reader is about
  // to give its own, adds the layer "0" (id 0).
  void Clear(bool defaultLayer = true);

  // A new layer at the end of the order; null when the name is empty or already used.
  // id < 0 takes the next free id (null when none is left: ids end at kCadMaxLayerId); files give
  // their own ids (null when that id is taken or beyond kCadMaxLayerId).
  CCadLayer* AddLayer(const std::string& name, int colour, uint32_t lineType, int lineweight, int id = -1);
  CCadLayer* FindLayer(const std::string& name) const;  // names compare without regard to case
  CCadLayer* LayerById(int id) const;
  const std::vector<std::unique_ptr<CCadLayer>>& Layers() const { return m_layers; }
  // Stable order by falling level.
  void SortLayers();

  // Appends an entity of the given type on the current layer and registers its handle.
  CCadEntity* AddEntity(int type);
  const std::vector<std::unique_ptr<CCadEntity>>& Entities() const { return m_entities; }
  // The next entity (not erased) after position `from` (inclusive), on layer `layerId` unless it
  // is negative; null at the end.
  CCadEntity* NextLive(size_t from, int layerId) const;

  // Removes erased entities (kCadPurgeEntities) and deleted layers with their entities
  // (kCadPurgeLayers); returns how many entities and layers went.
  int Purge(int flags);

  // The colour in which an entity draws (its own, or its layer's for kCadColorByLayer).
  int EffectiveColour(const CCadEntity& entity) const;
  // Whether the entity shows: not erased, visible, on a visible layer that is not deleted.
  bool IsShown(const CCadEntity& entity) const;

  // The extent of the shown entities; false when none shows.
  bool Extents(double& left, double& bottom, double& right, double& top) const;

  // Counts the changes that add, remove or reorder entities or layers, so that windows know when
  // what they prepared for painting is out of date.
  uint64_t m_structure = 0;
  bool m_dirty = false;
  bool m_lineweightDisplay = false;
  // The drawing's flag bits of a .vec file that this kit does not know, written back as read.
  uint32_t m_unknownFlags = 0;
  // The version of the .vec file the drawing was read from (1 for a new drawing).
  uint32_t m_vecVersion = 1;
  int m_currentLayerId = 0;
  // The drawing's windows (handles), the current one last.
  std::vector<uint64_t> m_windows;

 private:
  void Unregister();

  uint64_t m_handle;
  int m_nextLayerId = 0;
  std::vector<std::unique_ptr<CCadLayer>> m_layers;
  std::unordered_map<int, CCadLayer*> m_layerById;
  std::vector<std::unique_ptr<CCadEntity>> m_entities;
};
