/*
 * Shows the session's traffic figures and lets the user choose the measured interface, with one
 * radio button per interface name. The choice is kept in m_selected and written back into the
 * session's entry in the TermInfo map. Buttons are rebuilt only when the list of names changes, so
 * repeated refreshes keep the checked state.
 */
#include "ui/monitor/network_panel.h"

#include "i18n/i18n.h"
#include "session/monitor/monitor_format.h"
#include "session/term_info_map.h"
#include "ui/widgets/panel_info.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Formats one traffic field through its member pointer, or gives a dash when no traffic was
// collected.
QString bytes(const std::optional<NetworkTraffic>& net, qint64 NetworkTraffic::*field)
{
    return net ? formatBytes((*net).*field) : QStringLiteral("-");
}

} // namespace

NetworkPanel::NetworkPanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent)
    : MonitorPanel(termInfoMap, std::move(sessionKey), QSize(750, 300), parent), m_traffic(new PanelInfo({}, this)),
      m_buttons(new QButtonGroup(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_traffic);
    column->addWidget(new PanelInfo({{QStringLiteral("NewWork"), i18n(QStringLiteral("当前网卡"))}}, this));
    m_interfaces = new QHBoxLayout;
    m_interfaces->addStretch(1);
    column->addLayout(m_interfaces);
    column->addStretch(1);

    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    // Reads the stored choice before watch() so the first button build can check it. Without eth,
    // the choice defaults to index 0.
    m_selected = info && info->eth ? info->eth->selectDefaultInterface : 0;
    // Button ids equal list indices, so a click passes the interface index to select().
    connect(m_buttons, &QButtonGroup::idClicked, this, &NetworkPanel::select);
    watch();
}

QList<QRadioButton*> NetworkPanel::interfaceButtons() const
{
    QList<QRadioButton*> buttons;
    for (QAbstractButton* button : m_buttons->buttons())
        buttons << static_cast<QRadioButton*>(button);
    return buttons;
}

void NetworkPanel::select(int index)
{
    qInfo().noquote() << QString::number(index);
    m_selected = index;
    // Checks the button for calls that do not come from a click. An index with no button only
    // updates the stored value.
    if (QAbstractButton* button = m_buttons->button(index))
        button->setChecked(true);
    // With no entry yet, one holding only the choice.
    TermInfo info = m_termInfoMap.get(m_sessionKey).value_or(TermInfo{});
    // Keeps the other fields of eth and changes only the chosen index.
    NetworkInterfaces eth = info.eth.value_or(NetworkInterfaces{});
    eth.selectDefaultInterface = index;
    info.eth = eth;
    // Writing the entry back lets the next collection cycle measure the chosen interface.
    m_termInfoMap.put(m_sessionKey, info);
}

void NetworkPanel::refresh(const std::optional<TermInfo>& info)
{
    const std::optional<NetworkTraffic> net = info ? info->net : std::nullopt;
    m_traffic->setModels({{QStringLiteral("Net"), i18n(QStringLiteral("网络"))},
                          {bytes(net, &NetworkTraffic::initialReceived), i18n(QStringLiteral("累计流入"))},
                          {bytes(net, &NetworkTraffic::initialTransmitted), i18n(QStringLiteral("累计流出"))},
                          {bytes(net, &NetworkTraffic::receivedRate), i18n(QStringLiteral("当前流入"))},
                          {bytes(net, &NetworkTraffic::transmittedRate), i18n(QStringLiteral("当前流出"))}});

    // The interface names come from eth's defaultInterface list, and are empty when there is no
    // entry or no eth.
    const QStringList names = info && info->eth ? info->eth->defaultInterface : QStringList{};
    // Skipping unchanged names keeps the checked state. An empty button group forces a build, as
    // on the first refresh.
    if (names == m_names && !m_buttons->buttons().isEmpty())
        return;
    m_names = names;
    // Deleting a button also drops it from the group and the layout, so the loop below starts from
    // the lone stretch.
    for (QAbstractButton* button : m_buttons->buttons())
        delete button;
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* button = new QRadioButton(names.at(i), this);
        button->setStyleSheet(QStringLiteral("QRadioButton { color: white; margin: 10px; }"));
        // Checks the stored choice. An index past the list leaves every button unchecked.
        button->setChecked(i == m_selected);
        m_buttons->addButton(button, int(i));
        // Inserting at i keeps the buttons before the stretch, in list order.
        m_interfaces->insertWidget(int(i), button);
    }
}
