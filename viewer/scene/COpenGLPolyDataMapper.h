// The mapper through which the viewer draws its clouds: VTK's OpenGL polydata mapper, drawing
// only the vertex cells of its input.
#pragma once

#include <vtkOpenGLPolyDataMapper.h>

// Rendering is that of vtkOpenGLPolyDataMapper (VTK 9, OpenGL 2 back end) with one difference:
// lines, polygons and triangle strips of the input are never drawn, whatever the actor's
// representation; only the points of the vertex cells are.
//
// The compiled drawing is cached in OpenGL buffer objects: they are rebuilt only when the mapper
// or its input changed, or the render window changed (its resources were released), so an
// unchanged cloud is redrawn from its buffers without touching its points. The actor and its
// property (point size, opacity) are applied when drawing and never rebuild the buffers.
// GetBufferBuildCount tells how often the buffers were built (a test and a benchmark read it).
//
// Progress: the mapper reports progress events (VTK's ProgressEvent) from 0 while it draws to 1.0
// when the drawing ran to its end; a render window that asks to abort ends the drawing early.
// User-interface thread only; the render window's context must be current, which VTK's per-piece
// rendering ensures.
class COpenGLPolyDataMapper : public vtkOpenGLPolyDataMapper {
 public:
  static COpenGLPolyDataMapper* New();
  vtkTypeMacro(COpenGLPolyDataMapper, vtkOpenGLPolyDataMapper);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  // The VTK 5 name of SetInputData, kept for the viewer's callers.
  void SetInput(vtkPolyData* input) { SetInputData(input); }

  // Draws the vertex cells of the current input: 1 when the drawing ran to its end (also when the
  // actor is fully transparent and nothing was drawn), 0 when the render window aborted it.
  virtual int Draw(vtkRenderer* renderer, vtkActor* actor);

  // Vertex, line, polygon and strip cells of the input at the last draw.
  vtkIdType GetTotalCells() const { return m_TotalCells; }
  // How many times the buffer objects were built.
  int GetBufferBuildCount() const { return m_BufferBuilds; }
  // Draws at most the first `limit` vertex cells (0: all of them) from the same buffer objects;
  // a cloud whose vertices are listed in sampling order is then drawn evenly thinned.
  void SetPointLimit(vtkIdType limit) { m_PointLimit = limit; }
  vtkIdType GetPointLimit() const { return m_PointLimit; }
  // Points of the vertex cells drawn by the last draw.
  vtkIdType GetPointsDrawn() const { return m_PointsDrawn; }

  void RenderPieceDraw(vtkRenderer* renderer, vtkActor* actor) override;

 protected:
  COpenGLPolyDataMapper() = default;
  ~COpenGLPolyDataMapper() override = default;

  bool GetNeedToRebuildBufferObjects(vtkRenderer* renderer, vtkActor* actor) override;
  void BuildBufferObjects(vtkRenderer* renderer, vtkActor* actor) override;
  // Builds the index buffers as VTK does and then empties all but the vertex cells' points.
  void BuildIBO(vtkRenderer* renderer, vtkActor* actor, vtkPolyData* polyData) override;

 private:
  COpenGLPolyDataMapper(const COpenGLPolyDataMapper&) = delete;
  void operator=(const COpenGLPolyDataMapper&) = delete;

  vtkIdType m_TotalCells = 0;
  int m_BufferBuilds = 0;
  vtkIdType m_PointLimit = 0;
  vtkIdType m_PointsDrawn = 0;
};
