/*
 * Keeps the handle of each rectangle it adds, so that later recolouring and erasing reach exactly
 * those entities. The kit pointer is fixed in the constructor, and while it is null the drawing
 * methods do nothing.
 */
#include "engine/clouds/CBlockRectangles.h"

#include "engine/clouds/CDrawingAccess.h"

namespace quivane::clouds {

namespace {

constexpr int kColourInWork = 6;
constexpr int kColourDone = 3;
constexpr int kPurgeAll = 3;

uint64_t Handle(void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

CBlockRectangles::CBlockRectangles(void* drawing, void* layer)
    : m_kit(drawing != nullptr && layer != nullptr ? GetDrawingAccess() : nullptr),
      m_drawing(Handle(drawing)) {
  if (m_kit) m_layerId = m_kit->LayerGetID(Handle(layer));
}

CBlockRectangles::~CBlockRectangles() {
  EraseAll();
  // m_drew is set only past Add's kit check, so m_kit is not null here. It stays set after
  // EraseAll has emptied m_entities.
  if (m_drew) m_kit->Purge(m_drawing, kPurgeAll);
}

void CBlockRectangles::Add(double centreX, double centreY, double width, double height) {
  if (!m_kit) return;
  FinishLast();
  const uint64_t entity = m_kit->AddRect(m_drawing, centreX, centreY, 0.0, width, height, 0.0);
  // A zero handle is left unstyled but still stored, so FinishLast and EraseAll test for it.
  if (entity != 0) {
    m_kit->EntityPutLayerID(entity, m_drawing, m_layerId);
    m_kit->EntityPutColor(entity, kColourInWork);
    m_kit->EntityPutFilled(entity, 1);
  }
  m_kit->Regen(m_drawing);
  m_entities.push_back(entity);
  m_drew = true;
}

void CBlockRectangles::FinishLast() {
  if (m_kit && !m_entities.empty() && m_entities.back() != 0)
    m_kit->EntityPutColor(m_entities.back(), kColourDone);
}

void CBlockRectangles::EraseAll() {
  if (!m_kit) return;
  for (uint64_t entity : m_entities)
    if (entity != 0) m_kit->EntityErase(entity, 1);
  m_entities.clear();
}

}  // namespace quivane::clouds
