/*
 * Creates, finds and ends subscription records, which while open are shared by a table keyed by id
 * and by the lists of their publisher and subscriber. Open enters a record in all three; End
 * closes it and drops it from the table and the subscriber's list, whichever side goes first. The
 * publisher's list may keep ended records until no dispatch is running and a sweep is worthwhile.
 */
#include "VORSubscriptionTable.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "VOREventStream.h"
#include "VOREventsInternal.h"
#include "VORHostInternal.h"
#include "VORValueMemory.h"

namespace {

// Null until a namer is installed, and Open then uses class names. Names are taken once, at
// opening, so a later namer leaves existing records as they were.
vor_events::SubscriberNamer& Namer() {
  static vor_events::SubscriberNamer namer = nullptr;
  return namer;
}

}  // namespace

void vor_events::SetSubscriberNamer(SubscriberNamer namer) {
  Namer() = namer;
}

namespace {

struct SubscriptionState {
  int nextId = 1;
  vor_internal::ValueUnorderedMap<int, VORSubscriptionRef> open;
};

// Never destroyed: module-scope subscribers may end their subscriptions while the process exits.
SubscriptionState& State() {
  static SubscriptionState* state =
      vor_internal::NewValue<SubscriptionState>("the subscription table");
  return *state;
}

int NextId(SubscriptionState& state) {
  // Ids are never 0 and never one that is still open, even after the counter wraps.
  for (;;) {
    int id = state.nextId;
    // Wraps by hand because signed overflow is undefined: after INT_MAX comes 1, and if 1 is still
    // open the loop tries 2.
    state.nextId = (state.nextId == INT_MAX) ? 1 : state.nextId + 1;
    if (state.open.find(id) == state.open.end()) return id;
  }
}

void Erase(vor_internal::ValueVector<VORSubscriptionRef>& list,
           const VORSubscriptionRef& subscription) {
  auto found = std::find(list.begin(), list.end(), subscription);
  // Nothing is found when the subscriber's destructor has already swapped its list out.
  if (found != list.end()) list.erase(found);
}

}  // namespace

VORSubscriptionRef VORSubscriptionTable::Open(VORPublisher* publisher,
                                              VORPublisher::Links* publisherLinks,
                                              VORSubscriber* subscriber,
                                              VORSubscriber::Links* subscriberLinks,
                                              const char* event, VORSubscriberMethod method,
                                              void* clientData) {
  SubscriptionState& state = State();
  VORSubscriptionRef subscription = vor_internal::MakeSharedValue<VORSubscription>();
  subscription->id = NextId(state);
  subscription->publisher = publisher;
  subscription->subscriber = subscriber;
  subscription->publisherLinks = publisherLinks;
  subscription->subscriberLinks = subscriberLinks;
  subscription->event = event;
  subscription->method = method;
  subscription->clientData = clientData;
  // A command is known to the event stream by its name and id; other subscribers by their class.
  if (!Namer() || !Namer()(subscriber, &subscription->subject, &subscription->commandId)) {
    const char* className = subscriber->IsA();
    subscription->subject = className ? className : "";
  }
  subscription->open = true;

  state.open.emplace(subscription->id, subscription);
  publisherLinks->subscriptions.push_back(subscription);
  ++publisherLinks->openCount;
  subscriberLinks->subscriptions.push_back(subscription);

  // Published only once the record is complete on both sides, so a listener that reacts by ending
  // it finds consistent bookkeeping.
  VOREventStream::Publish(VORHostEvent_SubscriptionOpened, subscription->commandId,
                          subscription->subject.c_str(), subscription->event.c_str());
  return subscription;
}

VORSubscriptionRef VORSubscriptionTable::Find(int id) {
  SubscriptionState& state = State();
  auto found = state.open.find(id);
  return found == state.open.end() ? VORSubscriptionRef() : found->second;
}

void VORSubscriptionTable::End(const VORSubscriptionRef& subscription, bool report) {
  if (!subscription || !subscription->open) return;
  // Keep the record alive while it is taken off the lists that may hold its last owners.
  VORSubscriptionRef keep = subscription;
  // Cleared before anything else, since running dispatches and the sweep in Compact both go by
  // this flag, and a second End stops at it.
  keep->open = false;
  State().open.erase(keep->id);
  if (VORPublisher::Links* links = keep->publisherLinks) {
    --links->openCount;
    Compact(*links);
  }
  if (VORSubscriber::Links* links = keep->subscriberLinks) Erase(links->subscriptions, keep);
  // The record may outlive both owners in a dispatch's snapshot, so it must not keep pointers to
  // links they delete.
  keep->publisherLinks = nullptr;
  keep->subscriberLinks = nullptr;
  if (report)
    VOREventStream::Publish(VORHostEvent_SubscriptionEnded, keep->commandId, keep->subject.c_str(),
                            keep->event.c_str());
}

void VORSubscriptionTable::Compact(VORPublisher::Links& links) {
  if (links.dispatching != 0) return;
  // Compacting only when ended entries outnumber open ones keeps removal amortised constant.
  const int ended = static_cast<int>(links.subscriptions.size()) - links.openCount;
  // With 10 entries and 6 open, the 4 ended ones stay; at 5 open, 5 have ended and the sweep runs.
  // The difference can be negative while a publisher is destroyed, its list being swapped out
  // already, and that returns here too.
  if (ended == 0 || ended < links.openCount) return;
  links.subscriptions.erase(std::remove_if(links.subscriptions.begin(), links.subscriptions.end(),
                                           [](const VORSubscriptionRef& s) { return !s->open; }),
                            links.subscriptions.end());
}

void VORSubscriptionTable::Reset() {
  SubscriptionState& state = State();
  vor_internal::ValueVector<VORSubscriptionRef> remaining;
  remaining.reserve(state.open.size());
  // End erases from the table, which would invalidate an iterator walking it, so the records are
  // copied out first.
  for (auto& entry : state.open) remaining.push_back(entry.second);
  for (auto& subscription : remaining) End(subscription, false);
  // The loop has emptied the table, so restarting at 1 can't clash with an open id.
  state.nextId = 1;
}

void vor_internal::ResetFrame() {
  VORSubscriptionTable::Reset();
}
