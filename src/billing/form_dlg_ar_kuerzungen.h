#pragma once

#include "platform/datetime.h"

#include <QDate>
#include <QDialog>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TConnection;
class TOstraDevDateTimeEdit;

// One billed case of a run with its payment and remark; Geladen* keep the stored values.
struct TKuerzungZeile
{
    bool SEL = false;
    QString Kunde;
    double AR_wert = 0;
    QDate Zahlung_Am;
    std::optional<double> Zahlung_Betrag;
    QString BN;
    QVariant Bemerkung; // null: no remark row
    QString Rezept_ID;
    int Standort_ID = 0;
    QDate AR_Bis;
    QString Stufe;
    QDate GeladenAm;
    std::optional<double> GeladenBetrag;
    QVariant GeladeneBemerkung;
    bool Sichtbar = true;

    double Zahlung_Diff() const { return Zahlung_Betrag ? *Zahlung_Betrag - AR_wert : 0.0; }
};

// Payments and deductions of one billing run (run time stamp, invoice number, provider IK):
// the insurer's payment date, the paid amount and a remark per case, written on "Übernehmen".
class TFORM_Dlg_AR_Kuerzungen : public QDialog
{
public:
    enum Spalte
    {
        colSEL,
        colKunde,
        colBN,
        colAR_wert,
        colZahlung_Am,
        colZahlung_Betrag,
        colZahlung_Diff,
        colBemerkung,
        colCount
    };

    explicit TFORM_Dlg_AR_Kuerzungen(QWidget* parent = nullptr);

    // Needs the receivables right of the logged-in user; without it says so and returns null.
    static std::unique_ptr<TFORM_Dlg_AR_Kuerzungen> Create(QWidget* AOwner, const QString& ARechnungsNummer,
                                                           TDateTime AAR_Datum, const QString& AIK_Nummer);
    // Creates the dialog for the run and shows it modally; mrNone without the right.
    static int Execute(QWidget* AOwner, const QString& ARechnungsNummer, TDateTime AAR_Datum,
                       const QString& AIK_Nummer);

    bool LoadListe();
    // Writes every change in one transaction; false (edits kept, error shown) when a statement
    // fails.
    bool SaveChanges();
    void UpdateCountPanel();
    void UpdateSummen();
    void ToggleAllSelections();
    void ZahlungseingangVerbuchen();
    void BeginIteration();
    void EndIteration();
    static QString RowKeyWhere(TConnection& Connection, const TKuerzungZeile& Row);

    QString RN;
    TDateTime AR_Datum = 0;
    QString IK_Nummer;
    std::vector<TKuerzungZeile> Rows;
    bool Loaded = false;

    QTableWidget* Grid = nullptr;
    QLineEdit* Edit_Suche = nullptr;
    QLineEdit* Edit_Bemerkung = nullptr;
    TOstraDevDateTimeEdit* DateEdit_Zahlung = nullptr;
    QPushButton* Button_Verbuchen = nullptr;
    QPushButton* Button_Uebernehmen = nullptr;
    QPushButton* Button_Verwerfen = nullptr;
    QPushButton* Button_Schliessen = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QLabel* PanelAnzDS = nullptr;
    QLabel* Label_ARSumme = nullptr;
    QLabel* Label_Differenz = nullptr;
    QLabel* Label_Zahlbetrag = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void fillGrid();
    void paintRow(int Row);
    void summen();
    void applyFilter();
    void updateButtons(bool AllEnabled);
    void updateGridEditing();
    void cellChanged(int Row, int Column);
    void currentRowChanged();
    void deleteZahlung();
    bool schliessen();

    bool m_filling = false;
    bool m_iterating = false;
    int m_savedRow = -1;
};
