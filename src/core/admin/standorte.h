#pragma once

#include "core/frames/frame_default_admin.h"
#include "core/frames/frame_default_list.h"
#include "platform/datasource.h"

#include <memory>

class QGroupBox;
class QPushButton;
class QToolButton;
class TADOQuery;
class TConnection;
class TDBEdit;

// The list of the operator's locations (administrators only).
class TFRAME_Standorteliste : public TFRAME_DEFAULT_LIST
{
public:
    explicit TFRAME_Standorteliste(QWidget* parent = nullptr);
    ~TFRAME_Standorteliste() override;

    void AfterConstruction() override;
    void StandorteSuche(const QString& Suchbegriff);
    void Edit_SuchenKeyPress() override;
    void ExtRefreshExecute() override;
    void Action_Open_Edit_SelectedRecordExecute() override;
    void Button_NewClick();
    // Shows the frame of a location (-1: a new one) and loads it.
    void OpenStandortFrame(int StID);

    std::unique_ptr<TADOQuery> ADOQuery_Standorte;
    TDataSource DataSource_Standorte;
    QPushButton* Button_New = nullptr;
};

// The record of one location: its three names and the users assigned to it.
class TFRAME_Standort_OstraDevCtrl : public TFRAME_DEFAULT_ADMIN_OstraDevCtrl
{
public:
    explicit TFRAME_Standort_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_Standort_OstraDevCtrl() override;

    QString ClassName() const override { return QStringLiteral("TFRAME_Standort_OstraDevCtrl"); }
    void AfterConstruction() override;

    bool Load_Standort(int StID);
    void Load_Standort_User();
    // Posts the location; a refused validation stays silent, a database error is shown.
    void ToolButtonSaveClick();
    void ExtSaveExecute() override { ToolButtonSaveClick(); }
    // Discards the changes of the location, also of a new one (the form then starts a new one
    // with the next key typed).
    void ToolButtonUndoClick();
    void ExtRefreshExecute() override;
    // The caption of the frame's node under "Aktive Vorgänge": "Neuer Standort" while a new
    // location is entered, else "Standort - " and the location's name.
    QString NodeCaption() const;
    // The next free location number: one above the highest, 1 for the first.
    static int NextStandortID(TConnection& Connection);
    // A user row counts as inactive (drawn faded) when blocked, not yet valid or no longer valid.
    static bool UserInactive(const QVariant& gesperrt, const QVariant& gueltig_von,
                             const QVariant& gueltig_bis, TDateTime Now);

    std::unique_ptr<TADOQuery> ADOQuery_Standort;
    TDataSource DataSource_Standort;
    std::unique_ptr<TADOQuery> ADOQueryUser;
    TDataSource DataSourceUser;
    TDBEdit* DBEdit_BezeichnungKurz = nullptr;
    TDBEdit* DBEdit_Bezeichnung = nullptr;
    TDBEdit* DBEdit_BezeichnungLang = nullptr;
    TOstraDevDbGrid* OstraDevDbGridUser = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButtonSave = nullptr;
    QToolButton* ToolButtonUndo = nullptr;

private:
    void updateButtons();
    void beforePost();
    void renameNode();
};

// The refusal of a location's save that another workstation held off.
QString StandortGesperrtText();

void RegisterStandorteModule();
