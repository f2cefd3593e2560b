// Writes examples/models/bracket.step, the sample assembly of 'vorhost serve': a plate on four
// feet, two uprights, a top bar and two clamps (a sub-assembly used twice).
//   make_sample_assembly FILE

#include <cstdio>
#include <string>

#include "VORStepAssemblyWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_assembly FILE\n");
    return 2;
  }
  VORStepAssemblyWriter writer;
  int bracket = writer.AddAssembly("Bracket");
  int plate = writer.AddPart("BasePlate", 200, 120, 10);
  int foot = writer.AddPart("Foot", 20, 20, 6);
  int upright = writer.AddPart("Upright", 12, 120, 80);
  int bar = writer.AddPart("TopBar", 200, 24, 12);
  int clamp = writer.AddAssembly("Clamp");
  int jaw = writer.AddPart("Jaw", 36, 44, 22);
  int screw = writer.AddPart("Screw", 8, 8, 46);
  bool ok = SUCCEEDED(writer.AddOccurrence(clamp, jaw, "Jaw", 0, 0, 0)) &&
            SUCCEEDED(writer.AddOccurrence(clamp, screw, "Screw", 14, 18, 22)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, plate, "BasePlate", 0, 0, 6)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, upright, "Upright-L", 0, 0, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, upright, "Upright-R", 188, 0, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, bar, "TopBar", 0, 48, 96)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, clamp, "Clamp-1", 50, 38, 16)) &&
            SUCCEEDED(writer.AddOccurrence(bracket, clamp, "Clamp-2", 114, 38, 16));
  const double feet[4][2] = {{8, 8}, {172, 8}, {8, 92}, {172, 92}};
  for (int i = 0; i < 4 && ok; ++i) {
    std::string name = "Foot-" + std::to_string(i + 1);
    ok = SUCCEEDED(writer.AddOccurrence(bracket, foot, name.c_str(), feet[i][0], feet[i][1], 0));
  }
  std::string error;
  if (!ok || FAILED(writer.Write(argv[1], &error))) {
    std::fprintf(stderr, "make_sample_assembly: %s\n", ok ? error.c_str() : "bad structure");
    return 1;
  }
  return 0;
}
