// Export of the shown folder's tiles as text point lists (CIsmeraView).
#include "platform/tools/GRV_PumpMessages.h"
#include "viewer/io/TileExport.h"
#include "viewer/view/CIsmeraView.h"
#include "viewer/view/CViewerFrameServices.h"

// Writes the tiles one after another on the calling thread, pumping messages between and during
// them so that the window stays responsive, and reports the outcome once at the end.
void CIsmeraView::ExportTilesXYZ() { ExportTiles(false); }
void CIsmeraView::ExportTilesXYZRGB() { ExportTiles(true); }

void CIsmeraView::ExportTiles(bool withColours) {
  if (m_Busy || m_Tiles.IsEmpty()) return;
  OperationScope operation(*this);
  m_Busy = 1;
  const int count = static_cast<int>(m_Tiles.GetSize());
  SetProgressRange(count);
  const BandSelection selection = m_BandSelection;  // one band selection for the whole export
  std::vector<std::string> written;
  for (int i = 0; i < count; ++i) {
    ReportProgress(i);
    GRV_PumpMessages();
    const std::string tile = m_Tiles[i]->path.GetString();
    // Only a tile whose export succeeded is listed, so the summary can set the files written
    // against the number of tiles.
    if (ExportCloudTile(tile, withColours, selection, GRV_PumpMessages))
      written.push_back(TileExportPath(tile, withColours));
  }
  m_Busy = 0;
  EndProgress();
  GRV_PumpMessages();
  if (CViewerFrameServices* frame = GetViewerFrameServices())
    frame->ShowInformation(ExportSummary(written, count).c_str());
}
