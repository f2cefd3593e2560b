// libFuzzer target: raw HTTP requests into vorhost serve's request handling (the reading of a
// connection's requests one after another, within the caps on heads and bodies, the HTTP library's
// parser, the Host and Origin checks, the routes, and the session language behind /api/run),
// on one thread that is the host thread, as a connection would bring them. The server has a page
// of its own (files of a folder written at start) and, when the importer was built, a model, so
// that files, geometry and their ranges are asked for. Nothing may crash, leak, answer a bad
// request with anything but a 4xx, or send a part that is not within its content.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ServeOptions.h"
#include "ServeServer.h"
#include "ServeSession.h"
#include "VORHost.h"

namespace {

const int kPort = 8765;

// A page folder of this process's own: an index, a script, a larger file.
std::string WritePage() {
  const std::string folder = "/tmp/fuzz-serve-page-" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  mkdir((folder + "/app").c_str(), 0700);
  std::ofstream(folder + "/index.html") << "<!doctype html><title>fuzz</title>";
  std::string script;
  for (int i = 0; i < 500; ++i) script += "export const row" + std::to_string(i) + " = 1;\n";
  std::ofstream(folder + "/app/main.js") << script;
  std::ofstream(folder + "/empty.txt") << "";
  return folder;
}

// Every 206 answer names a part within its content, and its length is the part's. The answers
// are read one after another, each head's Content-Length skipping its body (a HEAD's has none),
// up to one whose body has no length (an event stream).
bool PartsWithin(const std::string& response) {
  std::string::size_type at = 0;
  while (at < response.size() && response.compare(at, 9, "HTTP/1.1 ") == 0) {
    const std::string::size_type headEnd = response.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) return true;
    const std::string head = response.substr(at, headEnd + 2 - at);
    const std::string::size_type length = head.find("\r\nContent-Length: ");
    unsigned long long count = 0;
    if (length == std::string::npos ||
        std::sscanf(head.c_str() + length, "\r\nContent-Length: %llu", &count) != 1)
      return true;
    if (head.compare(9, 3, "206") == 0) {
      const std::string::size_type range = head.find("\r\nContent-Range: bytes ");
      unsigned long long first = 0, last = 0, size = 0;
      if (range == std::string::npos ||
          std::sscanf(head.c_str() + range, "\r\nContent-Range: bytes %llu-%llu/%llu", &first,
                      &last, &size) != 3 ||
          first > last || last >= size || count != last - first + 1)
        return false;
    }
    const std::string::size_type next = headEnd + 4 + count;
    at = next < response.size() && response.compare(next, 9, "HTTP/1.1 ") == 0 ? next : headEnd + 4;
  }
  return true;
}

struct Served {
  Served() : hub(4096, 4) {
    VORHost::Reset();
    options.defaultModule = false;
    options.pageDir = WritePage();
#ifdef VORHOST_HAVE_STEP
    options.models = {VOR_FUZZ_MODEL};
    options.imports.useCache = false;
#endif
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
    server = new ServeServer(&queue, session, &hub, options.pageDir, limits);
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
  if (!PartsWithin(response)) {
    std::fprintf(stderr, "fuzz_serve_requests: a part beyond its content: %.300s\n",
                 response.c_str());
    std::abort();
  }
  return 0;
}
