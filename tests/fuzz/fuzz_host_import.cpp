// Any file handed to the import (OpenSSH config with its includes, CSV, PuTTY registry export, an encrypted bundle's
// envelope and, once opened, its records) must be read safely, and what it yields must plan against stored hosts
// without harm.
#include "store/transfer/host_bundle.h"
#include "store/transfer/host_import.h"
#include "store/transfer/hosts_csv.h"
#include "store/transfer/putty_sessions_reader.h"
#include "store/transfer/ssh_config_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // Every Include reads the same input again, as a config including itself would.
    const ImportedHosts config = SshConfigReader([&text](const QString& pattern) {
                                     return QList<std::pair<QString, QString>>{{pattern, text}};
                                 }).read(text);
    const QList<SSHAccountPtr> stored = {std::make_shared<SSHAccount>(QStringLiteral("a"), 22, QStringLiteral("b"))};
    for (const ImportedHosts& read : {config, HostsCsv::read(bytes), PuttySessionsReader::read(bytes)})
        (void)HostImport::plan(read, stored, {}).summary();
    (void)HostBundle::readEnvelope(bytes);
    (void)HostBundle::readContent(bytes);
    return 0;
}
