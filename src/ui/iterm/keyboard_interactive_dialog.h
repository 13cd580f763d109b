#pragma once

#include "ssh/ssh_connection.h"

class QWidget;

// One round of a server's keyboard-interactive questions as one dialog: the host that asks, the server's name and
// instruction marked as coming from the server and shown as plain text, and one field per prompt, hidden where the
// server turned echo off. Cancel answers none, which ends the login.
void askKeyboardInteractive(QWidget* parent, const KbdIntRound& round, SshConnection::KbdIntAnswer answer);
