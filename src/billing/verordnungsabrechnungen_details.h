#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QTableWidget;
class TDataSet;

// One line of the billing details: the visits of a prescription at one catalogue price.
struct TARDetail
{
    QString Rezept_ID;
    int StandortID = 0;
    QString Kunden_ID;
    QString Kunde;
    QString Standort;
    QString Ausstellungsdatum; // dd.mm.yyyy
    qint64 TN = 0;
    int WertInCent = 0;
    QString AR;
    bool Repeated = false; // not the first line of its prescription
    double GRW() const { return TN * WertInCent / 100.0; }
};

// What the next billing run bills for the ticked prescriptions of the worklist.
class TForm_DLG_VO_Abrechnungsdetails : public QDialog
{
public:
    explicit TForm_DLG_VO_Abrechnungsdetails(QWidget* parent = nullptr);

    // Loads the rows of SourceDS whose SEL is 1; false when none is ticked.
    bool Load_ARDetails(TDataSet& SourceDS);

    QList<TARDetail> Details;
    double SumGRW = 0;

    QTableWidget* Grid_ARDetails = nullptr;
    QLabel* Label_Summe = nullptr;
};
