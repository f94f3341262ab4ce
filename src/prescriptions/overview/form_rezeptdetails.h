#pragma once

#include "platform/datasource.h"

#include <QDialog>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class TADOQuery;
class TConnection;
class TOstraDevDbGrid;

// The statement of the visits of a prescription or contract: every visit of the key at the
// location, newest first by date and time.
QStringList RezeptDetailsVisitsSQL(const QString& Rezept_ID, int Standort_ID);

// One prescription or contract of a customer at a glance: its visits newest first, the first
// visit of each calendar week with the week's number, and a footer in the kind's colour with
// validity, issue or signing date and the weekly numbers. Escape closes it.
class TForm_RezeptDetails : public QDialog
{
public:
    explicit TForm_RezeptDetails(QWidget* AOwner = nullptr, TConnection* Connection = nullptr);
    ~TForm_RezeptDetails() override;

    std::unique_ptr<TADOQuery> ADOQueryBV;
    std::unique_ptr<TADOQuery> ADOQueryRez;
    TDataSource DataSourceBV;
    TOstraDevDbGrid* OstraDevDbGrid = nullptr;
    QFrame* PanelFooter = nullptr;
    QLabel* LabelAbschlussAusstellung = nullptr;
    QLabel* DBTextADatum = nullptr;
    QFrame* PanelGueltigAb = nullptr;
    QLabel* DBTextGueltigAb = nullptr;
    QFrame* PanelGueltigBis = nullptr;
    QLabel* DBTextGueltigBis = nullptr;
    QFrame* PanelDPW1 = nullptr;
    QLabel* LabelDPW1 = nullptr;
    QLabel* DBTextDPW1 = nullptr;
    QFrame* PanelDPW2 = nullptr;
    QLabel* LabelDPW2 = nullptr;
    QLabel* DBTextDPW2 = nullptr;

    // Loads the prescription or contract (kinds other than 1, 2, 3 and 5) and shows the window
    // modally; an empty key is refused with a message.
    void LoadDetails(const QString& KundeName, const QString& Rezept_ID, int RezeptArtID, int Standort_ID);
    // The loading part of LoadDetails; false for an empty key (after the message).
    bool PrepareDetails(const QString& KundeName, const QString& Rezept_ID, int RezeptArtID, int Standort_ID);

    void ADOQueryBVAfterOpen();
    void ADOQueryBVCalcFields();
    void ADOQueryRezAfterOpen();
    void ADOQueryRezCalcFields();
    void FormKeyPress(QChar Key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
