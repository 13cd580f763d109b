#pragma once

#include <QString>

// The route texts that name the pages of the page area.
struct Routes
{
    static QString iterm() { return QStringLiteral("iterm"); }
    static QString hosts() { return QStringLiteral("hosts"); }
    static QString codes() { return QStringLiteral("codes"); }
    static QString login() { return QStringLiteral("login"); }
    static QString setting() { return QStringLiteral("setting"); }
};
