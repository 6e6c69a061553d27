// "Ground Filtering" parameters: the ground type (the factor of the filter's scale), the
// curvature threshold (slider 0.100 to 1.000 rad, shown in a read-only box) and the ground sample
// distance to which the DSM is brought before filtering (default: the larger of 10 x the DSM cell
// and 2.5, shown with one decimal; the text is what is used).
#pragma once

#include "app/products/rasters/GroundFilterParameters.h"
#include "platform/mfc-ui/CDialog.h"

class QComboBox;
class QLineEdit;
class QSlider;

class CMCCGroundFilterParametersDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CMCCGroundFilterParametersDlg(double dsmCellSize, QWidget* parent = nullptr);

  // The accepted values (the defaults until OK).
  double m_GroundTypeFactor = 1.6;
  double m_CurvatureThreshold = 0.3;
  double m_GroundSampleDistance = 2.5;
  double m_DsmCellSize = 0.0;

  QComboBox* GroundTypeList() const { return m_groundType; }
  QSlider* ThresholdSlider() const { return m_slider; }
  QLineEdit* ThresholdEdit() const { return m_threshold; }
  QLineEdit* GsdEdit() const { return m_gsd; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnCustomDrawThreshold();

  QComboBox* m_groundType = nullptr;
  QSlider* m_slider = nullptr;
  QLineEdit* m_threshold = nullptr;
  QLineEdit* m_gsd = nullptr;
};
