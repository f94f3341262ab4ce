#pragma once

#include "components/grid/ostradevdbgriddesigner.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

#include <QDialog>
#include <QStringList>

class TOstraDevDbGrid;

// "Besuchshistorie": every counted visit of one or several customers at a location, newest first,
// with week, weekday, times, room, locker and what was used with the units left after it.
class TForm_Besuchshistorie : public QDialog
{
public:
    TForm_Besuchshistorie(QWidget* AOwner, int Standort_ID, const QStringList& ListCustomer);
    TForm_Besuchshistorie(QWidget* AOwner, int Standort_ID, const QString& SingleCustomer);

    // Loads the visits; false (after the message) when the query failed.
    bool LoadHistorie();

    QString FListCustomer;
    QString FStandort_ID;
    TADOQuery ADOQueryTL;
    TDataSource DataSourceTL;
    TOstraDevDbGrid* OstraDevDbGrid_Historie = nullptr;
    // The program's grid look with the row colours set apart a little more.
    TOstraDevDbGridDesigner Designer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QStringList m_kunden;
    int m_standort = 0;
    bool m_loaded = false;
};

// Even rows darkened, odd rows lightened: each byte of the colour times Factor, clamped.
unsigned ScaleColor(unsigned Color, double Factor);
