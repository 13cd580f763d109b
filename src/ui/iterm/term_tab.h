#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

// The side panel's tab switch: three equal chips "文件", "AI", "命令". The chip of the shown tab has a dark
// rounded background and light text. A click reports the chip's index; the owner decides what is shown and
// calls setIndex.
class TermTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermTab)

public:
    using Tap = std::function<void(int index)>;

    TermTab(QString sessionKey, Tap onTap, QWidget* parent = nullptr);

    QString sessionKey() const { return m_sessionKey; }
    int index() const { return m_index; }
    void setIndex(int index);
    const QList<QPushButton*>& chips() const { return m_chips; }

private:
    QString m_sessionKey;
    Tap m_onTap;
    int m_index = 0;
    QList<QPushButton*> m_chips;
};
