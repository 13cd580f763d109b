#include "client_address.h"

#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <httplib.h>
#include <optional>
#include <vector>

namespace {

using AddressBytes = std::array<unsigned char, 16>;

// The address as IPv6 bytes, an IPv4 one mapped ("::ffff:10.0.0.2" and "10.0.0.2" are one peer); none when the
// text is no address.
std::optional<AddressBytes> addressBytes(const std::string& text)
{
    AddressBytes bytes{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        bytes[10] = bytes[11] = 0xff;
        std::memcpy(&bytes[12], &v4, sizeof(v4));
        return bytes;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
        return bytes;
    return std::nullopt;
}

bool isTrusted(const std::optional<AddressBytes>& address, const QStringList& trustedProxies)
{
    if (!address)
        return false;
    for (const QString& proxy : trustedProxies) {
        if (addressBytes(proxy.toStdString()) == address)
            return true;
    }
    return false;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string clientAddress(const httplib::Request& req, const QStringList& trustedProxies)
{
    if (trustedProxies.isEmpty() || !isTrusted(addressBytes(req.remote_addr), trustedProxies))
        return req.remote_addr;
    // Each proxy appends the address it received from, so the list is read from the right; several headers count
    // as one list in their order.
    std::vector<std::string> hops;
    const auto headers = req.headers.equal_range("X-Forwarded-For");
    for (auto it = headers.first; it != headers.second; ++it) {
        size_t start = 0;
        for (size_t comma; (comma = it->second.find(',', start)) != std::string::npos; start = comma + 1)
            hops.push_back(trimmed(it->second.substr(start, comma - start)));
        hops.push_back(trimmed(it->second.substr(start)));
    }
    std::string address = req.remote_addr;
    for (auto hop = hops.crbegin(); hop != hops.crend(); ++hop) {
        const std::optional<AddressBytes> bytes = addressBytes(*hop);
        if (!bytes)
            break;
        address = *hop;
        if (!isTrusted(bytes, trustedProxies))
            break;
    }
    return address;
}
