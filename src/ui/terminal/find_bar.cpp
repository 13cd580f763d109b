/*
 * Runs the terminal search bar. Edits in the field and the two toggles start a user search.
 * TerminalFinder works on a snapshot and reports through finished to onResult, which picks the
 * current match and hands the shared result to the view for highlighting. Output from the emulator
 * arms a single-shot timer that searches again, not as the user, when the content version differs
 * from the one last searched. step moves through the matches cyclically. close cancels the finder,
 * clears the result and the highlights, hides the bar and gives focus back to the view.
 */
#include "ui/terminal/find_bar.h"

#include "i18n/i18n.h"
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_finder.h"
#include "ui/terminal/terminal_view.h"
#include "ui/widgets/material_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

constexpr int IconSize = 16;

// No focus, so clicking a toggle leaves the keyboard in the search field.
QToolButton* toggleButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The view is the parent, so the bar is drawn over the terminal; the finder is parented to the bar
// and goes with it.
FindBar::FindBar(TerminalView& view) : QWidget(&view), m_view(view), m_finder(new TerminalFinder(this))
{
    setObjectName(QStringLiteral("findBar"));
    // A plain QWidget paints its stylesheet background only with this attribute set; without it
    // the #findBar rule would draw nothing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#findBar { background-color: #2b2d2e; border: 1px solid #3c3f41; border-radius: 4px; }"
                       "QLineEdit { background: transparent; color: white; border: none; }"
                       "QToolButton { color: #bbbbbb; border: none; padding: 2px 4px; }"
                       "QToolButton:checked { color: white; background-color: #3c5a73; border-radius: 3px; }"
                       "QLabel { color: #999999; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 4, 3);
    row->setSpacing(2);

    m_field = new QLineEdit(this);
    m_field->setMinimumWidth(160);
    I18n::instance().bind(m_field, QStringLiteral("查找"),
                          [this](const QString& text) { m_field->setPlaceholderText(text); });
    // The filter sees Enter and Esc before QLineEdit does, so they can step or close instead of
    // editing.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);

    m_case = toggleButton(QStringLiteral("Aa"), this);
    I18n::instance().bind(m_case, QStringLiteral("区分大小写"),
                          [this](const QString& text) { m_case->setToolTip(text); });
    m_regex = toggleButton(QStringLiteral(".*"), this);
    I18n::instance().bind(m_regex, QStringLiteral("正则表达式"),
                          [this](const QString& text) { m_regex->setToolTip(text); });
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setMinimumWidth(60);
    m_count->setAlignment(Qt::AlignCenter);
    QToolButton* previousButton = iconButton(QStringLiteral("keyboard_arrow_up"));
    QToolButton* nextButton = iconButton(QStringLiteral("keyboard_arrow_down"));
    QToolButton* closeButton = iconButton(QStringLiteral("close"));
    I18n::instance().bind(previousButton, QStringLiteral("上一个"),
                          [previousButton](const QString& text) { previousButton->setToolTip(text); });
    I18n::instance().bind(nextButton, QStringLiteral("下一个"),
                          [nextButton](const QString& text) { nextButton->setToolTip(text); });
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_case, m_regex, m_count, previousButton, nextButton, closeButton})
        row->addWidget(widget);

    // textEdited fires only for user edits, so programmatic changes to the field start no search.
    connect(m_field, &QLineEdit::textEdited, this, [this] { search(true); });
    connect(m_case, &QToolButton::toggled, this, [this] { search(true); });
    connect(m_regex, &QToolButton::toggled, this, [this] { search(true); });
    connect(previousButton, &QToolButton::clicked, this, &FindBar::previous);
    connect(nextButton, &QToolButton::clicked, this, &FindBar::next);
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);
    connect(m_finder, &TerminalFinder::finished, this, &FindBar::onResult);
    // onOutput starts this only when it is idle, so the refresh fires RefreshDelayMs after the
    // first unsearched output; output that arrives meanwhile does not push it back.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { search(false); });
    connect(view.emulator(), &TerminalEmulator::changed, this, &FindBar::onOutput);
    // The bar stays hidden until open().
    hide();
}

FindBar::~FindBar() = default;

QToolButton* FindBar::iconButton(const QString& icon)
{
    auto* button = new QToolButton(this);
    button->setFont(materialIconFont(IconSize));
    button->setText(icon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(IconSize + 8, IconSize + 8);
    return button;
}

void FindBar::open()
{
    show();
    raise();
    m_field->setFocus();
    // Selecting the old query lets typing replace it; reopening with text searches again and
    // reveals the match.
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        search(true);
}

void FindBar::close()
{
    // The finder and the refresh timer are stopped before the state is cleared; -1 and nullptr
    // remove the highlights from the view.
    m_finder->cancel();
    m_refresh.stop();
    m_result.reset();
    m_current = -1;
    m_view.setFindMatches(nullptr, -1);
    hide();
    m_view.setFocus();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter steps back one match, plain Enter forward one.
            step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
            // Returning true keeps the key from reaching QLineEdit.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Keys the field leaves alone must not go on to the terminal below and from there to the remote.
void FindBar::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void FindBar::search(bool byUser)
{
    // A direct search replaces any pending refresh.
    m_refresh.stop();
    TerminalEmulator* emulator = m_view.emulator();
    const QString text = m_field->text();
    // With no emulator or an empty query, an empty result goes straight through onResult, so the
    // count clears and the highlights go without a finder round trip.
    if (!emulator || text.isEmpty()) {
        m_finder->cancel();
        onResult(std::make_shared<const TerminalSearchResult>());
        return;
    }
    // The flag is held until the result arrives; onResult resets it to false.
    m_revealResult = byUser;
    // The version is recorded so onOutput can tell whether any output came after this search.
    m_searchedVersion = emulator->contentVersion();
    m_finder->find(TerminalTextSnapshot::of(*emulator), {text, m_regex->isChecked(), m_case->isChecked()});
}

void FindBar::onOutput()
{
    const TerminalEmulator* emulator = m_view.emulator();
    if (isVisible() && emulator && !m_field->text().isEmpty() && emulator->contentVersion() != m_searchedVersion &&
        !m_refresh.isActive())
        m_refresh.start();
}

// The match kept across a search again is the same one; otherwise the nearest one at or above the bottom of the
// view, where the output the user is looking for usually is.
void FindBar::onResult(std::shared_ptr<const TerminalSearchResult> result)
{
    // This reference stays valid after the move below, since moving the shared_ptr keeps the same
    // result object.
    const std::vector<TerminalMatch>& matches = result->matches;
    std::optional<TerminalMatch> kept;
    // Only a refresh keeps its place. A user search always goes to the match nearest the bottom of
    // the view.
    if (!m_revealResult && m_result && m_current >= 0)
        kept = m_result->matches[size_t(m_current)];
    m_result = std::move(result);
    m_current = -1;
    if (!matches.empty()) {
        // lower_bound relies on matches being sorted by TerminalMatch ordering. The default
        // TerminalMatch is only a placeholder, since kept is tested before *same is compared.
        if (const auto same = std::lower_bound(matches.begin(), matches.end(), kept.value_or(TerminalMatch{}));
            kept && same != matches.end() && *same == *kept) {
            m_current = int(same - matches.begin());
        } else {
            const TerminalEmulator* emulator = m_view.emulator();
            // This is the absolute line of the lowest visible row. With 24 rows and no scroll
            // offset it is the line number of row 23.
            const qint64 bottom = emulator->lineNumber(emulator->rows() - 1 - emulator->scrollOffset());
            const auto after =
                std::upper_bound(matches.begin(), matches.end(), bottom,
                                 [](qint64 line, const TerminalMatch& match) { return line < match.line; });
            m_current = after == matches.begin() ? 0 : int(after - matches.begin()) - 1;
        }
    }
    // The view scrolls only for user searches; a refresh just updates the highlights.
    showCurrent(m_revealResult);
    m_revealResult = false;
    // Emitted after the count and the highlights are updated.
    Q_EMIT searched();
}

void FindBar::step(int by)
{
    if (!m_result || m_result->matches.empty())
        return;
    const int count = int(m_result->matches.size());
    // The second modulo corrects C++'s negative remainder. With 5 matches, current 0 and a step of
    // -1, the result is (-1 + 5) % 5 = 4. With no current match (-1) and a step of 1, it is 0.
    m_current = ((m_current + by) % count + count) % count;
    showCurrent(true);
}

void FindBar::showCurrent(bool reveal)
{
    m_view.setFindMatches(m_result, m_current);
    // Scrolls the view to the current match's line.
    if (reveal && m_current >= 0)
        m_view.revealLine(m_result->matches[size_t(m_current)].line);
    showCount();
}

void FindBar::showCount()
{
    // Before any result, or after the field is emptied, the count stays blank.
    if (!m_result || m_field->text().isEmpty()) {
        m_count->clear();
        m_count->setToolTip(QString());
        return;
    }
    // A non-empty error means the pattern failed: a fixed message, the raw error as tooltip, shown
    // in red.
    if (!m_result->error.isEmpty()) {
        m_count->setText(i18n(QStringLiteral("无效的正则表达式")));
        m_count->setToolTip(m_result->error);
        m_count->setStyleSheet(QStringLiteral("color: #f14c4c;"));
        return;
    }
    // Clears the red style and the tooltip left by an earlier error.
    m_count->setStyleSheet(QString());
    m_count->setToolTip(QString());
    const QString total =
        QString::number(m_result->matches.size()) + (m_result->truncated ? QStringLiteral("+") : QString());
    m_count->setText(QString::number(m_current + 1) + QStringLiteral(" / ") + total);
}
