/*
 * Serves the page's files and a small HTTP interface to the session on the loopback address. A
 * request first passes Guard, which checks its Host, Origin and method, and then reaches a route.
 * Most routes hand their work to the host's queue through OnHost and send back the answer it
 * leaves; reading imports and cancelling them stay on the connection's thread. Stream is the
 * long-lived route: it holds its connection and passes on records from the hub until the hub
 * closes or the client goes. The port must be set before requests come in, since Guard compares
 * with it.
 */
#include "ServeServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "EventHub.h"
#include "HostTaskQueue.h"
#include "ServeSession.h"

namespace {

std::string JsonError(const std::string& message) {
  return ServeSession::ErrorBody(message, 0, 0);
}

void Send(httplib::Response& res, const ServeSession::Answer& answer) {
  res.status = answer.status;
  res.set_content(answer.body, answer.type.c_str());
}

// A connection that is a string: what the fuzz target sends, and what the server answers.
class MemoryStream : public httplib::Stream {
 public:
  // Keeps only a reference to the request, which must outlive the stream.
  explicit MemoryStream(const std::string& in) : _in(in) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  // Once the text is used up n is 0, which the library takes as the end of the connection, so a
  // request cut short does not wait for more.
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, _in.size() - _at);
    std::memcpy(ptr, _in.data() + _at, n);
    _at += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  std::string out;

 private:
  const std::string& _in;
  size_t _at = 0;
};

}  // namespace

// The library's server with the routes and limits set up in the constructor. The handlers capture
// this, so the object must stay in place while connections are served.
class ServeServer::Impl : public httplib::Server {
 public:
  Impl(HostTaskQueue* queue, ServeSession* session, EventHub* hub, const std::string& pageDir,
       const Limits& limits)
      : _queue(queue), _session(session), _hub(hub), _limits(limits) {
    // An open event stream occupies a pool thread for as long as it lives. With maxStreams at 8
    // the pool has 24 threads, so 16 are left for other requests even when all streams are open.
    const size_t threads = static_cast<size_t>(limits.maxStreams) + 16;
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    set_payload_max_length(limits.maxBody);
    // Small answers at once: waiting to fill a segment costs a hover its frame.
    set_tcp_nodelay(true);
    set_keep_alive_max_count(1000);
    set_read_timeout(5, 0);
    set_write_timeout(5, 0);
    // The page is the only client: nothing is cached across versions of it, nothing framed.
    set_default_headers({{"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"}});
    // Runs before routing and before the mounted files, so the page's own files are held to the
    // same checks as the routes.
    set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return Guard(req, res); });
    // The library calls this for error answers in general, also those a handler wrote. A body that
    // is already there is the more exact message and is kept; only bare statuses, such as the 404
    // of an unknown path, get one here.
    set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty()) return;
      std::string reason = res.status == 404
                               ? "expected a known address, found '" + req.path.substr(0, 200) + "'"
                           : res.status == 413 ? "expected a request body of at most the cap"
                           : res.status == 405 ? "expected GET or POST"
                                               : "expected a well-formed request";
      res.set_content(JsonError(reason), "application/json");
    });
    // The exception's own text is not passed on; the client gets a fixed message in the same JSON
    // form as other errors.
    set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content(JsonError("the request could not be carried out"), "application/json");
    });
    if (!pageDir.empty()) set_mount_point("/", pageDir);
    // Browsers refuse a module script that is not served with a JavaScript type.
    set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
    set_file_extension_and_mimetype_mapping("glb", "model/gltf-binary");

    Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
      OnHost(res, [this] { return _session->State(); });
    });
    Post("/api/run", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& body = req.body;
      // A file to import is read here, on this connection's thread: the host's thread goes on
      // answering the page meanwhile and then only builds the import.
      _session->PrepareImports(body);
      OnHost(res, [this, &body] { return _session->Run(body); });
    });
    // Does not go through the queue: the host's thread may be busy, and a cancel that waited its
    // turn would come too late. CancelImports must therefore bear being called beside other
    // session work.
    Post("/api/import/cancel", [this](const httplib::Request&, httplib::Response& res) {
      _session->CancelImports();
      res.set_content("{\"cancelled\":true}", "application/json");
    });
    Get("/api/preselect", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_param("path")) {
        res.status = 400;
        res.set_content(JsonError("expected ?path=NAME"), "application/json");
        return;
      }
      std::string path = req.get_param_value("path");
      OnHost(res, [this, &path] { return _session->Preselect(path); });
    });
    Get("/api/session", [this](const httplib::Request&, httplib::Response& res) {
      OnHost(res, [this] { return _session->Script(); });
      // Only a good answer is offered as a download; an error would otherwise be saved as
      // session.vor.
      if (res.status == 200)
        res.set_header("Content-Disposition", "attachment; filename=\"session.vor\"");
    });
    // The pattern admits no slash, so the name is a single path part. /api/model/cube-2.glb gives
    // the name cube-2.
    Get(R"(/api/model/([A-Za-z0-9_.\-]+)\.glb)",
        [this](const httplib::Request& req, httplib::Response& res) {
          std::string name = req.matches[1];
          OnHost(res, [this, &name] { return _session->Model(name); });
        });
    Get("/api/events",
        [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
  }

  // 0 until Bind or HandleRaw sets it. Guard builds the expected Host from it, so with 0 here a
  // request to the real port would be refused.
  int port = 0;

  std::string HandleRaw(const std::string& request) {
    MemoryStream stream(request);
    bool closed = false;
    // The true asks for the connection to be closed after this request, so one call handles one
    // request.
    process_request(stream, true, closed, nullptr);
    return stream.out;
  }

 private:
  HandlerResponse Guard(const httplib::Request& req, httplib::Response& res) {
    const std::string self = "127.0.0.1:" + std::to_string(port);
    std::string refusal;
    if (req.get_header_value_count("Host") != 1 || req.get_header_value("Host") != self) {
      refusal = "expected the Host " + self + ", found '" +
                req.get_header_value("Host").substr(0, 100) + "'";
    } else if (req.has_header("Origin") && (req.get_header_value_count("Origin") != 1 ||
                                            req.get_header_value("Origin") != "http://" + self)) {
      refusal = "expected no Origin or the page's own, http://" + self;
    } else if (req.method != "GET" && req.method != "POST" && req.method != "HEAD") {
      res.status = 405;
      res.set_content(JsonError("expected GET or POST, found " + req.method.substr(0, 20)),
                      "application/json");
      return HandlerResponse::Handled;
    }
    // Unhandled lets the library go on to the routes; Handled sends res as it stands.
    if (refusal.empty()) return HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content(JsonError(refusal), "application/json");
    return HandlerResponse::Handled;
  }

  void OnHost(httplib::Response& res, const std::function<ServeSession::Answer()>& work) {
    // Prepared before the call, so that work the queue does not run still gets a 503. The task
    // writes to this local variable, so Call must not return while the task can still run.
    ServeSession::Answer answer{503, JsonError("vorhost serve is stopping")};
    _queue->Call([&] { answer = work(); });
    Send(res, answer);
  }

  void Stream(const httplib::Request& req, httplib::Response& res) {
    // Without a starting point the client gets only what comes after this moment.
    long after = _hub->Last();
    // A browser that reconnects says what it saw last; that wins over where the page began.
    std::string from = req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID")
                       : req.has_param("from")         ? req.get_param_value("from")
                                                       : std::string();
    if (!from.empty()) {
      char* end = nullptr;
      // The whole text must be a number: 12 resumes after record 12, while 12x and -1 get 400.
      long value = std::strtol(from.c_str(), &end, 10);
      if (!end || *end || value < 0) {
        res.status = 400;
        res.set_content(JsonError("expected a record number after from="), "application/json");
        return;
      }
      after = value;
    }
    // Takes one of the limited places. The checks that can refuse the request come before it,
    // because the place is given back only by the callback that releases the content provider.
    if (!_hub->OpenStream()) {
      res.status = 429;
      res.set_content(JsonError("expected at most " + std::to_string(_limits.maxStreams) +
                                " live event streams, all are open"),
                      "application/json");
      return;
    }
    // The provider is called again and again after Stream has returned, so its position and its
    // greeting flag live on the heap, shared by copies of the lambda.
    auto cursor = std::make_shared<long>(after);
    auto greeted = std::make_shared<bool>(false);
    EventHub* hub = _hub;
    Limits limits = _limits;
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, limits, cursor, greeted](size_t, httplib::DataSink& sink) {
          if (!*greeted) {
            *greeted = true;
            // Sent before the first wait, so the browser sees the stream open at once. The retry
            // field is in milliseconds: it reconnects a second after a break.
            static const char kRetry[] = "retry: 1000\n\n";
            return sink.write(kRetry, sizeof kRetry - 1);
          }
          EventHub::Batch batch;
          EventHub::WaitResult result =
              hub->Next(*cursor, std::chrono::milliseconds(limits.streamWaitMs), 512, &batch);
          if (result == EventHub::Closed ||
              (result == EventHub::Timeout && limits.streamsEndWhenIdle)) {
            // Closed comes at shutdown, when the hub is closed ahead of the server. Ending the
            // body here frees the thread that the server's stop waits for.
            sink.done();
            return true;
          }
          if (result == EventHub::Lost) {
            // The client is told of the gap and the stream ends, instead of going on as if the
            // records were complete.
            static const char kLost[] = "event: lost\ndata: {}\n\n";
            sink.write(kLost, sizeof kLost - 1);
            sink.done();
            return true;
          }
          if (result == EventHub::Timeout) {
            // A line that starts with a colon is a comment that browsers skip. Writing it also
            // finds out that an idle client is gone: the write fails, and false ends the stream.
            static const char kAlive[] = ": alive\n\n";
            return sink.write(kAlive, sizeof kAlive - 1);
          }
          std::string text;
          for (const auto& record : batch) {
            // Record 7 holding {} becomes 'id: 7', 'data: {}' and a blank line that ends the
            // event. The browser sends the last id back when it reconnects. A record must hold no
            // line break, which would end its data field.
            text += "id: " + std::to_string(record.first) + "\ndata: " + record.second + "\n\n";
            *cursor = record.first;
          }
          return sink.write(text.data(), text.size());
        },
        [hub](bool) { hub->CloseStream(); });
  }

  HostTaskQueue* _queue;
  ServeSession* _session;
  EventHub* _hub;
  Limits _limits;
};

ServeServer::ServeServer(HostTaskQueue* queue, ServeSession* session, EventHub* hub,
                         const std::string& pageDir, const Limits& limits)
    : _impl(new Impl(queue, session, hub, pageDir, limits)) {}

ServeServer::~ServeServer() {}

// Both ways store the port that was really bound, which Guard and Port need. With port 0 the
// system chooses, and a result that is not positive means failure.
bool ServeServer::Bind(int port, std::string* error) {
  if (port == 0) {
    int bound = _impl->bind_to_any_port("127.0.0.1");
    if (bound > 0) {
      _impl->port = bound;
      return true;
    }
  } else if (_impl->bind_to_port("127.0.0.1", port)) {
    _impl->port = port;
    return true;
  }
  *error = "expected to listen on 127.0.0.1:" + std::to_string(port) +
           ", but the port is taken or cannot be bound (try --port 0)";
  return false;
}

int ServeServer::Port() const {
  return _impl->port;
}

void ServeServer::Listen() {
  _impl->listen_after_bind();
}

void ServeServer::Stop() {
  _impl->stop();
}

// Needs no Bind: the given port takes the place of a bound one, and the request's Host must name
// it to get past Guard.
std::string ServeServer::HandleRaw(const std::string& request, int port) {
  _impl->port = port;
  return _impl->HandleRaw(request);
}
