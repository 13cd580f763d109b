#pragma once

#include <QAbstractButton>

// A centred, blue, bold clickable text that opens its address in the system browser. A failure to open is only
// logged ("Could not launch " + address); the user sees nothing.
class LinkText final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkText)

public:
    LinkText(const QString& text, const QString& address, QWidget* parent = nullptr);

    QString address() const { return m_address; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void launch();

    QString m_address;
};
