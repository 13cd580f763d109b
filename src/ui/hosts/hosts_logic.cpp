/*
 * Drives the hosts page, working on a HostsState it owns, the HostStorage and the ItermLogic it
 * refers to. Editor actions first pass through readEditor, which trims and checks the fields.
 * addTerm then builds a new SSHAccount, while saveEdit writes into the stored host found again by
 * m_editUuid; both store the result, and addTerm also opens a session. Each action taking an index
 * resolves it with shownHost, so the index must be a row of the list the user sees: filteredHosts
 * when that is not empty, else every stored host. Saving, removing and duplicating rerun the
 * search so the filter follows the store.
 */
#include "ui/hosts/hosts_logic.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "model/host_address.h"
#include "model/jump_route.h"
#include "platform/ping.h"
#include "ssh/ssh_connection.h"
#include "store/host_storage.h"
#include "ui/hosts/host_cells.h"
#include "ui/hosts/keys/host_key_toast.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/widgets/background_task.h"
#include "ui/widgets/toast.h"

#include <QTimer>
#include <algorithm>

namespace {

// Texts put in the auth-type controller by editModel: this one goes with authType 0, the next with
// authType 1.
const QString passwordItem = QStringLiteral("Password");
const QString publicKeyItem = QStringLiteral("Public Key");

// An absent field never matches. QString::contains matches any string for an empty text, but
// onSearchChanged returns before it would pass one.
bool containsText(const std::optional<QString>& field, const QString& text)
{
    return field && field->contains(text, Qt::CaseInsensitive);
}

} // namespace

// Connected at construction, unlike the search in onInit, so typing an address opens the editor
// even before onInit has run.
HostsLogic::HostsLogic(HostStorage& storage, ItermLogic& iterm, std::unique_ptr<Pinger> pinger, QObject* parent)
    : QObject(parent), m_storage(storage), m_iterm(iterm), m_state(std::move(pinger))
{
    connect(&m_state.hostController(), &TextController::textChanged, this, &HostsLogic::onHostTextChanged);
}

void HostsLogic::onInit()
{
    connect(&m_state.searchController(), &TextController::textChanged, this, &HostsLogic::onSearchChanged);
    // While the store is still reading, pings and the first search wait for hostsLoaded. The
    // single-shot connection runs the lambda once, so a later hostsLoaded does not start the pings
    // again.
    if (m_storage.isLoadingHosts()) {
        connect(
            &m_storage, &HostStorage::hostsLoaded, this,
            [this] {
                startPings();
                // A search typed while the list was still being read.
                onSearchChanged();
            },
            Qt::SingleShotConnection);
    } else {
        startPings();
    }
    // Emitted right away, without waiting for the host list to arrive.
    Q_EMIT updateCheckRequested();
}

void HostsLogic::startPings()
{
    // Every stored address gets a fresh ping entry now, but only the first startPingCount hosts
    // are actually pinged later.
    const QList<SSHAccountPtr> hosts = m_storage.hosts();
    for (const SSHAccountPtr& host : hosts)
        m_state.pingResults().reset(host->host);

    // The list is read again when the timer fires, so hosts added or removed during the delay are
    // counted. With 40 stored hosts the first 29 are pinged; with 10, all 10 are.
    QTimer::singleShot(startPingDelayMs, this, [this] {
        const QList<SSHAccountPtr> hosts = m_storage.hosts();
        for (const SSHAccountPtr& host : hosts.first(std::min<qsizetype>(hosts.size(), startPingCount)))
            QTimer::singleShot(startPingStaggerMs, this, [this, address = host->host] { getPing(address); });
    });
}

QList<SSHAccountPtr> HostsLogic::shownHosts() const
{
    // Returns a copy, so later changes to the filter or the store do not alter a list already
    // handed out.
    return m_state.filteredHosts().isEmpty() ? m_storage.hosts() : m_state.filteredHosts();
}

SSHAccountPtr HostsLogic::shownHost(int index) const
{
    const QList<SSHAccountPtr>& shown = m_state.filteredHosts().isEmpty() ? m_storage.hosts() : m_state.filteredHosts();
    // A negative or too large index yields null; each caller here returns without acting on null.
    return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
}

std::optional<HostsLogic::EditorInput> HostsLogic::readEditor()
{
    EditorInput input;
    // Only the address and port decide failure; every other field may be empty.
    const QString addressText = m_state.hostController().text().trimmed();
    const QString port = m_state.portController().text().trimmed();
    if (addressText.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("请检查您的IP和端口是否正确输入")));
        return std::nullopt;
    }
    const std::optional<HostAddress> address = parseHostAddress(addressText);
    if (!address) {
        showToastFail(i18n(QStringLiteral("地址无效")),
                      i18n(QStringLiteral("请输入 主机、用户@主机、主机:端口 或 用户@[IPv6]:端口")));
        return std::nullopt;
    }
    // What the address names wins over the separate fields: the user typed it last, in one go.
    input.host = address->host;
    // A port written in the address wins, so the port field is then ignored even when it is empty
    // or not a number.
    if (address->port) {
        input.port = *address->port;
    } else {
        if (port.isEmpty()) {
            showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("请检查您的IP和端口是否正确输入")));
            return std::nullopt;
        }
        const std::optional<int> number = parsePort(port);
        if (!number) {
            showToastFail(i18n(QStringLiteral("端口无效")), i18n(QStringLiteral("端口必须是1到65535之间的整数")));
            return std::nullopt;
        }
        input.port = *number;
    }
    // A user named in the address overrides the username field; otherwise the field's trimmed text
    // is used, which may be empty.
    input.username = address->user.isEmpty() ? m_state.usernameController().text().trimmed() : address->user;
    input.password = m_state.passwordController().text().trimmed();
    input.name = m_state.nameController().text().trimmed();
    // An empty name falls back to the host address, so a host built from the editor always has a
    // name.
    if (input.name.isEmpty())
        input.name = input.host;
    input.remark = m_state.remarkController().text().trimmed();
    // A group name as typed; callers resolve it with getGroupOne.
    input.group = m_state.groupController().text().trimmed();
    return input;
}

void HostsLogic::clearFields()
{
    m_state.hostController().clear();
    m_state.usernameController().clear();
    m_state.passwordController().clear();
    m_state.nameController().clear();
    m_state.groupController().clear();
    m_state.remarkController().clear();
    // Port goes back to 22, the value the port controller starts with. authType, keyUuid and the
    // auth-type text are left alone; quitEditModel resets those itself.
    m_state.portController().setText(QStringLiteral("22"));
    m_state.setForwardAgent(false);
    m_state.setForwards({}, false);
    m_state.setJumpHost(QString());
}

void HostsLogic::onHostTextChanged(const QString& text)
{
    // Outside edit mode, the editor opens as soon as the address field has text and closes when it
    // is emptied. This includes the clearing done by clearFields. In edit mode it keeps its state.
    if (!m_state.isEditing())
        m_state.setExpanded(!text.isEmpty());
}

void HostsLogic::addTerm(bool save)
{
    const std::optional<EditorInput> input = readEditor();
    if (!input)
        return;

    // The address gets a fresh ping entry and is pinged connectPingDelayMs later, whether or not
    // the host is saved.
    m_state.pingResults().reset(input->host);
    QTimer::singleShot(connectPingDelayMs, this, [this, address = input->host] { getPing(address); });

    const GroupPtr group = m_storage.getGroupOne(input->group);
    auto account = std::make_shared<SSHAccount>(input->host, input->port, input->username,
                                                SyncFields{std::nullopt, Clock::nowMs(), false, 0});
    account->password = input->password;
    account->name = input->name;
    account->remark = input->remark;
    // When getGroupOne finds no group, the account's group is an empty string.
    account->group = group ? group->uuid : QString();
    account->lastTime = LocalDateTime::now();
    account->syncStatus = 0;
    const QString keyUuid = m_state.keyUuid().trimmed();
    // A key is recorded only under public-key auth with a key chosen; otherwise keyPath is not set
    // here.
    if (m_state.authType() == 1 && !keyUuid.isEmpty())
        account->keyPath = keyUuid;
    account->forwardAgent = m_state.forwardAgent();
    account->forwards = m_state.forwards();
    account->tunnelsOnly = m_state.tunnelsOnly();
    if (!m_state.jumpHost().isEmpty())
        account->jumpHost = m_state.jumpHost();

    // Without save the account is not written to the store and only reaches the session.
    if (save)
        m_storage.storageAccount(account);

    // Cleared only after every field has been read into the account.
    clearFields();
    // In edit mode the editor stays open on the host being edited.
    if (!m_state.isEditing())
        m_state.setExpanded(false);

    m_iterm.openSession(account);
}

void HostsLogic::addTermExist(int index)
{
    const SSHAccountPtr host = shownHost(index);
    if (!host)
        return;
    host->lastTime = LocalDateTime::now();
    // Stored again so the new lastTime persists before the session opens.
    m_storage.storageAccount(host);
    m_iterm.openSession(host);
}

void HostsLogic::editModel(int index)
{
    const SSHAccountPtr host = shownHost(index);
    if (!host)
        return;
    // The uuid identifies the host from here on; editIndex only records the row when editing
    // began.
    m_editUuid = host->uuid;
    m_state.setEditing(true);
    m_state.setExpanded(true);
    m_state.setEditIndex(index);

    m_state.hostController().setText(host->host);
    m_state.portController().setText(QString::number(host->port));
    m_state.usernameController().setText(host->username);
    m_state.passwordController().setText(host->password.value_or(QString()));
    m_state.nameController().setText(host->name.value_or(QString()));
    m_state.remarkController().setText(host->remark.value_or(QString()));
    m_state.setForwardAgent(host->forwardAgent);
    m_state.setForwards(host->forwards, host->tunnelsOnly);
    m_state.setJumpHost(host->jumpHost.value_or(QString()));

    const QString keyPath = host->keyPath.value_or(QString());
    // A keyPath whose key is no longer in the store shows as password authentication in the
    // editor.
    const SecureItemPtr key = keyPath.isEmpty() ? nullptr : m_storage.getSecureOneByUID(keyPath);
    m_state.setAuthType(key ? 1 : 0);
    m_state.authTypeController().setText(key ? publicKeyItem : passwordItem);
    m_state.setKeyUuid(key ? key->uuid : QString());
}

SSHAccountPtr HostsLogic::editedHost() const
{
    // Looked up by uuid on each call, so a host removed from the store meanwhile yields null.
    return m_state.isEditing() && !m_editUuid.isEmpty() ? m_storage.getSSHOne(m_editUuid) : nullptr;
}

void HostsLogic::saveEdit()
{
    const std::optional<EditorInput> input = readEditor();
    if (!input)
        return;
    const SSHAccountPtr host = editedHost();
    if (!host) {
        // Deleted meanwhile (here or by a sync): storing it again would bring it back.
        showToastFail(i18n(QStringLiteral("保存失败")), i18n(QStringLiteral("该主机已被删除")));
        quitEditModel();
        return;
    }
    const QString jump = m_state.jumpHost();
    // Hosts change under the editor (a sync, another edit): the route is checked as it stands now.
    if (jumpLoops(host->uuid, jump, [this](const QString& uuid) { return m_storage.getSSHOne(uuid); })) {
        showToastFail(i18n(QStringLiteral("跳板机形成循环")), i18n(QStringLiteral("所选跳板机的路线会回到这台主机")));
        return;
    }

    const QString keyUuid = m_state.keyUuid().trimmed();
    // Password auth or no chosen key stores an empty string in keyPath, not an absent value.
    host->keyPath = m_state.authType() == 1 && !keyUuid.isEmpty() ? keyUuid : QString();
    host->name = input->name;
    host->host = input->host;
    host->port = input->port;
    host->username = input->username;
    host->password = input->password;
    host->remark = input->remark;
    host->forwardAgent = m_state.forwardAgent();
    host->forwards = m_state.forwards();
    host->tunnelsOnly = m_state.tunnelsOnly();
    // Unlike keyPath, an empty jump host is stored as absent.
    host->jumpHost = jump.isEmpty() ? std::nullopt : std::optional<QString>(jump);
    host->timestamp = Clock::nowMs();
    // A group name that matches no group leaves the host's group as it was.
    if (const GroupPtr group = m_storage.getGroupOne(input->group))
        host->group = group->uuid;
    // Each save raises version by one and sets syncStatus back to 0, the value a new host is
    // given.
    host->version += 1;
    host->syncStatus = 0;
    m_storage.storageAccount(host);

    quitEditModel();
    showToastSuccess(i18n(QStringLiteral("修改成功")), i18n(QStringLiteral("主机信息已被修改并更新")));
    // Reruns the filter so the edited fields are matched anew.
    onSearchChanged();
}

void HostsLogic::quitEditModel()
{
    // Resets the auth choice as well as the fields clearFields covers, leaving the editor as for a
    // new host, closed.
    m_editUuid.clear();
    m_state.setEditing(false);
    m_state.setExpanded(false);
    m_state.setEditIndex(-1);
    clearFields();
    m_state.setAuthType(0);
    m_state.setKeyUuid(QString());
    m_state.authTypeController().clear();
}

void HostsLogic::onSearchChanged()
{
    const QString text = m_state.searchController().text();
    // An empty search empties filteredHosts, which also drops a group filter, so every host is
    // shown.
    if (text.isEmpty()) {
        m_state.setFilteredHosts({});
        return;
    }
    // Case-insensitive containment, the same as comparing lower-cased texts but without copying 4 fields per host.
    QList<SSHAccountPtr> found;
    for (const SSHAccountPtr& host : m_storage.hosts()) {
        if (host->host.contains(text, Qt::CaseInsensitive) || containsText(host->name, text) ||
            containsText(host->remark, text) || host->username.contains(text, Qt::CaseInsensitive))
            found.append(host);
    }
    m_state.setFilteredHosts(std::move(found));
}

void HostsLogic::filterGroup(const QString& uuid)
{
    // An empty uuid, or a group without hosts, ends with an empty list, which shownHosts treats as
    // no filter at all.
    QList<SSHAccountPtr> found;
    if (!uuid.isEmpty()) {
        for (const SSHAccountPtr& host : m_storage.hosts()) {
            // A host without a group never matches a non-empty uuid.
            if (host->group.value_or(QString()) == uuid)
                found.append(host);
        }
    }
    m_state.setFilteredHosts(std::move(found));
}

void HostsLogic::getPing(const QString& address)
{
    m_state.pingResults().ping(address);
}

void HostsLogic::removeAccount(int index)
{
    const SSHAccountPtr host = shownHost(index);
    if (!host)
        return;
    // The following search rerun drops the removed host from filteredHosts.
    m_storage.removeAccount(host);
    onSearchChanged();
}

void HostsLogic::duplicateHost(int index)
{
    const SSHAccountPtr host = shownHost(index);
    if (!host)
        return;
    // The copy starts from fresh sync fields stamped with the current time; the new name is built
    // from hostDisplayName, so an unnamed host is copied under its displayed name.
    auto copy = std::make_shared<SSHAccount>(host->host, host->port, host->username,
                                             SyncFields{std::nullopt, Clock::nowMs(), false, 0});
    copy->password = host->password;
    copy->keyPath = host->keyPath;
    copy->name = hostDisplayName(*host) + QStringLiteral(" (") + i18n(QStringLiteral("副本")) + QLatin1Char(')');
    copy->remark = host->remark;
    copy->group = host->group;
    copy->forwardAgent = host->forwardAgent;
    copy->jumpHost = host->jumpHost;
    copy->keepAliveInterval = host->keepAliveInterval;
    copy->keepAliveCount = host->keepAliveCount;
    copy->forwards = host->forwards;
    copy->tunnelsOnly = host->tunnelsOnly;
    m_storage.storageAccount(copy);
    // The copy shows under an active search like any host whose fields match it.
    onSearchChanged();
}

void HostsLogic::forgetHostKey(int index)
{
    const SSHAccountPtr host = shownHost(index);
    // A port outside 1..65535 does not fit quint16, so such a host is skipped without any toast.
    if (!host || host->port < 1 || host->port > 65535)
        return;
    const QString file = SshConnection::knownHostsFile();
    // The work lambda captures only copies of the file path, address and port, never this or the
    // host pointer; the result lambda reports through a toast and the signal.
    runInBackground<QString>(
        this, [file, address = host->host, port = quint16(host->port)] { return ::forgetHostKey(file, address, port); },
        [this](const QString& error) {
            toastHostKeyForgotten(error);
            Q_EMIT hostKeyForgotten(error);
        });
}

void HostsLogic::requestSync()
{
    // Only emits; whatever listens to syncRequested does the sync.
    Q_EMIT syncRequested();
}
