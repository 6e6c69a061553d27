// "Select raster detail": the level of the overview mosaic ("Low", "Medium", "High"), kept in the
// user profile as "Raster"/"resampleFactor" (default "Medium"). OK writes the chosen level (nothing
// when none is chosen); the caller then reads it back (OverviewStepFromSetting) and builds the
// mosaic.
#pragma once

#include "platform/mfc-ui/CDialog.h"

class QComboBox;

class CRasterDetailDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CRasterDetailDlg(QWidget* parent = nullptr);

  QComboBox* LevelList() const { return m_level; }

  // The stored level (default "Medium").
  static CString StoredLevel();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  QComboBox* m_level = nullptr;
};

// The dialog, then on OK the mosaic of the document at the stored level's step. TRUE on OK.
BOOL RunRasterDetailDialog(QWidget* parent);
