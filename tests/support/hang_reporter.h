#pragma once

#include <chrono>

// A test that stops making progress is killed by ctest without a trace. Shortly before that, this prints the
// stack of every thread of the process (through gdb) and aborts, so a rare hang seen once leaves evidence.
// Started once per process; later calls do nothing.
void reportHangAfter(std::chrono::seconds limit);
