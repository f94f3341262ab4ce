#pragma once

#include "contracts/vertragsrechnungen.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class TOstraDevDbDateTimePicker;
class TFORM_DLG_VERTRAG_RECHNUNG_DTA;

// "Verträge abrechnen": the stored invoices of one provider's contracts and, on demand, the
// invoices due up to a billing date; selected direct debits become SEPA or DTAUS files, and a
// row's status is changed in its own dialog.
class TFRAME_VERTRAEGE_RECHNUNGEN : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_VERTRAEGE_RECHNUNGEN(QWidget* parent = nullptr);
    ~TFRAME_VERTRAEGE_RECHNUNGEN() override;

    void AfterConstruction() override;
    void ExtRefreshExecute() override;
    void ExtSelectAllExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    bool CanPrint() override;
    bool CanRunReport(TReport& Report) override;

    void Action_RefreshVertraegeRechnungenExecute();
    void ActionRefreshFilterExecute();
    void Action_ToggleSelectionExecute();
    void Action_KundeAnzeigenExecute();
    void Action_Rechnung_EditExecute();
    void Action_ExportSEPAExecute();
    void Action_ExportDTAExecute();
    void LoadDienstleisterKonten();

    // The billing date without its time.
    TDateTime GetAbrechnungsDatum() const;
    // The boxes and fields above the list.
    TRechnungsAnzeige Anzeige() const;
    // The detail lines "Abrechnung", "Vertrag", "Kunde", "Dienstleister" of the current row;
    // empty without one.
    QStringList DetailTexte() const;
    // The ticked provider account when exactly one of the three is ticked, else empty.
    QString GewaehltesKonto() const;

    TMemTable ADOQuery_Vertraege_Rechnungen;
    // The invoices of the list to print: its stored rows (due rows have no invoice yet), with the
    // invoice's date and, for a direct debit, what the debtor is told before it is collected.
    TMemTable Rechnungsdruck;
    TDataSource DataSource_Vertraege_Rechnungen;
    TADOQuery ADOQuery_Dienstleister;

    QComboBox* ComboBox_Dienstleister = nullptr;
    QGroupBox* GroupBox_Dienstleister = nullptr;
    QCheckBox* CheckBox_Konto[3] = {nullptr, nullptr, nullptr};
    QCheckBox* CheckBox_AndereKonten = nullptr;
    QCheckBox* CheckBox_Faellig = nullptr;
    QCheckBox* CheckBox_Gefordert = nullptr;
    QCheckBox* CheckBox_Gemahnt = nullptr;
    QCheckBox* CheckBox_Bezahlt = nullptr;
    QCheckBox* CheckBox_Barzahlung = nullptr;
    QCheckBox* CheckBox_Lastschrift = nullptr;
    QCheckBox* CheckBox_PerRechnung = nullptr;
    QCheckBox* CheckBox_Kartenzahlung = nullptr;
    QComboBox* ComboBox_Zahltag = nullptr;
    TOstraDevDbDateTimePicker* DateTimePicker_Buchungsdatum = nullptr;
    QLabel* Label_Vertrag = nullptr;
    QLabel* Label_Dienstleister = nullptr;
    QLabel* Label_Kunde = nullptr;
    QLabel* Label_Abrechnung = nullptr;
    QLabel* Label_Summe = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* Action_RefreshVertraegeRechnungen = nullptr;
    QAction* Action_ToggleSelection = nullptr;
    QAction* Action_KundeAnzeigen = nullptr;
    QAction* Action_Rechnung_Edit = nullptr;
    QAction* Action_ExportSEPA = nullptr;
    QAction* Action_ExportDTA = nullptr;

    // Rows with FSEL 1.
    int SelectionCount = 0;
    int LookupMonthDays = 31;
    // SEPA documents written while the frame is open.
    int SepaFileCount = 0;
    QString DL_BKID[3];

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildZahltage();
    void applyFilter();
    void updateExportState();
    void refreshDetails();
    QString dienstleisterName() const;
    QList<TRechnungsZeile> sichtbareZeilen();
    void fillRechnungsdruck();
    // Runs one export through the dialog; Sepa picks the files.
    void exportieren(bool Sepa);
    // Writes a status change; a row changed elsewhere meanwhile is said and the list reloaded.
    void speichere(const TRechnungsAenderung& Aenderung);

    bool m_loading = false;
};
