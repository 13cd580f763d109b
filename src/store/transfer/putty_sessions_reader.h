#pragma once

#include "store/transfer/imported_hosts.h"

#include <QByteArray>

// Reads the saved sessions of a Windows registry export of PuTTY's settings (.reg, UTF-16 with its byte-order mark
// as regedit writes it, or UTF-8): each key HKEY_CURRENT_USER\Software\SimonTatham\PuTTY\Sessions\NAME, its name
// %-encoded as PuTTY stores it, with "HostName", "PortNumber" (dword) and "UserName". Sessions of another
// protocol than SSH and sessions without a host name are skipped. A "PublicKeyFile" is not taken: it names a file
// on the Windows machine, which the export does not hold.
namespace PuttySessionsReader {
ImportedHosts read(const QByteArray& bytes);
}
