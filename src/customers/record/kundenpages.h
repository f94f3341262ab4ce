#pragma once

#include "platform/colors.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QWidget;
class TADOQuery;
class TDataSet;
class TKundeRezeptPage;
class TKundeVertragPage;

// What a prescription or contract page may call on the customer record that hosts it.
class TKundenRecordHost
{
public:
    virtual ~TKundenRecordHost() = default;

    // All insurance-card rows of the customer, archived ones too: prescriptions look the card
    // data they were issued for up here by KVK_ID.
    virtual TADOQuery* KundeKVKDaten() = 0;

    // Marks the whole record as changed; pages run it on every change of their own data.
    virtual void SetDataChangedSubframe() = 0;
    // Whether the record holds unsaved changes (its own or a page's).
    virtual bool FDataChangedValue() const = 0;
    // Reloads the record and its lists, as the main window's refresh does.
    virtual void ExtRefreshRecord() = 0;
    // The customer's first and last name as stored in the master data.
    virtual QString KundeName_1() const = 0;
    virtual QString KundeName_2() const = 0;
    // The shown texts of the person and address controls, for printouts: "Anrede", "Titel",
    // "Vorname", "Nachname", "Namenszusatz", "Strasse", "Geburtsdatum", "PLZ", "Ort".
    virtual QString KundeControlText(const QString& Which) const = 0;
    virtual QString KundenID() const = 0;
    // The record as a widget: owner and parent of its pages.
    virtual QWidget* RecordWidget() = 0;
    // Closes a prescription page that closes itself (after a provision or once finished). The
    // page calls it from one of its own handlers, so it is freed once control is back in the
    // event loop.
    virtual void CloseRezeptPage(TKundeRezeptPage& Page) = 0;
    // Captions the record's tab of a contract page.
    virtual void SetVertragTabTitle(TKundeVertragPage& Page, const QString& Title) = 0;
};

// A prescription page: one prescription of the customer, shown as a page of the record. The page
// is its widget: the record frees the page by freeing the widget.
class TKundeRezeptPage
{
public:
    virtual ~TKundeRezeptPage() = default;

    virtual QWidget* PageWidget() = 0;
    virtual TADOQuery* ADOQuery_Rezept() = 0;
    virtual TDataSet* ClientDataSet_Rezeptverlauf() = 0;
    virtual QLabel* Label_Title_Rezept() = 0;
    virtual QLabel* Label_Subtitle_Rezept() = 0;
    // Shows the first tab of the page's own tab set.
    virtual void SelectFirstTab() = 0;
    virtual bool Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                             const QString& Rezept_ID) = 0;
    virtual bool Save_Rezept() = 0;
    virtual void Cancel_Rezept() = 0;
    virtual void SetDefaultRezeptData() = 0;
    virtual void Load_Rezeptverlauf(int Standort_ID, const QString& Rezept_ID) = 0;
    virtual TColor RezeptElementsColor() const = 0;
    // Whether the page holds anything a save would write: its prescription being edited, visits
    // or data of its own not yet written.
    virtual bool HasPendingChanges() = 0;

    // While true the page does not report changes to the record.
    bool OnInternalChangeData = false;
};

// A contract page of the record; like a prescription page, the page is its widget.
class TKundeVertragPage
{
public:
    virtual ~TKundeVertragPage() = default;

    virtual QWidget* PageWidget() = 0;
    virtual bool Load_Vertrag(const QString& Kunden_ID, const QString& Standort_ID,
                              const QString& Vertrag_ID) = 0;
    virtual bool Save_Vertrag() = 0;
    virtual void Cancel_Vertrag() = 0;
    // Writes the page's caption into the record's contract tab set (the record's
    // SetVertragTabTitle).
    virtual void SetParentFrameKundeTabTitle() = 0;
    virtual void SelectFirstTab() = 0;
    virtual TColor PageColor() const = 0;
    // The contract, services and costs data sets for the record's printouts.
    virtual TDataSet* VertragDataSet() = 0;
    virtual TDataSet* LeistungenDataSet() = 0;
    virtual TDataSet* KostenDataSet() = 0;
};

using TRezeptPageFactory = std::function<TKundeRezeptPage*(TKundenRecordHost& Record, int Kind)>;
using TVertragPageFactory = std::function<TKundeVertragPage*(TKundenRecordHost& Record, int ContractType)>;

// Page classes are registered by prescription kind and form version: kinds 3 and 5 under form
// version 0, kinds 1 and 2 under form version 1 (older form) and 2 (form from 2011).
void RegisterRezeptPage(int Kind, int FormVersion, const QString& ClassName, TRezeptPageFactory Factory);
void UnRegisterRezeptPage(int Kind, int FormVersion);
// The page class name for a kind and form version, empty when none is registered.
QString RezeptPageClassName(int Kind, int FormVersion);
// A new page, or nullptr when no class is registered for the kind and form version.
TKundeRezeptPage* CreateRezeptPage(TKundenRecordHost& Record, int Kind, int FormVersion);

void RegisterVertragPage(TVertragPageFactory Factory);
void UnRegisterVertragPage();
TKundeVertragPage* CreateVertragPage(TKundenRecordHost& Record, int ContractType);

// The dialog that creates a Rehasport or Funktionstraining prescription for the record's
// customer ("Neues Rezept erfassen").
class TNeuesRezeptDialog
{
public:
    virtual ~TNeuesRezeptDialog() = default;
    // The customer's name and address as the record shows them.
    virtual void SetKunde(const QString& Person, const QString& Anschrift) = 0;
    // Prepares one new prescription of the customer at the location.
    virtual void AddNewRezept(const QString& FKunden_ID, const QString& FStandort_ID) = 0;
    // Selects the first kind, gives it the focus and shows the dialog; the modal result.
    virtual int ShowModal() = 0;
    // The id of the inserted prescription; empty when none was created.
    virtual QString NewRezeptID() const = 0;
};

using TNeuesRezeptDialogFactory = std::function<std::unique_ptr<TNeuesRezeptDialog>(QWidget* Owner)>;
void RegisterNeuesRezeptDialog(TNeuesRezeptDialogFactory Factory);
// A new dialog, or nullptr while none is registered.
std::unique_ptr<TNeuesRezeptDialog> CreateNeuesRezeptDialog(QWidget* Owner);
