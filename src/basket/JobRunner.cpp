#include "basket/JobRunner.h"

// The jobs still run on the calling thread; the page loop lets events in through the cancel check.
void subRunJob(const std::function<void()>& work) { work(); }

void subOnWindowThread(const std::function<void()>& fn) { fn(); }
