/*
 * Builds the login page as one vertical column, centred between two equal stretches: logo, title,
 * the name and password fields, the login button and the sign-up link. Every visible text goes
 * through an I18n binding, so the page follows a change of language without being rebuilt. A click
 * on the button hands the fields' current text to UserLogic::login, and the page does nothing more
 * with the answer. The background is painted in the panel colour and is repainted whenever that
 * colour changes.
 */
#include "ui/user/login.h"

#include "i18n/i18n.h"
#include "platform/app_paths.h"
#include "ui/base/panel_colors.h"
#include "ui/user/user_logic.h"
#include "ui/widgets/link_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int fieldWidth = 330;
constexpr int fieldHeight = 40;
constexpr int logoSize = 70;

QString logoPath()
{
    return assetFile(QStringLiteral("static/img/logo_tran.png"));
}

} // namespace

Login::Login(UserLogic& logic, QWidget* parent) : QWidget(parent)
{
    // paintEvent reads the panel colour on every paint, so a plain repaint is enough to follow a
    // change; qOverload<> picks the argument-less update() from its overloads.
    connect(&panelColor(), &PanelColor::changed, this, qOverload<>(&QWidget::update));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(0);
    // Matched by the stretch after the link: both have factor 1, so they share the spare height
    // equally and the block stays vertically centred.
    column->addStretch(1);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setFixedSize(logoSize, logoSize);
    // Scaled once, here, to fit 70 × 70 with its proportions kept, so a non-square image comes out
    // smaller along one side inside the fixed label.
    logo->setPixmap(QPixmap(logoPath()).scaled(logoSize, logoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    column->addWidget(logo, 0, Qt::AlignHCenter);

    // The product's name stays as written.
    auto* title = new QLabel(QStringLiteral("欢迎使用Ostrel"), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: bold;"));
    column->addWidget(title, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    m_name = addField(QStringLiteral("用户名/邮箱"));
    column->addWidget(m_name, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_password = addField(QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    column->addWidget(m_password, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    m_login = new QPushButton(this);
    m_login->setFixedSize(fieldWidth, fieldHeight);
    m_login->setCursor(Qt::PointingHandCursor);
    // The button is created without text; the binding sets it.
    I18n::instance().bind(m_login, QStringLiteral("登录"), [this](const QString& text) { m_login->setText(text); });
    // The fields are read when the button is clicked, not here. logic is captured by reference, so
    // it must outlive this page.
    connect(m_login, &QPushButton::clicked, this, [this, &logic] { logic.login(m_name->text(), m_password->text()); });
    column->addWidget(m_login, 0, Qt::AlignHCenter);

    column->addSpacing(20);
    m_register = new LinkText(QString(), logic.registerUrl(), this);
    I18n::instance().bind(m_register, QStringLiteral("没有账号? 去注册"),
                          [this](const QString& text) { m_register->setText(text); });
    column->addWidget(m_register, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Makes one input of the page's shared size and look, parented to the page; the caller places it
// in the column and adjusts it further, as with the password's echo mode.
QLineEdit* Login::addField(const QString& hint)
{
    auto* field = new QLineEdit(this);
    field->setFixedSize(fieldWidth, fieldHeight);
    // "•" for each hidden character; grey text and hint on a faint white box without a border.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 20); border: none;"
                                        " border-radius: 10px; padding: 0 12px; color: grey; font-size: 14px;"
                                        " lineedit-password-character: 8226; }"));
    // The hint's grey is set on the palette's PlaceholderText role rather than through the style
    // sheet above.
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, Qt::gray);
    field->setPalette(palette);
    I18n::instance().bind(field, hint, [field](const QString& text) { field->setPlaceholderText(text); });
    return field;
}

void Login::paintEvent(QPaintEvent*)
{
    // Fills the whole widget on every paint, using the panel colour as it is at that moment.
    QPainter(this).fillRect(rect(), panelColor().value());
}
