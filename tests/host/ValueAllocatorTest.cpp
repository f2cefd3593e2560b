// The value types' memory policy: an allocation that cannot be made ends the process with one
// line naming it, whatever the value type and whatever the call (a copy has no error channel).

#include <exception>
#include <functional>
#include <new>
#include <vector>

#include "HostCoreTest.h"
#include "VORListPtrVORBaseUnknown.h"
#include "VORListPtrVORPathElement.h"
#include "VORListValVORBaseUnknown_var.h"
#include "VORListValVORString.h"
#include "VORString.h"
#include "VORValueAllocator.h"

namespace {

using ValueAllocatorDeathTest = HostCoreTest;

// Fails the first allocation the call makes; the process must end with the line, not return.
void FailFirstAllocationOf(const std::function<void()>& call) {
  VORValueAllocator::FailNthAllocation(1);
  call();
  VORValueAllocator::FailNthAllocation(0);
}

TEST_F(ValueAllocatorDeathTest, AShortageEndsTheProcessNamingTheValueAndItsSize) {
  struct Row {
    const char* name;
    const char* message;
    std::function<void()> call;
  };
  const VORString text("PLMCoreReference");
  const std::vector<Row> rows = {
      {"string from text", "cannot allocate 7 bytes for VORString", [] { VORString s("Select"); }},
      {"string copy", "cannot allocate 17 bytes for VORString", [&] { VORString copy(text); }},
      {"string list", "cannot allocate [0-9]+ bytes for VORListValVORString", [] { VORListValVORString list; }},
      {"object list", "cannot allocate [0-9]+ bytes for VORListPtrVORBaseUnknown", [] { VORListPtrVORBaseUnknown list; }},
      {"handle list", "cannot allocate [0-9]+ bytes for VORListValVORBaseUnknown_var",
       [] { VORListValVORBaseUnknown_var list; }},
      {"path list", "cannot allocate [0-9]+ bytes for VORListPtrVORPathElement", [] { VORListPtrVORPathElement list; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_DEATH(FailFirstAllocationOf(row.call), std::string("VORHost: out of memory: ") +
                                                      row.message);
  }
}

TEST_F(ValueAllocatorDeathTest, AnAppendThatCannotGrowEndsTheProcessRatherThanThrow) {
  VORListValVORString list;
  EXPECT_DEATH(
      {
        VORValueAllocator::FailNthAllocation(1);
        try {
          list.Append(VORString());  // the null string allocates no text: the growth fails
        } catch (const std::bad_alloc&) {
          std::fprintf(stderr, "threw\n");
        }
      },
      "out of memory: cannot allocate [0-9]+ bytes for a host container");
  EXPECT_EQ(list.Size(), 0) << "only the child process appended";
}

// The backstop: a std::bad_alloc that nothing catches (a standard container the host did not put
// on the value allocator) ends the process with a line of the same kind, not a bare terminate.
TEST_F(ValueAllocatorDeathTest, AnUncaughtBadAllocEndsTheProcessWithTheLine) {
  EXPECT_DEATH(
      {
        try {
          throw std::bad_alloc();
        } catch (...) {
          std::terminate();
        }
      },
      "VORHost: out of memory: a host container could not allocate");
}

TEST(ValueAllocator, CountsEveryAllocation) {
  long before = VORValueAllocator::AllocationCount();
  VORString a("x");
  VORString b(a);
  VORString none;
  EXPECT_EQ(VORValueAllocator::AllocationCount() - before, 2) << "a null string allocates nothing";
}

}  // namespace
