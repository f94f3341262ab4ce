#pragma once

#include "core/frames/frame_default_admin.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TADOQuery;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;
class TOstraDevDbDateTimePicker;
class TOstraDevDbGrid;

// The record of one program user: names, access period, group, employee, password, the
// locations the user may log in at and the special rights of non-administrators.
class TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl : public TFRAME_DEFAULT_ADMIN_OstraDevCtrl
{
public:
    explicit TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl() override;

    QString ClassName() const override { return QStringLiteral("TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl"); }
    void AfterConstruction() override;
    void MsgForbidden() override;

    // Opens the user (empty or "0": a new one) and its location list.
    void LoadUser(const QString& User_ID);
    // Saves the user and, when its list was changed, its locations. A refused entry ends the
    // save silently after its message; other errors are shown.
    void ExtSaveExecute() override;
    // Discards the unsaved changes of the user and of its location list.
    void UndoExecute();
    // Flips the special right of the grid's current row.
    void RightsGridClick(TOstraDevDbGrid* Grid);
    void Button_PasswortClick();
    // True while the user or its location list holds unsaved changes.
    bool IsEditing() const;

    std::unique_ptr<TADOQuery> ADOQuery_User;
    std::unique_ptr<TADOQuery> ADOQuery_Gruppen;
    std::unique_ptr<TADOQuery> ADOQuery_Mitarbeiter;
    std::unique_ptr<TADOQuery> ADOQuery_Standorte;
    TMemTable MemTable_Aenderrechte;
    TMemTable MemTable_Loeschrechte;
    TDataSource DataSource_User, DataSource_Gruppen, DataSource_Mitarbeiter, DataSource_Standorte,
        DataSource_Aenderrechte, DataSource_Loeschrechte;

    TDBEdit* DBEdit_Vorname = nullptr;
    TDBEdit* DBEdit_Nachname = nullptr;
    TDBEdit* DBEdit_Bemerkung = nullptr;
    TDBCheckBox* DBCheckBox_IstAdmin = nullptr;
    TDBEdit* DBEdit_Benutzername = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigVon = nullptr;
    TOstraDevDbDateTimePicker* DBDateTimePicker_GueltigBis = nullptr;
    TDBCheckBox* DBCheckBox_Gesperrt = nullptr;
    QPushButton* Button_Passwort = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Benutzergruppe = nullptr;
    TDBLookupComboBox* DBLookupComboBox_Mitarbeiter = nullptr;
    QGroupBox* GroupBox_Standorte = nullptr;
    TDBCheckBox* DBCheckBox_Supervisor = nullptr;
    QWidget* Panel_Standorte = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Standorte = nullptr;
    QGroupBox* GroupBox_Sonderrechte = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Aenderrechte = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Loeschrechte = nullptr;
    QToolButton* ToolButton_Save = nullptr;
    QToolButton* ToolButton_Undo = nullptr;

private:
    void openStandorte();
    void beforePost();
    void afterPost();
    void newRecord();
    void fieldsAttached();
    void showFieldStates();
    void fillRights();
    void setCaption();
    void updateButtons();
    bool isNewUser() const;

    // The location list was changed since it was opened (rows posted into its batch).
    bool m_standorteChanged = false;
};

// The refusal of a user's save that another workstation held off.
QString BenutzerGesperrtText();

void RegisterBenutzerRecordModule();
