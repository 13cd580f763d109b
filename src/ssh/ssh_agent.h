#pragma once

#include <QString>

// The agent socket a login uses: the host's own when it names one, else the one SSH_AUTH_SOCK names; empty when
// there is none.
QString agentSocketPath(const QString& configured);

// What the agent behind a socket answered when asked for its keys.
struct AgentProbe
{
    bool reachable = false;
    int keyCount = 0;
    QString error; // why it is not reachable
};

// Asks the agent how many keys it holds, waiting at most a moment: an agent is a local process that answers at once,
// and one that does not must not hold the login up. Blocks: run it on the connection's thread.
AgentProbe probeAgent(const QString& socketPath);

// A connected stream socket to the agent, or -1 (with error set).
int connectToAgent(const QString& socketPath, QString* error);
