#pragma once

#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TADOQuery;
class TOstraDevDbGrid;

// The Rehasport and Funktionstraining prescriptions whose every attendance since the last
// billing carries a digital signature, to be provided for billing in one step.
class TAutoBereitstellungAR : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TAutoBereitstellungAR(QWidget* AOwner = nullptr);
    ~TAutoBereitstellungAR() override;

    void LoadStandorte();
    // (Re)builds and opens the list, then the insurer filter.
    void LoadDSigVOAbrechnung();
    void RefreshKostentraegerFilter();
    // A click into the insurer filter's tick column.
    void KostentraegerFilterClick();
    // Provides the ticked prescriptions after asking.
    void ProvideSelected();
    // Toggles the tick of the current row.
    void ToggleSelected();
    void Load_KundeVO();

    void Action_SearchExecute() override { LoadDSigVOAbrechnung(); }
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    void ExtRefreshExecute() override { LoadDSigVOAbrechnung(); }
    void ExtSelectAllExecute() override;

    std::unique_ptr<TADOQuery> ADOQuery_Bereitstellung;
    TDataSource DataSource_Bereitstellung;
    TClientDataSet ClientDataSet_KostentragerFilter;
    TDataSource DataSource_KostentragerFilter;
    QString AntiFilter;

    QComboBox* ComboBox_Standorte = nullptr;
    QLineEdit* Edit_NTN = nullptr;
    QCheckBox* CheckBox_6_Monatsregel = nullptr;
    QPlainTextEdit* Memo_Hinweis = nullptr;
    TOstraDevDbGrid* OstraDevDbGrid_Kostentraeger = nullptr;
    QToolButton* ToolButton_Bereitstellung = nullptr;

    // Why prescriptions with new attendances at the chosen locations are not listed, one line a
    // reason with the number it keeps out and the setup where it is one; empty when none is
    // left out. Shown above the list while it is empty, and by the provision button.
    QString AusgelassenHinweis();
    QLabel* Label_Hinweis = nullptr;

    // The statement of the last load.
    QString ListSQL() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int standortID() const;
    void updateHinweis();
    bool m_loading = false;
};

void RegisterAutoBereitstellungAR();
