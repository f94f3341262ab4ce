#pragma once

#include "contracts/pruefevertraege.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TConnection;
class TDataSet;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;

// "Vertragslaufzeit bearbeiten": term, notice, automatic renewal, pause and status of one
// contract. Stand-alone it reads the contract and its current runtime row and its caller writes
// at once; embedded in the contract page the page fills the row and takes it back.
class TFORM_DLG_VERTRAG_LAUFZEIT : public QDialog
{
public:
    explicit TFORM_DLG_VERTRAG_LAUFZEIT(QWidget* parent = nullptr);
    ~TFORM_DLG_VERTRAG_LAUFZEIT() override;

    // Loads the pause reasons and the row: stand-alone (FStandAlone) the contract with its current
    // runtime row, else one empty row. False when the contract was not found.
    bool InitDialog(const QString& Vertrag_ID, int Standort_ID, TDateTime AbgerechnetBis);
    // Fills the notice and renewal controls, shows the status and takes the row as unchanged.
    void PrepareShow();
    TModalResult ShowModal();

    bool FStandAlone = false;
    // Run on OK once the row is complete, before the dialog closes; false keeps it open with the
    // row as the user left it (a save refused for now, to be confirmed again).
    std::function<bool()> OnSpeichern;
    // Whether the row differs from the one the dialog was shown with.
    bool Changed();
    bool Reaktiviert() const { return FReaktiviert; }
    // The server's day the dialog works with.
    TDateTime Today() const { return m_today; }
    // The row's values (the data set's current values).
    TLaufzeitDaten Daten() const;
    TDateTime FertigDatum() const;
    int LaufzeitID() const;
    // Stand-alone: the stored runtime the dialog was opened with.
    const TGespeicherteLaufzeit& Geladen() const { return m_geladen; }

    // Handlers.
    void Button_ReaktivierenClick();
    void CheckBox_KuendigungClick();
    void CheckBox_VerlaengerungClick();
    // A count or unit of the notice (Kuendigung true) or renewal changed.
    void IntervallChange(bool Kuendigung);
    // Applies the rules to a changed start or end and shows the status; false when a date was
    // refused (it is back at its previous value).
    bool CheckDates();
    void ShowStatus();

    TMemTable ClientDataSet_Laufzeit;
    TDataSource DataSource_Laufzeit;
    TMemTable ClientDataSet_PauseGruende;
    TDataSource DataSource_PauseGruende;

    QGroupBox* GroupBox_Status = nullptr;
    QLabel* Label_Status = nullptr;
    QPushButton* Button_Reaktivieren = nullptr;
    QGroupBox* GroupBox_Laufzeit = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigAb = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigBis = nullptr;
    QCheckBox* CheckBox_Kuendigung = nullptr;
    QLineEdit* Edit_Kuendigung = nullptr;
    QComboBox* ComboBox_Kuendigung = nullptr;
    QCheckBox* CheckBox_Verlaengerung = nullptr;
    QLineEdit* Edit_Verlaengerung = nullptr;
    QComboBox* ComboBox_Verlaengerung = nullptr;
    QGroupBox* GroupBox_Pause = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_PauseBeginn = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_PauseEnde = nullptr;
    TDBLookupComboBox* DBLookupComboBox_PauseGrund = nullptr;
    TDBEdit* DBEdit_PauseKommentar = nullptr;
    TDBCheckBox* DBCheckBox_PauseModus = nullptr;
    QPushButton* BitBtn_OK = nullptr;
    QPushButton* BitBtn_Abbrechen = nullptr;

protected:
    // OK and the close box: without a change the result is Abort; the close box asks first.
    void done(int result) override;
    void reject() override;

private:
    struct TRowValues
    {
        TLaufzeitDaten Daten;
        TDateTime FertigDatum = NullDate;
    };
    TRowValues rowValues() const;
    void edit();
    void post();
    // Edits the row, writes it and posts it.
    void change(const std::function<void(TDataSet&)>& Write);
    void fillIntervall(bool Kuendigung);
    void setEditorStates(bool enabled);
    void completeOnOk();
    bool checkGueltigAb();
    bool checkGueltigBis();

    QString m_vertragID;
    int m_standortID = 0;
    TDateTime FAbgerechnetBis = NullDate;
    TDateTime m_today = NullDate;
    bool FReaktiviert = false;
    bool m_loading = false;
    bool m_checking = false;
    bool m_closed = false;
    // The start and end the rules last accepted.
    TDateTime m_acceptedAb = NullDate;
    TDateTime m_acceptedBis = NullDate;
    TRowValues m_shown;
    TGespeicherteLaufzeit m_geladen;
};

// The stand-alone use: shows the dialog for the contract and, on OK, writes the runtime change
// and the contract's status at once, all or nothing. A runtime changed elsewhere while the dialog
// was open is not overwritten: the change is refused with LaufzeitGeaendertText. True when a
// change was stored.
bool VertragLaufzeitBearbeiten(const QString& Vertrag_ID, int Standort_ID, const QString& Caption);

// The end of the contract's last invoice period, NaN when none.
TDateTime VertragAbgerechnetBis(TConnection& Connection, const QString& Vertrag_ID, int Standort_ID);

// The contract page's use, on its contract row (all columns of tab_vertraege with the current
// runtime row as Laufzeit_ID, Laufzeit_KI, ... Laufzeit_PK): the dialog takes the row's values by
// column name and, on OK, puts them back into the row (in edit state). Nothing is written.
bool EditLaufzeit(TDataSet& VertragRow, TDateTime AbgerechnetBis, QWidget* Page);

// After the page posted its contract row: when the status, term, notice, renewal or pause differ
// from the stored ones, closes the pause of the previous runtime row (when it was paused) and
// appends a runtime row; WriteVertragRow, the page's own write of the contract row, runs in the
// same transaction. A runtime changed elsewhere since the row was loaded refuses the whole save
// (LaufzeitGeaendertText and how to go on). True when a runtime row was written.
// Zurueck: runtime rows taken back (deleted) before, renewals not begun by the new end
// (VertragsendeTag).
bool StoreLaufzeitChange(TConnection& Connection, TDataSet& VertragRow,
                         const std::function<void()>& WriteVertragRow, const QList<int>& Zurueck = {});
