#pragma once

#include "model/ssh_account.h"
#include "sshd_fixture.h"
#include "temp_data_dir.h"

#include <QString>
#include <functional>
#include <memory>

class KeyValueStore;
class SecretProtector;
class TerminalEmulator;

// The benchmarks' private loopback sshd (the tests' fixture, so it needs root) and a throw-away profile with its
// store and secret protector: OSTREL_DATA_DIR points into a temporary folder while it lives.
class BenchServer
{
public:
    BenchServer();
    ~BenchServer();
    Q_DISABLE_COPY_MOVE(BenchServer)

    // Empty when the server listens, else why not.
    QString start();
    const SshdFixture& sshd() const { return m_sshd; }
    QString dataDir() const { return m_data.path(); }
    KeyValueStore& store() { return *m_store; }
    SecretProtector& secrets() { return *m_secrets; }
    // A password login as the fixture's user; the name becomes the tab's title.
    SSHAccountPtr account(const QString& name) const;

private:
    TempDataDir m_data;
    SshdFixture m_sshd;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<SecretProtector> m_secrets;
};

// Runs the event loop until ready() holds (checked every few milliseconds) or timeoutMs pass; false on time-out.
bool runUntil(const std::function<bool()>& ready, int timeoutMs);
// Runs the event loop for ms milliseconds.
void runFor(int ms);
// The terminal shows the shell's prompt below its connect messages.
bool showsPrompt(const TerminalEmulator& terminal);
// Types text key by key (a paste would be held by bash's bracketed-paste mode), without Enter.
void typeText(TerminalEmulator& terminal, const QString& text);
// VmRSS of this process in MB (10^6 bytes); 0 when /proc cannot tell.
double residentMegabytes();
