#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class SessionForwards;
struct PortForwardStatus;

// The session's forwarding rules in its side panel: each with its state, open connections, bytes each way and the
// last error in words, and a button to start or stop it. Hidden while the host has no rules.
class ForwardsPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForwardsPanel)

public:
    explicit ForwardsPanel(SessionForwards& forwards, QWidget* parent = nullptr);

    // The status line shown for a rule (state, connections, bytes each way).
    static QString statusText(const PortForwardStatus& status);

    QLabel* ruleLabel(int index) const { return m_rows.at(size_t(index)).rule; }
    QLabel* statusLabel(int index) const { return m_rows.at(size_t(index)).status; }
    QLabel* errorLabel(int index) const { return m_rows.at(size_t(index)).error; }
    QToolButton* toggleButton(int index) const { return m_rows.at(size_t(index)).toggle; }

private:
    struct Row
    {
        QWidget* box = nullptr;
        QLabel* rule = nullptr;
        QLabel* status = nullptr;
        QLabel* error = nullptr;
        QToolButton* toggle = nullptr;
    };

    void rebuild();
    void showRow(int index);

    SessionForwards& m_forwards;
    QVBoxLayout* m_rowsLayout;
    std::vector<Row> m_rows;
};
