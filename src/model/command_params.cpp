/*
 * Finds parameter marks of the form {[$name]} in command text with one lazy regular expression. It
 * fills them by plain text replacement and serialises them as a JSON array for the debug console.
 */
#include "model/command_params.h"

#include "model/record_json.h"

#include <QRegularExpression>

namespace {

// "." of the mark's name stops at every kind of line break, not only at "\n".
const QRegularExpression& markPattern()
{
    // The lazy *? makes a mark end at the first "]}", so {[$a]}{[$b]} gives two marks rather than
    // one spanning both.
    static const QRegularExpression pattern(QStringLiteral("\\{\\[\\$([^\\n\\r\\x{2028}\\x{2029}]*?)\\]\\}"));
    return pattern;
}

} // namespace

nlohmann::ordered_json SpecialParam::toJson() const
{
    nlohmann::ordered_json index;
    index["start"] = start;
    index["end"] = end;
    nlohmann::ordered_json json;
    json["index"] = index;
    json["content"] = jsonText(content);
    json["paramName"] = jsonText(paramName);
    return json;
}

QList<SpecialParam> extractSpecialParams(const QString& text)
{
    QList<SpecialParam> params;
    QRegularExpressionMatchIterator matches = markPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // capturedStart and capturedEnd are narrowed to int; captured(0) is the whole mark and
        // captured(1) its name.
        params.append({int(match.capturedStart()), int(match.capturedEnd()), match.captured(0), match.captured(1)});
    }
    return params;
}

QString fillSpecialParams(const QString& statement, const QList<SpecialParam>& params, const QStringList& values)
{
    QString text = statement;
    for (qsizetype i = 0; i < params.size(); ++i)
        text.replace(params[i].content, values.value(i));
    return text;
}

QString specialParamsText(const QList<SpecialParam>& params)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SpecialParam& param : params)
        list.push_back(param.toJson());
    return QString::fromStdString(list.dump());
}
