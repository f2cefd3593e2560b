/*
 * Links a subscriber's methods to publishers' events by passing checked requests to the shared
 * subscription table, which keeps the records on both sides. The subscriber's own list serves to
 * end whatever is still open when it is destroyed.
 */
#include "VORSubscriber.h"

#include "VORPublisher.h"
#include "VORSubscription.h"
#include "VORSubscriptionTable.h"
#include "VORValueMemory.h"

VORSubscriber::VORSubscriber() : _links(vor_internal::NewValue<Links>("VORSubscriber")) {}

VORSubscriber::~VORSubscriber() {
  // Withdrawn or not, nothing may call this subscriber any more.
  vor_internal::ValueVector<VORSubscriptionRef> open;
  // End erases from the subscriber's list, so the loop walks a swapped-out one; the links must
  // outlive the loop because End still reaches them.
  open.swap(_links->subscriptions);
  for (const VORSubscriptionRef& subscription : open) VORSubscriptionTable::End(subscription, true);
  vor_internal::DeleteValue(_links);
  _links = nullptr;
}

int VORSubscriber::AddCallback(VORPublisher* publisher, const char* event,
                               VORSubscriberMethod method, void* clientData) {
  if (!publisher || !event || !method || !_links || !publisher->_links) return 0;
  return VORSubscriptionTable::Open(publisher, publisher->_links, this, _links, event, method,
                                    clientData)
      ->id;
}

void VORSubscriber::RemoveCallback(VORPublisher* publisher, int callbackId) {
  if (!publisher || callbackId == 0) return;
  VORSubscriptionRef subscription = VORSubscriptionTable::Find(callbackId);
  // Only the subscriber that made it may end it, and only on its own publisher.
  if (!subscription || subscription->publisher != publisher || subscription->subscriber != this)
    return;
  VORSubscriptionTable::End(subscription, true);
}

int VORSubscriber::OpenSubscriptionCount() const {
  // Needs no filter, as ended subscriptions leave this list at once, unlike a publisher's.
  return _links ? static_cast<int>(_links->subscriptions.size()) : 0;
}
