/*
 * Call queues a pointer to a Job on the caller's own stack and blocks, while RunUntilStopped takes
 * jobs from the front and runs them. That pointer is valid only as long as Call has not returned,
 * which is why the waits below depend on taken and finished.
 */
#include "HostTaskQueue.h"

HostTaskQueue::HostTaskQueue() : _hostThread(std::this_thread::get_id()) {}

bool HostTaskQueue::Call(const std::function<void()>& task) {
  // Queuing from the host thread would wait for a job that only this same thread can run.
  if (std::this_thread::get_id() == _hostThread) {
    if (IsStopped()) return false;
    task();
    return true;
  }
  Job job{&task, false, false};
  std::unique_lock<std::mutex> lock(_mutex);
  if (_stopped) return false;
  _jobs.push_back(&job);
  _work.notify_one();
  _finished.wait(lock, [&] { return job.finished || (_stopped && !job.taken); });
  if (job.finished) return true;
  // Stopped before the host thread took it: it must not run on a job that is gone.
  for (auto it = _jobs.begin(); it != _jobs.end(); ++it) {
    if (*it == &job) {
      _jobs.erase(it);
      break;
    }
  }
  return false;
}

void HostTaskQueue::RunUntilStopped() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _work.wait(lock, [&] { return _stopped || !_jobs.empty(); });
    if (_stopped) return;
    Job* job = _jobs.front();
    _jobs.pop_front();
    job->taken = true;
    // The task runs unlocked, so other threads can queue or stop meanwhile, and the task may
    // itself use Call.
    lock.unlock();
    (*job->task)();
    lock.lock();
    job->finished = true;
    _finished.notify_all();
  }
}

void HostTaskQueue::Stop() {
  std::lock_guard<std::mutex> lock(_mutex);
  _stopped = true;
  _work.notify_all();
  _finished.notify_all();
}

bool HostTaskQueue::IsStopped() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _stopped;
}
