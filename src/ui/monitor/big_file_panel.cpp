/*
 * Shows a session's largest files as one row per file inside a scrolling column, redrawn from the
 * TermInfo map through the MonitorPanel base. The constructor builds the scroll area and a row
 * layout that ends in a stretch, then calls watch(). refresh() replaces the rows only when the
 * file list differs from the one last drawn.
 */
#include "ui/monitor/big_file_panel.h"

#include "i18n/i18n.h"
#include "ui/widgets/panel_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

QWidget* fileLine(const BigFile& file, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(20, 0, 0, 10);
    row->setSpacing(30);
    auto* size = new QLabel(file.size, line);
    size->setObjectName(QStringLiteral("bigFileSize"));
    size->setTextFormat(Qt::PlainText);
    size->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    auto* path = new QLabel(file.path, line);
    path->setObjectName(QStringLiteral("bigFilePath"));
    path->setTextFormat(Qt::PlainText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 170);"));
    // An ignored horizontal policy lets a long path be clipped instead of widening the row past
    // the panel's fixed width.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(size);
    // Stretch factor 1 gives the path all the spare width, while the size keeps its natural width.
    row->addWidget(path, 1);
    return line;
}

} // namespace

BigFilePanel::BigFilePanel(TermInfoMap& termInfoMap, QString sessionKey, QWidget* parent)
    : MonitorPanel(termInfoMap, std::move(sessionKey), QSize(700, 500), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new PanelInfo({{QStringLiteral("Files"), i18n(QStringLiteral("大文件"))}}, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* list = new QWidget(scroll);
    m_lines = new QVBoxLayout(list);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    // The trailing stretch keeps the rows packed at the top, and refresh() always leaves it as the
    // last item.
    m_lines->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    watch();
}

QStringList BigFilePanel::shownLines() const
{
    QStringList lines;
    for (const BigFile& file : m_shown)
        lines << file.size + QLatin1Char(' ') + file.path;
    return lines;
}

void BigFilePanel::refresh(const std::optional<TermInfo>& info)
{
    // A missing entry and an entry without bigFiles both give an empty list, which clears the
    // rows.
    const QList<BigFile> files = info ? info->bigFiles.value_or(QList<BigFile>{}) : QList<BigFile>{};
    // Every monitor step publishes; rebuilding unchanged lines would drop the user's selection.
    if (m_drawn && files == m_shown)
        return;
    // m_drawn makes the first call draw even when its list equals the empty m_shown.
    m_drawn = true;
    m_shown = files;
    // Deletes each row widget but stops at the final stretch. With two rows drawn, the count goes
    // 3, 2, 1.
    while (m_lines->count() > 1)
        delete m_lines->takeAt(0)->widget();
    // Inserting at index i puts each row before the stretch, in the files' order.
    for (qsizetype i = 0; i < files.size(); ++i)
        m_lines->insertWidget(int(i), fileLine(files.at(i), m_lines->parentWidget()));
}
