#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTranslator;

// The UI translation. Texts are written in Chinese and looked up by that text in lib/i18n/<locale>.json
// beside the program (a flat map source text -> translation); a text the file lacks is shown as written.
// The locale can be switched at run time; everything bound through bind() follows at once, and so do Qt's own
// texts (standard dialog buttons, the colour dialog), from Qt's translations for the locale.
class I18n final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(I18n)

public:
    static I18n& instance();

    // In the order of preference when nothing matches: the first is the fallback.
    static QStringList supportedLocales();
    // The supported locale that matches by language and country, else by language alone, else the first.
    static QString matchLocale(const QLocale& system);

    QString locale() const { return m_locale; }
    // Loads the locale's file; an unsupported tag falls back to the first supported locale.
    void setLocale(const QString& tag);

    QString tr(const QString& source) const;

    // Calls apply with the translation now and again after every switch, for as long as context lives.
    void bind(QObject* context, const QString& source, const std::function<void(const QString&)>& apply);

Q_SIGNALS:
    void localeChanged(const QString& tag);

private:
    I18n();
    ~I18n() override;
    // Puts Qt's own translation for tag in place of the one installed before (none for English, Qt's own).
    void loadQtTranslation(const QString& tag);

    QString m_locale;
    QHash<QString, QString> m_texts;
    std::unique_ptr<QTranslator> m_qtTranslator;
};

// Shorthand for I18n::instance().tr(source).
QString i18n(const QString& source);
