#pragma once

// Data-aware controls and field helpers the contract screens build their pages from.

#include "platform/datetime.h"

#include <QString>

class QWidget;
class TDataSet;
class TDataSource;
class TDBEdit;
class TDBLookupComboBox;
class TField;
class TOstraDevColumn;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

TDBEdit* VertragDBEdit(QWidget* Parent, const char* Name, TDataSource* Source, const QString& Field);
TDBLookupComboBox* VertragLookupBox(QWidget* Parent, const char* Name, TDataSource* List,
                                    const QString& KeyField, const QString& ListField, TDataSource* Data,
                                    const QString& DataField);
TOstraDevDbDateTimePicker* VertragDatePicker(QWidget* Parent, const char* Name, TDataSource* Source,
                                             const QString& Field,
                                             const QString& Format = QStringLiteral("dd.MM.yyyy"));
// The signing day ("Vertragsabschluss") of the new-contract dialog and of the contract page: a
// contract always has one, so emptying it is refused on both with VertragsabschlussLeerText.
TOstraDevDbDateTimePicker* VertragsabschlussPicker(QWidget* Parent, TDataSource* Source);
QString VertragsabschlussLeerText();
// A read-only list that selects whole rows, and its read-only columns.
TOstraDevDbGrid* VertragListGrid(QWidget* Parent, const char* Name, TDataSource* Source);
TOstraDevColumn* VertragListColumn(TOstraDevDbGrid* Grid, const QString& Field, const QString& Title,
                                   int Width);

// Whether a dataset is being edited or inserted into.
bool IsEditing(const TDataSet& DataSet);
// A date that names a day: neither NaN nor day 0.
bool IsDaySet(TDateTime D);
// The field's value as a whole day; NaN for NULL or no day.
TDateTime FieldDay(const TField* Field);
