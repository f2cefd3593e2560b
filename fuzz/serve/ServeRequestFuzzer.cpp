// libFuzzer target: raw HTTP requests into vorhost serve's request handling (the reading of a
// connection's requests one after another, within the caps on heads and bodies, the HTTP library's
// parser, the Host and Origin checks, the routes, and the session language behind /api/run),
// on one thread that is the host thread, as a connection would bring them. Nothing may crash,
// leak or answer a bad request with anything but a 4xx.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ServeOptions.h"
#include "ServeServer.h"
#include "ServeSession.h"
#include "VORHost.h"

namespace {

const int kPort = 8765;

struct Served {
  Served() : hub(4096, 4) {
    VORHost::Reset();
    options.defaultModule = false;
    ServeServer::Limits limits;
    limits.maxBody = 4096;
    // Small caps on a head, so that floods of header lines within an input reach them.
    limits.maxHeadBytes = 2048;
    limits.maxHeaderLines = 20;
    limits.streamWaitMs = 0;
    limits.streamsEndWhenIdle = true;
    session = new ServeSession(options, &hub);
    std::string error;
    if (!session->Start(&error)) {
      std::fprintf(stderr, "fuzz_serve_requests: %s\n", error.c_str());
      std::abort();
    }
    server = new ServeServer(&queue, session, &hub, "", limits);
    // Something to pick and select, so that the routes reach the engine.
    session->Run(
        "type PLMCoreReference core 0\nobject Product\nobject Bolt desc PLMCoreReference impl\n"
        "path ToBolt Product/Bolt\neditor Design default Select\n");
  }
  ServeOptions options;
  EventHub hub;
  HostTaskQueue queue;
  ServeSession* session;
  ServeServer* server;
};

Served& Instance() {
  // Kept for the process: the host is one per process, as in vorhost serve.
  static Served* served = new Served();
  return *served;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Served& served = Instance();
  std::string request(reinterpret_cast<const char*>(data), size);
  std::string response = served.server->HandleRaw(request, kPort);
  // Every answer is a status line; none is a server error.
  if (!response.empty() && (response.compare(0, 9, "HTTP/1.1 ") != 0 || response[9] == '5')) {
    std::fprintf(stderr, "fuzz_serve_requests: bad answer: %.200s\n", response.c_str());
    std::abort();
  }
  return 0;
}
