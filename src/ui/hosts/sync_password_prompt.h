#pragma once

#include "service/cloud_sync.h"

class QWidget;

// Asks for a new sync password before the first sync run: the notice about what the password is for, then the
// password twice (hidden, then shown to check it). A password that is too short or typed differently is refused
// with a failure toast. Dismissing the notice or cancelling answers none, without a message.
void askSyncPassword(QWidget* parent, CloudSync::PasswordAnswer answer);
