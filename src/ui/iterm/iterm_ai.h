#pragma once

#include "service/http_callbacks.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class HttpService;
class QLineEdit;
class QPropertyAnimation;
class QTextBrowser;
class TermInfoMap;

// The AI panel of one session. Questions and streamed answers are appended, one UTF-16 unit at a time, to the
// queue "aiInfo" of the session's TermInfo; a 20 ms reveal timer moves them one by one onto the session's
// Markdown document "ai", which this panel shows. Both live in the TermInfo, so they survive switching tabs and
// end with the tab.
class ItermAI final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItermAI)

public:
    static constexpr int pollMs = 1000;
    static constexpr int revealMs = 20;
    // Re-rendering a long document on every revealed character would make the terminal stutter: the panel
    // renders at most this often, and less often when a render is costly.
    static constexpr int minRenderMs = 50;
    static constexpr int maxRenderMs = 1000;
    static const QString emptyPicture;
    // What an AI request's text is: a typed question, or terminal output to explain.
    static constexpr int QuestionType = 1;
    static constexpr int TerminalTextType = 2;

    ItermAI(QString sessionKey, TermInfoMap& termInfoMap, HttpService& http, QWidget* parent = nullptr);
    ~ItermAI() override;

    QString sessionKey() const { return m_sessionKey; }
    QTextBrowser* document() const { return m_document; }
    QLineEdit* questionField() const { return m_question; }
    // The Markdown shown now; empty while the picture is shown.
    QString shownMarkdown() const { return m_shown; }

    // What Enter in the question field does: queue the question and stream the answer after it.
    void ask(const QString& question);
    // The terminal's context menu "AI": stream an explanation of text into the document and show the AI tab.
    void askAboutTerminal(const QString& text);

private:
    void onPoll();
    void onReveal();
    void onTermInfoChanged(const QString& sessionKey);
    void render();
    // Appends the units of text (each UTF-16 unit one entry) to "aiInfo"; false when the session has no queue.
    bool enqueue(const QString& text, bool showAiTab = false);
    void scrollToEnd(int durationMs);
    void send(int type, const QString& text, Http::Done done, const QString& failurePrefix, Http::Chunk chunk);

    QString m_sessionKey;
    TermInfoMap& m_termInfoMap;
    HttpService& m_http;
    QTextBrowser* m_document = nullptr;
    QLineEdit* m_question = nullptr;
    QPropertyAnimation* m_scroll = nullptr;
    QTimer m_poll;
    QTimer m_aiTimer;
    QTimer m_renderTimer;
    QString m_shown;
    bool m_pictureShown = false;
    bool m_started = false; // the start poll found the session
};
