#pragma once

#include <QString>
#include <optional>

// One information cell: a figure (absent until known) above its caption.
struct PanInfoModel
{
    std::optional<QString> value;
    QString label;
};
