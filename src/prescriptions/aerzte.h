#pragma once

#include "core/frames/frame_default_form_ostradevctrl.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"

#include <QDialog>

#include <memory>

class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TADOQuery;
class TConnection;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TOstraDevDbGrid;

// The prescribing doctors of all locations (archived ones left out), searched in every column.
class TFRAME_Aerzte_Uebersicht_OstraDevCtrl : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Aerzte_Uebersicht_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_Aerzte_Uebersicht_OstraDevCtrl() override;

    void AfterConstruction() override;
    void AerzteSuche(const QString& Suchbegriff);
    void Action_SearchExecute() override;
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    // Opens the current doctor's record in the main window.
    void Action_Edit_ArztExecute();
    bool CanPrint() override;

    std::unique_ptr<TADOQuery> ADOQuery_Aerzte;
    TDataSource DataSource_Aerzte;
    QAction* Action_Edit_Arzt = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The record of one doctor with the doctor's practice sites.
class TFRAME_AerzteStammdaten_OstraDevCtrl : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    explicit TFRAME_AerzteStammdaten_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_AerzteStammdaten_OstraDevCtrl() override;

    // Loads the doctor, or prepares a new one for an empty id or "0".
    void Load_Arztdaten(const QString& Arzt_ID);
    void Load_Arzt_Stammdaten(const QString& Arzt_ID, bool Force);
    void Load_Arzt_Betriebsstaetten(const QString& Arzt_ID, bool Force);
    // The places of a postcode prefix (three characters at least), or the place of an id.
    void Load_Arzt_Orte(const QString& PLZ);
    void Load_Arzt_OrteByID(const QVariant& Ort_ID);
    // Opens the practice-site dialog for the current site or, with InsertMode, a new one.
    void Load_FORM_DLG_BTS(bool InsertMode);

    // True when the doctor is saved (or nothing was pending).
    bool Check_Save_Arzt();
    void Action_Save_Arzt_MasterDetailDataExecute();
    void Action_Cancel_Arzt_MasterDetailDataExecute();
    void Action_New_BTSExecute();
    void ExtSaveExecute() override;
    bool CanFrameClose() override;
    bool CanPrint() override;

    bool IsNewArzt() const { return FIsNewArzt; }
    bool DataChanged() const { return FDataChanged; }
    void SetArztCaption();

    std::unique_ptr<TADOQuery> ADOQuery_Arzt_Stammdaten;
    std::unique_ptr<TADOQuery> ADOQuery_Arzt_BS;
    std::unique_ptr<TADOQuery> ADOQuery_Orte;
    TDataSource DataSource_Arzt_Stammdaten;
    TDataSource DataSource_Arzt_BS;
    TDataSource DataSource_Orte;

    TDBEdit* DBEdit_Bezeichnung = nullptr;
    TDBEdit* DBEdit_Name_1 = nullptr;
    TDBEdit* DBEdit_Name_2 = nullptr;
    TDBEdit* DBEdit_VertragsArztNr = nullptr;
    TDBEdit* DBEdit_Strasse = nullptr;
    QLineEdit* Edit_PlZ = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Ort = nullptr;
    TDBCheckBox* DBCheckBox_Koronarsport = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid1 = nullptr;
    QAction* Action_Save_Arzt_MasterDetailData = nullptr;
    QAction* Action_Cancel_Arzt_MasterDetailData = nullptr;
    QAction* Action_New_BTS = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beforePost();
    void afterPost();
    void releaseReservation();
    void updateActionImages();
    void cancelPending();
    void Edit_PlZChange();

    bool FIsNewArzt = false;
    QString m_reservedID; // a new doctor's key, reserved until its row is written
    bool m_loading = false;
};

// The dialog of one practice site of a doctor.
class TFORM_DLG_BTS_EDIT : public QDialog
{
public:
    explicit TFORM_DLG_BTS_EDIT(QWidget* parent = nullptr);
    ~TFORM_DLG_BTS_EDIT() override;

    // True when the dialog's query is open.
    bool Load_Arzt_BTS(TConnection* AConnection, const QString& Arzt_ID, bool InsertMode,
                       const QString& Betriebsstaette_ID);
    // OK: checks and writes the site, then closes with OK; a refused check keeps it open.
    void Check_Save_BTS();
    void Load_BTS_Orte(const QString& PLZ);
    void Load_BTS_OrteByID(const QVariant& Ort_ID);
    int ShowModal() { return exec(); }

    std::unique_ptr<TADOQuery> ADOQuery_BTS;
    std::unique_ptr<TADOQuery> ADOQuery_Orte;
    TDataSource DataSource_BTS;
    TDataSource DataSource_Orte;
    TDBEdit* DBEdit_BSNR = nullptr;
    TDBEdit* DBEdit_Strasse = nullptr;
    QLineEdit* Edit_PLZ = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Ort = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Abbrechen = nullptr;

private:
    void releaseReservation();
    QString m_reservedID;
    bool m_loading = false;
};

// The place lookup that the doctor record and the practice-site dialog share: fewer than three
// characters close the list, otherwise the places whose postcode starts with the text.
void LoadOrteByPLZ(TADOQuery& Query, const QString& PLZ);
void LoadOrteByID(TADOQuery& Query, const QVariant& Ort_ID);

// The warning of the doctor number check, empty when the number is fine: other doctors
// (archived ones too) that have it, and a length other than nine.
QString LANRWarning(TConnection& Connection, const QString& VertragsArztNr, const QString& Arzt_ID);

// The refusal of a doctor's or a practice site's save that another workstation held off.
QString ArztGesperrtText();

// A doctor's name wherever a doctor is chosen or shown, as the doctor list shows it: title and
// name, then the first name, blank-separated, an empty part left out. `Table` names the doctor
// table or its alias; ArztNameText is the same rule over the two name lines.
QString ArztNameSQL(const QString& Table);
QString ArztNameText(const QString& Name_1, const QString& Name_2);
void RegisterAerzteModule();
