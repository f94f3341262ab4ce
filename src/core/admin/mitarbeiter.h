#pragma once

#include "core/frames/frame_default_form.h"
#include "core/frames/frame_default_list.h"
#include "platform/datasource.h"

#include <memory>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TButtonGroup;
class TOstraDevDbGrid;
class TADOQuery;
class TDBCheckBox;
class TOstraDevDynFrameSQL;
class TDBEdit;
class TDBLookupComboBox;

// The staff list's fields, archive column and search conditions: the rows of the plain search,
// made cheaper to find. The salutation is matched through its key, so the server joins the
// salutations only for the rows found, and the birth date is not compared with a text that holds
// a letter (a date reads as digits and dashes only).
void SetMitarbeiterListFields(TOstraDevDynFrameSQL& Select);
// The staff search over SearchFields (empty: every field) with a builder set up as above.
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

    // Opens the staff member's record ("0": a new one) and names its node under "Aktive Vorgänge".
    void LoadMitarbeiter(const QString& Mitarbeiter_ID);
    void InitFrameExecute() override;
    // A first save that fails gives its new id back; the frame keeps the name of a new record.
    void Action_SaveAllDataSetsExecute() override;
    // After a key release in the postal code: a key of the digit row (with or without Shift, so
    // "%" as well) or a digit of the number pad looks the places up.
    void Edit_PLZKeyUp(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
    void Action_Passbild_ladenExecute();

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
    // Not bound to a field.
    TDBLookupComboBox* DBLookupComboBox_Abteilung = nullptr;
    TDBCheckBox* DBCheckBox_Kursleiter = nullptr;
    QAction* Action_Passbild_laden = nullptr;
    QPushButton* Button_Passbild_laden = nullptr;
    QTabWidget* PageControl_Detaildaten = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kontaktdaten = nullptr;
    // "&Anrufen", "&Email senden", "&Fax senden".
    TButtonGroup* ButtonGroup_Kontakt = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beforePost();
    void afterScroll();
    void lockRecord();
    void releaseLock();
    void loadPage();
    void renameNode(const QString& Caption);
    QString m_lockedID;
};

// The refusal of a staff member's save that another workstation held off.
QString MitarbeiterGesperrtText();

// The staff list and record; the main window opens them through its own actions and its
// LoadFrame_Mitarbeiter, which reaches the record through the class's LoadRecord hook.
void RegisterMitarbeiterModule();
