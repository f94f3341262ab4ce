/*
 * Small factories that create a control, name it and bind it to a data source and field, so
 * callers get it ready for use. The signing-day picker and the list column build on the general
 * picker and on a grid made beforehand. The helpers at the end read dataset state and turn field
 * values into whole days, with NullDate as the one mark for "no day".
 */
#include "contracts/vertragscontrols.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "platform/dataset.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"

TDBEdit* VertragDBEdit(QWidget* Parent, const char* Name, TDataSource* Source, const QString& Field)
{
    auto* e = new TDBEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetDataSource(Source);
    e->SetDataField(Field);
    return e;
}

TDBLookupComboBox* VertragLookupBox(QWidget* Parent, const char* Name, TDataSource* List,
                                    const QString& KeyField, const QString& ListField, TDataSource* Data,
                                    const QString& DataField)
{
    auto* box = new TDBLookupComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    // Two sources meet here: List supplies the choices, and the KeyField value of the chosen row
    // goes into DataField of Data.
    box->SetListSource(List);
    box->SetKeyField(KeyField);
    box->SetListField(ListField);
    box->SetDataSource(Data);
    box->SetDataField(DataField);
    return box;
}

TOstraDevDbDateTimePicker* VertragDatePicker(QWidget* Parent, const char* Name, TDataSource* Source,
                                             const QString& Field, const QString& Format)
{
    auto* p = new TOstraDevDbDateTimePicker(Parent);
    p->setObjectName(QString::fromLatin1(Name));
    p->SetFormat(Format);
    p->SetDataSource(Source);
    p->SetDataField(Field);
    return p;
}

TOstraDevDbDateTimePicker* VertragsabschlussPicker(QWidget* Parent, TDataSource* Source)
{
    // Uses the default day format declared in the header.
    TOstraDevDbDateTimePicker* p = VertragDatePicker(Parent, "DBDateTimePicker_Vertragsabschluss", Source,
                                                     QStringLiteral("Vertragsabschluss"));
    p->NullAllowed = false;
    p->NullNotAllowedMsg = VertragsabschlussLeerText();
    return p;
}

QString VertragsabschlussLeerText()
{
    return QStringLiteral("Der Tag des Vertragsabschlusses darf nicht leer sein.");
}

TOstraDevDbGrid* VertragListGrid(QWidget* Parent, const char* Name, TDataSource* Source)
{
    auto* g = new TOstraDevDbGrid(Parent);
    g->setObjectName(QString::fromLatin1(Name));
    // Adds row selection to the options the grid already has instead of replacing them.
    g->SetOptions(g->Options() | dgRowSelect);
    g->SetReadOnly(true);
    g->SetDataSource(Source);
    return g;
}

TOstraDevColumn* VertragListColumn(TOstraDevDbGrid* Grid, const QString& Field, const QString& Title,
                                   int Width)
{
    TOstraDevColumn* c = Grid->Columns().Add(Field, Title, Width);
    c->SetReadOnly(true);
    return c;
}

bool IsEditing(const TDataSet& DataSet)
{
    // Any other state, such as browsing, gives false.
    return DataSet.State() == dsEdit || DataSet.State() == dsInsert;
}

bool IsDaySet(TDateTime D)
{
    // Both tests are needed: NaN compares unequal to 0, so the second alone would accept it.
    return !IsNullDate(D) && D != 0;
}

TDateTime FieldDay(const TField* Field)
{
    // A missing field is treated like a NULL one, so callers need not check the pointer first.
    if (!Field || Field->IsNull())
        return NullDate;
    const TDateTime d = Field->AsDateTime();
    // DateOf drops the time of day, so two stamps from the same day compare equal.
    return IsDaySet(d) ? DateOf(d) : NullDate;
}
