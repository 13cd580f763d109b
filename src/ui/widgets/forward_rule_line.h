#pragma once

#include "model/port_forward_rule.h"

#include <QString>

// One line naming a forwarding rule in a list: what it forwards, marked when it listens beyond this machine or starts
// only by hand.
QString forwardRuleLine(const PortForwardRule& rule);
