// The base of persistent objects, as MFC's CObject: Serialize writes the object to a storing
// archive or reads it from a loading one. Use dynamic_cast for run-time type tests.
#pragma once

class CArchive;

class CObject {
 public:
  virtual ~CObject() = default;
  // Nothing to store at this level.
  virtual void Serialize(CArchive& archive) { (void)archive; }
};
