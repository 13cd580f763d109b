#pragma once

#include <QString>

// The path of a file below tests/fixtures, wherever the test runs from and however it was compiled (a compiler
// cache may hand the compiler relative source paths, which QFINDTESTDATA then resolves against the wrong folder).
QString fixturePath(const QString& name);
