/*
 * Routes publisher events to one method that records the call, logs it if a log was given, and
 * runs an optional action.
 */
#include "FrameTestSubscriber.h"

FrameTestSubscriber::FrameTestSubscriber(std::vector<std::string>* log, const char* name)
    : _log(log), _name(name) {}

int FrameTestSubscriber::Subscribe(VORPublisher* publisher, const char* event) {
  return AddCallback(publisher, event,
                     static_cast<VORSubscriberMethod>(&FrameTestSubscriber::OnEvent), this);
}

void FrameTestSubscriber::OnEvent(const char* event, void* publisher, VORNotification* notification,
                                  void* clientData, int callbackId) {
  // The records are updated before onCall, so the action already sees this call counted.
  ++calls;
  lastPublisher = publisher;
  lastClientData = clientData;
  if (_log) _log->push_back(_name + " " + event);
  if (onCall) onCall(*this, notification, callbackId);
}
