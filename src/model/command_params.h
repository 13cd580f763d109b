#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// One parameter mark found in a command text: {[$name]}, within one line. start and end are the positions of its
// first character and of the character after its last one, in UTF-16 units.
struct SpecialParam
{
    int start = 0;
    int end = 0;
    QString content;   // the whole mark, such as {[$host]}
    QString paramName; // what stands between "{[$" and "]}", possibly empty

    // {"index": {"start", "end"}, "content", "paramName"}, in that order.
    nlohmann::ordered_json toJson() const;
    bool operator==(const SpecialParam&) const = default;
};

// Every mark of text in order of position. A mark ends at the first "]}" after its "{[$"; marks never overlap and
// never span a line break.
QList<SpecialParam> extractSpecialParams(const QString& text);

// statement with every occurrence of each mark's content replaced by the value at the same position, marks taken in
// order (so of two equal marks the first one's value wins). A missing value counts as empty.
QString fillSpecialParams(const QString& statement, const QList<SpecialParam>& params, const QStringList& values);

// The records as a JSON array text, for the debug console.
QString specialParamsText(const QList<SpecialParam>& params);
