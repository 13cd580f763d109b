#pragma once

#include "model/ssh_account.h"
#include "ui/hosts/hosts_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HostStorage;
class ItermLogic;
class Pinger;

// The controller of the hosts page: quick connect, the host editor, the search and group filter, and the pings of
// the host list. Every index handed in is a position in the shown list at that moment.
class HostsLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostsLogic)

public:
    // How many stored hosts are pinged at start, and when.
    static constexpr int startPingCount = 29;
    static constexpr int startPingDelayMs = 500;
    static constexpr int startPingStaggerMs = 50;
    // A host connected from the editor is pinged this long afterwards.
    static constexpr int connectPingDelayMs = 500;

    HostsLogic(HostStorage& storage, ItermLogic& iterm, std::unique_ptr<Pinger> pinger, QObject* parent = nullptr);

    HostsState& state() { return m_state; }
    HostStorage& storage() { return m_storage; }
    // Takes a backup of the local data, then calls then (also when the backup failed: that is reported elsewhere).
    using BackUp = std::function<void(std::function<void()> then)>;
    // What an import runs before it writes; none: the import writes at once.
    void setBackUpBeforeImport(BackUp backUp) { m_backUpBeforeImport = std::move(backUp); }
    void backUpBeforeImport(std::function<void()> then)
    {
        if (m_backUpBeforeImport)
            m_backUpBeforeImport(std::move(then));
        else
            then();
    }

    // Gives every stored address a ping entry, follows the search box, pings the first hosts a little later and
    // asks for the start-up update check. A host list still being read gets its ping entries when it arrives.
    void onInit();

    // filteredHosts when it is not empty, else every stored host.
    QList<SSHAccountPtr> shownHosts() const;
    // The host at index of the shown list; none when out of range.
    SSHAccountPtr shownHost(int index) const;

    // Builds a host from the editor and opens a session for it; with save also stores it at the top.
    void addTerm(bool save);
    // Opens a session for the host at index, noting the time of this connection.
    void addTermExist(int index);
    // Loads the host at index into the editor and enters edit mode.
    void editModel(int index);
    // Writes the editor into the host that editModel loaded (wherever it is shown now).
    void saveEdit();
    void quitEditModel();
    void onSearchChanged();
    // Shows only the hosts of the group; an empty uuid shows all.
    void filterGroup(const QString& uuid);
    void getPing(const QString& address);
    void removeAccount(int index);
    // Stores a copy of the host at index on top of the list: a new uuid, the same address, user, secrets, remark and
    // group, and its name marked as a copy. It has never been connected nor synchronised.
    void duplicateHost(int index);
    // Drops the host key recorded for the host at index (its address and port), so that its next connection
    // records the key the server presents then. Ends with a toast.
    void forgetHostKey(int index);
    // The editor's cloud-sync button.
    void requestSync();

    // The host being edited; none outside edit mode or once it has left the store.
    SSHAccountPtr editedHost() const;

Q_SIGNALS:
    // The cloud sync listens here.
    void syncRequested();
    // The update check listens here; asked once, at start, not forced.
    void updateCheckRequested();
    // After forgetHostKey: error is empty when the key is gone.
    void hostKeyForgotten(const QString& error);

private:
    // The editor's texts, trimmed and checked.
    struct EditorInput
    {
        QString host;
        int port = 0;
        QString username;
        QString password;
        QString name;
        QString remark;
        QString group;
    };

    // None (after telling the user why) when the address or port is missing or the port is not one.
    std::optional<EditorInput> readEditor();
    // Gives every stored address a ping entry and pings the first hosts a little later.
    void startPings();
    // Clears the fields a new host is typed into; the authentication choice stays.
    void clearFields();
    void onHostTextChanged(const QString& text);

    HostStorage& m_storage;
    BackUp m_backUpBeforeImport;
    ItermLogic& m_iterm;
    HostsState m_state;
    // Identity of the edited host: its position in the shown list may change while it is edited.
    QString m_editUuid;
};
