// A module that needs a function nobody defines: loading it must fail with the symbol's name.

extern "C" int LoaderTestNowhereDefined();

extern "C" __attribute__((visibility("default"))) int UnresolvedTestModule_Call() {
  return LoaderTestNowhereDefined();
}
