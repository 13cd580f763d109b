#include "ui/iterm/transfer_pickers.h"

#include "i18n/i18n.h"
#include "session/my_term.h"
#include "ui/widgets/dialogs.h"

#include <QPointer>
#include <QWidget>

void installTransferPickers(MyTerm& term, QWidget* parent)
{
    const QPointer<QWidget> owner(parent);
    term.transfers()->setZmodemPickers(
        [owner](ZmodemTransfers::PathAnswer answer) {
            pickFolder(owner, i18n(QStringLiteral("选择保存位置")), QString(), std::move(answer));
        },
        [owner](ZmodemTransfers::PathAnswer answer) {
            pickOpenFile(owner, i18n(QStringLiteral("选择要上传的文件")), QString(), std::move(answer));
        });
}
