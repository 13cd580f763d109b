#pragma once

#include "model/local_date_time.h"
#include "model/ssh_account.h"

#include <QColor>
#include <QString>
#include <optional>

// What the cells of a host row say, apart from the painting.

// The host's name, or its address when it has none.
QString hostDisplayName(const SSHAccount& host);
// The remark, or "-" when there is none.
QString hostRemarkText(const SSHAccount& host);
// "-" for no result (-1), else "<ms> ms".
QString pingText(int ms);
// Green below 50 ms, yellow below 150, red from 150; grey for 0 and for no result.
QColor pingColor(int ms);
// "-" for never, else local "YYYY-MM-DD HH:MM".
QString lastConnectionText(const std::optional<LocalDateTime>& lastTime);
