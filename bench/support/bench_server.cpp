/*
 * Holds the private sshd with a throw-away store and secret protector, plus the helpers the
 * benchmarks wait with. runUntil and runFor spin a local QEventLoop, so timers and signals keep
 * running while the caller waits in place.
 */
#include "bench_server.h"

#include "platform/secret_protector.h"
#include "store/key_value_store.h"
#include "terminal/terminal_emulator.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

// Both need m_data's path, which is valid here because m_data is declared first and so is built
// first.
BenchServer::BenchServer()
    : m_store(std::make_unique<KeyValueStore>(m_data.path() + QStringLiteral("/ostrel.db"))),
      m_secrets(SecretProtector::create(m_data.path()))
{}

BenchServer::~BenchServer() = default;

QString BenchServer::start()
{
    return m_sshd.start();
}

SSHAccountPtr BenchServer::account(const QString& name) const
{
    // Always the loopback address on the fixture's port; a caller going through a relay overwrites
    // port afterwards.
    auto account = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), m_sshd.port(), SshdFixture::user());
    account->password = SshdFixture::password();
    account->name = name;
    return account;
}

bool runUntil(const std::function<bool()>& ready, int timeoutMs)
{
    // Checked before the loop so an already-true condition needs no loop, and after it so a
    // condition that turned true at the time-out still counts.
    if (ready())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.callOnTimeout([&] {
        if (ready())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return ready();
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool showsPrompt(const TerminalEmulator& terminal)
{
    // Lines lose their trailing blanks, so the prompt's last line ends in its "$".
    return terminal.bufferText().trimmed().endsWith(QLatin1Char('$'));
}

void typeText(TerminalEmulator& terminal, const QString& text)
{
    for (const QChar c : text)
        terminal.sendChar(c.unicode());
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) // "VmRSS:     12345 kB"
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() * 1024 / 1e6;
    }
    return 0;
}
