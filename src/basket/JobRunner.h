#pragma once
// Output jobs run on a worker thread while the window thread goes on with its
// event loop: the window repaints, its timers fire and Cancel is seen. The
// worker touches no widget; what it has to show or ask goes to the window
// thread (subOnWindowThread).
#include <functional>

// Runs work on a worker thread and returns when it has ended; meanwhile the
// calling thread runs its event loop. What work raised is raised again here.
// Called off the window thread, or without an application, work runs at once.
void subRunJob(const std::function<void()>& work);

// Test hook: runs on the job's own thread just before its work, so a test can
// hold a job there and see what the window thread does meanwhile. Empty clears it.
void setJobStartHookForTest(std::function<void()> hook);

// Runs fn on the window thread and waits for it to end: a page's progress, a
// question or an error report from a job's worker. Waiting keeps a job in
// step with the window: a Cancel clicked while the window shows page n stops
// the job before page n + 1. On the window thread fn runs at once.
void subOnWindowThread(const std::function<void()>& fn);
