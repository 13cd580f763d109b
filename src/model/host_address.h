#pragma once

#include <QString>
#include <optional>

// What the quick-connect field may hold: host, user@host, host:port, user@host:port, and IPv6 addresses either
// bare (no port) or in brackets ([::1]:2222). Parts the text does not give are empty or none.
struct HostAddress
{
    QString user;
    QString host;
    std::optional<int> port;
};

// Reads the address text, surrounding blanks removed. None when there is no host, when a port is not a whole number
// from 1 to 65535, when a bracket is not closed or the text holds a blank inside.
std::optional<HostAddress> parseHostAddress(const QString& text);

// A port written in plain digits, from 1 to 65535.
std::optional<int> parsePort(const QString& text);
