/*
 * Embeds the toolkit's colour dialog as a plain widget in an overlay panel, with a label that
 * redescribes the current colour on every change, plus this panel's own cancel and OK buttons.
 * currentColorChanged drives showReadouts, and the constructor calls it once so the label is
 * filled before the first change. Cancel removes the topmost overlay. OK only passes the picker's
 * current colour to the callback and leaves closing to it.
 */
#include "ui/hosts/groups/group_color_dialog.h"

#include "ui/widgets/overlay_service.h"
#include "ui/widgets/panel_parts.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hue in degrees; an achromatic colour has none and reads 0.
int degrees(int hue)
{
    return hue < 0 ? 0 : hue;
}

int percent(int component)
{
    // Scales a 0–255 component to a rounded percentage: 128 gives 128 × 100 / 255 = 50.2, shown as
    // 50.
    return qRound(component * 100.0 / 255.0);
}

QString describe(const QColor& color)
{
    // Saturation, value and lightness all pass through percent, while both hues are already in
    // degrees.
    return QStringLiteral("RGB %1, %2, %3\nHSV %4°, %5%, %6%\nHSL %7°, %8%, %9%")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(degrees(color.hsvHue()))
        .arg(percent(color.hsvSaturation()))
        .arg(percent(color.value()))
        .arg(degrees(color.hslHue()))
        .arg(percent(color.hslSaturation()))
        .arg(percent(color.lightness()));
}

} // namespace

GroupColorDialog::GroupColorDialog(const QColor& initial, std::function<void(const QColor&)> onAccept, QWidget* parent)
    : QWidget(parent), m_picker(new QColorDialog(initial, this)), m_readouts(new QLabel(this))
{
    setPanelBackground(this, Qt::black);
    // The toolkit's dialog, embedded as a plain widget: its own buttons are replaced by ours.
    m_picker->setWindowFlags(Qt::Widget);
    // NoButtons hides the dialog's own OK and Cancel; DontUseNativeDialog keeps it a toolkit
    // widget that can sit inside this panel's layout.
    m_picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_picker->setObjectName(QStringLiteral("colorPicker"));
    m_readouts->setObjectName(QStringLiteral("colorReadouts"));
    m_readouts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(m_picker, &QColorDialog::currentColorChanged, this, &GroupColorDialog::showReadouts);
    showReadouts(m_picker->currentColor());

    auto* cancel = panelButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("colorCancel"));
    connect(cancel, &QPushButton::clicked, this, &OverlayService::removeTopOverlay);
    auto* accept = panelButton(QStringLiteral("确定"), this);
    accept->setObjectName(QStringLiteral("colorAccept"));
    connect(accept, &QPushButton::clicked, this,
            [this, onAccept = std::move(onAccept)] { onAccept(m_picker->currentColor()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(accept);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->addWidget(panelTitle(QStringLiteral("重设分组颜色"), this));
    column->addWidget(m_picker, 1);
    column->addWidget(m_readouts);
    column->addLayout(buttons);
}

QColor GroupColorDialog::currentColor() const
{
    return m_picker->currentColor();
}

void GroupColorDialog::setCurrentColor(const QColor& color)
{
    m_picker->setCurrentColor(color);
}

QString GroupColorDialog::readouts() const
{
    return m_readouts->text();
}

void GroupColorDialog::showReadouts(const QColor& color)
{
    m_readouts->setText(describe(color));
}
