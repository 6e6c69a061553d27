// Display settings of CIsmeraView: sliders, colour modes and the anaglyph.
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>

#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CIsmeraViewScene.h"
#include "viewer/view/CVTKViewRenderObjects.h"
#include "viewer/view/CViewerFrameServices.h"

namespace {

// Turns the frame's sliders and the colour commands into a new picture. A slider reads as 0 when
// there is no frame or no such slider. The slider settings are not kept in fields: each rebuild
// asks the sliders again, while the colour mode and its bands are stored in the view before
// UpdateLevelOfDetail uses them. The anaglyph changes the render window alone, so it needs a
// render but no rebuild.
int SliderPosition(int element) {
  CViewerFrameServices* frame = GetViewerFrameServices();
  int position = 0;
  if (frame == nullptr || !frame->GetSliderPos(element, position)) return 0;
  return position;
}

}  // namespace

int CIsmeraView::GetLevelOfDetail() const { return SliderPosition(kLevelOfDetailSlider); }

int CIsmeraView::GetConfidenceThreshold() const { return SliderPosition(kConfidenceSlider); }

int CIsmeraView::ApplyPointSize() {
  CViewerFrameServices* frame = GetViewerFrameServices();
  int size = 0;
  if (frame == nullptr || !frame->GetSliderPos(kPointSizeSlider, size)) return 0;
  const double pixelsPerUnit = PixelsPerWorldUnit();
  const int steps[2] = {m_PreviewStep, m_DetailStep};
  for (int layer = 0; layer < 2; ++layer) {
    if (m_Scene->layers[layer].actor == nullptr) continue;
    // Keeping one point in `step` on a surface widens the spacing by the square root of the step:
    // 0.5 units at step 16 become 0.5 * 4 = 2 units.
    const int gapFree =
        GapFreePointSize(m_PointSpacing * std::sqrt(static_cast<double>(steps[layer])), pixelsPerUnit);
    m_Scene->layers[layer].actor->GetProperty()->SetPointSize(static_cast<float>(std::max(size, gapFree)));
  }
  // How many points may be drawn while a button is down depends on their size, so the limit
  // follows the new sizes.
  LimitDrawnPoints();
  StoreSliderValue("PointSize", "LastPos", size);
  return size;
}

void CIsmeraView::OnPointSize() { UpdateLevelOfDetail(); }

void CIsmeraView::OnLevelOfDetail() {
  UpdateLevelOfDetail();
  StoreSliderValue("LOD", "curLOD", GetLevelOfDetail());
}

void CIsmeraView::OnConfidence() {
  UpdateLevelOfDetail();
  StoreSliderValue("Confidence", "curConfidence", GetConfidenceThreshold());
}

// The bands are set before the rebuild because the tiles are read with m_BandSelection.
void CIsmeraView::ChooseModeAndRebuild(int colorMode) {
  m_BandSelection = ChooseModeBands(colorMode, m_BandsPresent);
  m_ColorMode = colorMode;
  UpdateLevelOfDetail();
}

void CIsmeraView::OnColorRGB() { ChooseModeAndRebuild(COLOR_RGB); }
void CIsmeraView::OnColorNGB() { ChooseModeAndRebuild(COLOR_NGB); }
void CIsmeraView::OnColorNRG() { ChooseModeAndRebuild(COLOR_NRG); }
void CIsmeraView::OnColorPAN() { ChooseModeAndRebuild(COLOR_PAN); }

void CIsmeraView::OnColorElevation() {
  m_ColorMode = COLOR_ELEVATION;  // the band selection stays for the export and the next mode
  UpdateLevelOfDetail();
}

bool CIsmeraView::IsColorModeEnabled(int colorMode) const {
  return m_Loaded == 1 && m_Busy == 0 && IsModeAvailable(colorMode, m_BandsPresent);
}

bool CIsmeraView::IsAnaglyphOn() const {
  return m_Render->window != nullptr && m_Render->window->GetStereoRender() &&
         m_Render->window->GetStereoType() == VTK_STEREO_ANAGLYPH;
}

void CIsmeraView::OnAnaglyph() {
  if (m_Render->window == nullptr) return;
  if (!m_Render->window->GetStereoRender()) {
    m_Render->window->SetStereoType(VTK_STEREO_ANAGLYPH);
    m_Render->window->StereoRenderOn();
  } else {
    m_Render->window->StereoRenderOff();
  }
  RenderScene();
}
