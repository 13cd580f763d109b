#pragma once

#include "platform/ping_request.h"

// The ways to ping on Linux and other Unix systems; ping_unix.cpp picks one.

enum class IcmpSocketKind {
    Datagram, // unprivileged, where net.ipv4.ping_group_range covers the process's group
    Raw,      // needs CAP_NET_RAW
};

// Whether this process may open such a socket now.
bool icmpSocketAllowed(IcmpSocketKind kind);
EchoStarter icmpSocketEchoStarter(IcmpSocketKind kind);

// Runs the system ping program; none when there is no such program on the PATH.
std::optional<EchoStarter> pingProgramEchoStarter(std::chrono::milliseconds timeout);
