/*
 * Keeps an integer position within a range and mirrors it into a QSlider with optional step
 * buttons. The members hold the state: SetRange and SetPos change them and refresh the widget if
 * there is one, so both also work before it is made. User moves go through MoveTo, which adds the
 * command.
 */
#include "platform/mfc-ui/CMFCRibbonSlider.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

#include "platform/mfc-ui/CMFCRibbonBar.h"

CMFCRibbonSlider::CMFCRibbonSlider(UINT id, int width) : CMFCRibbonBaseElement(id, ""), m_width(width) {}

void CMFCRibbonSlider::SetRange(int minimum, int maximum) {
  m_minimum = std::min(minimum, maximum);
  m_maximum = std::max(minimum, maximum);
  m_position = std::clamp(m_position, m_minimum, m_maximum);
  if (GetWidget()) UpdateWidget();
}

void CMFCRibbonSlider::SetPos(int position, BOOL /*redraw*/) {
  m_position = std::clamp(position, m_minimum, m_maximum);
  if (GetWidget()) UpdateWidget();
}

void CMFCRibbonSlider::MoveTo(int position) {
  const int previous = m_position;
  SetPos(position);
  // At the end of the range the clamped position equals the old one and no command runs: with 0 to
  // 100, "+" at 100 asks for 101 and stays at 100.
  if (m_position != previous && m_bar && GetID() != 0) m_bar->ExecuteCommand(GetID());
}

QWidget* CMFCRibbonSlider::MakeWidget(CMFCRibbonBar* bar, QWidget* parent) {
  m_bar = bar;
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  const auto zoomButton = [box, layout](const char* text) {
    auto* button = new QToolButton(box);
    button->setObjectName("RibbonButton");
    button->setText(text);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(18, 18);
    layout->addWidget(button);
    return button;
  };
  // The layout follows creation order, so minus comes before the slider and plus after it.
  QToolButton* minus = m_zoomButtons ? zoomButton("\u2212") : nullptr;
  m_slider = new QSlider(Qt::Horizontal, box);
  m_slider->setFixedWidth(m_width);
  m_slider->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(m_slider);
  QToolButton* plus = m_zoomButtons ? zoomButton("+") : nullptr;
  if (minus) QObject::connect(minus, &QToolButton::clicked, [this] { MoveTo(m_position - 1); });
  if (plus) QObject::connect(plus, &QToolButton::clicked, [this] { MoveTo(m_position + 1); });
  QObject::connect(m_slider, &QSlider::valueChanged, [this](int value) {
    if (value != m_position) MoveTo(value);
  });
  return box;
}

void CMFCRibbonSlider::UpdateWidget() {
  CMFCRibbonBaseElement::UpdateWidget();
  // Without the blocker, setRange and setValue could emit valueChanged and run the command from a
  // plain SetPos.
  const QSignalBlocker blocker(m_slider);
  // The range goes first because QSlider clamps setValue to the range it has at that moment.
  m_slider->setRange(m_minimum, m_maximum);
  m_slider->setSingleStep(1);
  m_slider->setPageStep(std::max(1, m_page));
  m_slider->setValue(m_position);
}
