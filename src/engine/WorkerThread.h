#pragma once
// The one way a caller on the application's thread waits for work on a worker
// thread: the output jobs and the scanner's device calls. The worker touches
// no widget; the caller's thread goes on with its event loop meanwhile, so
// its windows repaint, its timers fire and what the worker hands it runs.
#include <QString>
#include <functional>

// True on the application's thread, or when there is no application.
bool fncOnApplicationThread();

// Runs work on a worker thread named name and returns when it has ended,
// running an event loop of its own meanwhile. What work raised is raised
// again here. An application that quits ends every loop at once, this one
// too: stopSoon (when given) is called then, and the thread's posted events
// are delivered until the worker ends, since it may be waiting on them.
// Off the application's thread, or without an application, work runs at once.
void subRunOnWorker(const std::function<void()>& work, const QString& name, const std::function<void()>& stopSoon = {});
