// vorhost serve's API through a real HTTP client on loopback: the server, its host thread and
// the session run in this process, as 'vorhost serve' runs them.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ServeOptions.h"
#include "ServeServer.h"
#include "ServeSession.h"
#include "VORComponentAllocator.h"
#include "VORHost.h"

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
  explicit ServedSession(const ServeServer::Limits& limits = ServeServer::Limits(),
                         int clientsStreams = 16,
                         std::function<void(ServeOptions*)> configure = nullptr)
      : _hub(100000, clientsStreams), _configure(configure) {
    std::promise<int> port;
    std::future<int> bound = port.get_future();
    _host = std::thread([this, limits, &port] { HostThread(limits, &port); });
    _port = bound.get();
  }

  ~ServedSession() {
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
      ServeServer server(&queue, &session, &_hub, "", limits);
      std::string error;
      if (!session.Start(&error) || !server.Bind(0, &error)) {
        ADD_FAILURE() << error;
        port->set_value(0);
        return;
      }
      _queue = &queue;
      std::thread http([&] { server.Listen(); });
      while (!server.Port()) std::this_thread::yield();
      port->set_value(server.Port());
      queue.RunUntilStopped();
      _hub.Close();
      server.Stop();
      http.join();
      _queue = nullptr;
      session.Finish();
    }
    Leaked() = VORComponentAllocator::LiveComponents() - live;
    Faults() = VORHost::FaultCount();
  }

  EventHub _hub;
  std::function<void(ServeOptions*)> _configure;
  std::atomic<HostTaskQueue*> _queue{nullptr};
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
    std::string::size_type end = stream.find('\n', at);
    lines.push_back(stream.substr(at + 6, end - at - 6));
    at = end;
  }
  return lines;
}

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
    const std::string before = state->body;
    EXPECT_TRUE(Contains(before, "\"focus\":\"VORSampleAcquireReferences\"")) << before;
    EXPECT_TRUE(Contains(before, "\"current\":\"InitialState\"")) << before;
    EXPECT_TRUE(Contains(before, "\"editors\":[\"Design\"]")) << before;

    struct Bad {
      std::string text;
      int status;
      const char* message;
      int line;
      int column;
    };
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
    if (hub.Next(*after, std::chrono::milliseconds(200), 100, &batch) != EventHub::Records)
      continue;
    for (const auto& record : batch) {
      *after = record.first;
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
        return answer ? std::make_pair(answer->status, answer->body) : std::make_pair(0, std::string());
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
    EXPECT_TRUE(Contains(refused.second, model + ": cancelled")) << refused.second;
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
  const long records = served.Hub().Last();
  const std::string state = client.Get("/api/state")->body;

  auto bolt = client.Get("/api/preselect?path=ToBolt");
  ASSERT_TRUE(bolt);
  EXPECT_EQ(200, bolt->status);
  EXPECT_TRUE(Contains(bolt->body, "\"accepted\":true,\"by\":\"ImmersiveObject\"")) << bolt->body;
  auto use = client.Get("/api/preselect?path=ToBoltUse");
  EXPECT_TRUE(Contains(use->body, "\"accepted\":false")) << use->body;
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
  const Case cases[] = {
      {"its own host, no origin", {}, 200},
      {"its own origin", {{"Origin", "http://" + self}}, 200},
      {"a rebound name", {{"Host", "attacker.example:" + std::to_string(served.Port())}}, 403},
      {"localhost", {{"Host", "localhost:" + std::to_string(served.Port())}}, 403},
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
      auto page = client.Get("/", c.headers);
      EXPECT_EQ(403, page->status) << c.what;
    }
  }
  // The two allowed echoes, with their input lines; nothing of the refused ones.
  EXPECT_EQ(records + 4, served.Hub().Last());
}

TEST(ServeApi, BodiesStreamsAndUnknownRequestsAreCapped) {
  ServeServer::Limits limits;
  limits.maxBody = 1024;
  limits.maxStreams = 2;
  limits.streamWaitMs = 100;
  ServedSession served(limits, limits.maxStreams);
  httplib::Client client = served.Client();

  auto big = client.Post("/api/run", "echo " + std::string(2000, 'x'), "text/plain");
  ASSERT_TRUE(big);
  EXPECT_EQ(413, big->status);
  EXPECT_TRUE(Contains(big->body, "\"error\"")) << big->body;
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
    std::string text;
    served.Client().Get(path, headers, [&](const char* data, size_t n) {
      text.append(data, n);
      return text.find("data: ") == std::string::npos ||
             text.find("\n\n", text.find("data: ")) == std::string::npos;
    });
    std::vector<std::string> records = DataLines(text);
    return records.empty() ? -1 : SeqOf(records.front());
  };
  EXPECT_EQ(1, firstRecord({}, "/api/events?from=0"));
  EXPECT_EQ(last - 1,
            firstRecord({{"Last-Event-ID", std::to_string(last - 2)}}, "/api/events?from=0"));

  // Two streams may be open; a third is refused while they are. (Under valgrind the threads are
  // slow: the waits are long, and nothing goes on before both streams are open.)
  auto waitFor = [&](const std::function<bool()>& condition) {
    for (int wait = 0; wait < 3000 && !condition(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  };
  ASSERT_TRUE(waitFor([&] { return served.Hub().OpenStreams() == 0; }));
  std::atomic<int> opened{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> streams;
  for (int i = 0; i < 2; ++i) {
    streams.emplace_back([&] {
      httplib::Client reader = served.Client();
      reader.Get("/api/events", [&](const char*, size_t) {
        if (stop) return false;
        ++opened;
        return true;
      });
    });
  }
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
        third = response.status;
        return response.status != 200;
      },
      [](const char*, size_t) { return true; });
  EXPECT_EQ(429, third);
  stop = true;
  for (std::thread& t : streams) t.join();
  EXPECT_TRUE(waitFor([&] { return served.Hub().OpenStreams() == 0; }));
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
    for (int c = 0; c < kClients; ++c) {
      setUp += "object A" + std::to_string(c) + " desc PLMCoreReference impl\n";
      setUp += "object B" + std::to_string(c) + " desc PLMCoreReference impl\n";
      setUp += "path PA" + std::to_string(c) + " Product/A" + std::to_string(c) + "\n";
      setUp += "path PB" + std::to_string(c) + " Product/B" + std::to_string(c) + "\n";
    }
    httplib::Client admin = served.Client();
    ASSERT_EQ(200, admin.Post("/api/run", setUp, "text/plain")->status);
    const long first = served.Hub().Last();

    std::vector<std::string> received(kClients);
    std::vector<std::thread> readers;
    for (int s = 0; s < kClients; ++s) {
      readers.emplace_back([&, s] {
        httplib::Client reader = served.Client();
        reader.Get("/api/events?from=" + std::to_string(first), [&, s](const char* data, size_t n) {
          received[s].append(data, n);
          return received[s].find("\"note\":\"all-sent\"") == std::string::npos;
        });
      });
    }
    for (int wait = 0; wait < 500 && served.Hub().OpenStreams() < kClients; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kClients, served.Hub().OpenStreams());

    std::vector<std::thread> clients;
    std::atomic<int> failures{0};
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client = served.Client();
        for (int i = 0; i < kStatements; ++i) {
          std::string path = (i % 2 ? "PB" : "PA") + std::to_string(c);
          auto answer = client.Post("/api/run", "pick " + path, "text/plain");
          if (!answer || answer->status != 200 ||
              !Contains(answer->body, "\"event\":\"selection-changed\""))
            ++failures;
        }
      });
    }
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
      long expected = first + 1;
      std::vector<int> next(kClients, 0);
      bool inOrder = true;
      for (const std::string& record : records) {
        inOrder = inOrder && SeqOf(record) == expected++;
        std::string::size_type input = record.find("\"input\":\"pick P");
        if (input == std::string::npos) continue;
        char which = record[input + 15];
        int client = record[input + 16] - '0';
        inOrder = inOrder && client >= 0 && client < kClients &&
                  which == (next[client]++ % 2 ? 'B' : 'A');
      }
      EXPECT_TRUE(inOrder) << "stream " << s;
      for (int c = 0; c < kClients; ++c) EXPECT_EQ(kStatements, next[c]);
    }
    auto checks =
        admin.Post("/api/run", "expect focus Select\nexpect commands Select", "text/plain");
    EXPECT_TRUE(Contains(checks->body, "\"met\":true,\"found\":\"Select\"")) << checks->body;
    EXPECT_FALSE(Contains(checks->body, "\"met\":false")) << checks->body;
  }
  EXPECT_EQ(0, ServedSession::Leaked());
  EXPECT_EQ(0, ServedSession::Faults());
}

// The session so far as a script that vorhost --check replays to the same outcome.
TEST(ServeApi, TheSessionDownloadedReplaysWithCheck) {
  std::string script;
  {
    ServedSession served;
    httplib::Client client = served.Client();
    const char* steps[] = {
        "start VORSampleAcquireReferences", "pick ToBoltUse",   "pick ToBolt",
        "expect focus NotThisOne",          "select ToBoltUse", "select add ToBolt"};
    for (const char* step : steps)
      EXPECT_EQ(200, client.Post("/api/run", step, "text/plain")->status) << step;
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
  EXPECT_TRUE(Contains(script, "select add ToBolt\n  expect focus Select\n  expect selection 2\n"))
      << script;
  const std::string file =
      testing::TempDir() + "serve-session-" + std::to_string(getpid()) + ".vor";
  std::ofstream(file) << script;
  const std::string command =
      std::string(VORHOST_EXECUTABLE) + " --check " + file + " > " + file + ".out 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << script;
}

TEST(ServeJournal, ExpectableTextKeepsWholeWordsAnExpectLineCanHold) {
  struct Case {
    const char* text;
    const char* kept;
  };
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

TEST(ServeErrors, TheColumnIsThatOfTheWordTheMessageQuotes) {
  EXPECT_EQ(6,
            ServeSession::ErrorColumn("pick NoSuch", "expected a declared path, found 'NoSuch'"));
  EXPECT_EQ(3, ServeSession::ErrorColumn("  pick", "expected a path name, found end of line"));
  EXPECT_EQ(1, ServeSession::ErrorColumn("", "expected a verb"));
  EXPECT_EQ(13, ServeSession::ErrorColumn("select A/B  LongName",
                                          "expected a declared path, found 'LongNa...'"));
}

}  // namespace
