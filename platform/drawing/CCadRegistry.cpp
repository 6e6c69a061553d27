/*
 * Holds the drawings and views of the process by handle and keeps the links between them in step.
 * A view names its drawing by handle and a drawing lists its windows by handle, so each side finds
 * the other through the tables here and gets null once it is gone. Lookups return borrowed
 * pointers, which end with the removal of the drawing or view.
 */
#include "platform/drawing/CCadRegistry.h"

#include "platform/drawing/CCadWindowHost.h"

namespace {

CCadRegistry g_registry;

}  // namespace

CCadRegistry& CadRegistry() { return g_registry; }

CCadRegistry::~CCadRegistry() {
  // At process exit no window is left to tell.
  for (auto& view : m_views) view.second->m_host = nullptr;
  m_views.clear();
  // Members are destroyed in reverse order of declaration, which would take the layer and entity
  // tables before the drawings; clearing here frees the drawings while those tables still exist.
  m_drawings.clear();
}

CCadDrawing* CCadRegistry::AddDrawing() {
  const uint64_t handle = NewHandle();
  auto drawing = std::make_unique<CCadDrawing>(handle);
  CCadDrawing* added = drawing.get();
  m_drawings[handle] = std::move(drawing);
  return added;
}

void CCadRegistry::RemoveDrawing(uint64_t drawing) {
  const auto found = m_drawings.find(drawing);
  if (found == m_drawings.end()) return;
  // A copy, because RemoveView erases from the drawing's own list while this loop runs. The
  // drawing stays in the table until its windows are gone, since RemoveView looks it up.
  const std::vector<uint64_t> windows = found->second->m_windows;
  for (uint64_t window : windows) RemoveView(window);
  m_drawings.erase(found);
}

CCadDrawing* CCadRegistry::Drawing(uint64_t drawing) const {
  const auto found = m_drawings.find(drawing);
  return found == m_drawings.end() ? nullptr : found->second.get();
}

std::pair<CCadDrawing*, CCadLayer*> CCadRegistry::Layer(uint64_t layer) const {
  const auto found = m_layers.find(layer);
  if (found == m_layers.end()) return {nullptr, nullptr};
  return found->second;
}

std::pair<CCadDrawing*, CCadEntity*> CCadRegistry::Entity(uint64_t entity) const {
  const auto found = m_entities.find(entity);
  if (found == m_entities.end()) return {nullptr, nullptr};
  return found->second;
}

CCadView* CCadRegistry::AddView(uint64_t drawing) {
  CCadDrawing* owner = Drawing(drawing);
  if (!owner) return nullptr;
  const uint64_t handle = NewHandle();
  auto view = std::make_unique<CCadView>(handle, drawing);
  CCadView* added = view.get();
  m_views[handle] = std::move(view);
  owner->m_windows.push_back(handle);
  return added;
}

void CCadRegistry::RemoveView(uint64_t window) {
  const auto found = m_views.find(window);
  if (found == m_views.end()) return;
  // Taken out of the table but kept alive to the end of this method, as its drawing and host are
  // still needed below.
  std::unique_ptr<CCadView> view = std::move(found->second);
  m_views.erase(found);
  if (CCadDrawing* owner = Drawing(view->Drawing())) {
    auto& windows = owner->m_windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if (*it == window) {
        windows.erase(it);
        break;
      }
    }
  }
  // The host may call the kit while it goes; the view is already unknown by then.
  if (CCadWindowHost* host = view->m_host) {
    view->m_host = nullptr;
    host->Detach();
  }
}

CCadView* CCadRegistry::View(uint64_t window) const {
  const auto found = m_views.find(window);
  return found == m_views.end() ? nullptr : found->second.get();
}

CCadView* CCadRegistry::ViewOf(uint64_t drawing, uint64_t window) const {
  const CCadDrawing* owner = Drawing(drawing);
  if (!owner) return nullptr;
  // NewHandle counts up from 0 before it returns, so 0 stands for no window and can ask for the
  // current one.
  if (window != 0) {
    CCadView* view = View(window);
    return view && view->Drawing() == drawing ? view : nullptr;
  }
  // The last handle in the list is the current window; AddView appends, so a new window becomes
  // current.
  return owner->m_windows.empty() ? nullptr : View(owner->m_windows.back());
}
