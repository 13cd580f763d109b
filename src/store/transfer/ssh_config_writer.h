#pragma once

#include "store/transfer/imported_hosts.h"

// The hosts as an OpenSSH client config: one Host block each with HostName, Port and User, the remark as a comment
// above it. The alias is the host's name with blanks as "-" (its address when it has none), made unique with "-2",
// "-3"…; nothing secret is written.
namespace SshConfigWriter {
QString write(const QList<ImportedHost>& hosts);
}
