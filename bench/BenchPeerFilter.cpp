/*
 * Times Open CASCADE's pick filters on n owners, or reports why it can't when the toolkit was not
 * built in. Both cases build a filter over the six listed signatures and hand it to one shared
 * routine. That routine draws its owners from a pool which grows on demand and lives until the
 * release call, so the cost of making them stays out of the timing loop.
 */
#include "BenchPeerFilter.h"

#include "BenchPerElement.h"

#ifdef VOR_BENCH_WITH_OCCT

#include <AIS_ExclusionFilter.hxx>
#include <AIS_InteractiveObject.hxx>
#include <SelectMgr_AndOrFilter.hxx>
#include <SelectMgr_EntityOwner.hxx>

#include <vector>

namespace {

// An interactive object that only answers the filters' questions.
class BenchAisObject : public AIS_InteractiveObject {
 public:
  explicit BenchAisObject(Standard_Integer signature) : _signature(signature) {}
  AIS_KindOfInteractive Type() const override { return AIS_KindOfInteractive_Object; }
  Standard_Integer Signature() const override { return _signature; }

 private:
  void Compute(const Handle(PrsMgr_PresentationManager)&, const Handle(Prs3d_Presentation)&,
               const Standard_Integer) override {}
  void ComputeSelection(const Handle(SelectMgr_Selection)&, const Standard_Integer) override {}

  Standard_Integer _signature;
};

const Standard_Integer kListed[6] = {1, 2, 3, 4, 5, 6};
const Standard_Integer kUnlisted = 7;

// Owners made on first use, one object each; the first n of the same pool for every n. An owner
// does not hold its object, so the pool holds both.
struct Pool {
  std::vector<Handle(SelectMgr_EntityOwner)> owners;
  std::vector<Handle(AIS_InteractiveObject)> objects;
};

Pool& PoolOf(Standard_Integer signature) {
  static Pool unlisted, listed;
  // There are two pools, not one per signature: whatever is not kUnlisted shares the listed pool,
  // whose objects keep the signature they were made with. Asking for signature 1 after 6 would
  // return objects carrying 6.
  return signature == kUnlisted ? unlisted : listed;
}

const Handle(SelectMgr_EntityOwner)* OwnersOf(Standard_Integer signature, long n) {
  Pool& pool = PoolOf(signature);
  // The pool only grows: after a run with 10000 owners, one with 1000 makes nothing and uses the
  // first 1000.
  if (static_cast<long>(pool.owners.size()) < n) {
    pool.owners.reserve(static_cast<std::size_t>(n));
    pool.objects.reserve(static_cast<std::size_t>(n));
    while (static_cast<long>(pool.owners.size()) < n) {
      Handle(BenchAisObject) object = new BenchAisObject(signature);
      pool.objects.push_back(object);
      pool.owners.push_back(new SelectMgr_EntityOwner(object));
    }
  }
  // The pointer goes stale once the pool grows or is released, so fetch it again for each run.
  return pool.owners.data();
}

void Run(benchmark::State& state, const Handle(SelectMgr_Filter)& filter,
         Standard_Integer signature, long n) {
  const Handle(SelectMgr_EntityOwner)* owners = OwnersOf(signature, n);
  long accepted = 0;
  // One untimed pass checks that each owner is accepted; a refusal could end the walk through the
  // list early and make the time mean something else.
  for (long i = 0; i < n; ++i) accepted += filter->IsOk(owners[i]) ? 1 : 0;
  if (accepted != n) state.SkipWithError("the peer refused an owner");
  const BenchCounts counts0 = BenchCounts::Now();
  for (auto _ : state) {
    for (long i = 0; i < n; ++i) benchmark::DoNotOptimize(filter->IsOk(owners[i]));
  }
  BenchReportPerElement(state, n, counts0);
}

}  // namespace

bool BenchPeerAvailable() {
  return true;
}

const char* BenchPeerMissingReason() {
  return "";
}

void BenchRunPeerDenyListMiss(benchmark::State& state, long n) {
  Handle(AIS_ExclusionFilter) filter = new AIS_ExclusionFilter(Standard_True);
  for (Standard_Integer signature : kListed) filter->Add(AIS_KindOfInteractive_Object, signature);
  Run(state, filter, kUnlisted, n);
}

void BenchRunPeerAllowListHit(benchmark::State& state, long n) {
  // The exclusion filter with its flag off accepts only what it lists; an interactive context
  // holds its filters in such a composition.
  Handle(AIS_ExclusionFilter) allowed = new AIS_ExclusionFilter(Standard_False);
  for (Standard_Integer signature : kListed) allowed->Add(AIS_KindOfInteractive_Object, signature);
  Handle(SelectMgr_AndOrFilter) filter = new SelectMgr_AndOrFilter(SelectMgr_FilterType_OR);
  filter->Add(allowed);
  Run(state, filter, kListed[5], n);
}

void BenchReleasePeer() {
  // One signature for each pool is enough to reach both. Owners go before objects because an owner
  // does not keep its object alive.
  for (Standard_Integer signature : {kUnlisted, kListed[5]}) {
    Pool& pool = PoolOf(signature);
    pool.owners.clear();
    pool.owners.shrink_to_fit();
    pool.objects.clear();
    pool.objects.shrink_to_fit();
  }
}

#else

bool BenchPeerAvailable() {
  return false;
}

const char* BenchPeerMissingReason() {
  return "Open CASCADE was not found when the benchmarks were built (Debian: "
         "libocct-visualization-dev): the peer is not measured.";
}

void BenchRunPeerDenyListMiss(benchmark::State& state, long) {
  // A case skipped this way is reported as an error and adds no time to the peer table.
  state.SkipWithError(BenchPeerMissingReason());
}

void BenchRunPeerAllowListHit(benchmark::State& state, long) {
  state.SkipWithError(BenchPeerMissingReason());
}

void BenchReleasePeer() {}

#endif
