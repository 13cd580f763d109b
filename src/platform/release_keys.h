#pragma once

#include <QString>
#include <QStringList>

// Who may sign the installers this build will start; build settings, so the keys can be rotated by a new build.

// The minisign public keys (the base64 line of each .pub file), one or two: while a key is being replaced, a
// build trusts both. CMake cache variable OSTREL_UPDATE_PUBLIC_KEYS; empty means no installer is ever started.
QStringList updatePublicKeys();

// Windows: the subject name (CN) of the Authenticode certificate that must have signed an installer. CMake cache
// variable OSTREL_INSTALLER_PUBLISHER.
QString installerPublisher();
