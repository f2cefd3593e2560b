/*
 * Reads the product structure of a STEP file (products, occurrences, names, placement matrices)
 * straight from an entity index, and writes chosen parts out as STEP texts of their own. Index
 * comes first; Read then runs its steps in a fixed order, each one using the tables the steps
 * before it filled, from definitions and usages through shapes to the walk and the matrices. A
 * form the steps do not handle ends the run through Leave, which keeps the reason and returns
 * false. Closure and Disjoint build on the products that Read made and share one flag per entity,
 * _inClosure, indexed by the entity's position in the index.
 */
#include "VORStepIndexedStructure.h"

#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <system_error>
#include <thread>
#include <utility>

#include "VORStepPlaceholderName.h"

namespace {

using Values = std::vector<VORStepParameters::Value>;

// Types that make a product other than what the index reads (documents, other usages, aspects,
// mapped geometry, other files): any of them in the file leaves it to the model's reader.
bool Unhandled(const std::string& type) {
  // Fragments, looked for anywhere in a type's name: "DATUM" refuses DATUM_FEATURE too, and
  // "DOCUMENT" refuses APPLIED_DOCUMENT_REFERENCE. A fragment added here must be checked against
  // the types the index reads itself, which would be refused along with the rest.
  static const char* const kinds[] = {"DOCUMENT",
                                      "EXTERNAL",
                                      "SHAPE_ASPECT",
                                      "USAGE_OCCURRENCE",
                                      "ASSEMBLY_COMPONENT_USAGE",
                                      "MAPPED_ITEM",
                                      "REPRESENTATION_MAP",
                                      "DATUM",
                                      "OVER_RIDING_STYLED_ITEM",
                                      "TOLERANCE",
                                      "DIMENSIONAL_LOCATION",
                                      "DIMENSIONAL_SIZE",
                                      "MAKE_FROM_USAGE_OPTION",
                                      "PRODUCT_DEFINITION_WITH",
                                      "PRODUCT_DEFINITION_USAGE",
                                      "PRODUCT_DEFINITION_RELATIONSHIP",
                                      "SHAPE_REPRESENTATION_WITH_PARAMETERS",
                                      "PRODUCT_DEFINITION_OCCURRENCE",
                                      "PRODUCT_DEFINITION_SPECIFIED_OCCURRENCE",
                                      "CONTEXT_DEPENDENT",
                                      "CONFIGURATION"};
  for (const char* kind : kinds)
    if (type.find(kind) != std::string::npos) {
      // These three names contain a refused fragment ("USAGE_OCCURRENCE" or "CONTEXT_DEPENDENT")
      // but must pass: the first two are read by IndexProducts and IndexShapes. They are compared
      // whole, so a longer name that contains one of them is still refused.
      if (type == "NEXT_ASSEMBLY_USAGE_OCCURRENCE") return false;
      if (type == "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION") return false;
      if (type == "CONTEXT_DEPENDENT_UNIT") return false;
      return true;
    }
  return false;
}

// A unit of lengths of exactly ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) ), its parts
// in any order: the millimetre that placements read in as they are written.
bool Millimetres(std::string_view unit) {
  std::vector<std::pair<std::string_view, std::string_view>> parts;
  const char* why = nullptr;
  // With exactly three parts and three flags to set, a repeated part leaves another flag false:
  // two LENGTH_UNIT and one SI_UNIT fail on named.
  if (!VORStepParameters::Parts(unit, &parts, &why) || parts.size() != 3) return false;
  bool length = false, named = false, millimetre = false;
  for (const auto& part : parts) {
    // Only outer blanks are trimmed, the rest is compared as text. Parameters that arrive as
    // ".MILLI., .METRE." with an inner space therefore count as no millimetres, and the file is
    // declined rather than read in a wrong unit.
    std::string_view inside = part.second;
    while (!inside.empty() && inside.front() == ' ') inside.remove_prefix(1);
    while (!inside.empty() && inside.back() == ' ') inside.remove_suffix(1);
    if (part.first == "LENGTH_UNIT")
      length = inside.empty();
    else if (part.first == "NAMED_UNIT")
      named = inside == "*";
    else if (part.first == "SI_UNIT")
      millimetre = inside == ".MILLI.,.METRE.";
  }
  return length && named && millimetre;
}

// Trailing white space and controls do not make a name (TCollection_AsciiString::UsefullLength).
bool Usable(const std::string& text) {
  // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would be negative
  // there, compare below the blank, and make such a name look empty.
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return true;
  return false;
}

}  // namespace

// Keeps the reason and returns false, so that a failing step can end with a single return
// statement. The latest call wins: ResolveUsage replaces the reason Parsed gave with one of its
// own.
bool VORStepIndexedStructure::Leave(const std::string& why) {
  _why = why;
  return false;
}

std::string VORStepIndexedStructure::Named(uint32_t number) const {
  return "#" + std::to_string(number);
}

// The entity #number's parameters parsed, its type checked; false with Why().
bool VORStepIndexedStructure::Parsed(uint64_t number, int type, Values* values,
                                     const VORStepEntityIndex::Entity** found) {
  // The number is taken in 64 bits and the type as an int because a negative type stands for "any
  // type", which most callers pass when they took the entity from a list of one type already.
  const VORStepEntityIndex::Entity* entity = _index.Find(number);
  if (!entity) return Leave("a reference to #" + std::to_string(number) + ", which is not there");
  if (type >= 0 && static_cast<int>(entity->type) != type)
    return Leave("#" + std::to_string(number) + " of another type than " + _index.Types()[type]);
  const char* why = nullptr;
  // The values of an earlier parse are replaced, so whatever is still needed from them (a number,
  // a pointer from Field) has to be copied out before the same vector is used again.
  if (!VORStepParameters::Parse(_index.Parameters(*entity), values, &why))
    return Leave(std::string(why) + " in #" + std::to_string(entity->number));
  if (found) *found = entity;
  return true;
}

// A top-level parameter: values[0] is the list of them.
const VORStepParameters::Value* VORStepIndexedStructure::Field(const Values& values, uint32_t n) {
  // Values lie flat, each list directly before its members, and end is the position just after a
  // value with all it contains. For 'a',(#1,#2),#3 the positions are 0 the whole, 1 'a', 2 the
  // inner list, 3 and 4 its members, 5 the last reference; n = 2 steps from 1 to 2 to 5. Adding n
  // to the position would land inside the inner list.
  if (values.empty() || n >= values[0].count) return nullptr;
  uint32_t at = 1;
  for (uint32_t i = 0; i < n; ++i) at = values[at].end;
  return &values[at];
}

// Reads parameter n as an entity number. An absent parameter, a $ or another kind gives false and
// leaves *number as it was, which is why callers start it at 0 and test the result.
bool VORStepIndexedStructure::Reference(const Values& values, uint32_t n, uint32_t* number) {
  const VORStepParameters::Value* value = Field(values, n);
  if (!value || value->kind != VORStepParameters::Reference) return false;
  *number = static_cast<uint32_t>(value->integer);
  return true;
}

// A string parameter decoded; $ is none (*present false). False for what does not decode.
bool VORStepIndexedStructure::Text(const Values& values, uint32_t n, std::string* text,
                                   bool* present) {
  // The result and *present answer different questions: $ gives true with an empty text and
  // *present false, while '' gives *present true. A missing parameter or a kind such as * is
  // false, and callers decline the file then. present may be null when the difference does not
  // matter.
  const VORStepParameters::Value* value = Field(values, n);
  text->clear();
  if (present) *present = false;
  if (!value) return false;
  if (value->kind == VORStepParameters::Null) return true;
  if (value->kind != VORStepParameters::String) return false;
  if (present) *present = true;
  return VORStepParameters::Decode(value->text, text);
}

int VORStepIndexedStructure::Type(const char* name) const {
  return _index.TypeOf(name);
}

// Refuses the file early if it holds anything outside the index's reach, and collects the
// placement relationships on the way. It has to run before IndexShapes, which looks those
// relationships up by number.
bool VORStepIndexedStructure::CheckTypes() {
  for (const std::string& type : _index.Types())
    if (!type.empty() && Unhandled(type)) return Leave("an entity of type " + type);
  // Complex instances: the parts of each, the kinds named above refused in them too; the
  // placements' relationships kept.
  std::vector<std::pair<std::string_view, std::string_view>> parts;
  // A complex instance, #5=(A() B() C()), has no single type name, so the list of types above does
  // not show what it holds and its parts have to be split one by one.
  for (uint32_t position : _index.OfType(VORStepEntityIndex::kComplex)) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    const char* why = nullptr;
    if (!VORStepParameters::Parts(_index.Parameters(entity), &parts, &why))
      return Leave(std::string(why) + " in " + Named(entity.number));
    bool relationship = false, withTransformation = false, shapeRelationship = false;
    for (const auto& part : parts) {
      const std::string name(part.first);
      if (Unhandled(name)) return Leave("an entity of type " + name);
      // The later steps find these kinds through OfType with the plain type name. One written as a
      // complex instance would be passed over there and its product silently lost, so the file is
      // declined instead.
      if (name == "PRODUCT_DEFINITION" || name == "PRODUCT" || name == "PRODUCT_DEFINITION_SHAPE" ||
          name == "SHAPE_DEFINITION_REPRESENTATION" || name == "NEXT_ASSEMBLY_USAGE_OCCURRENCE")
        return Leave("a complex instance of " + name);
      relationship |= name == "REPRESENTATION_RELATIONSHIP";
      withTransformation |= name == "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION";
      shapeRelationship |= name == "SHAPE_REPRESENTATION_RELATIONSHIP";
    }
    // Units and contexts are complex instances as well; with neither part of a relationship they
    // are no concern of this step.
    if (!relationship && !withTransformation) continue;
    // Three parts with all three flags set means each part is there exactly once, which the choice
    // of part below relies on.
    if (!(relationship && withTransformation && shapeRelationship && parts.size() == 3))
      return Leave("a representation relationship of another kind in " + Named(entity.number));
    Relationship placed;
    placed.number = entity.number;
    Values values;
    const char* parsed = nullptr;
    // The parts may stand in any order. One of the three is known to be the wanted one, so when
    // the first two are not, the third needs no test of its name.
    if (!VORStepParameters::Parse(parts[0].first == "REPRESENTATION_RELATIONSHIP" ? parts[0].second
                                  : parts[1].first == "REPRESENTATION_RELATIONSHIP"
                                      ? parts[1].second
                                      : parts[2].second,
                                  &values, &parsed))
      return Leave(std::string(parsed) + " in " + Named(entity.number));
    // REPRESENTATION_RELATIONSHIP gives its name and description first, then the two
    // representations, hence 2 and 3. Which of them belongs to the placed product is settled in
    // ResolveUsage.
    if (!Reference(values, 2, &placed.rep1) || !Reference(values, 3, &placed.rep2))
      return Leave("a relationship without two representations in " + Named(entity.number));
    for (const auto& part : parts)
      if (part.first == "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION") {
        // values is used again here; rep1 and rep2 have been copied into placed already.
        if (!VORStepParameters::Parse(part.second, &values, &parsed))
          return Leave(std::string(parsed) + " in " + Named(entity.number));
        // This checks only that the transformation is a reference. ResolveUsage checks that it
        // leads to an ITEM_DEFINED_TRANSFORMATION.
        if (!Reference(values, 0, &placed.transformation))
          return Leave("a placement by a transformation operator in " + Named(entity.number));
      }
    // Kept under the entity's number, because that is how a placement refers to it. IndexShapes
    // counts its uses and accepts exactly one.
    _relationships[entity.number] = placed;
  }
  // Plain relationships join representations into one (hybrid models): left to the model's
  // reader for assemblies, followed into a part's closure.
  if (!_index.OfType(Type("REPRESENTATION_RELATIONSHIP")).empty())
    return Leave("a relationship of representations that are no shapes");
  return true;
}

// Fills _definitions and _usages with their labels and turns entity numbers into positions in
// those vectors. All definitions are read before the first usage, because a usage may stand in the
// file ahead of the products it joins and needs both in _definitionIndex.
bool VORStepIndexedStructure::IndexProducts() {
  Values values;
  const int product = Type("PRODUCT");
  for (uint32_t position : _index.OfType(Type("PRODUCT_DEFINITION"))) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    Definition definition;
    definition.number = entity.number;
    uint32_t formation = 0, productNumber = 0;
    // The way to a product's name takes two steps: PRODUCT_DEFINITION refers to its formation as
    // the third parameter, and the formation to its PRODUCT as the third again.
    if (!Reference(values, 2, &formation))
      return Leave("a product definition without its formation in " + Named(entity.number));
    const VORStepEntityIndex::Entity* found = _index.Find(formation);
    const std::string formationType = found ? _index.Types()[found->type] : std::string();
    // Both types accepted here keep the product in the same place; the second only adds a
    // parameter after it.
    if (formationType != "PRODUCT_DEFINITION_FORMATION" &&
        formationType != "PRODUCT_DEFINITION_FORMATION_WITH_SPECIFIED_SOURCE")
      return Leave("a product definition of an unknown formation in " + Named(entity.number));
    if (!Parsed(formation, -1, &values)) return false;
    if (!Reference(values, 2, &productNumber))
      return Leave("a formation without its product in " + Named(formation));
    if (!Parsed(productNumber, product, &values)) return false;
    std::string id, name;
    bool named = false;
    // Both texts must decode even though only one becomes the label, so a file with a doubtful
    // identifier is declined although the name would have served.
    if (!Text(values, 0, &id, nullptr) || !Text(values, 1, &name, &named))
      return Leave("a product's name that does not decode with certainty in " +
                   Named(productNumber));
    // STEPCAFControl_Reader::ReadNames: the product's name, else its identifier.
    definition.label = named && Usable(name) ? name : id;
    // The size before push_back is the position the definition is about to take. Usages, shapes
    // and the walk refer to definitions by this position and not by entity number.
    _definitionIndex[entity.number] = static_cast<int>(_definitions.size());
    _definitions.push_back(std::move(definition));
  }
  // With no definition there would be no root and no table to fill, so the file is left here
  // rather than read as empty.
  if (_definitions.empty()) return Leave("no product definition");
  const int nauo = Type("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  for (uint32_t position : _index.OfType(nauo)) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    Usage usage;
    usage.number = entity.number;
    std::string id, name, description;
    bool hasId = false, named = false, described = false;
    // The identifier, name and description are the first three parameters; the flags tell a $ from
    // an empty string, which the label's fallbacks below need.
    if (!Text(values, 0, &id, &hasId) || !Text(values, 1, &name, &named) ||
        !Text(values, 2, &description, &described))
      return Leave("a usage's name that does not decode with certainty in " + Named(entity.number));
    // As ScanUsages: a usage without a name of its own is named by its identifier.
    if (hasId && (!named || name.empty())) _namelessIds.insert(id);
    // ReadNames: the usage's description, else its name, else its identifier.
    usage.label = described && Usable(description) ? description
                  : named && Usable(name)          ? name
                                                   : id;
    // Parameter 3 is the assembly and 4 the component placed in it. Exchanging them would turn the
    // whole tree upside down without any error here.
    uint32_t parent = 0, child = 0;
    if (!Reference(values, 3, &parent) || !Reference(values, 4, &child))
      return Leave("a usage without its products in " + Named(entity.number));
    auto parentAt = _definitionIndex.find(parent);
    auto childAt = _definitionIndex.find(child);
    if (parentAt == _definitionIndex.end() || childAt == _definitionIndex.end())
      return Leave("a usage without its products");
    usage.parent = parentAt->second;
    usage.child = childAt->second;
    // Appending in the order of the loop gives each assembly its usages in the order the index
    // lists them, and Walk makes the occurrences in that order. An assembly that uses the same
    // child twice gets two entries.
    _definitions[usage.parent].usages.push_back(static_cast<int>(_usages.size()));
    _usageIndex[entity.number] = static_cast<int>(_usages.size());
    _usages.push_back(std::move(usage));
  }
  return true;
}

// Links shapes to products and placements to usages. The loops depend on each other: product
// definition shapes must be known before shape definitions and placements, which refer to a
// product or a usage only by way of such a shape.
bool VORStepIndexedStructure::IndexShapes() {
  Values values;
  // Product definition shapes: of a definition, or of a usage.
  for (uint32_t position : _index.OfType(Type("PRODUCT_DEFINITION_SHAPE"))) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    uint32_t of = 0;
    // A shape of nothing readable is passed over here; should something refer to it later, the
    // lookups below do not find it.
    if (!Reference(values, 2, &of)) continue;
    auto usage = _usageIndex.find(of);
    // Entity numbers are unique, so a shape belongs to a usage or to a definition but not to both,
    // and the order of the two lookups does not matter.
    if (usage != _usageIndex.end()) {
      Usage& shaped = _usages[usage->second];
      // The count is what ResolveUsage checks: with two shapes the field holds only the last one,
      // and the usage is declined there.
      ++shaped.shapes;
      shaped.shape = entity.number;
      _shapeOfUsage[entity.number] = usage->second;
      continue;
    }
    auto definition = _definitionIndex.find(of);
    if (definition != _definitionIndex.end()) {
      _shapeOfDefinition[entity.number] = definition->second;
      _definitions[definition->second].shapes.push_back(entity.number);
    }
  }
  for (uint32_t position : _index.OfType(Type("SHAPE_DEFINITION_REPRESENTATION"))) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    uint32_t shape = 0, representation = 0;
    if (!Reference(values, 0, &shape) || !Reference(values, 1, &representation))
      return Leave("a shape definition without its ends in " + Named(entity.number));
    // Counted before anything is decided about the shape, so that a representation given to two
    // products shows 2. ResolveUsage takes only those with 1, since otherwise it could not tell
    // whose side of a placement the representation is.
    ++_representationUses[representation];
    if (_shapeOfUsage.count(shape)) return Leave("a shape given to a usage occurrence");
    auto definition = _shapeOfDefinition.find(shape);
    if (definition == _shapeOfDefinition.end()) {
      // A property's, say: not the product's shape, and the model's reader must be sure of it.
      const VORStepEntityIndex::Entity* found = _index.Find(shape);
      // A PRODUCT_DEFINITION_SHAPE that leads to neither a definition nor a usage is let through,
      // marked with -1. The file stays readable as long as no placement uses that representation.
      if (!found || _index.Types()[found->type] != "PRODUCT_DEFINITION_SHAPE")
        return Leave("a shape definition of something other than a product in " +
                     Named(entity.number));
      _representationDefinition[representation] = -1;
      continue;
    }
    // For a representation used more than once the last definition stays here; the use count above
    // keeps ResolveUsage from relying on it.
    _representationDefinition[representation] = definition->second;
    _definitions[definition->second].representations.push_back(representation);
    _definitions[definition->second].shapeDefinitions.push_back(entity.number);
  }
  for (uint32_t position : _index.OfType(Type("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION"))) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    uint32_t relationship = 0, shape = 0;
    if (!Reference(values, 0, &relationship) || !Reference(values, 1, &shape))
      return Leave("a placement of no usage in " + Named(entity.number));
    auto usage = _shapeOfUsage.find(shape);
    // _shapeOfUsage holds the shapes of usages alone, so a placement that refers to a product's
    // own shape ends here.
    if (usage == _shapeOfUsage.end()) return Leave("a placement of no usage");
    Usage& placed = _usages[usage->second];
    ++placed.placements;
    placed.relationship = relationship;
    // Only the complex relationships that CheckTypes kept carry a transformation. One that is not
    // among them has no matrix to give. The test also keeps the access below from adding an empty
    // entry to the map.
    if (!_relationships.count(relationship)) return Leave("a placement without transformation");
    // The increment yields the old count: 0 passes the first time, 1 declines the second. One
    // relationship therefore places one usage only.
    if (_relationships[relationship].used++) return Leave("a placement used twice");
  }
  // This can be tested only after the last placement was read. A relationship left at 0 joins two
  // representations without placing a product, which nothing later would take into account.
  for (const auto& relationship : _relationships)
    if (!relationship.second.used) return Leave("a relationship of representations not placing");
  // Plain relationships between shapes: what they join.
  for (uint32_t position : _index.OfType(Type("SHAPE_REPRESENTATION_RELATIONSHIP"))) {
    Tick();
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    if (!Parsed(entity.number, -1, &values)) return false;
    uint32_t rep1 = 0, rep2 = 0;
    if (!Reference(values, 2, &rep1) || !Reference(values, 3, &rep2))
      return Leave("a relationship without two representations in " + Named(entity.number));
    // Both ends are noted since either may be the assembly's. CheckAssemblies refuses assemblies
    // found here, while for parts Mark follows the same relationships into the closure.
    _plainRelated.insert(rep1);
    _plainRelated.insert(rep2);
  }
  return true;
}

bool VORStepIndexedStructure::Roots() {
  // As the reader's roots for transfer: the product definitions no usage places, in the file's
  // order (the index's positions follow it).
  std::vector<char> placed(_definitions.size(), 0);
  // With usages A to B and A to C, placed becomes 0, 1, 1 and A alone is a root. If every
  // definition is placed by some usage there is no top at all, which in a finite file means a
  // loop.
  for (const Usage& usage : _usages) placed[usage.child] = 1;
  for (size_t d = 0; d < _definitions.size(); ++d)
    if (!placed[d]) _rootDefinitions.push_back(static_cast<int>(d));
  if (_rootDefinitions.empty()) return Leave("a product that contains itself");
  return true;
}

// As VORStepStructureReader's walk: products after their children, each once; roots in the
// reader's order, occurrences in the order of placement.
bool VORStepIndexedStructure::Walk() {
  // Stands in for a recursive call, so that the depth of an assembly does not use up the call
  // stack. next is the usage to look at, placed the occurrences made so far, kept until the
  // definition gets its product number.
  struct Frame {
    int definition;
    size_t next = 0;
    std::vector<int> placed;
  };
  for (int rootDefinition : _rootDefinitions) {
    if (_definitions[rootDefinition].product >= 0) return Leave("a root placed elsewhere");
    std::vector<Frame> stack;
    // walking is set while a definition is on the stack, and product is at least 0 once it is
    // finished. The two together tell a child still open, a loop, from one that is merely used
    // again.
    _definitions[rootDefinition].walking = 1;
    stack.push_back(Frame{rootDefinition, 0, {}});
    while (!stack.empty()) {
      // push_back below may move the frames, which leaves this reference dangling; that branch
      // therefore goes back to the top of the loop without touching it again.
      Frame& top = stack.back();
      const std::vector<int>& usages = _definitions[top.definition].usages;
      if (top.next < usages.size()) {
        const int u = usages[top.next];
        Definition& child = _definitions[_usages[u].child];
        // next is not advanced when a child is opened, so the same usage comes up again once the
        // child is a product. For A using B twice: B is opened and becomes product 0, then the
        // first usage gives occurrence 0 and the second, finding B finished, occurrence 1, and A
        // becomes product 1.
        if (child.product < 0) {
          if (child.walking) return Leave("a product that contains itself");
          child.walking = 1;
          stack.push_back(Frame{_usages[u].child, 0, {}});
          continue;
        }
        Tick();
        // Resolved here on one thread, with its caches and _why, so that Place finds the ends of
        // each usage ready. A usage that cannot be resolved ends the whole walk.
        if (!ResolveUsage(&_usages[u])) return false;
        top.placed.push_back(static_cast<int>(_occurrences.size()));
        // The parent's product number does not exist yet, hence -1; it is filled in when the
        // parent's frame closes. An occurrence belongs to its parent product and not to a path, so
        // a subassembly placed ten times has its own occurrences recorded once.
        _occurrences.push_back(Occurrence{u, -1, child.product});
        ++top.next;
        continue;
      }
      // A frame closes only after its children have, so a product's number is higher than those of
      // the products it places. Users of the tables can work upwards in one pass.
      const int index = static_cast<int>(_products.size());
      Definition& definition = _definitions[top.definition];
      definition.walking = 0;
      definition.product = index;
      _products.push_back(Product{top.definition, top.placed});
      // The parent is set for the occurrences of this frame alone, while top is still valid; the
      // frame is dropped after that.
      for (int o : top.placed) _occurrences[o].parent = index;
      stack.pop_back();
    }
    _roots.push_back(_definitions[rootDefinition].product);
  }
  // A product no root reaches is placed in a loop (the model's reader says which).
  for (const Definition& definition : _definitions)
    if (definition.product < 0) return Leave("a product that contains itself");
  return true;
}

// The unit of lengths a representation's context gives: only millimetres are read here.
bool VORStepIndexedStructure::CheckContext(uint32_t representation) {
  // The answer is kept per representation. A kept refusal has to call Leave again, as the reason
  // may have been replaced since; on the first refusal ContextInMillimetres has done so itself.
  auto checked = _representationInMillimetres.find(representation);
  if (checked != _representationInMillimetres.end()) {
    if (!checked->second) return Leave("a placement in a representation without millimetres");
    return true;
  }
  const bool millimetres = ContextInMillimetres(representation);
  _representationInMillimetres[representation] = millimetres;
  return millimetres;
}

// Follows a representation to its context and the context to its units, and accepts exactly one
// length unit, the millimetre. The result is kept per context, since the representations of a file
// commonly share a few of them.
bool VORStepIndexedStructure::ContextInMillimetres(uint32_t representation) {
  Values values;
  if (!Parsed(representation, -1, &values)) return false;
  uint32_t context = 0;
  if (!Reference(values, 2, &context))
    return Leave("a representation without its context in " + Named(representation));
  auto known = _contextInMillimetres.find(context);
  if (known != _contextInMillimetres.end()) {
    if (!known->second) return Leave("a placement in a representation without millimetres");
    return true;
  }
  // Starts out as false, so a context that is missing, is no complex instance or does not split
  // into parts counts as not in millimetres.
  bool millimetres = false;
  const VORStepEntityIndex::Entity* entity = _index.Find(context);
  std::vector<std::pair<std::string_view, std::string_view>> parts;
  const char* why = nullptr;
  if (entity && entity->type == VORStepEntityIndex::kComplex &&
      VORStepParameters::Parts(_index.Parameters(*entity), &parts, &why)) {
    // Only the two parts named here may be ignored without a doubt. An unknown part sets other and
    // the context is declined, as it might change how lengths are to be read.
    bool geometric = false, units = false, other = false;
    std::string_view unitList;
    for (const auto& part : parts) {
      if (part.first == "GEOMETRIC_REPRESENTATION_CONTEXT")
        geometric = true;
      else if (part.first == "GLOBAL_UNIT_ASSIGNED_CONTEXT")
        units = true, unitList = part.second;
      else if (part.first != "REPRESENTATION_CONTEXT" &&
               part.first != "GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT")
        other = true;
    }
    int lengths = 0;
    // The part's text is the list in its own parentheses, so values[0] stands for the parameters
    // and values[1] for the list of units. For (#11,#12,#13) that list ends at 5 and the units are
    // at 2, 3 and 4.
    if (geometric && units && !other && VORStepParameters::Parse(unitList, &values, &why) &&
        values.size() > 1 && values[1].kind == VORStepParameters::List) {
      millimetres = true;
      for (uint32_t at = 2; at < values[1].end; at = values[at].end) {
        if (values[at].kind != VORStepParameters::Reference) {
          millimetres = false;
          break;
        }
        const VORStepEntityIndex::Entity* unit =
            _index.Find(static_cast<uint64_t>(values[at].integer));
        if (!unit) {
          millimetres = false;
          break;
        }
        // A unit written as a simple entity is not counted as one of lengths. If the length unit
        // itself is written so, lengths stays 0 and the context is declined.
        if (unit->type != VORStepEntityIndex::kComplex) continue;
        const std::string_view text = _index.Parameters(*unit);
        // The search only picks out the candidates, such as plane angle units to be skipped;
        // Millimetres then reads the parts exactly. An inch, with CONVERSION_BASED_UNIT in place
        // of SI_UNIT, is picked here and refused there.
        if (text.find("LENGTH_UNIT") == std::string_view::npos) continue;
        ++lengths;
        if (!Millimetres(text)) {
          millimetres = false;
          break;
        }
      }
    }
    // Two length units leave open which one holds, and none leaves the scale unknown; both are
    // refused.
    millimetres = millimetres && lengths == 1;
  }
  _contextInMillimetres[context] = millimetres;
  if (!millimetres) return Leave("a placement in a representation without millimetres");
  return true;
}

// The axis placements among a representation's items, looked up once per representation.
bool VORStepIndexedStructure::HoldsItem(uint32_t representation, uint32_t item) {
  auto known = _items.find(representation);
  if (known == _items.end()) {
    // All references among the items are kept, whatever they lead to. A representation that does
    // not parse is kept as an empty set, so the answer is false and the parse is not tried again.
    Values values;
    std::unordered_set<uint32_t> items;
    if (Parsed(representation, -1, &values)) {
      const VORStepParameters::Value* list = Field(values, 1);
      if (list && list->kind == VORStepParameters::List) {
        // The members of a list begin at the position right after the list itself, and end is
        // where they stop; an empty list gives no round at all.
        const uint32_t first = static_cast<uint32_t>(list - values.data()) + 1;
        for (uint32_t at = first; at < list->end; at = values[at].end)
          if (values[at].kind == VORStepParameters::Reference)
            items.insert(static_cast<uint32_t>(values[at].integer));
      }
    }
    known = _items.emplace(representation, std::move(items)).first;
  }
  return known->second.count(item) != 0;
}

// What STEPControl_ActorRead reads of a usage: its one placement, which of the relationship's
// representations is the placed product's, and its axis placements.
bool VORStepIndexedStructure::ResolveUsage(Usage* usage) {
  // Called by Walk once the child is a product. It sets the axis placements, their representations
  // and reversed, all of which Place needs, and sets resolved only when everything held.
  if (usage->resolved) return true;
  if (usage->shapes != 1) return Leave("a usage without one shape");
  if (usage->placements != 1) return Leave("a usage without one placement");
  // IndexShapes has checked that this relationship exists, and the count of placements above that
  // the field was set, so the access adds no entry to the map.
  const Relationship& relationship = _relationships[usage->relationship];
  Values values;
  if (!Parsed(relationship.transformation, Type("ITEM_DEFINED_TRANSFORMATION"), &values))
    return Leave("a placement by a transformation operator");
  // ITEM_DEFINED_TRANSFORMATION gives a name and a description before its two items. They are
  // taken as belonging to rep1 and rep2 in that order; Place looks at the representations' items
  // and may exchange them.
  if (!Reference(values, 2, &usage->origin) || !Reference(values, 3, &usage->target))
    return Leave("a placement without two axis placements");
  const int axis = Type("AXIS2_PLACEMENT_3D");
  const VORStepEntityIndex::Entity* origin = _index.Find(usage->origin);
  const VORStepEntityIndex::Entity* target = _index.Find(usage->target);
  if (!origin || !target || static_cast<int>(origin->type) != axis ||
      static_cast<int>(target->type) != axis)
    return Leave("a placement without two axis placements");
  usage->originRep = relationship.rep1;
  usage->targetRep = relationship.rep2;
  int ends[2];
  const uint32_t representations[2] = {relationship.rep1, relationship.rep2};
  for (int i = 0; i < 2; ++i) {
    auto uses = _representationUses.find(representations[i]);
    auto definition = _representationDefinition.find(representations[i]);
    // A representation counts only if one shape definition uses it and that one leads to a product
    // definition. A missing entry, a second use or the mark -1 leaves the side without an owner.
    if (uses == _representationUses.end() || uses->second != 1 ||
        definition == _representationDefinition.end() || definition->second < 0)
      return Leave("a placement between representations of no one product");
    ends[i] = definition->second;
    if (!CheckContext(representations[i])) return false;
  }
  // For parent 0 and child 1, ends of 1 and 0 are the usual order, and 0 and 1 the reversed one,
  // for which PlaceUsage inverts the matrix. Ends of 2 and 0 are neither, and the test below
  // declines them as 2 is not the child.
  usage->reversed = !(ends[0] == usage->child && ends[1] == usage->parent) &&
                    ends[1] == usage->child && ends[0] == usage->parent;
  if (ends[usage->reversed ? 1 : 0] != usage->child)
    return Leave("a placement of another product than its usage's");
  usage->resolved = true;
  return true;
}

// The entity #number's parameters, of the type given; false with *why. Safe on several threads.
bool VORStepIndexedStructure::ParsedAs(uint32_t number, int type, Values* values,
                                       std::string* why) const {
  // The counterpart of Parsed for the worker threads: the reason goes to the caller's string, as
  // _why is shared by all of them. A negative type is no wildcard here; it is compared like the
  // others.
  const VORStepEntityIndex::Entity* entity = _index.Find(number);
  if (!entity || static_cast<int>(entity->type) != type) {
    *why = "#" + std::to_string(number) + " missing or of another type than " +
           (type >= 0 ? _index.Types()[type] : std::string("expected"));
    return false;
  }
  const char* text = nullptr;
  if (!VORStepParameters::Parse(_index.Parameters(*entity), values, &text)) {
    *why = std::string(text) + " in #" + std::to_string(number);
    return false;
  }
  return true;
}

// Three coordinates of a list parameter.
bool VORStepIndexedStructure::Triple(const Values& values, uint32_t n, double xyz[3]) {
  const VORStepParameters::Value* list = Field(values, n);
  // A point of two coordinates is refused by the count, not filled up with a zero.
  if (!list || list->kind != VORStepParameters::List || list->count != 3) return false;
  uint32_t at = static_cast<uint32_t>(list - values.data()) + 1;
  for (int i = 0; i < 3; ++i, at = values[at].end) {
    // Coordinates written as 0 parse as integers and those written as 0. as reals; both are read
    // through the real field. On false the first coordinates may have been written already, so the
    // result must be tested before xyz is used.
    if (values[at].kind != VORStepParameters::Real && values[at].kind != VORStepParameters::Integer)
      return false;
    xyz[i] = values[at].real;
  }
  return true;
}

// A direction's coordinates; false for one that is not three or of no length.
bool VORStepIndexedStructure::Direction(uint32_t number, gp_Dir* direction, Values* scratch,
                                        std::string* why) const {
  if (!ParsedAs(number, _directionType, scratch, why)) return false;
  double xyz[3];
  if (!Triple(*scratch, 1, xyz)) {
    *why = "a direction not of three coordinates in #" + std::to_string(number);
    return false;
  }
  // Opencascade's gp_Dir normalizes its argument and raises a failure for a vector of no length.
  // The call is outside the try block of PlaceUsage, and an exception that leaves a thread's
  // function ends the program, so the length is tested first.
  if (std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]) < 1e-7) {
    *why = "a direction of zero length in #" + std::to_string(number);
    return false;
  }
  *direction = gp_Dir(xyz[0], xyz[1], xyz[2]);
  return true;
}

// As StepToGeom::MakeAxis2Placement, in millimetres.
bool VORStepIndexedStructure::Axis(uint32_t number, gp_Ax2* axis, Values* scratch,
                                   std::string* why) const {
  // The parameters are a name, the location, the axis and the reference direction. The last two
  // may be $, but a text that ends before them is declined.
  if (!ParsedAs(number, _axisType, scratch, why)) return false;
  uint32_t location = 0;
  const VORStepParameters::Value* axisField = Field(*scratch, 2);
  const VORStepParameters::Value* refField = Field(*scratch, 3);
  if (!Reference(*scratch, 1, &location) || !axisField || !refField) {
    *why = "an axis placement without its location or directions in #" + std::to_string(number);
    return false;
  }
  const bool hasAxis = axisField->kind == VORStepParameters::Reference;
  const bool hasRef = refField->kind == VORStepParameters::Reference;
  // Only a reference or a $ is understood. Treating anything else as $ would give the default
  // direction and a wrong placement without a word.
  if ((!hasAxis && axisField->kind != VORStepParameters::Null) ||
      (!hasRef && refField->kind != VORStepParameters::Null)) {
    *why = "an axis placement of unknown directions in #" + std::to_string(number);
    return false;
  }
  // axisField and refField point into scratch, which the parse of the location below overwrites;
  // the numbers are copied out while they are still there.
  const uint32_t axisNumber = hasAxis ? static_cast<uint32_t>(axisField->integer) : 0;
  const uint32_t refNumber = hasRef ? static_cast<uint32_t>(refField->integer) : 0;
  if (!ParsedAs(location, _pointType, scratch, why)) return false;
  double xyz[3];
  if (!Triple(*scratch, 1, xyz)) {
    *why = "a location not of three coordinates in #" + std::to_string(location);
    return false;
  }
  // Z is the direction the standard gives a placement whose axis is $.
  gp_Dir normal(0., 0., 1.);
  if (hasAxis && !Direction(axisNumber, &normal, scratch, why)) return false;
  const gp_Pnt origin(xyz[0], xyz[1], xyz[2]);
  if (hasRef) {
    gp_Dir reference;
    if (!Direction(refNumber, &reference, scratch, why)) return false;
    // A reference parallel to the axis, or opposite to it, gives no X direction, and the
    // constructor with three arguments would raise a failure. Such a reference is dropped, and
    // gp_Ax2 chooses an X direction by itself as it does when there is none.
    if (!normal.IsParallel(reference, Precision::Angular())) {
      *axis = gp_Ax2(origin, normal, reference);
      return true;
    }
  }
  *axis = gp_Ax2(origin, normal);
  return true;
}

// One usage's placement matrix; false with *why.
bool VORStepIndexedStructure::PlaceUsage(Usage* usage, Values* scratch, std::string* why) const {
  // Runs on several threads at once: it writes to its own usage, scratch and why, and only reads
  // the rest.
  gp_Ax2 from, to;
  if (!Axis(usage->origin, &from, scratch, why) || !Axis(usage->target, &to, scratch, why))
    return false;
  gp_Trsf placement;
  try {
    // The result takes coordinates in the target's axes to coordinates in the origin's. With equal
    // axes, the origin at 0,0,0 and the target at 10,0,0, it moves by 10 along X; for a reversed
    // usage the inverse moves by -10.
    placement.SetTransformation(gp_Ax3(to), gp_Ax3(from));
  } catch (const Standard_Failure&) {
    *why = "an axis placement that does not read";
    return false;
  }
  if (placement.Form() == gp_Identity)
    placement = gp_Trsf();
  else if (usage->reversed)
    placement = placement.Inverted();
  // Three rows of four numbers, the translation at 3, 7 and 11: the move by 10 above ends up in
  // matrix[3]. Value counts rows and columns from 1.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) usage->matrix[r * 4 + c] = placement.Value(r + 1, c + 1);
  return true;
}

// Each occurrence's placement as STEPControl_ActorRead::ComputeSRRWT computes it: which axis
// placement is whose decided here, the matrices computed on several threads.
bool VORStepIndexedStructure::Place(int threads) {
  // The first loop stays on one thread because HoldsItem fills its cache as it goes. The threads
  // get usages whose ends are final.
  std::vector<Usage*> usages;
  for (const Occurrence& occurrence : _occurrences) {
    Usage& usage = _usages[occurrence.usage];
    // Each usage goes into the list once. Twice would hand it to two threads, and could exchange
    // its ends back again.
    if (usage.placed) continue;
    usage.placed = true;
    const uint32_t origin = usage.origin, target = usage.target;
    // Some files give the two axis placements in the other order. They are exchanged only if each
    // is found in the other's representation and they are not both found in their own; in a
    // doubtful case the file's order stays.
    const bool distinct = origin != target;
    const bool originIn = HoldsItem(usage.originRep, origin);
    const bool targetIn = HoldsItem(usage.targetRep, target);
    const bool swappedOrigin = distinct && HoldsItem(usage.targetRep, origin);
    const bool swappedTarget = distinct && HoldsItem(usage.originRep, target);
    if (!(originIn && targetIn) && swappedOrigin && swappedTarget)
      std::swap(usage.origin, usage.target);
    usages.push_back(&usage);
  }
  // One thread per 4096 usages begun, but no more than asked for and at least one. With 10000
  // usages and 8 threads, 10000 / 4096 + 1 gives 3, so that small files are not slowed by starting
  // threads.
  const size_t count = std::max<size_t>(1, std::min<size_t>(threads, usages.size() / 4096 + 1));
  // A string per share lets each thread note its failure without a lock; they are looked at only
  // after all have joined.
  std::vector<std::string> whys(count);
  auto place = [&](size_t t) {
    Values scratch;
    // Share t takes the usages t, t + count, t + 2 * count and so on, so no two shares touch the
    // same usage. A failure ends its own share only; the others run on and the result is dropped
    // afterwards.
    for (size_t i = t; i < usages.size(); i += count) {
      if (!PlaceUsage(usages[i], &scratch, &whys[t])) return;
      // This thread's share is the others' too: they take every count-th usage alike.
      if (t == 0 && (i & 1023) == 0)
        Report(_stepBegin + _stepShare * static_cast<double>(i) / usages.size());
    }
  };
  std::vector<std::thread> workers;
  try {
    for (size_t t = 1; t < count; ++t) workers.emplace_back(place, t);
  } catch (const std::system_error&) {
    // If the system gives no more threads, the shares not started are done here. With count 4 and
    // a failure at the second start, one worker has share 1, this loop does 2 and 3, and share 0
    // follows as usual.
    for (size_t t = workers.size() + 1; t < count; ++t) place(t);
  }
  // Share 0 always runs on the calling thread, and it alone reports, so the progress function is
  // not called from a worker.
  place(0);
  // Must come before whys is read and before the function returns, as the workers use its local
  // variables.
  for (std::thread& worker : workers) worker.join();
  for (const std::string& why : whys)
    if (!why.empty()) return Leave(why);
  return true;
}

// An assembly is its occurrences only: its representations hold axis placements alone and join
// no other representation.
bool VORStepIndexedStructure::CheckAssemblies() {
  Values values;
  const int axis = Type("AXIS2_PLACEMENT_3D");
  const int shape = Type("SHAPE_REPRESENTATION");
  for (const Product& product : _products) {
    // A product without occurrences is a part and may hold any geometry; its contents are left to
    // Closure.
    if (product.occurrences.empty()) continue;
    for (uint32_t representation : _definitions[product.definition].representations) {
      if (_plainRelated.count(representation))
        return Leave("an assembly with related representations");
      const VORStepEntityIndex::Entity* entity = nullptr;
      if (!Parsed(representation, -1, &values, &entity)) return false;
      // Compared with the plain type exactly: a representation of a more special type announces
      // geometry, which the tables have no place for in an assembly.
      if (static_cast<int>(entity->type) != shape)
        return Leave("an assembly with a representation of type " + _index.Types()[entity->type]);
      const VORStepParameters::Value* list = Field(values, 1);
      if (!list || list->kind != VORStepParameters::List)
        return Leave("a representation without items in " + Named(representation));
      const uint32_t first = static_cast<uint32_t>(list - values.data()) + 1;
      for (uint32_t at = first; at < list->end; at = values[at].end) {
        // A member that is no reference, or leads nowhere, ends up as null and is declined
        // together with real geometry. Otherwise the shape would be missing from the result
        // without notice.
        const VORStepEntityIndex::Entity* item =
            values[at].kind == VORStepParameters::Reference
                ? _index.Find(static_cast<uint64_t>(values[at].integer))
                : nullptr;
        if (!item || static_cast<int>(item->type) != axis)
          return Leave("an assembly with geometry of its own");
      }
    }
  }
  return true;
}

// The entities a text refers to, strings skipped.
void VORStepIndexedStructure::References(std::string_view text, std::vector<uint32_t>* out) {
  // Reads the raw text instead of parsing it, which also works for complex instances. From
  // '#5',#12,(#7) it takes 12 and 7. Numbers are appended to out, so the caller empties it.
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\'') {
      const size_t end = VORStepEntityIndex::SkipString(text.data(), at + 1, text.size());
      // A string that does not end takes up the rest of the text, so nothing after it is mistaken
      // for a reference.
      at = end == std::string::npos ? text.size() : end;
    } else if (c == '"') {
      // Double quotes enclose binary values in STEP; they are skipped like strings, without the
      // doubled quotes those may contain.
      const size_t end = text.find('"', at + 1);
      at = end == std::string::npos ? text.size() : end + 1;
    } else if (c == '#') {
      uint64_t number = 0;
      ++at;
      // The bound is tested before each further digit, so the number is at most ten times
      // 2147483647 plus 9 and cannot overflow 64 bits. One that ends above the bound is not added,
      // instead of being cut to another entity's number.
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && number <= 0x7fffffffu)
        number = number * 10 + static_cast<uint64_t>(text[at++] - '0');
      if (number <= 0x7fffffffu) out->push_back(static_cast<uint32_t>(number));
    } else {
      ++at;
    }
  }
}

// Adds #number and all it reaches to the closure.
bool VORStepIndexedStructure::Close(uint32_t number) {
  // Goes through the references with a list of its own rather than by recursion, since chains in a
  // large file can be long. Mark must have sized _inClosure before.
  std::vector<uint32_t> pending{number};
  std::vector<uint32_t> references;
  while (!pending.empty()) {
    const uint32_t next = pending.back();
    pending.pop_back();
    const VORStepEntityIndex::Entity* entity = _index.Find(next);
    if (!entity) return Leave("a reference to #" + std::to_string(next) + ", which is not there");
    // Entities lie in one array, so the difference of pointers is the position, the same one
    // OfType lists. Mark can therefore test the flag by position directly.
    const size_t position = static_cast<size_t>(entity - _index.Entities().data());
    // Marked before its references are followed, so an entity reached by several ways is expanded
    // once and a cycle comes to an end.
    if (_inClosure[position]) continue;
    _inClosure[position] = 1;
    references.clear();
    References(_index.Parameters(*entity), &references);
    pending.insert(pending.end(), references.begin(), references.end());
  }
  return true;
}

// False also for a number that no entity has. It may be asked only between Mark and the release of
// the flags, which leaves the vector empty.
bool VORStepIndexedStructure::InClosure(uint32_t number) const {
  const VORStepEntityIndex::Entity* entity = _index.Find(number);
  return entity && _inClosure[static_cast<size_t>(entity - _index.Entities().data())];
}

// Gives positions in _products, the form in which Closure and Disjoint take their parts. It is
// empty until Read has walked the structure.
std::vector<int> VORStepIndexedStructure::PartProducts() const {
  std::vector<int> parts;
  for (size_t p = 0; p < _products.size(); ++p)
    if (_products[p].occurrences.empty()) parts.push_back(static_cast<int>(p));
  return parts;
}

// The closure of some parts (products without occurrences): each part's product definition with
// its shapes, their representations and what joins them, all they reach; then the styles that
// point into them, and the presentations that list those styles (with those styles alone).
bool VORStepIndexedStructure::Closure(const std::vector<int>& parts, std::string* text) {
  text->clear();
  // No parts give an empty text and true, not a STEP file without entities.
  if (parts.empty()) return true;
  if (!Mark(parts)) return false;
  Write(text);
  // Exchanging with an empty vector gives the memory back, one byte for each entity of the file;
  // clear would keep it.
  std::vector<char>().swap(_inClosure);
  return true;
}

// What several parts' geometry may share and still transfer apart as it does together: what
// gives no shape of its own (contexts, units, styles, points, directions, placements).
bool VORStepIndexedStructure::Shareable(const VORStepEntityIndex::Entity& entity) const {
  // Complex instances are allowed as a whole, without a look at their parts. Units and contexts
  // are commonly written in this form and shared by all the parts of a file.
  if (entity.type == VORStepEntityIndex::kComplex) return true;
  // Matched anywhere in the type's name, as in Unhandled: "CATEGORY" also takes
  // PRODUCT_RELATED_PRODUCT_CATEGORY. A new fragment may match more types than meant.
  static const char* const kinds[] = {"CONTEXT",
                                      "UNIT",
                                      "STYLE",
                                      "COLOUR",
                                      "PRESENTATION",
                                      "APPLICATION_PROTOCOL",
                                      "UNCERTAINTY",
                                      "CURVE_FONT",
                                      "CARTESIAN_POINT",
                                      "DIRECTION",
                                      "AXIS2_PLACEMENT",
                                      "MEASURE",
                                      "DIMENSIONAL_EXPONENTS",
                                      "CATEGORY"};
  const std::string& type = _index.Types()[entity.type];
  for (const char* kind : kinds)
    if (type.find(kind) != std::string::npos) return true;
  return false;
}

// Tells whether groups of parts can be transferred apart, by marking each group in turn and noting
// who reached an entity. False has two meanings: a shared entity, which sets no reason, or a group
// that could not be marked, where Why() gives it.
bool VORStepIndexedStructure::Disjoint(const std::vector<std::vector<int>>& groups) {
  // Holds the group that reached an entity last, plus 1, and 0 for none; the number of groups plus
  // 1 has to fit into 16 bits.
  std::vector<uint16_t> owner(_index.Entities().size(), 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    if (!Mark(groups[g])) return false;
    for (size_t i = 0; i < _inClosure.size(); ++i) {
      if (!_inClosure[i]) continue;
      // A solid reached by groups 0 and 1 has owner 1 when the second comes with 2, and the answer
      // is false. A CARTESIAN_POINT in the same position is allowed and simply passes to the later
      // group.
      if (owner[i] != 0 && owner[i] != g + 1 && !Shareable(_index.Entities()[i])) {
        std::vector<char>().swap(_inClosure);
        return false;
      }
      owner[i] = static_cast<uint16_t>(g + 1);
    }
  }
  std::vector<char>().swap(_inClosure);
  return true;
}

// Sets the flags for all that the given parts need. The order matters: the joins can bring in more
// geometry, the styles depend on all the geometry being there, the presentations on the styles,
// and the checks at the end on everything.
bool VORStepIndexedStructure::Mark(const std::vector<int>& parts) {
  // Starts afresh for each call, so nothing of an earlier group or of a failed call remains.
  _inClosure.assign(_index.Entities().size(), 0);
  std::unordered_set<uint32_t> partDefinitions;
  for (int p : parts) {
    // An assembly is refused as well as a number out of range: its occurrences would not be part
    // of the closure.
    if (p < 0 || static_cast<size_t>(p) >= _products.size() ||
        !_products[static_cast<size_t>(p)].occurrences.empty())
      return Leave("a closure of no part");
    const Definition& definition = _definitions[_products[static_cast<size_t>(p)].definition];
    partDefinitions.insert(definition.number);
    // References lead from a shape to its definition and not back, so closing the definition does
    // not reach the shapes. They and the shape definitions have to be closed one by one.
    if (!Close(definition.number)) return false;
    for (uint32_t shape : definition.shapes)
      if (!Close(shape)) return false;
    for (uint32_t sdr : definition.shapeDefinitions)
      if (!Close(sdr)) return false;
  }
  // Relationships that join a part's representation to another, until none is added.
  Values values;
  const std::vector<uint32_t>& joins = _index.OfType(Type("SHAPE_REPRESENTATION_RELATIONSHIP"));
  // One pass is not enough when joins form a chain. With B-C listed before A-B and only A marked,
  // the first pass skips B-C and adds A-B, the second adds B-C, and the third adds nothing and
  // ends the loop.
  for (bool added = true; added;) {
    added = false;
    for (uint32_t position : joins) {
      if (_inClosure[position]) continue;
      const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
      uint32_t rep1 = 0, rep2 = 0;
      if (!Parsed(entity.number, -1, &values) || !Reference(values, 2, &rep1) ||
          !Reference(values, 3, &rep2))
        return Leave("a relationship without two representations in " + Named(entity.number));
      // One end is enough to take the relationship, and closing it brings in the other end with
      // its geometry.
      if (!InClosure(rep1) && !InClosure(rep2)) continue;
      if (!Close(entity.number)) return false;
      added = true;
    }
  }
  // Styles of what the parts hold.
  std::vector<uint32_t> styles;
  for (uint32_t position : _index.OfType(Type("STYLED_ITEM"))) {
    const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
    uint32_t item = 0;
    if (!Parsed(entity.number, -1, &values)) return false;
    if (!Reference(values, 2, &item)) return Leave("a style of no item in " + Named(entity.number));
    if (InClosure(item)) styles.push_back(entity.number);
  }
  for (uint32_t style : styles)
    if (!Close(style)) return false;
  // The presentations that list them, with their context, trimmed to the parts' styles.
  _trimmed.clear();
  for (const char* presentation :
       {"MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION", "PRESENTATION_REPRESENTATION"}) {
    for (uint32_t position : _index.OfType(Type(presentation))) {
      const VORStepEntityIndex::Entity& entity = _index.Entities()[position];
      if (!Parsed(entity.number, -1, &values)) return false;
      const VORStepParameters::Value* name = Field(values, 0);
      const VORStepParameters::Value* list = Field(values, 1);
      uint32_t context = 0;
      // The form is checked strictly because the text is put together again below from just these
      // three parameters; a fourth would be lost.
      if (!name ||
          (name->kind != VORStepParameters::String && name->kind != VORStepParameters::Null) ||
          !list || list->kind != VORStepParameters::List || !Reference(values, 2, &context) ||
          values[0].count != 3)
        return Leave("a presentation of unknown form in " + Named(entity.number));
      std::string kept;
      const uint32_t first = static_cast<uint32_t>(list - values.data()) + 1;
      for (uint32_t at = first; at < list->end; at = values[at].end) {
        if (values[at].kind != VORStepParameters::Reference)
          return Leave("a presentation of unknown form in " + Named(entity.number));
        const uint32_t item = static_cast<uint32_t>(values[at].integer);
        // Items outside the closure belong to other parts. Of those inside only the plain styled
        // items are kept, so a list of #50, #51 and #60 with #51 elsewhere becomes #50,#60.
        if (!InClosure(item)) continue;
        const VORStepEntityIndex::Entity* found = _index.Find(item);
        if (_index.Types()[found->type] != "STYLED_ITEM") continue;
        kept += (kept.empty() ? "#" : ",#") + std::to_string(item);
      }
      // Without a style of these parts the presentation is left out, as an empty list would say
      // nothing.
      if (kept.empty()) continue;
      // The flag is set directly, not through Close: the full text still lists the other parts'
      // styles, and following it would bring their geometry in. Only the context needs closing.
      _inClosure[position] = 1;
      if (!Close(context)) return false;
      // The name goes back as the file encodes it, undecoded, so the quotes around it are all that
      // has to be added.
      const std::string nameText =
          name->kind == VORStepParameters::Null ? "$" : "'" + std::string(name->text) + "'";
      _trimmed[position] = nameText + ",(" + kept + "),#" + std::to_string(context);
    }
  }
  // What the closure reached must be the parts' own: no usage, no placement, no other product.
  for (const char* structural :
       {"NEXT_ASSEMBLY_USAGE_OCCURRENCE", "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION",
        "ITEM_DEFINED_TRANSFORMATION"})
    for (uint32_t position : _index.OfType(Type(structural)))
      if (_inClosure[position])
        return Leave(std::string("a part's geometry that reaches a ") + structural);
  // The type alone does not decide here, as the parts' own definitions are in the closure too;
  // they are told apart by their entity numbers.
  for (uint32_t position : _index.OfType(Type("PRODUCT_DEFINITION")))
    if (_inClosure[position] && !partDefinitions.count(_index.Entities()[position].number))
      return Leave("a part's geometry that reaches another product");
  // The placement relationships are complex instances, which OfType does not find by name, hence
  // the numbers kept by CheckTypes.
  for (const auto& relationship : _relationships)
    if (InClosure(relationship.first)) return Leave("a part's geometry that reaches a placement");

  return true;
}

// The closure file: the header as the file gives it, the entities in the file's order.
void VORStepIndexedStructure::Write(std::string* text) const {
  // An estimate only, with room for the fixed lines and for each entity's number and type, to
  // avoid repeated copying of a text that can be large. If it falls short, the string grows.
  size_t bytes = _index.Header().size() + 64;
  for (size_t i = 0; i < _inClosure.size(); ++i)
    if (_inClosure[i]) bytes += _index.Entities()[i].length + 48;
  text->reserve(bytes);
  text->append("ISO-10303-21;\n").append(_index.Header()).append("\nDATA;\n");
  for (size_t i = 0; i < _inClosure.size(); ++i) {
    if (!_inClosure[i]) continue;
    const VORStepEntityIndex::Entity& entity = _index.Entities()[i];
    text->append("#").append(std::to_string(entity.number)).append("=");
    // A complex instance has no type name before its parentheses, so it comes out as #5=(...) and
    // a simple one as #12=CARTESIAN_POINT(...).
    if (entity.type != VORStepEntityIndex::kComplex) text->append(_index.Types()[entity.type]);
    // Looked up by position, not by entity number. A presentation must be written with its trimmed
    // list, since the full one refers to entities that are not in this text.
    auto trimmed = _trimmed.find(i);
    if (trimmed != _trimmed.end())
      text->append("(").append(trimmed->second).append(");\n");
    else
      text->append("(").append(_index.Parameters(entity)).append(");\n");
  }
  text->append("ENDSEC;\nEND-ISO-10303-21;\n");
}

// Copies the result into the caller's tables. Rows keep the order of _products and _occurrences,
// so the numbers in roots, occurrences, parent and product stay valid as row numbers.
void VORStepIndexedStructure::Fill(VORStepProductTables* tables) const {
  static const std::unordered_set<std::string> noIds;
  tables->products.clear();
  tables->occurrences.clear();
  tables->roots = _roots;
  for (const Product& product : _products) {
    Tick();
    VORStepProductTables::Product row;
    row.label = _definitions[product.definition].label;
    // A name that is only a placeholder becomes an empty label. Products are tested against an
    // empty set, because the collected identifiers are those of nameless usages and mean nothing
    // for a product.
    if (VORStepIsPlaceholderName(row.label, noIds)) row.label.clear();
    row.assembly = product.occurrences.empty() ? 0 : 1;
    row.occurrences = product.occurrences;
    tables->products.push_back(std::move(row));
  }
  tables->occurrences.reserve(_occurrences.size());
  for (const Occurrence& occurrence : _occurrences) {
    Tick();
    const Usage& usage = _usages[occurrence.usage];
    VORStepProductTables::Occurrence row;
    row.label = usage.label;
    if (VORStepIsPlaceholderName(row.label, _namelessIds)) row.label.clear();
    row.parent = occurrence.parent;
    row.product = occurrence.product;
    // The matrix belongs to the usage and was filled by Place; each row gets a copy of its twelve
    // numbers.
    std::copy(usage.matrix, usage.matrix + 12, row.matrix);
    tables->occurrences.push_back(std::move(row));
  }
}

// Has to succeed before Read is called, as every step asks the index. The three type numbers are
// looked up once here and only read by the threads that place the usages.
bool VORStepIndexedStructure::Index(const char* data, size_t size, int threads) {
  std::string error;
  if (!_index.Build(data, size, threads, &error)) return Leave(error);
  if (!_index.Ascending()) return Leave("entities not in the order of their numbers");
  _threads = threads;
  _axisType = Type("AXIS2_PLACEMENT_3D");
  _directionType = Type("DIRECTION");
  _pointType = Type("CARTESIAN_POINT");
  return true;
}

// Starts the next step of the progress where the last one ends: after a share of 0.44 the
// following step begins at 0.44, and with 0.14 of its own the one after it at 0.58. Returning true
// lets it stand between the steps in the chain of conditions in Read.
bool VORStepIndexedStructure::Begin(double share, size_t items) const {
  _stepBegin += _stepShare;
  _stepShare = share;
  // At least 1, because Tick divides by it and a file may have none of a step's entities.
  _stepItems = std::max<size_t>(items, 1);
  _stepDone = 0;
  Report(_stepBegin);
  return true;
}

// Counts one item and reports at every 1024th, so the callback costs little. In a first step with
// a share of 0.44 and 2048 items, the 1024th reports 0.22. A step with more ticks than items stays
// at its end instead of running into the next.
void VORStepIndexedStructure::Tick() const {
  if ((++_stepDone & 1023) == 0)
    Report(_stepBegin + _stepShare * std::min(1.0, static_cast<double>(_stepDone) / _stepItems));
}

// Does nothing without a callback. The limit hides small rounding errors in the sum of the shares.
void VORStepIndexedStructure::Report(double done) const {
  if (_progress) _progress(std::min(done, 1.0));
}

// Runs the steps one after another and stops at the first that returns false, with the reason in
// Why(). The tables are filled last, so a failed run leaves them as they were. The members are
// appended to and not cleared, so one object reads one file once.
bool VORStepIndexedStructure::Read(VORStepProductTables* tables,
                                   const std::function<void(double)>& progress) {
  // Kept for the length of this call only and dropped at the end, so no later call uses a function
  // whose captured variables may be gone.
  _progress = progress;
  _stepBegin = _stepShare = 0.0;
  auto count = [this](const char* type) { return _index.OfType(Type(type)).size(); };
  // Counted once, since the usages measure the work of several steps: reading them, walking them
  // and placing them. The shares below add up to 1, and a change to one has to be made up for in
  // another.
  const size_t usages = count("NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  // The steps' shares as measured on a product of a million parts, where each step's work
  // grows with the entities it looks at.
  const bool read =
      Begin(0.44, _index.OfType(VORStepEntityIndex::kComplex).size()) && CheckTypes() &&
      Begin(0.14, count("PRODUCT_DEFINITION") + usages) && IndexProducts() &&
      Begin(0.12, count("PRODUCT_DEFINITION_SHAPE") + count("SHAPE_DEFINITION_REPRESENTATION") +
                      count("CONTEXT_DEPENDENT_SHAPE_REPRESENTATION") +
                      count("SHAPE_REPRESENTATION_RELATIONSHIP")) &&
      IndexShapes() && Begin(0.13, usages) && Roots() && Walk() && Begin(0.01, 1) &&
      CheckAssemblies() && Begin(0.13, usages) && Place(_threads) &&
      Begin(0.03, _products.size() + _occurrences.size()) && (Fill(tables), true);
  // Reported on success only; after a failure the progress stays where the run ended.
  if (read) Report(1.0);
  _progress = nullptr;
  return read;
}
