// What the imports of areas and tiles ask of the user and of the project's windows. The import
// logic (CLadrimoDoc_Import*.cpp) has no window: the application answers with its dialogs (the
// file dialog, "Select template", CShapeFileFieldsDlg, the converter's wait), tests with their own
// answers. Messages go through AfxMessageBox.
// User-interface thread only.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;

class CImportUi {
 public:
  enum FileKind {
    kAreaFile,  // "Area file (*.dwg;*.dxf;*.shp)", "DWG file", "DXF file", "SHP file"
    kTileFile,  // "Tile file (*.dwg;*.dxf)", "DWG file", "DXF file"
  };

  virtual ~CImportUi() = default;

  // The file to import (an existing file); FALSE when the user cancelled.
  virtual BOOL AskImportFile(FileKind kind, CString& path) = 0;
  // The template the imported areas get; FALSE when the user cancelled.
  virtual BOOL SelectTemplate(CString& name) = 0;
  // The attribute of a shapefile layer whose values name its areas, among fields (in the layer's
  // order); FALSE when the user cancelled.
  virtual BOOL SelectShapefileField(const CStringArray& fields, CString& field) = 0;

  // The converter runs between these two calls; while it runs, setting *abort to 1 ends it.
  virtual void ConversionStarted(int* abort) { (void)abort; }
  virtual void ConversionEnded() {}
  // The converter program; by default DefaultDrawingConverterPath().
  virtual CString ConverterProgram() const;

  // After an import changed the project: rebuild its project tree and save it (the framework's
  // plain save). By default the project is written to its path when it has one. FALSE when the
  // project file could not be written (the import then says so instead of its summary).
  virtual BOOL ProjectChanged(CLadrimoDoc& document);
};
