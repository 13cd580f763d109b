#pragma once

#include <QObject>
#include <QString>

// The content of one text field, shared by the field on screen and the code that reads or resets it.
class TextController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextController)

public:
    explicit TextController(QString text = {}, QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
};
