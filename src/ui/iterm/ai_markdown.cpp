/*
 * Renders AI answer Markdown to HTML with md4c, then rewrites some tags for QTextDocument. collect
 * appends each output piece that md_html produces to one QByteArray, which is decoded as UTF-8
 * after rendering ends. The rewrites are plain string replaces run after rendering, so they depend
 * on md4c producing these exact tag spellings. They turn code blocks, quotes and Markdown tables
 * into tables that can carry a background, padding or a side bar.
 */
#include "ui/iterm/ai_markdown.h"

#include <QByteArray>
#include <QRegularExpression>

#include <md4c-html.h>

namespace {

void collect(const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    // Called for each piece of output, in order; the pieces are bytes and are decoded only once
    // all of them are joined.
    static_cast<QByteArray*>(userdata)->append(text, qsizetype(size));
}

} // namespace

QString aiMarkdownToHtml(const QString& markdown)
{
    QString text = markdown;
    // The reveal may stop between the two halves of a surrogate pair.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    const QByteArray utf8 = text.toUtf8();
    QByteArray html;
    // MD_FLAG_NOHTML makes raw HTML in the answer come out escaped; the final argument leaves
    // md4c's renderer flags at none.
    md_html(utf8.constData(), MD_SIZE(utf8.size()), collect, &html, MD_DIALECT_GITHUB | MD_FLAG_NOHTML, 0);

    QString result = QString::fromUtf8(html);
    static const QRegularExpression codeStart(QStringLiteral("<pre><code[^>]*>"));
    // Each code block becomes a one-cell table with class code; the [^>]* match also drops any
    // language class on the code tag.
    result.replace(codeStart, QStringLiteral("<table class=\"code\" width=\"100%\" cellpadding=\"8\" cellspacing=\"0\">"
                                             "<tr><td class=\"code\"><pre>"));
    result.replace(QStringLiteral("</code></pre>"), QStringLiteral("</pre></td></tr></table>"));
    result.replace(QStringLiteral("<blockquote>"),
                   QStringLiteral("<table class=\"quote\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                                  "<td class=\"bar\" width=\"5\"></td><td class=\"quote\">"));
    result.replace(QStringLiteral("</blockquote>"), QStringLiteral("</td></tr></table>"));
    // Only bare table tags from Markdown tables match here, because the code and quote tables
    // inserted above already carry attributes.
    result.replace(QStringLiteral("<table>"),
                   QStringLiteral("<table class=\"grid\" cellspacing=\"2\" cellpadding=\"8\">"));
    return result;
}

QString aiMarkdownStyleSheet()
{
    return QStringLiteral("body { color: #E0E0E0; font-size: 14px; }"
                          "p, li { color: #E0E0E0; font-size: 14px; }"
                          "h1 { font-size: 20px; font-weight: bold; color: #64B5F6; }"
                          "h2 { font-size: 18px; font-weight: bold; color: #90CAF9; }"
                          "h3 { font-size: 16px; font-weight: bold; color: #BBDEFB; }"
                          "h4 { font-size: 14px; color: #E0E0E0; }"
                          "h5 { font-size: 12px; color: #E0E0E0; }"
                          "h6 { font-size: 10px; color: #E0E0E0; }"
                          "a { color: #40C4FF; }"
                          "code { font-family: monospace; font-size: 14px; color: #00BCD4; }"
                          "table.code { background-color: #1E1E1E; }"
                          "td.code, pre { color: #E0E0E0; font-family: monospace; font-size: 14px; }"
                          "table.quote { background-color: #2B2B2B; }"
                          "td.bar { background-color: #69F0AE; }"
                          "td.quote { color: #F5F5F5; padding: 16px; }"
                          "em { color: white; font-style: italic; }"
                          "strong { color: white; font-weight: bold; }"
                          "del { text-decoration: line-through; }"
                          "th { color: #A5D6A7; font-weight: 600; background-color: #1E1E1E; }"
                          "td { color: #EEEEEE; }"
                          "table.grid td { background-color: #1E1E1E; }"
                          "hr { border-top: 3px solid grey; }");
}
