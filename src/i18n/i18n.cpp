/*
 * Implements the I18n singleton: it picks a supported locale, loads that locale's flat JSON map of
 * source text to translation, swaps in Qt's own translator and re-applies bound texts. setLocale
 * reads the file, stores the locale, replaces the Qt translator and then emits localeChanged,
 * which every bind() connection answers by calling its apply again with tr(). A failed read leaves
 * an empty map, so tr() shows every text as written.
 */
#include "i18n/i18n.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Translation files are a few hundred lines; anything far larger is not one of ours.
constexpr qint64 maxFileSize = 4 * 1024 * 1024;

QHash<QString, QString> readTranslations(const QString& tag)
{
    const QString path = assetFile(QStringLiteral("lib/i18n/") + tag + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Translation file missing:" << path;
        return {};
    }
    if (file.size() > maxFileSize) {
        qWarning().noquote() << "Translation file too large, ignored:" << path;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error leaves a null document, which is not an object, so this one check covers both
    // a broken file and one whose top level is an array.
    if (!document.isObject()) {
        qWarning().noquote() << "Translation file unreadable:" << path << error.errorString();
        return {};
    }
    QHash<QString, QString> texts;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Members that are not strings are skipped, so those texts stay untranslated.
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

} // namespace

I18n::I18n() = default;

I18n::~I18n() = default;

I18n& I18n::instance()
{
    static I18n translation;
    return translation;
}

QStringList I18n::supportedLocales()
{
    return {QStringLiteral("en_US"), QStringLiteral("zh_CN")};
}

QString I18n::matchLocale(const QLocale& system)
{
    const QStringList supported = supportedLocales();
    // Exact language-and-territory matches are tried first, then language alone; a system locale
    // of en_GB finds no exact match and takes en_US on the second pass.
    for (const QString& tag : supported) {
        const QLocale candidate(tag);
        if (candidate.language() == system.language() && candidate.territory() == system.territory())
            return tag;
    }
    for (const QString& tag : supported) {
        if (QLocale(tag).language() == system.language())
            return tag;
    }
    return supported.first();
}

void I18n::setLocale(const QString& tag)
{
    const QString chosen = supportedLocales().contains(tag) ? tag : supportedLocales().first();
    // Asking again for the current locale does nothing: no file is reread and no signal is sent.
    if (chosen == m_locale)
        return;
    m_texts = readTranslations(chosen);
    m_locale = chosen;
    loadQtTranslation(chosen);
    Q_EMIT localeChanged(chosen);
}

void I18n::loadQtTranslation(const QString& tag)
{
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    // Without a QCoreApplication instance no translator can be installed, so only the previous one
    // is removed.
    if (tag == supportedLocales().first() || !QCoreApplication::instance())
        return; // Qt's texts are written in English
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // On a failed load the unique_ptr deletes the new translator, leaving no Qt translation
    // installed.
    if (!translator->load(QStringLiteral("qtbase_") + tag, folder)) {
        qWarning().noquote() << "Qt's own translation for" << tag << "is missing in" << folder;
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
}

QString I18n::tr(const QString& source) const
{
    return m_texts.value(source, source);
}

void I18n::bind(QObject* context, const QString& source, const std::function<void(const QString&)>& apply)
{
    apply(tr(source));
    // The connection ends when context is destroyed; source and apply are captured by value, so
    // the caller's copies need not outlive this call.
    connect(this, &I18n::localeChanged, context, [this, source, apply] { apply(tr(source)); });
}

QString i18n(const QString& source)
{
    return I18n::instance().tr(source);
}
