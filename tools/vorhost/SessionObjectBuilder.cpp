#include "SessionObjectBuilder.h"

#include "VORTestNavObject.h"

VORBaseUnknown* SessionObjectBuilder::Build(const SessionStatement& statement) {
  // The test kit's navigation objects are what a module's own tests build; a session builds the
  // same ones, so that a script and a test of a command see the same objects.
  VORTestNavObject::Options options(statement.name.c_str());
  if (statement.descriptor) {
    options.Descriptor(statement.descriptorType.c_str());
    if (statement.identifierUnreadable) options.IdentifierUnreadable();
    if (statement.typeUnreadable) options.TypeUnreadable();
  }
  if (statement.treeNode) options.TreeNode();
  if (statement.implementation) options.WithImpl();
  return VORTestNavObject::Create(options);
}
