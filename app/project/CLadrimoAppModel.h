// The share of Ladrimo's application object that the project model needs and that needs no window:
// the template folder with the map of reconstruction templates, the datum list, the names of the
// coordinate-system codes and the camera-passport folder. The application object of the shell
// derives from it (so these keep their CLadrimoApp:: names); tests make one of their own.
//
// As MFC's application object, one exists while the program runs: the newest model constructed is
// the current one (GetCurrent), which every new document uses unless it is given another.
// Thread safety: user-interface thread only.
#pragma once

#include <cstdint>

#include "app/project/EPSGDatum.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CReconstructionTemplate;

using CTemplateMap = CMap<CString, LPCSTR, CReconstructionTemplate*, CReconstructionTemplate*>;

class CLadrimoAppModel {
 public:
  static constexpr int kFirstTemplateCommandId = 100000;

  // Sets the template folder to <common application data>/Template (created when missing) and
  // fills the datum list from the built-in table.
  CLadrimoAppModel();
  // Deletes every template.
  virtual ~CLadrimoAppModel();
  CLadrimoAppModel(const CLadrimoAppModel&) = delete;
  CLadrimoAppModel& operator=(const CLadrimoAppModel&) = delete;

  // The application model constructed last and not yet destroyed, or null.
  static CLadrimoAppModel* GetCurrent();

  // --- Reconstruction templates ---
  // Reads every file matching *.qzrt of the template folder (sorted by name) into the template
  // map, keyed by the name stored in the file; a later file of the same stored name replaces the
  // earlier template. Each template read takes the next command id. A file that cannot be read,
  // or whose stored name is not a valid template name, is skipped and listed in skipped (may be
  // null) for the caller to report.
  void LoadTemplates(CStringArray* skipped = nullptr);
  // Writes every template of the map, in the map's order, to <template folder>/<name>.qzrt. When
  // a file cannot be written (or the name is not a valid template name) the message "Unable to add
  // new template with this name" is shown and no further template is written. FALSE then.
  BOOL SaveTemplates();
  // The template of that name (exact match), or null.
  CReconstructionTemplate* FindTemplate(const char* name) const;
  // The path of a template's file: <template folder>/<name>.qzrt.
  CString TemplateFilePath(const char* name) const;

  CString m_TemplateFolder;
  CTemplateMap m_Templates{10};
  int m_NextTemplateCommandId = kFirstTemplateCommandId;

  // --- Coordinate-system names (exact texts, also stored in project files) ---
  static CString ProjectionCodeToName(int code);
  static int ProjectionNameToCode(const char* name);  // exact match; -1 for any other text
  static CString DatumToName(const EPSGDatum& datum);
  // A copy of the first record of the datum list named name (byte for byte), else the not-defined
  // record ("Non Definito").
  EPSGDatum FindDatumByName(const char* name) const;
  static CString DatumCodeToWellKnown(int code);
  static CString ZoneCodeToName(int code);
  static int ZoneNameToCode(const char* name);
  static CString UnitCodeToName(int code);

  CArray<EPSGDatum> m_DatumList;

  // Set by the Gamrel import before it makes a new document, so that project creation asks
  // nothing and leaves the new document to the import (creation clears it).
  BOOL m_SkipCreationDialog = FALSE;

  // --- Folders ---
  // <common application data>/Brund/passports, both folders created when missing.
  static CString GetPassportsFolder();

 private:
  CLadrimoAppModel* m_pPrevious = nullptr;
};
