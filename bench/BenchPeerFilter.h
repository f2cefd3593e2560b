#ifndef BenchPeerFilter_h
#define BenchPeerFilter_h

#include <benchmark/benchmark.h>

// The peer of CheckPath: Open CASCADE's pick filters deciding on n entity owners, each over an
// interactive object of its own, as a preselection or a box selection runs them.
//
// DenyListMiss: AIS_ExclusionFilter holding six signatures of one kind; every owner's object is
// of that kind with a seventh signature, so that each decision walks all six and accepts.
// AllowListHit: SelectMgr_AndOrFilter (OR), as an interactive context holds its filters, over an
// AIS_ExclusionFilter with its flag off (an allow list) of the same six; every owner matches the
// sixth, so that each decision walks all six and accepts.
//
// Built in when CMake finds Open CASCADE; BenchPeerAvailable() says whether it was.
bool BenchPeerAvailable();
const char* BenchPeerMissingReason();
void BenchRunPeerDenyListMiss(benchmark::State& state, long n);
void BenchRunPeerAllowListHit(benchmark::State& state, long n);
// Frees the owners and objects made for the peer.
void BenchReleasePeer();

#endif
