// What this process has read so far (every thread, every file), from
// /proc/self/io: counts that show a read without end or a slow way of
// reading, whatever the machine's speed. -1 when they cannot be read.
#pragma once

#include <fstream>
#include <string>

inline long long ProcessIoCount(const std::string& field) {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == field + ":") return value;
    return -1;
}

inline long long BytesReadByProcess() { return ProcessIoCount("rchar"); }

// The read calls this process has made so far: a read a byte at a time
// shows in it.
inline long long ReadCallsByProcess() { return ProcessIoCount("syscr"); }
