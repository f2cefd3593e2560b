// A process that never resets the host: what a module author's own program sees first.
#include <gtest/gtest.h>

#include "VORCommandDictionary.h"
#include "VORFrmEditor.h"
#include "VORHostInput.h"

TEST(FreshHost, TheHostsOwnSelectCommandIsThereWithoutAReset) {
  EXPECT_NE(VORCommandDictionary::IsAvailable("Select"), 0);
  VORFrmEditor* editor = VORHostInput::OpenEditor("Doc", "Select");
  ASSERT_NE(editor, nullptr);
  VORHostInput::CloseEditor(editor);
}
