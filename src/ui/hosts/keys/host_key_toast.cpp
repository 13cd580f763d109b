/*
 * Reports the result of forgetting a host key as a toast: success when error is empty, failure
 * with error otherwise.
 */
#include "ui/hosts/keys/host_key_toast.h"

#include "i18n/i18n.h"
#include "ui/widgets/toast.h"

void toastHostKeyForgotten(const QString& error)
{
    if (error.isEmpty())
        showToastSuccess(i18n(QStringLiteral("忘记主机密钥")),
                         i18n(QStringLiteral("已忘记主机密钥，下次连接时将记录服务器出示的密钥")));
    else
        showToastFail(i18n(QStringLiteral("忘记主机密钥")), error);
}
