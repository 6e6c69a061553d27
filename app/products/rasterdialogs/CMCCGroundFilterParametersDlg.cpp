// The ground filter's parameters dialog.
#include "app/products/rasterdialogs/CMCCGroundFilterParametersDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/mfc-ui/core/AfxMessageBox.h"

// The default distance is computed from the argument and not from m_DsmCellSize, which is declared
// later and so has no value yet. The widgets are only created here; OnInitDialog fills them.
CMCCGroundFilterParametersDlg::CMCCGroundFilterParametersDlg(double dsmCellSize, QWidget* parent)
    : CDialog(parent),
      m_GroundSampleDistance(DefaultGroundSampleDistance(dsmCellSize)),
      m_DsmCellSize(dsmCellSize) {
  setWindowTitle("Ground Filtering");
  auto* filter = new QGroupBox(this);
  auto* grid = new QGridLayout(filter);
  m_groundType = new QComboBox(filter);
  m_slider = new QSlider(Qt::Horizontal, filter);
  m_threshold = new QLineEdit(filter);
  // The user changes the threshold through the slider alone, yet OnOK reads this box, so its text
  // decides and not the slider's position.
  m_threshold->setReadOnly(true);
  m_threshold->setMaximumWidth(70);
  grid->addWidget(new QLabel("Ground type:", filter), 0, 0);
  grid->addWidget(m_groundType, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Curvature threshold (rad):", filter), 1, 0);
  grid->addWidget(m_slider, 1, 1);
  grid->addWidget(m_threshold, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* gsdBox = new QGroupBox("GSD", this);
  auto* gsdLayout = new QHBoxLayout(gsdBox);
  m_gsd = new QLineEdit(gsdBox);
  m_gsd->setMaximumWidth(90);
  gsdLayout->addWidget(m_gsd);
  auto* buttonBox = new QGroupBox(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, buttonBox);
  auto* buttonLayout = new QHBoxLayout(buttonBox);
  buttonLayout->addWidget(buttons);
  auto* lower = new QHBoxLayout;
  lower->addWidget(gsdBox);
  lower->addWidget(buttonBox, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(filter);
  layout->addLayout(lower);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMCCGroundFilterParametersDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMCCGroundFilterParametersDlg::reject);
  connect(m_slider, &QSlider::valueChanged, this, [this] { OnCustomDrawThreshold(); });
  setMinimumWidth(460);
}

// Fills the widgets with the defaults. The list index is handed on as the ground type in OnOK, so
// the entries must stay in the order of GroundTypes().
BOOL CMCCGroundFilterParametersDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_groundType->clear();
  for (const GroundType& type : GroundTypes()) m_groundType->addItem(type.text, type.itemValue);
  m_groundType->setCurrentIndex(kDefaultGroundType);
  m_threshold->setText("0.3");
  // Setting the range would push the slider up to its minimum and emit valueChanged, and the
  // handler would then overwrite the "0.3" just set. With signals blocked that text stays until
  // the user moves the slider.
  m_slider->blockSignals(true);
  m_slider->setRange(kThresholdSliderMin, kThresholdSliderMax);
  m_slider->setValue(kThresholdSliderStart);
  m_slider->blockSignals(false);
  // The rounding counts, because OnOK reads the text: a cell of 0.333 gives 3.33, which is shown
  // and used as 3.3 unless edited.
  m_gsd->setText(QString::asprintf("%.1f", m_GroundSampleDistance));
  return TRUE;
}

void CMCCGroundFilterParametersDlg::OnCustomDrawThreshold() {
  // The slider counts thousandths of a radian: 450 becomes "0.450".
  m_threshold->setText(QString::asprintf("%.3f", m_slider->value() / 1000.0));
}

void CMCCGroundFilterParametersDlg::OnOK() {
  // These byte arrays own the characters to which choice points, so they must live until the check
  // is done.
  const QByteArray threshold = m_threshold->text().toUtf8(), gsd = m_gsd->text().toUtf8();
  GroundFilterChoice choice;
  choice.groundType = m_groundType->currentIndex();
  choice.thresholdText = threshold.constData();
  choice.gsdText = gsd.constData();
  GroundFilterParameters parameters;
  // On a refusal the accepted values stay as they were and the dialog remains open, since
  // CDialog::OnOK is not reached.
  if (const char* message = CheckGroundFilterChoice(choice, parameters)) {
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  m_GroundTypeFactor = parameters.groundTypeFactor;
  m_CurvatureThreshold = parameters.curvatureThreshold;
  m_GroundSampleDistance = parameters.groundSampleDistance;
  CDialog::OnOK();
}
