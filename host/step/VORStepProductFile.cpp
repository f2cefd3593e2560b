/*
 * Stores imported product tables in one binary file and gives them back only while the file still
 * fits what is asked for. The file is a fixed header with the format, importer version and key,
 * then the tables, then a 16-byte checksum of everything before it. Verify and Read share the same
 * loading and checking, after which Read alone parses the tables. Writing and parsing must name
 * the same fields in the same order, so a change of layout needs a new FormatVersion for existing
 * files to be refused.
 */
#include "VORStepProductFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "VORStepContentHash.h"
#include "VORStepImporterVersion.h"

namespace {

const char kMagic[8] = {'V', 'O', 'R', 'P', 'R', 'O', 'D', '\n'};

// Gathers the file in memory, numbers in the machine's own byte order and without padding between
// fields. Input reads the same forms back.
class Output {
 public:
  void U32(uint32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  void I32(int32_t v) { Raw(&v, 4); }
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Raw(s.data(), s.size());
  }
  // Elements are copied as they lie in memory, so T must be plain data without pointers, and its
  // layout is part of the file format.
  template <typename T>
  void Array(const std::vector<T>& values) {
    U64(values.size());
    Raw(values.data(), values.size() * sizeof(T));
  }
  void Raw(const void* data, size_t size) {
    // An empty vector may give a null pointer, which is not passed on.
    if (size) bytes.append(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

// A cursor over bytes it does not own. Each read checks what is left before moving, so _at never
// passes _size and Left() cannot wrap around.
class Input {
 public:
  Input(const char* data, size_t size) : _data(data), _size(size) {}
  bool U32(uint32_t* v) { return Raw(v, 4); }
  bool U64(uint64_t* v) { return Raw(v, 8); }
  bool F64(double* v) { return Raw(v, 8); }
  bool I32(int32_t* v) { return Raw(v, 4); }
  bool Text(std::string* s) {
    uint32_t size = 0;
    // The length is compared with the remaining bytes before anything is allocated, so a damaged
    // one cannot ask for gigabytes.
    if (!U32(&size) || size > Left()) return false;
    s->assign(_data + _at, size);
    _at += size;
    return true;
  }
  template <typename T>
  bool Array(std::vector<T>* values) {
    uint64_t count = 0;
    // Dividing what is left, instead of multiplying the count, keeps a huge count from overflowing
    // past the check.
    if (!U64(&count) || count > Left() / sizeof(T)) return false;
    values->resize(static_cast<size_t>(count));
    return Raw(values->data(), static_cast<size_t>(count) * sizeof(T));
  }
  // A count of items each at least minimum bytes long: refused when the bytes cannot hold it.
  bool Count(uint64_t* count, size_t minimum) { return U64(count) && *count <= Left() / minimum; }
  bool Raw(void* out, size_t size) {
    if (size > Left()) return false;
    if (size) std::memcpy(out, _data + _at, size);
    _at += size;
    return true;
  }
  size_t Left() const { return _size - _at; }

 private:
  const char* _data;
  size_t _size;
  size_t _at = 0;
};

// A file opened for reading when it is a regular one; opening does not block on a pipe, and a
// pipe, a device or a folder is refused. -1 with *error saying why.
int OpenRegular(const std::string& path, struct stat* status, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  // Asks the open descriptor and not the path, so the file examined is the one that will be read,
  // even if the path is replaced meanwhile.
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    *error = "not a regular file";
    close(fd);
    return -1;
  }
  return fd;
}

// Writes exactly kHeaderSize bytes. LoadChecked builds the same bytes again to compare them, so
// the deflection must match bit for bit, not nearly.
void WriteKey(Output* out, const VORStepProductFile::Key& key) {
  out->Raw(kMagic, sizeof kMagic);
  out->U32(VORStepProductFile::FormatVersion);
  out->U32(VORStepImporterVersion);
  out->U64(key.hash[0]);
  out->U64(key.hash[1]);
  out->U64(key.size);
  out->F64(key.deflection);
}

}  // namespace

// Fills the key's hash and size from the file's content; its deflection is the caller's to set.
bool VORStepProductFile::HashFile(const std::string& path, Key* key, std::string* error) {
  struct stat status;
  const int fd = OpenRegular(path, &status, error);
  if (fd < 0) return false;
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  // With no buffer given, the content is only hashed, here over its full size.
  const bool read = VORStepContentHash::ReadFile(fd, size, nullptr, size, key->hash, error);
  close(fd);
  if (read) key->size = size;
  return read;
}

// Builds the whole file in memory, writes it under a temporary name and renames it, so that path
// shows either what was there before or the complete new file, and a failed write leaves the
// former in place.
bool VORStepProductFile::Write(const std::string& path, const Key& key,
                               const VORStepProductTables& tables, std::string* error) {
  Output out;
  WriteKey(&out, key);
  // Stored in addition to the key's, because ParseTables sees only what follows the header.
  out.F64(tables.deflection);
  out.U64(tables.products.size());
  for (const VORStepProductTables::Product& p : tables.products) {
    out.Text(p.label);
    out.I32(p.assembly);
    out.I32(p.shape);
    out.U32(p.colour);
    out.Array(p.occurrences);
  }
  out.U64(tables.occurrences.size());
  for (const VORStepProductTables::Occurrence& o : tables.occurrences) {
    out.Text(o.label);
    out.I32(o.parent);
    out.I32(o.product);
    out.Raw(o.matrix, sizeof o.matrix);
  }
  out.Array(tables.roots);
  out.U64(tables.shapes.size());
  for (const VORStepProductTables::Mesh& m : tables.shapes) {
    out.Array(m.positions);
    out.Array(m.normals);
    out.Array(m.indices);
    out.Raw(m.box, sizeof m.box);
    out.Array(m.runs);
  }
  out.U64(tables.warnings.size());
  for (const std::string& w : tables.warnings) out.Text(w);
  uint64_t checksum[2];
  // Taken before the checksum itself is appended, so it covers the header and tables; LoadChecked
  // leaves out the last 16 bytes to match.
  VORStepContentHash::OfBytes(out.bytes.data(), out.bytes.size(), checksum);
  out.U64(checksum[0]);
  out.U64(checksum[1]);

  // Next to the target, as rename does not work across file systems; the process number keeps two
  // importing processes out of each other's file.
  const std::string temporary = path + ".part-" + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < out.bytes.size()) {
    const ssize_t put = write(fd, out.bytes.data() + written, out.bytes.size() - written);
    // A signal before any byte was written is no failure. A short write is none either: the loop
    // goes on from where it stopped.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = path + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    written += static_cast<size_t>(put);
  }
  // close may be the first to report a failed write, so the rename happens only after it succeeds.
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// Magic, two versions, two hash words with the size, and the deflection: 8 + 4 + 4 + 24 + 8 = 48,
// which must equal what WriteKey puts out.
const size_t kHeaderSize = 8 + 4 + 4 + 8 * 3 + 8;

// A file's bytes, not set to anything before they are read.
struct Bytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

// The file's bytes once its header and checksum hold: the magic, this format and importer
// version, and the key when one is given. The checksum is taken while the bytes come in.
bool LoadChecked(const std::string& path, const VORStepProductFile::Key* key, Bytes* bytes,
                 std::string* error) {
  struct stat status;
  const int fd = OpenRegular(path, &status, error);
  if (fd < 0) return false;
  const size_t size = static_cast<size_t>(status.st_size);
  // At least 64 bytes, header and checksum, so that size - 16 and the fixed offsets below stay
  // within the buffer.
  if (size < kHeaderSize + 16) {
    close(fd);
    *error = "not a product file";
    return false;
  }
  bytes->data.reset(new (std::nothrow) char[size]);
  if (!bytes->data) {
    close(fd);
    *error = "too large for the memory there is";
    return false;
  }
  bytes->size = size;
  uint64_t checksum[2];
  // Reads all the bytes into the buffer but hashes only those before the stored checksum.
  const bool read = VORStepContentHash::ReadFile(
      fd, size, reinterpret_cast<unsigned char*>(bytes->data.get()), size - 16, checksum, error);
  close(fd);
  if (!read) return false;
  const char* data = bytes->data.get();
  if (std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    *error = "not a product file";
    return false;
  }
  uint32_t versions[2];
  std::memcpy(versions, data + 8, sizeof versions);
  // Looked at before the key and the checksum, so a file of another version is reported as that
  // and not as made from other content.
  if (versions[0] != VORStepProductFile::FormatVersion || versions[1] != VORStepImporterVersion) {
    *error = "made by another importer version";
    return false;
  }
  if (key) {
    Output expected;
    WriteKey(&expected, *key);
    if (std::memcmp(data, expected.bytes.data(), expected.bytes.size()) != 0) {
      *error = "made from other content";
      return false;
    }
  }
  uint64_t stored[2];
  std::memcpy(stored, data + size - 16, 16);
  if (stored[0] != checksum[0] || stored[1] != checksum[1]) {
    *error = "damaged (its checksum does not match)";
    return false;
  }
  return true;
}

}  // namespace

// Reads and hashes the whole file but leaves the tables unparsed.
bool VORStepProductFile::Verify(const std::string& path, const Key& key, std::string* error) {
  Bytes bytes;
  return LoadChecked(path, &key, &bytes, error);
}

// Without a key, a file made from any content is accepted if its versions and checksum hold. On
// failure the tables are left empty.
bool VORStepProductFile::Read(const std::string& path, const Key* key, VORStepProductTables* tables,
                              std::string* error) {
  *tables = VORStepProductTables();
  Bytes bytes;
  if (!LoadChecked(path, key, &bytes, error)) return false;
  // Cuts off the 48 bytes in front and 16 behind: a file of 100 bytes leaves 36 for the tables.
  return ParseTables(bytes.data.get() + kHeaderSize, bytes.size - kHeaderSize - 16, tables, error);
}

// Once a read fails, ok stays false and the remaining steps are skipped, so one test at the end
// covers them all and empties the tables again.
bool VORStepProductFile::ParseTables(const char* data, size_t size, VORStepProductTables* tables,
                                     std::string* error) {
  *tables = VORStepProductTables();
  Input in(data, size);
  bool ok = in.F64(&tables->deflection);
  uint64_t count = 0;
  // The least a product takes: a label's length (4), three numbers (12) and the count of its
  // occurrences (8). It bounds the resize by the bytes really there.
  ok = ok && in.Count(&count, 4 + 12 + 8);
  if (ok) tables->products.resize(static_cast<size_t>(count));
  for (size_t i = 0; ok && i < tables->products.size(); ++i) {
    VORStepProductTables::Product& p = tables->products[i];
    int32_t assembly = 0, shape = 0;
    ok = in.Text(&p.label) && in.I32(&assembly) && in.I32(&shape) && in.U32(&p.colour) &&
         in.Array(&p.occurrences);
    p.assembly = assembly;
    p.shape = shape;
  }
  // A label's length, two numbers and a matrix of 12 doubles: 108 bytes at least.
  ok = ok && in.Count(&count, 4 + 8 + 12 * 8);
  if (ok) tables->occurrences.resize(static_cast<size_t>(count));
  for (size_t i = 0; ok && i < tables->occurrences.size(); ++i) {
    VORStepProductTables::Occurrence& o = tables->occurrences[i];
    int32_t parent = 0, product = 0;
    ok = in.Text(&o.label) && in.I32(&parent) && in.I32(&product) &&
         in.Raw(o.matrix, sizeof o.matrix);
    o.parent = parent;
    o.product = product;
  }
  ok = ok && in.Array(&tables->roots);
  // Four array counts and the 24 bytes of the box: 56 at least for a mesh without content.
  ok = ok && in.Count(&count, 4 * 8 + 24);
  if (ok) tables->shapes.resize(static_cast<size_t>(count));
  for (size_t i = 0; ok && i < tables->shapes.size(); ++i) {
    VORStepProductTables::Mesh& m = tables->shapes[i];
    ok = in.Array(&m.positions) && in.Array(&m.normals) && in.Array(&m.indices) &&
         in.Raw(m.box, sizeof m.box) && in.Array(&m.runs);
    // The runs of colours cover the indices, whole triangles each, or are none.
    uint64_t covered = 0;
    // For 12 indices, runs of 6 and 6 pass; 6 and 3 leave three uncovered and fail below, and 6
    // and 9 fail here on exceeding 12.
    for (const VORStepProductTables::Mesh::Run& run : m.runs)
      ok = ok && run.indices % 3 == 0 && (covered += run.indices) <= m.indices.size();
    ok = ok && (m.runs.empty() || covered == m.indices.size());
  }
  ok = ok && in.Count(&count, 4);
  if (ok) tables->warnings.resize(static_cast<size_t>(count));
  for (size_t i = 0; ok && i < tables->warnings.size(); ++i) ok = in.Text(&tables->warnings[i]);
  // Bytes left over are as wrong as bytes missing: the tables must use up exactly what they were
  // given.
  if (!ok || in.Left() != 0) {
    *tables = VORStepProductTables();
    *error = "damaged (its tables do not fit its length)";
    return false;
  }
  return true;
}
