#include "ServeServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <regex>
#include <vector>

#include "BodySender.h"
#include "ByteRange.h"
#include "ConnectionGate.h"
#include "EventHub.h"
#include "GatheredStream.h"
#include "HostTaskQueue.h"
#include "JournalSnapshot.h"
#include "PageFiles.h"
#include "ServeSession.h"
#include "ServedContent.h"
#include "TreeDocument.h"

namespace {

std::string JsonError(const std::string& message) {
  return ServeSession::ErrorBody(message, 0, 0);
}

void BadRequest(httplib::Response& res, const std::string& message) {
  res.status = 400;
  res.set_content(JsonError(message), "application/json");
}

// The body of the answer being made on this thread, when it is sent after the head rather than
// with it: by the body sender, a piece at a time, so that no worker waits for a client to read
// it. Set around each request a connection's thread answers.
thread_local std::unique_ptr<BodySender::Source>* t_body = nullptr;
// The connection this thread answers on, when it is a socket's.
thread_local GatheredStream* t_stream = nullptr;

// A part of bytes kept (a page file, a model's geometry, or their gzip form), shared, not
// copied; the content is held while it is sent.
class ContentSource : public BodySender::Source {
 public:
  ContentSource(std::shared_ptr<const ServedContent> content, const std::string* bytes,
                std::size_t first, std::size_t end)
      : _content(std::move(content)), _bytes(bytes), _first(first), _end(end) {}
  bool Next(const char** data, std::size_t* size, bool*) override {
    if (_sent || _first >= _end || _end > _bytes->size()) return false;
    _sent = true;
    *data = _bytes->data() + _first;
    *size = _end - _first;
    return true;
  }

 private:
  std::shared_ptr<const ServedContent> _content;
  const std::string* _bytes;
  std::size_t _first;
  std::size_t _end;
  bool _sent = false;
};

// The session's script, read from its journal a piece at a time.
class ScriptSource : public BodySender::Source {
 public:
  explicit ScriptSource(std::shared_ptr<JournalSnapshot> snapshot)
      : _snapshot(std::move(snapshot)) {}
  bool Next(const char** data, std::size_t* size, bool* broken) override {
    std::string error;
    if (!_snapshot->Next(kPiece, &_piece, &error)) {
      *broken = !error.empty();
      return false;
    }
    *data = _piece.data();
    *size = _piece.size();
    return true;
  }

 private:
  static const std::size_t kPiece = 64u << 10;
  std::shared_ptr<JournalSnapshot> _snapshot;
  std::string _piece;
};

// An answer's head says what its body will be; the body itself goes after it, not through httplib
// (which would write it on this thread, waiting for the client to read).
void SendAfter(const httplib::Request& req, httplib::Response& res, const std::string& type,
               unsigned long long length, std::unique_ptr<BodySender::Source> body) {
  res.set_header("Content-Type", type);
  res.set_header("Content-Length", std::to_string(length));
  if (req.method != "HEAD" && length > 0 && t_body) *t_body = std::move(body);
}

// Bytes kept and sent as they are, ETag and all (httplib would compress a body given it again,
// looking at the type only). A Range is read here, not by httplib (whose ranges are cleared as
// each request is read): it is clamped to the bytes, so that no byte outside the content ever
// leaves.
void SendContent(const httplib::Request& req, httplib::Response& res,
                 const std::shared_ptr<const ServedContent>& content,
                 const std::string& cacheControl) {
  std::size_t first = 0;
  std::size_t end = content->Bytes().size();
  ByteRange::Kind range = ByteRange::Whole;
  // A range of another representation than this one's (If-Range) is answered whole; so are two
  // Range fields, which are no range (it is no list).
  if (req.get_header_value_count("Range") == 1 &&
      (!req.has_header("If-Range") || req.get_header_value("If-Range") == content->Tag()))
    range = ByteRange::Of(req.get_header_value("Range"), content->Bytes().size(), &first, &end);
  // A part is of the bytes as they are: gzip's would be another representation's.
  const bool gzip = range == ByteRange::Whole &&
                    ServedContent::AcceptsGzip(req.get_header_value("Accept-Encoding")) &&
                    !content->Gzipped().empty();
  res.headers.erase("Cache-Control");
  res.set_header("Cache-Control", cacheControl);
  res.set_header("Vary", "Accept-Encoding");
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("ETag", gzip ? content->GzippedTag() : content->Tag());
  if (content->MatchedBy(req.get_header_value("If-None-Match"))) {
    res.status = 304;
    return;
  }
  const std::string* bytes = gzip ? &content->Gzipped() : &content->Bytes();
  if (range == ByteRange::Unsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(bytes->size()));
    res.set_content(
        JsonError("expected a range that begins within the " + std::to_string(bytes->size()) +
                  " bytes, found '" + req.get_header_value("Range").substr(0, 60) + "'"),
        "application/json");
    return;
  }
  if (range == ByteRange::Part) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                        std::to_string(end - 1) + "/" +
                                        std::to_string(bytes->size()));
  } else {
    res.status = 200;
    end = bytes->size();
  }
  if (gzip) res.set_header("Content-Encoding", "gzip");
  SendAfter(req, res, content->Type(), end - first,
            std::unique_ptr<BodySender::Source>(new ContentSource(content, bytes, first, end)));
}

// The session's script as a download, read from the journal as it is sent. Named from a folder,
// its length is only known once it has been read through.
void SendScript(const httplib::Request& req, httplib::Response& res,
                const ServeSession::Answer& answer) {
  long long length = answer.script->Size();
  if (length < 0) {
    JournalSnapshot measured = *answer.script;
    std::string piece;
    std::string error;
    length = 0;
    while (measured.Next(1u << 20, &piece, &error)) length += static_cast<long long>(piece.size());
    if (!error.empty()) {
      res.status = 500;
      res.set_content(JsonError(error), "application/json");
      return;
    }
  }
  res.status = 200;
  res.set_header("Content-Disposition", "attachment; filename=\"session.vor\"");
  SendAfter(req, res, answer.type, static_cast<unsigned long long>(length),
            std::unique_ptr<BodySender::Source>(new ScriptSource(answer.script)));
}

// The Range fields of a request are taken out of its head before httplib reads it (which would
// answer one it cannot read, or one too large for its numbers, with a 416 of its own) and put
// back once it has: the content they apply to reads them itself (SendContent).
std::function<void(httplib::Request&)> PutBackRanges(const std::vector<std::string>* ranges) {
  return [ranges](httplib::Request& req) {
    req.ranges.clear();
    for (const std::string& range : *ranges) req.headers.emplace("Range", range);
  };
}

// From this size on an answer of the API is compressed by Send itself.
const std::size_t kQuickGzipFrom = 64u << 10;

void Send(const httplib::Request& req, httplib::Response& res, const ServeSession::Answer& answer) {
  res.status = answer.status;
  if (answer.content && answer.status == 200) {
    SendContent(req, res, answer.content, answer.cacheControl);
    return;
  }
  if (answer.script && answer.status == 200) {
    SendScript(req, res, answer);
    return;
  }
  // A large answer is compressed here, quickly, and sent as it is: httplib would compress it
  // with the best its coders do, brotli's where the client takes it, which costs more than a
  // second for a megabyte of names (an acceptance view's answer, a long tree search).
  if (answer.body.size() >= kQuickGzipFrom && req.method != "HEAD" &&
      ServedContent::AcceptsGzip(req.get_header_value("Accept-Encoding"))) {
    std::string gzipped;
    if (ServedContent::Gzip(answer.body, &gzipped, true) && gzipped.size() < answer.body.size()) {
      auto content = std::make_shared<const ServedContent>(std::move(gzipped), answer.type);
      res.set_header("Content-Encoding", "gzip");
      res.set_header("Vary", "Accept-Encoding");
      SendAfter(req, res, answer.type, content->Bytes().size(),
                std::unique_ptr<BodySender::Source>(
                    new ContentSource(content, &content->Bytes(), 0, content->Bytes().size())));
      return;
    }
  }
  res.set_content(answer.body, answer.type.c_str());
}

// The query parameter key as a whole number, or fallback when there is none. False with *error
// set for anything but an optional '-' and digits.
bool NumberParameter(const httplib::Request& req, const char* key, long fallback, long* value,
                     std::string* error) {
  if (!req.has_param(key)) {
    *value = fallback;
    return true;
  }
  const std::string text = req.get_param_value(key);
  const std::string::size_type digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
  // Eighteen digits fit a long whatever they are.
  if (text.size() == digits || text.size() - digits > 18 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    *error = std::string("expected a whole number after ") + key + "=, found '" +
             text.substr(0, 40) + "'";
    return false;
  }
  *value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

bool TextParameter(const httplib::Request& req, const char* key, std::string* value,
                   std::string* error) {
  if (!req.has_param(key)) {
    *error = std::string("expected ?") + key + "=";
    return false;
  }
  *value = req.get_param_value(key);
  return true;
}

// A connection that is a string: what the fuzz target sends, and what the server answers.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(const std::string& in) : _in(in) {}
  size_t Read() const { return _at; }
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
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

class ServeServer::Impl : public httplib::Server {
 public:
  Impl(HostTaskQueue* queue, ServeSession* session, EventHub* hub, const std::string& pageDir,
       const Limits& limits)
      : _queue(queue),
        _session(session),
        _hub(hub),
        _limits(limits),
        _gate(GateLimits(limits), [this](int fd, std::string bytes,
                                         int served) { Dispatch(fd, std::move(bytes), served); }),
        _sender(SenderLimits(limits)) {
    // What accepts a connection only hands it to the gate.
    new_task_queue = [] { return new httplib::ThreadPool(2); };
    set_payload_max_length(limits.maxBody);
    // Small answers at once: waiting to fill a segment costs a hover its frame.
    set_tcp_nodelay(true);
    // Keep-alive, read and write timeouts are the gate's and GatheredStream's: httplib's own
    // loop over a connection is not used.
    // The page is the only client: no answer of the API is kept (the page's files and a model's
    // geometry say otherwise), nothing framed.
    set_default_headers({{"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"X-Frame-Options", "DENY"},
                         {"Referrer-Policy", "no-referrer"}});
    set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return Guard(req, res); });
    set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      if (!res.body.empty()) return;
      std::string reason = res.status == 404
                               ? "expected a known address, found '" + req.path.substr(0, 200) + "'"
                           : res.status == 413 ? "expected a request body of at most the cap"
                           : res.status == 405 ? "expected GET or POST"
                                               : "expected a well-formed request";
      res.set_content(JsonError(reason), "application/json");
    });
    set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content(JsonError("the request could not be carried out"), "application/json");
    });
    On("GET", "/api/state", [this](const httplib::Request& req, httplib::Response& res) {
      OnHost(req, res, [this] { return _session->State(); });
    });
    On("POST", "/api/run", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& body = req.body;
      // Statements come after the session's start, which may still be reading its models: they
      // wait for it here, on this connection's thread, while the host's answers the rest.
      _session->AwaitStart();
      // A file to import is read here, on this connection's thread: the host's thread goes on
      // answering the page meanwhile and then only builds the import.
      _session->PrepareImports(body);
      OnHost(req, res, [this, &body] { return _session->Run(body); });
    });
    On("POST", "/api/import/cancel", [this](const httplib::Request&, httplib::Response& res) {
      _session->CancelImports();
      res.set_content("{\"cancelled\":true}", "application/json");
    });
    On("GET", "/api/preselect", [this](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_param("path")) {
        res.status = 400;
        res.set_content(JsonError("expected ?path=NAME"), "application/json");
        return;
      }
      std::string path = req.get_param_value("path");
      OnHost(req, res, [this, &path] { return _session->Preselect(path); });
    });
    // A path name too long for an address (names of thousands of characters occur) comes as
    // the body of a POST instead.
    On("POST", "/api/preselect", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& path = req.body;
      OnHost(req, res, [this, &path] { return _session->Preselect(path); });
    });
    On("GET", "/api/acceptance", [this](const httplib::Request& req, httplib::Response& res) {
      std::string models;
      std::string error;
      if (!TextParameter(req, "models", &models, &error)) return BadRequest(res, error);
      OnHost(req, res, [&] { return _session->Acceptance(models); });
    });
    On("GET", "/api/session", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string relativeTo = req.get_param_value("relative-to");
      OnHost(req, res, [this, &relativeTo] { return _session->Script(relativeTo); });
    });
    On("GET", R"(/api/model/([A-Za-z0-9_.\-]+)\.glb)",
        [this](const httplib::Request& req, httplib::Response& res) {
          std::string name = req.matches[1];
          std::string version = req.get_param_value("v");
          OnHost(req, res, [this, &name, &version] { return _session->Model(name, version); });
        });
    On("GET", "/api/tree/children", [this](const httplib::Request& req, httplib::Response& res) {
      std::string model;
      long parent = -1;
      long offset = 0;
      long limit = 0;
      std::string error;
      if (!TextParameter(req, "model", &model, &error) ||
          !NumberParameter(req, "parent", -1, &parent, &error) ||
          !NumberParameter(req, "offset", 0, &offset, &error) ||
          !NumberParameter(req, "limit", TreeDocument::DefaultChildren, &limit, &error))
        return BadRequest(res, error);
      OnHost(req, res, [&] { return _session->TreeChildren(model, parent, offset, limit); });
    });
    On("GET", "/api/tree/search", [this](const httplib::Request& req, httplib::Response& res) {
      std::string model;
      long limit = 0;
      std::string error;
      if (!TextParameter(req, "model", &model, &error) ||
          !NumberParameter(req, "limit", TreeDocument::DefaultMatches, &limit, &error))
        return BadRequest(res, error);
      const std::string text = req.get_param_value("q");
      OnHost(req, res, [&] { return _session->TreeSearch(model, text, limit); });
    });
    On("GET", "/api/tree/reveal", [this](const httplib::Request& req, httplib::Response& res) {
      std::string path;
      std::string error;
      if (!TextParameter(req, "path", &path, &error)) return BadRequest(res, error);
      OnHost(req, res, [&] { return _session->TreeReveal(path); });
    });
    On("POST", "/api/tree/reveal", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string& path = req.body;
      OnHost(req, res, [&] { return _session->TreeReveal(path); });
    });
    On("GET", "/api/picks/names", [this](const httplib::Request& req, httplib::Response& res) {
      std::string model;
      std::string at;
      std::string error;
      if (!TextParameter(req, "model", &model, &error) || !TextParameter(req, "at", &at, &error))
        return BadRequest(res, error);
      OnHost(req, res, [&] { return _session->PickNames(model, at); });
    });
    // Path names, one a line, in the body: a selection's names do not fit an address.
    On("POST", "/api/picks/ranges", [this](const httplib::Request& req, httplib::Response& res) {
      std::string model;
      std::string error;
      if (!TextParameter(req, "model", &model, &error)) return BadRequest(res, error);
      OnHost(req, res, [&] { return _session->PickRanges(model, req.body); });
    });
    On("GET", "/api/events",
        [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
    // Last: any other address is a file of the page or none.
    if (!pageDir.empty() && _page.Load(pageDir, &pageError)) {
      Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<const ServedContent> file = _page.Find(req.path);
        if (!file) {
          res.status = 404;
          return;
        }
        // Kept, but asked after on every load: a page built anew shows at once.
        SendContent(req, res, file, "no-cache");
      });
    }
  }

  int port = 0;
  std::string pageError;  // why the page's files could not be read; "" when they were

  // Requests one after another on one connection, through the gate's reading of them as the
  // server reads a connection; all that came counts as come, so a request cut short has timed
  // out.
  std::string HandleRaw(const std::string& request) {
    std::string out;
    RequestHead head(GateLimits(_limits).caps);
    for (size_t at = 0, served = 0; at < request.size() && served < kKeepAliveMax; ++served) {
      head.Reset();
      const std::string rest = request.substr(at);
      const RequestHead::Kind kind = head.Take(rest);
      if (kind != RequestHead::Whole) {
        out += head.Refusal(kind, kind == RequestHead::Incomplete);
        break;
      }
      std::string request = rest;
      std::vector<std::string> ranges;
      const std::size_t setAside = ByteRange::SetAside(&request, &ranges);
      MemoryStream stream(request);
      bool closed = false;
      const bool last = served + 1 == kKeepAliveMax;
      std::unique_ptr<BodySender::Source> body;
      t_body = &body;
      const bool answered = process_request(stream, last, closed, PutBackRanges(&ranges));
      t_body = nullptr;
      // The body a connection's sender would send after the head.
      const char* data = nullptr;
      std::size_t size = 0;
      bool broken = false;
      while (body && body->Next(&data, &size, &broken)) stream.out.append(data, size);
      out += stream.out;
      if (broken) break;
      if (!answered || closed || last) break;
      at += stream.Read() + setAside;
    }
    return out;
  }

  bool Serve() {
    std::string error;
    _workers.reset(new httplib::ThreadPool(static_cast<size_t>(_limits.maxStreams) + 16));
    if (!_gate.Start(&error) || !_sender.Start(&error)) return false;
    const bool listened = listen_after_bind();
    // Waiting connections are closed; those being answered finish (the streams end with the
    // hub) and are closed as they come back; bodies still being sent are cut short.
    _gate.Stop();
    _workers->shutdown();
    _sender.Stop();
    return listened;
  }

  size_t Waiting() const { return _gate.Waiting(); }

  // httplib listens with a backlog of 5: a burst of connections (a page's load, a reconnecting
  // browser's streams) would wait a second for a SYN sent again. Listening again widens it.
  bool WidenBacklog() { return ::listen(svr_sock_, kBacklog) == 0; }

 private:
  static const size_t kKeepAliveMax = 1000;
  static const int kBacklog = 512;

  static BodySender::Limits SenderLimits(const Limits& limits) {
    BodySender::Limits sender;
    sender.stallMs = limits.sendStallMs;
    sender.maxSending = limits.maxSending;
    return sender;
  }

  static ConnectionGate::Limits GateLimits(const Limits& limits) {
    ConnectionGate::Limits gate;
    gate.caps.maxHeadBytes = limits.maxHeadBytes;
    gate.caps.maxHeaderLines = limits.maxHeaderLines;
    gate.caps.maxBody = limits.maxBody;
    gate.idleMs = limits.idleMs;
    gate.requestMs = limits.requestMs;
    gate.maxWaiting = limits.maxWaiting;
    return gate;
  }

  // Every accepted connection goes to the gate first.
  bool process_and_close_socket(socket_t sock) override {
    _gate.Admit(sock, std::string(), 0);
    return true;
  }

  // The gate's thread: a whole request goes to a worker; the connection comes back to the gate
  // for its next one.
  void Dispatch(int fd, std::string bytes, int served) {
    auto gathered = std::make_shared<std::string>(std::move(bytes));
    _workers->enqueue([this, fd, gathered, served] {
      // The request is whole: httplib reads no further than what was gathered, and a read
      // beyond it (a head the gate and httplib read otherwise) fails at once rather than wait.
      std::vector<std::string> ranges;
      ByteRange::SetAside(gathered.get(), &ranges);
      GatheredStream stream(fd, std::move(*gathered), 0, 5000);
      bool closed = false;
      const bool end = static_cast<size_t>(served) + 1 >= kKeepAliveMax;
      std::unique_ptr<BodySender::Source> body;
      t_body = &body;
      t_stream = &stream;
      const bool answered = process_request(stream, end, closed, PutBackRanges(&ranges));
      t_body = nullptr;
      t_stream = nullptr;
      const bool again = answered && !closed && !end && svr_sock_ != INVALID_SOCKET;
      std::string unsent = stream.TakeUnsent();
      if (answered && (body || !unsent.empty())) {
        // What the client has not taken yet goes from the sender, this thread to the next
        // request; the connection then waits in the gate for its next one, or ends.
        std::string unread = again ? stream.Unread() : std::string();
        _sender.Send(fd, std::move(unsent), std::move(body),
                     [this, again, unread, served](int socket, bool whole) {
                       if (whole && again) return _gate.Admit(socket, unread, served + 1);
                       Close(socket);
                     });
        return;
      }
      if (again) return _gate.Admit(fd, stream.Unread(), served + 1);
      Close(fd);
    });
  }

  static void Close(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }

  HandlerResponse Guard(const httplib::Request& req, httplib::Response& res) {
    const std::string self = "127.0.0.1:" + std::to_string(port);
    // "localhost" always means this machine (browsers never ask a resolver for it): a person
    // who types it is served. Every other name may have been rebound to loopback.
    const std::string local = "localhost:" + std::to_string(port);
    const std::string host = req.get_header_value("Host");
    const std::string origin = req.get_header_value("Origin");
    std::string refusal;
    if (req.has_header("Transfer-Encoding")) {
      // A body in chunks has no length to hold against the cap before it is read (and the page
      // never sends one): refused before a byte of it is read. The rest of it stays unread, so
      // the connection ends here.
      res.status = 411;
      res.set_header("Connection", "close");
      res.set_content(JsonError("expected a request body with a Content-Length, found "
                                "Transfer-Encoding: " +
                                req.get_header_value("Transfer-Encoding").substr(0, 40)),
                      "application/json");
      return HandlerResponse::Handled;
    }
    if (req.get_header_value_count("Content-Length") > 1) {
      // Two lengths: which one a proxy on the way believed is anybody's guess.
      res.status = 400;
      res.set_content(JsonError("expected one Content-Length, found " +
                                std::to_string(req.get_header_value_count("Content-Length"))),
                      "application/json");
      return HandlerResponse::Handled;
    }
    if (req.get_header_value_count("Host") != 1 || (host != self && host != local)) {
      refusal =
          "expected the Host " + self + " or " + local + ", found '" + host.substr(0, 100) + "'";
    } else if (req.has_header("Origin") &&
               (req.get_header_value_count("Origin") != 1 ||
                (origin != "http://" + self && origin != "http://" + local))) {
      refusal = "expected no Origin or the page's own, http://" + self + " or http://" + local;
    } else if (CrossSite(req)) {
      refusal =
          "expected a request of the page's own (Sec-Fetch-Site: same-origin), found "
          "Sec-Fetch-Site: " +
          req.get_header_value("Sec-Fetch-Site").substr(0, 40);
    } else if (!MethodServed(req, res)) {
      return HandlerResponse::Handled;
    }
    if (refusal.empty()) return HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content(JsonError(refusal), "application/json");
    return HandlerResponse::Handled;
  }

  // Each address of the API with the methods it is served for: a known address asked with
  // another method is answered 405 with them, not 404 as no handler of that method.
  struct Route {
    std::string pattern;
    std::regex matcher;
    bool get;
    bool post;
  };
  std::vector<Route> _routes;  // made by the constructor, then only read

  void On(const std::string& method, const std::string& pattern, Handler handler) {
    auto route = std::find_if(_routes.begin(), _routes.end(),
                              [&](const Route& r) { return r.pattern == pattern; });
    if (route == _routes.end())
      route = _routes.insert(_routes.end(), Route{pattern, std::regex(pattern), false, false});
    if (method == "GET") {
      route->get = true;
      Get(pattern, std::move(handler));
    } else {
      route->post = true;
      Post(pattern, std::move(handler));
    }
  }

  // The methods an address is served for, as an Allow header gives them; "" for an address that
  // is none of the API's nor a file of the page.
  std::string AllowedAt(const std::string& path) const {
    for (const Route& route : _routes) {
      if (!std::regex_match(path, route.matcher)) continue;
      return route.get && route.post ? "GET, HEAD, POST" : route.get ? "GET, HEAD" : "POST";
    }
    return _page.Find(path) ? "GET, HEAD" : "";
  }

  // False when the request was answered here: 405 with the methods its address is served for,
  // or 404 for a method the server serves nowhere at an address it does not know.
  bool MethodServed(const httplib::Request& req, httplib::Response& res) const {
    const std::string allow = AllowedAt(req.path);
    const bool known = req.method == "GET" || req.method == "HEAD" || req.method == "POST";
    if (allow.empty()) {
      if (known) return true;  // routing answers 404
      res.status = 404;
      res.set_content(JsonError("expected a known address, found '" + req.path.substr(0, 200) + "'"),
                      "application/json");
      return false;
    }
    const bool get = req.method == "GET" || req.method == "HEAD";
    if ((get && allow != "POST") || (req.method == "POST" && allow != "GET, HEAD")) return true;
    res.status = 405;
    res.set_header("Allow", allow);
    std::string expected = allow;
    const std::string::size_type comma = expected.rfind(", ");
    if (comma != std::string::npos) expected.replace(comma, 2, " or ");
    res.set_content(JsonError("expected " + expected + " at " + req.path.substr(0, 200) +
                              ", found " + req.method.substr(0, 20)),
                    "application/json");
    return false;
  }

  // A request a browser sent for another site's page (an <img> or a form of a page on another
  // port sends no Origin, but says where it comes from): it may take no event stream, run
  // nothing and read nothing. A person who follows a link to the page from elsewhere is served
  // the page, not the API.
  static bool CrossSite(const httplib::Request& req) {
    if (!req.has_header("Sec-Fetch-Site")) return false;
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (req.get_header_value_count("Sec-Fetch-Site") == 1 &&
        (site == "same-origin" || site == "none"))
      return false;
    return req.get_header_value("Sec-Fetch-Mode") != "navigate" ||
           req.path.compare(0, 5, "/api/") == 0;
  }

  void OnHost(const httplib::Request& req, httplib::Response& res,
              const std::function<ServeSession::Answer()>& work) {
    ServeSession::Answer answer{503, JsonError("vorhost serve is stopping")};
    // What fails on the host thread is this request's failure: the session goes on.
    _queue->Call([&] {
      try {
        answer = work();
      } catch (const std::exception& e) {
        answer = {500, JsonError(std::string("the request could not be carried out: ") + e.what())};
      } catch (...) {
        answer = {500, JsonError("the request could not be carried out")};
      }
    });
    Send(req, res, answer);
  }

  void Stream(const httplib::Request& req, httplib::Response& res) {
    long after = _hub->Last();
    // A browser that reconnects says what it saw last; that wins over where the page began.
    std::string from = req.has_header("Last-Event-ID") ? req.get_header_value("Last-Event-ID")
                       : req.has_param("from")         ? req.get_param_value("from")
                                                       : std::string();
    // A record's id is "SEQ-RUN": a browser that reconnects to a server started anew on the
    // same port says a RUN of another, whose numbers mean nothing here.
    bool otherRun = false;
    if (!from.empty()) {
      char* end = nullptr;
      long value = std::strtol(from.c_str(), &end, 10);
      if (end && *end == '-' && end != from.c_str()) {
        otherRun = std::string(end + 1) != _run;
        end += std::strlen(end);
      }
      if (!end || *end || value < 0) {
        res.status = 400;
        res.set_content(JsonError("expected a record number after from="), "application/json");
        return;
      }
      after = value;
    }
    // Another run's records, or beyond the newest one: the page saw another server (this one
    // started since). It is told so, and follows from now.
    const long newest = _hub->Last();
    const bool reset = otherRun || after > newest;
    if (reset) after = newest;
    if (!_hub->OpenStream()) {
      res.status = 429;
      res.set_content(JsonError("expected at most " + std::to_string(_limits.maxStreams) +
                                " live event streams, all are open"),
                      "application/json");
      return;
    }
    auto cursor = std::make_shared<long>(after);
    auto greeted = std::make_shared<bool>(false);
    EventHub* hub = _hub;
    Limits limits = _limits;
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub, limits, cursor, greeted, reset, run = _run](size_t, httplib::DataSink& sink) {
          if (!*greeted) {
            *greeted = true;
            static const char kRetry[] = "retry: 1000\n\n";
            static const char kReset[] = "retry: 1000\n\nevent: reset\ndata: {}\n\n";
            return reset ? sink.write(kReset, sizeof kReset - 1)
                         : sink.write(kRetry, sizeof kRetry - 1);
          }
          // What was written reaches the client before the wait for more.
          if (t_stream && !t_stream->Drain()) return false;
          EventHub::Batch batch;
          EventHub::WaitResult result =
              hub->Next(*cursor, std::chrono::milliseconds(limits.streamWaitMs), 512, &batch);
          if (result == EventHub::Closed ||
              (result == EventHub::Timeout && limits.streamsEndWhenIdle)) {
            sink.done();
            return true;
          }
          if (result == EventHub::Lost) {
            static const char kLost[] = "event: lost\ndata: {}\n\n";
            sink.write(kLost, sizeof kLost - 1);
            sink.done();
            return true;
          }
          if (result == EventHub::Timeout) {
            static const char kAlive[] = ": alive\n\n";
            return sink.write(kAlive, sizeof kAlive - 1);
          }
          std::string text;
          for (const auto& record : batch) {
            text += "id: " + std::to_string(record.first) + "-" + run + "\ndata: " + record.second +
                    "\n\n";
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
  ConnectionGate _gate;
  BodySender _sender;
  std::unique_ptr<httplib::ThreadPool> _workers;
  // This server's run, told apart from one started before it on the same port.
  const std::string _run = std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
  PageFiles _page;
};

ServeServer::ServeServer(HostTaskQueue* queue, ServeSession* session, EventHub* hub,
                         const std::string& pageDir, const Limits& limits)
    : _impl(new Impl(queue, session, hub, pageDir, limits)) {}

ServeServer::~ServeServer() {}

bool ServeServer::Bind(int port, std::string* error) {
  if (!_impl->pageError.empty()) {
    *error = _impl->pageError;
    return false;
  }
  if (port == 0) {
    int bound = _impl->bind_to_any_port("127.0.0.1");
    if (bound > 0 && _impl->WidenBacklog()) {
      _impl->port = bound;
      return true;
    }
  } else if (_impl->bind_to_port("127.0.0.1", port) && _impl->WidenBacklog()) {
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

bool ServeServer::Listen() {
  return _impl->Serve();
}

std::size_t ServeServer::Waiting() const {
  return _impl->Waiting();
}

void ServeServer::Stop() {
  _impl->stop();
}

std::string ServeServer::HandleRaw(const std::string& request, int port) {
  _impl->port = port;
  return _impl->HandleRaw(request);
}
