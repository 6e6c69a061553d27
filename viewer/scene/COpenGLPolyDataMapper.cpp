#include "viewer/scene/COpenGLPolyDataMapper.h"

#include <vtkActor.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLIndexBufferObject.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarsToColors.h>

vtkObjectFactoryNewMacro(COpenGLPolyDataMapper);

void COpenGLPolyDataMapper::PrintSelf(ostream& os, vtkIndent indent) { Superclass::PrintSelf(os, indent); }

bool COpenGLPolyDataMapper::GetNeedToRebuildBufferObjects(vtkRenderer*, vtkActor*) {
  // VTK's own test also counts the actor's time, which a new point size advances: that would
  // upload the whole cloud again. The buffers hold only the input's points and the mapper's
  // colours; releasing the window's resources modifies the mapper.
  const vtkMTimeType built = this->VBOBuildTime.GetMTime();
  return built < this->GetMTime() || this->CurrentInput == nullptr ||
         built < this->CurrentInput->GetMTime() ||
         (this->LookupTable != nullptr && built < this->LookupTable->GetMTime());
}

void COpenGLPolyDataMapper::BuildBufferObjects(vtkRenderer* renderer, vtkActor* actor) {
  ++m_BufferBuilds;
  Superclass::BuildBufferObjects(renderer, actor);
}

void COpenGLPolyDataMapper::BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData) {
  Superclass::BuildIBO(renderer, actor, polyData);
  // Lines, polygons and strips (in any representation, including their points or edges) and the
  // vertex-visibility overlay are left out: the draw skips a primitive whose index count is 0.
  for (int primitive : {PrimitiveLines, PrimitiveTris, PrimitiveTriStrips, PrimitiveVertices}) {
    if (this->Primitives[primitive].IBO != nullptr) this->Primitives[primitive].IBO->IndexCount = 0;
  }
}

void COpenGLPolyDataMapper::RenderPieceDraw(vtkRenderer* renderer, vtkActor* actor) { Draw(renderer, actor); }

int COpenGLPolyDataMapper::Draw(vtkRenderer* renderer, vtkActor* actor) {
  if (actor->GetProperty()->GetOpacity() <= 0.0) return 1;
  vtkPolyData* input = this->CurrentInput;
  m_TotalCells = input == nullptr ? 0
                                  : input->GetNumberOfVerts() + input->GetNumberOfLines() +
                                        input->GetNumberOfPolys() + input->GetNumberOfStrips();
  this->UpdateProgress(0.0);
  vtkRenderWindow* window = renderer->GetRenderWindow();
  if (window != nullptr && window->CheckAbortStatus()) return 0;
  // The index buffer of the vertex cells is drawn in full or only its first m_PointLimit entries.
  vtkOpenGLIndexBufferObject* vertices = this->Primitives[PrimitivePoints].IBO;
  const size_t all = vertices->IndexCount;
  if (m_PointLimit > 0 && all > static_cast<size_t>(m_PointLimit)) vertices->IndexCount = m_PointLimit;
  m_PointsDrawn = static_cast<vtkIdType>(vertices->IndexCount);
  Superclass::RenderPieceDraw(renderer, actor);
  vertices->IndexCount = all;
  this->UpdateProgress(1.0);
  return 1;
}
