#pragma once

#include "contracts/vertraegeliste.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TOstraDevChevronPanel;
class TOstraDevDbDateTimePicker;

// "Übersicht Verträge": the contracts of one or all of the user's locations under one of seven
// selections, with the customer's address, contacts and open items beside the current row.
class TFRAME_Vertraege : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_Vertraege(QWidget* parent = nullptr);
    ~TFRAME_Vertraege() override;

    void AfterConstruction() override;
    void InitFrameExecute() override;
    void ExtRefreshExecute() override;
    void Action_SearchExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;
    bool CanPrint() override;
    void SetReportVariables(TReport& Report) override;

    // The filter the controls stand for.
    TVertraegeFilter Filter() const;
    void LoadVertraege();
    void ComboBox_SelektionChange();
    // Sets "von" and "bis" to the current (0) or previous (1) month, the current (2) or the
    // previous (3) year, and searches.
    void SetZeitraum(int Kind);
    void RefreshDetails();
    void Timer_RefreshDetailsTimer();
    void Action_LoadSelectedKNExecute();
    void Action_LoadSelectedKN_VGExecute();
    void Action_KNBemerkungenExecute();
    void Laufzeitdaten1Click();
    // Enables the row's actions before the pop-up menu shows.
    void PopupMenuPopup();

    TADOQuery ADOQuery_VG;
    TDataSetProvider DataSetProvider_VG;
    TClientDataSet ClientDataSet_VG;
    TDataSource DataSource_VG;
    TADOQuery ADOQuery_Standorte;
    TADOQuery ADOQuery_Modelle;
    TADOQuery ADOQuery_Details;

    QComboBox* ComboBox_Standorte = nullptr;
    QComboBox* ComboBox_Selektion = nullptr;
    QLabel* Label_Flex = nullptr;
    QLineEdit* Edit_Flex = nullptr;
    TOstraDevDbDateTimePicker* DateTimePickerVon = nullptr;
    TOstraDevDbDateTimePicker* DateTimePickerBis = nullptr;
    QToolButton* ToolButton_Zeitraum = nullptr;
    QMenu* PopupMenu_Zeitraum = nullptr;
    TOstraDevChevronPanel* OstraDevChevronPanel_details = nullptr;
    QLabel* Label_Strasse = nullptr;
    QLabel* Label_Ort = nullptr;
    QLabel* Label_Kontakte = nullptr;
    QLabel* Label_OP_Kunde_Caption = nullptr;
    QLabel* Label_OP_Kunde = nullptr;
    QLabel* Label_SummeOP_Caption = nullptr;
    QLabel* Label_SummeOP = nullptr;
    QTimer* Timer_RefreshDetails = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* Action_LoadSelectedKN = nullptr;
    QAction* Action_LoadSelectedKN_VG = nullptr;
    QAction* Action_KNBemerkungen = nullptr;
    QAction* Laufzeitdaten1 = nullptr;

    // The sum of the listed open items in cents ("Offene Posten").
    qint64 SummeOP() const { return m_summeOP; }
    // Set while a customer is being opened.
    bool isOnLoad = false;
    // The next scroll refreshes the details at once.
    bool doInstantRefresh = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TCursorLocation
    {
        QString Vertrag_ID;
        QString Kunden_ID;
        int Standort_ID = 0;
    };
    void fillStandorte();
    void setFlexSpalte();
    void setDateRangeEnabled();
    void applyGridSort();
    void afterOpen();
    void beforeClose();
    void afterScroll();
    void calcFields(TDataSet& ds);
    void navigate(int Direction);
    // Opens the current row's customer (on the contract's page for a contract id).
    void loadKunde(const QString& Leistung_ID);
    bool rowAtActiveLocation() const;
    QString currentText(const char* field) const;
    int currentStandort() const;

    TCursorLocation saveCursorLocation;
    QString saveFlexColumnCaption;
    qint64 m_summeOP = 0;
    // The selection the list was loaded with.
    int m_listSelektion = vsAbschluss;
    bool m_constructed = false;
};
