/*
 * Connects a session's ZModem transfers to the shared dialogs: a folder picker for where to save,
 * a file picker for what to upload, and a three-way question when a target file already exists.
 * Each picker passes its answer callback on to its dialog.
 */
#include "ui/iterm/transfer_pickers.h"

#include "i18n/i18n.h"
#include "session/my_term.h"
#include "ui/widgets/dialogs.h"

#include <QDir>
#include <QPointer>
#include <QWidget>

void installTransferPickers(MyTerm& term, QWidget* parent)
{
    // QPointer becomes null if parent is destroyed before a transfer asks, so the dialogs never
    // get a dangling widget.
    const QPointer<QWidget> owner(parent);
    term.transfers()->setZmodemPickers(
        [owner](ZmodemTransfers::PathAnswer answer) {
            pickFolder(owner, i18n(QStringLiteral("选择保存位置")), QString(), std::move(answer));
        },
        [owner](ZmodemTransfers::PathAnswer answer) {
            pickOpenFile(owner, i18n(QStringLiteral("选择要上传的文件")), QString(), std::move(answer));
        },
        [owner](const QString& path, ZmodemTransfers::ExistingAnswer answer) {
            using Choice = ZmodemTransfers::ExistingFile;
            // The order of the buttons; dismissing the question skips the file.
            static constexpr Choice choices[] = {Choice::KeepBoth, Choice::Replace, Choice::Skip};
            askChoice(owner, i18n(QStringLiteral("文件已存在")),
                      i18n(QStringLiteral("“%1”已存在。要替换它吗？")).arg(QDir::toNativeSeparators(path)),
                      {i18n(QStringLiteral("保留两者")), i18n(QStringLiteral("替换")), i18n(QStringLiteral("跳过"))},
                      [answer = std::move(answer)](std::optional<int> index) {
                          // The button index maps through choices, so 1 gives Replace; a missing
                          // answer or an index outside 0..2 gives Skip.
                          answer(index && *index >= 0 && *index < int(std::size(choices)) ? choices[*index]
                                                                                          : Choice::Skip);
                      });
        });
}
