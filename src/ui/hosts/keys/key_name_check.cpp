/*
 * Checks a new key's name before it is stored. An empty name is refused first, then a name the
 * store already finds; each refusal shows its own failure toast and returns false.
 */
#include "ui/hosts/keys/key_name_check.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/widgets/toast.h"

bool acceptKeyName(const HostStorage& storage, const QString& name)
{
    if (name.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("请检查您的证书名称是否输入")));
        return false;
    }
    if (storage.getSecureOne(name)) {
        showToastFail(i18n(QStringLiteral("该名称已被占用")),
                      i18n(QStringLiteral("该证书名称已被占用，为防止混淆，请更改名称")));
        return false;
    }
    return true;
}
