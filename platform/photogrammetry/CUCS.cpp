/*
 * Converts points between the world frame and a user frame with one offset and one rotation. The
 * axis setter writes both matrix fields together, so the two directions stay a pair. The origin is
 * kept apart and can change without touching either matrix.
 */
#include "platform/photogrammetry/CUCS.h"

CUCS::CUCS() = default;

CUCS::CUCS(const CString& name, const Wml::Vector3<double>& origin, const Wml::Vector3<double>& xAxis,
           const Wml::Vector3<double>& yAxis, const Wml::Vector3<double>& zAxis)
    : m_Name(name), m_Origin(origin) {
  SetUCSToWCSRotMat(xAxis, yAxis, zAxis);
}

void CUCS::SetUCSToWCSRotMat(const Wml::Matrix3<double>& rotation) {
  SetUCSToWCSRotMat(rotation.GetColumn(0), rotation.GetColumn(1), rotation.GetColumn(2));
}

void CUCS::SetUCSToWCSRotMat(const Wml::Vector3<double>& xAxis, const Wml::Vector3<double>& yAxis,
                             const Wml::Vector3<double>& zAxis) {
  Wml::Vector3<double> axes[3] = {xAxis, yAxis, zAxis};
  // An axis of (0, 0, 5) becomes (0, 0, 1), so one local unit measures one world unit along it.
  for (auto& axis : axes) axis.Normalize();
  m_ToWorld = Wml::Matrix3<double>(axes[0], axes[1], axes[2], true);
  m_ToLocal = m_ToWorld.Inverse();  // zero for axes that span no space
}

Wml::Point3<double> CUCS::WCSToUCS(const Wml::Point3<double>& world) const {
  const Wml::Vector3<double> offset = world - Wml::Point3<double>(m_Origin);
  return m_ToLocal * Wml::Point3<double>(offset);
}

Wml::Point3<double> CUCS::UCSToWCS(const Wml::Point3<double>& local) const {
  return Wml::Point3<double>(m_Origin) + Wml::Point3<double>(m_ToWorld * local);
}
