/*
 * Points OSTREL_DATA_DIR at the temporary folder while alive, then restores the earlier value or
 * unsets it.
 */
#include "temp_data_dir.h"

TempDataDir::TempDataDir() : m_previous(qgetenv("OSTREL_DATA_DIR"))
{
    qputenv("OSTREL_DATA_DIR", m_dir.path().toUtf8());
}

TempDataDir::~TempDataDir()
{
    if (m_previous.isEmpty())
        qunsetenv("OSTREL_DATA_DIR");
    else
        qputenv("OSTREL_DATA_DIR", m_previous);
}
