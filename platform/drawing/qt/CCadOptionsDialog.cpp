#include "platform/drawing/qt/CCadOptionsDialog.h"

#include "platform/drawing/Cad.h"
#include "ui_CCadOptionsDialog.h"

namespace {

// The backgrounds offered, in the order of the list.
const QColor kBackgrounds[] = {Qt::white, QColor(235, 235, 235), Qt::black};

}  // namespace

CCadOptionsDialog::CCadOptionsDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::CCadOptionsDialog) {
  m_ui->setupUi(this);
}

CCadOptionsDialog::~CCadOptionsDialog() = default;

void CCadOptionsDialog::Load(const QColor& background, uint64_t drawing) {
  int index = 0;
  for (int i = 0; i < 3; ++i)
    if (kBackgrounds[i] == background) index = i;
  m_ui->background->setCurrentIndex(index);
  m_ui->lineweights->setChecked(CadGetLwDisplay(drawing) != 0);
  m_ui->coordinates->setChecked(CadGetParam(kCadParamCoordinatePanel) != 0);
  m_ui->middlePan->setChecked(CadGetParam(kCadParamPanWithMiddle) != 0);
}

QColor CCadOptionsDialog::Apply(uint64_t drawing) const {
  CadPutLwDisplay(drawing, m_ui->lineweights->isChecked() ? 1 : 0);
  CadSetParam(kCadParamCoordinatePanel, m_ui->coordinates->isChecked() ? 1 : 0);
  CadSetParam(kCadParamPanWithMiddle, m_ui->middlePan->isChecked() ? 1 : 0);
  return kBackgrounds[std::max(0, m_ui->background->currentIndex())];
}
