#include "VORPublisher.h"

#include "VORNotification.h"
#include "VORSubscription.h"
#include "VORSubscriptionTable.h"
#include "VORValueMemory.h"

VORPublisher::VORPublisher() : _links(vor_internal::NewValue<Links>("VORPublisher")) {}

VORPublisher::~VORPublisher() {
  vor_internal::ValueVector<VORSubscriptionRef> all;
  all.swap(_links->subscriptions);
  for (const VORSubscriptionRef& subscription : all) VORSubscriptionTable::End(subscription, true);
  vor_internal::DeleteValue(_links);
  _links = nullptr;
}

void VORPublisher::Dispatch(const char* event, VORNotification* notification) {
  if (!event || !_links || _links->openCount == 0) return;

  // Neither the publisher nor the notification may vanish under a subscriber that closes an
  // editor or empties a selection from inside its callback.
  AddRef();
  if (notification) notification->AddRef();
  ++_links->dispatching;

  // Subscriptions made from now on are called from the next dispatch on; ended ones are skipped.
  const vor_internal::ValueVector<VORSubscriptionRef> snapshot = _links->subscriptions;
  for (const VORSubscriptionRef& subscription : snapshot) {
    if (!subscription->open || subscription->event != event) continue;
    VORSubscriber* subscriber = subscription->subscriber;
    (subscriber->*(subscription->method))(event, static_cast<void*>(this), notification,
                                          subscription->clientData, subscription->id);
  }

  --_links->dispatching;
  VORSubscriptionTable::Compact(*_links);
  if (notification) notification->Release();
  Release();
}

int VORPublisher::SubscriptionCount() const {
  return _links ? _links->openCount : 0;
}
