// Export of the shown folder's tiles as text point lists (CIsmeraView).
#include "platform/tools/GRV_PumpMessages.h"
#include "viewer/io/TileExport.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CViewerFrameServices.h"

void CIsmeraView::ExportTilesXYZ() { ExportTiles(false); }
void CIsmeraView::ExportTilesXYZRGB() { ExportTiles(true); }

void CIsmeraView::ExportTiles(bool withColours) {
  if (m_Busy || m_Tiles.IsEmpty()) return;
  OperationScope operation(*this);
  m_Busy = 1;
  const int count = static_cast<int>(m_Tiles.GetSize());
  SetProgressRange(count);
  const BandSelection selection = m_BandSelection;  // one band selection for the whole export
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    ReportProgress(i);
    GRV_PumpMessages();
    if (!ExportCloudTile(m_Tiles[i]->path.GetString(), withColours, selection, GRV_PumpMessages)) ++failed;
  }
  m_Busy = 0;
  ReportProgress(0);
  GRV_PumpMessages();
  CString message = "Export completed";
  if (failed > 0) message.AppendFormat("\n%d of %d tiles could not be exported.", failed, count);
  if (CViewerFrameServices* frame = GetViewerFrameServices()) frame->ShowInformation(message);
}
