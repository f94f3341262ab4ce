#pragma once

#include "customers/record/vertragsaktionen.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

#include <QFrame>

class TOstraDevDbGrid;

// The services of the contract selected in the customer record and the uses left of each in its
// current usage period; a service used up, or one whose period has no description, is drawn red.
class TFrame_Vertrag_Details : public QFrame, public TVertragDetailsView
{
public:
    explicit TFrame_Vertrag_Details(QWidget* parent = nullptr);
    ~TFrame_Vertrag_Details() override;

    QWidget* Widget() override { return this; }
    // Shows the services of the contract, counted on the server's today.
    bool Load_Vertrag_Details(const QString& Vertrag_ID, int Standort_ID) override;
    // Whether the usage of the current row is drawn red.
    bool Erschoepft() const;

    TADOQuery ADOQuery_Leistungen;
    TDataSource DataSource_Leistungen;
    TOstraDevDbGrid* OstraDevDbGrid_Leistungen = nullptr;
};

// "noch 1 von 2 in der Woche", "Flatrate" or "fehlende Intervallangabe" for a service with DPZ
// uses per period of DPZ_Art, Zaehler of them used, whose period words are Beschreibung.
QString VertragDurchfuehrungenText(const QString& DPZ_Art, const QString& Beschreibung, int DPZ, int Zaehler);
// Whether that usage is drawn red: used up (not a flat rate) or without period words.
bool VertragDurchfuehrungenRot(const QString& DPZ_Art, const QString& Beschreibung, int DPZ, int Zaehler);
