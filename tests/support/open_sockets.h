#pragma once

// How many sockets this process holds open now (Linux: from /proc/self/fd); for tests that check that
// connections are released.
int openSockets();
