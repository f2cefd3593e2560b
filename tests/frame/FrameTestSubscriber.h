#ifndef FrameTestSubscriber_h
#define FrameTestSubscriber_h

#include <functional>
#include <string>
#include <vector>

#include "VORSubscriber.h"

class VORNotification;

// A subscriber that writes "<name> <event>" to a shared log on each call and then runs an
// optional action, so that a test can remove, destroy or subscribe from inside a dispatch.
class FrameTestSubscriber : public VORSubscriber {
 public:
  FrameTestSubscriber(std::vector<std::string>* log, const char* name);
  const char* IsA() const override { return "FrameTestSubscriber"; }

  // Subscribes OnEvent to event of publisher.
  int Subscribe(VORPublisher* publisher, const char* event);

  void OnEvent(const char* event, void* publisher, VORNotification* notification, void* clientData,
               int callbackId);

  std::function<void(FrameTestSubscriber& self, VORNotification* notification, int callbackId)>
      onCall;
  void* lastPublisher = nullptr;
  void* lastClientData = nullptr;
  int calls = 0;

 private:
  std::vector<std::string>* _log;
  std::string _name;
};

#endif
