/*
 * Lays out the About panel as one column: title, two translated paragraphs, an email row and a
 * website row with icons, then a stretch that pushes the version text to the bottom. The email
 * label and the link are kept as members so callers can reach them.
 */
#include "ui/setting/about.h"

#include "i18n/i18n.h"
#include "platform/product_info.h"
#include "ui/base/panel_colors.h"
#include "ui/setting/setting_texts.h"
#include "ui/widgets/link_text.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A row of an icon and, 8 to its right, what it stands for.
QHBoxLayout* iconRow(const QString& icon, QWidget* shown, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The icon comes first. The trailing stretch keeps icon and text at the left instead of
    // spreading them across the width.
    row->addWidget(materialIconLabel(icon, 18, Qt::lightGray, parent));
    row->addWidget(shown);
    row->addStretch(1);
    return row;
}

} // namespace

About::About(QWidget* parent) : QWidget(parent)
{
    setPanelBackground(this, panelColor().value());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    // Zero spacing means only the explicit addSpacing gaps separate the items.
    column->setSpacing(0);

    column->addWidget(translatedText(QStringLiteral("关于Ostrel"), 16, Qt::white, this));
    column->addSpacing(20);
    column->addWidget(
        translatedText(QStringLiteral("我们致力于打造一款原生轻量级、高性能、高便捷性的Shell工具，我们将引入AI、"
                                      "云同步、命令市场等一系列功能来提升与服务器交互中的效率，我们将保持"
                                      "高速的迭代，感谢您的使用！"),
                       14, Qt::lightGray, this));
    column->addSpacing(10);
    column->addWidget(translatedText(QStringLiteral("有任何建议或者意见，可随时向我们发送邮件，我们将在24小时内响应"),
                                     14, Qt::lightGray, this));
    column->addSpacing(10);
    // The address is plain, untranslated text, and selectable so it can be copied.
    m_email = plainText(supportEmail(), 16, QColor::fromRgb(0x90CAF9), this);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addLayout(iconRow(QStringLiteral("email"), m_email, this));
    column->addSpacing(10);
    // The site string is both the visible text and the link target.
    m_web = new LinkText(webSite(), webSite(), this);
    column->addLayout(iconRow(QStringLiteral("language"), m_web, this));
    // Takes all spare height, holding the version line at the bottom.
    column->addStretch(1);
    column->addWidget(plainText(versionText(), 14, Qt::lightGray, this));
}
