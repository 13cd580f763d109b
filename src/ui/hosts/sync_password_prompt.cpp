/*
 * Chains two dialogs to get a new cloud sync password: showNotice comes first, and askTwice opens
 * the two-field prompt only after OK. The answer is nullopt for a dismissed notice, a cancelled
 * prompt or a password that passwordProblem rejects; otherwise it is the first field's text.
 */
#include "ui/hosts/sync_password_prompt.h"

#include "i18n/i18n.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/toast.h"

#include <QPointer>
#include <QWidget>

namespace {

const QString kNotice = QStringLiteral("云同步开启之前需设置同步密码,安全性：\n"
                                       "1.该密码仅保存在本地\n"
                                       "2.该密码用于加密您的主机数据，您的主机数据加密后才会同步云端\n"
                                       "3.该密码请勿忘记，是您解密主机数据的唯一依据，丢失无法找回\n"
                                       "4.主机数据通过多种加密算法进行加密，没有同步密码任何人无法获取您的主机数据\n"
                                       "5.如您之前使用过云同步，请输入之前的云同步密码");

void askTwice(QWidget* parent, CloudSync::PasswordAnswer answer)
{
    const QList<TextField> fields{{i18n(QStringLiteral("设置同步密码")), {}, true},
                                  {i18n(QStringLiteral("重复同步密码(明文确认)")), {}, false}};
    askTexts(parent, i18n(QStringLiteral("设置同步密码")), i18n(QStringLiteral("请设置一个8位以上的同步密码")), fields,
             [answer](std::optional<QStringList> texts) {
                 // Anything other than exactly two texts, a cancel included, answers none without
                 // a toast.
                 if (!texts || texts->size() != 2)
                     return answer(std::nullopt);
                 if (const std::optional<QString> problem = CloudSync::passwordProblem(texts->at(0), texts->at(1))) {
                     showToastFail(QStringLiteral("失败"), *problem);
                     return answer(std::nullopt);
                 }
                 answer(texts->at(0));
             });
}

} // namespace

void askSyncPassword(QWidget* parent, CloudSync::PasswordAnswer answer)
{
    // The parent is held as a QPointer, so if the window goes away while the notice is open, the
    // second dialog gets null rather than a dangling parent.
    showNotice(parent, QStringLiteral("云同步须知"), kNotice, [parent = QPointer<QWidget>(parent), answer](bool ok) {
        if (!ok)
            return answer(std::nullopt);
        askTwice(parent, answer);
    });
}
