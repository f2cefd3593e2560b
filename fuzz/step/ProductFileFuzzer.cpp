// Fuzzes the tables of a product file (what the import worker hands over and the cache keeps): any
// bytes are refused or give tables that the model checks, and checked tables build a model whose
// rows, paths and glTF come out without a fault. The header and checksum are left out: the
// fuzzer could never forge the checksum, and a damaged file reaches these tables only once they
// hold.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "VORHost.h"
#include "VORPathElement.h"
#include "VORStepGlbWriter.h"
#include "VORStepModel.h"
#include "VORStepProductFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VORStepProductTables tables;
  std::string error;
  if (!VORStepProductFile::ParseTables(reinterpret_cast<const char*>(data), size, &tables, &error))
    return 0;
  if (!VORStepModel::Check(tables, &error)) return 0;
  {
    VORStepModel model;
    model.name = "F";
    if (!model.Build(std::move(tables))) return 0;
    long rows = 0;
    model.Visit([&](const VORStepModel::Walk& walk) {
      VORPathElement* path = model.MakePath(walk);
      if (path) path->Release();
      const VORStepImport::Row row = model.RowOf(walk);
      VORStepModel::Walk again;
      const std::string rest = row.pathName.substr(row.pathName.find(':') + 1);
      if (!model.Resolve(rest, &again)) {
        fprintf(stderr, "unresolved: %s\n", row.pathName.c_str());
        __builtin_trap();  // every row's name leads back to it
      }
      return ++rows < 200;
    });
    std::string glb;
    if (model.counts.pickPaths <= 1000) VORStepGlbWriter::Write(model, &glb, &error);
  }
  VORHost::Reset();
  return 0;
}
