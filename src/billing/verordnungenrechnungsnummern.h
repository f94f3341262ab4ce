#pragma once

#include "billing/belegnummerndruck.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default_list_ostradevctrl.h"
#include "platform/datasource.h"
#include "platform/datetime.h"

#include <QDate>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class TADOQuery;
class TConnection;
class TForm_Abrechnung_GKV;
class TOstraDevDateTimeEdit;

// What the run list's statement is built from.
struct TRechnungsnummernListeFilter
{
    TDateTime Von = NullDate;
    TDateTime Bis = NullDate;
    // Also runs with invoice numbers and external runs.
    bool AlleLaeufe = true;
    bool IstAdmin = true;
    QString AllowedStandorte; // comma-separated, for a user who is not an administrator
};
// The billing runs: one row per provider IK and run time.
QString BuildRechnungsnummernListeSQL(const TRechnungsnummernListeFilter& Filter);
// The billed cases of the run ARD of IK; without AlleBelege only those without invoice number.
QString BuildRechnungsnummernBelegeSQL(const QString& IK, TDateTime ARD, bool AlleBelege);
// One row per cost bearer of the cases that BelegeSQL (a case statement of the run of IK) yields,
// that is per IK the cases are billed to (QKK, from KassenNrAR of the insurer of the case's
// insurance-card data; empty for a case without one): its name and address with whether it has
// one (HatAnschrift), its invoice numbers, the number and sum of its cases, and the provider as
// the sender of its invoice.
QString BuildRechnungsnummernKostentraegerSQL(const QString& IK, const QString& BelegeSQL);
// The message that names the cases of BelegeSQL whose invoice would have no address, each with
// the reason; empty when every case has a cost bearer with an address.
QString KostentraegerOhneAnschriftText(TConnection& Connection, const QString& IK, const QString& BelegeSQL);
// "Beleg Nr. %s: ..." text of a refused invoice-number change.
QString RechnungsnummerNichtErlaubtText(const QString& BN);
// The invoice number as it is stored: trimmed, at most 21 characters.
QString NormalizeRechnungsnummer(const QString& Text);

// The past billing runs with their billed cases: invoice numbers, cancellations, re-export,
// receipt-number and QR slips, payments, and for the supplier's service staff the run resets.
class TFRAME_VerordnungenRechnungsnummern_Liste : public TFRAME_DEFAULT_LIST_OstraDevCtrl
{
public:
    explicit TFRAME_VerordnungenRechnungsnummern_Liste(QWidget* parent = nullptr);
    ~TFRAME_VerordnungenRechnungsnummern_Liste() override;

    QString FOldFieldValue;
    bool FListItemSaved = true;
    QString FLockedListItem;
    bool FListItem_QRN_Changing = false;
    bool FListItemIsExtern = true;
    // Set by the billing run while it opens this list for a print.
    bool isBelegnummerndruck = false;
    bool isRVBGPVAR = false;

    std::unique_ptr<TADOQuery> ADOQuery_Liste;
    std::unique_ptr<TADOQuery> ADOQuery_ListItem;
    // The cost bearers of the shown cases, made for printing.
    std::unique_ptr<TADOQuery> ADOQuery_Kostentraeger;
    TDataSource DataSource_Liste;
    TDataSource DataSource_ListItem;
    TOstraDevDbGrid* OstraDevDbGrid_ListItem = nullptr;
    QLabel* Label_ListItem = nullptr;
    QLabel* Label_ARSumme = nullptr;
    QGroupBox* GroupBox_Liste = nullptr;
    QGroupBox* GroupBox_ListItem = nullptr;
    TOstraDevDateTimeEdit* DateTimePickerListFrom = nullptr;
    TOstraDevDateTimeEdit* DateTimePickerListTo = nullptr;
    QCheckBox* CheckBoxListAnyRn = nullptr;
    QCheckBox* CheckBoxListItemAnyRn = nullptr;
    QCheckBox* CheckBoxListItemChangeRn = nullptr;
    QCheckBox* CheckBoxListItemWithDetails = nullptr;
    QCheckBox* CheckBoxListItemEditInList = nullptr;

    QAction* Action_ListItemSave = nullptr;
    QAction* Action_ReExportDMRZ = nullptr;
    QAction* Action_CheckExternLoopReplies = nullptr;
    QAction* Action_EditRN = nullptr;
    QAction* Action_ListItemUndoRecord = nullptr;
    QAction* Action_Mehrfachstornierung = nullptr;
    QAction* Action_CallCustomer = nullptr;
    QAction* Action_Belegnummerndruck = nullptr;
    QAction* Action_QRCodePrint = nullptr;
    QAction* Action_ForderungsmanagmentKostentraeger = nullptr;
    QAction* Action_EAStatusZuruecksetzen = nullptr;
    QAction* Action_ARLaufZuruecksetzen = nullptr;
    QMenu* PopupMenu_ListItem = nullptr;

    // Called by the main window whenever the run list is not open.
    void Load_VerordnungenRechnungsnummern_Liste();

    void AfterConstruction() override;
    bool CanPrint() override;
    bool CanRunReport(TReport& Report) override;
    bool CanFrameClose() override;
    void ExtRefreshExecute() override;
    void ExtSaveExecute() override;
    void ExtSelectAllExecute() override;
    void Action_MasterData_FirstExecute() override;
    void Action_MasterData_PriorExecute() override;
    void Action_MasterData_NextExecute() override;
    void Action_MasterData_LastExecute() override;

    void Action_RefreshList();
    void Action_ListItemChange();
    // The save question; false when the user cancelled it.
    bool Action_ListItemSaveExecute();
    void Action_EditRNExecute();
    // With Ctrl (the menu item, Ctrl+Enter) on the prescription, else on the customer.
    void Action_CallCustomerExecute(bool Ctrl = true);
    // False when the case was not cancelled.
    bool Action_ListItemUndoRecordExecute();
    void Action_MehrfachstornierungExecute();
    void Action_ReExportDMRZExecute();
    void Action_BelegnummerndruckExecute();
    void Action_QRCodePrintExecute();
    void Action_ForderungsmanagmentKostentraegerExecute();
    void ARLaufZuruecksetzen();
    void EAStatusZuruecksetzen();
    void Action_ToggleItemSelection();
    // Shows or hides the reset items and enables the case commands, as the pop-up menu does
    // when it opens.
    void UpdateListItemMenu();

    bool RewritePermission() const;
    bool LockListItem(const QString& IK);
    void UnlockListItem();
    // The current run's values.
    QString CurrentIK() const;
    TDateTime CurrentARD() const;
    bool HasListItems() const;

    // Shows the re-export form and the payments dialog; tests act on them here instead.
    std::function<int(TForm_Abrechnung_GKV& Form)> ShowRunForm;
    std::function<int(QWidget* Owner, const QString& RN, TDateTime ARD, const QString& IK)> ShowKuerzungen;
    // Shows the receipt-number print of the cases; tests look at them here instead.
    std::function<void(const QList<TBelegnummerndruckFall>& Faelle)> ShowBelegnummern;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSaved(bool Saved);
    void setReExportImage(bool Possible);
    void applyDetails();
    void applyRights();
    void calcListe();
    void calcListItem();
    void beforePostListItem();
    void qrnChanged();
    void listItemCellClick(const QString& FieldName);
    void drawListItemCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    void updateSumme();
    void updateEditing();
    // The single cancellation of the current case with its checks and question.
    bool stornieren();
    // Each case of the open case list, in list order, with the position restored afterwards.
    void forEachListItem(const std::function<void()>& Body);
    // A case of the run whose prescription was billed later or is provided again; empty when none.
    QString blockierteFaelle();
    bool optionQuestion(QCheckBox* Box, const QString& Text, bool Always);
    QString listItem(const char* Field) const;

    // A start after the end is refused with the period listed before shown again; false then.
    bool periodAccepted();

    QSplitter* m_splitter = nullptr;
    // The period of the runs listed last (at first the one shown).
    QDate m_listVon;
    QDate m_listBis;
    bool m_refreshing = false;
    bool m_inScroll = false;
    QString m_saveImage;
};
