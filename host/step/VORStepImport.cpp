#include "VORStepImport.h"

// Stub: the interface first, so that its users can build against it.
class VORStepModel {
 public:
  std::string name;
  std::string filePath;
};

HRESULT VORStepImport::Import(const char* filePath, const char*, VORStepImport** out,
                              std::string* error, ProgressFunction, void*) {
  if (out) *out = nullptr;
  if (error) *error = std::string(filePath ? filePath : "(null)") + ": not implemented yet";
  return E_FAIL;
}

VORStepImport::VORStepImport(std::unique_ptr<VORStepModel> model) : _model(std::move(model)) {}
VORStepImport::~VORStepImport() {}
const std::string& VORStepImport::GetName() const { return _model->name; }
const std::string& VORStepImport::GetFilePath() const { return _model->filePath; }
VORStepImport::Counts VORStepImport::GetCounts() const { return Counts(); }
long VORStepImport::VisitRows(int (*)(void*, const Row&), void*) const { return 0; }
HRESULT VORStepImport::GetRows(std::vector<Row>* rows, long) const {
  if (rows) rows->clear();
  return S_OK;
}
int VORStepImport::FindRow(const char*, Row*) const { return 0; }
VORPathElement* VORStepImport::MakePath(const char*) const { return nullptr; }
HRESULT VORStepImport::MakePickPaths(std::vector<VORPathElement*>* paths, long) const {
  if (paths) paths->clear();
  return S_OK;
}
VORBaseUnknown* VORStepImport::FindObject(int, const char*) const { return nullptr; }
HRESULT VORStepImport::WriteGlb(const char*, double, std::string* error) const {
  if (error) *error = "not implemented yet";
  return E_FAIL;
}
HRESULT VORStepImport::WriteGlbBytes(std::string* bytes, double, std::string* error) const {
  if (bytes) bytes->clear();
  if (error) *error = "not implemented yet";
  return E_FAIL;
}
int VORStepImport::SplitPathName(const char*, std::string*, std::string*) { return 0; }
std::string VORStepImport::SessionName(const std::string& name) { return name; }
