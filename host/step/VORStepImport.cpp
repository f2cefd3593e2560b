#include "VORStepImport.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <unistd.h>

#include "VORPathElement.h"
#include "VORStepGlbWriter.h"
#include "VORStepModel.h"
#include "VORStepNavObject.h"
#include "VORStepReader.h"

namespace {

std::string StemOf(const std::string& filePath) {
  const size_t slash = filePath.find_last_of('/');
  std::string stem = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  const size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  return stem;
}

}  // namespace

HRESULT VORStepImport::Import(const char* filePath, const char* name, VORStepImport** out,
                              std::string* error, ProgressFunction progress,
                              void* progressContext) {
  if (out) *out = nullptr;
  std::string why;
  const std::string path = filePath ? filePath : "";
  if (!out || path.empty()) {
    if (error) *error = path + ": no file or no place for the import";
    return E_FAIL;
  }
  std::unique_ptr<VORStepModel> model(new (std::nothrow) VORStepModel);
  if (!model) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  // The model's names and tables are standard containers: a shortage of memory while a large
  // file is read ends the import here, with everything it built, rather than in the caller.
  try {
    model->filePath = path;
    model->fileStem = StemOf(path);
    model->name = SessionName(name && *name ? std::string(name) : StemOf(path));
    if (!VORStepReader::Read(path, model.get(), &why, progress, progressContext)) {
      if (error) *error = path + ": " + why;
      return E_FAIL;  // the model, and whatever it holds, goes with it
    }
    if (!model->Finish()) {
      if (error) *error = path + ": the host allocator failed";
      return E_FAIL;
    }
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  VORStepModel::DeclareTypes();
  VORStepImport* import = new (std::nothrow) VORStepImport(std::move(model));
  if (!import) {
    if (error) *error = path + ": out of memory";
    return E_FAIL;
  }
  *out = import;
  return S_OK;
}

VORStepImport::VORStepImport(std::unique_ptr<VORStepModel> model) : _model(std::move(model)) {}

VORStepImport::~VORStepImport() {}

const std::string& VORStepImport::GetName() const {
  return _model->name;
}

const std::string& VORStepImport::GetFilePath() const {
  return _model->filePath;
}

VORStepImport::Counts VORStepImport::GetCounts() const {
  return _model->counts;
}

long VORStepImport::VisitRows(int (*visit)(void* context, const Row& row), void* context) const {
  if (!visit) return 0;
  return _model->Visit([&](const VORStepModel::Walk& walk) {
    return visit(context, _model->RowOf(walk)) != 0;
  });
}

HRESULT VORStepImport::GetRows(std::vector<Row>* rows, long maxRows) const {
  if (!rows) return E_FAIL;
  rows->clear();
  if (_model->counts.rows > maxRows) return E_FAIL;
  rows->reserve(static_cast<size_t>(_model->counts.rows));
  _model->Visit([&](const VORStepModel::Walk& walk) {
    rows->push_back(_model->RowOf(walk));
    return true;
  });
  return S_OK;
}

int VORStepImport::FindRow(const char* pathName, Row* row) const {
  std::string importName;
  std::string rest;
  if (!SplitPathName(pathName, &importName, &rest) || importName != _model->name) return 0;
  VORStepModel::Walk walk;
  if (!_model->Resolve(rest, &walk)) return 0;
  if (row) *row = _model->RowOf(walk);
  return 1;
}

VORPathElement* VORStepImport::MakePath(const char* pathName) const {
  std::string importName;
  std::string rest;
  if (!SplitPathName(pathName, &importName, &rest) || importName != _model->name) return nullptr;
  VORStepModel::Walk walk;
  if (!_model->Resolve(rest, &walk)) return nullptr;
  return _model->MakePath(walk);
}

HRESULT VORStepImport::MakePickPaths(std::vector<VORPathElement*>* paths, long maxPaths) const {
  if (!paths) return E_FAIL;
  paths->clear();
  if (_model->counts.pickPaths > maxPaths) return E_FAIL;
  paths->reserve(static_cast<size_t>(_model->counts.pickPaths));
  bool failed = false;
  _model->Visit([&](const VORStepModel::Walk& walk) {
    const VORStepModel::Occurrence* last =
        walk.occurrences.empty() ? nullptr : &_model->occurrences[walk.occurrences.back()];
    const bool pickable = last ? last->shapeObject != nullptr
                               : _model->roots[walk.root].shapeObject != nullptr;
    if (!pickable) return true;
    VORStepModel::Walk pick = walk;
    pick.shape = 1;
    VORPathElement* path = _model->MakePath(pick);
    if (!path) {
      failed = true;
      return false;
    }
    paths->push_back(path);
    return true;
  });
  if (!failed) return S_OK;
  for (VORPathElement* path : *paths) path->Release();
  paths->clear();
  return E_FAIL;
}

VORBaseUnknown* VORStepImport::FindObject(int coreType, const char* identifier) const {
  if (!identifier) return nullptr;
  const std::string wanted = identifier;
  auto match = [&](VORStepNavObject* object) {
    return object && object->GetIdentifier() == wanted;
  };
  switch (coreType) {
    case 0:
      for (const VORStepModel::Product& p : _model->products)
        if (match(p.object)) return p.object;
      break;
    case 1:
      for (const VORStepModel::Occurrence& o : _model->occurrences)
        if (match(o.object)) return o.object;
      break;
    case 2:
      for (const VORStepModel::Product& p : _model->products)
        if (match(p.shapeObject)) return p.shapeObject;
      break;
    case 3:
      for (const VORStepModel::Occurrence& o : _model->occurrences)
        if (match(o.shapeObject)) return o.shapeObject;
      for (const VORStepModel::Root& r : _model->roots)
        if (match(r.shapeObject)) return r.shapeObject;
      break;
    default:
      break;
  }
  return nullptr;
}

HRESULT VORStepImport::WriteGlb(const char* glbPath, double linearDeflection,
                                std::string* error) const {
  std::string why;
  if (!glbPath || !*glbPath) {
    if (error) *error = "no file to write";
    return E_FAIL;
  }
  if (!VORStepGlbWriter::Write(*_model, glbPath, linearDeflection, &why)) {
    if (error) *error = std::string(glbPath) + ": " + why;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT VORStepImport::WriteGlbBytes(std::string* bytes, double linearDeflection,
                                     std::string* error) const {
  if (!bytes) return E_FAIL;
  bytes->clear();
  char pattern[] = "/tmp/vorstep-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) {
    if (error) *error = "no temporary file";
    return E_FAIL;
  }
  close(fd);
  const std::string glb = std::string(pattern) + ".glb";
  HRESULT result = WriteGlb(glb.c_str(), linearDeflection, error);
  if (SUCCEEDED(result)) {
    std::ifstream file(glb, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    *bytes = text.str();
    if (bytes->empty()) {
      if (error) *error = glb + ": nothing written";
      result = E_FAIL;
    }
  }
  std::remove(glb.c_str());
  std::remove(pattern);
  return result;
}

int VORStepImport::SplitPathName(const char* pathName, std::string* importName,
                                 std::string* rest) {
  if (!pathName) return 0;
  const char* colon = std::strchr(pathName, ':');
  if (!colon || colon == pathName) return 0;
  if (importName) importName->assign(pathName, colon);
  if (rest) rest->assign(colon + 1);
  return 1;
}

std::string VORStepImport::SessionName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    const bool keep = std::isalnum(c) || c == '_' || c == '-' || c == '.';
    out += keep && c < 0x80 ? static_cast<char>(c) : '_';
  }
  if (out.empty() || !(std::isalpha(static_cast<unsigned char>(out[0])) || out[0] == '_'))
    out.insert(out.begin(), '_');
  return out;
}
