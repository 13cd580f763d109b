#pragma once

#include <QString>

// The folder that holds the user's data (store, known hosts, key file). OSTREL_DATA_DIR overrides the
// platform's app-data folder so tests and users can keep separate profiles. The folder is created owner-only if
// missing.
QString appDataDir();

// A file the program ships (translations under "lib/i18n", pictures under "static/img"), given relative to the
// asset folder: the copy beside the program when there is one (a build, a portable copy), else the installed one
// under the system's data folder (/usr/share/ostrel for the Debian package). The result may not exist.
QString assetFile(const QString& relative);
// The installed asset folder this build looks in when nothing is beside the program.
QString installedAssetDir();
