// Leaks one block on purpose. Under valgrind with --leak-check=full --error-exitcode=1 the
// process must exit non-zero; CTest expects exactly that (WILL_FAIL), so the memcheck run proves
// that its findings are not silently ignored.
#include <cstdio>

int main() {
  volatile int* lost = new int[16];
  lost[0] = 1;
  lost = nullptr;
  std::puts("leaked one block on purpose");
  return 0;
}
