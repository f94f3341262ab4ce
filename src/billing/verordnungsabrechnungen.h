#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class TADOQuery;
class TConnection;
class TForm_Abrechnung_GKV;
class TImageList;
class TOstraDevDateTimeEdit;

// What the worklist's statements are built from.
struct TAbrechnungsListeFilter
{
    QString IK;        // the chosen IK (9 characters), empty: none chosen
    int IK_lfd = 0;    // its running number
    int RezeptArt = 0; // 0 all, 1 Rehasport, 2 Funktionstraining
    QString RehaPosNr; // empty: all positions
    int Korrektur = 0; // 0 all, 1 corrected only, 2 uncorrected only
    int StandortID = 0;
    TDateTime BisDatum = NullDate;
    bool IstAdmin = true;
    QString AllowedStandorte; // comma-separated, for a user who is not an administrator
};
QString BuildAbrechnungsListeSQL(const TAbrechnungsListeFilter& Filter);
QString BuildIKListSQL(const TAbrechnungsListeFilter& Filter);
// What the worklist tells while no provider IK is entered at the user's locations: nothing can
// be provided or billed then, and the IK choice stays empty. Empty once an active IK exists.
QString KeineIKHinweis(TConnection& Connection, const TAbrechnungsListeFilter& Filter);
// What the worklist tells about provided prescriptions of the user's locations dated after the
// chosen day: only whole days are billed, so they appear once their day is over. Empty when
// there are none.
QString SpaeterBereitgestelltHinweis(TConnection& Connection, const TAbrechnungsListeFilter& Filter);

// Of the cases (prescription, location), those without an open provision row any more (withdrawn
// or billed since they were listed), named as the worklist shows them (VerordnungBezeichnung).
QStringList NichtMehrBereitgestellt(TConnection& Connection, const QList<QPair<QString, int>>& Faelle);

// Why "Verordnungen abrechnen" is off: a run bills one kind (RezeptArt 1 or 2, not "(alle
// Verordnungen)") for one IK, and the IK's choice is lost with another kind. Empty when it is on.
QString AbrechnenGesperrtHinweis(int RezeptArt, bool IKGewaehlt, bool IKsVorhanden);

// One entry of the run list: the 10-character id, the location "%.3d" and the billings "%.1d".
QString RunListEntry(const QString& Rezept_ID, int StandortID, int AR);

// The billing worklist: the provided billing rows of one provider IK up to a day, from which the
// user picks the prescriptions of a billing run.
class TFRAME_Verordnungsabrechnungen_Liste : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Verordnungsabrechnungen_Liste(QWidget* parent = nullptr);
    ~TFRAME_Verordnungsabrechnungen_Liste() override;

    bool FLoaded = false;
    bool InCloseUpIK = false;
    QString FLockedIK;
    TDateTime MyMaxDatum = NullDate;

    std::unique_ptr<TADOQuery> ADOQuery_RezepteAR;
    std::unique_ptr<TADOQuery> ADOQuery_Standorte;
    TDataSource DataSource_RezepteAR;
    QLabel* Label_KK_Name = nullptr;
    QLabel* Label_Standort = nullptr;
    QLabel* Label_IK_Bez = nullptr;
    QLabel* Label_Hinweis = nullptr;
    // Why the run is off, while it is.
    QLabel* Label_AbrechnenHinweis = nullptr;
    QComboBox* ComboBoxRA = nullptr;
    QComboBox* ComboBoxHMPosNr = nullptr;
    TOstraDevDateTimeEdit* DateTimePickerBisDatum = nullptr;
    QComboBox* ComboBoxIK = nullptr;
    QComboBox* ComboBoxARKorr = nullptr;
    QGroupBox* GroupBox_DSig = nullptr;
    QPushButton* Button_UEL = nullptr;
    QPushButton* Button_LEB = nullptr;
    QComboBox* ComboBox_Standort = nullptr;
    // Holds the filter's controls inside Panel_Filter.
    QScrollArea* ScrollBox_Filter = nullptr;
    QAction* Action_Abrechnungslauf = nullptr;
    QAction* Action_Info_Rechnungslauf = nullptr;
    QAction* Action_Load_Kunde = nullptr;
    QAction* Action_Bemerkungen = nullptr;
    QAction* Action_UndoArCode = nullptr;
    QAction* Action_Refresh_List = nullptr;
    QMenu* PopupMenu = nullptr;
    TImageList* ImageList_Signatur = nullptr;
    TImageList* ImageList_UploadVO = nullptr;

    // Called by the main window with the kind to show (0 all).
    void Load_AbrechnungsListe(int RezeptArtID);

    void AfterConstruction() override;
    void OnShow() override;
    bool CanPrint() override;
    bool CanFrameClose() override;
    void ExtRefreshExecute() override;
    void ExtSelectAllExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void Action_Refresh_ListExecute();
    void ComboBoxIKCloseUp();
    void ComboBoxRAChange();
    void DateTimePickerBisDatumChange();
    void Action_AbrechnungslaufExecute();
    void Action_Info_RechnungslaufExecute();
    void Action_Load_KundeExecute();
    void Action_BemerkungenExecute();
    void Action_UndoArCodeExecute();
    void ShowSignaturErfassung(int Mode);
    void GridCellClick(const QString& FieldName);

    QString GetSelectedIK() const;
    bool LockIK();
    void UnlockIK();
    // The filter of the current choices.
    TAbrechnungsListeFilter CurrentFilter() const;
    // The signature flag as the list's checks see it.
    bool SignaturFlag() const { return m_signaturFlag; }

    // Shows the run form; tests look at it here instead.
    std::function<int(TForm_Abrechnung_GKV& Form)> ShowRunForm;
    // Show the details and the signature dialog; tests act on them here instead.
    std::function<int(QDialog& Dialog)> ShowDetails;
    std::function<int(QDialog& Dialog)> ShowSignaturDialog;
    // Reads the location's signature setting (the main window's certificate check).
    std::function<bool()> ReadSignaturFlag;

private:
    // Fills the IK choice anew. With KeepChoice the chosen IK stays chosen, with its lock, while
    // it is still listed; otherwise the choice returns to "(bitte auswählen)" and the lock goes.
    void loadIKList(bool KeepChoice);
    void loadStandortList();
    void fillPositions();
    void afterOpen();
    // Reads the list again for the IK being billed (F5, after a confirmation, after a run
    // attempt, another cut-off day): the IK stays chosen with its lock while it is still listed, and the rows
    // still listed keep their ticks.
    void refreshKeepingChoice();
    // The run form with the ticked rows, after the checks and the details.
    void startRun();
    // The details of the ticked rows; false when the user does not go on. Ticked rows no longer
    // provided are named instead (ZumLauf: before a run, which then does not start), Geaendert set.
    bool showDetails(bool ZumLauf, bool* Geaendert = nullptr);
    void calcFields();
    // Widens the filter panel to the chosen IK's entry.
    void fitIKChoice();
    bool onRecord() const;
    bool getCurrentKunde();
    QString current(const char* Field) const;

    bool m_signaturFlag = false;
    bool m_refreshing = false;
    // The ticks of the rows listed while the IK (m_ticksIK) is being billed, also of rows another
    // cut-off day has left out for now: back in the list, they come as the user left them.
    QString m_ticksIK;
    QHash<QString, int> m_ticks;
    // While refreshKeepingChoice reads the list again.
    bool m_keepIKChoice = false;
};
