/*
 * Winsock shutdownSocket: SD_BOTH stops both directions, the handle stays open.
 */
#include "platform/socket_shutdown.h"

#include <winsock2.h>

void shutdownSocket(qintptr socket)
{
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}
