#include "ui/widgets/forward_rule_line.h"

#include "i18n/i18n.h"

QString forwardRuleLine(const PortForwardRule& rule)
{
    QString text = rule.summary();
    if (rule.listensBeyondLoopback())
        text += QStringLiteral("  ⚠ ") + i18n(QStringLiteral("对外开放"));
    if (!rule.autoStart)
        text += QStringLiteral("  (") + i18n(QStringLiteral("手动启动")) + QLatin1Char(')');
    return text;
}
