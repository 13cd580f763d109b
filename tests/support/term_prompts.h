#pragma once

// The questions a session puts to its user, kept for the test to look at and answer later.

#include "session/my_term.h"

#include <QList>
#include <QStringList>

struct TermPrompts
{
    QStringList credentials; // the user name each credentials dialog opened with
    MyTerm::CredentialsAnswer credentialsAnswer;
    QList<HostKeyMismatch> hostKeys;
    MyTerm::HostKeyAnswer hostKeyAnswer;

    void install(MyTerm& term)
    {
        term.setCredentialsPrompt([this](const QString& user, MyTerm::CredentialsAnswer answer) {
            credentials << user;
            credentialsAnswer = std::move(answer);
        });
        term.setHostKeyPrompt([this](const HostKeyMismatch& mismatch, MyTerm::HostKeyAnswer answer) {
            hostKeys << mismatch;
            hostKeyAnswer = std::move(answer);
        });
    }

    void clear()
    {
        credentials.clear();
        credentialsAnswer = nullptr;
        hostKeys.clear();
        hostKeyAnswer = nullptr;
    }
};
