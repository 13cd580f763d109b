#pragma once

#include <QColor>
#include <QWidget>

class HostStorage;
class QLineEdit;

// The panel that adds a group: a name and one of the palette's colours (blue at first). A refused name leaves
// the panel open for another try; after a successful add it closes the topmost overlay 2 seconds later.
class AddGroupWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddGroupWidget)

public:
    AddGroupWidget(HostStorage& storage, const QColor& background, QWidget* parent = nullptr);

    QColor chosenColor() const { return m_color; }

private:
    void addGroup();

    HostStorage& m_storage;
    QColor m_color;
    QLineEdit* m_name;
};
