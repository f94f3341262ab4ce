#pragma once

#include "platform/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TADOQuery;

// Field conversions.
// Cents of an integer field as euros; raises "kein gültiges Integerfeld" for any other field.
double FieldCentToEuro(const TField* Field);
// The date of a non-null date, time or date-time field, else "k.A.".
QString DateFieldToStrKA(const TField* Field);
TDateTime FieldAsDateTimeOrNaN(const TField* Field);
int FieldAsIntegerOr0(const TField* Field);

// A 0/1 check field over the rows of a grid and an integer mask with one bit per row (the row's
// position, or its "lfdNr"); at most 32 rows, beyond that "Zu viele Gridzeilen in ..." is raised.
// The current row is kept.
bool GridRowsToBitmask(TField* CheckField, TField* MaskField);
bool BitmaskToGridRows(TField* CheckField, TField* MaskField);

// The dataset is editing or inserting a row.
bool DataSetEditing(const TDataSet& DataSet);
// For a dataset being edited: whether any data field differs from its stored value. Without a
// difference the edit is cancelled.
bool DataSetHasChanges(TDataSet* DataSet);
// Turns 0 into 1 and 1 into 0 in every record; the current record is kept.
void InvertCheckField(TDataSet* DataSet, TField* Field);
// Lists the display names of the named fields that are empty; false (after telling the user)
// when any is.
bool CheckRequiredFields(TDataSet* DataSet, const QStringList& FieldNames);
bool LocateByFields(TDataSet* DataSet, const QStringList& FieldNames, const QVariantList& Values,
                    TLocateOptions Options = {});
bool ReopenQuery(TADOQuery* Query);
// Closes the query and gives it the statement's lines.
void SetQueryLines(TADOQuery& Query, const QStringList& Lines);
// Calculated fields of a customer list row: AnredeBrief, Nachname and Vorname from "Kunde"
// ("Nachname, Vorname") and Standort_ID. False on any failure.
bool FillAnredeFromKunde(TDataSet* DataSet, int StandortID);
