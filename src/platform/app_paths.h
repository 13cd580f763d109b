#pragma once

#include <QString>

// The folder that holds the user's data (store, known hosts, key file). OSTREL_DATA_DIR overrides the
// platform's app-data folder so tests and users can keep separate profiles. The folder is created owner-only if
// missing.
QString appDataDir();
