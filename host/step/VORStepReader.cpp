#include "VORStepReader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>

#include "VORStepFailureText.h"
#include "VORStepIndexedReader.h"
#include "VORStepMesher.h"
#include "VORStepProgress.h"
#include "VORStepQuietMessages.h"
#include "VORStepReadingStream.h"
#include "VORStepXcafDocument.h"
#include "VORStepStructureReader.h"
#include "VORStepXcafStructure.h"

namespace {

// A cheap look at the file before Open CASCADE parses it: only a regular file is read (a FIFO
// or a device would block or never end), its parser accepts much that is not a STEP file, and
// reports a cut-off file only as a partly read model.
bool CheckText(const std::string& filePath, std::string* error) {
  struct stat status;
  if (stat(filePath.c_str(), &status) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    *error = "cannot read a folder";
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = "not a regular file (a pipe, a device or a socket cannot be imported)";
    return false;
  }
  std::ifstream file(filePath, std::ios::binary);
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  std::string head(256, '\0');
  file.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  size_t start = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
  if (head.compare(start, 13, "ISO-10303-21;") != 0) {
    *error = "not a STEP file (it does not begin with ISO-10303-21;)";
    return false;
  }
  file.clear();
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  const std::streamoff tailSize = size < 256 ? size : 256;
  std::string tail(static_cast<size_t>(tailSize), '\0');
  file.seekg(size - tailSize);
  file.read(&tail[0], tailSize);
  size_t end = tail.find_last_not_of(" \t\r\n");
  const std::string trailer = "END-ISO-10303-21;";
  if (end == std::string::npos || end + 1 < trailer.size() ||
      tail.compare(end + 1 - trailer.size(), trailer.size(), trailer) != 0) {
    *error = "truncated (it does not end with END-ISO-10303-21;)";
    return false;
  }
  return true;
}

// Entities Open CASCADE's parser could not read: each is dropped from the model, so a file with
// any of them imports only in part, which the caller says.
long FailedEntities(STEPControl_Reader& reader) {
  Handle(StepData_StepModel) model = reader.StepModel();
  if (model.IsNull()) return 0;
  long failed = 0;
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(Standard_Transient) entity = model->Value(i);
    if (entity.IsNull() || model->IsErrorEntity(i) || model->IsRedefinedContent(i) ||
        entity->IsKind(STANDARD_TYPE(StepData_UndefinedEntity)))
      ++failed;
  }
  return failed;
}

bool TransferDocument(STEPCAFControl_Reader& reader, Handle(TDocStd_Document)& document,
                      VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                      std::string* error, VORStepProgress* progress,
                      VORStepShapeColours* insideParts);

bool ReadDocument(const std::string& filePath, Handle(TDocStd_Document)& document,
                  VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                  std::string* error, VORStepProgress* progress,
                  VORStepShapeColours* insideParts) {
  STEPCAFControl_Reader reader;
  reader.SetNameMode(Standard_True);
  reader.SetColorMode(Standard_True);
  reader.SetLayerMode(Standard_False);
  reader.SetPropsMode(Standard_False);
  reader.SetGDTMode(Standard_False);
  reader.SetMatMode(Standard_False);
  reader.SetViewMode(Standard_False);
  progress->Report(0.0);
  VORStepReadingStream stream(filePath, progress);
  if (!stream.IsOpen()) {
    *error = std::strerror(errno);
    return false;
  }
  const IFSelect_ReturnStatus status =
      reader.ChangeReader().ReadStream(filePath.c_str(), stream.Stream());
  if (status != IFSelect_RetDone) {
    *error = "Open CASCADE cannot read it as STEP";
    return false;
  }
  // What Open CASCADE throws from here on is said in the file's terms, with the entity where the
  // model shows it.
  try {
    return TransferDocument(reader, document, tables, shapes, error, progress, insideParts);
  } catch (const Standard_OutOfMemory&) {
    throw;
  } catch (const Standard_Failure& failure) {
    *error = VORStepFailureText::Describe(reader.ChangeReader().StepModel(),
                                          failure.GetMessageString());
    return false;
  }
}

bool TransferDocument(STEPCAFControl_Reader& reader, Handle(TDocStd_Document)& document,
                      VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
                      std::string* error, VORStepProgress* progress,
                      VORStepShapeColours* insideParts) {
  Handle(StepData_StepModel) stepModel = reader.ChangeReader().StepModel();
  const long entities = stepModel.IsNull() ? 0 : stepModel->NbEntities();
  const long failed = FailedEntities(reader.ChangeReader());
  if (failed > 0)
    tables->warnings.push_back(std::to_string(failed) + " of " + std::to_string(entities) +
                               " entities could not be read and were left out");
  // A loop of placements sends Open CASCADE's transfer into endless recursion: the file's own
  // usages say whether there is one, before the transfer.
  progress->Phase("checking", 0.0);
  std::unordered_set<std::string> namelessIds;
  std::string loopProduct;
  if (!VORStepXcafStructure::ScanUsages(reader.ChangeReader().StepModel(), &namelessIds,
                                        &loopProduct)) {
    *error = "the product \"" + loopProduct + "\" contains itself";
    return false;
  }
  progress->Phase("transferring", 0.0);
  if (reader.ChangeReader().NbRootsForTransfer() == 0) {
    *error = "it holds no product";
    return false;
  }
  // The structure straight from the file's assembly entities, each part transferred once: XCAF's
  // transfer looks through every use of a product for each of its placements, so its time grows
  // with the square of the uses. What that reader does not handle, XCAF reads.
  std::string why;
  const VORStepStructureReader::Result structure =
      VORStepStructureReader::ReadStructure(reader.ChangeReader(), tables, shapes, &why, progress,
                                            insideParts);
  if (structure == VORStepStructureReader::Failed) {
    *error = why;
    return false;
  }
  if (structure == VORStepStructureReader::Read) {
    progress->Phase("building", 1.0);
    if (tables->roots.empty()) {
      *error = "it holds no product";
      return false;
    }
    return true;
  }
  tables->products.clear();
  tables->occurrences.clear();
  tables->roots.clear();
  shapes->clear();
  insideParts->clear();
  if (!reader.Transfer(document, progress->Start())) {
    *error = "Open CASCADE read it but could not transfer its products";
    return false;
  }
  progress->Phase("building", 1.0);
  if (!VORStepXcafStructure::Walk(document, namelessIds, tables, shapes, error, insideParts))
    return false;
  if (tables->roots.empty()) {
    *error = "it holds no product";
    return false;
  }
  return true;
}

}  // namespace

bool VORStepReader::Read(const std::string& filePath, const Options& options,
                         VORStepProductTables* tables, std::string* error,
                         VORStepImport::ProgressFunction progressFunction, void* progressContext) {
  if (!CheckText(filePath, error)) return false;
  VORStepQuietMessages quiet;
  Handle(VORStepProgress) progress =
      new VORStepProgress(progressFunction, progressContext, "reading");
  VORStepXcafDocument document;
  bool read = false;
  try {
    std::vector<TopoDS_Shape> shapes;
    VORStepShapeColours insideParts;  // colours of faces and solids inside the parts
    // The file's own bytes first, Open CASCADE parsing only the parts' geometry; what that
    // reader is not certain of, the model's reader reads as before.
    std::string why;
    if (VORStepIndexedReader::ReadFile(filePath, tables, &shapes, &insideParts, &why,
                                       progress.get(), options.partProcesses) ==
            VORStepIndexedReader::Read &&
        !tables->roots.empty()) {
      read = true;
    } else {
      tables->products.clear();
      tables->occurrences.clear();
      tables->roots.clear();
      shapes.clear();
      insideParts.clear();
      progress->Phase("reading", 0.0);
      read = ReadDocument(filePath, document.Open(), tables, &shapes, error, progress.get(),
                          &insideParts);
    }
    if (read) VORStepMesher::Mesh(shapes, options.deflection, options.meshAllowanceSeconds,
                                  options.leaveStuckParts, tables, progress.get(), &insideParts);
  } catch (const Standard_OutOfMemory&) {
    *error = "out of memory";
    read = false;
  } catch (const Standard_Failure& failure) {
    *error = std::string("Open CASCADE failed reading it: ") + failure.GetMessageString();
    read = false;
  } catch (const std::bad_alloc&) {
    *error = "out of memory";  // the document is closed all the same
    read = false;
  }
  return read;
}
