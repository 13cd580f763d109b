#pragma once

#include <QObject>

// One process-wide notice that every connection may have lost its link without a sound: the machine woke from
// sleep or its network changed. Connections probe their server at once when they hear it, instead of waiting for
// their keepalive's next turn. Lives on the thread that first asks for it, the UI thread.
class LinkChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkChanges)

public:
    static LinkChanges& instance();

Q_SIGNALS:
    void changed();

private:
    LinkChanges();
};
