/*
 * Fills in a record's common sync fields, making a fresh UUID when none is given.
 */
#include "model/sync_record.h"

#include <QUuid>

SyncRecord::SyncRecord(SyncFields fields)
    : uuid(fields.uuid ? std::move(*fields.uuid) : newUuid()), timestamp(fields.timestamp), isSyn(fields.isSyn),
      version(fields.version)
{}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
