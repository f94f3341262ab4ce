#pragma once

#include "platform/datetime.h"

#include <QString>
#include <QStringList>

// The statements of the contract list ("Übersicht Verträge"): one per selection, each with its
// selection-dependent value flx.

enum TVertraegeSelektion
{
    vsAbschluss,    // unfinished contracts signed in the range; flx: who recorded them
    vsAlle,         // every unfinished contract
    vsBeendet,      // finished contracts whose end stamp lies in the range; flx: that day
    vsLeistungen,   // unfinished contracts with a service valid in the range; flx: the services
    vsModelle,      // unfinished contracts signed in the range; flx: the model
    vsOffenePosten, // contracts with demanded or reminded invoices; flx: their sum in cents
    vsZeitraum,     // unfinished contracts valid over the whole range
    vsAnzahl
};

// What the list shows for a selection.
struct TVertraegeSelektionInfo
{
    QString Name;         // the entry of the selection list
    QString Spalte;       // caption of the selection column
    QString FlexLabel;    // label of the text filter on flx; empty: no filter
    QString DatumHinweis; // hint of the date range
    int Ausrichtung = 0;  // of the selection column: 0 left, 1 centred, 2 right
    bool SpalteSichtbar = true;
    bool MitZeitraum = true; // the date range applies
};
const TVertraegeSelektionInfo& VertraegeSelektion(int Selektion);
QStringList VertraegeSelektionNamen();

struct TVertraegeFilter
{
    int Selektion = vsAbschluss;
    // The chosen location; 0 for all the user's locations.
    int StandortID = 0;
    bool Supervisor = false;
    // The user's locations (ids as text).
    QStringList Standorte;
    TDateTime Von = NullDate;
    TDateTime Bis = NullDate;
    // The text filter on flx (ignored for a selection without it) and the customer-name search.
    QString Flex;
    QString Suche;
};

// The list statement, wrapped as "SELECT * FROM(" ... ") tt".
QString VertraegeSQL(const TVertraegeFilter& Filter);

// The condition on Column for the user's locations: "1" for a supervisor, "Column=id" for one,
// "Column IN(ids)" for several, "0" for none.
QString BenutzerStandorteSQL(bool Supervisor, const QStringList& Standorte, const QString& Column);

// The locations the user may see, sorted by short name.
QString VertraegeStandorteSQL(bool Supervisor, const QStringList& Standorte);
