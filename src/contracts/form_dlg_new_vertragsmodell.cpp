/*
 * Builds the dialog that enters or edits a contract model with its services, payment details and
 * cost items, and keeps the input in memory until a save. The constructor wires datasets, data
 * sources and pages; Load_Vertragsmodell then opens the queries and must run before there is a row
 * to edit. The model row sits in a batch-optimistic query, while services and costs are edited in
 * client datasets filled through providers. SaveVertragsmodell posts the pending edits, reserves
 * an id for a new model and hands the three datasets to WriteVertragsmodell. Field and data source
 * events keep the unbound boxes and enabled states in step, and m_loading quiets those that would
 * write while the dialog is being filled.
 */
#include "contracts/form_dlg_new_vertragsmodell.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/ostradevtabscontrol.h"
#include "contracts/betrag.h"
#include "contracts/vertragscontrols.h"
#include "contracts/vertragsregeln.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString fVM_ID = QStringLiteral("VM_ID");
const QString fDienstleister_ID = QStringLiteral("Dienstleister_ID");
const QString fDienstleistung_ID = QStringLiteral("Dienstleistung_ID");
const QString fBezeichnung = QStringLiteral("Bezeichnung");
const QString fDPZ = QStringLiteral("DPZ");
const QString fDPZ_Art = QStringLiteral("DPZ_Art");
const QString fWochentage = QStringLiteral("Wochentage");
const QString fKosten_Intervall = QStringLiteral("Kosten_Intervall");
const QString fKosten_Betrag = QStringLiteral("Kosten_Betrag");

// The index is the bit number in Wochentage: bit 0 is the switch "gültig nur:", bits 1 to 7 are
// Sunday to Saturday. Monday is therefore index 2 with the value 4. Reordering the captions would
// change the meaning of stored masks.
const char* const dayCaptions[] = {"gültig nur:", "So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
// Index i stands for the ZahlungsArt value i + 1, so "Barzahler" is 1 and "Kreditkarte" is 4; 0
// matches none of them.
const char* const paymentCaptions[] = {"Barzahler", "Lastschrift", "per Rechnung", "Kreditkarte"};

// A current row, the one being inserted included.
bool hasRow(const TDataSet& ds)
{
    return ds.Active() && (!ds.IsEmpty() || ds.State() == dsInsert);
}

// The data source of a dataset named "Kind_Name" is "DataSource_Name".
void bind(TDataSet& ds, TDataSource& source)
{
    // Cuts off the part before the first underscore: "ClientDataSet_VM_Kosten" gives
    // "DataSource_VM_Kosten". The dataset's Name must therefore be set before bind is called.
    source.Name = QStringLiteral("DataSource_") + ds.Name.section(QLatin1Char('_'), 1, -1);
    source.SetDataSet(&ds);
}

// The keys that work the "<" and ">" buttons, for removing as well as for adding.
bool isAddKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
}

} // namespace

// The order of the steps matters: datasets get their names first, bind derives the data source
// names from them, and the page builders then hand those sources to the controls. Nothing is read
// from the database here; the queries get their connection and text in Load_Vertragsmodell.
TFORM_DLG_NEW_VERTRAGSMODELL::TFORM_DLG_NEW_VERTRAGSMODELL(QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setObjectName(QStringLiteral("FORM_DLG_NEW_VERTRAGSMODELL"));
    setWindowTitle(QStringLiteral("Neues Vertragsmodell erfassen..."));

    ADOQuery_Vertragsmodell.Name = QStringLiteral("ADOQuery_Vertragsmodell");
    // The row stays in the dialog until the save writes it with its services and costs.
    ADOQuery_Vertragsmodell.LockType = ltBatchOptimistic;
    // A new model starts with these fields at 0 instead of null. With ZahlungsArt 0 none of the
    // four payment boxes shows as checked, since 0 is in the unchecked list of each.
    ADOQuery_Vertragsmodell.OnNewRecord = [](TDataSet& ds) {
        for (const char* f : {"RezeptArtID", "RO", "Abrechnung_Am", "ZahlungsArt", "ZahlungsIntervall"})
            ds.FieldByName(QString::fromLatin1(f)).SetAsInteger(0);
    };
    // Labels and the change handler hang on the field objects, so they are set after the open
    // rather than in the constructor, where the query has no text yet.
    ADOQuery_Vertragsmodell.AfterOpen = [this](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Modellname")).SetDisplayLabel(QStringLiteral("Modellname"));
        ds.FieldByName(QStringLiteral("AktivAb")).SetDisplayLabel(QStringLiteral("Gültig ab"));
        ds.FieldByName(fDienstleister_ID).SetDisplayLabel(QStringLiteral("Dienstleister"));
        ds.FieldByName(fDienstleister_ID).OnChange = [this](TField& provider) {
            // While loading, the provider is preset by code, and Load_Vertragsmodell opens the
            // accounts itself at its end.
            if (m_loading)
                return;
            // The accounts must be those of the new provider before the Locate below searches
            // them; otherwise an account of the previous provider would still be found and kept.
            openProviderAccounts();
            // An account of the provider chosen before is no account of this one.
            TField& account = provider.DataSet()->FieldByName(QStringLiteral("BK_ID_Dienstleister"));
            if (!account.IsNull() &&
                !ADOQuery_DienstleisterKonten.Locate(QStringLiteral("BK_ID"), account.AsString()))
                account.Clear();
        };
    };
    // These queries are just read. Changes to services and costs are made in the client datasets
    // behind the providers and reach the database through WriteVertragsmodell, not through these
    // queries.
    for (TADOQuery* q : {&ADOQuery_Dienstleister, &ADOQuery_All_Vertragsleistungen, &ADOQuery_VM_Leistungen,
                         &ADOQuery_VM_Kosten, &ADOQuery_DienstleisterKonten})
        q->LockType = ltReadOnly;
    ADOQuery_Dienstleister.Name = QStringLiteral("ADOQuery_Dienstleister");
    ADOQuery_All_Vertragsleistungen.Name = QStringLiteral("ADOQuery_All_Vertragsleistungen");
    ADOQuery_VM_Leistungen.Name = QStringLiteral("ADOQuery_VM_Leistungen");
    ADOQuery_VM_Kosten.Name = QStringLiteral("ADOQuery_VM_Kosten");
    ADOQuery_DienstleisterKonten.Name = QStringLiteral("ADOQuery_DienstleisterKonten");

    DataSetProvider_VM_Leistungen.Name = QStringLiteral("DataSetProvider_VM_Leistungen");
    DataSetProvider_VM_Leistungen.DataSet = &ADOQuery_VM_Leistungen;
    ClientDataSet_VM_Leistungen.Name = QStringLiteral("ClientDataSet_VM_Leistungen");
    ClientDataSet_VM_Leistungen.SetProvider(&DataSetProvider_VM_Leistungen);
    ClientDataSet_VM_Leistungen.AfterOpen = [this](TDataSet& ds) {
        // A change of the interval kind can ask for another count, which VMDPZFuerArt works out
        // from the new kind and the present count. showLeistung then enables or disables the count
        // edit, because the data source handler below passes over changes of a single field.
        ds.FieldByName(fDPZ_Art).OnChange = [this](TField& art) {
            TDataSet& services = *art.DataSet();
            TField& dpz = services.FieldByName(fDPZ);
            const int wanted = VMDPZFuerArt(art.AsString(), dpz.AsInteger());
            // Null is tested separately, as a null count could read as the same number that is
            // wanted and would then stay null. Writing just on a difference spares a needless
            // field change.
            if (dpz.IsNull() || dpz.AsInteger() != wanted)
                dpz.SetAsInteger(wanted);
            showLeistung();
        };
    };

    DataSetProvider_VM_Kosten.Name = QStringLiteral("DataSetProvider_VM_Kosten");
    DataSetProvider_VM_Kosten.DataSet = &ADOQuery_VM_Kosten;
    ClientDataSet_VM_Kosten.Name = QStringLiteral("ClientDataSet_VM_Kosten");
    ClientDataSet_VM_Kosten.SetProvider(&DataSetProvider_VM_Kosten);
    // Defaults of a new cost item. The interval 10 is the lowest the interval list offers and
    // counts as one-time in showKostenIntervall, which is why both flags start at 0.
    ClientDataSet_VM_Kosten.OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Kosten_Grund")).SetAsInteger(0);
        ds.FieldByName(fKosten_Betrag).SetAsFloat(0);
        ds.FieldByName(fKosten_Intervall).SetAsInteger(10);
        ds.FieldByName(QStringLiteral("iv")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("ig")).SetAsInteger(0);
    };
    ClientDataSet_VM_Kosten.BeforePost = [this](TDataSet& ds) { costBeforePost(ds); };
    ClientDataSet_VM_Kosten.AfterOpen = [this](TDataSet& ds) {
        ZeigeBetrag(ds.FieldByName(fKosten_Betrag), false, TTausender::Mit);
        // A new interval can switch the two flags between usable and locked, so the boxes are
        // refreshed while the item is still being edited, not just when the row changes.
        ds.FieldByName(fKosten_Intervall).OnChange = [this](TField&) { showKostenIntervall(); };
    };
    ClientDataSet_KostenIntervalle.Name = QStringLiteral("ClientDataSet_KostenIntervalle");
    ClientDataSet_KostenIntervalle.FieldDefs().Add(QStringLiteral("IntervallWert"), ftInteger);
    // The width of 27 agrees with the lookup field IntervallText, which shows this text in the
    // cost grid.
    ClientDataSet_KostenIntervalle.FieldDefs().Add(QStringLiteral("IntervallBez"), ftString, 27);

    bind(ADOQuery_Vertragsmodell, DataSource_Vertragsmodell);
    bind(ADOQuery_Dienstleister, DataSource_Dienstleister);
    bind(ADOQuery_All_Vertragsleistungen, DataSource_All_Vertragsleistungen);
    bind(ClientDataSet_VM_Leistungen, DataSource_VM_Leistungen);
    bind(ClientDataSet_VM_Kosten, DataSource_VM_Kosten);
    bind(ADOQuery_DienstleisterKonten, DataSource_DienstleisterKonten);
    bind(ClientDataSet_KostenIntervalle, DataSource_KostenIntervalle);
    // These three sources get a name but no dataset here, since theirs belong to DM_GlobalLookup
    // and are attached in Load_Vertragsmodell.
    DataSource_Zahlungsintervall.Name = QStringLiteral("DataSource_Zahlungsintervall");
    DataSource_AbrechnenAm.Name = QStringLiteral("DataSource_AbrechnenAm");
    DataSource_KostenGruende.Name = QStringLiteral("DataSource_KostenGruende");
    // A null field means that the row as a whole may have changed, such as after scrolling,
    // opening or deleting. Changes of a single field are left to the OnChange handlers of DPZ_Art
    // and Kosten_Intervall, so that typing in some other field does not redraw the boxes.
    DataSource_VM_Leistungen.OnDataChange = [this](TDataSource&, TField* field) {
        if (!field)
            showLeistung();
    };
    DataSource_VM_Kosten.OnDataChange = [this](TDataSource&, TField* field) {
        if (!field)
            showKostenIntervall();
    };

    auto* layout = new QVBoxLayout(this);
    buildGrunddaten();
    layout->addWidget(GroupBox_Grunddaten);

    OstraDevTabsControl_VM_LK = new TOstraDevTabsControl(this);
    OstraDevTabsControl_VM_LK->setObjectName(QStringLiteral("OstraDevTabsControl_VM_LK"));
    OstraDevTabsControl_VM_LK->SetTabItems(
        {QStringLiteral("Leistungen"), QStringLiteral("Zahlungsdetails"), QStringLiteral("Kosten")});
    // Widens the tabs when the longest caption with 24 pixels of margin needs more than the
    // default, and never narrows them.
    OstraDevTabsControl_VM_LK->SetTabWidth(
        std::max(OstraDevTabsControl_VM_LK->TabWidth(),
                 QFontMetrics(font()).horizontalAdvance(QStringLiteral("Zahlungsdetails")) + 24));
    OstraDevTabsControl_VM_LK->OnChange = [this](QObject*, int index) {
        OstraDevTabsControl_VM_LKChange(index);
    };
    layout->addWidget(OstraDevTabsControl_VM_LK);
    PageControl_VM_LK = new QStackedWidget(this);
    PageControl_VM_LK->setObjectName(QStringLiteral("PageControl_VM_LK"));
    // The pages are added in the order of the tab captions, because the tab index is used directly
    // as the page index: 0 services, 1 payment details, 2 costs.
    PageControl_VM_LK->addWidget(buildLeistungen());
    PageControl_VM_LK->addWidget(buildZahlungsdetails());
    PageControl_VM_LK->addWidget(buildKosten());
    layout->addWidget(PageControl_VM_LK, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char* objectName, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(objectName));
        // In a QDialog an auto-default button is pressed by Enter. Switching this off keeps Enter
        // in an edit field from saving or cancelling the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtn_Abbrechen = button("BitBtn_Abbrechen", QStringLiteral("&Abbrechen"));
    BitBtn_Close_Save = button("BitBtn_Close_Save", QStringLiteral("&Schließen"));
    BitBtn_Uebernehmen = button("BitBtn_Uebernehmen", QStringLiteral("Über&nehmen"));
    // Cancelling goes straight to reject without a save, so what was entered since the last save
    // is dropped with the datasets.
    connect(BitBtn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn_Close_Save, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_Close_SaveClick(); }); });
    connect(BitBtn_Uebernehmen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { BitBtn_UebernehmenClick(); }); });
    layout->addLayout(buttons);

    LoadChildren(this);
    OstraDevTabsControl_VM_LK->SetTabIndex(0);
    resize(760, 620);
}

// Releasing the reservation can raise, and an exception must not leave a destructor, so it is
// swallowed. The handlers are taken off afterwards because they capture this: the datasets and
// data sources are members destroyed after this body, and an event fired on the way would reach
// members that are already gone.
TFORM_DLG_NEW_VERTRAGSMODELL::~TFORM_DLG_NEW_VERTRAGSMODELL()
{
    try {
        releaseReservation();
    } catch (...) {
    }
    DataSource_VM_Leistungen.OnDataChange = nullptr;
    DataSource_VM_Kosten.OnDataChange = nullptr;
    ClientDataSet_VM_Kosten.BeforePost = nullptr;
    for (TDataSet* ds : {static_cast<TDataSet*>(&ADOQuery_Vertragsmodell),
                         static_cast<TDataSet*>(&ClientDataSet_VM_Leistungen),
                         static_cast<TDataSet*>(&ClientDataSet_VM_Kosten)})
        ds->AfterOpen = nullptr;
    // The handlers set in AfterOpen sit on the fields and need clearing one by one. Datasets that
    // are not open are passed over; the services, for one, are not opened for a new model.
    for (TDataSet* ds : {static_cast<TDataSet*>(&ADOQuery_Vertragsmodell),
                         static_cast<TDataSet*>(&ClientDataSet_VM_Leistungen),
                         static_cast<TDataSet*>(&ClientDataSet_VM_Kosten)})
        if (ds->Active())
            for (int i = 0; i < ds->FieldCount(); ++i)
                ds->Fields(i).OnChange = nullptr;
}

// The controls here are bound to the model row through DataSource_Vertragsmodell, so input lands
// in the row held in memory and needs no copying at the save.
void TFORM_DLG_NEW_VERTRAGSMODELL::buildGrunddaten()
{
    GroupBox_Grunddaten = new QGroupBox(QStringLiteral(" Grunddaten "), this);
    GroupBox_Grunddaten->setObjectName(QStringLiteral("GroupBox_Grunddaten"));
    auto* form = new QFormLayout(GroupBox_Grunddaten);
    TDataSource* src = &DataSource_Vertragsmodell;
    DBEdit_Modellname =
        VertragDBEdit(GroupBox_Grunddaten, "DBEdit_Modellname", src, QStringLiteral("Modellname"));
    form->addRow(QStringLiteral("Modellname:"), DBEdit_Modellname);
    DBEdit_Beschreibung =
        VertragDBEdit(GroupBox_Grunddaten, "DBEdit_Beschreibung", src, QStringLiteral("Beschreibung"));
    form->addRow(QStringLiteral("Beschreibung:"), DBEdit_Beschreibung);
    DBEdit_AnzeigeTagesliste = VertragDBEdit(GroupBox_Grunddaten, "DBEdit_AnzeigeTagesliste", src,
                                             QStringLiteral("AnzeigeTagesliste"));
    DBEdit_AnzeigeTagesliste->setToolTip(QStringLiteral("Kurzbezeichnung für Anzeige Tagesliste"));
    auto* kurz = new QHBoxLayout;
    kurz->addWidget(DBEdit_AnzeigeTagesliste);
    auto* hint = new QLabel(QStringLiteral("(wenn leer, keine Leistungsanzeige in der Tagesliste)"),
                            GroupBox_Grunddaten);
    hint->setObjectName(QStringLiteral("Label_AnzeigeTagesliste_Hinweis"));
    kurz->addWidget(hint);
    form->addRow(QStringLiteral("Kurzbezeichnung:"), kurz);
    auto* dates = new QHBoxLayout;
    DBDateTimePicker_AktivAb =
        VertragDatePicker(GroupBox_Grunddaten, "DBDateTimePicker_AktivAb", src, QStringLiteral("AktivAb"));
    DBDateTimePicker_AktivBis =
        VertragDatePicker(GroupBox_Grunddaten, "DBDateTimePicker_AktivBis", src, QStringLiteral("AktivBis"));
    for (TOstraDevDbDateTimePicker* p : {DBDateTimePicker_AktivAb, DBDateTimePicker_AktivBis})
        p->setMinimumWidth(120);
    dates->addWidget(DBDateTimePicker_AktivAb);
    auto* bis = new QLabel(QStringLiteral("Gültig bis:"), GroupBox_Grunddaten);
    bis->setObjectName(QStringLiteral("Label_AktivBis"));
    dates->addWidget(bis);
    dates->addWidget(DBDateTimePicker_AktivBis);
    dates->addStretch();
    form->addRow(QStringLiteral("Gültig ab:"), dates);
    // The list shows the joined name that the provider query calls Dienstleister and writes the
    // chosen Dienstleister_ID into the model. That write fires the field's OnChange, which reopens
    // the accounts.
    DBLookupComboBox_Dienstleister =
        VertragLookupBox(GroupBox_Grunddaten, "DBLookupComboBox_Dienstleister", &DataSource_Dienstleister,
                         fDienstleister_ID, QStringLiteral("Dienstleister"), src, fDienstleister_ID);
    form->addRow(QStringLiteral("Dienstleister:"), DBLookupComboBox_Dienstleister);
}

// Builds the page with the assigned services on the left, the catalogue on the right and the
// availability of the current service below. The two lists are tied together by the "<" and ">"
// buttons, which call AddLeistung and RemoveLeistung through eventFilter.
QWidget* TFORM_DLG_NEW_VERTRAGSMODELL::buildLeistungen()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet_Leistungen"));
    auto* layout = new QVBoxLayout(page);
    auto* lists = new QHBoxLayout;

    auto* assigned = new QVBoxLayout;
    auto* assignedLabel = new QLabel(QStringLiteral("Zugewiesene Leistungen"), page);
    assignedLabel->setObjectName(QStringLiteral("Label_Zugewiesene_Leistungen"));
    assigned->addWidget(assignedLabel);
    OstraDevDbGrid_VM_Leistungen =
        VertragListGrid(page, "OstraDevDbGrid_VM_Leistungen", &DataSource_VM_Leistungen);
    TOstraDevColumn* number =
        VertragListColumn(OstraDevDbGrid_VM_Leistungen, QString(), QStringLiteral("Nr."), 30);
    // The column has no field: it shows the position of the row in the list. The numbers therefore
    // follow the sorting by Bezeichnung and are not stored with the service.
    number->SetDrawStyle(cdsIndex);
    number->IndexFormat = QStringLiteral("%2d.");
    VertragListColumn(OstraDevDbGrid_VM_Leistungen, fBezeichnung, QStringLiteral("Leistung"), 200)
        ->SetAutoWidth(true);
    assigned->addWidget(OstraDevDbGrid_VM_Leistungen);
    lists->addLayout(assigned, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    Button_Add_Leistung = new QPushButton(QStringLiteral("<"), page);
    Button_Add_Leistung->setObjectName(QStringLiteral("Button_Add_Leistung"));
    Button_Add_Leistung->setToolTip(
        QStringLiteral("Leistung zuweisen (mit Strg: die gewählte Leistung ersetzen)"));
    Button_Delete_Leistung = new QPushButton(QStringLiteral(">"), page);
    Button_Delete_Leistung->setObjectName(QStringLiteral("Button_Delete_Leistung"));
    Button_Delete_Leistung->setToolTip(QStringLiteral("Leistung entfernen"));
    for (QPushButton* b : {Button_Add_Leistung, Button_Delete_Leistung}) {
        b->setAutoDefault(false);
        b->setFixedWidth(36);
        // The buttons have no clicked connection. They act through eventFilter, because clicked
        // does not tell whether Ctrl was held, which decides between adding and replacing.
        b->installEventFilter(this);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    lists->addLayout(buttons);

    auto* catalogue = new QVBoxLayout;
    auto* catalogueLabel = new QLabel(QStringLiteral("Verfügbare Leistungen"), page);
    catalogueLabel->setObjectName(QStringLiteral("Label_Verfuegbare_Leistungen"));
    catalogue->addWidget(catalogueLabel);
    OstraDevDbGrid_All_Leistungen =
        VertragListGrid(page, "OstraDevDbGrid_All_Leistungen", &DataSource_All_Vertragsleistungen);
    VertragListColumn(OstraDevDbGrid_All_Leistungen, fBezeichnung, QStringLiteral("Leistung"), 200)
        ->SetAutoWidth(true);
    catalogue->addWidget(OstraDevDbGrid_All_Leistungen);
    lists->addLayout(catalogue, 1);
    layout->addLayout(lists, 1);

    GroupBox_Verfuegbarkeit = new QGroupBox(QStringLiteral(" Verfügbarkeiten "), page);
    GroupBox_Verfuegbarkeit->setObjectName(QStringLiteral("GroupBox_Verfuegbarkeit"));
    auto* availability = new QGridLayout(GroupBox_Verfuegbarkeit);
    // The eight boxes share the one integer field Wochentage, so they are plain boxes set by
    // showLeistung rather than data-bound ones. The signal clicked comes from the user's action
    // and not from setChecked, so showing a row does not write back into it.
    for (int bit = 0; bit < 8; ++bit) {
        auto* box = new QCheckBox(QString::fromUtf8(dayCaptions[bit]), GroupBox_Verfuegbarkeit);
        box->setObjectName(QStringLiteral("DBCheckBox_Nutzungstage_%1").arg(bit));
        connect(box, &QCheckBox::clicked, this, [this, bit](bool checked) {
            CallGuarded([&] { DBCheckBox_NutzungstageClick(bit, checked); });
        });
        CheckBox_Nutzungstage[bit] = box;
        availability->addWidget(box, 0, bit);
    }
    auto* countLabel = new QLabel(QStringLiteral("Anzahl:"), GroupBox_Verfuegbarkeit);
    countLabel->setObjectName(QStringLiteral("Label_DPZ"));
    DBEdit_DPZ = VertragDBEdit(GroupBox_Verfuegbarkeit, "DBEdit_DPZ", &DataSource_VM_Leistungen, fDPZ);
    // As wide as the widest count the field takes, with the edit's frame and margins.
    DBEdit_DPZ->setFixedWidth(DBEdit_DPZ->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) +
                              16);
    auto* kindLabel = new QLabel(QStringLiteral("Intervall:"), GroupBox_Verfuegbarkeit);
    kindLabel->setObjectName(QStringLiteral("Label_DPZ_Art"));
    DBComboBox_DPZ_Art = new TDBComboBox(GroupBox_Verfuegbarkeit);
    DBComboBox_DPZ_Art->setObjectName(QStringLiteral("DBComboBox_DPZ_Art"));
    // Only the listed kinds can be chosen, not free text; Load_Vertragsmodell fills the list from
    // the values of the database column's enum.
    DBComboBox_DPZ_Art->SetStyle(csDropDownList);
    DBComboBox_DPZ_Art->SetDataSource(&DataSource_VM_Leistungen);
    DBComboBox_DPZ_Art->SetDataField(fDPZ_Art);
    auto* counts = new QHBoxLayout;
    counts->addWidget(countLabel);
    counts->addWidget(DBEdit_DPZ);
    counts->addSpacing(12);
    counts->addWidget(kindLabel);
    counts->addWidget(DBComboBox_DPZ_Art);
    counts->addStretch();
    availability->addLayout(counts, 1, 0, 1, 8);
    layout->addWidget(GroupBox_Verfuegbarkeit);
    return page;
}

// Builds the payment page on the model row itself. The account list depends on the chosen provider
// and is refilled by openProviderAccounts, while the payment intervals and billing days come from
// DM_GlobalLookup.
QWidget* TFORM_DLG_NEW_VERTRAGSMODELL::buildZahlungsdetails()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet_Zahlungsdetails"));
    auto* form = new QFormLayout(page);
    TDataSource* src = &DataSource_Vertragsmodell;
    DBLookupComboBox_DienstleisterKonto = VertragLookupBox(
        page, "DBLookupComboBox_DienstleisterKonto", &DataSource_DienstleisterKonten, QStringLiteral("BK_ID"),
        QStringLiteral("Konto"), src, QStringLiteral("BK_ID_Dienstleister"));
    form->addRow(QStringLiteral("Dienstleisterkonto:"), DBLookupComboBox_DienstleisterKonto);
    DBLookupComboBox_Zahlweise =
        VertragLookupBox(page, "DBLookupComboBox_Zahlweise", &DataSource_Zahlungsintervall,
                         QStringLiteral("IntervallWertJetzt"), QStringLiteral("IntervallBez"), src,
                         QStringLiteral("ZahlungsIntervall"));
    form->addRow(QStringLiteral("Zahlweise:"), DBLookupComboBox_Zahlweise);
    DBLookupComboBox_AbrechnenAm = VertragLookupBox(
        page, "DBLookupComboBox_AbrechnenAm", &DataSource_AbrechnenAm, QStringLiteral("Abrechnung_Am"),
        QStringLiteral("AnzeigeText"), src, QStringLiteral("Abrechnung_Am"));
    form->addRow(QStringLiteral("Abrechnen am:"), DBLookupComboBox_AbrechnenAm);
    auto* payment = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* box = new TDBCheckBox(QString::fromUtf8(paymentCaptions[i]), page);
        box->setObjectName(QStringLiteral("DBCheckBox_Zahlung_%1").arg(i + 1));
        // One choice: each box stands for its own value and shows unchecked for the others.
        QStringList others{QStringLiteral("0")};
        for (int other = 1; other <= 4; ++other)
            if (other != i + 1)
                others << QString::number(other);
        // For "Lastschrift" (i = 1) the checked value is "2" and the unchecked list is "0;1;3;4".
        // Since the four boxes share the field ZahlungsArt, checking one makes the other three
        // show unchecked without code to link them.
        box->SetValueChecked(QString::number(i + 1));
        box->SetValueUnchecked(others.join(QLatin1Char(';')));
        box->SetDataSource(src);
        box->SetDataField(QStringLiteral("ZahlungsArt"));
        DBCheckBox_Zahlung[i] = box;
        payment->addWidget(box);
    }
    payment->addStretch();
    form->addRow(QStringLiteral("Zahlung:"), payment);
    return page;
}

// Builds the cost page: the grid lists the items, and the controls below edit the current one
// through the same data source. Kostenart and IntervallText are lookup fields that
// Load_Vertragsmodell adds to the dataset, so these columns depend on it.
QWidget* TFORM_DLG_NEW_VERTRAGSMODELL::buildKosten()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet_Kosten"));
    auto* layout = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    ToolButton_NewKostenItem = new QToolButton(page);
    ToolButton_NewKostenItem->setObjectName(QStringLiteral("ToolButton_NewKostenItem"));
    ToolButton_NewKostenItem->setText(QStringLiteral(" &Neuer Eintrag "));
    ToolButton_DeleteKostenItem = new QToolButton(page);
    ToolButton_DeleteKostenItem->setObjectName(QStringLiteral("ToolButton_DeleteKostenItem"));
    ToolButton_DeleteKostenItem->setText(QStringLiteral(" Eintrag &löschen "));
    connect(ToolButton_NewKostenItem, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_NewKostenItemClick(); }); });
    connect(ToolButton_DeleteKostenItem, &QToolButton::clicked, this,
            [this] { CallGuarded([this] { ToolButton_DeleteKostenItemClick(); }); });
    tools->addWidget(ToolButton_NewKostenItem);
    tools->addWidget(ToolButton_DeleteKostenItem);
    tools->addStretch();
    layout->addLayout(tools);

    OstraDevDbGrid_VM_Kosten = VertragListGrid(page, "OstraDevDbGrid_VM_Kosten", &DataSource_VM_Kosten);
    VertragListColumn(OstraDevDbGrid_VM_Kosten, QStringLiteral("Kostenart"), QStringLiteral("Kostenart"),
                      150);
    VertragListColumn(OstraDevDbGrid_VM_Kosten, QStringLiteral("Kosten_Bezeichnung"),
                      QStringLiteral("Beschreibung"), 180)
        ->SetAutoWidth(true);
    VertragListColumn(OstraDevDbGrid_VM_Kosten, fKosten_Betrag, QStringLiteral("Betrag (EUR)"), 90)
        ->SetAlignment(Qt::AlignRight);
    VertragListColumn(OstraDevDbGrid_VM_Kosten, QStringLiteral("IntervallText"), QStringLiteral("Intervall"),
                      110);
    // The checked values must match the cost query, which masks out one bit for each flag: iv
    // comes as 0 or 1, ig as 0 or 2. A checked value of "1" for ig would leave its box empty.
    for (auto [field, checked] : {std::pair{"iv", "1"}, std::pair{"ig", "2"}}) {
        TOstraDevColumn* c = VertragListColumn(OstraDevDbGrid_VM_Kosten, QString::fromLatin1(field),
                                               QString::fromLatin1(field).toUpper(), 30);
        c->SetDrawStyle(cdsCheckBox);
        c->SetValueChecked(QString::fromLatin1(checked));
        c->SetValueUnchecked(QStringLiteral("0"));
    }
    // The positions count from 0: four columns come before the loop, so iv is 4 and ig is 5. A
    // column inserted ahead of them moves both numbers.
    OstraDevDbGrid_VM_Kosten->Columns()[4]->Description = QStringLiteral("Kosten im Voraus");
    OstraDevDbGrid_VM_Kosten->Columns()[5]->Description = QStringLiteral("Kosten in ganzen Intervallen");
    layout->addWidget(OstraDevDbGrid_VM_Kosten, 1);

    auto* form = new QFormLayout;
    TDataSource* src = &DataSource_VM_Kosten;
    DBLookupComboBox_Kostengrund =
        VertragLookupBox(page, "DBLookupComboBox_Kostengrund", &DataSource_KostenGruende,
                         QStringLiteral("Kosten_Grund"), fBezeichnung, src, QStringLiteral("Kosten_Grund"));
    form->addRow(QStringLiteral("Kostenart:"), DBLookupComboBox_Kostengrund);
    DBEdit_Kosten_Bezeichnung =
        VertragDBEdit(page, "DBEdit_Kosten_Bezeichnung", src, QStringLiteral("Kosten_Bezeichnung"));
    DBEdit_Kosten_Bezeichnung->SetMaxLength(27);
    form->addRow(QStringLiteral("Beschreibung:"), DBEdit_Kosten_Bezeichnung);
    DBEdit_Kosten_Betrag = VertragDBEdit(page, "DBEdit_Kosten_Betrag", src, fKosten_Betrag);
    DBEdit_Kosten_Betrag->setMaximumWidth(120);
    form->addRow(QStringLiteral("Betrag (EUR):"), DBEdit_Kosten_Betrag);
    auto* interval = new QHBoxLayout;
    DBLookupComboBox_Kosten_Intervall = VertragLookupBox(
        page, "DBLookupComboBox_Kosten_Intervall", &DataSource_KostenIntervalle,
        QStringLiteral("IntervallWert"), QStringLiteral("IntervallBez"), src, fKosten_Intervall);
    interval->addWidget(DBLookupComboBox_Kosten_Intervall);
    DBCheckBox_IV = new TDBCheckBox(QStringLiteral("IV (Kosten im Voraus)"), page);
    DBCheckBox_IV->setObjectName(QStringLiteral("DBCheckBox_IV"));
    DBCheckBox_IG = new TDBCheckBox(QStringLiteral("IG (Kosten in ganzen Intervallen)"), page);
    DBCheckBox_IG->setObjectName(QStringLiteral("DBCheckBox_IG"));
    // Uses the same checked values as the grid columns, 1 for iv and 2 for ig; here -1 shows as
    // unchecked as well as 0. Whether the boxes can be used at all is settled by
    // showKostenIntervall.
    for (auto [box, field, checked] :
         {std::tuple{DBCheckBox_IV, "iv", "1"}, std::tuple{DBCheckBox_IG, "ig", "2"}}) {
        box->SetValueChecked(QString::fromLatin1(checked));
        box->SetValueUnchecked(QStringLiteral("0;-1"));
        box->SetDataSource(src);
        box->SetDataField(QString::fromLatin1(field));
        interval->addWidget(box);
    }
    interval->addStretch();
    form->addRow(QStringLiteral("Intervall:"), interval);
    layout->addLayout(form);
    return page;
}

// Fills the dialog for a new model or for the one with VM_ID. Gives false when a data module is
// missing, the column has no interval kinds, the model no longer exists or a query raises a
// database error; other exceptions pass through. It runs again after "Übernehmen", so it has to
// cope with datasets that are already open.
bool TFORM_DLG_NEW_VERTRAGSMODELL::Load_Vertragsmodell(const QString& VM_ID, const QString& Dienstleister_ID,
                                                       bool IsNewVM)
{
    if (!DM || !DM_GlobalLookup)
        return false;
    TConnection* c = &DM->ADOConnection;
    m_loading = true;
    // Resets m_loading on every way out, the early returns and exceptions included. A flag left at
    // true would keep the provider's change handler from refreshing the accounts for good.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_loading};
    m_isNew = IsNewVM;
    // "#" stands for no provider chosen and is kept as an empty string, so that it is not preset
    // in a new model.
    m_dienstleister = Dienstleister_ID == QLatin1String("#") ? QString() : Dienstleister_ID;

    const QStringList kinds = DM->DbEnumToCommaText(QStringLiteral("tab_vm_dienstleistungen"), fDPZ_Art)
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Without kinds the drop-down list would be empty and no service could be given an interval,
    // so the dialog is refused.
    if (kinds.isEmpty())
        return false;
    DBComboBox_DPZ_Art->SetItems(kinds);

    try {
        for (TADOQuery* q :
             {&ADOQuery_Vertragsmodell, &ADOQuery_Dienstleister, &ADOQuery_All_Vertragsleistungen,
              &ADOQuery_VM_Leistungen, &ADOQuery_VM_Kosten, &ADOQuery_DienstleisterKonten})
            q->SetConnection(c);
        // CONCAT_WS skips null parts, so a provider whose Name_2 is null still gets a name, where
        // CONCAT would give null.
        SetQueryLines(ADOQuery_Dienstleister,
                      {QStringLiteral("SELECT dl.*,CONCAT_WS(\" \",Name_1,Name_2) Dienstleister"),
                       QStringLiteral("FROM tab_vertrag_dienstleister dl"), QStringLiteral("WHERE 1"),
                       QStringLiteral("ORDER BY Dienstleister")});
        ADOQuery_Dienstleister.Open();

        // Reasons and accounts entered since the login are offered too.
        DM_GlobalLookup->Load_Vertrag_KostenGruende();
        DataSource_KostenGruende.SetDataSet(&DM_GlobalLookup->ADOQuery_Vertrag_KostenGruende);
        DataSource_Zahlungsintervall.SetDataSet(&DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall);
        DataSource_AbrechnenAm.SetDataSet(&DM_GlobalLookup->ClientDataSet_Vertrag_AbrechnenAm);
        TDataSet& periods = DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall;
        ClientDataSet_KostenIntervalle.CreateDataSet();
        for (int row = 0; row < periods.RecordCount(); ++row) {
            const int value =
                periods.RowValue(row, periods.FieldByName(QStringLiteral("IntervallWertJetzt"))).toInt();
            // Cost intervals are held as 10 plus the interval digit, so periods below 10 could
            // never match an item and are left out of the list. The rows are read by number,
            // without stepping through the shared dataset.
            if (value >= 10)
                ClientDataSet_KostenIntervalle.AppendRecord(
                    {value, periods.RowValue(row, periods.FieldByName(QStringLiteral("IntervallBez")))});
        }
        ClientDataSet_KostenIntervalle.First();

        // For a new model the condition is just 0, which selects no row but still brings the
        // columns, so that Append below has fields to fill.
        SetQueryLines(ADOQuery_Vertragsmodell,
                      {QStringLiteral("SELECT * FROM tab_vertragsmodelle"), QStringLiteral("WHERE"),
                       IsNewVM ? QStringLiteral("0") : QStringLiteral("VM_ID = ") + sqlfString(VM_ID, true)});
        ADOQuery_Vertragsmodell.Open();
        if (!IsNewVM && ADOQuery_Vertragsmodell.IsEmpty())
            return false;

        // Services can be assigned once the model is saved: they carry its VM_ID, and their
        // dataset stays closed for a new model. "Übernehmen" saves and loads again with IsNewVM
        // false, which enables both buttons.
        Button_Add_Leistung->setEnabled(!IsNewVM);
        Button_Delete_Leistung->setEnabled(!IsNewVM);

        SetQueryLines(ADOQuery_All_Vertragsleistungen,
                      {QStringLiteral("SELECT * FROM("),
                       QStringLiteral("SELECT 0 SEL, Dienstleistung_ID, Bezeichnung"),
                       QStringLiteral("FROM tab_vertrag_dienstleistungen"), QStringLiteral("WHERE 1"),
                       QStringLiteral("AND Typ = 0"), QStringLiteral(") ADOQuery_All_Vertragsleistungen")});
        ADOQuery_All_Vertragsleistungen.Open();
        ADOQuery_All_Vertragsleistungen.SetSort(QStringLiteral("Bezeichnung ASC"));
        ADOQuery_All_Vertragsleistungen.First();

        const QString id = IsNewVM ? QString() : VM_ID;
        // Lookup fields are added to a closed dataset, and the earlier fields are cleared first so
        // that a second load does not add them twice. The reasons and intervals they refer to have
        // been loaded above.
        ClientDataSet_VM_Kosten.Close();
        ClientDataSet_VM_Kosten.ClearFields();
        ClientDataSet_VM_Kosten.AddLookupField(
            QStringLiteral("Kostenart"), ftString, 255, QStringLiteral("Kosten_Grund"),
            &DM_GlobalLookup->ADOQuery_Vertrag_KostenGruende, QStringLiteral("Kosten_Grund"), fBezeichnung);
        ClientDataSet_VM_Kosten.AddLookupField(
            QStringLiteral("IntervallText"), ftString, 27, fKosten_Intervall, &ClientDataSet_KostenIntervalle,
            QStringLiteral("IntervallWert"), QStringLiteral("IntervallBez"));
        // Splits the stored interval: the units digit is the interval, the tens digit minus 1
        // holds the two flags as bits. A stored 43 gives Kosten_Intervall 13 and 4 - 1 = 3, hence
        // iv 1 and ig 2; 23 gives iv alone, 33 gives ig alone, and 13 gives neither. Costs are
        // opened for a new model too, so they can be entered before its first save.
        SetQueryLines(
            ADOQuery_VM_Kosten,
            {QStringLiteral("SELECT * FROM ("),
             QStringLiteral("SELECT VM_ID,Kosten_LFN,Kosten_Betrag,Kosten_Bezeichnung,Kosten_Grund"),
             QStringLiteral(",10 + (Kosten_Intervall MOD 10) Kosten_Intervall"),
             QStringLiteral(",(((Kosten_Intervall DIV 10) - 1) & 1) iv"),
             QStringLiteral(",(((Kosten_Intervall DIV 10) - 1) & 2) ig"),
             QStringLiteral("FROM tab_vertragsmodelle_kosten vmk"),
             QStringLiteral("WHERE VM_ID=") + sqlfString(id, true), QStringLiteral(") t"),
             QStringLiteral("ORDER BY Kosten_LFN")});
        ClientDataSet_VM_Kosten.Open();

        ClientDataSet_VM_Leistungen.Close();
        // The new row stays in insert state, so it is posted by the save after the check of the
        // required fields. The provider is preset while m_loading is set, and its change handler
        // therefore does nothing.
        if (IsNewVM) {
            ADOQuery_Vertragsmodell.Append();
            if (!m_dienstleister.isEmpty())
                ADOQuery_Vertragsmodell.FieldByName(fDienstleister_ID).SetAsString(m_dienstleister);
        } else {
            SetQueryLines(ADOQuery_VM_Leistungen,
                          {QStringLiteral("SELECT"), QStringLiteral(" tab_vm_dienstleistungen.*"),
                           QStringLiteral(",tab_vertrag_dienstleistungen.Bezeichnung"),
                           QStringLiteral("FROM"), QStringLiteral(" tab_vm_dienstleistungen"),
                           QStringLiteral(" LEFT JOIN tab_vertrag_dienstleistungen"),
                           QStringLiteral(" USING(Dienstleistung_ID)"), QStringLiteral("WHERE"),
                           QStringLiteral(" tab_vm_dienstleistungen.VM_ID = ") + sqlfString(id, true)});
            ClientDataSet_VM_Leistungen.Open();
            ClientDataSet_VM_Leistungen.SetIndexFieldNames(fBezeichnung);
            ClientDataSet_VM_Leistungen.First();
        }
    } catch (const EDatabaseError&) {
        return false;
    }
    // Brings up to date what the events skipped during loading. m_loading is still true here, so
    // showKostenIntervall sets the boxes without changing a cost item.
    openProviderAccounts();
    setCaption();
    showLeistung();
    showKostenIntervall();
    DBEdit_Modellname->setFocus();
    return ADOQuery_Vertragsmodell.Active();
}

// Lists the accounts that the provider of the model row names in BK1_ID to BK3_ID, looked up among
// the bank details of Standort_ID 1. Up to three rows come back, with Konto in the form "BLZ 123 /
// KTO 456". Runs at the end of loading and on each change of provider by the user.
void TFORM_DLG_NEW_VERTRAGSMODELL::openProviderAccounts()
{
    const QString provider = hasRow(ADOQuery_Vertragsmodell)
                                 ? ADOQuery_Vertragsmodell.FieldByName(fDienstleister_ID).AsString()
                                 : QString();
    SetQueryLines(
        ADOQuery_DienstleisterKonten,
        {QStringLiteral("SELECT bv.BK_ID,bv.BLZ,bv.Kontonummer,bv.Kontoinhaber"),
         QStringLiteral(",CAST(CONCAT(\"BLZ \", bv.BLZ, \" / KTO \", bv.Kontonummer) AS CHAR) Konto"),
         QStringLiteral("FROM tab_bankverbindungen bv"),
         QStringLiteral("INNER JOIN tab_vertrag_dienstleister dl"),
         QStringLiteral("ON (bv.Standort_ID = 1 AND (bv.BK_ID = dl.BK1_ID OR bv.BK_ID = dl.BK2_ID OR "
                        "bv.BK_ID = dl.BK3_ID))"),
         QStringLiteral("WHERE dl.Dienstleister_ID = ") + sqlfString(provider, true)});
    ADOQuery_DienstleisterKonten.Open();
}

// Empty while no row is open and also for a new model before its first save, as the id is made
// during the save.
QString TFORM_DLG_NEW_VERTRAGSMODELL::VM_ID() const
{
    if (!hasRow(ADOQuery_Vertragsmodell))
        return QString();
    return ADOQuery_Vertragsmodell.FieldByName(fVM_ID).AsString();
}

// The name in the title is the one last loaded: this runs from Load_Vertragsmodell and does not
// follow the typing. After "Übernehmen" the reload brings the new name.
void TFORM_DLG_NEW_VERTRAGSMODELL::setCaption()
{
    if (m_isNew || VM_ID().isEmpty())
        setWindowTitle(QStringLiteral("Neues Vertragsmodell erfassen..."));
    else
        setWindowTitle(QStringLiteral("Vertragsmodell - [ ") +
                       ADOQuery_Vertragsmodell.FieldByName(QStringLiteral("Modellname")).AsString() +
                       QStringLiteral(" ]"));
}

// Shows the availability of the current service in the unbound boxes and the group title, and
// without a current row clears and disables them. A mask of 21 is 1 + 4 + 16, so bits 0, 2 and 4
// check "gültig nur:", "Mo." and "Mi.".
void TFORM_DLG_NEW_VERTRAGSMODELL::showLeistung()
{
    TClientDataSet& services = ClientDataSet_VM_Leistungen;
    const bool current = hasRow(services);
    GroupBox_Verfuegbarkeit->setEnabled(current);
    GroupBox_Verfuegbarkeit->setTitle(current ? QStringLiteral(" Verfügbarkeit für '") +
                                                    services.FieldByName(fBezeichnung).AsString() +
                                                    QStringLiteral("' ")
                                              : QStringLiteral(" Verfügbarkeiten "));
    const int mask = current ? services.FieldByName(fWochentage).AsInteger() : 0;
    for (int bit = 0; bit < 8; ++bit) {
        const QSignalBlocker block(CheckBox_Nutzungstage[bit]);
        CheckBox_Nutzungstage[bit]->setChecked(current && (mask & (1 << bit)));
        // The day boxes can be used just while bit 0 is set. With a mask of 20, "Mo." and "Mi."
        // are still shown checked but are greyed out, so the choice of days stays visible.
        if (bit > 0)
            CheckBox_Nutzungstage[bit]->setEnabled(current && (mask & 1));
    }
    // A flat rate has no count to enter, so the edit is locked for that kind.
    DBEdit_DPZ->setEnabled(current && !IstFlatrate(services.FieldByName(fDPZ_Art).AsString()));
}

// Locks the two flags for one-time costs, meaning an interval of at most 10 or no current item,
// and frees them for the higher ones. It runs on row changes, on a change of the interval and
// after loading.
void TFORM_DLG_NEW_VERTRAGSMODELL::showKostenIntervall()
{
    TClientDataSet& costs = ClientDataSet_VM_Kosten;
    const bool current = hasRow(costs);
    const bool once = !current || costs.FieldByName(fKosten_Intervall).AsInteger() <= 10;
    // Flags left over from a repeating interval are reset when the user changes the item to a
    // one-time cost. This happens just during an edit: merely scrolling to an item must not alter
    // it. Setting iv or ig does not come back here, because the change handler sits on
    // Kosten_Intervall.
    if (current && once && IsEditing(costs) && !m_loading) {
        for (const char* flag : {"iv", "ig"}) {
            TField& f = costs.FieldByName(QString::fromLatin1(flag));
            if (f.AsInteger() != 0)
                f.SetAsInteger(0);
        }
    }
    for (TDBCheckBox* box : {DBCheckBox_IV, DBCheckBox_IG}) {
        box->SetReadOnly(once);
        box->setEnabled(!once);
    }
}

// Collects the service ids by row number, so the selected row in the list stays where it is. Gives
// an empty list while the dataset is closed, as it is for a new model.
QList<int> TFORM_DLG_NEW_VERTRAGSMODELL::assignedServices() const
{
    QList<int> ids;
    const TClientDataSet& services = ClientDataSet_VM_Leistungen;
    if (!services.Active())
        return ids;
    const TField& id = services.FieldByName(fDienstleistung_ID);
    for (int row = 0; row < services.RecordCount(); ++row)
        ids << services.RowValue(row, id).toInt();
    return ids;
}

// Adds the service chosen in the catalogue or, with Replace, puts it in place of the current one.
// VMLeistungHinzufuegen decides which from the ids already assigned, the chosen id and whether
// there is a row to replace; if a dataset is closed or the catalogue is empty, it just beeps. The
// result tells what was done, and vlNichts is also given when the user declines the replacement.
TVMLeistungHinzu TFORM_DLG_NEW_VERTRAGSMODELL::AddLeistung(bool Replace)
{
    TClientDataSet& services = ClientDataSet_VM_Leistungen;
    TADOQuery& catalogue = ADOQuery_All_Vertragsleistungen;
    const bool usable =
        ADOQuery_Vertragsmodell.Active() && services.Active() && catalogue.Active() && !catalogue.IsEmpty();
    const int chosen = usable ? catalogue.FieldByName(fDienstleistung_ID).AsInteger() : 0;
    const TVMLeistungHinzu what =
        usable ? VMLeistungHinzufuegen(assignedServices(), chosen, Replace, !services.IsEmpty()) : vlPiep;
    const QString chosenName = usable ? catalogue.FieldByName(fBezeichnung).AsString() : QString();
    switch (what) {
    case vlAnfuegen:
        // A new service starts with a count of 1 per "Woche" and a mask of 255, which sets all
        // eight bits. The count is set before the kind because setting the kind fires its change
        // handler, which works from the count. That handler already shows the row while it is
        // being inserted, which hasRow allows for.
        services.Append();
        services.FieldByName(fVM_ID).SetAsString(VM_ID());
        services.FieldByName(fDienstleistung_ID).SetAsInteger(chosen);
        services.FieldByName(fBezeichnung).SetAsString(chosenName);
        services.FieldByName(fDPZ).SetAsInteger(1);
        services.FieldByName(fDPZ_Art).SetAsString(QStringLiteral("Woche"));
        services.FieldByName(fWochentage).SetAsInteger(255);
        services.Post();
        break;
    case vlErsetzen: {
        // Finishes a pending edit first, so that the question names the service as it stands and
        // the Edit below starts from a settled row.
        services.CheckBrowseMode();
        const QString current = services.FieldByName(fBezeichnung).AsString();
        if (MessageDlg(QStringLiteral("Soll die Leistung '") + current + QStringLiteral("'\r\n") +
                           QStringLiteral("durch die Leistung '") + chosenName + QStringLiteral("'\r\n") +
                           QStringLiteral("ersetzt werden?"),
                       mtConfirmation, mbYesNo) != mrYes)
            return vlNichts;
        // Just the id and name are exchanged; count, interval kind and days of the old service
        // carry over to the new one.
        services.Edit();
        services.FieldByName(fDienstleistung_ID).SetAsInteger(chosen);
        services.FieldByName(fBezeichnung).SetAsString(chosenName);
        services.Post();
        break;
    }
    case vlNichts:
        break;
    case vlPiep:
        QApplication::beep();
        break;
    }
    showLeistung();
    return what;
}

// Removes the current service without asking. The row leaves the client dataset at once, but the
// database follows at the next save, so "Abbrechen" still brings it back.
void TFORM_DLG_NEW_VERTRAGSMODELL::RemoveLeistung()
{
    TClientDataSet& services = ClientDataSet_VM_Leistungen;
    if (!services.Active() || services.IsEmpty()) {
        QApplication::beep();
        return;
    }
    services.Delete();
    showLeistung();
}

// Works the clicked bit into the mask of the current service and posts straight away, so no
// half-finished edit remains. The boxes are shown afresh afterwards, because VMWochentage settles
// the resulting mask and bit 0 decides whether the days can be used.
void TFORM_DLG_NEW_VERTRAGSMODELL::DBCheckBox_NutzungstageClick(int Bit, bool Checked)
{
    TClientDataSet& services = ClientDataSet_VM_Leistungen;
    if (!hasRow(services))
        return;
    services.Edit();
    TField& mask = services.FieldByName(fWochentage);
    mask.SetAsInteger(VMWochentage(mask.AsInteger(), Bit, Checked));
    services.Post();
    showLeistung();
}

// Append first posts an item still being edited, which runs costBeforePost. If that refuses, its
// Abort ends this method too, and the user stays on the faulty item instead of getting a new one.
void TFORM_DLG_NEW_VERTRAGSMODELL::ToolButton_NewKostenItemClick()
{
    if (!ClientDataSet_VM_Kosten.Active())
        return;
    ClientDataSet_VM_Kosten.Append();
    DBLookupComboBox_Kostengrund->setFocus();
}

void TFORM_DLG_NEW_VERTRAGSMODELL::ToolButton_DeleteKostenItemClick()
{
    // hasRow also accepts an item still being inserted, so an entry just begun can be dropped
    // before its first post.
    if (hasRow(ClientDataSet_VM_Kosten))
        ClientDataSet_VM_Kosten.Delete();
}

// Guards each post of a cost item, whether it comes from the save, from leaving the row or from
// adding the next item. The description is trimmed first, so the later check for an empty item
// does not see mere blanks. Amounts from 0 to 1000000 pass, both ends included. Abort raises
// EAbort after the message and leaves the item in edit.
void TFORM_DLG_NEW_VERTRAGSMODELL::costBeforePost(TDataSet& ds)
{
    TField& text = ds.FieldByName(QStringLiteral("Kosten_Bezeichnung"));
    if (text.AsString() != text.AsString().trimmed())
        text.SetAsString(text.AsString().trimmed());
    const double amount = ds.FieldByName(fKosten_Betrag).AsFloat();
    if (amount < 0 || amount > 1000000) {
        MessageDlg(QStringLiteral("Kalkulation: Kostenbetrag ungültig"), mtError, mbOK);
        Abort();
    }
    if (KostenPostenWirdLeer(ds)) {
        MessageDlg(KostenPostenLeerText(), mtWarning, mbOK);
        Abort();
    }
}

void TFORM_DLG_NEW_VERTRAGSMODELL::OstraDevTabsControl_VM_LKChange(int TabIndex)
{
    // Passes over an index without a page, such as -1 for no tab.
    if (TabIndex >= 0 && TabIndex < PageControl_VM_LK->count())
        PageControl_VM_LK->setCurrentIndex(TabIndex);
}

bool TFORM_DLG_NEW_VERTRAGSMODELL::CheckPflichtfelder()
{
    TADOQuery& model = ADOQuery_Vertragsmodell;
    if (!hasRow(model))
        return false;
    // Takes over text still standing in the focused control, which would otherwise be missing from
    // the row when it is checked.
    model.UpdateRecord();
    // The placeholder "#" would count as a filled field, so it is cleared and the missing provider
    // is noticed.
    if (model.FieldByName(fDienstleister_ID).AsString() == QLatin1String("#")) {
        model.Edit();
        model.FieldByName(fDienstleister_ID).Clear();
    }
    return CheckRequiredFields(&model,
                               {QStringLiteral("Modellname"), QStringLiteral("AktivAb"), fDienstleister_ID});
}

// Gives back the reserved id, if there is one. The member is emptied before the call, so an id is
// released at most once even when the call raises, and the destructor does not try it again.
void TFORM_DLG_NEW_VERTRAGSMODELL::releaseReservation()
{
    if (m_reservedID.isEmpty() || !OstraHelper)
        return;
    const QString id = std::exchange(m_reservedID, QString());
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_vertragsmodelle"), id, LoggedInUserID(),
                                                 SharedReservationStandortID, false);
}

// Writes the model with its services and costs. Pending edits are posted first, model before
// services before costs, and a refusal at any point leaves the database untouched and the input in
// the dialog. Gives true once the write went through; errors of the write are shown here and give
// false.
bool TFORM_DLG_NEW_VERTRAGSMODELL::SaveVertragsmodell()
{
    TADOQuery& model = ADOQuery_Vertragsmodell;
    if (!model.Active() || !DM)
        return false;
    // A model without a pending edit skips the check and the post but is written all the same,
    // since its services or costs may have changed.
    if (IsEditing(model)) {
        if (!CheckPflichtfelder())
            return false;
        model.Post();
    }
    if (ClientDataSet_VM_Leistungen.Active()) {
        // Text in the focused control is taken into the row first and the row is posted then; the
        // other way round the last input would be missing.
        ClientDataSet_VM_Leistungen.UpdateRecord();
        ClientDataSet_VM_Leistungen.CheckBrowseMode();
    }
    if (ClientDataSet_VM_Kosten.Active()) {
        ClientDataSet_VM_Kosten.UpdateRecord();
        try {
            ClientDataSet_VM_Kosten.CheckBrowseMode();
        } catch (const EAbort&) {
            // costBeforePost has already told the user why the item was refused, so the save ends
            // without a second message.
            return false;
        }
    }

    // A row counts as new while it is marked inserted and has no id. The failure branch below
    // clears the id again, so the next attempt meets this condition once more and reserves
    // another.
    const bool newID = model.UpdateStatus() == usInserted && model.FieldByName(fVM_ID).AsString().isEmpty();
    if (newID && !OstraHelper)
        throw Exception(QStringLiteral("Keine neue Vertragsmodellnummer verfügbar"));
    try {
        // WriteWhole tries again by itself, under the interactive bound within its few tries. A new
        // model's id is made within the same bound, so the wait for its turn counts against it.
        RefuseLockConflict(DM->ADOConnection, VertragsmodellGesperrtText(), [&] {
            if (newID) {
                // The id goes into the member before it is used, so that the failure branch, the
                // success path and the destructor can each give it back.
                m_reservedID = OstraHelper->OstraMakeNewID(QStringLiteral("tab_vertragsmodelle"),
                                                           QStringLiteral("VM"), LoggedInUserID(), true);
                model.Edit();
                model.FieldByName(fVM_ID).SetAsString(m_reservedID);
                model.Post();
            }
            WriteVertragsmodell(DM->ADOConnection, model, ClientDataSet_VM_Leistungen,
                                ClientDataSet_VM_Kosten);
        });
    } catch (const Exception& e) {
        if (!m_reservedID.isEmpty()) {
            // The model was not written: it goes without an id again, and the id back.
            model.Edit();
            model.FieldByName(fVM_ID).Clear();
            model.Post();
        }
        releaseReservation();
        // A refusal because of a lock has a message of its own; other errors are shown with their
        // text.
        if (const auto* refused = dynamic_cast<const ELockRefused*>(&e))
            ShowLockRefusal(*refused);
        else
            MessageDlg(QStringLiteral("Das Vertragsmodell konnte nicht gespeichert werden.\r\n\r\n") +
                           e.Message(),
                       mtError, mbOK);
        return false;
    }
    // The written row now holds the id itself, so the reservation is no longer needed.
    releaseReservation();
    // Makes the saved state the new starting point of both client datasets. Without this the
    // changes just written would still be pending and would count again at the next save.
    if (ClientDataSet_VM_Leistungen.Active())
        ClientDataSet_VM_Leistungen.MergeChangeLog();
    if (ClientDataSet_VM_Kosten.Active())
        ClientDataSet_VM_Kosten.MergeChangeLog();
    m_isNew = false;
    return true;
}

void TFORM_DLG_NEW_VERTRAGSMODELL::BitBtn_Close_SaveClick()
{
    // The dialog closes with OK only after a successful save; otherwise it stays open with the
    // input for correction.
    if (SaveVertragsmodell())
        done(mrOk);
}

void TFORM_DLG_NEW_VERTRAGSMODELL::BitBtn_UebernehmenClick()
{
    if (!SaveVertragsmodell())
        return;
    // Both values are copied out before the load, because it reopens the very query they come
    // from. Loading as an existing model fetches the saved rows again and enables the service
    // buttons.
    const QString id = VM_ID();
    const QString provider = ADOQuery_Vertragsmodell.FieldByName(fDienstleister_ID).AsString();
    Load_Vertragsmodell(id, provider, false);
}

// Turns a left press or Return, Enter or Space on the two service buttons into AddLeistung or
// RemoveLeistung. Ctrl makes adding a replacement and has no effect on removing. Other events and
// other objects go on to the dialog unchanged.
bool TFORM_DLG_NEW_VERTRAGSMODELL::eventFilter(QObject* watched, QEvent* event)
{
    const bool add = watched == Button_Add_Leistung;
    if (add || watched == Button_Delete_Leistung) {
        bool ctrl = false;
        bool go = false;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The filter sees a press before the button does, even on a disabled one, so the
            // enabled state is tested here. Otherwise a new model would react to buttons that are
            // greyed out.
            go = mouse->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->isEnabled();
            ctrl = mouse->modifiers() & Qt::ControlModifier;
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            go = isAddKey(key);
            ctrl = key->modifiers() & Qt::ControlModifier;
            if (go) {
                CallGuarded([&] { add ? void(AddLeistung(ctrl)) : RemoveLeistung(); });
                // The key is used up here, so the button and the dialog do not react to it as
                // well. A mouse press is passed on below, so the button still shows itself
                // pressed.
                return true;
            }
        }
        if (go)
            CallGuarded([&] { add ? void(AddLeistung(ctrl)) : RemoveLeistung(); });
    }
    return QDialog::eventFilter(watched, event);
}
