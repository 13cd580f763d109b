#pragma once

#include <QtGlobal>

// Shuts both directions of a connected socket without closing its descriptor. A thread blocked reading or
// writing that socket wakes up with an error, which is how a connection worker stuck on a silent server is
// released; the descriptor itself stays owned (and is later closed) by whoever opened it.
void shutdownSocket(qintptr socket);
