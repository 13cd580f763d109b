#pragma once

#include <QStringList>
#include <string>

namespace httplib {
struct Request;
} // namespace httplib

// The address a request comes from, for the per-address limits, the metrics allow-list and the access log: the
// peer's own, or, when the peer is one of trustedProxies, the nearest address in its X-Forwarded-For that is not
// itself a trusted proxy. Anyone else's X-Forwarded-For is ignored: it says whatever its sender wrote.
std::string clientAddress(const httplib::Request& req, const QStringList& trustedProxies);
