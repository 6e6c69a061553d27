// Writing a polydata as a VTK XML polydata file (.vtp).
#pragma once

#include "platform/maths/Matrix3.h"
#include "platform/maths/Point3.h"

class vtkPolyData;

// How a viewer should show the polydata; stored in the file.
enum VTKReprType { VTK_REPR_POINTS = 0, VTK_REPR_WIREFRAME = 1, VTK_REPR_SURFACE = 2 };

// Writes `polyData` to `path` as an XML polydata file. Points are written as they are held, or,
// when `origin` or `rotation` is given, as rotation * (point - origin) (a missing one counts as
// zero or identity). The file also holds, as field data, "Offset" (three doubles: what to add to
// the written points to get the original coordinates back, the given offset or 0, 0, 0) and,
// when given, "Representation" (one int). The file is written under a temporary name and renamed,
// so an existing file is replaced only by a complete one. Returns 1, or 0 when polyData is null,
// the path is null or empty, or the file cannot be written. Thread-safe for distinct polydata.
int WriteVtpPolyData(vtkPolyData* polyData, const char* path, const double* offset,
                     const VTKReprType* representation, const Wml::Point3<double>* origin,
                     const Wml::Matrix3<double>* rotation);
