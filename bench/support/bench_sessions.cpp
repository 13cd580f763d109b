/*
 * Gives sessions made without the window a host store and term-info map from the server's profile;
 * open() logs in as the fixture's user, or through another port such as a relay's.
 */
#include "bench_sessions.h"

#include "session/my_term.h"
#include "session/term_info_map.h"
#include "store/host_storage.h"

BenchSessions::BenchSessions()
    : m_storage(std::make_unique<HostStorage>(m_server.store(), m_server.secrets())),
      m_termInfoMap(std::make_unique<TermInfoMap>())
{
    m_storage->onInit();
}

BenchSessions::~BenchSessions() = default;

QString BenchSessions::start()
{
    return m_server.start();
}

std::unique_ptr<MyTerm> BenchSessions::open(const QString& name, quint16 port)
{
    SSHAccountPtr account = m_server.account(name);
    if (port != 0)
        account->port = port;
    return std::make_unique<MyTerm>(account, name, *m_termInfoMap, *m_storage);
}
