#pragma once

class QObject;

// Output that piles up while the program is held up (a busy machine, a window that stalls) passes through
// buffers on every connection's thread and on the window's. Once drained and freed, glibc keeps that memory for
// good, so each longer hold-up used to leave the process a step larger. From this call on, large buffers get
// pages of their own, returned the moment they are freed, and once a minute the freed pages the allocator still
// holds go back to the system for as long as owner lives. Does nothing where the C library is not glibc.
void releaseFreedMemory(QObject* owner);
