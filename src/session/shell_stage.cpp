/*
 * Routes bytes between shell and terminal: shell output always reaches the terminal, and terminal
 * input reaches the shell only while m_transferRunning is false.
 */
#include "session/shell_stage.h"

#include <utility>

ShellStage::ShellStage(Sink toShell, Sink toTerminal)
    : m_toShell(std::move(toShell)), m_toTerminal(std::move(toTerminal))
{}

void ShellStage::fromShell(const QByteArray& bytes)
{
    m_toTerminal(bytes);
}

void ShellStage::fromTerminal(const QByteArray& bytes)
{
    if (!m_transferRunning)
        m_toShell(bytes);
}
