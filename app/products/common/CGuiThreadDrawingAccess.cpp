/*
 * Wraps a drawing kit so that each operation runs inside CallOnGuiThread. The lambdas capture by
 * reference and results are read right after the call, so the code relies on CallOnGuiThread
 * returning only when the lambda has finished. The user-interface thread must therefore stay able
 * to serve calls while a worker draws. CScope swaps the wrapper in for the installed kit, and code
 * that asks GetDrawingAccess meanwhile gets the wrapper.
 */
#include "app/products/common/CGuiThreadDrawingAccess.h"

#include "app/products/common/OffGuiThread.h"

uint64_t CGuiThreadDrawingAccess::LayerGetID(uint64_t layer) {
  uint64_t id = 0;
  CallOnGuiThread([&] { id = m_pKit->LayerGetID(layer); });
  return id;
}

uint64_t CGuiThreadDrawingAccess::AddRect(uint64_t drawing, double centreX, double centreY, double z,
                                          double width, double height, double angle) {
  uint64_t entity = 0;
  CallOnGuiThread([&] { entity = m_pKit->AddRect(drawing, centreX, centreY, z, width, height, angle); });
  return entity;
}

void CGuiThreadDrawingAccess::EntityPutLayerID(uint64_t entity, uint64_t drawing, uint64_t layerId) {
  // Each operation is a round trip of its own, so many small changes make the worker wait as many
  // times.
  CallOnGuiThread([&] { m_pKit->EntityPutLayerID(entity, drawing, layerId); });
}

void CGuiThreadDrawingAccess::EntityPutColor(uint64_t entity, int colour) {
  CallOnGuiThread([&] { m_pKit->EntityPutColor(entity, colour); });
}

void CGuiThreadDrawingAccess::EntityPutFilled(uint64_t entity, int filled) {
  CallOnGuiThread([&] { m_pKit->EntityPutFilled(entity, filled); });
}

void CGuiThreadDrawingAccess::EntityPutVisible(uint64_t entity, int visible) {
  CallOnGuiThread([&] { m_pKit->EntityPutVisible(entity, visible); });
}

void CGuiThreadDrawingAccess::Regen(uint64_t drawing) {
  CallOnGuiThread([&] { m_pKit->Regen(drawing); });
}

void CGuiThreadDrawingAccess::Update(uint64_t drawing) {
  CallOnGuiThread([&] { m_pKit->Update(drawing); });
}

void CGuiThreadDrawingAccess::EntityErase(uint64_t entity, int erase) {
  CallOnGuiThread([&] { m_pKit->EntityErase(entity, erase); });
}

void CGuiThreadDrawingAccess::Purge(uint64_t drawing, int flags) {
  CallOnGuiThread([&] { m_pKit->Purge(drawing, flags); });
}

bool CGuiThreadDrawingAccess::PlineGetVertices(uint64_t drawing, uint64_t entity,
                                               std::vector<Wml::Point2<double>>& vertices) {
  bool found = false;
  // The kit fills the caller's vector directly on the other thread; the worker is blocked
  // meanwhile, so the two do not use it at once.
  CallOnGuiThread([&] { found = m_pKit->PlineGetVertices(drawing, entity, vertices); });
  return found;
}

CGuiThreadDrawingAccess::CScope::CScope() : m_pPrevious(GetDrawingAccess()) {
  // The forwarder stays null here, which tells the destructor that there is nothing to undo.
  if (!m_pPrevious) return;
  m_pForwarder = new CGuiThreadDrawingAccess(m_pPrevious);
  SetDrawingAccess(m_pForwarder);
}

CGuiThreadDrawingAccess::CScope::~CScope() {
  if (!m_pForwarder) return;
  // Restored before the delete, so that the installed pointer never refers to a destroyed
  // forwarder. Nested scopes must end in reverse order, since each puts back what it found.
  SetDrawingAccess(m_pPrevious);
  delete m_pForwarder;
}
