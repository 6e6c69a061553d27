// Shows one cloud file in the 3-D view of the current point-cloud dialog (CPointCloudProgressDlg);
// nothing when no such dialog is open or its "Update View" box is unchecked.
// User-interface thread only.
#pragma once

void ShowCloud(const char* path);
