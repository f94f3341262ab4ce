#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"

class QAction;
class QComboBox;
class QLabel;

// The contract models of one provider with the services and costs of the current model; new
// and changed models go through the model editor, an administrator deletes unused ones.
class TFRAME_Vertragsmodelle_OstraDevCtrl : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Vertragsmodelle_OstraDevCtrl(QWidget* parent = nullptr);
    ~TFRAME_Vertragsmodelle_OstraDevCtrl() override;

    void AfterConstruction() override;
    void ExtRefreshExecute() override;
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    // The chosen provider ("#" for none).
    QString Dienstleister_ID() const;
    void ComboBox_DienstleisterChange();
    void LoadVertragsmodelle();
    void Action_New_VertragsmodellExecute();
    void Action_Edit_VertragsmodellExecute();
    // Opens the editor for the current model or a new one; the list follows an OK.
    void OpenVertragsmodellEditor(bool IsNew);
    // Ctrl+Delete: an administrator deletes a model no contract uses any more.
    void DeleteVertragsmodell();

    TADOQuery ADOQuery_Dienstleister;
    TADOQuery ADOQuery_Vertragsmodelle;
    TADOQuery ADOQuery_VM_Leistungen;
    TADOQuery ADOQuery_VM_Kosten;
    TDataSource DataSource_Vertragsmodelle;
    TDataSource DataSource_VM_Leistungen;
    TDataSource DataSource_VM_Kosten;

    QLabel* Label_Dienstleister = nullptr;
    // Says what setup is missing while no provider is entered.
    QLabel* Label_Einrichtung = nullptr;
    QComboBox* ComboBox_Dienstleister = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_VM_Leistungen = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_VM_Kosten = nullptr;
    QAction* Action_New_Vertragsmodell = nullptr;
    QAction* Action_Edit_Vertragsmodell = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshProviders();
    void loadDetails();
    void applySearch();

    bool m_providersLoaded = false;
};
