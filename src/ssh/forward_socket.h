#pragma once

#include <QString>

// The plain non-blocking TCP sockets of port forwarding. Each returns a descriptor, or -1 with the reason in words
// in *error.
namespace ForwardSocket {

// Listens on address:port; "localhost" means the loopback address.
int listenOn(const QString& address, int port, QString* error);
// The next waiting connection, or -1 when none waits; *peer names its far end ("192.0.2.1:40000").
int acceptNext(int listener, QString* peerHost, int* peerPort);
// Starts a connect to host:port; it completes when the socket turns writable (see connectResult).
int connectTo(const QString& host, int port, QString* error);
// Empty once a started connect stands, else why it failed.
QString connectResult(int socket);
void close(int socket);

} // namespace ForwardSocket
