/*
 * POSIX shutdownSocket: SHUT_RDWR stops both directions, the descriptor stays open.
 */
#include "platform/socket_shutdown.h"

#include <sys/socket.h>

void shutdownSocket(qintptr socket)
{
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}
