#pragma once

#include "contracts/vertragsrechnungen.h"
#include "platform/dialogs.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// "Abrechnung bearbeiten": the new status and payment kind of one invoice row, or its
// cancellation.
class TFORM_DLG_VERTRAG_RECHNUNG_EDIT : public QDialog
{
public:
    explicit TFORM_DLG_VERTRAG_RECHNUNG_EDIT(QWidget* parent = nullptr);

    // Fills the detail lines, the payment kinds the row allows (its own preselected) and the
    // cancel button for the row as the list shows it on the billing date.
    void Init(const TRechnungsZeile& Zeile, const QStringList& Texte, TDateTime Abrechnungsdatum);
    TModalResult ShowModal() { return exec(); }
    // The chosen payment kind, 0 when none is chosen.
    int ZahlungsArt() const;

    void ButtonStorniertClick();

    // 2 Gefordert, 3 Gemahnt, 4 Bezahlt, 5 cancel the invoice; 0 while none is chosen.
    int NewStatus = 0;

    QLabel* Label_Abrechnung = nullptr;
    QLabel* Label_Vertrag = nullptr;
    QLabel* Label_Kunde = nullptr;
    QLabel* Label_Dienstleister = nullptr;
    QGroupBox* GroupBox_Status = nullptr;
    QComboBox* ComboBox_ZahlungsArt = nullptr;
    QPushButton* Button_Gefordert = nullptr;
    QPushButton* Button_Gemahnt = nullptr;
    QPushButton* Button_Bezahlt = nullptr;
    QPushButton* Button_Abbrechen = nullptr;
    QPushButton* Button_Storniert = nullptr;
};
