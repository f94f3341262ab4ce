#pragma once

#include "core/frames/frame_default_form.h"
#include "core/frames/frame_default_list.h"
#include "platform/datasource.h"

#include <memory>

class QLineEdit;
class QTabWidget;
class TADOQuery;
class TDBCheckBox;
class TOstraDevDynFrameSQL;
class TDBEdit;
class TDBLookupComboBox;

// The staff search: the list builder's statement over SearchFields (empty: every field), with the
// same rows made cheaper to find. The salutation is matched through its key, so the server joins
// the salutations only for the rows found, and the birth date is not compared with a text that
// holds a letter (a date reads as digits and dashes only).
QString MitarbeiterSucheSQL(TOstraDevDynFrameSQL& Select, const QStringList& SearchFields,
                            const QString& Suchbegriff, bool Archivsuche);

// The list of the operator's staff members.
class TFRAME_DEFAULT_MITARBEITER_LIST : public TFRAME_DEFAULT_LIST
{
public:
    explicit TFRAME_DEFAULT_MITARBEITER_LIST(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT_MITARBEITER_LIST() override;

    void AfterConstruction() override;
    void Action_MitarbeitersucheExecute();
    void Edit_SuchenKeyPress() override { Action_MitarbeitersucheExecute(); }
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    void Action_Open_Edit_SelectedRecordExecute() override;
    void ExtRefreshExecute() override;
    void PopupMenu_FilterDummyPopup() override;

    std::unique_ptr<TADOQuery> ADOQuery_Mitarbeiter;
    TDataSource DataSource_Mitarbeiter;
};

// The record of one staff member. It holds the record's lock from the first change until the
// change is saved or discarded, or the frame closes.
class TFRAME_DEFAULT_MITARBEITER_FORM : public TFRAME_DEFAULT_FORM
{
public:
    explicit TFRAME_DEFAULT_MITARBEITER_FORM(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT_MITARBEITER_FORM() override;

    // Opens the staff member's record ("0": a new one).
    void LoadMitarbeiter(const QString& Mitarbeiter_ID);
    void InitFrameExecute() override;
    // After a key release in the postal code: looks the places up.
    void Edit_PLZKeyUp(int Key);

    std::unique_ptr<TADOQuery> ADOQuery_Mitarbeiter;
    std::unique_ptr<TADOQuery> ADOQuery_Anreden;
    std::unique_ptr<TADOQuery> ADOQuery_Titel;
    std::unique_ptr<TADOQuery> ADOQuery_Orte;
    std::unique_ptr<TADOQuery> ADOQuery_Kontaktdaten;
    TDataSource DataSource_Mitarbeiter, DataSource_Anreden, DataSource_Titel, DataSource_Orte,
        DataSource_Kontaktdaten;
    TDBLookupComboBox* DBLookupComboBox_Anrede = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Titel = nullptr;
    TDBEdit* DBEdit_Name_1 = nullptr;
    TDBEdit* DBEdit_Name_2 = nullptr;
    TDBEdit* DBEdit_Strasse = nullptr;
    QLineEdit* Edit_PLZ = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Ort = nullptr;
    TDBCheckBox* DBCheckBox_Kursleiter = nullptr;
    QTabWidget* PageControl_Detaildaten = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beforePost();
    void afterScroll();
    void lockRecord();
    void releaseLock();
    void loadPage();
    QString m_lockedID;
};

// Shows the record frame of a staff member in the active location's frame manager.
void LoadFrame_Mitarbeiter(TOstraDevFrameManager* Manager, const QString& Mitarbeiter_ID);
void RegisterMitarbeiterModule();
