/*
 * Holds the engine's current host in a file-local pointer that starts at the default host;
 * SetEngineHost replaces it and Host dereferences it.
 */
#include "host.h"

#include <chrono>

namespace {
DefaultEngineHost defaultHost;
EngineHost* currentHost = &defaultHost;
}  // namespace

i64 SteadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetEngineHost(EngineHost* host) { currentHost = host ? host : &defaultHost; }

EngineHost& Host() { return *currentHost; }
