#ifndef BenchBaselineObjects_h
#define BenchBaselineObjects_h

#include <vector>

#include "VORBaseUnknown_var.h"

class VORSO;

// The agent's reading of a set of values, written directly: each path's tree-node leaf, else its
// descriptor, appended to out as a handle.
void BenchBaselineReadSet(VORSO* set, std::vector<VORBaseUnknown_var>& out);

// The simple command's check of each acquired object, written directly: a descriptor, else a
// tree node. False at the first object that is neither.
bool BenchBaselineCheckAll(const std::vector<VORBaseUnknown_var>& objects);

#endif
