#pragma once

#include "model/command.h"

#include <QWidget>

// One saved command in the side panel's list: its name over its statement (dim, at most two lines, cut with an
// ellipsis). Highlighted while it is the list's hover row.
class CommandRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandRow)

public:
    static constexpr int NameSize = 14;
    static constexpr int StatementSize = 12;

    explicit CommandRow(CommandPtr command, QWidget* parent = nullptr);

    const CommandPtr& command() const { return m_command; }
    void setHovered(bool hovered);
    // The statement as drawn: at most two lines of the given width, the second cut with an ellipsis.
    QStringList statementLines(int width) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void hoverChanged(bool entered);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect textRect() const;

    CommandPtr m_command;
    QFont m_nameFont;
    QFont m_statementFont;
    bool m_hovered = false;
};
