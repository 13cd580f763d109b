#include "ui/iterm/iterm_ai.h"

#include "i18n/i18n.h"
#include "platform/app_paths.h"
#include "service/http_service.h"
#include "session/term_info_map.h"
#include "ui/iterm/ai_markdown.h"
#include "ui/widgets/url_launcher.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// The pause after a render is this many times what the render took: rendering keeps to 1/40 of the time.
constexpr int renderShare = 40;

QString sizeText(const QString& text)
{
    return QStringLiteral("(%1 characters)").arg(text.size());
}

// Shows the answers. Links open in the browser only when clicked and only for http(s); pictures come only from
// our own folder, never from an address an answer names.
class AiDocument final : public QTextBrowser
{
public:
    explicit AiDocument(QWidget* parent) : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
            if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                launchUrl(url);
        });
    }

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && name.isLocalFile() && name.toLocalFile() == pictureFile())
            return QTextBrowser::loadResource(type, name);
        return QVariant();
    }

    static QString pictureFile() { return assetFile(ItermAI::emptyPicture); }
};

} // namespace

const QString ItermAI::emptyPicture = QStringLiteral("static/img/ai_empty.png");

ItermAI::ItermAI(QString sessionKey, TermInfoMap& termInfoMap, HttpService& http, QWidget* parent)
    : QWidget(parent), m_sessionKey(std::move(sessionKey)), m_termInfoMap(termInfoMap), m_http(http)
{
    setObjectName(QStringLiteral("itermAi"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 10, 8, 8);
    column->setSpacing(8);

    m_document = new AiDocument(this);
    m_document->setFrameShape(QFrame::NoFrame);
    m_document->document()->setDocumentMargin(16);
    m_document->document()->setDefaultStyleSheet(aiMarkdownStyleSheet());
    m_document->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: #E0E0E0; }"));
    m_document->viewport()->setAutoFillBackground(false);
    column->addWidget(m_document, 1);

    m_question = new QLineEdit(this);
    m_question->setFixedHeight(35);
    m_question->setStyleSheet(QStringLiteral("QLineEdit { background: #202324; border: none; border-radius: 10px;"
                                             " padding: 0 10px; color: #919191; font-size: 14px; }"));
    QPalette palette = m_question->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFF919191));
    m_question->setPalette(palette);
    I18n::instance().bind(m_question, QStringLiteral("请输入您的问题"),
                          [this](const QString& text) { m_question->setPlaceholderText(text); });
    connect(m_question, &QLineEdit::returnPressed, this, [this] { ask(m_question->text()); });
    column->addWidget(m_question);

    m_scroll = new QPropertyAnimation(m_document->verticalScrollBar(), "value", this);

    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(minRenderMs);
    connect(&m_renderTimer, &QTimer::timeout, this, &ItermAI::render);
    connect(&m_termInfoMap, &TermInfoMap::changed, this, &ItermAI::onTermInfoChanged);

    m_aiTimer.setInterval(revealMs);
    connect(&m_aiTimer, &QTimer::timeout, this, &ItermAI::onReveal);
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &ItermAI::onPoll);
    m_poll.start();
    render();
}

ItermAI::~ItermAI() = default;

void ItermAI::onPoll()
{
    std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (!info)
        return; // the session has not published yet
    m_poll.stop();
    m_started = true;
    if (!info->aiInfo) {
        info->aiInfo = QStringList();
        m_termInfoMap.put(m_sessionKey, *info);
    }
    m_aiTimer.start();
}

void ItermAI::onReveal()
{
    // Changed where it stands: a copy of a long queue per 20 ms tick would cost more than everything else.
    bool idle = false;
    m_termInfoMap.update(m_sessionKey, [&idle](TermInfo& info) {
        if (!info.aiInfo) {
            info.aiInfo = QStringList();
            return true;
        }
        if (info.aiInfo->isEmpty()) {
            idle = true;
            return false;
        }
        if (!info.ai)
            info.ai = QString();
        info.ai->append(info.aiInfo->takeFirst());
        return true;
    });
    if (idle) {
        // Idle tabs cost nothing: the timer sleeps until something is queued (see onTermInfoChanged).
        m_aiTimer.stop();
        return;
    }
    scrollToEnd(100);
}

bool ItermAI::enqueue(const QString& text, bool showAiTab)
{
    bool queued = false;
    m_termInfoMap.update(m_sessionKey, [&](TermInfo& info) {
        if (!info.aiInfo)
            return false;
        for (const QChar unit : text)
            info.aiInfo->append(QString(unit));
        if (showAiTab)
            info.tapIndex = 1;
        queued = true;
        return true;
    });
    return queued;
}

void ItermAI::ask(const QString& question)
{
    // Questions and answers may hold anything from the user's screen: the log gets their size only.
    qInfo().noquote() << QStringLiteral("Ai onSubmitted: ") + sizeText(question);
    // A blank question asks nothing; until the session has its queue, nothing is queued or sent.
    if (question.trimmed().isEmpty() || !enqueue(QStringLiteral("\n\n") + question + QStringLiteral("\n\n")))
        return;
    send(
        QuestionType, question,
        [this] {
            qInfo().noquote() << QStringLiteral("POST done");
            scrollToEnd(1000);
        },
        QStringLiteral("POST error: "),
        [this](const QString& chunk) {
            qInfo().noquote() << QStringLiteral("POST Success: ") + sizeText(chunk);
            m_question->clear();
            enqueue(chunk);
        });
}

void ItermAI::askAboutTerminal(const QString& text)
{
    std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (!info)
        return;
    if (!info->aiInfo) {
        info->aiInfo = QStringList();
        m_termInfoMap.put(m_sessionKey, *info);
    }
    enqueue(QStringLiteral("\n\n"));
    send(
        TerminalTextType, text,
        [this] {
            qInfo().noquote() << QStringLiteral("POST JSON请求完成");
            enqueue(QStringLiteral("\n\n"));
        },
        QStringLiteral("POST JSON错误: "),
        [this](const QString& chunk) {
            qInfo().noquote() << QStringLiteral("POST JSON成功: ") + sizeText(chunk);
            enqueue(chunk, true);
        });
}

void ItermAI::send(int type, const QString& text, Http::Done done, const QString& failurePrefix, Http::Chunk chunk)
{
    // The request dies with the panel: a closed tab gets no late pieces.
    m_http.postStream(m_http.aiGenerateUrl(),
                      {{QStringLiteral("data"), text.trimmed()}, {QStringLiteral("type"), type}}, std::move(done),
                      Http::logFailure(failurePrefix), std::move(chunk), this);
}

void ItermAI::onTermInfoChanged(const QString& sessionKey)
{
    if (sessionKey != m_sessionKey)
        return;
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (m_started && !m_aiTimer.isActive() && info && info->aiInfo && !info->aiInfo->isEmpty())
        m_aiTimer.start();
    if (m_renderTimer.isActive())
        return;
    const bool wantsPicture = !info || !info->ai;
    if (wantsPicture ? m_pictureShown : info->ai == m_shown)
        return;
    m_renderTimer.start();
}

void ItermAI::render()
{
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    if (!info || !info->ai) {
        if (m_pictureShown)
            return;
        m_shown.clear();
        m_pictureShown = true;
        const QString source = QUrl::fromLocalFile(AiDocument::pictureFile()).toString();
        m_document->setHtml(
            QStringLiteral("<p align=\"center\"><img src=\"%1\" alt=\"Ostrel大模型\" width=\"200\"></p>")
                .arg(source.toHtmlEscaped()));
        return;
    }
    QElapsedTimer cost;
    cost.start();
    m_pictureShown = false;
    m_shown = *info->ai;
    QScrollBar* bar = m_document->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() - 4;
    const int position = bar->value();
    m_document->setHtml(aiMarkdownToHtml(m_shown));
    // Lay the whole document out now, inside the measured time: left to the next paint, that layout (most of the
    // cost of a long document) would escape the budget below.
    QTextDocument* document = m_document->document();
    document->documentLayout()->blockBoundingRect(document->lastBlock());
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(position);
    // Keep rendering to a small share of the time, however long the document grows.
    m_renderTimer.setInterval(std::clamp(int(cost.elapsed()) * renderShare, minRenderMs, maxRenderMs));
}

void ItermAI::scrollToEnd(int durationMs)
{
    QScrollBar* bar = m_document->verticalScrollBar();
    const bool running = m_scroll->state() == QAbstractAnimation::Running;
    // Nothing to scroll, or already on the way to this end: an animation from the end to the end would only
    // keep a 60 Hz timer busy.
    if (running ? m_scroll->endValue().toInt() == bar->maximum() : bar->value() == bar->maximum())
        return;
    m_scroll->stop();
    m_scroll->setDuration(durationMs);
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(bar->maximum());
    m_scroll->start();
}
