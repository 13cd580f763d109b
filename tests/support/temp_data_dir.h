#pragma once

#include <QString>
#include <QTemporaryDir>

// Points OSTREL_DATA_DIR at a fresh temporary folder for the fixture's lifetime, so a test never touches
// the user's real profile.
class TempDataDir
{
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};
