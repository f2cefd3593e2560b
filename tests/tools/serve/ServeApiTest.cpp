// vorhost serve's API through a real HTTP client on loopback: the server, its host thread and
// the session run in this process, as 'vorhost serve' runs them.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaseFold.h"
#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ModuleWatcher.h"
#include "Inflated.h"
#include "ServeOptions.h"
#include "ServeServer.h"
#include "ServeSession.h"
#include "SessionJournal.h"
#include "EventLog.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"
#ifdef VORHOST_HAVE_STEP
#include "VORStepAssemblyGenerator.h"
#endif

namespace {

// A product with a reference and an instance, an editor with Select: what the tests pick.
const char kSetUp[] =
    "load VORSampleImmCommands\n"
    "type PLMCoreReference core 0\n"
    "type PLMCoreInstance core 1\n"
    "object Product\n"
    "object Bolt desc PLMCoreReference impl\n"
    "object BoltUse desc PLMCoreInstance\n"
    "path ToBolt Product/Bolt\n"
    "path ToBoltUse Product/BoltUse\n"
    "editor Design default Select\n";

// The served session on a host thread of its own, which owns the host from Reset to the leak
// check, exactly as ServeMain's calling thread does.
class ServedSession {
 public:
  // startAsServe: the session starts as vorhost serve starts it, once the server listens, its
  // models read off the host thread (StartReading); else before, on the host thread (Start).
  explicit ServedSession(const ServeServer::Limits& limits = ServeServer::Limits(),
                         int clientsStreams = 16,
                         std::function<void(ServeOptions*)> configure = nullptr,
                         bool startAsServe = false)
      : _hub(100000, clientsStreams), _configure(configure), _startAsServe(startAsServe) {
    std::promise<int> port;
    std::future<int> bound = port.get_future();
    _host = std::thread([this, limits, &port] { HostThread(limits, &port); });
    _port = bound.get();
  }

  ~ServedSession() {
    // A read still held (a test that failed midway) is ended, so that the host thread ends.
    if (ServeSession* session = _session.load()) session->CancelImports();
    if (HostTaskQueue* queue = _queue.load()) queue->Stop();
    _host.join();
  }

  int Port() const { return _port; }
  std::string Self() const { return "127.0.0.1:" + std::to_string(_port); }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", _port);
    client.set_read_timeout(20, 0);
    return client;
  }
  EventHub& Hub() { return _hub; }
  // After the destructor ran: what the leak check found.
  static long& Leaked() {
    static long leaked = 0;
    return leaked;
  }
  static long& Faults() {
    static long faults = 0;
    return faults;
  }
  // With startAsServe: how the start ended (0 not yet, 1 started, -1 failed) and why it failed.
  int StartEnded() const { return _startEnded; }
  std::string StartError() {
    std::lock_guard<std::mutex> lock(_startErrorMutex);
    return _startError;
  }

 private:
  void HostThread(const ServeServer::Limits& limits, std::promise<int>* port) {
    VORHost::Reset();
    const long live = VORComponentAllocator::LiveComponents();
    {
      HostTaskQueue queue;
      ServeOptions options;
      // Tests run as processes side by side: each writes files of its own.
      options.script = testing::TempDir() + "serve-set-up-" + std::to_string(getpid()) + ".vor";
      std::ofstream(options.script) << kSetUp;
      if (_configure) _configure(&options);
      ServeSession session(options, &_hub);
      ServeServer server(&queue, &session, &_hub, options.pageDir, limits);
      _session = &session;
      std::string error;
      if ((!_startAsServe && !session.Start(&error)) || !server.Bind(0, &error)) {
        ADD_FAILURE() << error;
        _session = nullptr;
        port->set_value(0);
        return;
      }
      _queue = &queue;
      std::thread http([&] { server.Listen(); });
      while (!server.Port()) std::this_thread::yield();
      port->set_value(server.Port());
      auto toHost = [&queue](const std::function<void()>& task) { return queue.Call(task); };
      auto ended = [this](bool started, const std::string& failure) {
        std::lock_guard<std::mutex> lock(_startErrorMutex);
        _startError = failure;
        _startEnded = started ? 1 : -1;
      };
      if (_startAsServe && !session.StartReading(toHost, ended, &error)) ended(false, error);
      queue.RunUntilStopped();
      session.CancelImports();
      session.JoinStart();
      _hub.Close();
      server.Stop();
      http.join();
      _queue = nullptr;
      session.Finish();
      _session = nullptr;
    }
    Leaked() = VORComponentAllocator::LiveComponents() - live;
    Faults() = VORHost::FaultCount();
  }

  EventHub _hub;
  std::function<void(ServeOptions*)> _configure;
  bool _startAsServe;
  std::atomic<int> _startEnded{0};
  std::mutex _startErrorMutex;
  std::string _startError;
  std::atomic<HostTaskQueue*> _queue{nullptr};
  std::atomic<ServeSession*> _session{nullptr};
  std::thread _host;
  int _port = 0;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The records of an event stream: "data: {...}" lines, in order.
std::vector<std::string> DataLines(const std::string& stream) {
  std::vector<std::string> lines;
  std::string::size_type at = 0;
  while ((at = stream.find("data: ", at)) != std::string::npos) {
    // A stream may be cut in the middle of a line. end is npos then: substr takes what is left,
    // and the next find from npos ends the loop. The last record can therefore be incomplete.
    std::string::size_type end = stream.find('\n', at);
    lines.push_back(stream.substr(at + 6, end - at - 6));
    at = end;
  }
  return lines;
}

// Skips the six characters of "seq": and reads digits up to the next other character, so
// {"seq":12,... gives 12. The record must hold that key, as a missing one is not noticed here.
long SeqOf(const std::string& record) {
  return std::strtol(record.c_str() + record.find("\"seq\":") + 6, nullptr, 10);
}

TEST(ServeApi, StatementsGiveTheirRecordsAndBadOnesTheirPositionChangingNothing) {
  {
    ServedSession served;
    httplib::Client client = served.Client();

    auto ran =
        client.Post("/api/run", "start VORSampleAcquireReferences\npick ToBoltUse", "text/plain");
    ASSERT_TRUE(ran);
    EXPECT_EQ(200, ran->status) << ran->body;
    EXPECT_TRUE(Contains(ran->body, "\"input\":\"pick ToBoltUse\"")) << ran->body;
    EXPECT_TRUE(Contains(ran->body, "\"event\":\"path-refused\",\"command\":")) << ran->body;

    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    // Kept whole, to be compared once all the bad requests have been sent.
    const std::string before = state->body;
    EXPECT_TRUE(Contains(before, "\"focus\":\"VORSampleAcquireReferences\"")) << before;
    EXPECT_TRUE(Contains(before, "\"current\":\"InitialState\"")) << before;
    EXPECT_TRUE(Contains(before, "\"editors\":[\"Design\"]")) << before;
    EXPECT_TRUE(Contains(before, "\"commands\":[{\"name\":\"VORSampleAcquireReferences\",\"id\":"))
        << before;

    struct Bad {
      std::string text;
      int status;
      const char* message;
      int line;
      int column;
    };
    // Columns count from 1. In "select   NoSuchPath" six letters and three blanks put the path at
    // 10; "pick" without a path is reported just past its end, at 5. The text with the NUL is
    // given its length of 18, as a string made from a plain literal would end at the NUL, the
    // seventh character of its second line.
    const Bad bads[] = {
        {"echo fine\npick", 400, "expected a path name", 2, 5},
        {"select   NoSuchPath", 422, "expected a declared path, found 'NoSuchPath'", 1, 10},
        {"type Extra\nload VORSampleImmCommands", 403, "'load' is refused", 2, 1},
        {"unload VORSampleImmCommands", 403, "'unload' is refused", 1, 1},
        {"import /etc/passwd", 403, "'import' is refused", 1, 1},
        {"quit", 403, "'quit' is refused", 1, 1},
        {"", 400, "expected a statement", 1, 1},
        {std::string("echo fine\necho a\0b", 18), 400, "found a NUL byte", 2, 7},
    };
    for (const Bad& bad : bads) {
      auto answer = client.Post("/api/run", bad.text, "text/plain");
      ASSERT_TRUE(answer);
      EXPECT_EQ(bad.status, answer->status) << bad.text;
      EXPECT_TRUE(Contains(answer->body, bad.message)) << answer->body;
      EXPECT_TRUE(Contains(answer->body, "\"line\":" + std::to_string(bad.line) +
                                             ",\"column\":" + std::to_string(bad.column)))
          << answer->body;
    }
    // A refused or bad request ran nothing: the statements before the bad one neither.
    auto after = client.Get("/api/state");
    ASSERT_TRUE(after);
    // Only the state from "allowLoad" on is compared; what stands before it is left out. Were the
    // key missing, substr would throw and the test would fail as well.
    EXPECT_EQ(before.substr(before.find(",\"allowLoad\"")),
              after->body.substr(after->body.find(",\"allowLoad\"")));
  }
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
}

#ifdef VORHOST_HAVE_STEP
// Waits until the event stream carries an import's progress: the read has begun.
bool ProgressSeen(EventHub& hub, long* after) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    EventHub::Batch batch;
    // Waits at most 200 ms at a time, so the ten seconds are checked again even when no record
    // comes. A result other than Records, such as a wait that ran out, just tries again.
    if (hub.Next(*after, std::chrono::milliseconds(200), 100, &batch) != EventHub::Records)
      continue;
    for (const auto& record : batch) {
      *after = record.first;
      // after already stands at this record when the function returns, and not at the end of the
      // batch: a later call goes on with the next one and does not take the same progress for a
      // new import's.
      if (Contains(record.second, "\"progress\":")) return true;
    }
  }
  return false;
}

// A page's import is read on the request's thread: while the worker reads, the host thread
// answers the page; a cancel ends the read and the import fails, naming the file.
TEST(ServeApi, AnImportIsReadOffTheHostThreadAndCanBeCancelled) {
  const std::string slow = testing::TempDir() + "serve-slow-worker-" + std::to_string(getpid());
  std::ofstream(slow) << "#!/bin/sh\nsleep 3\nexec '" << VORHOST_EXECUTABLE << "' \"$@\"\n";
  ASSERT_EQ(0, chmod(slow.c_str(), 0700));
  const std::string model = VOR_SOURCE_DIR "/examples/models/bench.step";
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->allowLoad = true;
      options->importWorker = slow;
      options->imports.useCache = false;
    });
    auto post = [&](const std::string& text) {
      return std::async(std::launch::async, [&served, text] {
        httplib::Client client = served.Client();
        auto answer = client.Post("/api/run", text, "text/plain");
        return answer ? std::make_pair(answer->status, answer->body)
                      : std::make_pair(0, std::string());
      });
    };
    httplib::Client client = served.Client();
    long seen = served.Hub().Last();
    auto imported = post("import " + model + " as B");
    ASSERT_TRUE(ProgressSeen(served.Hub(), &seen));
    auto state = client.Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(200, state->status);
    EXPECT_NE(std::future_status::ready, imported.wait_for(std::chrono::seconds(0)))
        << "the state was answered only once the import was done";
    const auto done = imported.get();
    EXPECT_EQ(200, done.first) << done.second;
    EXPECT_TRUE(Contains(done.second, "imported B from")) << done.second;

    seen = served.Hub().Last();  // the first import's records are behind
    auto cancelled = post("import " + model + " as C");
    ASSERT_TRUE(ProgressSeen(served.Hub(), &seen));
    auto cancel = client.Post("/api/import/cancel", "", "text/plain");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(200, cancel->status);
    const auto refused = cancelled.get();
    EXPECT_EQ(422, refused.first) << refused.second;
    EXPECT_TRUE(Contains(refused.second, "import of " + model + " cancelled")) << refused.second;
  }
  std::remove(slow.c_str());
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
}
#endif

TEST(ServeApi, PreselectionAsksTheAgentsAndChangesNothing) {
  ServedSession served;
  httplib::Client client = served.Client();
  ASSERT_EQ(200, client.Post("/api/run", "start VORSampleAcquireReferences", "text/plain")->status);
  // The number of the newest record and the whole state are taken before the questions are asked.
  // Both must be the same afterwards, which would show even a question that only left a record.
  const long records = served.Hub().Last();
  const std::string state = client.Get("/api/state")->body;

  auto bolt = client.Get("/api/preselect?path=ToBolt");
  ASSERT_TRUE(bolt);
  EXPECT_EQ(200, bolt->status);
  EXPECT_TRUE(Contains(bolt->body, "\"accepted\":true,\"by\":\"ImmersiveObject\"")) << bolt->body;
  auto use = client.Get("/api/preselect?path=ToBoltUse");
  EXPECT_TRUE(Contains(use->body, "\"accepted\":false")) << use->body;
  // A path that was never declared is not found, while a request that names none is malformed.
  EXPECT_EQ(404, client.Get("/api/preselect?path=Nowhere")->status);
  EXPECT_EQ(400, client.Get("/api/preselect")->status);

  // Nothing was valuated, reported or changed: a pick is still taken afterwards.
  EXPECT_EQ(records, served.Hub().Last());
  EXPECT_EQ(state, client.Get("/api/state")->body);
  auto pick = client.Post("/api/run", "pick ToBolt", "text/plain");
  EXPECT_TRUE(Contains(pick->body, "path-accepted")) << pick->body;
  EXPECT_TRUE(Contains(pick->body, "RunCommand received 1 object: Bolt")) << pick->body;
  // With Select back in focus, any path would be taken.
  EXPECT_TRUE(Contains(client.Get("/api/preselect?path=ToBoltUse")->body,
                       "\"accepted\":true,\"by\":\"Select\""));
}

TEST(ServeApi, RequestsFromAnotherHostOrOriginAreRefused) {
  ServedSession served;
  struct Case {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const std::string self = served.Self();
  // A case that gives no Host gets the one httplib writes itself, the address and port it
  // connected to. The refused cases differ from the allowed ones in a single thing, the name, the
  // port, the scheme or the origin, so each shows that this part is compared.
  const Case cases[] = {
      {"its own host, no origin", {}, 200},
      {"its own origin", {{"Origin", "http://" + self}}, 200},
      {"a rebound name", {{"Host", "attacker.example:" + std::to_string(served.Port())}}, 403},
      {"localhost, which always means this machine",
       {{"Host", "localhost:" + std::to_string(served.Port())}}, 200},
      {"localhost with its origin",
       {{"Host", "localhost:" + std::to_string(served.Port())},
        {"Origin", "http://localhost:" + std::to_string(served.Port())}},
       200},
      {"localhost on another port", {{"Host", "localhost:1"}}, 403},
      {"another port", {{"Host", "127.0.0.1:1"}}, 403},
      {"another origin", {{"Origin", "http://attacker.example"}}, 403},
      {"a null origin", {{"Origin", "null"}}, 403},
      {"the origin over https", {{"Origin", "https://" + self}}, 403},
  };
  httplib::Client client = served.Client();
  const long records = served.Hub().Last();
  for (const Case& c : cases) {
    auto answer = client.Post("/api/run", c.headers, "echo hello", "text/plain");
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(c.status, answer->status) << c.what << ": " << answer->body;
    if (c.status != 200) {
      EXPECT_TRUE(Contains(answer->body, "\"error\":{\"message\":\"expected")) << answer->body;
      // The page is refused under the same headers as the API, so the check is not tied to /api/
      // addresses.
      auto page = client.Get("/", c.headers);
      EXPECT_EQ(403, page->status) << c.what;
    }
  }
  // The four allowed echoes, with their input lines; nothing of the refused ones.
  EXPECT_EQ(records + 8, served.Hub().Last());
}

// Returns a connected socket that the caller has to close, or -1 with nothing left open. The tests
// below need exact bytes on the wire, such as two lengths or a head without end, which an HTTP
// client would not send.
int RawConnection(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What a raw connection got back for what it sent: until the server closed it, or (whole false)
// until the end of the first line.
std::string RawAnswer(int port, const std::string& request, bool whole = true) {
  const int fd = RawConnection(port);
  std::string answer;
  // Without MSG_NOSIGNAL, writing to a connection the server has already closed would end the
  // whole test process by a signal.
  if (fd >= 0 && send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // With whole set, the loop ends only when recv gives 0 or an error, so a connection the server
    // keeps open holds the caller until its idle limit. Otherwise the end of the first line is
    // enough, and what was read beyond it is returned too.
    for (ssize_t n; (whole || answer.find("\r\n") == std::string::npos) &&
                    (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<size_t>(n));
  }
  if (fd >= 0) close(fd);
  return answer;
}

// The status line a raw connection got back, or "" when it got none.
std::string RawStatusLine(int port, const std::string& request) {
  const std::string answer = RawAnswer(port, request, false);
  // An answer without a line end is returned as it is, since find gives npos; that makes the
  // result "" when nothing came.
  return answer.substr(0, answer.find("\r\n"));
}

// A page of another site (another port is another origin but the same site) has the browser
// send requests with no Origin (an <img>, a form) but with Sec-Fetch-Site: they get 403 and take
// no event stream, so that the page's own always gets one.
TEST(ServeApi, RequestsABrowserSentForAnotherSiteTakeNothing) {
  ServeServer::Limits limits;
  limits.maxStreams = 2;
  ServedSession served(limits, limits.maxStreams);
  const std::string host = "Host: " + served.Self() + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    const char* status;
  };
  auto get = [&](const std::string& path, const std::string& fetch) {
    return "GET " + path + " HTTP/1.1\r\n" + host + fetch + "Connection: close\r\n\r\n";
  };
  const std::string image = "Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n";
  const std::string navigate = "Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n";
  std::vector<Case> cases;
  for (int i = 0; i < 4; ++i) {
    cases.push_back({"an image of another port",
                     get("/api/events", "Sec-Fetch-Site: same-site\r\n" + image),
                     "HTTP/1.1 403 Forbidden"});
    cases.push_back({"an image of another site",
                     get("/api/events", "Sec-Fetch-Site: cross-site\r\n" + image),
                     "HTTP/1.1 403 Forbidden"});
  }
  const Case more[] = {
      {"a form of another site",
       "POST /api/run HTTP/1.1\r\n" + host +
           "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nContent-Length: 10\r\n"
           "Connection: close\r\n\r\necho hello",
       "HTTP/1.1 403 Forbidden"},
      {"a link from another site to the session",
       get("/api/session", "Sec-Fetch-Site: cross-site\r\n" + navigate), "HTTP/1.1 403 Forbidden"},
      {"two sites",
       get("/api/state", "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n"),
       "HTTP/1.1 403 Forbidden"},
      {"an unknown site", get("/api/state", "Sec-Fetch-Site: elsewhere\r\n"),
       "HTTP/1.1 403 Forbidden"},
      // A link from elsewhere to the page itself is followed (there is no page here: 404).
      {"a link from another site to the page",
       get("/", "Sec-Fetch-Site: cross-site\r\n" + navigate), "HTTP/1.1 404 Not Found"},
      {"the page's own", get("/api/state", "Sec-Fetch-Site: same-origin\r\n"), "HTTP/1.1 200 OK"},
      {"an address typed", get("/api/state", "Sec-Fetch-Site: none\r\n" + navigate),
       "HTTP/1.1 200 OK"},
      {"no browser", get("/api/state", ""), "HTTP/1.1 200 OK"},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  const long records = served.Hub().Last();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.status, RawStatusLine(served.Port(), c.request));
  }
  EXPECT_EQ(records, served.Hub().Last()) << "a refused request runs nothing";
  EXPECT_EQ(0, served.Hub().OpenStreams());
  // Every slot is still the page's.
  int status = 0;
  served.Client().Get(
      "/api/events", {{"Sec-Fetch-Site", "same-origin"}},
      [&](const httplib::Response& response) {
        status = response.status;
        return false;
      },
      [](const char*, size_t) { return false; });
  EXPECT_EQ(200, status);
}

TEST(ServeApi, TwoLengthsOfOneBodyAreRefusedAndNothingRuns) {
  ServedSession served;
  const long records = served.Hub().Last();
  const std::string head = "POST /api/run HTTP/1.1\r\nHost: " + served.Self() +
                           "\r\nContent-Type: text/plain\r\n";
  // "echo hello" has 10 bytes. Read with the length 4 it would be "echo" and six bytes left over
  // as the start of another request, so two readers could disagree on where the body ends.
  EXPECT_EQ("HTTP/1.1 400 Bad Request",
            RawStatusLine(served.Port(), head + "Content-Length: 10\r\nContent-Length: 4\r\n"
                                                "\r\necho hello"));
  EXPECT_EQ(records, served.Hub().Last()) << "a refused request runs nothing";
  // The same head with one length is accepted, which shows that the pair of lengths caused the
  // refusal and nothing else in the request.
  EXPECT_EQ("HTTP/1.1 200 OK",
            RawStatusLine(served.Port(), head + "Content-Length: 10\r\n\r\necho hello"));
}

// A body in chunks escapes the cap on a body's length: it is refused before it is read, however
// small or large, and nothing runs.
TEST(ServeApi, ABodyInChunksIsRefusedUnread) {
  ServeServer::Limits limits;
  limits.maxBody = 1024;
  ServedSession served(limits, limits.maxStreams);
  const long records = served.Hub().Last();
  const std::string head = "POST /api/run HTTP/1.1\r\nHost: " + served.Self() +
                           "\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string large;
  // 400 is hexadecimal for 1024, so each chunk is as large as the cap and all of them together
  // hold 128 KiB.
  for (int i = 0; i < 128; ++i) large += "400\r\n" + std::string(1024, 'x') + "\r\n";
  // The small body declares "a", which is 10 in hexadecimal, the length of "echo hello". It is
  // well below the cap of 1024 and refused all the same: chunks as such are not taken, whatever
  // they add up to.
  for (const std::string& body : {std::string("a\r\necho hello\r\n0\r\n\r\n"), large + "0\r\n\r\n"}) {
    EXPECT_EQ("HTTP/1.1 411 Length Required", RawStatusLine(served.Port(), head + body));
  }
  EXPECT_EQ(records, served.Hub().Last()) << "a refused request runs nothing";
}

// Heads without end, too many or too long header lines, bodies longer than the cap or cut
// short: each is answered by the server before any of it runs, and the connection ends.
TEST(ServeApi, RequestsThatDoNotComeWholeOrWithinTheCapsAreAnsweredAndEnd) {
  ServeServer::Limits limits;
  limits.maxBody = 1024;
  limits.requestMs = 300;
  limits.idleMs = 300;
  ServedSession served(limits, limits.maxStreams);
  const long records = served.Hub().Last();
  const std::string host = "Host: " + served.Self() + "\r\n";
  const std::string get = "GET /api/state HTTP/1.1\r\n" + host;
  auto lines = [](int n, size_t length) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += "X-Line-" + std::to_string(i) + ": " + std::string(length, 'v') + "\r\n";
    return text;
  };
  auto run = [&](size_t length, const std::string& sent) {
    return "POST /api/run HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\nContent-Length: " +
           std::to_string(length) + "\r\n\r\n" + sent;
  };
  auto length = [&](const std::string& value) {
    return "POST /api/run HTTP/1.1\r\n" + host + "Content-Type: text/plain\r\nContent-Length: " +
           value + "\r\n\r\n";
  };
  // A body of exactly the cap: "echo " and a word.
  const std::string capped = "echo " + std::string(limits.maxBody - 5, 'w');
  // Bytes that are no request, the same each run.
  std::string junk;
  std::mt19937 bytes(7);
  for (int i = 0; i < 200; ++i) junk += static_cast<char>(bytes() & 0xff);
  struct Case {
    const char* what;
    std::string request;
    const char* status;  // "" for none: the connection ends without an answer
  };
  const Case cases[] = {
      {"one hundred header lines", get + lines(99, 10) + "\r\n", "HTTP/1.1 200 OK"},
      {"one more", get + lines(100, 10) + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a header flood", get + lines(100000, 2), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a head of more than 64 KiB", get + lines(20, 4000) + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a body of the cap", run(capped.size(), capped), "HTTP/1.1 200 OK"},
      {"one byte more", run(capped.size() + 1, capped + "w"), "HTTP/1.1 413 Payload Too Large"},
      {"a length of a gibibyte", run(1ull << 30, "echo x"), "HTTP/1.1 413 Payload Too Large"},
      {"a head that does not end", get + "X-Slow: 1\r\n", "HTTP/1.1 408 Request Timeout"},
      {"a body cut short", run(100, "echo short"), "HTTP/1.1 408 Request Timeout"},
      {"an empty Origin", get + "Origin: \r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"nothing at all", "", ""},
      // No request at all: 400 as soon as it shows, not 411 or a wait for the rest.
      {"200 bytes of noise", junk, "HTTP/1.1 400 Bad Request"},
      {"200 bytes of noise and an empty line", junk + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a request line with NULs", std::string("GET /api/state\0\0 HTTP/1.1\r\n", 27) + host + "\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a method of control bytes", "P\x01\x02T /api/run HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a header with no colon", get + "Content-Length 5\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a header line that goes on the one before", get + "X-A: a\r\n\tb\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      // Bodies whose end the head does not give: refused from it, nothing read, no worker held
      // (a worker reading them would answer 408 at best, or run what came before the close).
      {"a body without a length", "POST /api/run HTTP/1.1\r\n" + host + "\r\necho unbounded",
       "HTTP/1.1 411 Length Required"},
      {"a PUT without a length", "PUT /api/run HTTP/1.1\r\n" + host + "\r\necho x",
       "HTTP/1.1 411 Length Required"},
      {"a DELETE without a length", "DELETE /api/run HTTP/1.1\r\n" + host + "\r\n",
       "HTTP/1.1 411 Length Required"},
      {"chunks with a length", "POST /api/run HTTP/1.1\r\n" + host +
       "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n",
       "HTTP/1.1 411 Length Required"},
      {"a length with a sign", length("+1") + "1", "HTTP/1.1 400 Bad Request"},
      {"a negative length", length("-1"), "HTTP/1.1 400 Bad Request"},
      {"a length with an exponent", length("1e1") + "echo x", "HTTP/1.1 400 Bad Request"},
      {"a length with a quote", length("1\"2") + "echo x", "HTTP/1.1 400 Bad Request"},
      {"a list of lengths", length("10,10") + "echo hello", "HTTP/1.1 400 Bad Request"},
      {"an empty length", length("") + "echo x", "HTTP/1.1 400 Bad Request"},
      {"a length and a word", length("6 x") + "echo x", "HTTP/1.1 400 Bad Request"},
      {"a length of 19 digits", length("0000000000000000006") + "echo x",
       "HTTP/1.1 400 Bad Request"},
      {"a length that wraps around to 1", length("18446744073709551617") + "x",
       "HTTP/1.1 400 Bad Request"},
      {"a length of 18 digits", length("100000000000000000"), "HTTP/1.1 413 Payload Too Large"},
      {"a length of the cap named in small letters",
       "POST /api/run HTTP/1.1\r\n" + host + "content-length: 1025\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"a length of 18 digits, leading zeros", length("000000000000000006") + "echo y",
       "HTTP/1.1 200 OK"},
      {"a GET of no body", get + "Content-Length: 0\r\n\r\n", "HTTP/1.1 200 OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = RawAnswer(served.Port(), c.request);
    EXPECT_EQ(c.status, answer.substr(0, answer.find("\r\n")));
    // A refusal has the API's shape, whatever the client's text it quotes.
    if (answer.size() > 9 && answer[9] != '2') {
      const nlohmann::json body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
      ASSERT_TRUE(body.is_object()) << answer;
      EXPECT_EQ(0u, body["error"]["message"].get<std::string>().rfind("expected", 0)) << answer;
    }
  }
  EXPECT_EQ(records + 4, served.Hub().Last())
      << "only the body of the cap and the echo of leading zeros ran: their inputs, their echoes";

  // Two requests sent at once on one connection are answered in order, and the connection is
  // kept for a third until it is idle.
  const std::string both = RawAnswer(served.Port(), run(9, "echo 1st\n") + get + "\r\n");
  const size_t first = both.find("HTTP/1.1 200 OK");
  const size_t second = both.find("HTTP/1.1 200 OK", first + 1);
  ASSERT_NE(std::string::npos, second) << both;
  EXPECT_TRUE(Contains(both.substr(first, second - first), "1st")) << both;
  EXPECT_TRUE(Contains(both.substr(second), "\"focus\"")) << both;
}

// Clients that send a byte at a time, more of them than the server has threads, take no thread
// from the page: it is answered while they go on.
TEST(ServeApi, SlowClientsTakeNoThreadFromThePage) {
  ServedSession served;
  std::vector<int> slow;
  // The connections are opened before a byte is sent, so the server holds all 64 when the page's
  // request comes.
  for (int i = 0; i < 64; ++i) {
    const int fd = RawConnection(served.Port());
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  // Ends inside the value of a header: whatever follows only makes that value longer.
  const std::string head = "GET /api/state HTTP/1.1\r\nHost: " + served.Self() + "\r\nX-Slow: ";
  std::atomic<bool> done{false};
  // Sends the head one byte every 50 ms on all the connections, then 'z' without end. No request
  // is ever complete, and no connection falls silent either.
  std::thread dribble([&] {
    for (size_t at = 0; !done; ++at) {
      const char byte = at < head.size() ? head[at] : 'z';
      for (int fd : slow) send(fd, &byte, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  httplib::Client client = served.Client();
  // Shorter than the limit Client() sets: the page has to be answered while the slow clients are
  // sending, not once they have been given up.
  client.set_read_timeout(4, 0);
  auto state = client.Get("/api/state");
  auto ran = client.Post("/api/run", "echo still-served", "text/plain");
  // The thread is stopped and joined and the sockets are closed before anything is asserted. A
  // failed assertion returns at once, and a thread destroyed while it can still be joined ends the
  // process.
  done = true;
  dribble.join();
  for (int fd : slow) close(fd);
  ASSERT_TRUE(state) << "no answer while slow clients were sending";
  EXPECT_EQ(200, state->status);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(Contains(ran->body, "still-served")) << ran->body;
}

// How long until the server closes fd (reading what it sends), in milliseconds; -1 past waitMs.
long MsUntilClosed(int fd, int waitMs) {
  const auto start = std::chrono::steady_clock::now();
  timeval timeout{0, 100 * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char buffer[256];
  for (;;) {
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    if (ms > waitMs) return -1;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return ms;
  }
}

// The status line of a request sent in two pieces pauseMs apart, after idleMs with nothing.
std::string SentInTwo(int port, const std::string& request, int idleMs, int pauseMs) {
  const int fd = RawConnection(port);
  if (fd < 0) return "";
  std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
  const std::size_t half = request.size() / 2;
  send(fd, request.data(), half, MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  send(fd, request.data() + half, request.size() - half, MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; answer.find("\r\n") == std::string::npos &&
                  (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

// A connection with nothing on it has the idle allowance; a request, from its first byte, the
// request allowance: each its own, whichever is the longer.
TEST(ServeApi, TheIdleAndTheRequestAllowancesAreEachTheirOwn) {
  ServeServer::Limits shortIdle;
  shortIdle.idleMs = 300;
  shortIdle.requestMs = 3000;
  ServeServer::Limits longIdle;
  longIdle.idleMs = 2500;
  longIdle.requestMs = 1000;
  ServedSession first(shortIdle, shortIdle.maxStreams);
  ServedSession second(longIdle, longIdle.maxStreams);
  const std::string state = "GET /api/state HTTP/1.1\r\nHost: ";
  std::string slowRequest;
  std::string lateRequest;
  long idleClosedMs = 0;
  std::thread idle([&] {
    const int fd = RawConnection(first.Port());
    idleClosedMs = MsUntilClosed(fd, 5000);
    close(fd);
  });
  // A request that takes longer than the idle allowance to come whole.
  std::thread slow([&] {
    slowRequest = SentInTwo(first.Port(), state + first.Self() + "\r\n\r\n", 0, 1200);
  });
  // A request that begins late in the idle allowance, past the request allowance from when
  // the connection came.
  std::thread late([&] {
    lateRequest = SentInTwo(second.Port(), state + second.Self() + "\r\n\r\n", 1500, 400);
  });
  idle.join();
  slow.join();
  late.join();
  EXPECT_GE(idleClosedMs, 200);
  EXPECT_LT(idleClosedMs, 2000) << "a connection with nothing on it had the request allowance";
  EXPECT_EQ("HTTP/1.1 200 OK", slowRequest) << "a request coming had the idle allowance";
  EXPECT_EQ("HTTP/1.1 200 OK", lateRequest) << "a request's allowance began before its first byte";
}

// A burst of connections while none is accepted yet: each is taken by the listening socket at
// once, none waits a second for its SYN to be sent again.
TEST(ServeApi, ABurstOfConnectionsIsTakenAtOnce) {
  ServeServer server(nullptr, nullptr, nullptr, "", ServeServer::Limits());
  std::string error;
  ASSERT_TRUE(server.Bind(0, &error)) << error;
  const int kBurst = 128;
  std::vector<pollfd> connecting;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kBurst; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    connecting.push_back(pollfd{fd, POLLOUT, 0});
  }
  int connected = 0;
  for (int wait = 0; wait < 50 && connected < kBurst; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    poll(connecting.data(), connecting.size(), 0);
    connected = 0;
    for (pollfd& p : connecting) {
      int failure = 1;
      socklen_t size = sizeof failure;
      if ((p.revents & POLLOUT) && getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 &&
          failure == 0)
        ++connected;
    }
  }
  for (pollfd& p : connecting) close(p.fd);
  EXPECT_EQ(kBurst, connected) << "within half a second, with none accepted";
}

// The number of the first record a stream at path (with headers) gives, or -1 for none.
long FirstRecordOf(ServedSession& served, const httplib::Headers& headers,
                   const std::string& path) {
  std::string text;
  // An event stream does not end by itself. Returning false makes httplib close it, here once a
  // data line and the blank line that ends its event have come. The result of Get is not looked
  // at, as a stream broken off counts as an error there.
  served.Client().Get(path, headers, [&](const char* data, size_t n) {
    text.append(data, n);
    return text.find("data: ") == std::string::npos ||
           text.find("\n\n", text.find("data: ")) == std::string::npos;
  });
  std::vector<std::string> records = DataLines(text);
  return records.empty() ? -1 : SeqOf(records.front());
}

TEST(ServeApi, BodiesStreamsAndUnknownRequestsAreCapped) {
  ServeServer::Limits limits;
  limits.maxBody = 1024;
  limits.maxStreams = 2;
  limits.streamWaitMs = 100;
  // The hub is given the same number of streams as the server, so the two agree on when a stream
  // is one too many.
  ServedSession served(limits, limits.maxStreams);
  httplib::Client client = served.Client();

  auto big = client.Post("/api/run", "echo " + std::string(2000, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(413, big->status);
  EXPECT_TRUE(Contains(big->body, "\"error\"")) << big->body;
  // 905 bytes, below the cap of 1024: the refusal above was for the size and left the connection
  // or its successor usable.
  EXPECT_EQ(200, client.Post("/api/run", "echo " + std::string(900, 'x'), "text/plain")->status);

  auto unknown = client.Get("/api/nothing");
  EXPECT_EQ(404, unknown->status);
  EXPECT_TRUE(Contains(unknown->body, "\"error\"")) << unknown->body;
  auto put = client.Put("/api/run", "echo x", "text/plain");
  EXPECT_EQ(405, put->status);
  EXPECT_EQ(400, client.Get("/api/events?from=minus")->status);
  EXPECT_EQ(404, client.Get("/api/model/none.glb")->status);

  // A stream starts after the record it is given: a reconnecting browser's Last-Event-ID wins
  // over where the page began.
  const long last = served.Hub().Last();
  auto firstRecord = [&](const httplib::Headers& headers, const std::string& path) {
    return FirstRecordOf(served, headers, path);
  };
  EXPECT_EQ(1, firstRecord({}, "/api/events?from=0"));
  // The header names last - 2 as the newest record seen, so the stream goes on with last - 1. Had
  // from=0 in the address won, it would have begun with 1.
  EXPECT_EQ(last - 1,
            firstRecord({{"Last-Event-ID", std::to_string(last - 2)}}, "/api/events?from=0"));


  // Two streams may be open; a third is refused while they are. (Under valgrind the threads are
  // slow: the waits are long, and nothing goes on before both streams are open.)
  auto waitFor = [&](const std::function<bool()>& condition) {
    // Asks every 10 ms, for about 30 seconds at most, and once more at the end, so a condition met
    // during the last sleep still counts.
    for (int wait = 0; wait < 3000 && !condition(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  };
  // The streams of firstRecord were broken off by the client, and the server may notice that
  // later. Were one still counted, the two below could not both open.
  ASSERT_TRUE(waitFor([&] { return served.Hub().OpenStreams() == 0; }));
  std::atomic<int> opened{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> streams;
  for (int i = 0; i < 2; ++i) {
    streams.emplace_back([&] {
      httplib::Client reader = served.Client();
      reader.Get("/api/events", [&](const char*, size_t) {
        // Runs only when bytes arrive, so a reader sees stop at the next piece of its stream and
        // not at once.
        if (stop) return false;
        ++opened;
        return true;
      });
    });
  }
  // On failure the readers are stopped and joined before FAIL, which returns from the test:
  // destroying a thread that was not joined would end the process and hide the message.
  if (!waitFor([&] { return served.Hub().OpenStreams() == 2; })) {
    stop = true;
    for (std::thread& t : streams) t.join();
    FAIL() << "the two streams did not open";
  }
  // Read no further than the status: a stream that opened would never end.
  int third = 0;
  client.Get(
      "/api/events",
      [&](const httplib::Response& response) {
        // This handler is called when the head has come, before any of the body. Returning false
        // for a 200 breaks the stream off there; a refusal is read to its end, as it has one.
        third = response.status;
        return response.status != 200;
      },
      [](const char*, size_t) { return true; });
  EXPECT_EQ(429, third);
  stop = true;
  for (std::thread& t : streams) t.join();
  // Streams that were closed give their places back. If the hub went on counting them, the page
  // could not open a stream again after a few reloads.
  EXPECT_TRUE(waitFor([&] { return served.Hub().OpenStreams() == 0; }));
}

TEST(ServeApi, AStreamOfAnotherRunStartsOverFromNow) {
  ServedSession served;
  httplib::Client client = served.Client();
  // Gives the stream a few records, so that last - 2 below names a record of this run.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(200, client.Post("/api/run", "echo x", "text/plain")->status);
  const long last = served.Hub().Last();
  auto firstRecord = [&](const httplib::Headers& headers, const std::string& path) {
    return FirstRecordOf(served, headers, path);
  };
  // Ids name this server's run. A browser that comes back with another run's id, or with one
  // beyond the newest record, reached a server started anew: it is told so (event: reset) and
  // follows from now, rather than waiting in silence for numbers that mean nothing here.
  auto opening = [&](const httplib::Headers& headers) {
    std::string text;
    served.Client().Get("/api/events", headers, [&](const char* data, size_t n) {
      text.append(data, n);
      // While "retry:" has not come, the inner find gives npos and the outer one, starting there,
      // gives npos too, so reading goes on. It ends with the blank line after it, by which time a
      // reset would have been sent.
      return text.find("\n\n", text.find("retry:")) == std::string::npos;
    });
    return text;
  };
  std::string first;
  served.Client().Get("/api/events?from=0", [&](const char* data, size_t n) {
    first.append(data, n);
    return first.find("\n", first.find("id: ")) == std::string::npos;
  });
  const std::string::size_type id = first.find("id: 1-");
  ASSERT_NE(std::string::npos, id) << first;
  // An id is the record's number, a hyphen and the run: "id: 1-" takes six characters, and the
  // rest of the line is the run. The test has to read it from a stream, as it differs from server
  // to server.
  const std::string run = first.substr(id + 6, first.find('\n', id) - id - 6);
  EXPECT_EQ(last - 1, firstRecord({{"Last-Event-ID", std::to_string(last - 2) + "-" + run}},
                                  "/api/events"));
  struct Reset {
    const char* what;
    std::string lastEventId;
    bool reset;
  };
  // A number alone is accepted as an id as well, so only its being beyond the newest record gives
  // the third one away. The other two name a record that exists and differ only in the run.
  const Reset resets[] = {
      {"this run's id", std::to_string(last) + "-" + run, false},
      {"another run's id", std::to_string(last) + "-1", true},
      {"beyond the newest record", std::to_string(last + 1000), true},
  };
  for (const Reset& r : resets)
    EXPECT_EQ(r.reset, Contains(opening({{"Last-Event-ID", r.lastEventId}}), "event: reset"))
        << r.what;
}

// Eight clients send a thousand statements each while eight pages follow the stream: every
// record reaches every stream once, in the order the host made them, and the host is left
// consistent.
TEST(ServeApiLoad, EightClientsAndEightStreams) {
  const int kClients = 8;
  const int kStatements = 1000;
  {
    ServedSession served;
    std::string setUp;
    // Each client gets two paths of its own. It picks them in turn, and nobody else picks them, so
    // two picks that follow each other never name the same path, however the clients interleave.
    // That is why each pick must change the selection.
    for (int c = 0; c < kClients; ++c) {
      setUp += "object A" + std::to_string(c) + " desc PLMCoreReference impl\n";
      setUp += "object B" + std::to_string(c) + " desc PLMCoreReference impl\n";
      setUp += "path PA" + std::to_string(c) + " Product/A" + std::to_string(c) + "\n";
      setUp += "path PB" + std::to_string(c) + " Product/B" + std::to_string(c) + "\n";
    }
    httplib::Client admin = served.Client();
    ASSERT_EQ(200, admin.Post("/api/run", setUp, "text/plain")->status);
    const long first = served.Hub().Last();

    // Made at its full size before the threads start: each reader appends to its own string, and
    // the vector does not move them, so no lock is needed.
    std::vector<std::string> received(kClients);
    std::vector<std::thread> readers;
    for (int s = 0; s < kClients; ++s) {
      readers.emplace_back([&, s] {
        httplib::Client reader = served.Client();
        reader.Get("/api/events?from=" + std::to_string(first), [&, s](const char* data, size_t n) {
          received[s].append(data, n);
          // The note is sent when all the clients have finished, so it is the sign that everything
          // before it was received.
          return received[s].find("\"note\":\"all-sent\"") == std::string::npos;
        });
      });
    }
    // Waits up to about five seconds for all the streams. They would get the records anyway, as
    // they start after first, but the test is about streams that follow while the statements run.
    for (int wait = 0; wait < 500 && served.Hub().OpenStreams() < kClients; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kClients, served.Hub().OpenStreams());

    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client = served.Client();
        for (int i = 0; i < kStatements; ++i) {
          // Starts with A and changes at each statement: the check at the end relies on even
          // counts being A and odd ones B.
          std::string path = (i % 2 ? "PB" : "PA") + std::to_string(c);
          auto answer = client.Post("/api/run", "pick " + path, "text/plain");
          if (!answer || answer->status != 200 ||
              !Contains(answer->body, "\"event\":\"selection-changed\""))
            ++failures;
        }
      });
    }
    // Joined before the note is sent, so no client's record can come after it.
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(0, failures.load());
    ASSERT_EQ(
        200,
        admin.Post("/api/run", "echo all-sent\nexpect selection 1\nexpect live 0", "text/plain")
            ->status);
    for (std::thread& t : readers) t.join();

    for (int s = 0; s < kClients; ++s) {
      std::vector<std::string> records = DataLines(received[s]);
      // What came after the note may or may not have been read: it is not counted.
      while (!records.empty() && !Contains(records.back(), "\"note\":\"all-sent\""))
        records.pop_back();
      // Each pick is an input and a selection change; then the echo's input and its note.
      ASSERT_EQ(static_cast<size_t>(kClients * kStatements * 2 + 2), records.size())
          << "stream " << s;
      // The numbers must go up by one from the first record after the set-up. A record that was
      // lost, doubled or out of place breaks the count at once.
      long expected = first + 1;
      std::vector<int> next(kClients, 0);
      bool inOrder = true;
      for (const std::string& record : records) {
        inOrder = inOrder && SeqOf(record) == expected++;
        std::string::size_type input = record.find("\"input\":\"pick P");
        if (input == std::string::npos) continue;
        // The text searched for has 15 characters, so the letter of the path stands right behind
        // it and the client's number next. One digit is read, so this holds for at most ten
        // clients.
        char which = record[input + 15];
        int client = record[input + 16] - '0';
        // The range of client is asked before it is used as an index. Each client's own picks must
        // alternate from A on, which shows that its order was kept among those of the others; once
        // something is out of order, counting stops.
        inOrder = inOrder && client >= 0 && client < kClients &&
                  which == (next[client]++ % 2 ? 'B' : 'A');
      }
      EXPECT_TRUE(inOrder) << "stream " << s;
      for (int c = 0; c < kClients; ++c) EXPECT_EQ(kStatements, next[c]);
    }
    auto checks =
        admin.Post("/api/run", "expect focus Select\nexpect commands Select", "text/plain");
    // The host is asked after the load: Select has the focus and is the only command. The second
    // check covers both answers, as one expectation that was not met would show "met":false.
    EXPECT_TRUE(Contains(checks->body, "\"met\":true,\"found\":\"Select\"")) << checks->body;
    EXPECT_FALSE(Contains(checks->body, "\"met\":false")) << checks->body;
  }
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
}

// The session so far as a script that vorhost --check replays to the same outcome.
TEST(ServeApi, TheSessionDownloadedReplaysWithCheck) {
  // Filled inside the block and used after it, so the replay in another process does not run
  // beside the served session.
  std::string script;
  {
    ServedSession served;
    httplib::Client client = served.Client();
    // One of the steps is an expectation that does not hold. It is answered with 200 like the
    // others, as the statement itself ran, and the script must keep it only as a comment, or the
    // replay would fail on it.
    const char* steps[] = {
        "start VORSampleAcquireReferences", "pick ToBoltUse",   "pick ToBolt",
        "expect focus NotThisOne",          "select ToBoltUse", "select add ToBolt"};
    for (const char* step : steps)
      EXPECT_EQ(200, client.Post("/api/run", step, "text/plain")->status) << step;
    // A statement that fails takes the failure armed before it: the replay must too.
    EXPECT_EQ(200, client.Post("/api/run", "fail 1", "text/plain")->status);
    // The armed failure strikes this statement. In the script it becomes a comment followed by
    // "fail off", so that in the replay the failure does not strike "object R" instead.
    EXPECT_EQ(422, client.Post("/api/run", "object Q", "text/plain")->status);
    EXPECT_EQ(200, client.Post("/api/run", "object R", "text/plain")->status);
    auto session = client.Get("/api/session");
    ASSERT_TRUE(session);
    EXPECT_EQ(200, session->status);
    EXPECT_EQ("attachment; filename=\"session.vor\"",
              session->get_header_value("Content-Disposition"));
    script = session->body;
  }
  EXPECT_TRUE(Contains(script,
                       "pick ToBoltUse\n  expect event path-refused "
                       "VORSampleAcquireReferences: ImmersiveObject\n"))
      << script;
  EXPECT_TRUE(Contains(script, "  expect report RunCommand received 1 object: Bolt\n")) << script;
  EXPECT_TRUE(Contains(script, "# did not hold when it ran: expect focus NotThisOne\n")) << script;
  EXPECT_TRUE(Contains(script, "# failed when it ran: object Q\nfail off\nobject R\n")) << script;
  // The selection is checked by its paths: another pick of as many parts would not replay.
  EXPECT_TRUE(Contains(script, "select add ToBolt\n  expect focus Select\n"
                               "  expect selection 2 ToBoltUse ToBolt\n"))
      << script;
  const std::string file =
      testing::TempDir() + "serve-session-" + std::to_string(getpid()) + ".vor";
  std::ofstream(file) << script;
  // The exit code of --check is the verdict: 0 when the script ran and each expectation in it
  // held. Its output goes to a file beside the script.
  const std::string command =
      std::string(VORHOST_EXECUTABLE) + " --check " + file + " > " + file + ".out 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << script;
}

// A session found on the page in one checkout replays from a copy of it in another folder: its
// models and modules are named from the folder chosen on download, relative models of the start
// script are found beside it, and the plug-in is left to the replay to load.
TEST(ServeApi, TheSessionDownloadedReplaysFromACopyInAnotherFolder) {
  const std::string root = testing::TempDir() + "serve-portable-" + std::to_string(getpid());
  const std::string checkout = root + "/checkout";
  ASSERT_EQ(0, std::system(("rm -rf '" + root + "' && mkdir -p '" + checkout + "/scripts' '" +
                            checkout + "/build' '" + checkout + "/models'")
                               .c_str()));
  ASSERT_EQ(0, std::system(("cp '" VOR_SAMPLE_MODULE_FILE "' '" + checkout + "/build/'").c_str()));
  std::string start = std::string(kSetUp).substr(std::string(kSetUp).find('\n') + 1);
#ifdef VORHOST_HAVE_STEP
  ASSERT_EQ(0, std::system(("cp '" VOR_SOURCE_DIR "/examples/models/bench.step' '" + checkout +
                            "/models/'")
                               .c_str()));
  start += "import ../models/bench.step as Bench\n";
#endif
  std::ofstream(checkout + "/scripts/start.vor") << start;
  std::string script;
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->script = checkout + "/scripts/start.vor";
      options->modules = {VOR_PLUGIN_FILE, checkout + "/build/libVORSampleImmCommands.so"};
    });
    httplib::Client client = served.Client();
    for (const char* step : {"start VORSampleAcquireReferences", "pick ToBolt"})
      EXPECT_EQ(200, client.Post("/api/run", step, "text/plain")->status) << step;
    auto none = client.Get("/api/session?relative-to=" + checkout + "/none");
    EXPECT_EQ(400, none->status);
    EXPECT_TRUE(Contains(none->body, "found '" + checkout + "/none': no folder " + checkout +
                                         "/none\""))
        << none->body;
    // Without a folder, the paths stay absolute: a script that replays here from anywhere.
    EXPECT_TRUE(Contains(client.Get("/api/session")->body,
                         "\nload " + checkout + "/build/libVORSampleImmCommands.so\n"));
    auto session = client.Get(("/api/session?relative-to=" + checkout).c_str());
    ASSERT_TRUE(session);
    ASSERT_EQ(200, session->status) << session->body;
    script = session->body;
  }
  EXPECT_TRUE(Contains(script, "\nload build/libVORSampleImmCommands.so\n")) << script;
  EXPECT_FALSE(Contains(script, "libVORImmZEPGenCmd")) << script;
  EXPECT_FALSE(Contains(script, checkout + "/")) << "an absolute path of the checkout:\n" << script;
#ifdef VORHOST_HAVE_STEP
  EXPECT_TRUE(Contains(script, "\nimport models/bench.step as Bench\n")) << script;
#endif
  // Saved in the checkout, then the checkout copied elsewhere: the copy replays from its folder.
  std::ofstream(checkout + "/session.vor") << script;
  const std::string copy = root + "/elsewhere/clone";
  ASSERT_EQ(0, std::system(("mkdir -p '" + root + "/elsewhere' && cp -r '" + checkout + "' '" +
                            copy + "' && rm -rf '" + checkout + "'")
                               .c_str()));
  const std::string replay = "cd '" + copy + "' && '" VORHOST_EXECUTABLE "' --check session.vor > '" +
                             root + "/replay.out' 2>&1";
  EXPECT_EQ(0, std::system(replay.c_str())) << script;
}

// A module built anew is loaded again and the session replayed on it: what differs is said, a
// build that does not load leaves the one that was loaded, and the journal then holds what the
// session does with the module as it is now.
TEST(ServeApi, AReloadReplaysTheSessionOnTheModuleAsItIsNow) {
  const std::string folder = testing::TempDir() + "serve-reload-" + std::to_string(getpid());
  const std::string module = folder + "/libVORSampleImmCommands.so";
  auto build = [&](const std::string& command) {
    return std::system(("mkdir -p '" + folder + "' && " + command + " '" + folder +
                        "/next.so' && mv '" + folder + "/next.so' '" + module + "'")
                           .c_str());
  };
  ASSERT_EQ(0, build("cp '" VOR_SAMPLE_MODULE_FILE "'"));
  std::ofstream(folder + "/start.vor") << std::string(kSetUp).substr(std::string(kSetUp).find('\n') + 1);
  std::string journal;
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->script = folder + "/start.vor";
      options->modules = {VOR_PLUGIN_FILE, module};
    });
    httplib::Client client = served.Client();
    auto run = [&](const std::string& text) { return client.Post("/api/run", text, "text/plain"); };
    ASSERT_EQ(200, run("start VORSampleAcquireReferences\npick ToBolt")->status);
    EXPECT_EQ(400, run("echo first\nreload")->status) << "a reload comes alone";

    auto same = run("reload");
    ASSERT_EQ(200, same->status) << same->body;
    EXPECT_TRUE(Contains(same->body, "statements replayed, 0 differ\"")) << same->body;

    ASSERT_EQ(0, build("echo 'not a module' >"));
    auto broken = run("reload");
    ASSERT_EQ(200, broken->status) << broken->body;
    EXPECT_TRUE(Contains(broken->body, "0 differ; the build that was loaded is kept: ")) << broken->body;
    EXPECT_EQ(200, run("expect focus Select\nexpect registered VORSampleAcquireReferences")->status);

    // Another build, without the sample's commands: the statements that used them differ.
    ASSERT_EQ(0, build("cp '" VOR_OTHER_MODULE_FILE "'"));
    auto other = run("reload");
    ASSERT_EQ(200, other->status) << other->body;
    EXPECT_TRUE(Contains(other->body, "statement 9 'start VORSampleAcquireReferences' ran before, "
                                      "now fails: expected a command that can be created"))
        << other->body;
    // Each difference with its value then and now.
    EXPECT_TRUE(Contains(other->body, "after statement 10 'pick ToBolt': was report RunCommand "
                                      "received 1 object: Bolt, now no such event since the last "
                                      "mark; no report at all since it"))
        << other->body;
    EXPECT_TRUE(Contains(other->body, "after statement 10 'pick ToBolt': was selection 0, now 1"))
        << other->body;
    EXPECT_TRUE(Contains(other->body, "after statement 9 'start VORSampleAcquireReferences': was "
                                      "focus VORSampleAcquireReferences, now Select"))
        << other->body;
    EXPECT_FALSE(Contains(other->body, " 0 differ")) << other->body;
    journal = client.Get("/api/session")->body;
  }
  EXPECT_TRUE(Contains(journal, "# failed when it ran: start VORSampleAcquireReferences\n"
                                "pick ToBolt\n  expect focus Select\n  expect selection 1 ToBolt\n"))
      << journal;
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
  std::system(("rm -rf '" + folder + "'").c_str());
}

#ifdef VORHOST_HAVE_STEP
// What the page writes after picks and selections of an imported product parses and replays as
// it is: through vorhost --check, and through a reload, which finds nothing that differs.
TEST(ServeApi, ASessionOnImportedPartsReplaysAndReloadsAsItWasDownloaded) {
  const std::string folder = testing::TempDir() + "serve-imported-" + std::to_string(getpid());
  const std::string module = folder + "/libVORSampleImmCommands.so";
  ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "' && cp '" VOR_SAMPLE_MODULE_FILE "' '" +
                            module + "'")
                               .c_str()));
  std::ofstream(folder + "/start.vor") << "editor Design default Select\n";
  std::string script;
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->script = folder + "/start.vor";
      options->modules = {VOR_PLUGIN_FILE, module};
      options->models = {VOR_SOURCE_DIR "/examples/models/bench.step"};
    });
    httplib::Client client = served.Client();
    const char* steps[] = {
        "start VORSampleAcquireGeometry",
        "pick bench:Bench/Bracket-1/Bolt-1/Bolt-1.shape",
        "select bench:Bench/Leg-1/Leg-1.shape bench:Bench/Bracket-2",
        "start VORSampleSelectionCommand",
        "select add bench:Bench/Leg-2/Leg-2.shape",
        "close panel"};
    for (const char* step : steps) {
      auto ran = client.Post("/api/run", step, "text/plain");
      ASSERT_TRUE(ran);
      EXPECT_EQ(200, ran->status) << step << ": " << ran->body;
    }
    script = client.Get("/api/session")->body;
    auto reload = client.Post("/api/run", "reload", "text/plain");
    ASSERT_TRUE(reload);
    EXPECT_TRUE(Contains(reload->body, "statements replayed, 0 differ\"")) << reload->body;
  }
  EXPECT_TRUE(Contains(script, "  expect selection 3 bench:Bench/Leg-1/Leg-1.shape "
                               "bench:Bench/Bracket-2 bench:Bench/Leg-2/Leg-2.shape\n"))
      << script;
  std::ofstream(folder + "/session.vor") << script;
  const std::string command = "cd / && '" VORHOST_EXECUTABLE "' --check '" + folder +
                              "/session.vor' > '" + folder + "/replay.out' 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << script;
  EXPECT_EQ(0, ServedSession::Leaked());
  std::system(("rm -rf '" + folder + "'").c_str());
}
#endif

std::string ReadFile(const std::string& path);

#ifdef VORHOST_HAVE_STEP
// A module author's loop: the page serves the module's checkout, a session picked on it is
// downloaded for the checkout's tests/, and runs there as it is, as vorhost_add_sessions runs it
// (the module under test given with --module, which the session loads too), from a copy of the
// checkout elsewhere, whatever the current folder.
TEST(ServeApi, ASessionDownloadedForTheTestsFolderRunsThereWithTheModuleUnderTest) {
  const std::string root = testing::TempDir() + "serve-tests-folder-" + std::to_string(getpid());
  const std::string checkout = root + "/checkout";
  ASSERT_EQ(0, std::system(("rm -rf '" + root + "' && mkdir -p '" + checkout + "/build' '" +
                            checkout + "/tests/models' && cp '" VOR_SAMPLE_MODULE_FILE "' '" +
                            checkout + "/build/' && cp '" VOR_SOURCE_DIR
                            "/examples/models/bench.step' '" + checkout + "/tests/models/'")
                               .c_str()));
  std::string script;
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->script.clear();
      options->modules = {VOR_PLUGIN_FILE, checkout + "/build/libVORSampleImmCommands.so"};
      options->models = {checkout + "/tests/models/bench.step"};
    });
    httplib::Client client = served.Client();
    for (const char* step :
         {"start VORSampleAcquireGeometry", "pick bench:Bench/Leg-1/Leg-1.shape",
          "select bench:Bench/Leg-2/Leg-2.shape bench:Bench/Bracket-1"}) {
      auto ran = client.Post("/api/run", step, "text/plain");
      ASSERT_TRUE(ran);
      EXPECT_EQ(200, ran->status) << step << ": " << ran->body;
    }
    auto session = client.Get(("/api/session?relative-to=" + checkout + "/tests").c_str());
    ASSERT_TRUE(session);
    ASSERT_EQ(200, session->status) << session->body;
    script = session->body;
  }
  EXPECT_TRUE(Contains(script, "\nload ../build/libVORSampleImmCommands.so\n")) << script;
  EXPECT_TRUE(Contains(script, "\nimport models/bench.step\n")) << script;
  std::ofstream(checkout + "/tests/picked.vor") << script;
  const std::string clone = root + "/elsewhere/clone";
  ASSERT_EQ(0, std::system(("mkdir -p '" + root + "/elsewhere' && cp -r '" + checkout + "' '" +
                            clone + "' && rm -rf '" + checkout + "' && ln -s libVORSampleImmCommands.so '" +
                            clone + "/build/linked.so'")
                               .c_str()));
  // The module under test by another spelling of its file: a link, an absolute path.
  std::ofstream(clone + "/tests/spelled.vor")
      << "load ../build/linked.so\nload " << clone
      << "/build/libVORSampleImmCommands.so\nexpect registered VORSampleAcquireGeometry\n";
  const std::string runner = "'" VORHOST_EXECUTABLE "' --module '" VOR_PLUGIN_FILE "' --module '" +
                             clone + "/build/libVORSampleImmCommands.so' --check ";
  for (const std::string& run :
       {"cd '" + clone + "' && " + runner + "tests/picked.vor",
        "cd / && " + runner + "'" + clone + "/tests/picked.vor'",
        "cd '" + clone + "/tests' && " + runner + "spelled.vor"})
    EXPECT_EQ(0, std::system((run + " > '" + root + "/replay.out' 2>&1").c_str()))
        << run << "\n" << ReadFile(root + "/replay.out") << script;
  std::system(("rm -rf '" + root + "'").c_str());
}
#endif

// A file written anew is told once it has stayed as it is; one that is gone is waited for.
TEST(ServeModuleWatcher, AFileBuiltAnewIsToldOnceItIsWhole) {
  const std::string file = testing::TempDir() + "serve-watched-" + std::to_string(getpid()) + ".so";
  std::ofstream(file) << "first build";
  std::atomic<int> told{0};
  ModuleWatcher watcher({file}, [&](const std::string& changed) {
    EXPECT_EQ(file, changed);
    ++told;
  }, 10);
  watcher.Start();
  auto waitFor = [&](int count) {
    for (int wait = 0; wait < 500 && told < count; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return told.load();
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, told.load()) << "a file as it was is not told";
  std::ofstream(file) << "second build, longer";
  EXPECT_EQ(1, waitFor(1));
  std::remove(file.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(1, told.load()) << "a file that is gone is waited for";
  std::ofstream(file) << "third";
  EXPECT_EQ(2, waitFor(2));
  watcher.Stop();
  std::remove(file.c_str());
}

#ifdef VORHOST_HAVE_STEP
// The models named on the command line are read off the host thread, as a page's imports are:
// while the read is held (the worker waits on a pipe), the state answers and names the model
// being read, and a statement waits; once read, the model is imported once, the script runs,
// then the statement. Cancelled from the page instead, that read ends and only it: the next model
// is read, the session starts without the cancelled one, its script running up to a statement
// that needed it, and a later import of it works.
TEST(ServeApi, TheStartsModelsAreReadWhileTheStateAnswers) {
  const std::string base = testing::TempDir() + "serve-start-" + std::to_string(getpid());
  const std::string gate = base + ".fifo";
  const std::string worker = base + "-worker";
  const std::string script = base + ".vor";
  const std::string model = VOR_SOURCE_DIR "/examples/models/bracket.step";
  const std::string next = VOR_SOURCE_DIR "/examples/models/bench.step";
  // The set-up, then a statement that needs the model, then one after it.
  std::ofstream(script) << kSetUp << "tree bracket\necho after the tree\n";
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read");
    std::remove(gate.c_str());
    std::remove((gate + ".passed").c_str());
    ASSERT_EQ(0, mkfifo(gate.c_str(), 0600));
    // The first read waits at the pipe (in the shell itself: a cancel ends it whole); any other
    // read goes through at once.
    std::ofstream(worker) << "#!/bin/sh\nif [ ! -e '" << gate << ".passed' ]; then : > '" << gate
                          << ".passed'; read gate < '" << gate << "'; fi\nexec '"
                          << VORHOST_EXECUTABLE << "' \"$@\"\n";
    ASSERT_EQ(0, chmod(worker.c_str(), 0700));
    {
      ServedSession served(
          ServeServer::Limits(), 16,
          [&](ServeOptions* options) {
            options->models = {model, next};
            options->importWorker = worker;
            options->imports.useCache = false;
            options->allowLoad = true;
            options->script = script;
          },
          true);
      httplib::Client client = served.Client();
      client.set_read_timeout(10, 0);  // a state that waited for the read would never come
      auto state = client.Get("/api/state");
      ASSERT_TRUE(state) << "the state waited for the start's read";
      EXPECT_EQ(200, state->status);
      nlohmann::json document = nlohmann::json::parse(state->body);
      EXPECT_EQ(nlohmann::json::array({model, next}), document["starting"]["importing"])
          << state->body;
      EXPECT_TRUE(document["models"].empty()) << state->body;
      // A statement sent meanwhile waits for the start, and runs after its script.
      auto early = std::async(std::launch::async, [&served] {
        httplib::Client poster = served.Client();
        auto answer = poster.Post("/api/run", "expect editor Design", "text/plain");
        return answer ? std::make_pair(answer->status, answer->body)
                      : std::make_pair(0, std::string());
      });
      EXPECT_EQ(0, served.StartEnded());

      // The worker waits at the pipe once it has made the mark of its passing.
      for (int wait = 0; wait < 2000 && access((gate + ".passed").c_str(), F_OK) != 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (cancel) {
        auto cancelled = client.Post("/api/import/cancel", "", "text/plain");
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(200, cancelled->status);
      } else {
        // The read goes on once the worker may run (it has the pipe open for reading by then,
        // or opens it soon).
        int writer = -1;
        for (int wait = 0; wait < 2000 && writer < 0; ++wait) {
          writer = open(gate.c_str(), O_WRONLY | O_NONBLOCK);
          if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0) << "the worker never opened its pipe";
        close(writer);
      }
      for (int wait = 0; wait < 3000 && served.StartEnded() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(1, served.StartEnded()) << served.StartError();
      state = client.Get("/api/state");
      ASSERT_TRUE(state);
      document = nlohmann::json::parse(state->body);
      EXPECT_TRUE(document["starting"].is_null()) << state->body;
      EXPECT_EQ("Design", document["editor"]) << state->body;
      const auto waited = early.get();
      EXPECT_EQ(200, waited.first) << waited.second;
      EXPECT_TRUE(Contains(waited.second, "\"met\":true")) << waited.second;
      auto session = client.Get("/api/session");
      ASSERT_TRUE(session);
      if (!cancel) {
        ASSERT_EQ(2u, document["models"].size()) << state->body;
        EXPECT_EQ(next, document["models"][0]["file"]) << state->body;
        EXPECT_EQ(model, document["models"][1]["file"]) << state->body;
        EXPECT_TRUE(Contains(session->body, "\necho after the tree\n")) << session->body;
        continue;
      }
      ASSERT_EQ(1u, document["models"].size()) << state->body;
      EXPECT_EQ(next, document["models"][0]["file"]) << state->body;
      EXPECT_TRUE(Contains(session->body, "# cancelled when it was read: import " + model))
          << session->body;
      EXPECT_TRUE(Contains(session->body, "# failed when it ran: tree bracket")) << session->body;
      EXPECT_FALSE(Contains(session->body, "echo after the tree")) << session->body;
      // The transcript tells both: the read cancelled, and the statement that needed it.
      EventHub::Batch records;
      served.Hub().Next(0, std::chrono::milliseconds(0), 100000, &records);
      std::string transcript;
      for (const auto& record : records) transcript += record.second + "\n";
      EXPECT_TRUE(Contains(transcript, "\"error\":\"import of " + model + " cancelled\""))
          << transcript;
      EXPECT_TRUE(Contains(transcript, "\"error\":\"" + script + ":")) << transcript;
      auto again = client.Post("/api/run", "import " + model, "text/plain");
      ASSERT_TRUE(again);
      EXPECT_EQ(200, again->status) << again->body;
      document = nlohmann::json::parse(client.Get("/api/state")->body);
      EXPECT_EQ(2u, document["models"].size()) << document.dump();
    }
    EXPECT_EQ(0, ServedSession::Leaked());
    EXPECT_EQ(0, ServedSession::Faults());
  }
  std::remove(gate.c_str());
  std::remove((gate + ".passed").c_str());
  std::remove(worker.c_str());
  std::remove(script.c_str());
}
#endif

// Many commands alive are checked by their number: naming each one after every statement made
// the session grow with the square of the commands started.
TEST(ServeApi, ManyCommandsAliveAreCheckedByTheirNumber) {
  std::string script;
  {
    ServedSession served;
    httplib::Client client = served.Client();
    for (int i = 0; i < 12; ++i)
      ASSERT_EQ(200, client.Post("/api/run", "start VORSampleSelectionCommand", "text/plain")->status);
    // A count that holds is met by the number alone, an unmet one names them.
    const std::string counted =
        client.Post("/api/run", "expect commands 13\nexpect commands none", "text/plain")->body;
    EXPECT_TRUE(Contains(counted, "\"met\":true,\"found\":\"13\"")) << counted;
    EXPECT_TRUE(Contains(counted, "\"met\":false,\"found\":\"VORSampleSelectionCommand ")) << counted;
    const std::string unmet = client.Post("/api/run", "expect commands 12", "text/plain")->body;
    EXPECT_TRUE(Contains(unmet, "\"found\":\"13 (VORSampleSelectionCommand ")) << unmet;
    script = client.Get("/api/session")->body;
  }
  EXPECT_TRUE(Contains(script, "  expect commands VORSampleSelectionCommand Select\n")) << script;
  EXPECT_TRUE(Contains(script, "  expect commands 13\n")) << script;
  // Eight alive are still named, nine counted.
  std::string eight = "  expect commands";
  for (int i = 0; i < 7; ++i) eight += " VORSampleSelectionCommand";
  EXPECT_TRUE(Contains(script, eight + " Select\n")) << script;
  EXPECT_TRUE(Contains(script, "  expect commands 9\n")) << script;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  expect commands ", 0) != 0) continue;
    std::istringstream words(line.substr(18));
    int named = 0;
    for (std::string word; words >> word;) ++named;
    EXPECT_LE(named, 8) << line;
  }
  const std::string file = testing::TempDir() + "serve-many-" + std::to_string(getpid()) + ".vor";
  std::ofstream(file) << script;
  const std::string command =
      std::string(VORHOST_EXECUTABLE) + " --check " + file + " > " + file + ".out 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << script;
}

// A selection is checked by its paths' names while they fit in a few KiB and number at most
// 256, else by its size; either way the download replays.
TEST(ServeApi, ASelectionIsNamedWithinItsBoundsAndCountedBeyond) {
  // Names of 63 characters: 64 of them, each after a blank, are 4,096 bytes, the most named.
  auto name = [](int i) {
    std::string number = std::to_string(i);
    return "P" + std::string(62 - number.size(), '0') + number;
  };
  std::string declare;
  for (int i = 0; i < 300; ++i)
    declare += "object O" + std::to_string(i) + "\npath " + name(i) + " O" + std::to_string(i) + "\n";
  std::string script;
  {
    ServedSession served;
    httplib::Client client = served.Client();
    ASSERT_EQ(200, client.Post("/api/run", declare, "text/plain")->status);
    for (int count : {64, 65}) {
      std::string select = "select";
      for (int i = 0; i < count; ++i) select += " " + name(i);
      ASSERT_EQ(200, client.Post("/api/run", select, "text/plain")->status) << count;
    }
    // Short names: 256 are named, 257 counted.
    std::string shortNames;
    for (int i = 0; i < 257; ++i) shortNames += "path S" + std::to_string(i) + " O" + std::to_string(i) + "\n";
    ASSERT_EQ(200, client.Post("/api/run", shortNames, "text/plain")->status);
    for (int count : {256, 257}) {
      std::string select = "select";
      for (int i = 0; i < count; ++i) select += " S" + std::to_string(i);
      ASSERT_EQ(200, client.Post("/api/run", select, "text/plain")->status) << count;
    }
    script = client.Get("/api/session")->body;
  }
  EXPECT_TRUE(Contains(script, "  expect selection 64 " + name(0) + " ")) << "64 long names";
  EXPECT_TRUE(Contains(script, "  expect selection 65\n")) << "65 long names";
  EXPECT_TRUE(Contains(script, "  expect selection 256 S0 S1 ")) << "256 short names";
  EXPECT_TRUE(Contains(script, "  expect selection 257\n")) << "257 short names";
  const std::string file = testing::TempDir() + "serve-named-" + std::to_string(getpid()) + ".vor";
  std::ofstream(file) << script;
  EXPECT_EQ(0, std::system(("'" VORHOST_EXECUTABLE "' --check " + file + " > " + file +
                            ".out 2>&1").c_str()));
}

TEST(ServeJournal, ExpectableTextKeepsWholeWordsAnExpectLineCanHold) {
  struct Case {
    const char* text;
    const char* kept;
  };
  // The text is cut at the first thing that would not come back the same from a script line: two
  // blanks in a row, a '#', or a line end. The blank before the cut goes too, so "ends with a
  // #comment" keeps "ends with a".
  const Case cases[] = {
      {"RunCommand received 1 object: Bolt", "RunCommand received 1 object: Bolt"},
      {"two  blanks here", "two"},
      {"ends with a #comment", "ends with a"},
      {"first line\nsecond", "first line"},
      {"#at once", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kept, SessionJournal::ExpectableText(c.text)) << c.text;
}

// What a long session keeps is bounded in bytes, and what it let go is said: a stream that
// lags behind what the hub kept is told it lost records; an expectation that may have looked
// for an event let go says so.
TEST(ServeMemory, KeptRecordsAndEventsAreBoundedInBytes) {
  EventHub hub(1000, 1, 1000);
  // Ten records of 300 bytes are 3000 where 1000 are allowed, so at most three can stay. A reader
  // at 0 has missed some and is told Lost; one at 8 still finds 9 and 10.
  for (int i = 0; i < 10; ++i) hub.Append(std::string(300, 'r'));
  EXPECT_LE(hub.KeptBytes(), 1000u);
  EventHub::Batch batch;
  EXPECT_EQ(EventHub::Lost, hub.Next(0, std::chrono::milliseconds(0), 100, &batch));
  EXPECT_EQ(EventHub::Records, hub.Next(8, std::chrono::milliseconds(0), 100, &batch));
  EXPECT_EQ(2u, batch.size());
  // The newest record is kept however large: a stream that follows gets it.
  const long big = hub.Append(std::string(5000, 'b'));
  EXPECT_EQ(EventHub::Records, hub.Next(big - 1, std::chrono::milliseconds(0), 100, &batch));
  EXPECT_EQ(5000u, batch.front().second.size());

  EventLog log(4096);
  // About a thousand short texts do not fit into 4096 bytes. Dropped and kept events must add up
  // to 1000, the newest must still be found, and Clear starts the count of dropped ones again at
  // 0.
  for (int i = 0; i < 1000; ++i) {
    const std::string detail = "event " + std::to_string(i);
    log.OnHostEvent(VORHostEvent{VORHostEvent_Report, 0, "soak", detail.c_str()});
  }
  EXPECT_GT(log.Dropped(), 900);
  EXPECT_EQ(1000, log.Size() + log.Dropped());
  EXPECT_TRUE(log.Contains(VORHostEvent_Report, "event 999"));
  EXPECT_FALSE(log.Contains(VORHostEvent_Report, "event 1 "));
  log.Clear();
  EXPECT_EQ(0, log.Dropped());
}

// A journal larger than it holds in memory gives the same script, line for line, from its file.
TEST(ServeMemory, AJournalPastWhatItHoldsGivesTheWholeScript) {
  SessionJournal journal;
  std::string expected = "# header\n";
  for (int i = 0; i < 200000; ++i) {
    // Each line carries its number, so a line that was lost, doubled or moved on its way through
    // the file changes the script.
    const std::string line = "echo statement " + std::to_string(i) + " of a long session";
    journal.Begin();
    journal.End(line, false, "expect focus none\n");
    // The journal is given the expectation without indentation and writes it with two blanks,
    // below its statement: two lines a round, 400,000 in all.
    expected += line + "\n  expect focus none\n";
  }
  EXPECT_LT(journal.HeldBytes(), 4u << 20);
  EXPECT_EQ(400000, journal.LineCount());
  const std::string script = journal.Script("# header\n");
  EXPECT_EQ(expected.size(), script.size());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both scripts, several megabytes
  // each, when they differ.
  EXPECT_TRUE(script == expected) << "the script differs from the lines given";
  // Asked twice, it is the same: reading the file back leaves it as it was.
  EXPECT_TRUE(journal.Script("# header\n") == expected);
}

// The journal's file is in $TMPDIR; when it cannot be written (here a cap on a file's size
// stands for a full disk), the lines stay in memory, the failure is told once, and the script
// is whole; past what memory may hold, the lines let go are named in the script where they were.
TEST(ServeMemory, AJournalWhoseFileCannotBeWrittenLosesNothingUntold) {
  const std::string folder = testing::TempDir() + "journal-" + std::to_string(getpid());
  ASSERT_EQ(0, std::system(("rm -rf '" + folder + "' && mkdir '" + folder + "'").c_str()));
  const char* before = std::getenv("TMPDIR");
  const std::string tmpdir = before ? before : "";
  setenv("TMPDIR", folder.c_str(), 1);
  rlimit limit{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
  const rlimit capped{300u << 10, limit.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &capped));
  std::string expected;
  std::string failures;
  bool inFolder = false;
  {
    SessionJournal journal(100u << 10, 1u << 20);
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "echo statement " + std::to_string(i) + " of a long session";
      journal.Begin();
      journal.End(line, false, "");
      expected += line + "\n";
      const std::string told = journal.TakeFailures();
      if (!told.empty()) failures += told + "\n";
      if (i == 10 * 1000) {
        // The spill file, unlinked, is one of this process's.
        for (int fd = 0; fd < 1024; ++fd) {
          char target[4096];
          const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                                     sizeof target - 1);
          if (n > 0 && Contains(std::string(target, static_cast<size_t>(n)),
                                folder + "/vorhost-journal-"))
            inFolder = true;
        }
      }
    }
    const std::string script = journal.Script("# header\n");
    EXPECT_TRUE(script == "# header\n" + expected)
        << script.size() << " bytes, not the " << expected.size() + 9 << " given";
    // Past a mebibyte in memory with no file to write, lines are let go, and the script says
    // where and how many; nothing else of it is lost or doubled.
    for (int i = 20000; i < 60000; ++i) {
      journal.Begin();
      journal.End("echo statement " + std::to_string(i) + " of a long session", false, "");
    }
    failures += journal.TakeFailures();
    const std::string longer = journal.Script("");
    const std::string::size_type lost = longer.find(" lines of the session from line ");
    ASSERT_NE(std::string::npos, lost) << longer.substr(longer.size() - 300);
    EXPECT_EQ(0u, longer.find(expected));
    const std::string::size_type lineStart = longer.rfind('\n', lost) + 1;
    const long count = std::strtol(longer.c_str() + lineStart + 2, nullptr, 10);
    const long lines = static_cast<long>(std::count(longer.begin(), longer.end(), '\n'));
    EXPECT_EQ(60000, lines - 1 + count) << "kept, the comment, and the lines it counts";
  }
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  signal(SIGXFSZ, SIG_DFL);
  if (before)
    setenv("TMPDIR", tmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::system(("rm -rf '" + folder + "'").c_str());
  EXPECT_TRUE(inFolder) << "the journal's file is not in $TMPDIR";
  EXPECT_TRUE(Contains(failures, "the session's journal holds its lines in memory (its file in " +
                                     folder + " cannot be written: File too large)"))
      << failures;
  EXPECT_TRUE(Contains(failures, "lets lines go from line")) << failures;
  EXPECT_EQ(2, std::count(failures.begin(), failures.end(), '\n') + (failures.back() != '\n'))
      << "each told once: " << failures;
}

// Served, a journal whose file cannot be written says so in the answer of the statement that
// found it, and so in the transcript the page shows; the download is still whole.
TEST(ServeMemory, AJournalThatCannotBeWrittenIsToldOnThePage) {
  ServedSession served;
  httplib::Client client = served.Client();
  rlimit limit{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
  const rlimit capped{1u << 20, limit.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &capped));
  std::string told;
  const std::string echo = "echo " + std::string(60000, 'w');
  int sent = 0;
  for (; sent < 200 && told.empty(); ++sent) {
    auto ran = client.Post("/api/run", echo, "text/plain");
    if (!ran || ran->status != 200) break;
    const std::string::size_type at = ran->body.find("the session's journal holds its lines");
    if (at != std::string::npos) told = ran->body.substr(at, 200);
  }
  auto script = client.Get("/api/session");
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_TRUE(Contains(told, "cannot be written: File too large")) << sent << " sent: " << told;
  ASSERT_TRUE(script);
  const std::string& text = script->body;
  std::size_t echoes = 0;
  for (std::string::size_type at = text.find("\n" + echo + "\n"); at != std::string::npos;
       at = text.find("\n" + echo + "\n", at + 1))
    ++echoes;
  EXPECT_EQ(static_cast<std::size_t>(sent), echoes) << "the download holds each statement once";
}

TEST(ServeErrors, TheColumnIsThatOfTheWordTheMessageQuotes) {
  // The quoted word is looked for in the line: "NoSuch" begins at 6. When nothing is quoted the
  // column is that of the first word, 3 after two blanks, or 1 for an empty line. A name shortened
  // with "..." is found by its beginning, here at 13.
  EXPECT_EQ(6,
            ServeSession::ErrorColumn("pick NoSuch", "expected a declared path, found 'NoSuch'"));
  EXPECT_EQ(3, ServeSession::ErrorColumn("  pick", "expected a path name, found end of line"));
  EXPECT_EQ(1, ServeSession::ErrorColumn("", "expected a verb"));
  EXPECT_EQ(13, ServeSession::ErrorColumn("select A/B  LongName",
                                          "expected a declared path, found 'LongNa...'"));
}

using Json = nlohmann::json;

// An answer's status and its body read as JSON (a discarded value when it is none).
struct Got {
  // Stays 0 when no answer came, which no HTTP status can be, so a check of the status fails in
  // that case too.
  int status = 0;
  Json body;
};

Got GetJson(httplib::Client& client, const std::string& path,
            const httplib::Params& params = httplib::Params()) {
  auto answer = client.Get(path, params, httplib::Headers());
  Got got;
  if (!answer) return got;
  got.status = answer->status;
  // The last argument turns exceptions off: text that is no JSON gives a discarded value, and the
  // test can still report the status.
  got.body = Json::parse(answer->body, nullptr, false);
  return got;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A page folder of the session's own, with a file beside it that it must not give away.
class ServeStatic : public testing::Test {
 protected:
  void SetUp() override {
    base_ = testing::TempDir() + "serve-static-" + std::to_string(getpid());
    page_ = base_ + "/page";
    ASSERT_EQ(0, std::system(("rm -rf '" + base_ + "'").c_str()));
    for (const std::string& folder : {base_, page_, page_ + "/app"})
      ASSERT_EQ(0, mkdir(folder.c_str(), 0700)) << folder;
    std::string script;
    // Two thousand lines that are nearly alike shrink well, so the gzip form is clearly smaller
    // and worth keeping.
    for (int i = 0; i < 2000; ++i)
      script +=
          "export function row" + std::to_string(i) + "() { return " + std::to_string(i) + "; }\n";
    std::ofstream(page_ + "/index.html") << "<!doctype html><title>vorhost</title>";
    std::ofstream(page_ + "/app/main.js") << script;
    std::ofstream(page_ + "/.hidden") << "hidden";
    std::ofstream(base_ + "/secret.txt") << "secret";
    ASSERT_EQ(0, symlink("../secret.txt", (page_ + "/secret.txt").c_str()));
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

  std::function<void(ServeOptions*)> WithPage() const {
    // A local copy is captured and not the member, which would capture the fixture's pointer: the
    // function then depends on nothing but itself.
    const std::string page = page_;
    return [page](ServeOptions* options) { options->pageDir = page; };
  }

  std::string base_;
  std::string page_;
};

TEST_F(ServeStatic, PageFilesComeWithTagsTheirGzipFormAndRevalidation) {
  ServedSession served(ServeServer::Limits(), 16, WithPage());
  httplib::Client client = served.Client();
  // httplib would unpack a gzip body by itself, and the test could not tell in which form it was
  // sent.
  client.set_decompress(false);
  const std::string script = ReadFile(page_ + "/app/main.js");

  auto plain = client.Get("/app/main.js", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(200, plain->status);
  EXPECT_EQ(script, plain->body);
  EXPECT_EQ(0u, plain->get_header_value_count("Content-Encoding"));
  EXPECT_EQ("text/javascript; charset=utf-8", plain->get_header_value("Content-Type"));
  EXPECT_EQ("Accept-Encoding", plain->get_header_value("Vary"));
  const std::string plainTag = plain->get_header_value("ETag");
  EXPECT_FALSE(plainTag.empty());

  // httplib would compress a script's body for a client that takes brotli: what is kept goes
  // as it is.
  auto brotli = client.Get("/app/main.js", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(brotli);
  EXPECT_EQ(script, brotli->body);
  EXPECT_EQ(0u, brotli->get_header_value_count("Content-Encoding"));

  auto gzip = client.Get("/app/main.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(gzip);
  EXPECT_EQ(200, gzip->status);
  ASSERT_EQ(1u, gzip->get_header_value_count("Content-Encoding"));
  EXPECT_EQ("gzip", gzip->get_header_value("Content-Encoding"));
  EXPECT_LT(gzip->body.size(), script.size());
  // Inflated gives a fixed text for a body that is not exactly one gzip member, so a cut body or
  // one with bytes after it fails here too.
  EXPECT_EQ(script, Inflated(gzip->body));
  const std::string gzipTag = gzip->get_header_value("ETag");
  // The two forms are different bytes under one address. With one tag for both, a cache could take
  // one form for the other; Vary above tells it that the form depends on the request.
  EXPECT_NE(plainTag, gzipTag);
  EXPECT_EQ(gzip->body, client.Get("/app/main.js", {{"Accept-Encoding", "gzip"}})->body);

  struct Revalidation {
    std::string ifNoneMatch;
    const char* acceptEncoding;
    int status;
  };
  // A tag is accepted with W/ before it and anywhere in a list. The tag of one form is also good
  // for the other, as the content is the same. An unknown tag gets the whole file.
  const Revalidation revalidations[] = {
      {plainTag, "identity", 304},   {gzipTag, "gzip", 304},
      {"W/" + gzipTag, "gzip", 304}, {"\"stale\", " + plainTag, "identity", 304},
      {plainTag, "gzip", 304},  // the same bytes, held in the other form
      {"\"stale\"", "gzip", 200},    {"", "gzip", 200},
  };
  for (const Revalidation& r : revalidations) {
    httplib::Headers headers = {{"Accept-Encoding", r.acceptEncoding}};
    // An empty text stands for a request without the header, which is not the same as a header
    // without a value.
    if (!r.ifNoneMatch.empty()) headers.emplace("If-None-Match", r.ifNoneMatch);
    auto again = client.Get("/app/main.js", headers);
    ASSERT_TRUE(again);
    EXPECT_EQ(r.status, again->status) << r.ifNoneMatch << " " << r.acceptEncoding;
    // Asked of the 304 answers as well: a browser takes the headers it keeps from them, so they
    // must carry the rule and the tag again.
    EXPECT_EQ("no-cache", again->get_header_value("Cache-Control"));
    EXPECT_FALSE(again->get_header_value("ETag").empty());
    if (r.status == 304) {
      EXPECT_TRUE(again->body.empty()) << r.ifNoneMatch;
    }
  }

  auto head = client.Head("/app/main.js", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(head);
  // HEAD gives the length GET would have, and no body.
  EXPECT_EQ(std::to_string(script.size()), head->get_header_value("Content-Length"));
  EXPECT_TRUE(head->body.empty());

  auto index = client.Get("/", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(index);
  EXPECT_EQ(200, index->status);
  EXPECT_EQ("<!doctype html><title>vorhost</title>", index->body);
  EXPECT_EQ("text/html; charset=utf-8", index->get_header_value("Content-Type"));
}

// An answer a raw connection got: its status line, its head's lines and its body.
struct RawResponse {
  std::string status;
  std::string head;
  std::string body;
  std::string Header(const std::string& name) const {
    const std::string::size_type at = LowerHead().find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const std::string::size_type begin = at + name.size() + 4;
    return head.substr(begin, head.find("\r\n", begin) - begin);
  }
  std::string LowerHead() const {
    std::string lower = head;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
  }
};

RawResponse Parsed(const std::string& answer) {
  RawResponse response;
  const std::string::size_type end = answer.find("\r\n\r\n");
  response.status = answer.substr(0, answer.find("\r\n"));
  response.head = answer.substr(0, end == std::string::npos ? answer.size() : end + 2);
  if (end != std::string::npos) response.body = answer.substr(end + 4);
  return response;
}

// The ranges of bytes a client may ask of content (page files here, a model's geometry in the
// tree tests): each is clamped to the content, one that begins past its end is refused, and no
// byte beyond the content ever leaves, whatever the numbers.
void ExpectRangesClampedTo(int port, const std::string& self, const std::string& path,
                           const std::string& bytes) {
  const std::string size = std::to_string(bytes.size());
  struct Case {
    std::string range;
    std::string extra;  // more header lines
    const char* status;
    std::size_t first;  // the part expected: bytes[first, end)
    std::size_t end;
  };
  const std::size_t n = bytes.size();
  const Case cases[] = {
      {"bytes=" + std::to_string(n - 10) + "-" + std::to_string(n + 100000), "",
       "HTTP/1.1 206 Partial Content", n - 10, n},
      {"bytes=" + std::to_string(n - 10) + "-1073741824", "", "HTTP/1.1 206 Partial Content",
       n - 10, n},
      {"bytes=0-9223372036854775806", "", "HTTP/1.1 206 Partial Content", 0, n},
      {"bytes=0-0", "", "HTTP/1.1 206 Partial Content", 0, 1},
      {"bytes=5-", "", "HTTP/1.1 206 Partial Content", 5, n},
      {"bytes=-20", "", "HTTP/1.1 206 Partial Content", n - 20, n},
      {"bytes=-" + std::to_string(n * 4), "", "HTTP/1.1 206 Partial Content", 0, n},
      {"bytes=" + size + "-", "", "HTTP/1.1 416 Range Not Satisfiable", 0, 0},
      {"bytes=" + size + "-" + std::to_string(n + 100000), "",
       "HTTP/1.1 416 Range Not Satisfiable", 0, 0},
      {"bytes=4294967296-4294967297", "", "HTTP/1.1 416 Range Not Satisfiable", 0, 0},
      {"bytes=99999999999999999999-", "", "HTTP/1.1 416 Range Not Satisfiable", 0, 0},
      {"bytes=-0", "", "HTTP/1.1 416 Range Not Satisfiable", 0, 0},
      // Empty items of the list are none.
      {"bytes=0-9,", "", "HTTP/1.1 206 Partial Content", 0, 10},
      {"Bytes= , 3-4 ,", "", "HTTP/1.1 206 Partial Content", 3, 5},
      // Several ranges, or a range of a representation the client no longer holds: all of it.
      {"bytes=0-1, 4-5", "", "HTTP/1.1 200 OK", 0, n},
      {"bytes=0-1", "If-Range: \"stale\"\r\n", "HTTP/1.1 200 OK", 0, n},
      {"bytes=0-1", "Range: bytes=2-3\r\n", "HTTP/1.1 200 OK", 0, n},
      // A Range that is none, its numbers too large for any or not numbers, or one that ends
      // before it begins, is ignored (RFC 9110, section 14.2): all of it.
      {"bytes=10-5", "", "HTTP/1.1 200 OK", 0, n},
      {"bytes=-", "", "HTTP/1.1 200 OK", 0, n},
      {"bytes=a-b", "", "HTTP/1.1 200 OK", 0, n},
      {"bytes=0-99999999999999999999", "", "HTTP/1.1 206 Partial Content", 0, n},
      {"bytes=,", "", "HTTP/1.1 200 OK", 0, n},
      {"items=0-1", "", "HTTP/1.1 200 OK", 0, n},
      {"bytes 0-1", "", "HTTP/1.1 200 OK", 0, n},
      // A part is of the bytes as they are, not of their gzip form.
      {"bytes=0-9", "Accept-Encoding: gzip\r\n", "HTTP/1.1 206 Partial Content", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(path + " " + c.range + " " + c.extra);
    const RawResponse got = Parsed(RawAnswer(
        port, "GET " + path + " HTTP/1.1\r\nHost: " + self + "\r\nRange: " + c.range + "\r\n" +
                  c.extra + "Connection: close\r\n\r\n"));
    EXPECT_EQ(c.status, got.status);
    if (c.status[9] == '4') {
      EXPECT_EQ("bytes */" + size, got.Header("content-range"));
      EXPECT_TRUE(Contains(got.body, "{\"error\"")) << got.body.substr(0, 200);
      continue;
    }
    ASSERT_LE(got.body.size(), n) << "bytes beyond the content left";
    EXPECT_EQ(std::to_string(c.end - c.first), got.Header("content-length"));
    EXPECT_TRUE(got.body == bytes.substr(c.first, c.end - c.first))
        << got.body.size() << " bytes, not the " << c.end - c.first << " asked for";
    if (c.status[9] == '2' && c.status[11] == '6') {
      EXPECT_EQ("bytes " + std::to_string(c.first) + "-" + std::to_string(c.end - 1) + "/" + size,
                got.Header("content-range"));
    }
    EXPECT_EQ("", got.Header("content-encoding"));
  }
  // The API's answers are no ranges of bytes: a Range sent them is ignored, whatever it is.
  for (const char* range : {"bytes=0-1", "bytes=a-b", "bytes=99999999999999999999-"}) {
    SCOPED_TRACE(range);
    EXPECT_EQ("HTTP/1.1 200 OK",
              Parsed(RawAnswer(port, "GET /api/state HTTP/1.1\r\nHost: " + self + "\r\nRange: " +
                                         range + "\r\nConnection: close\r\n\r\n"))
                  .status);
  }
}

TEST_F(ServeStatic, ARangeIsClampedToTheFileAndNoByteBeyondItLeaves) {
  ServedSession served(ServeServer::Limits(), 16, WithPage());
  ExpectRangesClampedTo(served.Port(), served.Self(), "/app/main.js",
                        ReadFile(page_ + "/app/main.js"));
}

// An address that is served, asked with a method it is not served for, is answered 405 with the
// methods it is (Allow), in the API's shape; an address served for none is 404 whatever the
// method. Nothing runs.
TEST_F(ServeStatic, AKnownAddressAskedWithAnotherMethodSaysWhichItTakes) {
  ServedSession served(ServeServer::Limits(), 16, WithPage());
  const long records = served.Hub().Last();
  const struct {
    const char* method;
    const char* path;
    const char* status;
    const char* allow;
  } cases[] = {
      {"GET", "/api/picks/ranges?model=M", "HTTP/1.1 405 Method Not Allowed", "POST"},
      {"HEAD", "/api/run", "HTTP/1.1 405 Method Not Allowed", "POST"},
      {"GET", "/api/import/cancel", "HTTP/1.1 405 Method Not Allowed", "POST"},
      {"PUT", "/api/run", "HTTP/1.1 405 Method Not Allowed", "POST"},
      {"POST", "/api/state", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/api/events", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/api/picks/names?model=M&at=0", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/api/model/none.glb", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"DELETE", "/api/preselect", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD, POST"},
      {"OPTIONS", "/api/tree/children", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/app/main.js", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/", "HTTP/1.1 405 Method Not Allowed", "GET, HEAD"},
      {"POST", "/api/nothing", "HTTP/1.1 404 Not Found", ""},
      {"PUT", "/nothing.js", "HTTP/1.1 404 Not Found", ""},
      {"HEAD", "/api/state", "HTTP/1.1 200 OK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const RawResponse got = Parsed(RawAnswer(
        served.Port(), std::string(c.method) + " " + c.path + " HTTP/1.1\r\nHost: " +
                           served.Self() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(c.status, got.status);
    EXPECT_EQ(c.allow, got.Header("allow"));
    if (c.status[9] == '4' && std::string(c.method) != "HEAD") {
      EXPECT_TRUE(Contains(got.body, "{\"error\":{\"message\":\"expected ")) << got.body;
    }
  }
  EXPECT_EQ(records, served.Hub().Last()) << "a refused request runs nothing";
}

// Clients that ask for a large file and never read it, more of them than the server has
// threads: the page is answered at once meanwhile, and each is let go once it has taken nothing
// for the allowance.
// (A load test, not under valgrind: its allowances are of time.)
TEST(ServeApiLoad, ClientsThatDoNotReadHoldNoThreadAndAreLetGo) {
  const std::string page = testing::TempDir() + "serve-large-" + std::to_string(getpid());
  ASSERT_EQ(0, std::system(("rm -rf '" + page + "' && mkdir '" + page + "'").c_str()));
  std::string large;
  for (int i = 0; large.size() < (32u << 20); ++i) large += "row " + std::to_string(i) + "\n";
  std::ofstream(page + "/large.txt") << large;
  const std::string index = "<!doctype html><title>vorhost</title>";
  std::ofstream(page + "/index.html") << index;
  ServeServer::Limits limits;
  limits.maxStreams = 2;  // 18 threads
  limits.sendStallMs = 1500;
  ServedSession served(limits, limits.maxStreams,
                       [page](ServeOptions* options) { options->pageDir = page; });
  std::vector<int> stalled;
  for (int i = 0; i < 24; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(served.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    const std::string request =
        "GET /large.txt HTTP/1.1\r\nHost: " + served.Self() + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(static_cast<ssize_t>(request.size()),
              send(fd, request.data(), request.size(), MSG_NOSIGNAL));
    stalled.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  httplib::Client client = served.Client();
  client.set_read_timeout(1, 0);
  const auto start = std::chrono::steady_clock::now();
  auto state = client.Get("/api/state");
  auto file = client.Get("/index.html");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(state) << "no answer while clients did not read";
  EXPECT_EQ(200, state->status);
  ASSERT_TRUE(file);
  EXPECT_EQ(index, file->body);
  EXPECT_LT(took, std::chrono::milliseconds(900));
  // Past the allowance, each has been let go: what it reads now ends, short of the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (int fd : stalled) {
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::size_t got = 0;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) got += static_cast<std::size_t>(n);
    EXPECT_EQ(0, n) << "the connection was not ended";
    EXPECT_LT(got, large.size());
    close(fd);
  }
  std::system(("rm -rf '" + page + "'").c_str());
}

TEST_F(ServeStatic, OnlyTheFilesReadFromThePageFolderAreServed) {
  ServedSession served(ServeServer::Limits(), 16, WithPage());
  httplib::Client client = served.Client();
  // The ways out are tried plain, percent-encoded and with a doubled slash. All of them, like
  // folders and hidden files, get the same answer as a file that does not exist, so the answer
  // does not tell what lies there.
  const char* const refused[] = {
      "/secret.txt",  // a link out of the folder
      "/../secret.txt",
      "/app/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/app/..%2f..%2fsecret.txt",
      "//secret.txt",
      "/.hidden",
      "/app/",
      "/app",
      "/nothing.js",
      "/index.html/",
  };
  for (const char* path : refused) {
    auto answer = client.Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(404, answer->status) << path;
    EXPECT_TRUE(Contains(answer->body, "\"error\":{\"message\":\"expected a known address"))
        << path << ": " << answer->body;
  }
  // The folder is served at all, so the refusals above do not come from a page that failed to
  // load.
  EXPECT_EQ(200, client.Get("/app/main.js")->status);
}

TEST_F(ServeStatic, ThePageIsRevalidatedAndNoAnswerOfTheApiIsKept) {
  ServedSession served(ServeServer::Limits(), 16, WithPage());
  httplib::Client client = served.Client();
  struct Case {
    const char* path;
    const char* cacheControl;
  };
  const Case cases[] = {
      {"/", "no-cache"},
      {"/app/main.js", "no-cache"},
      {"/api/state", "no-store"},
      {"/api/session", "no-store"},
      {"/api/preselect?path=ToBolt", "no-store"},
      {"/api/model/none.glb", "no-store"},
      {"/nothing.js", "no-store"},
  };
  for (const Case& c : cases) {
    auto answer = client.Get(c.path, {{"Accept-Encoding", "gzip, br"}});
    ASSERT_TRUE(answer) << c.path;
    // Exactly one header: a second one, added by another part of the server, could say the
    // opposite, and a client would be free to choose.
    ASSERT_EQ(1u, answer->get_header_value_count("Cache-Control")) << c.path;
    EXPECT_EQ(c.cacheControl, answer->get_header_value("Cache-Control")) << c.path;
  }
}

#ifdef VORHOST_HAVE_STEP
// A generated assembly in a temporary file named after name, or "" when it could not be written.
std::string Generated(const std::string& name, const VORStepAssemblyGenerator::Options& options) {
  // The process number keeps tests that run side by side apart. The caller removes the file.
  const std::string file = testing::TempDir() + name + "-" + std::to_string(getpid()) + ".step";
  std::string error;
  if (FAILED(VORStepAssemblyGenerator(options).Write(file.c_str(), nullptr, &error))) {
    ADD_FAILURE() << error;
    return "";
  }
  return file;
}

// A row as a walk down the children requests saw it.
struct Walked {
  // id is the row's number in the import's order and parent the id above it, -1 for the root. pick
  // is null for a row without a shape of its own, and children counts direct children only.
  long id;
  long parent;
  int depth;
  std::string path;
  std::string label;
  Json pick;
  long children;
};


// The tree requests on a generated assembly served as the session's model: Root, holding two
// sub-assemblies of 225 placed parts each, of three part products, named in Latin, Cyrillic and
// CJK letters ("Träger-1.1", "Болт-2.1", "部品-3.1", "Сборка-1-1.1"), in a file whose name is
// not ASCII either. Rows: Root 0, the first sub-assembly 1 with its parts 2 to 226, the second
// 227 with its parts 228 to 452.
class ServeTreeApi : public testing::Test {
 protected:
  // The two files are written once for all the tests of this fixture, which only read them. 450
  // parts at 225 to a sub-assembly make the two sub-assemblies described above.
  static void SetUpTestSuite() {
    VORStepAssemblyGenerator::Options tree;
    tree.parts = 450;
    tree.products = 3;
    tree.perAssembly = 225;
    tree.names = VORStepAssemblyGenerator::kUnicodeNames;
    File() = Generated("Träger", tree);
    VORStepAssemblyGenerator::Options wide;
    wide.layout = VORStepAssemblyGenerator::kWide;
    wide.parts = 7;
    Wide() = Generated("wide", wide);
  }
  static void TearDownTestSuite() {
    std::remove(File().c_str());
    std::remove(Wide().c_str());
  }
  // A static inside a function is built at its first use, so the order in which static objects are
  // set up does not matter.
  static std::string& File() {
    static std::string file;
    return file;
  }
  static std::string& Wide() {
    static std::string file;
    return file;
  }

  void TearDown() override {
    if (!served_) return;
    // Ending the session here joins its host thread, and only then are the two numbers below those
    // of this test. A test that did not serve anything has none to check.
    served_.reset();
    EXPECT_EQ(0, ServedSession::Leaked());
    EXPECT_EQ(0, ServedSession::Faults());
  }

  // Serves model (File() when "") as the session's own; the page may import when allowLoad.
  void Serve(bool allowLoad = false, const std::string& model = "") {
    const std::string file = model.empty() ? File() : model;
    // The lambda takes copies, of the file's name and of allowLoad, since it is handed to the
    // session as a function of its own.
    served_.reset(new ServedSession(ServeServer::Limits(), 16, [=](ServeOptions* options) {
      options->models = {file};
      options->imports.useCache = false;
      options->allowLoad = allowLoad;
    }));
    client_.reset(new httplib::Client("127.0.0.1", served_->Port()));
    client_->set_read_timeout(60, 0);
    Got state = Get("/api/state");
    ASSERT_EQ(200, state.status);
    ASSERT_EQ(1u, state.body["models"].size()) << state.body;
    // Taken from the state and not assumed, as the session chose the name from the file's. The
    // assertions above only leave this function, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE.
    model_ = state.body["models"][0]["name"];
  }

  Got Get(const std::string& path, const httplib::Params& params = httplib::Params()) {
    return GetJson(*client_, path, params);
  }
  // The default limit is the most the request allows and far more than the 225 children of a
  // sub-assembly, so one answer holds them all.
  Got Children(long parent, const std::string& limit = "2000") {
    return Get("/api/tree/children",
               {{"model", model_}, {"parent", std::to_string(parent)}, {"limit", limit}});
  }

  // The whole tree down the children requests, depth first: the rows in the order met.
  std::vector<Walked> Walk() {
    std::vector<Walked> rows;
    // One request for each row, and one for the roots under parent -1. Each row is noted before
    // its children are asked for, which gives the order the ids are expected to have.
    std::function<void(long, int)> below = [&](long parent, int depth) {
      Got got = Children(parent);
      EXPECT_EQ(200, got.status) << got.body;
      for (const Json& row : got.body["rows"]) {
        rows.push_back(Walked{row["id"], parent, row["depth"], row["path"], row["label"],
                              row["pick"], row["children"]});
        EXPECT_EQ(depth, row["depth"]) << row;
        below(row["id"], depth + 1);
      }
    };
    below(-1, 0);
    return rows;
  }

  // The rows as the session's own 'tree' verb lists them: their path names, in its order.
  std::vector<std::string> Listed() {
    auto ran = client_->Post("/api/run", "tree " + model_, "text/plain");
    std::vector<std::string> paths;
    if (!ran || ran->status != 200) {
      ADD_FAILURE() << (ran ? ran->body : "no answer");
      return paths;
    }
    // Each row is printed as a note. The indentation is removed, notes that do not begin with the
    // model's name and a colon are passed over, and the path ends at the first blank.
    const Json answer = Json::parse(ran->body);
    for (const Json& record : answer["records"]) {
      if (!record.contains("note")) continue;
      std::string note = record["note"];
      note.erase(0, note.find_first_not_of(' '));
      if (note.compare(0, model_.size() + 1, model_ + ":") == 0)
        paths.push_back(note.substr(0, note.find(' ')));
    }
    return paths;
  }

  std::unique_ptr<ServedSession> served_;
  std::unique_ptr<httplib::Client> client_;
  std::string model_;
};

TEST_F(ServeTreeApi, RowsComeInWindowsNumberedInTheImportsOrder) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::vector<Walked> rows = Walk();
  const std::vector<std::string> listed = Listed();
  ASSERT_EQ(453u, rows.size());
  ASSERT_EQ(listed.size(), rows.size());
  // Counted from the parents seen in the walk, so the number each row claims is checked against
  // the rows that really came.
  std::vector<long> children(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<long>(i), rows[i].id);
    EXPECT_EQ(listed[i], rows[i].path);
    if (rows[i].parent >= 0) ++children[rows[i].parent];
    if (!rows[i].pick.is_null()) {
      // A pick lies below its row: its name is the row's path, a slash and the shape.
      EXPECT_EQ(0u, rows[i].pick.get<std::string>().find(rows[i].path + "/")) << rows[i].pick;
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(children[i], rows[i].children) << i;
  EXPECT_EQ(model_ + ":Root", rows[0].path);
  EXPECT_TRUE(rows[0].pick.is_null());
  EXPECT_EQ("Träger-1.1", rows[2].label);

  struct Window {
    const char* parent;  // null: not given, and so for offset and limit
    const char* offset;
    const char* limit;
    long total;
    long first;  // the first row's id; its followers come one after another
    long count;
  };
  // The children of row 1 are 2 to 226, so offset 215 begins at 217, and 10 of the 20 asked for
  // are left. Offset 224 under 227 is its last child, 228 + 224 = 452. Without a limit 200 rows
  // come. An offset past the end and a row without children give an empty window, not an error.
  const Window windows[] = {
      {nullptr, nullptr, nullptr, 1, 0, 1}, {"-1", "0", "1", 1, 0, 1},
      {"0", nullptr, "1", 2, 1, 1},         {"0", "1", nullptr, 2, 227, 1},
      {"1", nullptr, nullptr, 225, 2, 200}, {"1", "215", "20", 225, 217, 10},
      {"1", "225", "10", 225, 0, 0},        {"1", "100000", nullptr, 225, 0, 0},
      {"227", "0", "0", 225, 0, 0},         {"227", "224", "2000", 225, 452, 1},
      {"5", nullptr, nullptr, 0, 0, 0},
  };
  for (const Window& w : windows) {
    httplib::Params params = {{"model", model_}};
    if (w.parent) params.emplace("parent", w.parent);
    if (w.offset) params.emplace("offset", w.offset);
    if (w.limit) params.emplace("limit", w.limit);
    Got got = Get("/api/tree/children", params);
    const std::string what = std::string("parent ") + (w.parent ? w.parent : "none") + " offset " +
                             (w.offset ? w.offset : "none");
    ASSERT_EQ(200, got.status) << what << ": " << got.body;
    EXPECT_EQ(model_, got.body["model"]) << what;
    // The answer repeats the request with its defaults filled in, so the page can tell to which
    // window an answer belongs.
    EXPECT_EQ(w.parent ? std::atol(w.parent) : -1, got.body["parent"]) << what;
    EXPECT_EQ(w.offset ? std::atol(w.offset) : 0, got.body["offset"]) << what;
    EXPECT_EQ(w.total, got.body["total"]) << what;
    ASSERT_EQ(static_cast<size_t>(w.count), got.body["rows"].size()) << what;
    for (long i = 0; i < w.count; ++i) {
      const Json& row = got.body["rows"][i];
      const Walked& walked = rows[w.first + i];
      EXPECT_EQ(walked.id, row["id"]) << what;
      EXPECT_EQ(walked.path, row["path"]) << what;
      EXPECT_EQ(walked.label, row["label"]) << what;
      EXPECT_EQ(walked.depth, row["depth"]) << what;
      EXPECT_EQ(walked.pick, row["pick"]) << what;
      EXPECT_EQ(walked.children, row["children"]) << what;
      // The root is a reference, coreType 0, and everything below it is an instance, coreType 1.
      EXPECT_EQ(walked.depth ? 1 : 0, row["coreType"]) << what;
      EXPECT_EQ(walked.children > 0, row["assembly"]) << what;
    }
  }
}

TEST_F(ServeTreeApi, SearchFindsLabelsInRowOrderWithTheirAncestors) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::vector<Walked> rows = Walk();
  ASSERT_EQ(453u, rows.size());
  struct Case {
    const char* text;
    const char* limit;  // null: the default, 100
    bool found;         // what the labels hold says it is found
  };
  const Case cases[] = {
      {"träger", nullptr, true}, {"TRÄGER", nullptr, true},  // capitals beyond ASCII too
      {"tRäGeR-1.1", "5", true}, {"болт", nullptr, true},    {"Болт-2.1", "3", true},
      {"-", nullptr, true},      {"Сборка", nullptr, true},  {"сборка", nullptr, true},
      {"ROOT", nullptr, true},   {"部品", "1000", true},     {"zzz", nullptr, false},
      {".", "0", true},
  };
  for (const Case& c : cases) {
    httplib::Params params = {{"model", model_}, {"q", c.text}};
    if (c.limit) params.emplace("limit", c.limit);
    Got got = Get("/api/tree/search", params);
    ASSERT_EQ(200, got.status) << c.text << ": " << got.body;
    std::vector<long> expected;
    for (const Walked& row : rows)
      if (CaseFolded(row.label).find(CaseFolded(c.text)) != std::string::npos)
        expected.push_back(row.id);
    EXPECT_EQ(c.found, !expected.empty()) << c.text;
    EXPECT_EQ(model_, got.body["model"]);
    EXPECT_EQ(c.text, got.body["query"]);
    EXPECT_EQ(static_cast<long>(expected.size()), got.body["total"]) << c.text;
    const size_t limit = c.limit ? std::atol(c.limit) : 100;
    ASSERT_EQ(std::min(limit, expected.size()), got.body["rows"].size()) << c.text;
    for (size_t i = 0; i < got.body["rows"].size(); ++i) {
      const Json& row = got.body["rows"][i];
      const Walked& walked = rows[expected[i]];
      EXPECT_EQ(walked.id, row["id"]) << c.text;
      EXPECT_EQ(walked.path, row["path"]) << c.text;
      EXPECT_EQ(walked.label, row["label"]) << c.text;
      EXPECT_EQ(walked.depth, row["depth"]) << c.text;
      EXPECT_EQ(walked.pick, row["pick"]) << c.text;
      std::vector<long> ancestors;
      for (long at = walked.parent; at >= 0; at = rows[at].parent)
        ancestors.insert(ancestors.begin(), at);
      EXPECT_EQ(ancestors, row["ancestors"].get<std::vector<long>>()) << c.text;
    }
  }
}

TEST_F(ServeTreeApi, RevealGoesFromTheRootDownToARowOrThePickBelowIt) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::vector<Walked> rows = Walk();
  ASSERT_EQ(453u, rows.size());
  struct Case {
    std::string path;
    std::vector<long> chain;
    std::vector<long> indexes;
  };
  // An index is the place among the children of the row above. Row 152 lies under 1, whose first
  // child is 2, so it is 150; row 452 lies under 227, whose first child is 228, so it is 224. A
  // row's own path and its pick lead to the same chain.
  const Case cases[] = {
      {rows[152].pick, {0, 1, 152}, {0, 0, 150}}, {rows[152].path, {0, 1, 152}, {0, 0, 150}},
      {rows[232].pick, {0, 227, 232}, {0, 1, 4}}, {rows[452].pick, {0, 227, 452}, {0, 1, 224}},
      {rows[227].path, {0, 227}, {0, 1}},         {rows[0].path, {0}, {0}},
  };
  for (const Case& c : cases) {
    Got got = Get("/api/tree/reveal", {{"path", c.path}});
    ASSERT_EQ(200, got.status) << c.path << ": " << got.body;
    EXPECT_EQ(model_, got.body["model"]);
    const Json& chain = got.body["chain"];
    ASSERT_EQ(c.chain.size(), chain.size()) << c.path;
    for (size_t i = 0; i < chain.size(); ++i) {
      const Walked& walked = rows[c.chain[i]];
      EXPECT_EQ(walked.id, chain[i]["id"]) << c.path;
      EXPECT_EQ(c.indexes[i], chain[i]["index"]) << c.path;
      EXPECT_EQ(walked.path, chain[i]["path"]) << c.path;
      EXPECT_EQ(walked.label, chain[i]["label"]) << c.path;
      EXPECT_EQ(static_cast<int>(i), chain[i]["depth"]) << c.path;
      EXPECT_EQ(walked.pick, chain[i]["pick"]) << c.path;
      EXPECT_EQ(walked.children, chain[i]["children"]) << c.path;
    }
  }
}

TEST_F(ServeTreeApi, TreeRequestsRefuseWhatTheyCannotAnswer) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const std::string m = model_;
  // The path of the first sub-assembly, from which the last case builds the name its shape would
  // have.
  const std::string assembly = Children(0).body["rows"][0]["path"];
  struct Case {
    const char* path;
    httplib::Params params;
    int status;
    std::string message;
  };
  // A number that cannot be read or is out of range is a bad request, 400. A model, row or path
  // that is well formed but does not exist is 404. Blanks, a plus sign, fractions and numbers too
  // large for the type count as not readable, and -1 is a parent but not an offset.
  const Case cases[] = {
      {"/api/tree/children", {{"model", "Nope"}}, 404, "expected an imported model, found 'Nope'"},
      {"/api/tree/children", {}, 400, "expected ?model="},
      {"/api/tree/children",
       {{"model", m}, {"parent", "x"}},
       400,
       "expected a whole number after parent=, found 'x'"},
      {"/api/tree/children", {{"model", m}, {"parent", "1.5"}}, 400, "after parent="},
      {"/api/tree/children", {{"model", m}, {"parent", ""}}, 400, "after parent="},
      {"/api/tree/children", {{"model", m}, {"offset", " 1"}}, 400, "after offset="},
      {"/api/tree/children", {{"model", m}, {"offset", "+1"}}, 400, "after offset="},
      {"/api/tree/children", {{"model", m}, {"limit", "-"}}, 400, "after limit="},
      {"/api/tree/children",
       {{"model", m}, {"offset", "99999999999999999999"}},
       400,
       "after offset="},
      {"/api/tree/children", {{"model", m}, {"offset", "-1"}}, 400, "expected offset= from 0 to"},
      {"/api/tree/children",
       {{"model", m}, {"limit", "2001"}},
       400,
       "expected limit= from 0 to 2000, found 2001"},
      {"/api/tree/children", {{"model", m}, {"limit", "-1"}}, 400, "expected limit= from 0"},
      {"/api/tree/children",
       {{"model", m}, {"parent", "-2"}},
       400,
       "expected parent= a row or -1, found -2"},
      {"/api/tree/children",
       {{"model", m}, {"parent", "453"}},
       404,
       "expected parent= a row of " + m + " (0 to 452) or -1, found 453"},
      {"/api/tree/search", {{"model", "Nope"}, {"q", "a"}}, 404, "found 'Nope'"},
      {"/api/tree/search", {{"q", "a"}}, 400, "expected ?model="},
      {"/api/tree/search", {{"model", m}}, 400, "expected a text to search for after q="},
      {"/api/tree/search", {{"model", m}, {"q", ""}}, 400, "expected a text to search for"},
      {"/api/tree/search",
       {{"model", m}, {"q", "a"}, {"limit", "1001"}},
       400,
       "expected limit= from 0 to 1000, found 1001"},
      {"/api/tree/search", {{"model", m}, {"q", "a"}, {"limit", "ten"}}, 400, "after limit="},
      {"/api/tree/reveal", {}, 400, "expected ?path="},
      {"/api/tree/reveal", {{"path", "Nope:Root"}}, 404, "found 'Nope'"},
      {"/api/tree/reveal", {{"path", "Root"}}, 404, "expected a path name NAME:..."},
      {"/api/tree/reveal",
       {{"path", m + ":Root/Nope"}},
       404,
       "expected the path name of a row or a 3D pick of " + m + ", found '" + m + ":Root/Nope'"},
      {"/api/tree/reveal", {{"path", m + ":"}}, 404, "a row or a 3D pick"},
      {"/api/tree/reveal", {{"path", m + ":Root/"}}, 404, "a row or a 3D pick"},
      // An assembly has no shape to pick.
      {"/api/tree/reveal",
       {{"path", assembly + "/" + assembly.substr(assembly.rfind('/') + 1) + ".shape"}},
       404,
       "a row or a 3D pick"},
  };
  for (const Case& c : cases) {
    Got got = Get(c.path, c.params);
    const std::string what =
        std::string(c.path) + " " + httplib::detail::params_to_query_str(c.params);
    EXPECT_EQ(c.status, got.status) << what << ": " << got.body;
    ASSERT_TRUE(got.body.contains("error")) << what << ": " << got.body;
    const std::string message = got.body["error"]["message"];
    EXPECT_TRUE(Contains(message, c.message)) << what << ": " << message;
    // The page shows positions for statements only. These requests have no text to point into, so
    // both numbers are 0.
    EXPECT_EQ(0, got.body["error"]["line"]);
    EXPECT_EQ(0, got.body["error"]["column"]);
  }
}

// The state names each model, its rows and picks, without its tree; a model imported anew under
// its name gets a URL of its own, and what the tree requests and the geometry answer is the new
// import's, never what was kept for the old one.
TEST_F(ServeTreeApi, TheStateNamesEachModelAndANewImportGetsANewUrl) {
  // The test imports through the API, which is refused unless loading is allowed.
  ASSERT_NO_FATAL_FAILURE(Serve(true));
  httplib::Client raw("127.0.0.1", served_->Port());
  // The gzip form has to arrive as it was sent, to be unpacked and compared here.
  raw.set_decompress(false);
  raw.set_read_timeout(60, 0);
  struct Seen {
    std::string url;
    std::string tag;
  };
  // The state's model, checked against what the file holds; its geometry, checked once.
  auto look = [&](const std::string& file, long rows, long picks, long rootChildren) {
    Got state = Get("/api/state");
    EXPECT_EQ(200, state.status);
    EXPECT_FALSE(state.body.contains("tree")) << state.body;
    EXPECT_EQ(
        (Json{{{"path", "ToBolt"}, {"coreType", 0}}, {{"path", "ToBoltUse"}, {"coreType", 1}}}),
        state.body["paths"]);
    const Json model = state.body["models"][0];
    EXPECT_EQ(model_, model["name"]);
    EXPECT_EQ(file, model["file"]);
    EXPECT_EQ(file.substr(file.rfind('/') + 1), model["label"]);
    EXPECT_EQ(rows, model["rows"]);
    EXPECT_EQ(picks, model["picks"]);
    const std::string url = model["url"];
    // The part after v= tells one import from another. It is not compared with a fixed value, only
    // with the URLs of the other imports.
    EXPECT_EQ(0u, url.find("/api/model/" + model_ + ".glb?v=")) << url;
    EXPECT_EQ(rootChildren, Children(0).body["total"]) << file;
    EXPECT_EQ(
        rows - 1,
        Get("/api/tree/search", {{"model", model_}, {"q", "-"}, {"limit", "0"}}).body["total"])
        << file;

    auto glb = raw.Get(url, {{"Accept-Encoding", "identity"}});
    EXPECT_TRUE(glb && glb->status == 200);
    if (!glb) return Seen{url, ""};
    EXPECT_EQ("glTF", glb->body.substr(0, 4));
    EXPECT_EQ("model/gltf-binary", glb->get_header_value("Content-Type"));
    // A URL with its version names one import's geometry for good, so it may be kept without
    // asking. The same address without a version can change its meaning and has to be asked about
    // each time.
    EXPECT_EQ("private, max-age=31536000, immutable", glb->get_header_value("Cache-Control"));
    const std::string tag = glb->get_header_value("ETag");
    auto unversioned = raw.Get("/api/model/" + model_ + ".glb", {{"Accept-Encoding", "identity"}});
    EXPECT_EQ("no-cache", unversioned->get_header_value("Cache-Control"));
    EXPECT_EQ(tag, unversioned->get_header_value("ETag"));
    EXPECT_EQ(glb->body, unversioned->body);
    auto gzip = raw.Get(url, {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ("gzip", gzip->get_header_value("Content-Encoding"));
    EXPECT_EQ(glb->body, Inflated(gzip->body));
    // The tag of the plain form is enough for a 304, whichever form the client would take.
    EXPECT_EQ(304, raw.Get(url, {{"If-None-Match", tag}})->status);
    return Seen{url, tag};
  };

  const Seen first = look(File(), 453, 450, 2);
  auto again = [&](const std::string& file) {
    // Both statements go in one request, and the model keeps its name, so only the URL can tell
    // the page that the geometry is another.
    auto ran = client_->Post(
        "/api/run", "unimport " + model_ + "\nimport " + file + " as " + model_, "text/plain");
    ASSERT_TRUE(ran);
    EXPECT_EQ(200, ran->status) << ran->body;
  };
  again(Wide());
  // Seven placements and the root make eight rows, all seven directly below the root.
  const Seen wide = look(Wide(), 8, 7, 7);
  EXPECT_NE(first.url, wide.url);
  EXPECT_NE(first.tag, wide.tag);
  // The old URL names what is gone: it answers what there is now, to be asked after each time.
  auto stale = raw.Get(first.url, {{"Accept-Encoding", "identity"}});
  EXPECT_EQ(wide.tag, stale->get_header_value("ETag"));
  EXPECT_EQ("no-cache", stale->get_header_value("Cache-Control"));

  again(File());
  const Seen third = look(File(), 453, 450, 2);
  // A new version even though the file is the first one again: it counts imports and not content.
  // The tag below follows the content and is therefore the old one.
  EXPECT_NE(first.url, third.url);
  EXPECT_NE(wide.url, third.url);
  EXPECT_EQ(first.tag, third.tag);  // the same file's geometry, byte for byte
}

TEST_F(ServeTreeApi, AModelsGeometryIsServedInRangesClampedToIt) {
  ASSERT_NO_FATAL_FAILURE(Serve(false, Wide()));
  const std::string url = Get("/api/state").body["models"][0]["url"];
  auto glb = client_->Get(url, {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(glb && glb->status == 200);
  ASSERT_GT(glb->body.size(), 100u);
  ExpectRangesClampedTo(served_->Port(), served_->Self(), url, glb->body);
}

TEST_F(ServeTreeApi, ATreeBeyondTheLimitIsRefusedSayingSo) {
  VORStepAssemblyGenerator::Options diamond;
  diamond.layout = VORStepAssemblyGenerator::kDiamond;
  diamond.levels = 22;  // 2^23 - 1 rows, of a few kilobytes
  const std::string file = Generated("diamond", diamond);
  ASSERT_NO_FATAL_FAILURE(Serve(false, file));
  // The import itself succeeds, and the state gives the number of rows. Only the requests that
  // would need the tree row by row are refused.
  EXPECT_EQ(8388607, Get("/api/state").body["models"][0]["rows"]);
  const std::string expected =
      "expected a product tree of at most 4000000 rows to browse, found "
      "8388607 in " +
      model_;
  // All three requests are asked, and children with and without a parent, as each could reach the
  // rows by itself. Even the root alone, which would be a small answer, is refused.
  const std::pair<const char*, httplib::Params> requests[] = {
      {"/api/tree/children", {{"model", model_}}},
      {"/api/tree/children", {{"model", model_}, {"parent", "0"}}},
      {"/api/tree/search", {{"model", model_}, {"q", "box"}}},
      {"/api/tree/reveal", {{"path", model_ + ":Root"}}},
  };
  for (const auto& request : requests) {
    Got got = Get(request.first, request.second);
    EXPECT_EQ(422, got.status) << request.first;
    EXPECT_EQ(expected, got.body["error"]["message"]) << request.first;
  }
  std::remove(file.c_str());
}

// The acceptance view's question: what the focused command would answer for every 3D pick of a
// model, in one request, as the preselection answers each; the host's state, records and
// session stay as they were. The fewer kind is named, every other pick is of the other.
TEST_F(ServeTreeApi, AcceptanceAnswersEveryPickAsThePreselectionDoesAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Serve(false, Wide()));
  std::vector<std::string> picks;
  for (const Walked& row : Walk())
    if (row.pick.is_string()) picks.push_back(row.pick);
  ASSERT_EQ(7u, picks.size());
  auto run = [&](const std::string& text) {
    auto ran = client_->Post("/api/run", text, "text/plain");
    ASSERT_TRUE(ran && ran->status == 200) << (ran ? ran->body : "no answer");
  };
  // Each case's picks taken, by their names' last digit (Box-1.N: the N-th): all, none, or what
  // the named sample takes of them, fewer than the refused ones or more.
  const struct {
    const char* start;  // "" for Select, in focus from the start
    const char* command;
    const char* taken;
  } cases[] = {
      {"", "Select", "1234567"},
      {"start VORSampleAcquireReferences", "VORSampleAcquireReferences", ""},
      {"start VORSampleAcquireGeometry", "VORSampleAcquireGeometry", "1234567"},
      {"start VORSampleAcquireNamed Box-1.2 Box-1.5", "VORSampleAcquireNamed", "25"},
      {"start VORSampleAcquireNamed Box-1.1 Box-1.3 Box-1.4 Box-1.6 Box-1.7",
       "VORSampleAcquireNamed", "13467"},
      {"start VORSampleAcquireNamed Box-1.7", "VORSampleAcquireNamed", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    if (*c.start) {
      ASSERT_NO_FATAL_FAILURE(run(c.start));
    }
    const long records = served_->Hub().Last();
    const std::string state = client_->Get("/api/state")->body;
    const std::string session = client_->Get("/api/session")->body;
    Got got = Get("/api/acceptance", {{"models", model_}});
    ASSERT_EQ(200, got.status) << got.body;
    EXPECT_EQ(c.command, got.body["command"]);
    ASSERT_EQ(1u, got.body["models"].size());
    const Json& answer = got.body["models"][0];
    EXPECT_EQ(model_, answer["name"]);
    EXPECT_EQ(7, answer["picks"]);
    const long taken = static_cast<long>(std::strlen(c.taken));
    EXPECT_EQ(taken, answer["taken"]);
    const bool listsTaken = taken * 2 <= 7;
    EXPECT_EQ(listsTaken ? "taken" : "refused", answer["listed"]);
    // Pick by pick, as the hover asks: the listed ones are the picks of that kind, in order.
    std::vector<std::string> expected;
    for (const std::string& pick : picks) {
      const bool takes = std::strchr(c.taken, pick[pick.size() - 7]) != nullptr;
      auto one = client_->Post("/api/preselect", pick, "text/plain");
      ASSERT_TRUE(one && one->status == 200);
      EXPECT_EQ(takes, Json::parse(one->body)["accepted"].get<bool>()) << pick;
      if (takes == listsTaken) expected.push_back(pick);
    }
    EXPECT_EQ(Json(expected), answer["paths"]);
    EXPECT_EQ(expected.size(), answer["ordinals"].size());
    EXPECT_EQ(records, served_->Hub().Last()) << "no record made";
    EXPECT_EQ(state, client_->Get("/api/state")->body);
    EXPECT_EQ(session, client_->Get("/api/session")->body) << "nothing in the session";
  }

  // The model named twice is answered twice; bad requests say what was expected.
  Got twice = Get("/api/acceptance", {{"models", model_ + "," + model_}});
  ASSERT_EQ(200, twice.status) << twice.body;
  EXPECT_EQ(2u, twice.body["models"].size());
  const struct {
    httplib::Params params;
    int status;
    std::string message;
  } bad[] = {
      {{}, 400, "expected ?models="},
      {{{"models", ""}}, 400, "expected ?models=NAME[,NAME...], found no model"},
      {{{"models", ","}}, 400, "expected ?models=NAME[,NAME...], found no model"},
      {{{"models", model_ + ","}}, 400,
       "expected ?models=NAME[,NAME...], found an empty name in '" + model_ + ",'"},
      {{{"models", "," + model_}}, 400,
       "expected ?models=NAME[,NAME...], found an empty name in '," + model_ + "'"},
      {{{"models", model_ + ",Nowhere"}}, 404, "expected an imported model, found 'Nowhere'"},
  };
  for (const auto& b : bad) {
    Got got = Get("/api/acceptance", b.params);
    EXPECT_EQ(b.status, got.status) << got.body;
    EXPECT_EQ(b.message, got.body["error"]["message"]);
  }
  // With no editor, no command waits for a pick: it says so.
  ASSERT_NO_FATAL_FAILURE(run("close editor"));
  Got none = Get("/api/acceptance", {{"models", model_}});
  EXPECT_EQ(409, none.status) << none.body;
  EXPECT_EQ("expected a command waiting for a pick, found none", none.body["error"]["message"]);
}

// A large answer of the API (here a search of every row with their ancestors) goes gzipped to
// a client that takes gzip, whatever else it takes (httplib would give brotli's best, which
// costs seconds for megabytes), and is the same answer inflated; a client that takes none of
// it gets it plain.
TEST_F(ServeTreeApi, ALargeAnswerGoesGzippedAndInflatesToThePlainOne) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  client_->set_decompress(false);
  const std::string search = "/api/tree/search?q=.&limit=1000&model=" + model_;
  auto plain = client_->Get(search, {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plain && plain->status == 200);
  ASSERT_GT(plain->body.size(), 64u << 10) << "large enough to be compressed";
  EXPECT_EQ(0u, plain->get_header_value_count("Content-Encoding"));
  for (const char* accepts : {"gzip", "gzip, deflate, br"}) {
    auto gzip = client_->Get(search, {{"Accept-Encoding", accepts}});
    ASSERT_TRUE(gzip && gzip->status == 200) << accepts;
    EXPECT_EQ("gzip", gzip->get_header_value("Content-Encoding")) << accepts;
    EXPECT_EQ("Accept-Encoding", gzip->get_header_value("Vary"));
    EXPECT_EQ("application/json", gzip->get_header_value("Content-Type"));
    EXPECT_LT(gzip->body.size(), plain->body.size() / 4);
    EXPECT_EQ(plain->body, Inflated(gzip->body)) << accepts;
  }
}

// The glTF numbers its uses by their 3D picks, in row order: the server names an ordinal, and
// gives the ordinals at or below a row or a pick, as the tree has them.
TEST_F(ServeTreeApi, PicksAreNamedByTheirOrdinalsInRowOrder) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  std::vector<std::string> picks;
  std::vector<Walked> rows = Walk();
  for (const Walked& row : rows)
    if (row.pick.is_string()) picks.push_back(row.pick);
  ASSERT_EQ(450u, picks.size());
  Got all = Get("/api/picks/names", {{"model", model_}, {"at", "0-449"}});
  ASSERT_EQ(200, all.status) << all.body;
  EXPECT_EQ(Json(picks), all.body["names"]);
  Got some = Get("/api/picks/names", {{"model", model_}, {"at", "5,3,10-12,449"}});
  ASSERT_EQ(200, some.status) << some.body;
  EXPECT_EQ(Json({picks[5], picks[3], picks[10], picks[11], picks[12], picks[449]}),
            some.body["names"]);

  // The root, its two sub-assemblies of 225 parts each, a part's row and its pick.
  const std::string root = rows[0].path;
  const std::string second = rows[0 + 1 + 225 + 1].path;
  ASSERT_EQ(225, rows[1].children) << rows[1].path;
  const std::string pick = picks[230];
  const std::string partRow = pick.substr(0, pick.rfind('/'));
  auto ranges = client_->Post(
      "/api/picks/ranges?model=" + model_,
      root + "\n" + rows[1].path + "\n" + second + "\n" + pick + "\n" + partRow + "\n" + root +
          "/nowhere\n" + pick + "x",
      "text/plain");
  ASSERT_TRUE(ranges && ranges->status == 200) << (ranges ? ranges->body : "no answer");
  auto range = [](long first, long count, bool isPick) {
    return Json{{"first", first}, {"count", count}, {"pick", isPick}};
  };
  EXPECT_EQ(Json({range(0, 450, false), range(0, 225, false), range(225, 225, false),
                  range(230, 1, true), range(230, 1, false), nullptr, nullptr}),
            Json::parse(ranges->body)["ranges"]);
  // Lines ended by "\r\n" name the same paths; a body without a path name is refused.
  auto crlf = client_->Post("/api/picks/ranges?model=" + model_,
                            root + "\r\n" + pick + "\r\n\r\n" + pick + "x\r", "text/plain");
  ASSERT_TRUE(crlf && crlf->status == 200) << (crlf ? crlf->body : "no answer");
  EXPECT_EQ(Json({range(0, 450, false), range(230, 1, true), nullptr}),
            Json::parse(crlf->body)["ranges"]);
  for (const char* none : {"", "\n", "\r\n\n"}) {
    auto empty = client_->Post("/api/picks/ranges?model=" + model_, none, "text/plain");
    ASSERT_TRUE(empty) << "no answer";
    EXPECT_EQ(400, empty->status) << empty->body;
    EXPECT_EQ("expected path names in the body, one a line, found none",
              Json::parse(empty->body)["error"]["message"]);
  }

  const struct {
    httplib::Params params;
    int status;
    const char* message;
  } bad[] = {
      {{{"at", "0"}}, 400, "expected ?model="},
      {{{"model", model_}}, 400, "expected ?at="},
      {{{"model", "Nowhere"}, {"at", "0"}}, 404, "expected an imported model, found 'Nowhere'"},
      {{{"model", model_}, {"at", "450"}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found '450'"},
      {{{"model", model_}, {"at", "3-1"}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found '3-1'"},
      {{{"model", model_}, {"at", "1,,2"}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found ''"},
      {{{"model", model_}, {"at", "1,"}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found ''"},
      {{{"model", model_}, {"at", ","}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found ''"},
      {{{"model", model_}, {"at", "-1"}}, 400,
       "expected at= ordinals from 0 to 449 (N or N-M, comma-separated), found '-1'"},
      {{{"model", model_}, {"at", ""}}, 400, "expected at= ordinals of 3D picks, found none"},
  };
  for (const auto& b : bad) {
    Got got = Get("/api/picks/names", b.params);
    EXPECT_EQ(b.status, got.status) << got.body;
    EXPECT_EQ(b.message, got.body["error"]["message"]);
  }
  std::string many = "0-449";
  for (int i = 0; i < 222; ++i) many += ",0-449";
  Got tooMany = Get("/api/picks/names", {{"model", model_}, {"at", many}});
  EXPECT_EQ(400, tooMany.status);
  EXPECT_EQ("expected at most 100000 names a request, found more in at=",
            tooMany.body["error"]["message"]);
}

// Names of 5,000 characters make path names longer than an address may be: the page sends
// them in the body of a POST, and they are answered as the same name in an address is.
TEST_F(ServeTreeApi, PathNamesTooLongForAnAddressComeInTheBody) {
  VORStepAssemblyGenerator::Options long_names;
  long_names.parts = 4;
  long_names.products = 2;
  long_names.names = VORStepAssemblyGenerator::kLongNames;
  const std::string file = Generated("long", long_names);
  ASSERT_NO_FATAL_FAILURE(Serve(false, file));
  Got sub = Children(0);
  ASSERT_EQ(200, sub.status) << sub.body;
  ASSERT_FALSE(sub.body["rows"].empty());
  // Goes one level down from the first sub-assembly to a part, as only a part has a pick.
  Got parts = Children(sub.body["rows"][0]["id"]);
  ASSERT_EQ(200, parts.status) << parts.body;
  ASSERT_FALSE(parts.body["rows"].empty());
  const std::string pick = parts.body["rows"][0]["pick"];
  // Makes sure that the name is really long; with a shorter one the requests below would prove
  // nothing.
  ASSERT_GT(pick.size(), 10000u);

  auto preselected = client_->Post("/api/preselect", pick, "text/plain");
  ASSERT_TRUE(preselected);
  EXPECT_EQ(200, preselected->status) << preselected->body;
  EXPECT_TRUE(Json::parse(preselected->body)["accepted"]) << "Select takes any path";
  auto revealed = client_->Post("/api/tree/reveal", pick, "text/plain");
  ASSERT_TRUE(revealed);
  ASSERT_EQ(200, revealed->status) << revealed->body;
  const Json chain = Json::parse(revealed->body)["chain"];
  // Root, sub-assembly and part: the whole name was read from the body and followed to its end.
  ASSERT_EQ(3u, chain.size());
  EXPECT_EQ(pick, chain[2]["pick"]);

  // One character more at the far end gives a name that does not exist, so a name cut off on the
  // way would be noticed.
  auto unknown = client_->Post("/api/tree/reveal", pick + "x", "text/plain");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(404, unknown->status);
  std::remove(file.c_str());
}

// A tree of a million rows from a file of a few kilobytes (each product used twice by the one
// above, 19 levels down to the part): browsed in pieces, searched, revealed at its far end.
TEST(ServeApiLoad, AMillionRowTreeIsBrowsedInPieces) {
  VORStepAssemblyGenerator::Options diamond;
  diamond.layout = VORStepAssemblyGenerator::kDiamond;
  diamond.levels = 19;
  const std::string file = Generated("million", diamond);
  {
    ServedSession served(ServeServer::Limits(), 16, [&](ServeOptions* options) {
      options->models = {file};
      options->imports.useCache = false;
    });
    httplib::Client client = served.Client();
    client.set_read_timeout(120, 0);
    const Json state = GetJson(client, "/api/state").body;
    const std::string model = state["models"][0]["name"];
    // Level 0 is the root and level 19 holds the parts, each level twice the one above: 2^20 - 1
    // rows.
    const long kRows = (1L << 20) - 1;
    EXPECT_EQ(kRows, state["models"][0]["rows"]);

    // The last row: the second child all the way down. A node's second child comes after its
    // first child's whole subtree.
    std::vector<long> chain = {0};
    // A node at this depth has 2^(20 - depth) - 1 rows with all below it. The second child comes
    // after the parent and the first child's rows: 0 + 1 + 524287 = 524288 at depth 1, then 524288
    // + 1 + 262143 = 786432, and so on to the last row, 1048574.
    for (int depth = 1; depth <= 19; ++depth)
      chain.push_back(chain.back() + 1 + ((1L << (20 - depth)) - 1));
    ASSERT_EQ(kRows - 1, chain.back());
    // Asks for the two children of the last row's parent. The server has to find them near the end
    // of the tree without sending what lies before.
    Got last = GetJson(client, "/api/tree/children",
                       {{"model", model}, {"parent", std::to_string(chain[18])}});
    ASSERT_EQ(200, last.status) << last.body;
    ASSERT_EQ(2u, last.body["rows"].size());
    EXPECT_EQ(kRows - 1, last.body["rows"][1]["id"]);
    const std::string pick = last.body["rows"][1]["pick"];

    Got revealed = GetJson(client, "/api/tree/reveal", {{"path", pick}});
    ASSERT_EQ(200, revealed.status) << revealed.body;
    ASSERT_EQ(20u, revealed.body["chain"].size());
    for (size_t depth = 0; depth < 20; ++depth) {
      EXPECT_EQ(chain[depth], revealed.body["chain"][depth]["id"]) << depth;
      // The chain takes the second child at each step, so the index is 1 everywhere but at the
      // root.
      EXPECT_EQ(depth ? 1 : 0, revealed.body["chain"][depth]["index"]) << depth;
    }
    EXPECT_EQ(pick, revealed.body["chain"][19]["pick"]);

    // Every other leaf is a second placement: 2^18 of them, the first after the first leaf.
    Got found = GetJson(client, "/api/tree/search",
                        {{"model", model}, {"q", "BOX-1.2"}, {"limit", "1000"}});
    ASSERT_EQ(200, found.status) << found.body;
    // There are 2^19 leaves, two under each parent, and half of them carry the second placement's
    // name. All are counted although only 1000 are sent.
    EXPECT_EQ(1L << 18, found.body["total"]);
    ASSERT_EQ(1000u, found.body["rows"].size());
    // The first way down takes rows 0 to 18, its first leaf is 19 and the second 20. Its ancestors
    // are therefore exactly 0 to 18.
    EXPECT_EQ(20, found.body["rows"][0]["id"]);
    std::vector<long> ancestors;
    for (long id = 0; id < 19; ++id) ancestors.push_back(id);
    EXPECT_EQ(ancestors, found.body["rows"][0]["ancestors"].get<std::vector<long>>());
  }
  std::remove(file.c_str());
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
}
#endif

}  // namespace
