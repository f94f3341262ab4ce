#pragma once

#include "core/frames/frame_default_list.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TConnection;
class TFrame_AddressEdit;
class TOstraDevDateTimeEdit;
class TOstraHelperClass;

// The refusal of an insurer's save (its row, its address, a contact person) that another
// workstation kept from the rows.
QString KrankenkasseGesperrtText();

// "Krankenkassenliste": the statutory insurers, the contact persons of the selected insurer and
// the contacts of the selected contact person. Contact persons, their contacts and the addresses
// of insurers and contact persons belong to all locations and live under location 60000; they
// are locked there too.
class TFRAME_KKListe : public TFRAME_DEFAULT_LIST
{
public:
    // connection and helper: nullptr for the program's.
    explicit TFRAME_KKListe(QWidget* parent = nullptr, TConnection* connection = nullptr,
                            TOstraHelperClass* helper = nullptr);
    ~TFRAME_KKListe() override;

    QString ListIDFieldName = QStringLiteral("KassenNr");
    QString MasterdataTableName = QStringLiteral("tab_krankenkassen_daten");
    bool Details_Editing = false;
    bool SubDetails_Editing = false;
    bool KKNameChanged = false;
    // The list grid's last sort, put back after every search.
    QString GridSortText;
    TFrame_AddressEdit* Frame_AddressEdit_KKListe = nullptr;

    TADOQuery ADOQuery_Liste;
    TADOQuery ADOQuery_Details;
    TADOQuery ADOQuery_SubDetails;
    TDataSource DataSource_Liste;
    TDataSource DataSource_Details;
    TDataSource DataSource_SubDetails;
    TOstraDevDbGrid* OstraDevDbGrid_Details = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_SubDetails = nullptr;

    QFrame* Panel_KKListe = nullptr;
    QLineEdit* Edit_KKName = nullptr;
    QLineEdit* Edit_KKNummer = nullptr;
    QFrame* Panel_Edit = nullptr;
    QLineEdit* DBEdit_Vorname = nullptr;
    QLineEdit* DBEdit_Name = nullptr;
    QLineEdit* DBEdit_Department = nullptr;
    QLineEdit* DBEdit_Position = nullptr;
    QFrame* Panel_SubDetails = nullptr;
    QFrame* Panel_KontaktEdit = nullptr;
    QComboBox* DBLookupComboBox_Kontaktart = nullptr;
    QLineEdit* DBEdit_Kontakt = nullptr;
    QLineEdit* DBEdit_Bemerkungen = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Availability1From = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Availability1To = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Availability2From = nullptr;
    TOstraDevDateTimeEdit* DateTimePicker_Availability2To = nullptr;
    QGroupBox* DBRadioGroup_isPrivate = nullptr;
    QButtonGroup* RadioGroup_isPrivate = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_Cancel_SubDetails = nullptr;
    QFrame* Panel_AddressEdit = nullptr;
    QPushButton* Button_Save_ListeDetails = nullptr;
    QPushButton* Button_Cancel_ListeDetails = nullptr;
    QPushButton* Button_New_Liste = nullptr;
    QPushButton* Button_Edit_Liste = nullptr;
    QPushButton* Button_Delete_Liste = nullptr;
    QPushButton* Button_New_Details = nullptr;
    QPushButton* Button_Edit_Details = nullptr;
    QPushButton* Button_Delete_Details = nullptr;
    QPushButton* Button_New_SubDetails = nullptr;
    QPushButton* Button_Edit_SubDetails = nullptr;
    QPushButton* Button_Delete_SubDetails = nullptr;
    QMenu* PopupMenu_Masterdata = nullptr;
    QAction* AdminDeleteKKEntry = nullptr;

    // Insurers.
    void SearchMasterdata();
    void Edit_SuchenKeyPress() override { SearchMasterdata(); }
    void ExtRefreshExecute() override;
    void Action_MasterData_FirstExecute() override { NavigateQuery(&ADOQuery_Liste, 0); }
    void Action_MasterData_PriorExecute() override { NavigateQuery(&ADOQuery_Liste, 1); }
    void Action_MasterData_NextExecute() override { NavigateQuery(&ADOQuery_Liste, 2); }
    void Action_MasterData_LastExecute() override { NavigateQuery(&ADOQuery_Liste, 3); }
    void Action_Open_Edit_SelectedRecordExecute() override;
    void RefreshMasterdataList();
    // Administrators enter and change insurers; everyone else browses.
    bool MayEditMasterdata() const;
    void Button_New_ListeClick();
    void Button_Edit_ListeClick() { Action_Open_Edit_SelectedRecordExecute(); }
    void OpenMasterdataEntryEdit();
    void Edit_KKNameChange();
    bool CheckMasterdataInput(QString& Message);
    bool IsKassenNrFree(const QString& KassenNr);
    void Button_Save_ListeDetailsClick();
    void Button_Cancel_ListeDetailsClick();
    void CancelMasterdataEdit();
    void WriteMasterdataEntry(const QString& AdressID);
    void AdminDeleteKKEntryClick();
    QString CurrentKassenNr() const;

    // Contact persons.
    void LoadDetailsList(const QString& KassenNr);
    void UpdateDetailsButtons();
    void Button_New_DetailsClick();
    void Button_Edit_DetailsClick();
    void SaveDetailsEntry();
    void CancelDetailsEdit();
    void DeleteDetailsEntry();
    QString CurrentAnsprechpartnerID() const;

    // Contacts.
    void LoadSubDetails(const QString& Ansprechpartner_ID);
    void UpdateSubDetailsButtons();
    void UpdateSubDetailsPanel();
    void Button_New_SubDetailsClick();
    void Button_Edit_SubDetailsClick();
    void Button_SaveClick();
    void CancelSubDetailsEdit();
    void Button_Delete_SubDetailsClick();
    // Locks every listed contact of the contact person under 60000; on the first refusal
    // releases what it took and returns false.
    bool LockSubDetails(const QString& Ansprechpartner_ID, QStringList& List);
    void UnlockSubDetails(QStringList& List);

    // Unsaved input is saved, dropped or keeps the frame open, as the user answers.
    bool CanFrameClose() override;
    bool HasUnsavedInput() const;

    void DisableButtons();
    void EnableButtons();
    void ShowEditButtons();
    void HideEditButtons();

private:
    TConnection& conn() const;
    TOstraHelperClass& helper() const;
    int userID() const;
    bool lock(const QString& Table, const QString& ID);
    void unlock(const QString& Table, const QString& ID);
    void beginMasterdataEntryEdit(bool IsNew);
    // Runs the address editor's save when it holds input; a failed check shows its message and
    // aborts silently. True when a new address row was written by this call.
    bool saveAddress();
    void undoNewAddress();
    void applyEditRights();
    // Loads the contact persons of the current insurer; a database error is shown and dropped.
    void loadDetailsOfCurrent();
    // Availability and the private choice: open only while an administrator edits a contact.
    void setContactExtrasEnabled(bool Enabled);
    // Writes the contact being edited (a new one gets its id into id).
    void writeContact(QString& id, bool isNew, const QString& kam, const QString& kind, int privat,
                      const QString& times);

    TConnection* m_connection = nullptr;
    TOstraHelperClass* m_helper = nullptr;
    bool m_masterdataEditing = false;
    bool m_masterdataNew = false;
    QString m_lockedKassenNr;
    QString m_editAnsprechpartnerID; // empty: a new contact person
    QString m_editKontaktID;         // empty: a new contact
};

void RegisterKKListeModule();
