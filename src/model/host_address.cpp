/*
 * Parses quick-connect text into user, host and optional port. The user is everything before the
 * last "@". The rest is then split by its form: brackets holding an IPv6 address with an optional
 * ":port", exactly one colon as host:port, or otherwise the whole rest as the host.
 */
#include "model/host_address.h"

#include <algorithm>

std::optional<int> parsePort(const QString& text)
{
    // The length and digit checks run before toInt, so signs, blanks and overlong numbers never
    // reach the range test; "0" and "70000" fail that test.
    if (text.isEmpty() || text.size() > 5 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<HostAddress> parseHostAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;

    HostAddress address;
    // The last "@": a user name may itself hold one (user@domain@host), a host never does.
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    address.user = at < 0 ? QString() : trimmed.left(at);
    // With no "@", at is -1, so mid(0) takes the whole text.
    const QString rest = trimmed.mid(at + 1);

    QString portText;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        // Example: "[::1]:2222" gives close 4, host "::1" and after ":2222", so the port text is
        // "2222".
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            hasPort = true;
            portText = after.mid(1);
        }
    } else if (rest.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        address.host = rest.left(colon);
        hasPort = true;
        portText = rest.mid(colon + 1);
    } else {
        // No colon, or several: a bare IPv6 address, which cannot carry a port without brackets.
        address.host = rest;
    }
    // A stray bracket, as in "::1]" or "a[b", is refused here; the empty-host check also covers
    // "user@" and "[]".
    if (address.host.isEmpty() || address.host.contains(QLatin1Char('[')) || address.host.contains(QLatin1Char(']')))
        return std::nullopt;
    if (hasPort) {
        address.port = parsePort(portText);
        if (!address.port)
            return std::nullopt;
    }
    return address;
}
