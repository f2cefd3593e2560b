// The import worker as the tests start it: what vorhost does with "--import-worker".
#include "VORStepImport.h"

int main(int argc, char** argv) {
  return VORStepImport::WorkerMain(argc, argv);
}
