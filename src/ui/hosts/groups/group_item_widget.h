#pragma once

#include "model/group.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class HostStorage;
class QAbstractButton;
class QLabel;

// One entry of the group list: a dot in the group's colour, the name with its host count below, and (for
// editable entries) a delete icon; it darkens under the mouse. A click on the line filters the host list by
// the group and closes the list. On editable entries the dot recolours, a double click on the name renames and
// the icon deletes; the all-hosts entry (not editable) has no uuid, so it offers none of them.
class GroupItemWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupItemWidget)

public:
    using FilterGroup = std::function<void(const QString& uuid)>;

    GroupItemWidget(GroupPtr group, bool editable, HostStorage& storage, FilterGroup filterGroup,
                    QWidget* parent = nullptr);

    const GroupPtr& group() const { return m_group; }
    bool editable() const { return m_editable; }
    // The all-hosts entry shows its stored count; a real group counts its hosts in the store.
    int hostCount() const;

    // Each closes the group list first where the action's dialog takes over.
    void groupNameDialog();
    void showColorDialog();
    void deleteGroup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose();

    GroupPtr m_group;
    bool m_editable;
    HostStorage& m_storage;
    FilterGroup m_filterGroup;
    QLabel* m_name;
    // A click on an editable name waits to see whether it becomes a double click.
    QTimer m_nameClick;
    // The release that ends a double click is not a new click.
    bool m_releaseEndsDoubleClick = false;
    bool m_hovered = false;
};
