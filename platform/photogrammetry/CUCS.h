// A user coordinate system: a named frame with its own origin and axes inside the world frame.
#pragma once

#include "platform/maths/Matrix3.h"
#include "platform/maths/Point3.h"
#include "platform/maths/Vector3.h"
#include "platform/mfc/CString.h"

// The frame's axes are held as the columns of a rotation (UCS to world); each axis is scaled to
// unit length, and points are converted with the exact inverse, so the axes should be orthogonal
// for the frame to keep lengths and areas. A plain value; const operations are thread-safe.
class CUCS {
 public:
  // The world frame itself.
  CUCS();
  // origin: the frame's origin in world coordinates; xAxis, yAxis, zAxis: its axes in world
  // coordinates.
  CUCS(const CString& name, const Wml::Vector3<double>& origin, const Wml::Vector3<double>& xAxis,
       const Wml::Vector3<double>& yAxis, const Wml::Vector3<double>& zAxis);

  const CString& GetName() const { return m_Name; }
  void SetName(const CString& name) { m_Name = name; }
  const Wml::Vector3<double>& GetOrigin() const { return m_Origin; }
  void SetOrigin(const Wml::Vector3<double>& origin) { m_Origin = origin; }
  void SetAxes(const Wml::Vector3<double>& xAxis, const Wml::Vector3<double>& yAxis,
               const Wml::Vector3<double>& zAxis) {
    SetUCSToWCSRotMat(xAxis, yAxis, zAxis);
  }

  // The axes as the columns of a matrix, or one by one.
  void SetUCSToWCSRotMat(const Wml::Matrix3<double>& rotation);
  void SetUCSToWCSRotMat(const Wml::Vector3<double>& xAxis, const Wml::Vector3<double>& yAxis,
                         const Wml::Vector3<double>& zAxis);
  const Wml::Matrix3<double>& GetUCSToWCSRotMat() const { return m_ToWorld; }

  // World point to the frame's coordinates, and back. Axes that span no space give the origin.
  Wml::Point3<double> WCSToUCS(const Wml::Point3<double>& world) const;
  Wml::Point3<double> UCSToWCS(const Wml::Point3<double>& local) const;

 private:
  CString m_Name;
  Wml::Vector3<double> m_Origin;
  Wml::Matrix3<double> m_ToWorld = Wml::Matrix3<double>::Identity();
  Wml::Matrix3<double> m_ToLocal = Wml::Matrix3<double>::Identity();
};
