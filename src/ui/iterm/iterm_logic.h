#pragma once

#include "ui/iterm/iterm_state.h"

#include "model/ssh_account.h"

#include <QObject>
#include <QString>

class HostStorage;
class HttpService;
class MyTermView;

// The controller of the terminal tabs. A tab's title is also its session key: unique among the open tabs.
class ItermLogic final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItermLogic)

public:
    ItermLogic(HostStorage& storage, HttpService& http, QObject* parent = nullptr);

    ItermState& state() { return m_state; }
    HostStorage& storage() { return m_storage; }
    HttpService& http() { return m_http; }

    // The view registered under title, if it is a session's.
    MyTermView* termView(const QString& title) const;

    // Shows the tab (inserting it at the left end when new) and gives its terminal the keyboard focus. The view
    // must be registered first.
    void addTermsTitle(const QString& title);
    // Closes the tab and drops its view with its session (which releases the connection, channels and timer);
    // the left neighbour is shown next. An unknown title changes nothing.
    void closeTerm(const QString& title);
    // Runs text in every open tab's terminal, in strip order: pasted (bracketed where the remote asked for it), then
    // Enter.
    void sendCommandToAll(const QString& text);

    // Moves the tab to position index of the strip (clamped to it); the shown tab stays shown.
    void moveTerm(const QString& title, int index);
    // Shows the tab at position index of the strip; none there: nothing changes.
    void showTermAt(int index);
    // Shows the tab step places to the right of the shown one (negative: to the left), wrapping round the strip.
    void showNeighbour(int step);
    // Opens another session to the same host as the tab; returns its title (empty for an unknown tab).
    QString duplicateTerm(const QString& title);
    // Open tabs whose connection stands.
    QStringList liveTitles() const;

    // base, else base(1), base(2), ...: the first that is no key of the registered views ("normal" is one).
    QString uniqueTitle(const QString& base) const;
    // Opens a session to account in a new tab, shows it and switches to the terminal page; returns its title.
    QString openSession(const SSHAccountPtr& account);
    // The empty page's connect button: the hosts page is where a session is chosen.
    void requestHostsPage();

Q_SIGNALS:
    // The page switch listens here: the terminal page is to be shown (a session was opened) ...
    void terminalPageRequested();
    // ... or the hosts page.
    void hostsPageRequested();

private:
    HostStorage& m_storage;
    HttpService& m_http;
    ItermState m_state;
};
