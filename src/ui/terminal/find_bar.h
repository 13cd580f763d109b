#pragma once

#include "terminal/terminal_search.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class TerminalFinder;
class TerminalView;

// The find bar over a terminal: text or regular expression, case on or off, the count of matches ("3 / 17"),
// Enter / Shift+Enter for the next / previous match, Esc to close. The search runs on a snapshot off the UI thread;
// while the bar is open, new output searches again shortly after it settles. The view highlights the matches.
class FindBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)

public:
    // Waits this long after output before searching again, so a flood costs a search now and then, not per frame.
    static constexpr int RefreshDelayMs = 300;

    explicit FindBar(TerminalView& view);
    ~FindBar() override;

    void open();
    void close();
    void next() { step(1); }
    void previous() { step(-1); }

    QLineEdit* field() const { return m_field; }
    QToolButton* caseButton() const { return m_case; }
    QToolButton* regexButton() const { return m_regex; }
    QLabel* countLabel() const { return m_count; }
    // The current match's place among all of them, from 0; -1 without matches.
    int current() const { return m_current; }
    const TerminalSearchResult* result() const { return m_result.get(); }

Q_SIGNALS:
    // A search's result was taken in (the count and the highlights show it).
    void searched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* iconButton(const QString& icon);
    void search(bool byUser);
    void onOutput();
    void onResult(std::shared_ptr<const TerminalSearchResult> result);
    void step(int by);
    void showCurrent(bool reveal);
    void showCount();

    TerminalView& m_view;
    TerminalFinder* m_finder;
    QLineEdit* m_field;
    QToolButton* m_case;
    QToolButton* m_regex;
    QLabel* m_count;
    QTimer m_refresh;
    std::shared_ptr<const TerminalSearchResult> m_result;
    int m_current = -1;
    bool m_revealResult = false;
    quint64 m_searchedVersion = 0;
};
