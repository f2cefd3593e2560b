#ifndef HostTaskQueue_h
#define HostTaskQueue_h

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Carries work from the server's threads to the one thread that owns the host, as a host's
// user-interface thread would: no host call ever happens on a server thread.
//
// The thread that makes the queue is the host thread. It runs RunUntilStopped; any other thread
// hands it a task with Call and waits for it. Call on the host thread itself runs the task at once
// (the fuzz target drives the server's request handling on one thread).
class HostTaskQueue {
 public:
  HostTaskQueue();
  HostTaskQueue(const HostTaskQueue&) = delete;
  HostTaskQueue& operator=(const HostTaskQueue&) = delete;

  // Runs task on the host thread and waits until it has run: true. False when the queue is
  // stopped before the task could run; the task then never runs.
  bool Call(const std::function<void()>& task);
  // Host thread: runs tasks in the order they came until Stop.
  void RunUntilStopped();
  // Any thread: RunUntilStopped returns after the task it runs; waiting callers get false.
  void Stop();
  bool IsStopped() const;

 private:
  struct Job {
    const std::function<void()>* task;
    bool taken;  // the host thread runs it: its caller waits for it even when stopped
    bool finished;
  };

  std::thread::id _hostThread;
  mutable std::mutex _mutex;
  std::condition_variable _work;
  std::condition_variable _finished;
  std::deque<Job*> _jobs;
  bool _stopped = false;
};

#endif
