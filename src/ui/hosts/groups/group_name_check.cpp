/*
 * Checks a group name in order, emptiness first and then an exact lookup in storage, and shows a
 * failure toast for the first rule broken.
 */
#include "ui/hosts/groups/group_name_check.h"

#include "i18n/i18n.h"
#include "store/host_storage.h"
#include "ui/widgets/toast.h"

bool acceptGroupName(const HostStorage& storage, const QString& name, DuplicateText duplicateText)
{
    if (name.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("请检查您分组名称是否输入")));
        return false;
    }
    if (storage.getGroupOne(name)) {
        // Kept untranslated, so the AsWritten branch shows them as they are; they are passed
        // through i18n only on request.
        const QString title = QStringLiteral("名称重复");
        const QString message = QStringLiteral("该分组名称已存在，请更换");
        if (duplicateText == DuplicateText::Translated)
            showToastFail(i18n(title), i18n(message));
        else
            showToastFail(title, message);
        return false;
    }
    return true;
}
