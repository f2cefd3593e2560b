// Fuzzes the project's reading of STEP exchange files up to Open CASCADE: any bytes are indexed
// or refused, every entity's parameters parse or are refused with values that stay inside
// their text, and an index that holds a product structure gives one whose rows index each
// other, with a closure file of its parts that indexes again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "VORStepEntityIndex.h"
#include "VORStepIndexedStructure.h"
#include "VORStepParameters.h"

namespace {

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  VORStepEntityIndex index;
  std::string error;
  if (!index.Build(text, size, 2, &error)) {
    Expect(!error.empty(), "a refusal says why");
    return 0;
  }
  std::vector<VORStepParameters::Value> values;
  for (const VORStepEntityIndex::Entity& entity : index.Entities()) {
    Expect(entity.begin + entity.length <= size, "an entity inside the bytes");
    Expect(index.Find(entity.number) == &entity, "an entity found by its number");
    const char* why = nullptr;
    if (!VORStepParameters::Parse(index.Parameters(entity), &values, &why)) continue;
    for (size_t i = 0; i < values.size(); ++i) {
      Expect(values[i].end > i && values[i].end <= values.size(), "a value's items after it");
      std::string decoded;
      if (values[i].kind == VORStepParameters::String)
        VORStepParameters::Decode(values[i].text, &decoded);
    }
  }
  VORStepIndexedStructure structure;
  if (!structure.Index(text, size, 1)) return 0;
  VORStepProductTables tables;
  if (!structure.Read(&tables)) return 0;
  for (const VORStepProductTables::Occurrence& occurrence : tables.occurrences) {
    Expect(occurrence.parent >= 0 && occurrence.parent < static_cast<int>(tables.products.size()),
           "an occurrence's parent");
    Expect(occurrence.product >= 0 && occurrence.product < static_cast<int>(tables.products.size()),
           "an occurrence's product");
  }
  for (int root : tables.roots)
    Expect(root >= 0 && root < static_cast<int>(tables.products.size()), "a root");
  std::string closure;
  if (!structure.Closure(structure.PartProducts(), &closure) || closure.empty()) return 0;
  VORStepEntityIndex again;
  Expect(again.Build(closure.data(), closure.size(), 1, &error), "a closure file indexes");
  return 0;
}
