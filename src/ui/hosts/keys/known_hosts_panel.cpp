/*
 * Lists the program's trusted host keys from its known_hosts file and lets the user forget them.
 * reload marks the panel as reading and runs the file read as a background task, whose result
 * comes back to showKeys. showKeys rebuilds every row, hands them to the PanelRows and sets the
 * status line. A forget button also runs its rewrite in the background; once it answers, a toast
 * is shown and reload runs, so the list is always read back from the file rather than edited in
 * place.
 */
#include "ui/hosts/keys/known_hosts_panel.h"

#include "i18n/i18n.h"
#include "ui/base/panel_colors.h"
#include "ui/hosts/keys/host_key_toast.h"
#include "ui/hosts/panel_rows.h"
#include "ui/widgets/background_task.h"
#include "ui/widgets/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

KnownHostsPanel::KnownHostsPanel(QString knownHostsFile, QWidget* parent)
    : QWidget(parent), m_file(std::move(knownHostsFile)), m_list(new PanelRows(this)), m_status(new QLabel(this))
{
    setPanelBackground(this, panelColor().value());
    m_status->setObjectName(QStringLiteral("knownHostsStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);

    auto* column = new QVBoxLayout(this);
    // Room at the top for the overlay's close button.
    column->setContentsMargins(16, 40, 16, 16);
    column->setSpacing(12);
    column->addWidget(panelTitle(QStringLiteral("已信任的主机密钥"), this));
    column->addWidget(m_status);
    column->addWidget(m_list, 1);
    // Reading starts at construction, so keysShown fires once the first read returns.
    reload();
}

void KnownHostsPanel::reload()
{
    m_reading = true;
    m_status->setText(i18n(QStringLiteral("正在读取…")));
    m_status->show();
    runInBackground<std::optional<QList<TrustedHostKey>>>(
        this, [file = m_file] { return readTrustedHostKeys(file); },
        [this](const std::optional<QList<TrustedHostKey>>& keys) { showKeys(keys); });
}

void KnownHostsPanel::showKeys(const std::optional<QList<TrustedHostKey>>& keys)
{
    m_reading = false;
    // A failed read (nullopt) becomes an empty list; only the status text below tells the two
    // cases apart.
    m_keys = keys.value_or(QList<TrustedHostKey>());
    m_rows.clear();
    for (const TrustedHostKey& key : std::as_const(m_keys))
        m_rows.append(buildRow(key));
    m_list->setRows(m_rows);
    if (!keys)
        m_status->setText(i18n(QStringLiteral("无法读取已信任的主机密钥")));
    else if (m_keys.isEmpty())
        m_status->setText(i18n(QStringLiteral("还没有已信任的主机密钥")));
    // The status stays visible only for a failed read or an empty file; when there are rows it is
    // hidden, along with the reading text set by reload.
    m_status->setVisible(!keys || m_keys.isEmpty());
    Q_EMIT keysShown();
}

QWidget* KnownHostsPanel::buildRow(const TrustedHostKey& key)
{
    auto* row = new QWidget;
    auto* host = new QLabel(key.hostField, row);
    host->setObjectName(QStringLiteral("knownHostName"));
    // Plain text, so a host field is never rendered as rich text markup.
    host->setTextFormat(Qt::PlainText);
    auto* detail = new QLabel(key.keyType + QLatin1Char(' ') + key.fingerprint, row);
    detail->setObjectName(QStringLiteral("knownHostKey"));
    detail->setTextFormat(Qt::PlainText);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = detail->font();
    small.setPixelSize(11);
    detail->setFont(small);

    auto* forgetButton = iconButton(QStringLiteral("delete"), 20, Qt::white, row);
    forgetButton->setObjectName(QStringLiteral("knownHostForget"));
    I18n::instance().bind(forgetButton, QStringLiteral("忘记主机密钥"),
                          [forgetButton](const QString& text) { forgetButton->setToolTip(text); });
    // The host field is captured by value, because the row and the key list it came from are
    // replaced on the next reload.
    connect(forgetButton, &QToolButton::clicked, this, [this, hostField = key.hostField] { forget(hostField); });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(host);
    texts->addWidget(detail);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 6, 6);
    layout->addLayout(texts, 1);
    layout->addWidget(forgetButton);
    return row;
}

void KnownHostsPanel::forget(const QString& hostField)
{
    runInBackground<QString>(
        this, [file = m_file, hostField] { return forgetTrustedHostKey(file, hostField); },
        [this](const QString& error) {
            toastHostKeyForgotten(error);
            reload();
        });
}
