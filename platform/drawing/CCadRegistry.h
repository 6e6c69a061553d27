// The process-wide state of the kit: the handle tables of drawings, layers, entities and windows,
// the vertex buffer, the parameters and the context menus.
//
// Handles come from one counter, so a handle is never reused and stale handles are simply
// unknown. Not thread-safe (the kit is called from one thread at a time).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/drawing/CCadDrawing.h"
#include "platform/drawing/CCadView.h"

struct CadMenuItem {
  std::string text;
  int command = 0;
};

class CCadRegistry {
 public:
  CCadRegistry() = default;
  // Frees the drawings before the handle tables they unregister from.
  ~CCadRegistry();
  CCadRegistry(const CCadRegistry&) = delete;
  CCadRegistry& operator=(const CCadRegistry&) = delete;

  uint64_t NewHandle() { return ++m_lastHandle; }

  CCadDrawing* AddDrawing();
  void RemoveDrawing(uint64_t drawing);
  CCadDrawing* Drawing(uint64_t drawing) const;

  void RegisterLayer(CCadLayer* layer, CCadDrawing* owner) { m_layers[layer->handle] = {owner, layer}; }
  void UnregisterLayer(uint64_t layer) { m_layers.erase(layer); }
  // The layer and its drawing; {null, null} when unknown.
  std::pair<CCadDrawing*, CCadLayer*> Layer(uint64_t layer) const;

  void RegisterEntity(CCadEntity* entity, CCadDrawing* owner) {
    m_entities[entity->handle] = {owner, entity};
  }
  void UnregisterEntity(uint64_t entity) { m_entities.erase(entity); }
  std::pair<CCadDrawing*, CCadEntity*> Entity(uint64_t entity) const;

  // Windows: the registry owns their views.
  CCadView* AddView(uint64_t drawing);
  void RemoveView(uint64_t window);
  CCadView* View(uint64_t window) const;
  // The drawing's current window, or the given one when it belongs to the drawing.
  CCadView* ViewOf(uint64_t drawing, uint64_t window = 0) const;

  std::vector<CadVertex> m_vertices;
  std::map<int, int> m_params;
  std::map<int, std::vector<CadMenuItem>> m_menus;

 private:
  uint64_t m_lastHandle = 0;
  std::unordered_map<uint64_t, std::unique_ptr<CCadDrawing>> m_drawings;
  std::unordered_map<uint64_t, std::pair<CCadDrawing*, CCadLayer*>> m_layers;
  std::unordered_map<uint64_t, std::pair<CCadDrawing*, CCadEntity*>> m_entities;
  std::unordered_map<uint64_t, std::unique_ptr<CCadView>> m_views;
};

// The kit's one registry.
CCadRegistry& CadRegistry();
