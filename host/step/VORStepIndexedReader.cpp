#include "VORStepIndexedReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <RWStepAP214_ReadWriteModule.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <TCollection_AsciiString.hxx>

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "VORStepIndexedStructure.h"
#include "VORStepProgress.h"
#include "VORStepStructureReader.h"

namespace {

// The file's bytes mapped for reading, unmapped on the way out.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* data = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        _data = static_cast<const char*>(data);
        _size = static_cast<size_t>(status.st_size);
        madvise(data, _size, MADV_SEQUENTIAL);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (_data) munmap(const_cast<char*>(_data), _size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* Data() const { return _data; }
  size_t Size() const { return _size; }

 private:
  const char* _data = nullptr;
  size_t _size = 0;
};

int Threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::min(8u, std::max(1u, cores)));
}

// Every simple type the file names is one Open CASCADE's reader knows: the model's reader would
// leave out an entity it does not, and say so.
bool KnownTypes(const VORStepEntityIndex& index, std::string* why) {
  static const RWStepAP214_ReadWriteModule module;
  for (const std::string& type : index.Types())
    if (!type.empty() && module.CaseStep(TCollection_AsciiString(type.c_str())) <= 0) {
      *why = "an entity of type " + type + ", which Open CASCADE does not know";
      return false;
    }
  return true;
}

bool AnyFailedEntity(STEPControl_Reader& reader) {
  Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull()) return true;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    if (entity.IsNull() || model->IsErrorEntity(i) || model->IsRedefinedContent(i) ||
        entity->IsKind(STANDARD_TYPE(StepData_UndefinedEntity)))
      return true;
  }
  return false;
}

}  // namespace

VORStepIndexedReader::Result VORStepIndexedReader::ReadStructure(
    const char* data, size_t size, int threads, VORStepProductTables* tables,
    std::vector<int>* partDefinitions, std::string* closure, std::string* why) {
  try {
    VORStepIndexedStructure structure;
    if (!structure.Index(data, size, threads) || !structure.Read(tables, closure)) {
      *why = structure.Why();
      return NotHandled;
    }
    *partDefinitions = structure.PartDefinitions();
    return Read;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const Standard_Failure& failure) {
    *why = std::string("Open CASCADE failed: ") + failure.GetMessageString();
  }
  return NotHandled;
}

VORStepIndexedReader::Result VORStepIndexedReader::ReadFile(const std::string& path,
                                                        VORStepProductTables* tables,
                                                        std::vector<TopoDS_Shape>* shapes,
                                                        VORStepShapeColours* insideParts,
                                                        std::string* why,
                                                        VORStepProgress* progress) {
  STEPControl_Controller::Init();  // the reader's settings, before the first reader is made
  if (TCollection_AsciiString(Interface_Static::CVal("xstep.cascade.unit")) != "MM") {
    *why = "a unit of lengths other than millimetres asked for";
    return NotHandled;
  }
  MappedFile file(path);
  if (!file.Data()) {
    *why = "the file cannot be mapped";
    return NotHandled;
  }
  if (progress) progress->Phase("reading", 0.0);
  try {
    VORStepIndexedStructure structure;
    std::string closure;
    if (!structure.Index(file.Data(), file.Size(), Threads())) {
      *why = structure.Why();
      return NotHandled;
    }
    if (!KnownTypes(structure.Entities(), why)) return NotHandled;
    if (progress) {
      progress->Report(1.0);
      progress->Phase("checking", 0.0);
    }
    if (!structure.Read(tables, &closure)) {
      *why = structure.Why();
      return NotHandled;
    }
    if (progress) progress->Report(1.0);
    const std::vector<int> definitions = structure.ProductDefinitions();
    shapes->assign(tables->products.size(), TopoDS_Shape());
    if (closure.empty()) {
      if (progress) progress->Phase("transferring", 1.0);
      if (progress) progress->Phase("building", 1.0);
      return Read;
    }
    if (progress) progress->Phase("transferring", 0.0);

    // The parts' closure, parsed and transferred by Open CASCADE as a file of its own: each part
    // its own root there, read as VORStepStructureReader reads the whole file's parts.
    STEPControl_Reader reader;
    std::istringstream stream(closure);
    std::string().swap(closure);
    if (reader.ReadStream("parts", stream) != IFSelect_RetDone) {
      *why = "Open CASCADE cannot read the parts' closure";
      return NotHandled;
    }
    if (AnyFailedEntity(reader)) {
      *why = "an entity of a part that Open CASCADE does not read";
      return NotHandled;
    }
    VORStepProductTables parts;
    std::vector<TopoDS_Shape> partShapes;
    std::vector<int> partDefinitions;
    std::string partWhy;
    if (VORStepStructureReader::ReadStructure(reader, &parts, &partShapes, &partWhy, progress,
                                              insideParts, &partDefinitions) !=
        VORStepStructureReader::Read) {
      *why = "the parts' closure: " + partWhy;
      insideParts->clear();
      return NotHandled;
    }
    std::unordered_map<int, size_t> productOf;
    for (size_t p = 0; p < definitions.size(); ++p)
      if (!tables->products[p].assembly) productOf[definitions[p]] = p;
    if (parts.products.size() != productOf.size()) {
      *why = "the parts' closure holds other products";
      insideParts->clear();
      return NotHandled;
    }
    for (size_t q = 0; q < parts.products.size(); ++q) {
      auto mine = productOf.find(partDefinitions[q]);
      if (mine == productOf.end() || parts.products[q].assembly ||
          parts.products[q].label != tables->products[mine->second].label) {
        *why = "the parts' closure reads other products";
        insideParts->clear();
        return NotHandled;
      }
      (*shapes)[mine->second] = partShapes[q];
      tables->products[mine->second].colour = parts.products[q].colour;
      productOf.erase(mine);
    }
    if (progress) progress->Phase("building", 1.0);
    return Read;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const Standard_Failure& failure) {
    *why = std::string("Open CASCADE failed: ") + failure.GetMessageString();
  }
  insideParts->clear();
  shapes->clear();
  return NotHandled;
}
