// The prompt's history stays bounded however long a session typed at a terminal goes on.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "InteractivePrompt.h"

namespace {

TEST(InteractivePrompt, HistoryKeepsTheNewestLinesUpToItsLimit) {
  InteractivePrompt prompt(stderr);
  for (int i = 0; i < 3 * InteractivePrompt::kHistoryLimit; ++i)
    prompt.Remember("expect live " + std::to_string(i));
  EXPECT_EQ(prompt.HistorySize(), InteractivePrompt::kHistoryLimit);
}

TEST(InteractivePrompt, WithoutATerminalThereIsNoHistory) {
  InteractivePrompt prompt(nullptr);
  for (int i = 0; i < 10; ++i) prompt.Remember("mark");
  EXPECT_EQ(prompt.HistorySize(), 0);
}

}  // namespace
