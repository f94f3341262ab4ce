#pragma once

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/datetime.h"
#include "prescriptions/besuchsverlauf.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;
class TADOQuery;
class TDBEdit;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// "Teilnahmen nachtragen": the attended visits of one Rehasport or Funktionstraining prescription
// added, redated, commented and deleted by keyboard, checked against the approval and the billed
// period. The changes are kept in memory and written together when the user applies them.
class TFORM_DLG_REHAVERLAUF_EDIT : public QDialog
{
public:
    explicit TFORM_DLG_REHAVERLAUF_EDIT(QWidget* AOwner = nullptr);
    ~TFORM_DLG_REHAVERLAUF_EDIT() override;

    // What EditRehaVerlauf sets before it shows the dialog: the prescription, its approval and
    // billing state and the options; loads the visits.
    void Prepare(const QString& ARezept_ID, int AStandort_ID, int AAnzahl, TDateTime AARBis,
                 TDateTime AKorrBereit, int ADPW, bool ACheckDPW, TDateTime AAusstellung, bool ACheckIPD,
                 bool ACheckEIF);

    void LoadBesuchsverlauf();
    void RenumberRows();
    void SyncEditRecord();
    // The current visit lies after the billed period.
    bool IsEditableRow();
    // True when a visit may lie on ADate; otherwise FMSG holds the reason.
    bool CheckDatum(const QString& AVerlauf_ID, TDateTime ADate);
    // Writes every change, the entry in the fields with them; false when the entry or the write
    // was refused: the list then still shows what it showed, and the entry is back in the fields.
    bool SaveBesuchsverlauf();
    // Something typed or changed that the database does not hold yet.
    bool HasUnstoredInput() const;

    void SpeedButtonEditClick();
    void SpeedButtonInsertClick();
    void ButtonSaveClick();
    void CheckBoxEVAClick();
    bool InsertMode() const;

    // Runs the write of the changes: the prescription may have been finished at another
    // workstation while the dialog was open.
    TVisitWrite FWrite;
    // Set when changes were written: the dialog then closes with OK.
    bool FCNG = false;
    QString FRID;
    int FSID = 0;
    // The highest number of visits that may be entered.
    int FCNT = 0;
    int FDPW = 0;
    int FFormVersion = 0;
    QString FMSG;
    // Visits on or before this day are billed and locked.
    TDateTime FARB = 0;
    // A corrected prescription's latest provision for billing (0 or NaN: none).
    TDateTime FKBB = 0;
    TDateTime FAusstell = NullDate;

    std::unique_ptr<TADOQuery> ADOQueryBesuchsverlauf;
    TDataSource DataSourceBesuchsverlauf;
    TDataSetProvider DataSetProvider_Besuchsverlauf;
    TClientDataSet ClientDataSetBesuchsverlaufEdit;
    TDataSource DataSourceBesuchsverlaufEdit;

    TOstraDevDbGrid* OstraDevDbGridBesuchsverlauf = nullptr;
    QLabel* LabelItemCount = nullptr;
    TOstraDevDbDateTimePicker* DBEditDatum = nullptr;
    TDBEdit* DBEditBemerkung = nullptr;
    QToolButton* SpeedButtonEdit = nullptr;
    QToolButton* SpeedButtonInsert = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonClose = nullptr;
    QCheckBox* CheckBoxDPW = nullptr;
    QCheckBox* CheckBoxIPD = nullptr;
    QCheckBox* CheckBoxEVA = nullptr;
    QCheckBox* CheckBoxEIF = nullptr;

    // Closing asks about changes not yet written.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void setupData();
    bool FormKeyDown(int Key);
    // Asks about unapplied changes; false keeps the dialog open.
    bool FormCloseQuery();
    void closeDialog();
    void ADOQueryBesuchsverlaufBeforeScroll();
    void ADOQueryBesuchsverlaufAfterScroll();
    void ADOQueryBesuchsverlaufBeforeDelete(TDataSet& DataSet);
    void ADOQueryBesuchsverlaufAfterDelete();
    void ADOQueryBesuchsverlaufCalcFields(TDataSet& DataSet);
    void ClientDataSetBesuchsverlaufEditBeforeInsert();
    void ClientDataSetBesuchsverlaufEditAfterInsert();
    void ClientDataSetBesuchsverlaufEditBeforePost(TDataSet& DataSet);
    void ClientDataSetBesuchsverlaufEditAfterPost();
    void ClientDataSetBesuchsverlaufEditNewRecord(TDataSet& DataSet);
    void DataSetProviderBesuchsverlaufBeforeUpdateRecord(TDataSet& DeltaDS, TUpdateKind UpdateKind,
                                                         bool& Applied);
    void setEditFieldsEnabled(bool Enabled);
    // The query row that mirrors the working copy's current visit.
    bool locateQueryRow(const QString& Verlauf_ID);

    // The entry of the fields as a save took it.
    struct TEntry
    {
        bool Inserting = false;
        bool Posted = false;
        QString ID;
        QVariant Datum;
        QVariant Bemerkung;
    };
    void restoreEntry(const std::optional<TEntry>& Entry);

    // While the dialog moves the list itself, its scrolling moves nothing else.
    int m_quiet = 0;
    // While a save posts the entry: the list is not changed before the write.
    int m_saving = 0;
    QString m_deletedID;
    // The changes the database refused while applying, shown once the write has ended.
    QStringList m_failures;
    bool m_closing = false;
    bool m_insertOn = false;
};

// Shows the keyboard entry for a prescription's visits; true when changes were written. An
// exception on the way is shown and gives false.
bool EditRehaVerlauf(const QString& ARezept_ID, int AStandort_ID, int AAnzahl, TDateTime AARBis,
                     TDateTime AKorrBereit, int ADPW, bool ACheckDPW, TDateTime AAusstellung, bool ACheckIPD,
                     bool ACheckEIF, TVisitWrite AWrite = {});
