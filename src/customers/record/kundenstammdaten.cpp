/*
 * Shows, edits and stores one customer: person, address, insurance card, contacts and bank details
 * on the first page, with further tabs for the other parts of the record. Load_Kundendaten opens
 * the joined master query, tells a new customer from a stored one and switches on the tabs the
 * status summary calls for; pages fetch their own data when they are shown. A save posts the
 * master query, whose BeforePost handler writes two tables with its own SQL and whose AfterPost
 * handler closes and reloads the record. FIsNewCustomer and FDataChanged steer these paths, and a
 * customer number reserved for an insert is given back if the insert fails.
 */
#include "customers/record/kundenstammdaten.h"

#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/geburtsdatum.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/rights/secureobjects.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "customers/record/form_dlg_check_kunde_bestand.h"
#include "customers/record/form_dlg_kvk_edit.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/transaction.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Shared by the instances of the class, not held per record. When set, it receives the text of a
// non-blank statement in execute just before that statement runs, so it also sees statements that
// then fail or are repeated by a retry.
std::function<void(const QString&)> TFRAME_Kundenstammdaten_OstraDevCtrl::OnStatement;

namespace {

// Stands in for the name and address while the master query is closed. An open query without a
// place gives an empty address instead, so the two cases stay distinguishable on the compact view.
const QString NotAvailable = QStringLiteral("- Daten nicht verfügbar -");

// The object name is set along with the title because widgets here are found by name; the title
// alone is only display text.
QGroupBox* group(const QString& title, QWidget* parent, const char* name)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The picture of open remarks: a note in the colour of the blinking label (grey or red), so that
// it reads as the remarks' sign and not as a stray dot.
QPixmap bemerkungBild(const QColor& ink)
{
    // The sheet spans 2.5 to 13.5 across and 1.5 to 14.5 down, which leaves room for the pen
    // inside the 16 x 16 pixmap. Its upper right corner is cut from (10.5, 1.5) to (13.5, 4.5),
    // and the polyline below draws the folded flap into that cut.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF{QPointF(10.5, 1.5), QPointF(10.5, 4.5), QPointF(13.5, 4.5)});
    // Three text lines at even steps of 2.5, the first one below the fold that ends at 4.5.
    for (const double y : {7.5, 10.0, 12.5})
        p.drawLine(QPointF(5, y), QPointF(11, y));
    return pixmap;
}

} // namespace

// Builds the short view of the customer that ShowKundeKompakt puts on the other pages. The labels
// start empty and are filled from there. The captions are aligned to the top because the address
// runs over two lines, and the second column takes the spare width.
TFRAME_Kunde_Kompakt::TFRAME_Kunde_Kompakt(QWidget* parent) : QFrame(parent)
{
    auto* box = new QGroupBox(QStringLiteral(" Kundendaten / Kompakt "), this);
    auto* grid = new QGridLayout(box);
    Label_Person = new QLabel(box);
    Label_Person->setObjectName(QStringLiteral("Label_Person"));
    Label_Anschrift = new QLabel(box);
    Label_Anschrift->setObjectName(QStringLiteral("Label_Anschrift"));
    grid->addWidget(new QLabel(QStringLiteral("Person:"), box), 0, 0, Qt::AlignTop);
    grid->addWidget(Label_Person, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Anschrift:"), box), 1, 0, Qt::AlignTop);
    grid->addWidget(Label_Anschrift, 1, 1);
    grid->setColumnStretch(1, 1);
    (new QVBoxLayout(this))->addWidget(box);
}

// Sets up the queries and their handlers first, then the widgets bound to them, and ends in the
// state of a new customer with just the master data tab showing. The order matters: the build
// methods use the tool bar actions, sheets and tab bars made before them. No customer is read
// here; that happens in Load_Kundendaten.
TFRAME_Kundenstammdaten_OstraDevCtrl::TFRAME_Kundenstammdaten_OstraDevCtrl(QWidget* parent)
    : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent),
      ADOQuery_Kunde_Stammdaten(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kunde_Orte(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kunde_Kontaktdaten(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Bankverbindungen(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_ETK_Kunde(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kunde_Anamnese(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kunde_KVKDaten(std::make_unique<TADOQuery>(DMConnection()))
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    q.Name = QStringLiteral("ADOQuery_Kunde_Stammdaten");
    // In batch mode a Post stays in the local row set and sends nothing to the server. The row
    // comes from a join of two tables, so beforePostStammdaten writes each table with its own
    // statement instead.
    q.LockType = ltBatchOptimistic;
    // The lookup fields and the list sources depend on the shared lookup module. Without it the
    // record can still be built, but the lists for salutation, title and contact kinds have no
    // data set.
    if (DM_GlobalLookup) {
        q.AddLookupField(QStringLiteral("PLZ"), ftString, 6, QStringLiteral("Ort_ID"),
                         &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("PLZ"));
        q.AddLookupField(QStringLiteral("Ort"), ftString, 50, QStringLiteral("Ort_ID"),
                         &DM_GlobalLookup->ADOQuery_Orte, QStringLiteral("Ort_ID"), QStringLiteral("Ort"));
        DataSource_Anreden.SetDataSet(&DM_GlobalLookup->ADOQuery_Anreden);
        DataSource_Titel.SetDataSet(&DM_GlobalLookup->ADOQuery_Titel);
        DataSource_Kontaktarten.SetDataSet(&DM_GlobalLookup->ADOQuery_Kontaktarten);
        // A place made in the places dialog meanwhile is offered for the postal code shown.
        connect(DM_GlobalLookup, &TDM_GlobalLookup::OrteChanged, this, [this] {
            // A narrowed list is reloaded by the text typed, not by the stored place, so a place
            // just created shows up without the user having to type the code again. With an empty
            // code there is nothing to search for.
            if (Edit_PlZ && !Edit_PlZ->text().trimmed().isEmpty())
                Load_Orte(QString(), Edit_PlZ->text(), true);
        });
    }
    // Display labels and the date format belong to the field objects, so they are set after each
    // opening. The labels are not cosmetic: CheckPflichtfelder lists missing fields by
    // DisplayLabel, and without this step the user would be shown column names such as Name_1.
    q.AfterOpen = [](TDataSet& ds) {
        for (auto [field, label] :
             {std::pair{"Name_1", "Vorname"}, {"Name_2", "Nachname"}, {"Anrede_ID", "Anrede"}})
            if (TField* f = ds.FindField(QString::fromLatin1(field)))
                f->SetDisplayLabel(QString::fromLatin1(label));
        if (TField* f = ds.FindField(QStringLiteral("Geburtsdatum"))) {
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
            SetGeburtsdatumText(*f);
        }
    };
    // The handlers tie the query to the record: starting an edit or an insert marks the record as
    // changed, moving to a row renews the caption, and posting runs the real write before and the
    // reload after. Code that puts the query into edit state therefore also enables the save,
    // without calling SetDataChanged itself.
    q.OnNewRecord = [this](TDataSet&) { InitNewKunde(); };
    q.AfterEdit = [this](TDataSet&) { SetDataChanged(true); };
    q.AfterInsert = [this](TDataSet&) { SetDataChanged(true); };
    q.AfterScroll = [this](TDataSet&) { SetFrameCaption(); };
    q.BeforePost = [this](TDataSet&) { beforePostStammdaten(); };
    q.AfterPost = [this](TDataSet&) { afterPostStammdaten(); };
    // The postal code edit is not bound to a field, so cancelling the row does not restore it.
    // Loading the places by the stored Ort_ID brings back both the matching list and the code. A
    // cancelled insert leaves no row, and the check for an empty set skips it.
    q.AfterCancel = [this](TDataSet& ds) {
        if (ds.Active() && !ds.IsEmpty() && !ds.FieldByName(QStringLiteral("Ort_ID")).IsNull())
            Load_Orte(ds.FieldByName(QStringLiteral("Ort_ID")).AsString(), QString(), false);
    };
    DataSource_Kunde_Stammdaten.SetDataSet(&q);
    ADOQuery_Kunde_Orte->Name = QStringLiteral("ADOQuery_Kunde_Orte");
    ADOQuery_Kunde_Orte->LockType = ltReadOnly;
    DataSource_Kunde_Orte.SetDataSet(ADOQuery_Kunde_Orte.get());

    // The joined row is split over two tables, and these lists say which column goes where. A new
    // editable column has to be added to the list of its table, otherwise its changes are left out
    // of the UPDATE and the INSERT. The insert lists are the update lists plus the key and editing
    // columns, which an UPDATE of the record does not touch.
    UpdateFieldsKundenMaster = {
        QStringLiteral("Anrede_ID"), QStringLiteral("Titel_ID"),     QStringLiteral("Name_1"),
        QStringLiteral("Name_2"),    QStringLiteral("Namenszusatz"), QStringLiteral("Strasse"),
        QStringLiteral("Ort_ID"),    QStringLiteral("Geburtsdatum"), QStringLiteral("istAktiv")};
    UpdateFieldsKundenDetails = {QStringLiteral("Schichtdienst"), QStringLiteral("Zuzahlungsbefreiung")};
    const QStringList keys = {QStringLiteral("Kunden_ID"),   QStringLiteral("StandortID"),
                              QStringLiteral("Standort_ID"), QStringLiteral("Bearb_ID"),
                              QStringLiteral("Bearb_Datum"), QStringLiteral("IstArchiv")};
    InsertFieldsKundenMaster = UpdateFieldsKundenMaster + keys;
    InsertFieldsKundenDetails = UpdateFieldsKundenDetails + keys;

    // A hidden, disabled parent for pages that must exist but not be seen. The contact page waits
    // here until the customer is stored; unparkKontaktPage recognises the waiting state by this
    // parent.
    DummyPCPanelCtrl = new QWidget(this);
    DummyPCPanelCtrl->setObjectName(QStringLiteral("DummyPCPanelCtrl"));
    DummyPCPanelCtrl->hide();
    DummyPCPanelCtrl->setEnabled(false);

    buildToolbar();
    PageControl_Kunde = new QTabWidget(OstraDevPCPanel_Default);
    PageControl_Kunde->setObjectName(QStringLiteral("PageControl_Kunde"));
    const auto sheet = [this](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        PageControl_Kunde->addTab(w, caption);
        return w;
    };
    TabSheet_Kundenstammdaten = sheet("TabSheet_Kundenstammdaten", QStringLiteral("Stammdaten"));
    TabSheet_Kunde_Anamnese = sheet("TabSheet_Kunde_Anamnese", QStringLiteral("Anamnese"));
    TabSheet_Kunde_Rezepte = sheet("TabSheet_Kunde_Rezepte", QStringLiteral("Rezepte"));
    TabSheet_Kunde_Vertraege = sheet("TabSheet_Kunde_Vertraege", QStringLiteral("Verträge"));
    TabSheet_Kunde_Dokumente = sheet("TabSheet_Kunde_Dokumente", QStringLiteral("Dokumente"));
    TabSheet_Kunde_Etiketten = sheet("TabSheet_Kunde_Etiketten", QStringLiteral("Etiketten"));
    // These three pages get their layout now because the tab bars below are added through
    // layout(), which would be null otherwise. The remaining sheets are laid out by their build
    // methods.
    for (QWidget* page : {TabSheet_Kunde_Rezepte, TabSheet_Kunde_Vertraege, TabSheet_Kunde_Dokumente})
        new QVBoxLayout(page);
    TabSet_Rezepte = new QTabBar(TabSheet_Kunde_Rezepte);
    TabSet_Rezepte->setObjectName(QStringLiteral("TabSet_Rezepte"));
    // The first tab of this bar and of the contract bar below is the overview.
    TabSet_Rezepte->addTab(QStringLiteral("Rezeptübersicht"));
    TabSheet_Kunde_Rezepte->layout()->addWidget(TabSet_Rezepte);
    TabSet_Vertraege = new QTabBar(TabSheet_Kunde_Vertraege);
    TabSet_Vertraege->setObjectName(QStringLiteral("TabSet_Vertraege"));
    TabSet_Vertraege->addTab(QStringLiteral("Übersicht Verträge"));
    TabSheet_Kunde_Vertraege->layout()->addWidget(TabSet_Vertraege);

    Label_Kunde_Bemerkungen =
        new QLabel(QStringLiteral(">>> Bemerkungen vorhanden <<<"), OstraDevPCPanel_Default);
    Label_Kunde_Bemerkungen->setObjectName(QStringLiteral("Label_Kunde_Bemerkungen"));
    Label_Kunde_Bemerkungen->hide();
    Label_Kunde_Bemerkungen->setCursor(Qt::PointingHandCursor);
    // Clicks on the label arrive in eventFilter, which triggers the remarks action; a QLabel has
    // no clicked signal of its own.
    Label_Kunde_Bemerkungen->installEventFilter(this);
    // Beside the tabs, not above them: shown or hidden, it moves no tab and takes no height from
    // the pages.
    PageControl_Kunde->setCornerWidget(Label_Kunde_Bemerkungen, Qt::TopRightCorner);
    PageLayout()->addWidget(PageControl_Kunde, 1);

    buildStammdaten();
    buildAnamnese();
    buildEtiketten();
    buildLeistungActions();
    buildRezepte();
    buildVertraege();
    buildKurse();
    buildDokumente();
    // Connected after the pages are built. The tab widget already reports a current page when its
    // first tab is added, and pageShown would then run on controls that do not exist yet.
    connect(PageControl_Kunde, &QTabWidget::currentChanged, this, [this](int index) { pageShown(index); });

    Timer__Bemerkungen = new QTimer(this);
    Timer__Bemerkungen->setObjectName(QStringLiteral("Timer__Bemerkungen"));
    Timer__Bemerkungen->setInterval(500);
    // This timer blinks the remarks sign when there is no main window. SetBemerkungHinweis starts
    // the main window's timer instead if there is one, so the interval set here counts in the
    // first case only.
    connect(Timer__Bemerkungen, &QTimer::timeout, this, [this] { OnGetTimerActiveFrame(500); });

    SetKontaktListLock(false);
    // Until the customer is stored only the card data have a tab; the contact page is parked.
    TabSet_KVK_Kontaktdaten->addTab(QStringLiteral("KVK-Daten"));
    // Taking the page out of the stack leaves it without a place there, which is why the tab
    // handler checks indexOf before it switches. The stack now holds the card page at index 0 and
    // the bank page at index 1, until the contact page is put back between them.
    OstraDevPanelControl_KVK_Kontaktdaten_Bank->removeWidget(OstraDevPCPanel_Kontaktdaten);
    OstraDevPCPanel_Kontaktdaten->setParent(DummyPCPanelCtrl);
    OstraDevPanelControl_KVK_Kontaktdaten_Bank->setCurrentWidget(OstraDevPCPanel_KVK);
    OstraDevPCPanel_Default->SetCaption(QString());
    // The record counts as new until Load_Kundendaten is given a stored customer's id. Until then
    // the master data flag is the one tab flag set.
    FIsNewCustomer = true;
    FKundenTabs = kftStammdaten;
    GroupBox_Kontakt_EditView->hide();
    Panel_Container_Kunde_Kurse->hide();
    SetKundenTabsVisible(TabSheet_Kundenstammdaten);
    // The contact lists take over the row colours set for the whole program, if the data module is
    // there. The fixed cells get their own colours afterwards, so that the assignment does not
    // overwrite them.
    if (DM) {
        OstraDevDbGridDesigner_Kontakte->RowColors().Assign(DM->OstraDevDbGridDesigner_Global.RowColors());
    }
    OstraDevDbGridDesigner_Kontakte->RowColors().SetFixedCellColor(TColor(0xC0C0C0));
    OstraDevDbGridDesigner_Kontakte->RowColors().SetFixedCellTextColor(TColor(0));
    PageControl_Kunde->setCurrentWidget(TabSheet_Kundenstammdaten);
}

// Gives back reserved numbers, frees the service pages and then cuts the ties between data sets
// and controls. Errors while giving numbers back are swallowed, because an exception leaving a
// destructor would end the program.
TFRAME_Kundenstammdaten_OstraDevCtrl::~TFRAME_Kundenstammdaten_OstraDevCtrl()
{
    // A new customer's or contact's id is given back when the frame goes before it is written.
    if (!m_reservedKundenID.isEmpty() && OstraHelper) {
        try {
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), m_reservedKundenID,
                                                         LoggedInUserID(), false);
        } catch (...) {
        }
    }
    try {
        releaseKontaktReservation(true);
        releaseKVKReservation();
    } catch (...) {
    }
    freeLeistungPages();
    // From here on the data sets may still change state while they are torn down. With the
    // handlers cleared, none of those changes can call into a record that is half destroyed.
    DataSource_Kontakt_EditView.OnDataChange = nullptr;
    for (TDataSet* ds : recordDataSets()) {
        ds->AfterScroll = nullptr;
        ds->AfterCancel = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterOpen = nullptr;
        ds->OnCalcFields = nullptr;
    }
    // The data sources and data sets are members and go before the child widgets, which the
    // QWidget base class deletes last. Bound controls have to let go of them now, or they would
    // hold pointers to destroyed objects.
    DetachDataControls(this);
}

// Lists the record's data sets with the master query first. Cancelling walks the list backwards,
// so dependent data are given up before the customer row; a new set belongs behind the sets it
// depends on. Callers use the pointers without a null check, so the queries must have been created
// by the time this is called.
QList<TDataSet*> TFRAME_Kundenstammdaten_OstraDevCtrl::recordDataSets()
{
    QList<TDataSet*> sets{
        ADOQuery_Kunde_Stammdaten.get(), ADOQuery_Kunde_Orte.get(),       ADOQuery_Kunde_Kontaktdaten.get(),
        &ClientDataSet_TelFaxMo,         &ClientDataSet_Internet,         &ClientDataSet_Messaging,
        &ClientDataSet_Kontakt_EditView, ADOQuery_Bankverbindungen.get(), &ClientDataSet_ETK_Kategorien,
        &ClientDataSet_ETK_Kunde,        ADOQuery_Kunde_Anamnese.get(),   &ClientDataSet_Kunde_Diagnosen,
        ADOQuery_Kunde_KVKDaten.get(),   &ClientDataSet_Kunde_KVKDaten,   &ClientDataSet_KKassen};
    sets << ADOQuery_Kunde_Kurszuordnungen.get() << ADOQuery_Kunde_Kurstermine.get()
         << ADOQuery_Kunde_Dokumente.get();
    return sets;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildToolbar()
{
    // Creates an action owned by the record and connects it. The callable is moved into the
    // connection, so it lives as long as that does, and the checked state sent by triggered is
    // dropped.
    const auto action = [this](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    Action_Save_Kunde_MasterDetailData =
        action("Action_Save_Kunde_MasterDetailData", QStringLiteral("Speichern"),
               [this] { Action_Save_Kunde_MasterDetailDataExecute(); });
    Action_Cancel_Kunde_MasterDetailData =
        action("Action_Cancel_Kunde_MasterDetailData", QStringLiteral("Verwerfen"),
               [this] { Action_Cancel_Kunde_MasterDetailDataExecute(); });
    Action_Init_Kunde_Bemerkungen =
        action("Action_Init_Kunde_Bemerkungen", QStringLiteral("Bemerkungen zum Kunden"),
               [this] { Action_Init_Kunde_BemerkungenExecute(); });
    Action_Neu_Bemerkung = action("Action_Neu_Bemerkung", QStringLiteral("Neue Bemerkung"),
                                  [this] { Action_Neu_BemerkungExecute(); });
    Action_Write_Kundenkarte = action("Action_Write_Kundenkarte", QStringLiteral("Kundenkarte schreiben"),
                                      [this] { Action_Write_KundenkarteExecute(); });
    Action_Vertrag_Alt_Laufzeit_Edit =
        action("Action_Vertrag_Alt_Laufzeit_Edit", QStringLiteral("Vertragslaufzeit bearbeiten"),
               [this] { Action_Vertrag_Alt_Laufzeit_EditExecute(); });
    SetDataChangedSubframeAction =
        action("SetDataChangedSubframe", QString(), [this] { SetDataChangedSubframeExecute(); });
    Action_Neu_Kontakt = action("Action_Neu_Kontakt", QStringLiteral("Neuen Kontaktdateneintrag"),
                                [this] { Action_Neu_KontaktExecute(); });
    Action_Neu_Kontodaten = action("Action_Neu_Kontodaten", QStringLiteral("Neue Bankverbindung"),
                                   [this] { Action_Neu_KontodatenExecute(); });
    Action_Neu_Anamnese = action("Action_Neu_Anamnese", QStringLiteral("Anamnese bearbeiten"),
                                 [this] { Action_Neu_AnamneseExecute(); });
    // The save and cancel of the base tool bar run the record's own actions.
    ToolButton_Save->setDefaultAction(Action_Save_Kunde_MasterDetailData);
    ToolButton_Cancel->setDefaultAction(Action_Cancel_Kunde_MasterDetailData);
    ToolButton_Delete->hide();
    // A tool button with a default action takes its caption and enabled state from the action.
    // Disabling the action, for example through rights, thus also disables the button and the menu
    // entries that share it.
    ToolButton_Kunde_Bemerkungen = new QToolButton(ToolBar_Buttons);
    ToolButton_Kunde_Bemerkungen->setObjectName(QStringLiteral("ToolButton_Kunde_Bemerkungen"));
    ToolButton_Kunde_Bemerkungen->setDefaultAction(Action_Init_Kunde_Bemerkungen);
    ToolBar_Buttons->addSeparator();
    ToolBar_Buttons->addWidget(ToolButton_Kunde_Bemerkungen);
    ToolBar_Buttons->addSeparator();
    auto* karte = new QToolButton(ToolBar_Buttons);
    karte->setObjectName(QStringLiteral("ToolButton3"));
    karte->setDefaultAction(Action_Write_Kundenkarte);
    ToolBar_Buttons->addWidget(karte);
    ToolBar_Buttons->addSeparator();

    // The same action objects are put into the menu for new entries and into the context menu, so
    // both run the same checks, such as the refusal for a customer not yet stored.
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Kontakt);
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Kontodaten);
    PopupMenu_ToolButton_Neu->addSeparator();
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Anamnese);
    PopupMenu_ToolButton_Neu->addSeparator();
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Bemerkung);
    PopupMenu_Frame_Context->addAction(Action_Neu_Bemerkung);
    PopupMenu_Frame_Context->addAction(Action_Neu_Kontakt);
}

// Builds the first page: person, address and special settings on the left, the tabbed card,
// contact and bank area on the right. The controls are bound to the master query's data source,
// except for the postal code edit, which only narrows the list of places.
void TFRAME_Kundenstammdaten_OstraDevCtrl::buildStammdaten()
{
    auto* outer = new QGridLayout(TabSheet_Kundenstammdaten);
    outer->setObjectName(QStringLiteral("GridPanel_Stammdaten"));
    auto* person = group(QStringLiteral(" Person "), TabSheet_Kundenstammdaten, "GroupBox_Person");
    auto* personGrid = new QGridLayout(person);
    const auto edit = [this](QWidget* parent, const char* name, const char* field) {
        auto* e = new TDBEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Kunde_Stammdaten);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    };
    // The box stores the value of the key column in the record's field and shows the list column.
    // For the salutation, Anrede_ID is written while the user reads Anrede.
    const auto lookup = [this](QWidget* parent, const char* name, const char* field, TDataSource* list,
                               const char* key, const char* shown) {
        auto* box = new TDBLookupComboBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        box->SetListSource(list);
        box->SetKeyField(QString::fromLatin1(key));
        box->SetListField(QString::fromLatin1(shown));
        box->SetDataSource(&DataSource_Kunde_Stammdaten);
        box->SetDataField(QString::fromLatin1(field));
        return box;
    };
    DBLookupComboBox_Anrede =
        lookup(person, "DBLookupComboBox_Anrede", "Anrede_ID", &DataSource_Anreden, "Anrede_ID", "Anrede");
    DBLookupComboBox_Titel =
        lookup(person, "DBLookupComboBox_Titel", "Titel_ID", &DataSource_Titel, "Titel_ID", "Titel");
    DBEdit_Vorname = edit(person, "DBEdit_Vorname", "Name_1");
    DBEdit_Nachname = edit(person, "DBEdit_Nachname", "Name_2");
    DBEdit_Namenszusatz = edit(person, "DBEdit_Namenszusatz", "Namenszusatz");
    // The birth date has the keys of every date field (Home starts at the day, not inside the old
    // text) and the rule of birth dates; a card's birth date is checked by the save.
    DBEdit_Geburtsdatum = new TOstraDevDbDateTimePicker(person);
    DBEdit_Geburtsdatum->setObjectName(QStringLiteral("DBEdit_Geburtsdatum"));
    DBEdit_Geburtsdatum->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DBEdit_Geburtsdatum->SetTwoDigitYearWindow(GeburtsdatumTwoDigitYearWindow);
    // Runs when a date is entered in the control. A date that reaches the field by another way,
    // such as from a card, does not pass here, which is why CheckPflichtfelder looks at the birth
    // date again.
    DBEdit_Geburtsdatum->OnValidateDate = [](TOstraDevDbDateTimePicker*, TDateTime value) {
        CheckGeburtsdatum(value);
    };
    DBEdit_Geburtsdatum->SetDataSource(&DataSource_Kunde_Stammdaten);
    DBEdit_Geburtsdatum->SetDataField(QStringLiteral("Geburtsdatum"));
    DBEdit_Geburtsdatum->DoLoaded();
    for (TDBEdit* e : {DBEdit_Vorname, DBEdit_Nachname})
        e->OnKeyPress = [](QObject* sender, QChar& key) {
            CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
        };
    // The row number is raised in the second call only, so that a caption and its control land in
    // the same row. The order of this list is the order on the screen.
    int row = 0;
    for (auto [caption, control] : {std::pair<const char*, QWidget*>{"Anrede:", DBLookupComboBox_Anrede},
                                    {"Titel:", DBLookupComboBox_Titel},
                                    {"Vorname:", DBEdit_Vorname},
                                    {"Nachname:", DBEdit_Nachname},
                                    {"Namenszusatz:", DBEdit_Namenszusatz},
                                    {"Geburtsdatum:", DBEdit_Geburtsdatum}}) {
        personGrid->addWidget(new QLabel(QString::fromUtf8(caption), person), row, 0);
        personGrid->addWidget(control, row++, 1);
    }
    auto* anschrift = group(QStringLiteral(" Anschrift  "), TabSheet_Kundenstammdaten, "GroupBox_Anschrift");
    auto* anschriftGrid = new QGridLayout(anschrift);
    DBEdit_Strasse = edit(anschrift, "DBEdit_Strasse", "Strasse");
    DBEdit_Strasse->OnKeyPress = [](QObject* sender, QChar& key) {
        CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
    };
    // The filter reports font changes of the edit, after which its minimum width is measured
    // again. The call that follows sets the width for the font it has now.
    DBEdit_Strasse->installEventFilter(this);
    fitStrasse();
    Edit_PlZ = new QLineEdit(anschrift);
    Edit_PlZ->setObjectName(QStringLiteral("Edit_PlZ"));
    // A German postal code whole, with the edit's frame and margins.
    Edit_PlZ->setMinimumWidth(Edit_PlZ->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    // Typing narrows the list of places. Code that sets the text itself raises m_settingPLZ first;
    // without the flag, showing the stored code of a customer would start a search by code and
    // replace the list that was just loaded by Ort_ID.
    connect(Edit_PlZ, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_settingPLZ)
            Load_Orte(QString(), text, true);
    });
    DBLookupComboBox_Ort =
        lookup(anschrift, "DBLookupComboBox_Ort", "Ort_ID", &DataSource_Kunde_Orte, "Ort_ID", "Ort");
    // The list holds the places found by Load_Orte, not the whole table. While the code has two
    // characters or fewer the list is closed and there is nothing to choose.
    DBLookupComboBox_Ort->SetDropDownRows(15);
    // Wide enough for long place names ("Garmisch-Partenkirchen") whatever the list holds.
    DBLookupComboBox_Ort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DBLookupComboBox_Ort->setMinimumContentsLength(24);
    // The place below the postal code leaves the contact area beside the group room for its lists.
    anschriftGrid->addWidget(new QLabel(QStringLiteral("Straße / HNr.:"), anschrift), 0, 0);
    anschriftGrid->addWidget(DBEdit_Strasse, 0, 1, 1, 2);
    anschriftGrid->addWidget(new QLabel(QStringLiteral("Plz:"), anschrift), 1, 0);
    anschriftGrid->addWidget(Edit_PlZ, 1, 1);
    anschriftGrid->addWidget(new QLabel(QStringLiteral("Ort:"), anschrift), 2, 0);
    anschriftGrid->addWidget(DBLookupComboBox_Ort, 2, 1, 1, 2);
    anschriftGrid->setColumnStretch(2, 1);

    auto* sonder = group(QStringLiteral(" Sondereinstellungen "), TabSheet_Kundenstammdaten,
                         "GroupBox_Sondereinstellungen");
    auto* sonderLayout = new QVBoxLayout(sonder);
    Image_Kunde_Bemerkungen = new QLabel(sonder);
    Image_Kunde_Bemerkungen->setObjectName(QStringLiteral("Image_Kunde_Bemerkungen"));
    Image_Kunde_Bemerkungen->setToolTip(QStringLiteral("Bemerkungen vorhanden..."));
    Image_Kunde_Bemerkungen->hide();
    Image_Kunde_Bemerkungen->setCursor(Qt::PointingHandCursor);
    // As with the label beside the tabs, the click is caught in eventFilter; both signs open the
    // same dialog.
    Image_Kunde_Bemerkungen->installEventFilter(this);
    // The columns hold numbers, and the two strings map them to the box. InitNewKunde sets both
    // fields for a new customer, so the boxes do not start out undefined.
    const auto check = [this, sonder](const char* name, const QString& caption, const char* field) {
        auto* box = new TDBCheckBox(caption, sonder);
        box->setObjectName(QString::fromLatin1(name));
        box->SetValueChecked(QStringLiteral("1"));
        box->SetValueUnchecked(QStringLiteral("0"));
        box->SetDataSource(&DataSource_Kunde_Stammdaten);
        box->SetDataField(QString::fromLatin1(field));
        return box;
    };
    DBCheckBox_Kunde_Aktiv =
        check("DBCheckBox_Kunde_Aktiv", QStringLiteral("Aktives Kundenkonto"), "IstAktiv");
    DBCheckBox_Kunde_Schichtdienst = check(
        "DBCheckBox_Kunde_Schichtdienst", QStringLiteral("Kunde arbeitet im Schichtdienst"), "Schichtdienst");
    sonderLayout->addWidget(Image_Kunde_Bemerkungen);
    sonderLayout->addWidget(DBCheckBox_Kunde_Aktiv);
    sonderLayout->addWidget(DBCheckBox_Kunde_Schichtdienst);
    sonderLayout->addStretch(1);

    auto* container = new QWidget(TabSheet_Kundenstammdaten);
    container->setObjectName(QStringLiteral("Panel_Container_KVK_Kontaktdaten"));
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    TabSet_KVK_Kontaktdaten = new QTabBar(container);
    TabSet_KVK_Kontaktdaten->setObjectName(QStringLiteral("TabSet_KVK_Kontaktdaten"));
    OstraDevPanelControl_KVK_Kontaktdaten_Bank = new QStackedWidget(container);
    OstraDevPanelControl_KVK_Kontaktdaten_Bank->setObjectName(
        QStringLiteral("OstraDevPanelControl_KVK_Kontaktdaten_Bank"));
    OstraDevPCPanel_KVK = new QWidget;
    OstraDevPCPanel_KVK->setObjectName(QStringLiteral("OstraDevPCPanel_KVK"));
    OstraDevPCPanel_Kontaktdaten = new QWidget;
    OstraDevPCPanel_Kontaktdaten->setObjectName(QStringLiteral("OstraDevPCPanel_Kontaktdaten"));
    OstraDevPCPanel_Bank = new QWidget;
    OstraDevPCPanel_Bank->setObjectName(QStringLiteral("OstraDevPCPanel_Bank"));
    // The order here must match the tab handler below: card, contacts, bank. unparkKontaktPage
    // later inserts the contact page at index 1 again to restore it.
    for (QWidget* page : {OstraDevPCPanel_KVK, OstraDevPCPanel_Kontaktdaten, OstraDevPCPanel_Bank})
        OstraDevPanelControl_KVK_Kontaktdaten_Bank->addWidget(page);
    buildKVK(OstraDevPCPanel_KVK);
    buildKontakte(OstraDevPCPanel_Kontaktdaten);
    buildBank(OstraDevPCPanel_Bank);
    containerLayout->addWidget(TabSet_KVK_Kontaktdaten);
    containerLayout->addWidget(OstraDevPanelControl_KVK_Kontaktdaten_Bank, 1);
    // Translates the tab index into a page: 1 is contacts, 2 is the bank, anything else the card,
    // including -1 for an empty bar. The page is looked up by pointer because the stack's own
    // indexes shift while the contact page is parked.
    connect(TabSet_KVK_Kontaktdaten, &QTabBar::currentChanged, this, [this](int index) {
        QWidget* page = index == 1   ? OstraDevPCPanel_Kontaktdaten
                        : index == 2 ? OstraDevPCPanel_Bank
                                     : OstraDevPCPanel_KVK;
        // Each page's data are loaded the first time it becomes active.
        if (ADOQuery_Kunde_Stammdaten->Active() && !FIsNewCustomer) {
            const QString id = GetKunden_ID();
            if (page == OstraDevPCPanel_KVK && !ADOQuery_Kunde_KVKDaten->Active())
                Load_KVKDaten(id);
            else if (page == OstraDevPCPanel_Kontaktdaten && !ADOQuery_Kunde_Kontaktdaten->Active())
                Load_Kontakte(id);
            else if (page == OstraDevPCPanel_Bank && !ADOQuery_Bankverbindungen->Active())
                Load_Bankverbindungen(id);
        }
        if (OstraDevPanelControl_KVK_Kontaktdaten_Bank->indexOf(page) >= 0)
            OstraDevPanelControl_KVK_Kontaktdaten_Bank->setCurrentWidget(page);
    });

    // Takes the stretching row of the left column. It is hidden for a new customer and shown by
    // Load_Kundendaten once a stored one is loaded.
    Panel_Container_Kunde_Kurse = new QWidget(TabSheet_Kundenstammdaten);
    Panel_Container_Kunde_Kurse->setObjectName(QStringLiteral("Panel_Container_Kunde_Kurse"));

    // The contact area takes the whole height beside the customer's data: at the main window's
    // first size its contact lists and the details of a contact fit only one above the other.
    outer->addWidget(person, 0, 0);
    outer->addWidget(anschrift, 1, 0);
    outer->addWidget(sonder, 2, 0);
    outer->addWidget(Panel_Container_Kunde_Kurse, 3, 0);
    // Spans the four rows of the left column. Row 3 takes the spare height, so the three groups
    // above keep their natural size.
    outer->addWidget(container, 0, 1, 4, 1);
    outer->setColumnStretch(1, 1);
    outer->setRowStretch(3, 1);
}

// Registers the two actions and the personal data controls as secured objects and then applies the
// rights. ApplyRights comes last so that it finds the objects just added. A further control that
// should depend on rights has to be added before that call.
void TFRAME_Kundenstammdaten_OstraDevCtrl::AfterConstruction()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::AfterConstruction();
    SecObjects->AddAction(Action_Write_Kundenkarte);
    SecObjects->AddAction(Action_Vertrag_Alt_Laufzeit_Edit);
    for (QWidget* control :
         {static_cast<QWidget*>(DBEdit_Nachname), static_cast<QWidget*>(DBEdit_Vorname),
          static_cast<QWidget*>(DBEdit_Namenszusatz), static_cast<QWidget*>(DBEdit_Geburtsdatum),
          static_cast<QWidget*>(DBEdit_Strasse)})
        SecObjects->AddControl(control);
    ApplyRights();
}

// --- loading ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Open_Kundenstammdaten(const QString& Kunden_ID)
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    if (!q.Active()) {
        QStringList lines = {
            QStringLiteral("SELECT k.*, d.Schichtdienst, d.Zuzahlungsbefreiung FROM tab_kunden_details d"),
            QStringLiteral("LEFT JOIN tab_kunden k ON ("),
            QStringLiteral("k.Kunden_ID = d.Kunden_ID"),
            QStringLiteral("AND"),
            QStringLiteral("k.StandortID = d.StandortID"),
            QStringLiteral("AND"),
            QStringLiteral("k.IstArchiv = d.IstArchiv"),
            QStringLiteral(")"),
            QStringLiteral("WHERE 1=1"),
            QStringLiteral("AND"),
            QStringLiteral("d.Kunden_ID = ") + sqlfSingleQuoted(Kunden_ID, true),
            QStringLiteral("AND"),
            QStringLiteral("d.StandortID = ") + QString::number(ActiveStandortOr1()),
            QStringLiteral("AND"),
            QStringLiteral("d.IstArchiv = 0")};
        // For a new customer the query returns no rows but all its columns. That gives Append a
        // complete record to fill without reading another customer.
        if (FIsNewCustomer)
            lines << QStringLiteral("LIMIT 0,0");
        SetQueryLines(q, lines);
        q.Open();
    }
    return q.Active();
}

// Loads a stored customer, or starts a new one when the id is empty or "0". The result says
// whether the query is open, so it is true for a new customer as well. Errors are shown here and
// not passed on; an abort ends the load silently.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Kundendaten(const QString& Kunden_ID)
{
    bool result = false;
    FIsNewCustomer = Kunden_ID.isEmpty() || Kunden_ID == QLatin1String("0");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
        result = Open_Kundenstammdaten(Kunden_ID);
        // The places have to be loaded by id because the postal code edit is not bound: Load_Orte
        // fills both the list and the code. An insert in progress is skipped, as its place is not
        // settled yet.
        if (result && q.State() == dsBrowse && !q.IsEmpty())
            Load_Orte(q.FieldByName(QStringLiteral("Ort_ID")).AsString(), QString(), false);
        ProcessPendingMessages();
        if (FIsNewCustomer) {
            // The check for dsInsert keeps a second call from appending again and losing what was
            // typed. Append itself runs InitNewKunde for the defaults and marks the record as
            // changed through the query's handlers.
            if (q.IsEmpty() && q.State() != dsInsert) {
                // A postal code left from an entry given up is not the new customer's.
                m_settingPLZ = true;
                Edit_PlZ->clear();
                m_settingPLZ = false;
                ADOQuery_Kunde_Orte->Close();
                DBLookupComboBox_Anrede->setFocus();
                q.Append();
            }
        } else {
            unparkKontaktPage();
            Panel_Container_Kunde_Kurse->show();
            // The flags are added to those already set. A prescription alone also opens the
            // history page, even when no text is stored there yet; the contract page needs at
            // least one contract.
            if (Load_KundeStatus(Kunden_ID)) {
                if (KundeStatus.HatRezept)
                    FKundenTabs |= kftRezepte;
                if (KundeStatus.HatAnamnese || KundeStatus.HatRezept)
                    FKundenTabs |= kftAnamnese;
                if (KundeStatus.HatVertrag)
                    FKundenTabs |= kftVertraege;
            }
            FKundenTabs |= kftEtiketten;
            // After a save of a stored customer m_reloadSheet names the page the user was on. In
            // other loads it is null and the master data page is shown.
            SetKundenTabsVisible(m_reloadSheet ? m_reloadSheet : TabSheet_Kundenstammdaten);
            ProcessPendingMessages();
            if (KundeStatus.HatKuzu)
                Load_Kurszuordnungen(Kunden_ID, QString::number(ActiveStandortOr1()));
            SetBemerkungHinweis(KundeStatus.HatBemerkung);
        }
        SetFrameCaption();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
    }
    KundenkarteImageIndex = FIsNewCustomer ? 12 : 11;
    QApplication::restoreOverrideCursor();
    return result;
}

// Opens the customer and then, if an id is given, one of the customer's services. The key is
// checked before it is used to open anything. With an empty Leistung_ID the result is that of the
// customer alone; otherwise it is the result of opening the service.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_KundeUndLeistung(const QString& Kunden_ID,
                                                                 const QString& Leistung_ID)
{
    const bool result = Load_Kundendaten(Kunden_ID);
    if (result && !Leistung_ID.isEmpty()) {
        CheckRecordKey(Leistung_ID);
        return openLeistung(Kunden_ID, Leistung_ID);
    }
    return result;
}

// Puts the contact page back between card and bank and adds the two missing tabs. The parent test
// makes later calls, such as the reload after a save, do nothing, so the tabs are not added twice.
// The page must be in the stack before the tab index changes, because the tab handler ignores a
// page it cannot find there.
void TFRAME_Kundenstammdaten_OstraDevCtrl::unparkKontaktPage()
{
    if (OstraDevPCPanel_Kontaktdaten->parent() != DummyPCPanelCtrl)
        return;
    OstraDevPanelControl_KVK_Kontaktdaten_Bank->insertWidget(1, OstraDevPCPanel_Kontaktdaten);
    TabSet_KVK_Kontaktdaten->addTab(QStringLiteral("Kontaktdaten"));
    TabSet_KVK_Kontaktdaten->addTab(QStringLiteral("Bankverbindung"));
    TabSet_KVK_Kontaktdaten->setCurrentIndex(1);
    // The tab set's change handler loads the contacts; run it also when the index did not move.
    OstraDevPanelControl_KVK_Kontaktdaten_Bank->setCurrentWidget(OstraDevPCPanel_Kontaktdaten);
    // Catches the case in which the tab handler did not load the contacts. If it did, the query is
    // active and nothing is read a second time.
    if (!ADOQuery_Kunde_Kontaktdaten->Active() && ADOQuery_Kunde_Stammdaten->Active() &&
        !ADOQuery_Kunde_Stammdaten->IsEmpty())
        Load_Kontakte(GetKunden_ID());
}

// Fills the list of places, either by the beginning of a postal code or by the id of one place. By
// id it also shows the code of the place found; by code it leaves the text alone, since the user
// is typing it. An id without a match gives an empty list and keeps the old code in the edit.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Orte(const QString& Ort_ID, const QString& PLZ, bool ByPLZ)
{
    TADOQuery& orte = *ADOQuery_Kunde_Orte;
    // A short beginning would match a large part of the table. With "79" the list is closed; with
    // "791" the search runs as PLZ LIKE '791%' and offers the places whose codes start that way.
    // The length is taken after trimming, so blanks do not count.
    if (ADOQuery_Kunde_Stammdaten->Active() && ByPLZ && PLZ.trimmed().size() <= 2) {
        orte.Close();
        return;
    }
    SetQueryLines(orte,
                  {QStringLiteral("SELECT Ort_ID,PLZ,Ort FROM tab_orte"), QStringLiteral("WHERE 1=1"),
                   QStringLiteral("AND"),
                   ByPLZ ? QStringLiteral("PLZ LIKE ") + sqlfString(PLZ.trimmed() + QLatin1Char('%'), true)
                         : QStringLiteral("Ort_ID = ") + sqlfString(Ort_ID, true),
                   QStringLiteral("ORDER BY Ort")});
    orte.Open();
    if (!ByPLZ && !orte.IsEmpty()) {
        m_settingPLZ = true;
        Edit_PlZ->setText(orte.FieldByName(QStringLiteral("PLZ")).AsString());
        m_settingPLZ = false;
    }
}

// Sets the defaults of a new customer: active, no shift work, not archived. Called from
// OnNewRecord, so it checks both the mode and the state and leaves other records untouched. The
// key and location columns are not set here; beforePostStammdaten fills them when the row is
// written.
void TFRAME_Kundenstammdaten_OstraDevCtrl::InitNewKunde()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    if (!FIsNewCustomer || q.State() != dsInsert)
        return;
    q.FieldByName(QStringLiteral("IstAktiv")).SetAsInteger(1);
    q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(0);
    q.FieldByName(QStringLiteral("IstArchiv")).SetAsInteger(0);
    // The details row's column takes no NULL; the record has no control for it.
    q.FieldByName(QStringLiteral("Zuzahlungsbefreiung")).SetAsInteger(0);
}

// Writes the caption of the page and of the record's node in the navigation, so both show the same
// text. It runs on each scroll of the master query and again at the end of a load. For a stored
// customer the id follows the name, so people of the same name can be told apart.
void TFRAME_Kundenstammdaten_OstraDevCtrl::SetFrameCaption()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    if (!q.Active())
        return;
    const QString title = FIsNewCustomer
                              ? QStringLiteral("Neuen Kunden erfassen...")
                              : QStringLiteral("Kunde - [") +
                                    NameText({q.FieldByName(QStringLiteral("Name_2")).AsString(),
                                              q.FieldByName(QStringLiteral("Name_1")).AsString()}) +
                                    QStringLiteral(" - ") +
                                    q.FieldByName(QStringLiteral("Kunden_ID")).AsString() + QLatin1Char(']');
    OstraDevPCPanel_Default->SetCaption(title);
    if (TOstraDevFrameManager* fm = FrameManager())
        fm->ChangeFrameNavNode(this, {}, title);
}

// --- status summary and pages ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_KundeStatus(const QString& Kunden_ID)
{
    if (!DM)
        return false;
    const int st = ActiveStandortOr1();
    const QString w = QStringLiteral(" WHERE ") + KundeStandortWhereSQL(Kunden_ID, st, true);
    // RLC adds the counts of both prescription tables. BEM counts remarks whose lowest bit in
    // erledigt is clear: values 0 and 2 are counted, 1 and 3 are not. ANM is the length of the
    // trimmed text, so a history of blanks counts as none, and IFNULL turns a missing text into 0.
    QStringList lines = {QStringLiteral("SELECT"),
                         QStringLiteral("(SELECT COUNT(*) FROM tab_rezepte") + w + QLatin1Char(')'),
                         QStringLiteral("+(SELECT COUNT(*) FROM tab_rezepte_pt") + w +
                             QStringLiteral(") RLC"),
                         QStringLiteral(",(SELECT COUNT(*) FROM tab_vertraege") + w + QStringLiteral(") VLC"),
                         QStringLiteral(",(SELECT COUNT(*) FROM tab_kunden_bemerkungen"),
                         QStringLiteral("WHERE ") + KundeStandortWhereSQL(Kunden_ID, st, false) +
                             QStringLiteral(" AND erledigt&1=0) BEM"),
                         QStringLiteral(",(SELECT IFNULL(LENGTH(TRIM(Anamnese)),0) FROM tab_kunden_details") +
                             w + QStringLiteral(") ANM"),
                         QStringLiteral(",")};
    const QStringList tables = {QStringLiteral("tab_rezepte"), QStringLiteral("tab_rezepte_pt"),
                                QStringLiteral("tab_vertraege")};
    // Builds one sum out of three counts. A plus sign follows the first and second count only, so
    // the alias KUZU added after the loop names the whole sum. The condition on r.Kunden_ID drops
    // assignments without a matching row, although the join is a left join.
    for (int i = 0; i < tables.size(); ++i) {
        lines << QStringLiteral("(SELECT COUNT(*) FROM tab_kurse_zuordnungen kuzu")
              << QStringLiteral("LEFT JOIN ") + tables[i] +
                     QStringLiteral(" r ON (r.StandortID = kuzu.Standort_ID AND kuzu.RKV_ID = r.Rezept_ID)")
              << QStringLiteral("WHERE 1") << QStringLiteral("AND kuzu.Standort_ID = ") + QString::number(st)
              << QStringLiteral("AND r.Kunden_ID = ") + sqlfString(Kunden_ID, true) << QStringLiteral(")");
        if (i < 2)
            lines << QStringLiteral("+");
    }
    lines << QStringLiteral("KUZU");
    std::unique_ptr<TADOQuery> status = DM->CreateStatusQuery();
    SetQueryLines(*status, lines);
    status->Open();
    if (!status->Active())
        return false;
    KundeStatus.HatVertrag = status->FieldByName(QStringLiteral("VLC")).AsInteger() > 0;
    KundeStatus.HatRezept = status->FieldByName(QStringLiteral("RLC")).AsInteger() > 0;
    KundeStatus.HatBemerkung = status->FieldByName(QStringLiteral("BEM")).AsInteger() > 0;
    KundeStatus.HatAnamnese = status->FieldByName(QStringLiteral("ANM")).AsInteger() > 0;
    KundeStatus.HatKuzu = status->FieldByName(QStringLiteral("KUZU")).AsInteger() > 0;
    return true;
}

// Reads the status again and adjusts the remarks sign, but leaves the tabs as they are. Tabs
// follow the status in Load_Kundendaten.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Refresh_KundeStatus(const QString& Kunden_ID)
{
    Load_KundeStatus(Kunden_ID);
    SetBemerkungHinweis(KundeStatus.HatBemerkung);
}

// Shows the tabs whose flag is set and then goes to Sheet, provided that page may be shown. If it
// may not, or if Sheet is not a page of the record, the current page is left to the tab widget.
// The documents page is not in the table, so its visibility is not changed here.
void TFRAME_Kundenstammdaten_OstraDevCtrl::SetKundenTabsVisible(QWidget* Sheet)
{
    const std::pair<QWidget*, TOstraDevKundenFrameTab> governed[] = {
        {TabSheet_Kundenstammdaten, kftStammdaten},
        {TabSheet_Kunde_Anamnese, kftAnamnese},
        {TabSheet_Kunde_Vertraege, kftVertraege},
        {TabSheet_Kunde_Rezepte, kftRezepte},
        {TabSheet_Kunde_Etiketten, kftEtiketten}};
    for (const auto& [page, flag] : governed) {
        const int index = PageControl_Kunde->indexOf(page);
        const bool visible = FKundenTabs.testFlag(flag);
        PageControl_Kunde->setTabVisible(index, visible);
        PageControl_Kunde->setTabEnabled(index, visible);
    }
    const int index = PageControl_Kunde->indexOf(Sheet);
    if (index >= 0 && PageControl_Kunde->isTabVisible(index) && PageControl_Kunde->isTabEnabled(index))
        PageControl_Kunde->setCurrentIndex(index);
}

// Loads a page's data when the user gets there, so that opening a customer does not read
// everything at once. History, diagnoses, prescriptions and contracts are read only while their
// data set is closed; the documents are read again on each visit. The master data page needs none
// of this and also gets no compact view.
void TFRAME_Kundenstammdaten_OstraDevCtrl::pageShown(int index)
{
    QWidget* sheet = PageControl_Kunde->widget(index);
    if (!sheet || sheet == TabSheet_Kundenstammdaten)
        return;
    ShowKundeKompakt(sheet);
    const bool stored =
        !FIsNewCustomer && ADOQuery_Kunde_Stammdaten->Active() && !ADOQuery_Kunde_Stammdaten->IsEmpty();
    if (sheet == TabSheet_Kunde_Anamnese && stored) {
        if (!ADOQuery_Kunde_Anamnese->Active())
            Load_Anamnese(GetKunden_ID());
        if (!ClientDataSet_Kunde_Diagnosen.Active())
            Load_Diagnosen(GetKunden_ID(), ActiveStandortOr1(), 2);
    } else if (sheet == TabSheet_Kunde_Etiketten) {
        Load_ETKKategorien(false);
    } else if (sheet == TabSheet_Kunde_Rezepte && stored) {
        if (!ClientDataSet_Kunde_Rezepte_aktiv.Active())
            Load_KundeRezepte(GetKunden_ID());
    } else if (sheet == TabSheet_Kunde_Vertraege && stored) {
        if (!ADOQuery_Kunde_Vertraege->Active())
            Load_KundeVertraege(GetKunden_ID());
    } else if (sheet == TabSheet_Kunde_Dokumente && ADOQuery_Kunde_Stammdaten->Active()) {
        Load_Dokumente(GetKunden_ID());
    }
}

// Adds the short view to a page the first time that page is shown. The view is recognised by its
// object name, for example TabSheet_Kunde_Anamnese_NKF, so a page gets one view however often it
// is visited. The name must therefore stay derived from the sheet's name.
void TFRAME_Kundenstammdaten_OstraDevCtrl::ShowKundeKompakt(QWidget* Sheet)
{
    const QString name = Sheet->objectName() + QStringLiteral("_NKF");
    if (!findChild<QWidget*>(name)) {
        auto* view = new TFRAME_Kunde_Kompakt(Sheet);
        view->setObjectName(name);
        // In a box layout the view is put above what is there. In a grid it goes into the first
        // cell, so the page has to keep that cell free.
        if (auto* layout = qobject_cast<QBoxLayout*>(Sheet->layout()))
            layout->insertWidget(0, view);
        else if (auto* grid = qobject_cast<QGridLayout*>(Sheet->layout()))
            grid->addWidget(view, 0, 0);
        Loaded_FRAMES_Kunde_Kompakt << view;
        view->show();
    }
    if (FIsNewCustomer || !ADOQuery_Kunde_Stammdaten->Active())
        return;
    // The views on the other pages are refreshed too, so a changed name or address appears on each
    // of them at the next page change.
    for (TFRAME_Kunde_Kompakt* view : std::as_const(Loaded_FRAMES_Kunde_Kompakt)) {
        view->Label_Person->setText(GetKundeName());
        view->Label_Anschrift->setText(GetKundeAnschrift());
    }
}

// --- remarks indicator ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::SetBemerkungHinweis(bool Value)
{
    QTimer* timer = FORM_HF ? FORM_HF->Timer_ActiveFrame : Timer__Bemerkungen;
    if (Value)
        timer->start();
    else
        timer->stop();
    if (!timer->isActive())
        BemerkungImageIndex = 7;
    Label_Kunde_Bemerkungen->setVisible(timer->isActive());
    Image_Kunde_Bemerkungen->setVisible(timer->isActive());
}

// The main window has one timer for the active frame, and another record may have started or
// stopped it. On being shown, the record therefore sets it again from its own status.
void TFRAME_Kundenstammdaten_OstraDevCtrl::OnShow()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::OnShow();
    if (FORM_HF) {
        if (KundeStatus.HatBemerkung)
            FORM_HF->Timer_ActiveFrame->start();
        else
            FORM_HF->Timer_ActiveFrame->stop();
    }
    ProcessPendingMessages();
}

// One tick of the blinking: index 7 turns to 8 and grey, anything else turns to 7 and red. The
// picture is drawn in the colour just given to the label, so both signs change together. The
// interval passed in has no influence.
void TFRAME_Kundenstammdaten_OstraDevCtrl::OnGetTimerActiveFrame(int ATimerIntervall)
{
    Q_UNUSED(ATimerIntervall);
    QPalette palette = Label_Kunde_Bemerkungen->palette();
    if (BemerkungImageIndex == 7) {
        BemerkungImageIndex = 8;
        palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    } else {
        BemerkungImageIndex = 7;
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
    }
    Label_Kunde_Bemerkungen->setPalette(palette);
    Image_Kunde_Bemerkungen->setPixmap(bemerkungBild(palette.color(QPalette::WindowText)));
}

// --- remarks ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Init_Kunde_BemerkungenExecute()
{
    if (FIsNewCustomer) {
        MessageDlg(QStringLiteral("Anzeige der Bemerkungen erst nach dem Speichern\n\rdes neu angelegten "
                                  "Datensatzes möglich!"),
                   mtInformation, mbOK);
        return;
    }
    Show_Bemerkungen(GetKunden_ID(), false);
}

// The check leaves by an abort for a new customer, so the lines after it can rely on a stored id.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Neu_BemerkungExecute()
{
    CheckKundeGespeichert();
    Show_Bemerkungen(GetKunden_ID(), true);
}

// Shows the remarks dialog, with a fresh entry already started if New is set. The inner block
// destroys the dialog before the status is read again, so the sign reflects what the dialog left
// behind.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Show_Bemerkungen(const QString& Kunden_ID, bool New)
{
    {
        TForm_Kunde_Bemerkungen form(this);
        form.LoadKundeBemerkungen(Kunden_ID, 0);
        if (New)
            form.NeueBemerkung();
        form.exec();
    }
    // The indicator follows what was done in the dialog.
    Refresh_KundeStatus(Kunden_ID);
}

// --- texts ---

QString TFRAME_Kundenstammdaten_OstraDevCtrl::GetKunden_ID() const
{
    if (!ADOQuery_Kunde_Stammdaten->Active())
        throw Exception(QStringLiteral("Auf die Kundenummer konnte nicht zugegriffen werden!"));
    return ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Kunden_ID")).AsString();
}

QString TFRAME_Kundenstammdaten_OstraDevCtrl::KundeName_1() const
{
    return ADOQuery_Kunde_Stammdaten->Active()
               ? ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Name_1")).AsString()
               : QString();
}

QString TFRAME_Kundenstammdaten_OstraDevCtrl::KundeName_2() const
{
    return ADOQuery_Kunde_Stammdaten->Active()
               ? ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Name_2")).AsString()
               : QString();
}

// Returns what the controls show, which during an edit can differ from the stored values. The
// lookup boxes give the text, not the key. An unknown name yields an empty string instead of an
// error, so a mistyped name leaves a gap in the printout.
QString TFRAME_Kundenstammdaten_OstraDevCtrl::KundeControlText(const QString& Which) const
{
    if (Which == QLatin1String("Anrede"))
        return DBLookupComboBox_Anrede->currentText();
    if (Which == QLatin1String("Titel"))
        return DBLookupComboBox_Titel->currentText();
    if (Which == QLatin1String("Ort"))
        return DBLookupComboBox_Ort->currentText();
    if (Which == QLatin1String("PLZ"))
        return Edit_PlZ->text();
    if (Which == QLatin1String("Geburtsdatum"))
        return DBEdit_Geburtsdatum->text();
    const std::pair<const char*, TDBEdit*> edits[] = {{"Vorname", DBEdit_Vorname},
                                                      {"Nachname", DBEdit_Nachname},
                                                      {"Namenszusatz", DBEdit_Namenszusatz},
                                                      {"Strasse", DBEdit_Strasse}};
    for (const auto& [name, edit] : edits)
        if (Which == QLatin1String(name))
            return edit->text();
    return QString();
}

// Guards actions that need a stored customer: shows Message, or a general text if that is empty,
// and then aborts. Callers need no test of a result, because for a new customer control does not
// come back to them.
void TFRAME_Kundenstammdaten_OstraDevCtrl::CheckKundeGespeichert(const QString& Message) const
{
    if (!FIsNewCustomer)
        return;
    MessageDlg(Message.isEmpty()
                   ? QStringLiteral("Sie müssen den neuen Kunden erst speichern\n\rbevor Sie diese "
                                    "Aktion durchführen können!")
                   : Message,
               mtError, mbOK);
    Abort();
}

// With true it sets the flag and the active button pictures. With false it changes the pictures
// only: FDataChanged stays as it is, and the callers that finish a save or a cancel clear it
// themselves.
void TFRAME_Kundenstammdaten_OstraDevCtrl::SetDataChanged(bool Value)
{
    if (Value)
        FDataChanged = true;
    SaveImageIndex = Value ? 1 : 2;
    CancelImageIndex = Value ? 9 : 10;
}

QString TFRAME_Kundenstammdaten_OstraDevCtrl::GetKundeName() const
{
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return NotAvailable;
    return NameText({KundeName_2(), KundeName_1()});
}

// Joins the shown postal code and place with the street stored in the query, the street on a
// second line. Without a place the result is empty, even if a street is there. Code and place come
// from controls, so Load_Orte must have run for the current customer.
QString TFRAME_Kundenstammdaten_OstraDevCtrl::GetKundeAnschrift() const
{
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return NotAvailable;
    if (ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Ort_ID")).IsNull())
        return QString();
    return Edit_PlZ->text() + QLatin1Char(' ') + DBLookupComboBox_Ort->currentText() +
           QStringLiteral("\n\r") +
           ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Strasse")).AsString();
}

// --- saving ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::execute(const QString& sql)
{
    if (IsBlankText(sql))
        return;
    if (OnStatement)
        OnStatement(sql);
    TADOCommand command(DMConnection());
    command.CommandText = sql;
    command.Execute();
}

// Copies the text of the edit that has the focus into its field. Saving from the tool bar or a
// shortcut need not move the focus, and what was typed last would then be missing from the record.
// Edits without the focus are left alone.
void TFRAME_Kundenstammdaten_OstraDevCtrl::takeControlValues()
{
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* e = dynamic_cast<TDBEdit*>(w); e && e->hasFocus())
            e->UpdateRecord();
}

// Collects what is missing and reports it in one message, so the user need not save again for each
// gap. Names and salutation are required, and blanks count as missing. A birth date may be absent
// but is checked if present. False keeps the record in edit and stops the save.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::CheckPflichtfelder()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    QStringList missing;
    for (const char* name : {"Name_1", "Name_2", "Anrede_ID"}) {
        const TField& f = q.FieldByName(QString::fromLatin1(name));
        if (f.IsNull() || f.AsString().trimmed().isEmpty())
            missing << f.DisplayLabel();
    }
    // A birth date taken from a card is checked here; a typed one was refused already.
    const TField& birth = q.FieldByName(QStringLiteral("Geburtsdatum"));
    if (const QString future = birth.IsNull() ? QString() : GeburtsdatumFehler(birth.AsDateTime());
        !future.isEmpty())
        missing << future;
    const QString place = MissingOrtText();
    if (!place.isEmpty())
        missing << place;
    if (missing.isEmpty())
        return true;
    MessageDlg(QStringLiteral("Ergänzen Sie nachfolgende Angaben!\n\n") + missing.join(QLatin1Char('\n')),
               mtError, mbOK);
    return false;
}

// Returns the line for the message, or an empty string if code and place fit together. An empty
// code passes, so an address is not required. The texts differ by whether a place with this code
// exists: choosing one is enough, or it has to be created first.
QString TFRAME_Kundenstammdaten_OstraDevCtrl::MissingOrtText() const
{
    // Only the place is stored; a postal code typed without a place of that code chosen would be
    // lost on save.
    const QString plz = Edit_PlZ->text().trimmed();
    if (plz.isEmpty())
        return QString();
    // Without a connection the code cannot be checked and is not reported here; the write itself
    // refuses to run without one.
    TConnection* conn = DMConnection();
    if (!conn)
        return QString();
    // A place whose code begins with the typed text: the text may be the start that narrowed the list.
    const QString ofCode = QStringLiteral("SELECT COUNT(*) FROM tab_orte WHERE LEFT(PLZ, ") +
                           QString::number(plz.toUcs4().size()) + QStringLiteral(") = ") +
                           sqlfString(plz, true);
    const TField& ort = ADOQuery_Kunde_Stammdaten->FieldByName(QStringLiteral("Ort_ID"));
    // Accepts the chosen place if its code starts with what was typed. With "791" typed and a
    // place of code 79100 chosen, LEFT(PLZ, 3) equals '791' and the count is 1. After the code is
    // changed to "80" the same place no longer matches and is reported. The length is counted in
    // whole characters, as LEFT counts them, and LEFT takes % literally where LIKE would not.
    if (!ort.IsNull() &&
        conn->SelectValue(ofCode + QStringLiteral(" AND Ort_ID = ") + QString::number(ort.AsInteger()))
                .toInt() > 0)
        return QString();
    const bool known = conn->SelectValue(ofCode).toInt() > 0;
    return QStringLiteral("Ort zur Postleitzahl ") + plz +
           (known ? QString()
                  : QStringLiteral(" (noch kein Ort mit dieser Postleitzahl vorhanden, neue Orte "
                                   "werden in der Orteverwaltung angelegt)"));
}

// Checks the record and posts it; the SQL itself runs in the BeforePost handler. When nothing is
// being edited it returns true, so the save chain goes on to the other parts. False means that
// something is missing or the write was refused; an abort means that the user gave up the new
// entry.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_Kundenstammdaten()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    if (q.State() != dsEdit && q.State() != dsInsert)
        return true;
    takeControlValues();
    // A salutation of 0 stands for no choice. Turning it into NULL first lets the check below
    // report it as missing.
    TField& anrede = q.FieldByName(QStringLiteral("Anrede_ID"));
    if (!anrede.IsNull() && anrede.AsInteger() == 0)
        anrede.Clear();
    if (!CheckPflichtfelder())
        return false;
    if (q.State() == dsInsert) {
        // The duplicate check runs before anything is written.
        QString kvkNr, kkNr;
        // The card number and the insurer's number sharpen the search for an existing customer.
        // Without a card row both stay empty, and the search has to do with name, birth date and
        // location.
        if (ClientDataSet_Kunde_KVKDaten.Active() && !ClientDataSet_Kunde_KVKDaten.IsEmpty()) {
            kvkNr = ClientDataSet_Kunde_KVKDaten.FieldByName(QStringLiteral("VersichertenNr")).AsString();
            kkNr = ClientDataSet_Kunde_KVKDaten.FieldByName(QStringLiteral("KK_Nummer")).AsString();
        }
        QString chosen;
        const TField& birth = q.FieldByName(QStringLiteral("Geburtsdatum"));
        // True means that the new entry must not simply go on. An empty choice returns the user to
        // the entry; a chosen id opens that customer and drops this record.
        if (CheckKundeBestand(q.FieldByName(QStringLiteral("Name_2")).AsString(),
                              q.FieldByName(QStringLiteral("Name_1")).AsString(), kvkNr, chosen,
                              birth.IsNull() ? 0 : birth.AsDateTime(), QString::number(ActiveStandortOr1()),
                              kkNr)) {
            if (chosen.isEmpty())
                Abort();
            hide();
            // Both strings are handed over by address. They live only in this block, so the
            // receiver has to be finished with them when SendMessage returns.
            const QString sender = QStringLiteral("Neuanlage");
            if (FORM_HF)
                SendMessage(FORM_HF, WM_OPENKUNDE, reinterpret_cast<qintptr>(&sender),
                            reinterpret_cast<qintptr>(&chosen));
            // The insert is cancelled and the flag cleared before the frame is closed, because
            // CanFrameClose would otherwise ask whether to save the entry just given up. The abort
            // afterwards keeps the remaining save steps from running on this record.
            q.Cancel();
            FDataChanged = false;
            if (TOstraDevFrameManager* fm = FrameManager())
                fm->CloseFrame(this);
            Abort();
        }
    }
    // Refused for now (BeforePost writes), the record stays in edit with the user's changes. The
    // new customer's id is made within the same bound as the rows' write.
    return InteractiveSave(DMConnection(), KundendatenGesperrtText(), [&] { q.Post(); });
}

QString KundendatenGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Kunde oder eine seiner Verordnungen wird"));
}

// Does the writing that Post itself does not do. An edit becomes up to two UPDATE statements; an
// insert draws a customer number and writes the customer, the details and a card, if there is one.
// An exception leaving this handler stops the Post, so the row stays in edit or insert with the
// user's input.
void TFRAME_Kundenstammdaten_OstraDevCtrl::beforePostStammdaten()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    TConnection* conn = DMConnection();
    if (!conn)
        throw Exception(QStringLiteral("Keine Datenbankverbindung"));
    takeControlValues();
    if (q.State() == dsEdit) {
        // Each table gets its UPDATE only when one of its columns changed; both share one transaction.
        const QString where = BuildKeyWhereSQL(13, &q);
        // The statements are built once, before the retry, from the row as it was changed. A
        // repeated try sends the same texts in a new transaction. If no column of a table changed,
        // its text is blank, and the key condition must not be sent alone, hence the tests below.
        const QString master = BuildUpdateSQL(QStringLiteral("tab_kunden"), &q, UpdateFieldsKundenMaster);
        const QString details =
            BuildUpdateSQL(QStringLiteral("tab_kunden_details"), &q, UpdateFieldsKundenDetails);
        RetryInteractiveWrite(*conn, KundendatenGesperrtText(), [&] {
            TTransaction transaction(*conn);
            if (!IsBlankText(master))
                execute(master + where);
            if (!IsBlankText(details))
                execute(details + where);
            transaction.Commit();
        });
        return;
    }
    if (q.State() != dsInsert)
        return;
    const int st = ActiveStandortOr1();
    // The location is held under two column names. Both are set if the query has them, since both
    // are in the insert lists.
    for (const char* name : {"Standort_ID", "StandortID"})
        if (TField* f = q.FindField(QString::fromLatin1(name)))
            f->SetAsInteger(st);
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Kundennummer verfügbar"));
    // The number is reserved in the lock table for this user before it is used, so two users
    // entering customers at once do not get the same one. It is remembered in the member right
    // away, which lets the destructor give it back if the frame goes first.
    const QString id = OstraHelper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"),
                                                   LoggedInUserID(), false);
    m_reservedKundenID = id;
    bool card = false;
    // From here to the commit any failure has to undo the reservations, so the field assignments
    // are inside the block as well as the write. The card's id is drawn before the transaction and
    // is not drawn anew when the write is retried.
    try {
        q.FieldByName(QStringLiteral("Kunden_ID")).SetAsString(id);
        q.FieldByName(QStringLiteral("Bearb_Datum")).SetAsDateTime(OstraHelper->OstraDateTimeNow());
        q.FieldByName(QStringLiteral("Bearb_ID")).SetAsInteger(LoggedInUserID());
        reserveKVKID(ClientDataSet_Kunde_KVKDaten);
        // The result says whether a card row was written and is kept until after the commit. Three
        // rows at most go in together; a retry starts the whole group again, not the statement
        // that failed.
        card = RetryInteractiveWrite(*conn, KundendatenGesperrtText(), [&] {
            TTransaction transaction(*conn);
            execute(BuildInsertSQL(QStringLiteral("tab_kunden"), &q, InsertFieldsKundenMaster));
            execute(BuildInsertSQL(QStringLiteral("tab_kunden_details"), &q, InsertFieldsKundenDetails));
            // A card typed or read during the entry is stored with the customer, or neither is.
            const bool written = writeKVKRow(ClientDataSet_Kunde_KVKDaten, true);
            transaction.Commit();
            return written;
        });
    } catch (...) {
        // The reserved ids go back at once; the next try draws new ones.
        try {
            releaseKVKReservation();
        } catch (...) {
        }
        // Cleared before the release, so the destructor does not give the same number back again.
        // Errors of the release are swallowed to let the original error reach the user through the
        // throw at the end.
        m_reservedKundenID.clear();
        try {
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), id, LoggedInUserID(),
                                                         false);
        } catch (...) {
        }
        // The row stays in insert state for another try. Without clearing the field it would still
        // carry a number that is no longer reserved for it.
        q.FieldByName(QStringLiteral("Kunden_ID")).Clear();
        throw;
    }
    // Runs after the commit only, when the card row is certain to be in the database.
    if (card)
        finishKVKSave(ClientDataSet_Kunde_KVKDaten);
}

// Ends the reservation, closes the query and loads the record afresh, so that the controls show
// what was stored. Id and mode are read first: closing takes the row away, and Load_Kundendaten
// resets FIsNewCustomer.
void TFRAME_Kundenstammdaten_OstraDevCtrl::afterPostStammdaten()
{
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    const QString id = q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
    const bool wasNew = FIsNewCustomer;
    if (OstraHelper)
        OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), id, LoggedInUserID(),
                                                     true);
    m_reservedKundenID.clear();
    // Necessary before the reload, because Open_Kundenstammdaten leaves an open query untouched
    // and would go on showing the old row.
    q.Close();
    // The frame was opened without an id; from now on it stands for this customer.
    if (wasNew)
        RenameFrameForRecord(id, true);
    // A save made on another page stays on it, where the user goes on typing.
    m_reloadSheet = wasNew ? nullptr : PageControl_Kunde->currentWidget();
    // The guard also clears the page when the reload ends by an exception. Otherwise a later load
    // would jump to the page remembered here.
    const auto reloaded = qScopeGuard([this] { m_reloadSheet = nullptr; });
    Load_Kundendaten(id);
    if (wasNew)
        Load_KVKDaten(id);
}

// Saves the parts in order, the customer first because the others need the customer's id. The
// parts are separate steps: if a later one fails, those before it stay stored.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Save_Kunde_MasterDetailDataExecute()
{
    if (!FDataChanged)
        return;
    // The chain stops at the first step that fails; the steps of parts not built yet succeed.
    const bool saved = Save_Kundenstammdaten() && Save_KVKDaten(&ClientDataSet_Kunde_KVKDaten, true) &&
                       Save_Anamnese() && Save_ICD10() && Save_Kontakt() && Save_AllRezepte() &&
                       Save_AllVertraege() && Save_ETK();
    // FDataChanged is cleared only after the whole chain succeeded. If a step fails it stays set,
    // the next save tries again, and CanFrameClose reads it as the sign that the frame must stay
    // open.
    if (saved) {
        FDataChanged = false;
        SetDataChanged(false);
    }
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::ExtSaveExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtSaveExecute();
    Action_Save_Kunde_MasterDetailDataExecute();
}

// Gives up the unsaved changes, starting with the pages of prescriptions and contracts and ending
// with the customer row. If that row was a new entry, nothing is left to show and the frame is
// closed.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Cancel_Kunde_MasterDetailDataExecute()
{
    if (!FDataChanged)
        return;
    Cancel_AllRezepte();
    Cancel_AllVertraege();
    bool masterInsertCancelled = false;
    const QList<TDataSet*> sets = recordDataSets();
    for (auto it = sets.crbegin(); it != sets.crend(); ++it) {
        TDataSet* ds = *it;
        if (!ds->Active())
            continue;
        // Has to be read before Cancel, which brings the data set back to browse state and with
        // that hides whether a row was being added.
        const bool inserting = ds->State() == dsInsert;
        ds->Cancel();
        if (ds == &ClientDataSet_Kontakt_EditView) {
            // A contact posted but not written (its INSERT failed) goes as well, with its id.
            const bool unwritten = ClientDataSet_Kontakt_EditView.ChangeCount() > 0;
            if (unwritten)
                ClientDataSet_Kontakt_EditView.CancelUpdates();
            releaseKontaktReservation();
            if (inserting || unwritten) {
                // After a new contact is dropped, the filter still names it and would show
                // nothing. It is taken off, the first remaining contact is chosen and the filter
                // is set to that one. If no contact remains, the details are hidden and the set is
                // closed.
                ds->SetFiltered(false);
                if (!ds->IsEmpty()) {
                    ds->First();
                    ds->SetFilter(QStringLiteral("Kontakt_ID = '") +
                                  ds->FieldByName(QStringLiteral("Kontakt_ID")).AsString() +
                                  QLatin1Char('\''));
                    ds->SetFiltered(true);
                } else {
                    GroupBox_Kontakt_EditView->hide();
                    ds->Close();
                }
            }
        }
        if (inserting && ds == ADOQuery_Kunde_Stammdaten.get())
            masterInsertCancelled = true;
    }
    // Label choices collect as posted changes in the client data set. Cancel ends just the row
    // being edited; CancelUpdates takes back the rest.
    if (ClientDataSet_ETK_Kunde.Active())
        ClientDataSet_ETK_Kunde.CancelUpdates();
    FDataChanged = false;
    SetDataChanged(false);
    // Comes after FDataChanged is cleared, so that closing does not ask about saving.
    if (masterInsertCancelled)
        Button_Close->click();
}

// Tells whether the frame may be closed and asks if there are unsaved changes. No closes without
// saving; abort, or dismissing the question, keeps the frame. Yes saves and closes only if that
// worked.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::CanFrameClose()
{
    if (!FDataChanged)
        return true;
    FrameManagerShowMeExecute();
    switch (MessageDlg(QStringLiteral("Änderungen Speichern?"), mtConfirmation, mbYes | mbNo | mbAbort)) {
    case mrNo:
        return true;
    case mrYes:
        try {
            Action_Save_Kunde_MasterDetailDataExecute();
        } catch (const EAbort&) {
            return false;
        } catch (const std::exception& e) {
            ShowException(e);
            return false;
        }
        // A save can end without an exception and still fail, for example when a required field is
        // empty. The flag then remains set and the frame stays open with the message already
        // shown.
        return !FDataChanged;
    default:
        return false;
    }
}

// Reads the record and its lists again, but only if it is a stored customer and the active,
// visible frame, since the refresh command may reach others too. Unsaved changes block it, because
// the reload would overwrite them.
void TFRAME_Kundenstammdaten_OstraDevCtrl::ExtRefreshExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtRefreshExecute();
    TOstraDevFrameManager* fm = FrameManager();
    if (FIsNewCustomer || !isVisible() || !fm || fm->FActiveFrame() != this)
        return;
    if (FDataChanged) {
        MessageDlg(QStringLiteral("Die Daten müssen vor der Aktualisierung gespeichert\n\roder vorgenommene "
                                  "Änderungen verworfen werden!"),
                   mtError, mbOK);
        return;
    }
    TADOQuery& q = *ADOQuery_Kunde_Stammdaten;
    if (!q.Active() || q.IsEmpty())
        return;
    ReopenQuery(&q);
    if (!q.Active())
        return;
    const QString id = GetKunden_ID();
    Load_Kontakte(id);
    Load_KVKDaten(id);
    Load_KundeRezepte(id);
    Load_KundeVertraege(id);
    Refresh_Kurszuordnungen();
    Refresh_Kurstermine(false);
    // Closed first so that the following call fetches the labels anew instead of keeping the open
    // set.
    ClientDataSet_ETK_Kunde.Close();
    Refresh_ETKKunde();
    Load_Anamnese(id);
    Load_Diagnosen(id, ActiveStandortOr1(), 2);
    // Read only if the page is in front. Otherwise pageShown loads the documents anyway when the
    // user goes there.
    if (PageControl_Kunde->currentWidget() == TabSheet_Kunde_Dokumente)
        Load_Dokumente(id);
}

// Hands the record's data sets to the report under the names that the report uses. The course
// dates are loaded first if that has not happened yet, so a printout does not depend on which
// pages were visited.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::CanPrint()
{
    if (!TFRAME_DEFAULT_FORM_OstraDevCtrl::CanPrint())
        return false;
    if (!ADOQuery_Kunde_Kurstermine->Active())
        Refresh_Kurstermine(false);
    AddReportDataSet(QStringLiteral("Kundendaten"), ADOQuery_Kunde_Stammdaten.get());
    AddRezeptReportDataSets();
    ProcessPendingMessages();
    AddVertragReportDataSets();
    ProcessPendingMessages();
    AddReportDataSet(QStringLiteral("Kurszuordnungen"), ADOQuery_Kunde_Kurszuordnungen.get());
    AddReportDataSet(QStringLiteral("Kurstermine"), ADOQuery_Kunde_Kurstermine.get());
    return true;
}

// A street of 40 characters whole beside the cursor that stands after it while it is typed, in
// the font the record is shown in.
void TFRAME_Kundenstammdaten_OstraDevCtrl::fitStrasse()
{
    // The style is asked for the size of an edit with contents of width 0; what comes back is the
    // width its frame adds. With an average character of 7 pixels and a frame of 4, the minimum is
    // 40 * 7 + 2 * 2 + 1 + 4 = 289 pixels. A larger font raises it, which is why the font change
    // calls this again.
    const QFontMetrics metrics = DBEdit_Strasse->fontMetrics();
    QStyleOptionFrame frame;
    frame.initFrom(DBEdit_Strasse);
    const int chrome =
        DBEdit_Strasse->style()
            ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(0, metrics.height()), DBEdit_Strasse)
            .width();
    DBEdit_Strasse->setMinimumWidth(40 * metrics.averageCharWidth() + 2 * 2 + 1 + chrome);
}

// Handles clicks on the remarks signs and the keys of the lists. True means that the event is used
// up and the control does not see it; font and focus changes are passed on, since the control
// needs them itself.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBEdit_Strasse && event->type() == QEvent::FontChange)
        fitStrasse();
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == Label_Kunde_Bemerkungen || watched == Image_Kunde_Bemerkungen) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Action_Init_Kunde_Bemerkungen->trigger();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The course and document lists are asked first, so a key they use does not reach the
        // rules below.
        if (kurseDokumenteKey(watched, key))
            return true;
        // Ctrl+Del deletes the current entry of the list that has the focus. Each grid is matched
        // with its own data set; in another control the keys go on to the base class and keep
        // their usual meaning.
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
            if (watched == OstraDevDbGrid_Kontakt_TelFaMo)
                DeleteKontakt(&ClientDataSet_TelFaxMo);
            else if (watched == OstraDevDbGrid_Kontakt_Internet)
                DeleteKontakt(&ClientDataSet_Internet);
            else if (watched == OstraDevDbGrid_Kontakt_Messaging)
                DeleteKontakt(&ClientDataSet_Messaging);
            else if (watched == OstraDevDbGrid_Vertraege_Aktuell)
                DeleteVertrag(&ClientDataSet_Kunde_Vertraege_Aktuell);
            else if (watched == OstraDevDbGrid_Vertraege_Alt)
                DeleteVertrag(&ClientDataSet_Kunde_Vertraege_Alt);
            else
                return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
            return true;
        }
        if (key->key() == Qt::Key_Space && watched == OstraDevDbGrid_Etiketten_Werte) {
            ToggleETK();
            return true;
        }
    }
    // Entering a contact list shows the details of its current entry. This happens only while the
    // details are in browse state, so moving the focus does not disturb a contact being edited or
    // added.
    if (event->type() == QEvent::FocusIn &&
        (watched == OstraDevDbGrid_Kontakt_TelFaMo || watched == OstraDevDbGrid_Kontakt_Internet ||
         watched == OstraDevDbGrid_Kontakt_Messaging)) {
        auto* grid = static_cast<TOstraDevDbGrid*>(watched);
        TDataSet* ds = grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
        if (ds && ds->Active() && !ds->IsEmpty() && ClientDataSet_Kontakt_EditView.State() == dsBrowse)
            ShowKontakt(ds->FieldByName(QStringLiteral("Kontakt_ID")).AsString(), false);
    }
    return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
}

// --- registration ---

void RegisterCustomerRecordModules()
{
    const QString cls = QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl");
    RegisterClass<TFRAME_Kundenstammdaten_OstraDevCtrl>(cls);
    RegisterClass<TFORM_DLG_KVK_Edit>(QStringLiteral("TFORM_DLG_KVK_Edit"));
    TFrameClassHooks hooks;
    // The hooks receive a plain widget and test its type, so a frame of another class is ignored.
    // This one drops the result of the load; Load_Kundendaten has shown an error itself.
    hooks.LoadRecord = [](QWidget* frame, const QString& id) {
        if (auto* record = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(frame))
            record->Load_Kundendaten(id);
    };
    // Returns false for a foreign frame as well as for a customer or service that could not be
    // opened, so the caller cannot tell these cases apart.
    hooks.LoadWithService = [](QWidget* frame, const QString& id, const QString& leistung) {
        auto* record = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(frame);
        return record && record->Load_KundeUndLeistung(id, leistung);
    };
    RegisterFrameClassHooks(cls, hooks);
}
