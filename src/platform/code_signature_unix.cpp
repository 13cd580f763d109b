#include "platform/installer_signature.h"

// Outside Windows there is no system-wide code signing to consult: the minisign signature is the check.
std::optional<QString> platformCodeSignatureProblem(const QString&)
{
    return std::nullopt;
}
