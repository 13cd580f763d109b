#pragma once

#include "store/transfer/imported_hosts.h"

#include <QByteArray>

// Hosts as CSV (RFC 4180: comma-separated, fields with commas, quotes or line breaks in double quotes, UTF-8):
// the columns name, host, port, user, group, remark under a header line of those names. No secrets.
namespace HostsCsv {
inline const QStringList columns = {QStringLiteral("name"), QStringLiteral("host"),  QStringLiteral("port"),
                                    QStringLiteral("user"), QStringLiteral("group"), QStringLiteral("remark")};

QByteArray write(const QList<ImportedHost>& hosts);
// A header line names the columns in any order (unknown ones are ignored); without one the columns are taken in
// the order above. A row without a host or with a port outside 1-65535 is skipped.
ImportedHosts read(const QByteArray& text);
} // namespace HostsCsv
