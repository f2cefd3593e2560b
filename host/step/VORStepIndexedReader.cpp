/*
 * Takes the product structure of a STEP file from an index over its mapped bytes and has Open
 * CASCADE read only the parts' geometry, out of a smaller STEP text (the closure) cut from the
 * file. ReadFile indexes, checks the entity types, fills the tables, then transfers the parts,
 * either here or in forked processes that send them back through pipes as bytes. Parts are matched
 * to the tables by product definition, and a mismatch rejects the whole read. Failures noticed on
 * the way end as NotHandled with a reason in *why, and insideParts is emptied once a transfer has
 * been tried, as its keys are addresses of shapes.
 */
#include "VORStepIndexedReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <RWStepAP214_ReadWriteModule.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_UndefinedEntity.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "VORStepIndexedStructure.h"
#include "VORStepProgress.h"
#include "VORStepStructureReader.h"
#include "VORStepWriteAll.h"

namespace {

// The file's bytes mapped for reading, unmapped on the way out.
class MappedFile {
 public:
  // Every failure (no such file, not a regular file, a failed map) leaves Data() null, which is
  // what the caller tests. An empty file is turned away beforehand because mmap refuses a length
  // of 0.
  explicit MappedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* data =
          mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        _data = static_cast<const char*>(data);
        _size = static_cast<size_t>(status.st_size);
        madvise(data, _size, MADV_SEQUENTIAL);
      }
    }
    // The mapping outlives the descriptor, so it can be closed at once whether or not the map
    // succeeded.
    close(fd);
  }
  ~MappedFile() {
    if (_data) munmap(const_cast<char*>(_data), _size);
  }
  // A copy would unmap the same range a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const char* Data() const { return _data; }
  size_t Size() const { return _size; }

 private:
  const char* _data = nullptr;
  size_t _size = 0;
};

// Between 1 and 8: hardware_concurrency may give 0 when it cannot tell, which becomes 1, and 16
// cores give 8.
int Threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::min(8u, std::max(1u, cores)));
}

// Every simple type the file names is one Open CASCADE's reader knows: the model's reader would
// leave out an entity it does not, and say so.
bool KnownTypes(const VORStepEntityIndex& index, std::string* why) {
  // Made on the first call and kept for later ones. CaseStep gives a positive case number for a
  // type the module reads, so 0 or less means unknown.
  static const RWStepAP214_ReadWriteModule module;
  for (const std::string& type : index.Types())
    if (!type.empty() && module.CaseStep(TCollection_AsciiString(type.c_str())) <= 0) {
      *why = "an entity of type " + type + ", which Open CASCADE does not know";
      return false;
    }
  return true;
}

// Errs towards true: a missing model or a null entity counts as a failure as well, so that a part
// is not accepted with something left out of it. Entities are numbered from 1 to NbEntities
// inclusive.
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

// What transferring a group of parts from their closure gives, part by part.
struct PartRead {
  // The key that ties a transferred part back to its product: ReadFile looks it up among the
  // structure's ProductDefinitions.
  int definition = 0;
  std::string label;
  uint32_t colour = 0;
  TopoDS_Shape shape;
  std::vector<std::pair<uint32_t, uint32_t>> inside;  // sub-shape index, colour (serialised only)
};

// The closure of 'parts' parsed and transferred by Open CASCADE as a file of its own, each part
// its own root there, read as VORStepStructureReader reads the whole file's parts. False with
// *why.
bool TransferParts(VORStepIndexedStructure& structure, const std::vector<int>& parts,
                   std::vector<PartRead>* out, VORStepShapeColours* insideParts,
                   VORStepProgress* progress, std::string* why) {
  std::string closure;
  if (!structure.Closure(parts, &closure)) {
    *why = structure.Why();
    return false;
  }
  STEPControl_Reader reader;
  std::istringstream stream(closure);
  // The stream holds its own copy, so the text is given back before the parse needs memory.
  // Swapping with an empty string frees the buffer, where clear() would usually keep it.
  std::string().swap(closure);
  if (reader.ReadStream("parts", stream) != IFSelect_RetDone) {
    *why = "Open CASCADE cannot read the parts' closure";
    return false;
  }
  // Tested before anything is transferred, since a successful ReadStream does not mean that every
  // entity was understood.
  if (AnyFailedEntity(reader)) {
    *why = "an entity of a part that Open CASCADE does not read";
    return false;
  }
  VORStepProductTables read;
  std::vector<TopoDS_Shape> shapes;
  std::vector<int> definitions;
  std::string partWhy;
  if (VORStepStructureReader::ReadStructure(reader, &read, &shapes, &partWhy, progress, insideParts,
                                            &definitions) != VORStepStructureReader::Read) {
    *why = "the parts' closure: " + partWhy;
    return false;
  }
  // The products, shapes and definitions run in parallel, one entry each per product at the same
  // index. On a failure halfway *out may already hold some parts, so the caller has to drop it.
  for (size_t q = 0; q < read.products.size(); ++q) {
    if (read.products[q].assembly) {
      *why = "the parts' closure holds an assembly";
      return false;
    }
    PartRead part;
    part.definition = definitions[q];
    part.label = read.products[q].label;
    part.colour = read.products[q].colour;
    part.shape = shapes[q];
    out->push_back(std::move(part));
  }
  return true;
}

void Put(std::string* out, const void* data, size_t size) {
  out->append(static_cast<const char*>(data), size);
}
// Writes the value in the machine's own byte order, which will do because the reader is the
// process this one was forked from. Callers name T so that the width written is the one
// Deserialised reads, whatever type the argument has.
template <typename T>
void PutValue(std::string* out, T value) {
  Put(out, &value, sizeof value);
}

// A group's parts as bytes for the process that asked, the colours inside each part by the
// index of their sub-shape.
std::string Serialised(const std::vector<PartRead>& parts, const VORStepShapeColours& inside) {
  // The layout is a 64-bit part count, then for each part its definition, colour, label length and
  // label, colour count and pairs, shape length and shape. Deserialised reads the same order, so
  // the two change together. One part labelled "Bolt" with no shape takes 8 + 4 + 4 + 8 + 4 + 8 +
  // 8 = 44 bytes.
  std::string out;
  PutValue<uint64_t>(&out, parts.size());
  for (const PartRead& part : parts) {
    PutValue<int32_t>(&out, part.definition);
    PutValue<uint32_t>(&out, part.colour);
    PutValue<uint64_t>(&out, part.label.size());
    out += part.label;
    std::vector<std::pair<uint32_t, uint32_t>> colours;
    std::string shape;
    if (!part.shape.IsNull()) {
      TopTools_IndexedMapOfShape map;
      TopExp::MapShapes(part.shape, map);
      // The colours are keyed by TShape address, which means nothing in another process. The
      // position in the map does, as the shape read back is walked in the same order. A TShape
      // that occurs at two locations has two positions, and both carry its colour.
      for (Standard_Integer i = 1; i <= map.Extent(); ++i) {
        auto colour = inside.find(map(i).TShape().get());
        if (colour != inside.end()) colours.emplace_back(static_cast<uint32_t>(i), colour->second);
      }
      std::ostringstream bytes;
      // The two false flags leave out triangulations and normals, so only the exact geometry
      // travels.
      BinTools::Write(part.shape, bytes, Standard_False, Standard_False,
                      BinTools_FormatVersion_CURRENT);
      shape = bytes.str();
    }
    PutValue<uint64_t>(&out, colours.size());
    for (const auto& colour : colours) {
      PutValue<uint32_t>(&out, colour.first);
      PutValue<uint32_t>(&out, colour.second);
    }
    PutValue<uint64_t>(&out, shape.size());
    out += shape;
  }
  return out;
}

// A cursor over bytes that may be cut short: a Get that asks for more than is left gives false and
// does not move. It refers to the text without copying it, so the text must outlive it.
class Bytes {
 public:
  explicit Bytes(const std::string& text) : _text(text) {}
  template <typename T>
  bool Get(T* value) {
    if (_text.size() - _at < sizeof(T)) return false;
    std::memcpy(value, _text.data() + _at, sizeof(T));
    _at += sizeof(T);
    return true;
  }
  bool Get(uint64_t size, std::string* text) {
    // Compared with what is left rather than by adding size to _at, which a huge size would
    // overflow. With 20 bytes and _at 12, a size of 2^64 - 1 is refused because 8 is less.
    if (_text.size() - _at < size) return false;
    text->assign(_text, _at, size);
    _at += size;
    return true;
  }
  bool AtEnd() const { return _at == _text.size(); }

 private:
  const std::string& _text;
  size_t _at = 0;
};

bool Deserialised(const std::string& text, std::vector<PartRead>* parts,
                  VORStepShapeColours* insideParts) {
  Bytes bytes(text);
  uint64_t count = 0;
  // Each part takes at least 32 bytes, so a count above the length of the text cannot be true. The
  // same bound on the colours below keeps a damaged count from asking for a vast allocation in
  // resize.
  if (!bytes.Get(&count) || count > text.size()) return false;
  for (uint64_t p = 0; p < count; ++p) {
    PartRead part;
    uint64_t size = 0, colours = 0;
    int32_t definition = 0;
    if (!bytes.Get(&definition) || !bytes.Get(&part.colour) || !bytes.Get(&size) ||
        !bytes.Get(size, &part.label) || !bytes.Get(&colours) || colours > text.size())
      return false;
    part.definition = definition;
    part.inside.resize(colours);
    for (auto& colour : part.inside)
      if (!bytes.Get(&colour.first) || !bytes.Get(&colour.second)) return false;
    std::string shape;
    if (!bytes.Get(&size) || !bytes.Get(size, &shape)) return false;
    if (!shape.empty()) {
      std::istringstream stream(shape);
      BinTools::Read(part.shape, stream);
      if (part.shape.IsNull()) return false;
      TopTools_IndexedMapOfShape map;
      TopExp::MapShapes(part.shape, map);
      for (const auto& colour : part.inside) {
        // Positions in the map start at 1, and one outside it would make the lookup throw.
        if (colour.first < 1 || colour.first > static_cast<uint32_t>(map.Extent())) return false;
        (*insideParts)[map(static_cast<Standard_Integer>(colour.first)).TShape().get()] =
            colour.second;
      }
    }
    parts->push_back(std::move(part));
  }
  // Bytes left over mean that writer and reader disagree, so they fail the read as a shortage
  // does.
  return bytes.AtEnd();
}

// The groups transferred by processes of their own, forked from this one (Open CASCADE's reader
// keeps its settings and units in globals: one reader a process). A process that fails or dies
// fails them all; *why says how. *forked false: no process could be made (none is left).
bool TransferInProcesses(VORStepIndexedStructure& structure,
                         const std::vector<std::vector<int>>& groups, std::vector<PartRead>* out,
                         VORStepShapeColours* insideParts, VORStepProgress* progress,
                         std::string* why, bool* forked) {
  // A pid of -1 marks a child that was never started, an fd of -1 one with nothing left to read.
  // Both loops below rely on this when starting stopped partway.
  struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string bytes;
  };
  std::vector<Child> children(groups.size());
  bool started = true;
  for (size_t g = 0; g < groups.size() && started; ++g) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      started = false;
      break;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      started = false;
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      // Has the kernel kill the child if the thread that forked it ends, so no transfer runs on
      // for a reader that is gone.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      std::string result;
      // No exception may leave this block, or the child would carry on in its copy of the parent's
      // code. The first byte of the result tells the outcome: 1 before serialised parts, 0 before
      // a message for *why.
      try {
        std::vector<PartRead> parts;
        VORStepShapeColours inside;
        std::string failure;
        if (TransferParts(structure, groups[g], &parts, &inside, nullptr, &failure))
          result = std::string(1, '\1') + Serialised(parts, inside);
        else
          result = std::string(1, '\0') + failure;
      } catch (const Standard_Failure& failure) {
        result = std::string(1, '\0') + "Open CASCADE failed: " + failure.GetMessageString();
      } catch (...) {
        result = std::string(1, '\0') + "out of memory";
      }
      VORStepWriteAll(fds[1], result);
      // Leaves without exit handlers or flushing stdio buffers, which are copies of the parent's
      // and would otherwise take effect twice.
      _exit(0);
    }
    // Closed before the next fork: a later child would inherit this end, and the pipe would not
    // report its end until that child had gone too.
    close(fds[1]);
    children[g].pid = pid;
    children[g].fd = fds[0];
  }
  // Every child's bytes, read as they come, so that none waits on a full pipe.
  size_t open = 0;
  for (const Child& child : children) open += child.fd >= 0;
  size_t finished = 0;
  while (open > 0) {
    std::vector<pollfd> polls;
    for (const Child& child : children)
      if (child.fd >= 0) polls.push_back(pollfd{child.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (Child& child : children) {
      if (child.fd < 0) continue;
      const pollfd* polled = nullptr;
      for (const pollfd& p : polls)
        if (p.fd == child.fd) polled = &p;
      // A child that has closed its end may show only POLLHUP, so that has to lead to a read as
      // well. The read then gives the remaining bytes, or 0 at the end.
      if (!polled || !(polled->revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t got = read(child.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        child.bytes.append(buffer, static_cast<size_t>(got));
        continue;
      }
      // Reached at the end of the pipe or on a read error. Either way the child counts as
      // finished, and whether its bytes are complete is judged after the wait. With 4 children,
      // the third to finish reports 0.75.
      close(child.fd);
      child.fd = -1;
      --open;
      ++finished;
      if (progress) progress->Report(static_cast<double>(finished) / children.size());
    }
  }
  bool read = started;
  for (Child& child : children) {
    // Open only when poll failed. Closing it first keeps a child blocked on a full pipe from
    // holding up the wait below forever.
    if (child.fd >= 0) close(child.fd);
    if (child.pid < 0) continue;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After the first failure, or when not every child could be started, the rest are still waited
    // for so that none stays a zombie, but their bytes are ignored and *why keeps the first
    // reason.
    if (!read) continue;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || child.bytes.empty()) {
      *why = "a process transferring parts ended without its parts";
      read = false;
    } else if (child.bytes[0] != '\1') {
      *why = child.bytes.substr(1);
      read = false;
    } else if (!Deserialised(child.bytes.substr(1), out, insideParts)) {
      *why = "a process transferring parts gave what does not read back";
      read = false;
    }
    // Frees each child's bytes once its parts are rebuilt, instead of holding them all to the end
    // of the loop.
    std::string().swap(child.bytes);
  }
  if (!started && why->empty()) *why = "no process to transfer parts in";
  *forked = started;
  return read;
}

}  // namespace

// Works on bytes already in memory and transfers nothing: it fills the tables and gives one
// closure of all the parts. partDefinitions follows the order of PartProducts, not that of
// tables->products.
VORStepIndexedReader::Result VORStepIndexedReader::ReadStructure(
    const char* data, size_t size, int threads, VORStepProductTables* tables,
    std::vector<int>* partDefinitions, std::string* closure, std::string* why) {
  try {
    VORStepIndexedStructure structure;
    if (!structure.Index(data, size, threads) || !structure.Read(tables) ||
        !structure.Closure(structure.PartProducts(), closure)) {
      *why = structure.Why();
      return NotHandled;
    }
    const std::vector<int> definitions = structure.ProductDefinitions();
    partDefinitions->clear();
    for (int p : structure.PartProducts()) partDefinitions->push_back(definitions[p]);
    return Read;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const Standard_Failure& failure) {
    *why = std::string("Open CASCADE failed: ") + failure.GetMessageString();
  }
  return NotHandled;
}

VORStepIndexedReader::Result VORStepIndexedReader::ReadFile(
    const std::string& path, VORStepProductTables* tables, std::vector<TopoDS_Shape>* shapes,
    VORStepShapeColours* insideParts, std::string* why, VORStepProgress* progress, int processes) {
  STEPControl_Controller::Init();  // the reader's settings, before the first reader is made
  if (TCollection_AsciiString(Interface_Static::CVal("xstep.cascade.unit")) != "MM") {
    *why = "a unit of lengths other than millimetres asked for";
    return NotHandled;
  }
  // Declared ahead of the structure that indexes these bytes, so it is unmapped only after the
  // structure is gone. Forked children inherit the mapping with the rest of the memory.
  MappedFile file(path);
  if (!file.Data()) {
    *why = "the file cannot be mapped";
    return NotHandled;
  }
  if (progress) progress->Phase("reading", 0.0);
  try {
    VORStepIndexedStructure structure;
    if (!structure.Index(file.Data(), file.Size(), Threads())) {
      *why = structure.Why();
      return NotHandled;
    }
    // Asked before the costlier steps, so a file with an unknown type is turned down early.
    if (!KnownTypes(structure.Entities(), why)) return NotHandled;
    if (progress) {
      progress->Report(1.0);
      progress->Phase("checking", 0.0);
    }
    std::function<void(double)> checking;
    if (progress) checking = [progress](double done) { progress->Report(done); };
    if (!structure.Read(tables, checking)) {
      *why = structure.Why();
      return NotHandled;
    }
    if (progress) {
      progress->Report(1.0);
      progress->Phase("transferring", 0.0);
    }
    const std::vector<int> definitions = structure.ProductDefinitions();
    const std::vector<int> parts = structure.PartProducts();
    // One slot for each product, at the product's index. Those that are not parts keep a null
    // shape.
    shapes->assign(tables->products.size(), TopoDS_Shape());
    // Parts in groups, a process each, when there are enough of them to pay for the processes.
    if (processes <= 0)
      processes = static_cast<int>(std::min<size_t>(Threads(), parts.size() / 48));
    // No more groups than parts, so none is empty: 47 parts give 0 above and 1 here, 100 parts
    // give 2 if Threads() allows it. Without parts there are no groups at all, and the branch for
    // a single transfer is taken.
    processes = static_cast<int>(std::min<size_t>(std::max(processes, 1), parts.size()));
    std::vector<PartRead> read;
    bool transferred = true;
    std::vector<std::vector<int>> groups(static_cast<size_t>(processes));
    // Dealt out in turn, so 5 parts in 2 groups fall as first, third, fifth and second, fourth,
    // and group sizes differ by at most one.
    for (size_t i = 0; i < parts.size(); ++i) groups[i % groups.size()].push_back(parts[i]);
    // Parts that share a shape transfer together, as the whole file would.
    if (groups.size() > 1 && !structure.Disjoint(groups)) groups.assign(1, parts);
    if (groups.size() <= 1) {
      transferred = TransferParts(structure, parts, &read, insideParts, progress, why);
    } else {
      bool forked = true;
      // Only a failure to start the processes is made up for here. A child that crashed or refused
      // its parts makes the whole read NotHandled, since the same parts would be transferred again
      // in this process.
      transferred =
          TransferInProcesses(structure, groups, &read, insideParts, progress, why, &forked);
      // No process to be had (a limit on them, say): the parts are transferred here.
      if (!transferred && !forked) {
        read.clear();
        insideParts->clear();
        transferred = TransferParts(structure, parts, &read, insideParts, progress, why);
      }
    }
    if (!transferred) {
      // The keys are addresses of shapes about to be freed, and a later shape at the same address
      // would pick up a wrong colour.
      insideParts->clear();
      return NotHandled;
    }
    // Each part once, its name as the closure's reader read it (a name this reader decoded
    // otherwise leaves the file to the model's reader).
    std::unordered_map<int, size_t> productOf;
    for (int p : parts) productOf[definitions[p]] = static_cast<size_t>(p);
    for (const PartRead& part : read) {
      auto mine = productOf.find(part.definition);
      if (mine == productOf.end() || part.label != tables->products[mine->second].label) {
        *why = "the parts' closure reads other products";
        insideParts->clear();
        return NotHandled;
      }
      (*shapes)[mine->second] = part.shape;
      tables->products[mine->second].colour = part.colour;
      // Erasing makes the match one to one: a second part with the same definition finds no entry
      // and fails the read, and whatever remains after the loop is a part that never came back.
      productOf.erase(mine);
    }
    if (!productOf.empty()) {
      *why = "a part the closure's reader does not read";
      insideParts->clear();
      return NotHandled;
    }
    if (progress) progress->Phase("building", 1.0);
    return Read;
  } catch (const std::bad_alloc&) {
    *why = "out of memory";
  } catch (const Standard_Failure& failure) {
    *why = std::string("Open CASCADE failed: ") + failure.GetMessageString();
  }
  // Reached only from the handlers above. Shapes may be partly filled by then, so both outputs are
  // emptied.
  insideParts->clear();
  shapes->clear();
  return NotHandled;
}
