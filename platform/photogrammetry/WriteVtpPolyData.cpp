/*
 * Writes a mesh by giving a shallow copy moved points and extra field data, then handing that copy
 * to VTK's XML writer. The caller's polydata keeps its own points and field data because the copy
 * receives replacements. The writer fills a temporary file beside the target, and a rename puts it
 * in place as the last step; a failed write or rename removes the temporary again.
 */
#include "platform/photogrammetry/WriteVtpPolyData.h"

#include <vtkDoubleArray.h>
#include <vtkErrorCode.h>
#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataWriter.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/FilePaths.h"

namespace {

vtkSmartPointer<vtkPoints> Transformed(vtkPoints* points, const Wml::Point3<double>* origin,
                                       const Wml::Matrix3<double>* rotation) {
  auto result = vtkSmartPointer<vtkPoints>::New();
  // vtkPoints holds floats by default, which would lose digits of large coordinates; the type is
  // set before the points are allocated.
  result->SetDataTypeToDouble();
  const vtkIdType count = points->GetNumberOfPoints();
  result->SetNumberOfPoints(count);
  const Wml::Matrix3<double> r = rotation != nullptr ? *rotation : Wml::Matrix3<double>::Identity();
  const Wml::Point3<double> o = origin != nullptr ? *origin : Wml::Point3<double>();
  double p[3];
  for (vtkIdType i = 0; i < count; ++i) {
    points->GetPoint(i, p);
    // The origin comes off before the turn: with origin (10, 0, 0) and no rotation, (12, 1, 0)
    // becomes (2, 1, 0).
    const Wml::Point3<double> q = r * (Wml::Point3<double>(p[0], p[1], p[2]) - o);
    result->SetPoint(i, q.X(), q.Y(), q.Z());
  }
  return result;
}

}  // namespace

int WriteVtpPolyData(vtkPolyData* polyData, const char* path, const double* offset,
                     const VTKReprType* representation, const Wml::Point3<double>* origin,
                     const Wml::Matrix3<double>* rotation) {
  if (polyData == nullptr || path == nullptr || *path == '\0') return 0;
  vtkNew<vtkPolyData> copy;
  copy->ShallowCopy(polyData);
  if ((origin != nullptr || rotation != nullptr) && polyData->GetPoints() != nullptr) {
    copy->SetPoints(Transformed(polyData->GetPoints(), origin, rotation));
  }
  auto fields = vtkSmartPointer<vtkFieldData>::New();
  // Adding to a separate container keeps Offset and Representation out of the caller's field data,
  // while the arrays already there are carried along.
  if (polyData->GetFieldData() != nullptr) fields->DeepCopy(polyData->GetFieldData());
  vtkNew<vtkDoubleArray> offsetArray;
  offsetArray->SetName("Offset");
  for (int i = 0; i < 3; ++i) offsetArray->InsertNextValue(offset != nullptr ? offset[i] : 0.0);
  fields->AddArray(offsetArray);
  if (representation != nullptr) {
    vtkNew<vtkIntArray> representationArray;
    representationArray->SetName("Representation");
    representationArray->InsertNextValue(static_cast<int>(*representation));
    fields->AddArray(representationArray);
  }
  copy->SetFieldData(fields);

  const std::filesystem::path target(path);
  // VTK opens its file by name: it writes into a new file of ours, never into whatever a fixed
  // name beside the target may already be (a planted link would carry the mesh elsewhere).
  const std::filesystem::path temporary = ClaimTemporaryBeside(target.string());
  if (temporary.empty()) return 0;
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetInputData(copy);
  writer->SetFileName(temporary.c_str());
  // A full disk shows only in the writer's error code; Write() still reports success.
  if (writer->Write() != 1 || writer->GetErrorCode() != vtkErrorCode::NoError) {
    RemoveQuietly(temporary);
    return 0;
  }
  // The error_code form of rename reports failure without throwing, so the temporary can still be
  // removed below.
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    RemoveQuietly(temporary);
    return 0;
  }
  return 1;
}
