// The contract page's lists: the services of the contract, the visits booked on it and its cost
// items with the open amount.
#include "components/ostradevdbctrls.h"
#include "components/painting.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "contracts/betrag.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/frame_vertrag_default.h"
#include "contracts/vertragscontrols.h"
#include "contracts/vertragskosten.h"
#include "contracts/vertragsregeln.h"
#include "contracts/vertragsschreiben.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "platform/application.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Field names that several handlers compare or look up are kept here once, so a handler that tests
// a field's name and the code that fills the field use the same spelling.
const QString fWochentage = QStringLiteral("Wochentage");
const QString fLeistung = QStringLiteral("Leistung");
const QString fVon = QStringLiteral("Kosten_Von");
const QString fBis = QStringLiteral("Kosten_Bis");
const QString fArt = QStringLiteral("Kosten_IntervallArt");
const QString fIV = QStringLiteral("Kosten_ImVoraus");
const QString fIG = QStringLiteral("Kosten_ImGanzen");
// The columns the page derives from Kosten_Intervall and never writes.
const QStringList derivedKosten{fArt, fIV, fIG};

// Turns a raw field value into a plain day: null or invalid input and a value that counts as no
// day come back as NullDate, and a time of day is cut off. 15.03.2024 14:30 becomes 15.03.2024, so
// comparisons against the billed-until day work on whole days.
TDateTime dayOfValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return NullDate;
    const TDateTime d = VariantToDateTime(v);
    return IsDaySet(d) ? DateOf(d) : NullDate;
}

// Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter, so both
// have to be tested.
bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Names the columns that may go into an INSERT or UPDATE. Calculated and lookup fields drop out
// through their kind. Columns computed inside a SELECT still count as data fields, so callers must
// list those in Without; the comparison there ignores case.
QStringList dataFieldNames(const TDataSet& ds, const QStringList& Without = {})
{
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        if (f.FieldKind() == fkData && !Without.contains(f.FieldName(), Qt::CaseInsensitive))
            names << f.FieldName();
    }
    return names;
}

// The visit boxes are "DBCheckBox_Leistung_1" to "_6" and the weekday boxes "DBCheckBox_Wochentag_0"
// to "_7", so the core binds their values to the masks by name.
QStringList boxNames(const char* prefix, int from, int to)
{
    // Both ends are included: 0 to 7 gives eight names, 1 to 6 gives six. The results must match
    // the object names that buildLeistungen and buildBesuche assign, because the boxes are found
    // by those names.
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QString::fromLatin1(prefix) + QString::number(i);
    return names;
}

} // namespace

// --- the grid of the cost items ---

bool TKostenGrid::CanEditShow()
{
    // The base grid's own conditions come first, then the page's rule for the selected column.
    // Without a CanEditColumn callback the base grid decides alone. keyPressEvent asks this too,
    // to choose between opening the editor and moving on.
    return TOstraDevDbGrid::CanEditShow() && (!CanEditColumn || CanEditColumn(SelectedIndex()));
}

TKostenGrid::TKostenGrid(QWidget* parent) : TOstraDevDbGrid(parent)
{
    // The in-place editor is made on demand as a child of the viewport.
    viewport()->installEventFilter(this);
}

// Works in two stages: the viewport filter notices a line edit becoming a child and hooks the same
// filter onto it, and from then on key presses inside that editor arrive here as well. That is how
// Enter can be handled while the focus is in the editor and not in the grid.
bool TKostenGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The editor is made on demand; it is a line edit only once polished (not yet when added).
    if (watched == viewport() && event->type() == QEvent::ChildPolished)
        if (auto* editor = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child()))
            editor->installEventFilter(this);
    // Enter in the open editor: the editor writes its text and closes, then the grid moves on.
    if (auto* editor = qobject_cast<QLineEdit*>(watched);
        editor && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        // The signal has to go out before the column changes, so the text is stored in the cell it
        // was typed into. Returning true afterwards swallows the key; otherwise the editor would
        // process the same Enter a second time.
        emit editor->returnPressed();
        nextColumn();
        return true;
    }
    return TOstraDevDbGrid::eventFilter(watched, event);
}

// Selects the next visible column and wraps at the end: with eight columns, index 7 leads to (7 +
// 1) % 8 = 0. The loop takes at most one full round, so if no column is visible it ends on the
// column it started from instead of running on.
void TKostenGrid::nextColumn()
{
    const int count = Columns().Count();
    if (count == 0)
        return;
    // Reading the count first also protects the modulo below, which would divide by zero on a grid
    // without columns.
    int next = SelectedIndex();
    for (int i = 0; i < count; ++i) {
        next = (next + 1) % count;
        if (Columns()[next]->Visible())
            break;
    }
    SetSelectedIndex(next);
}

// The page's OnKey gets the first chance at a key, and what it takes does not reach the grid. A
// plain Enter then opens the editor on a cell that may be edited and moves on from a cell that may
// not, so walking along a row with Enter passes over locked cells without opening them.
void TKostenGrid::keyPressEvent(QKeyEvent* event)
{
    if (OnKey && OnKey(event))
        return;
    // The keypad's Enter carries KeypadModifier, so that one modifier is masked out. With Ctrl,
    // Shift or Alt held, the key goes to the base grid unchanged.
    if (isEnter(event) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (EditorMode() || !CanEditShow()) {
            nextColumn();
            return;
        }
        SetEditorMode(true);
        return;
    }
    TOstraDevDbGrid::keyPressEvent(event);
}

// --- data of the lists ---

void TFRAME_Vertrag_Default::setupListen()
{
    // Wires queries, client datasets and events once. The later Load methods just close the
    // datasets, set new SQL and open them again, so the handlers attached here stay valid across
    // reloads. The queries are opened read-only because changes are written by separate statements
    // in writeLeistung, writeKosten and writeBesuch.
    const std::pair<TADOQuery*, const char*> sources[] = {
        {ADOQuery_Modelle.get(), "ADOQuery_Modelle"},
        {ADOQuery_Katalog.get(), "ADOQuery_Katalog"},
        {ADOQuery_Dienstleister.get(), "ADOQuery_Dienstleister"},
        {ADOQuery_Mitarbeiter.get(), "ADOQuery_Mitarbeiter"},
        {ADOQuery_Verordnungen.get(), "ADOQuery_Verordnungen"},
        {ADOQuery_Bank_Kunde.get(), "ADOQuery_Bank_Kunde"},
        {ADOQuery_Bank_Dienstleister.get(), "ADOQuery_Bank_Dienstleister"},
        {ADOQuery_Leistungen.get(), "ADOQuery_Leistungen"},
        {ADOQuery_Besuche.get(), "ADOQuery_Besuche"},
        {ADOQuery_Kosten.get(), "ADOQuery_Kosten"}};
    for (const auto& [q, name] : sources) {
        q->Name = QString::fromLatin1(name);
        q->LockType = ltReadOnly;
    }
    DataSource_Katalog.SetDataSet(ADOQuery_Katalog.get());
    DataSource_Dienstleister.SetDataSet(ADOQuery_Dienstleister.get());
    DataSource_Mitarbeiter.SetDataSet(ADOQuery_Mitarbeiter.get());
    DataSource_Bank_Kunde.SetDataSet(ADOQuery_Bank_Kunde.get());
    DataSource_Bank_Dienstleister.SetDataSet(ADOQuery_Bank_Dienstleister.get());

    ClientDataSet_BindungTage.Name = QStringLiteral("ClientDataSet_BindungTage");
    ClientDataSet_BindungTage.FieldDefs().Add(QStringLiteral("EndetMitVO"), ftInteger);
    ClientDataSet_BindungTage.FieldDefs().Add(QStringLiteral("AnzeigeText"), ftString, 5);
    DataSource_BindungTage.SetDataSet(&ClientDataSet_BindungTage);

    TADOQuery& vo = *ADOQuery_Verordnungen;
    vo.AddCalcField(QStringLiteral("RezeptArt"), ftString, 60);
    vo.AddCalcField(QStringLiteral("RezeptArtInfo"), ftString, 120);
    vo.OnCalcFields = [](TDataSet& ds) {
        // The row whose key equals AuswahlKey is flagged so that VerordnungArtText can give it its
        // own text. The kind is worked out first because the longer RezeptArtInfo is built from
        // it.
        const bool auswahl = ds.FieldByName(QStringLiteral("Rezept_ID")).AsString() == AuswahlKey;
        const QString art =
            VerordnungArtText(ds.FieldByName(QStringLiteral("RezeptArtID")).AsInteger(), auswahl);
        ds.FieldByName(QStringLiteral("RezeptArt")).SetAsString(art);
        ds.FieldByName(QStringLiteral("RezeptArtInfo"))
            .SetAsString(VerordnungInfoText(art, FieldDay(ds.FindField(QStringLiteral("GueltigAb"))),
                                            FieldDay(ds.FindField(QStringLiteral("GueltigBis"))),
                                            ds.FieldByName(QStringLiteral("VRE")).AsString()));
    };
    DataSource_Verordnungen.SetDataSet(&vo);

    // Services.
    DataSetProvider_Leistungen.Name = QStringLiteral("DataSetProvider_Leistungen");
    DataSetProvider_Leistungen.DataSet = ADOQuery_Leistungen.get();
    TClientDataSet& s = ClientDataSet_Leistungen;
    s.Name = QStringLiteral("ClientDataSet_Leistungen");
    s.SetProvider(&DataSetProvider_Leistungen);
    // Calculated from whether GueltigAb holds a value, so the validity check box follows the start
    // date and has no column of its own to get out of step. To switch it, gueltigkeitClicked sets
    // or clears the dates.
    s.AddCalcField(QStringLiteral("GueltigDatumAktiv"), ftBoolean);
    s.AddLookupField(QStringLiteral("Bezeichnung"), ftString, 255, QStringLiteral("Dienstleistung_ID"),
                     ADOQuery_Katalog.get(), QStringLiteral("Dienstleistung_ID"),
                     QStringLiteral("Bezeichnung"));
    s.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("GueltigDatumAktiv"))
            .SetAsBoolean(!ds.FieldByName(QStringLiteral("GueltigAb")).IsNull());
    };
    // Field events and display formats are attached in AfterOpen, so they are set on the fields of
    // the dataset that was just opened and are in place again after each reload.
    s.AfterOpen = [this](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("DPZ_Art")).OnChange = [this](TField&) { dpzArtChanged(); };
        for (const char* name : {"GueltigAb", "GueltigBis"})
            ds.FieldByName(QString::fromLatin1(name)).DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    s.AfterScroll = [this](TDataSet&) { UpdateLeistungDetails(); };
    s.AfterEdit = [this](TDataSet&) { SetDataChanged(); };
    s.AfterInsert = [this](TDataSet&) { SetDataChanged(); };
    DataSource_Leistungen.SetDataSet(&s);
    // A null field means that the whole record changed, for example by scrolling. Edits to other
    // fields are ignored here, so the weekday boxes are not bound again for every typed count or
    // date.
    DataSource_Leistungen.OnDataChange = [this](TDataSource&, TField* field) {
        if (!field || field->FieldName() == fWochentage)
            wochentageChanged();
    };

    // Visits: one list and one record being edited, over the same rows.
    DataSetProvider_Besuche.Name = QStringLiteral("DataSetProvider_Besuche");
    DataSetProvider_Besuche.DataSet = ADOQuery_Besuche.get();
    ClientDataSet_Besuche.Name = QStringLiteral("ClientDataSet_Besuche");
    // The visit list and the edit record draw on the same provider but hold separate copies of the
    // rows. An edit therefore does not disturb the list, and besucheScrolled has to keep the two
    // on the same visit.
    ClientDataSet_Besuche.SetProvider(&DataSetProvider_Besuche);
    ClientDataSet_Besuche.AfterOpen = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Datum")).DisplayFormat = QStringLiteral("dd.MM.yyyy HH:mm");
    };
    ClientDataSet_Besuche.AfterScroll = [this](TDataSet&) { besucheScrolled(); };
    DataSource_Besuche.SetDataSet(&ClientDataSet_Besuche);
    ClientDataSet_Besuch_Edit.Name = QStringLiteral("ClientDataSet_Besuch_Edit");
    ClientDataSet_Besuch_Edit.SetProvider(&DataSetProvider_Besuche);
    // The visit being edited is written by the page's save, never posted on its own.
    ClientDataSet_Besuch_Edit.BeforePost = [](TDataSet&) { Abort(); };
    DataSource_Besuch_Edit.SetDataSet(&ClientDataSet_Besuch_Edit);
    // Starting or ending an edit changes the dataset's state, and that one event locks or releases
    // the list, the button for new visits and the details, whichever control started the edit.
    DataSource_Besuch_Edit.OnStateChange = [this](TDataSource&) { besuchEditStateChanged(); };
    DataSource_Besuch_Edit.OnDataChange = [this](TDataSource&, TField* field) {
        if (!field || field->FieldName() == fLeistung)
            UpdateBesuchBoxen();
    };

    // Costs.
    DataSetProvider_Kosten.Name = QStringLiteral("DataSetProvider_Kosten");
    DataSetProvider_Kosten.DataSet = ADOQuery_Kosten.get();
    TClientDataSet& k = ClientDataSet_Kosten;
    k.Name = QStringLiteral("ClientDataSet_Kosten");
    k.SetProvider(&DataSetProvider_Kosten);
    // Both label columns look up their text in shared lists of the global lookup module. Without
    // that module the fields are not created at all, as there would be no list to point them at.
    if (DM_GlobalLookup) {
        // The interval label is looked up through the derived Kosten_IntervallArt, not through the
        // stored Kosten_Intervall, because the stored number also carries the two flags and would
        // not match a key of the interval list.
        k.AddLookupField(QStringLiteral("Kosten_Intervall_Label"), ftString, 27, fArt,
                         &DM_GlobalLookup->ClientDataSet_Vertrag_Zahlungsintervall,
                         QStringLiteral("IntervallWertJetzt"), QStringLiteral("IntervallBez"));
        k.AddLookupField(QStringLiteral("Kosten_Grund_Bezeichnung"), ftString, 255,
                         QStringLiteral("Kosten_Grund"), &DM_GlobalLookup->ADOQuery_Vertrag_KostenGruende,
                         QStringLiteral("Kosten_Grund"), QStringLiteral("Bezeichnung"));
    }
    // A grid may append a row by itself when the user moves past the last one. Such a row would
    // lack the defaults, so an insert is aborted unless NeuerKostenEintrag has set its flag.
    k.BeforeInsert = [this](TDataSet&) {
        // Only the page adds items, with their defaults.
        if (!m_insertingKosten)
            Abort();
    };
    k.BeforePost = [this](TDataSet& ds) { beforePostKosten(ds); };
    k.AfterOpen = [this](TDataSet& ds) {
        for (const QString& name : {fVon, fBis})
            ds.FieldByName(name).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        ZeigeBetrag(ds.FieldByName(QStringLiteral("Kosten_Betrag")), false, TTausender::Mit);
        // An emptied amount turns into 0 at once, so the checks and sums work with a number.
        // Setting the value raises this event again, but the field is no longer null then, so it
        // does not go round in circles.
        ds.FieldByName(QStringLiteral("Kosten_Betrag")).OnChange = [](TField& f) {
            if (f.IsNull())
                f.SetAsFloat(0);
        };
        ds.FieldByName(fArt).OnChange = [this](TField&) { kostenIntervallArtChanged(); };
    };
    k.AfterEdit = [this](TDataSet&) { SetDataChanged(); };
    k.AfterInsert = [this](TDataSet&) { SetDataChanged(); };
    // Deleting changes both the record and the sum, while AfterPost and AfterCancel just refresh
    // the sum: an edit or insert has already reported the change when it began.
    k.AfterDelete = [this](TDataSet&) {
        SetDataChanged();
        UpdateIntervallKosten();
    };
    k.AfterPost = [this](TDataSet&) { UpdateIntervallKosten(); };
    k.AfterCancel = [this](TDataSet&) { UpdateIntervallKosten(); };
    k.AfterScroll = [this](TDataSet&) { updateKostenButtons(); };
    DataSource_Kosten.SetDataSet(&k);
    // The amount is withheld while an item is being edited, so entering and leaving the edit state
    // must refresh the display, not just a completed post.
    DataSource_Kosten.OnStateChange = [this](TDataSource&) { UpdateIntervallKosten(); };
}

// Reads the services of this contract and location into the client dataset. Closing first drops
// rows and changes still held in memory, so anything worth keeping must be written before the
// call. The rows come in slot order, which is the order the grid numbers them in. Returns whether
// the dataset is open.
bool TFRAME_Vertrag_Default::Load_Leistungen()
{
    TClientDataSet& s = ClientDataSet_Leistungen;
    s.Close();
    SetQueryLines(*ADOQuery_Leistungen,
                  {QStringLiteral("SELECT * FROM tab_vertrag_leistungen"),
                   QStringLiteral("WHERE Rezept_ID = ") + sqlfString(MyVertragId, true),
                   QStringLiteral("AND Standort_ID = ") + QString::number(MyStandortId),
                   QStringLiteral("AND Typ = 2"), QStringLiteral("ORDER BY Leistung_ID")});
    s.Open();
    UpdateLeistungDetails();
    return s.Active();
}

// Reads the visits into the list and the edit record and leaves both on the latest one. A visit
// still being edited is thrown away, so a caller that wants to keep it must run writeBesuch first.
bool TFRAME_Vertrag_Default::Load_Besuche()
{
    for (TClientDataSet* ds : {&ClientDataSet_Besuch_Edit, &ClientDataSet_Besuche}) {
        // The edit is cancelled explicitly before closing. Posting is not an option for the edit
        // record, whose BeforePost aborts.
        if (IsEditing(*ds))
            ds->Cancel();
        ds->Close();
    }
    SetQueryLines(*ADOQuery_Besuche, {QStringLiteral("SELECT Verlauf_ID, Datum, Leistung, Bemerkung"),
                                      QStringLiteral("FROM tab_besuchsverlauf"),
                                      QStringLiteral("WHERE RKV_ID = ") + sqlfString(MyVertragId, true),
                                      QStringLiteral("AND StandortID = ") + QString::number(MyStandortId),
                                      QStringLiteral("ORDER BY Datum, Verlauf_ID")});
    // The query is held open across both opens, so the list and the edit record are filled from
    // the same result and contain the same visits. After that the client datasets hold their own
    // rows and the query can be closed.
    ADOQuery_Besuche->Open();
    ClientDataSet_Besuche.Open();
    ClientDataSet_Besuch_Edit.Open();
    ADOQuery_Besuche->Close();
    // The rows are sorted by date, so the last row is the most recent visit.
    ClientDataSet_Besuche.Last();
    Label_Teilnahmen->setText(QStringLiteral("Teilnahmen: %1").arg(ClientDataSet_Besuche.RecordCount()));
    besucheScrolled();
    // On an empty list besucheScrolled returns early and leaves the controls as they were. This
    // call sets the button, the panel and the service boxes in that case too.
    besuchEditStateChanged();
    return ClientDataSet_Besuche.Active() && ClientDataSet_Besuch_Edit.Active();
}

// Reads the cost items and the day up to which invoices are stored. That day is fetched first
// because opening the dataset can already fire the scroll handler, and updateKostenButtons judges
// the current item by it. Pending changes in memory are lost, as with the other lists.
bool TFRAME_Vertrag_Default::Load_Kosten()
{
    FAbgerechnetBis = VertragAbgerechnetBis(ContractConnection(), MyVertragId, MyStandortId);
    updateAbgerechnetBisLabel();
    TClientDataSet& k = ClientDataSet_Kosten;
    k.Close();
    // Kosten_Intervall packs three things into one number. The last digit is the kind, and the
    // tens digit less one holds the flags: 1 for in advance, 2 for whole intervals. 23 gives kind
    // 13, and 2 - 1 = 1 means in advance only; 43 gives kind 13 and 4 - 1 = 3, so both flags. A
    // last digit of 0 has no flags and yields -1 for both, as with 10.
    SetQueryLines(
        *ADOQuery_Kosten,
        {QStringLiteral("SELECT k.*"),
         QStringLiteral(",10 + (k.Kosten_Intervall MOD 10) Kosten_IntervallArt"),
         QStringLiteral(",IF(k.Kosten_Intervall MOD 10 = 0, -1, ((k.Kosten_Intervall DIV 10) - 1) & 1) "
                        "Kosten_ImVoraus"),
         QStringLiteral(",IF(k.Kosten_Intervall MOD 10 = 0, -1, ((k.Kosten_Intervall DIV 10) - 1) & 2) "
                        "Kosten_ImGanzen"),
         QStringLiteral("FROM tab_vertraege_kosten k"),
         QStringLiteral("WHERE k.Vertrag_ID = ") + sqlfString(MyVertragId, true),
         QStringLiteral("AND k.Standort_ID = ") + QString::number(MyStandortId),
         QStringLiteral("ORDER BY k.Kosten_Von, k.Kosten_Bis, k.Kosten_LFN")});
    k.Open();
    updateKostenButtons();
    return k.Active();
}

// Clears the label when nothing is billed yet, so no date from a contract loaded earlier stays
// visible.
void TFRAME_Vertrag_Default::updateAbgerechnetBisLabel()
{
    Label_AbgerechnetBis->setText(IsDaySet(FAbgerechnetBis)
                                      ? QStringLiteral("Abgerechnet bis einschl. ") +
                                            FormatDateTime(QStringLiteral("dd.mm.yyyy"), FAbgerechnetBis)
                                      : QString());
}

// --- services ---

QWidget* TFRAME_Vertrag_Default::buildLeistungen()
{
    auto* page = new QWidget(OstraDevPCPanel_Leistungen);
    auto* layout = new QVBoxLayout(page);
    auto* model = new QHBoxLayout;
    model->addWidget(new QLabel(QStringLiteral("Vertragsmodell:"), page));
    DBText_Modellname = new TDBText(page);
    DBText_Modellname->setObjectName(QStringLiteral("DBText_Modellname"));
    DBText_Modellname->SetDataSource(&DataSource_Vertrag);
    DBText_Modellname->SetDataField(QStringLiteral("Modellname_Anzeige"));
    QFont bold = DBText_Modellname->font();
    bold.setBold(true);
    DBText_Modellname->setFont(bold);
    model->addWidget(DBText_Modellname, 1);
    layout->addLayout(model);

    auto* lists = new QHBoxLayout;
    auto* assigned = new QVBoxLayout;
    assigned->addWidget(new QLabel(QStringLiteral("Leistungen des Vertrags"), page));
    OstraDevDbGrid_Leistungen = VertragListGrid(page, "OstraDevDbGrid_Leistungen", &DataSource_Leistungen);
    // This column has no field behind it. It draws the row's position in the list, which can
    // differ from the stored slot: with slots 1, 2 and 4 filled, the third row shows 3.
    TOstraDevColumn* number =
        VertragListColumn(OstraDevDbGrid_Leistungen, QString(), QStringLiteral("Nr."), 30);
    number->SetDrawStyle(cdsIndex);
    number->IndexFormat = QStringLiteral("%1.1d.");
    VertragListColumn(OstraDevDbGrid_Leistungen, QStringLiteral("Bezeichnung"), QStringLiteral("Leistung"),
                      200)
        ->SetAutoWidth(true);
    assigned->addWidget(OstraDevDbGrid_Leistungen);
    lists->addLayout(assigned, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    Button_Leistung_Zuweisen = new QPushButton(QStringLiteral("<"), page);
    Button_Leistung_Zuweisen->setObjectName(QStringLiteral("Button_Leistung_Zuweisen"));
    Button_Leistung_Zuweisen->setToolTip(
        QStringLiteral("Leistung zuweisen (mit Strg: die gewählte Leistung ersetzen)"));
    Button_Leistung_Zuweisen->setAutoDefault(false);
    Button_Leistung_Zuweisen->setFixedWidth(36);
    // Ctrl is read at the moment of the click, so one button serves both adding and replacing.
    connect(Button_Leistung_Zuweisen, &QPushButton::clicked, this,
            [this] { AssignVertragsleistung(IsCtrlDown()); });
    buttons->addWidget(Button_Leistung_Zuweisen);
    buttons->addStretch();
    lists->addLayout(buttons);

    auto* catalogue = new QVBoxLayout;
    catalogue->addWidget(new QLabel(QStringLiteral("Verfügbare Leistungen"), page));
    OstraDevDbGrid_Katalog = VertragListGrid(page, "OstraDevDbGrid_Katalog", &DataSource_Katalog);
    VertragListColumn(OstraDevDbGrid_Katalog, QStringLiteral("Bezeichnung"), QStringLiteral("Leistung"), 200)
        ->SetAutoWidth(true);
    catalogue->addWidget(OstraDevDbGrid_Katalog);
    lists->addLayout(catalogue, 1);
    layout->addLayout(lists, 1);

    Panel_Leistung_Details = new QGroupBox(QStringLiteral(" Details der gewählten Leistung "), page);
    Panel_Leistung_Details->setObjectName(QStringLiteral("Panel_Leistung_Details"));
    auto* details = new QGridLayout(Panel_Leistung_Details);
    DBEdit_DPZ = new TDBEdit(Panel_Leistung_Details);
    DBEdit_DPZ->setObjectName(QStringLiteral("DBEdit_DPZ"));
    DBEdit_DPZ->SetDataSource(&DataSource_Leistungen);
    DBEdit_DPZ->SetDataField(QStringLiteral("DPZ"));
    // As wide as the widest count the field takes, with the edit's frame and margins.
    DBEdit_DPZ->setFixedWidth(DBEdit_DPZ->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) +
                              16);
    DBComboBox_DPZ_Art = new TDBComboBox(Panel_Leistung_Details);
    DBComboBox_DPZ_Art->setObjectName(QStringLiteral("DBComboBox_DPZ_Art"));
    DBComboBox_DPZ_Art->SetStyle(csDropDownList);
    DBComboBox_DPZ_Art->SetDataSource(&DataSource_Leistungen);
    DBComboBox_DPZ_Art->SetDataField(QStringLiteral("DPZ_Art"));
    // The count follows the chosen period at once, not only when the box is left.
    connect(DBComboBox_DPZ_Art, &QComboBox::activated, this, [this] {
        // Pushes the box's text into the field right away, which fires the field's OnChange and
        // with it dpzArtChanged. Outside an edit there is nothing to push.
        if (IsEditing(ClientDataSet_Leistungen))
            ClientDataSet_Leistungen.UpdateRecord();
    });
    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("Anzahl:"), Panel_Leistung_Details));
    counts->addWidget(DBEdit_DPZ);
    counts->addSpacing(12);
    counts->addWidget(new QLabel(QStringLiteral("pro:"), Panel_Leistung_Details));
    counts->addWidget(DBComboBox_DPZ_Art);
    counts->addStretch();
    details->addLayout(counts, 0, 0, 1, 2);

    GroupBox_Gueltigkeit = new QGroupBox(Panel_Leistung_Details);
    GroupBox_Gueltigkeit->setObjectName(QStringLiteral("GroupBox_Gueltigkeit"));
    auto* validity = new QHBoxLayout(GroupBox_Gueltigkeit);
    DBCheckBox_Gueltigkeit = new TDBCheckBox(QStringLiteral("Gültigkeitszeitraum"), GroupBox_Gueltigkeit);
    DBCheckBox_Gueltigkeit->setObjectName(QStringLiteral("DBCheckBox_Gueltigkeit"));
    DBCheckBox_Gueltigkeit->SetDataSource(&DataSource_Leistungen);
    DBCheckBox_Gueltigkeit->SetDataField(QStringLiteral("GueltigDatumAktiv"));
    // The box shows a calculated field and so cannot store a click itself. The page watches the
    // box's events for that reason.
    DBCheckBox_Gueltigkeit->installEventFilter(this);
    DBDateTimePicker_Leistung_Ab = new TOstraDevDbDateTimePicker(GroupBox_Gueltigkeit);
    DBDateTimePicker_Leistung_Ab->setObjectName(QStringLiteral("DBDateTimePicker_Leistung_Ab"));
    DBDateTimePicker_Leistung_Ab->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DBDateTimePicker_Leistung_Ab->SetDataSource(&DataSource_Leistungen);
    DBDateTimePicker_Leistung_Ab->SetDataField(QStringLiteral("GueltigAb"));
    DBDateTimePicker_Leistung_Bis = new TOstraDevDbDateTimePicker(GroupBox_Gueltigkeit);
    DBDateTimePicker_Leistung_Bis->setObjectName(QStringLiteral("DBDateTimePicker_Leistung_Bis"));
    DBDateTimePicker_Leistung_Bis->SetFormat(QStringLiteral("dd.MM.yyyy"));
    DBDateTimePicker_Leistung_Bis->SetDataSource(&DataSource_Leistungen);
    DBDateTimePicker_Leistung_Bis->SetDataField(QStringLiteral("GueltigBis"));
    validity->addWidget(DBCheckBox_Gueltigkeit);
    validity->addWidget(new QLabel(QStringLiteral("von"), GroupBox_Gueltigkeit));
    validity->addWidget(DBDateTimePicker_Leistung_Ab);
    validity->addWidget(new QLabel(QStringLiteral("bis"), GroupBox_Gueltigkeit));
    validity->addWidget(DBDateTimePicker_Leistung_Bis);
    validity->addStretch();
    details->addWidget(GroupBox_Gueltigkeit, 1, 0, 1, 2);

    auto* days = new QHBoxLayout;
    const char* const dayCaptions[] = {"gültig am:", "So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    // All eight boxes are bound to the same integer field, and each stands for one bit of it. Bit
    // 0 is the switch, bit 1 Sunday, bit 2 Monday and so on. Valid on Monday and Wednesday is 1 +
    // 4 + 16 = 21.
    for (int bit = 0; bit < 8; ++bit) {
        auto* box = new TDBCheckBox(QString::fromUtf8(dayCaptions[bit]), Panel_Leistung_Details);
        box->setObjectName(QStringLiteral("DBCheckBox_Wochentag_%1").arg(bit));
        box->SetDataSource(&DataSource_Leistungen);
        box->SetDataField(fWochentage);
        DBCheckBox_Wochentage << box;
        days->addWidget(box);
    }
    // Switching the restriction on selects all seven days together with the switch bit: 1 + 2 + 4
    // + 8 + 16 + 32 + 64 + 128 = 255. Switching it off clears the days too, so an earlier choice
    // of days is not remembered. The write happens only during an edit, so nothing is stored while
    // the box is merely showing a record.
    DBCheckBox_Wochentage.first()->OnClick = [this](QObject*) {
        TClientDataSet& s = ClientDataSet_Leistungen;
        if (IsEditing(s))
            s.FieldByName(fWochentage).SetAsInteger(DBCheckBox_Wochentage.first()->Checked() ? 255 : 0);
    };
    days->addStretch();
    details->addLayout(days, 2, 0, 1, 2);
    layout->addWidget(Panel_Leistung_Details);
    LoadChildren(page);
    return page;
}

// Brings the detail panel in line with the current service. Without one the panel is hidden and
// the method stops, because the field reads below need a row. It changes controls and no data, so
// it can run on every scroll.
void TFRAME_Vertrag_Default::UpdateLeistungDetails()
{
    TClientDataSet& s = ClientDataSet_Leistungen;
    const bool current = s.Active() && !s.IsEmpty();
    Panel_Leistung_Details->setVisible(current);
    Panel_Leistung_Details->setEnabled(current);
    if (!current)
        return;
    // A flat rate has no count per period, so the count is locked. The comparison is made in upper
    // case, so the spelling stored in the field does not matter.
    const bool flatrate =
        s.FieldByName(QStringLiteral("DPZ_Art")).AsString().toUpper() == QLatin1String("FLATRATE");
    DBEdit_DPZ->setEnabled(!flatrate);
    const bool aktiv = !s.FieldByName(QStringLiteral("GueltigAb")).IsNull();
    DBDateTimePicker_Leistung_Ab->setEnabled(aktiv);
    DBDateTimePicker_Leistung_Bis->setEnabled(aktiv);
    wochentageChanged();
}

// Distributes the mask over the boxes and locks the seven days while it is 0. The first box stays
// usable, as it is the way to switch the days back on. The loop starts at bit 1 for that reason.
void TFRAME_Vertrag_Default::wochentageChanged()
{
    TClientDataSet& s = ClientDataSet_Leistungen;
    if (!s.Active() || s.IsEmpty())
        return;
    const int mask = s.FieldByName(fWochentage).AsInteger();
    BindBitmaskCheckBoxes(Panel_Leistung_Details, mask, 1, boxNames("DBCheckBox_Wochentag_", 0, 7));
    for (int bit = 1; bit < DBCheckBox_Wochentage.size(); ++bit)
        DBCheckBox_Wochentage[bit]->setEnabled(mask != 0);
}

// Keeps count and period consistent: a flat rate forces the count to 0, and leaving the flat rate
// turns a 0 into 1, since a count of 0 per week would allow nothing. A count the user has already
// set, such as 3, survives a change from one period to another.
void TFRAME_Vertrag_Default::dpzArtChanged()
{
    TClientDataSet& s = ClientDataSet_Leistungen;
    if (!s.Active() || s.IsEmpty())
        return;
    const bool flatrate =
        s.FieldByName(QStringLiteral("DPZ_Art")).AsString().toUpper() == QLatin1String("FLATRATE");
    // The event can also come while no edit is open; then the edit box is locked or released and
    // the data stays untouched.
    if (IsEditing(s)) {
        TField& dpz = s.FieldByName(QStringLiteral("DPZ"));
        if (flatrate)
            dpz.SetAsInteger(0);
        else if (dpz.AsInteger() == 0)
            dpz.SetAsInteger(1);
    }
    DBEdit_DPZ->setEnabled(!flatrate);
}

// Switches the validity period of the current service. With a start date set, both dates are
// cleared; without one, the start becomes the contract's start, or today if the contract has none.
// The end is left empty then, so the user adds it if it is needed.
void TFRAME_Vertrag_Default::gueltigkeitClicked()
{
    TClientDataSet& s = ClientDataSet_Leistungen;
    if (!s.Active() || s.IsEmpty() || !DBCheckBox_Gueltigkeit->isEnabled())
        return;
    if (!IsEditing(s))
        s.Edit();
    if (!s.FieldByName(QStringLiteral("GueltigAb")).IsNull()) {
        s.FieldByName(QStringLiteral("GueltigAb")).Clear();
        s.FieldByName(QStringLiteral("GueltigBis")).Clear();
    } else {
        const TADOQuery& q = *ADOQuery_Vertrag;
        const TDateTime start =
            q.Active() && !q.IsEmpty() ? FieldDay(q.FindField(QStringLiteral("GueltigAb"))) : NullDate;
        s.FieldByName(QStringLiteral("GueltigAb")).SetAsDateTime(IsDaySet(start) ? start : today());
    }
    // Posting at once lets the calculated box and the date pickers follow immediately. The change
    // still lives in the client dataset until the page writes its lists.
    s.Post();
    UpdateLeistungDetails();
}

// Adds the catalogue service to the first free slot or puts it in place of the current one. In
// both cases a service already on the contract is refused, so the same one cannot be assigned
// twice. Missing data is answered with a beep, and the other refusals end without a message.
void TFRAME_Vertrag_Default::AssignVertragsleistung(bool Replace)
{
    TADOQuery& katalog = *ADOQuery_Katalog;
    TClientDataSet& s = ClientDataSet_Leistungen;
    if (!ADOQuery_Vertrag->Active() || ADOQuery_Vertrag->IsEmpty() || !katalog.Active() ||
        katalog.IsEmpty() || !s.Active()) {
        QApplication::beep();
        return;
    }
    // Finishes a pending edit before the rows are examined. If that post is refused, the exception
    // leaves the method before anything has been changed or locked.
    s.CheckBrowseMode();
    const int chosen = katalog.FieldByName(QStringLiteral("Dienstleistung_ID")).AsInteger();
    const QString chosenName = katalog.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    const TField& dienst = s.FieldByName(QStringLiteral("Dienstleistung_ID"));
    const TField& slot = s.FieldByName(QStringLiteral("Leistung_ID"));
    bool assigned = false;
    QList<int> used;
    // The rows are read by index and not by moving through the dataset, so the current service,
    // which Replace is about to change, stays the current one.
    for (int row = 0; row < s.RecordCount(); ++row) {
        assigned = assigned || s.RowValue(row, dienst).toInt() == chosen;
        used << s.RowValue(row, slot).toInt();
    }
    s.DisableControls();
    // Several returns and possible exceptions follow, and each must undo DisableControls, or the
    // grid would stay frozen. The destructor does it on every way out.
    struct Enable
    {
        TDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{s};
    if (Replace) {
        if (s.IsEmpty() || assigned || dienst.AsInteger() == chosen)
            return;
        const QString text = QStringLiteral("Soll die Leistung \"") +
                             s.FieldByName(QStringLiteral("Bezeichnung")).AsString() +
                             QStringLiteral("\"\r\ndurch die Leistung \"") + chosenName +
                             QStringLiteral("\"\r\nersetzt werden?");
        if (MessageDlg(text, mtConfirmation, mbYesNo) != mrYes)
            return;
        // The slot stays: the visits booked on it now count for the new service.
        s.Edit();
        s.FieldByName(QStringLiteral("Dienstleistung_ID")).SetAsInteger(chosen);
        s.Post();
    } else {
        // The visit record has boxes for slots 1 to 6, so a seventh service would have no box to
        // be ticked with.
        if (s.RecordCount() >= 6 || assigned)
            return;
        // Takes the lowest slot not in use: with 1, 2 and 4 occupied the new service gets 3. The
        // loop ends because fewer than six slots are taken at this point.
        int free = 1;
        while (used.contains(free))
            ++free;
        s.Append();
        s.FieldByName(QStringLiteral("Dienstleistung_ID")).SetAsInteger(chosen);
        s.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(MyStandortId);
        s.FieldByName(QStringLiteral("Rezept_ID")).SetAsString(MyVertragId);
        s.FieldByName(QStringLiteral("Leistung_ID")).SetAsInteger(free);
        s.FieldByName(QStringLiteral("Typ")).SetAsInteger(2);
        s.FieldByName(fWochentage).SetAsInteger(0);
        // The count is set here directly. When this is the first row of an empty list,
        // dpzArtChanged may return before it can correct the count, so the default must not depend
        // on it.
        s.FieldByName(QStringLiteral("DPZ")).SetAsInteger(1);
        s.FieldByName(QStringLiteral("DPZ_Art")).SetAsString(QStringLiteral("Woche"));
        s.Post();
    }
}

// A changed service is written over its slot (the slot itself never changes); a new one with all
// its columns.
void TFRAME_Vertrag_Default::writeLeistung(TDataSet& Delta, TUpdateKind Kind)
{
    if (Kind == ukInsert) {
        // On an insert the key columns belong in the statement as well, so nothing is left out
        // beyond the fields that are calculated or looked up.
        execute(BuildInsertSQL(QStringLiteral("tab_vertrag_leistungen"), &Delta, dataFieldNames(Delta)));
        return;
    }
    // The key columns are kept out of the SET part because the row is found by them. If no other
    // column changed, the statement comes back blank and must not be executed with just a WHERE
    // behind it.
    const QString sql =
        BuildUpdateSQL(QStringLiteral("tab_vertrag_leistungen"), &Delta,
                       dataFieldNames(Delta, {QStringLiteral("Rezept_ID"), QStringLiteral("Standort_ID"),
                                              QStringLiteral("Leistung_ID")}));
    if (IsBlankText(sql))
        return;
    // The slot is compared by its old value, which is the one the row has in the database.
    execute(sql + BuildKeyWhereSQL(16 + 2, &Delta) +
            SqlLinesText(
                {QStringLiteral("AND Leistung_ID =") +
                     QString::number(Delta.FieldByName(QStringLiteral("Leistung_ID")).OldValue().toInt()),
                 QStringLiteral("AND Typ =") +
                     QString::number(Delta.FieldByName(QStringLiteral("Typ")).AsInteger())}));
}

// --- visits ---

QWidget* TFRAME_Vertrag_Default::buildBesuche()
{
    auto* page = new QWidget(OstraDevPCPanel_Besuche);
    auto* layout = new QHBoxLayout(page);
    auto* list = new QVBoxLayout;
    OstraDevDbGrid_Besuche = VertragListGrid(page, "OstraDevDbGrid_Besuche", &DataSource_Besuche);
    VertragListColumn(OstraDevDbGrid_Besuche, QStringLiteral("Datum"), QStringLiteral("Datum"), 120);
    VertragListColumn(OstraDevDbGrid_Besuche, QStringLiteral("Bemerkung"), QStringLiteral("Bemerkung"), 200)
        ->SetAutoWidth(true);
    // The page also receives the keys pressed in this grid, since the grid has no handler of its
    // own for them here.
    OstraDevDbGrid_Besuche->installEventFilter(this);
    list->addWidget(OstraDevDbGrid_Besuche, 1);
    auto* footer = new QHBoxLayout;
    Label_Teilnahmen = new QLabel(QStringLiteral("Teilnahmen: 0"), page);
    Label_Teilnahmen->setObjectName(QStringLiteral("Label_Teilnahmen"));
    Button_Verlauf_Neu = new QPushButton(QStringLiteral("Verlaufseintrag hinzufügen"), page);
    Button_Verlauf_Neu->setObjectName(QStringLiteral("Button_Verlauf_Neu"));
    Button_Verlauf_Neu->setAutoDefault(false);
    connect(Button_Verlauf_Neu, &QPushButton::clicked, this, [this] { Button_Verlauf_NeuClick(); });
    footer->addWidget(Label_Teilnahmen);
    footer->addStretch();
    footer->addWidget(Button_Verlauf_Neu);
    list->addLayout(footer);
    layout->addLayout(list, 3);

    Panel_Besuch_Details = new QGroupBox(QStringLiteral("---- Infopanel Besuchsverlaufeintrag  ----"), page);
    Panel_Besuch_Details->setObjectName(QStringLiteral("Panel_Besuch_Details"));
    auto* details = new QVBoxLayout(Panel_Besuch_Details);
    details->addWidget(new QLabel(QStringLiteral("Datum:"), Panel_Besuch_Details));
    DBDateTimePicker_Besuch_Datum = new TOstraDevDbDateTimePicker(Panel_Besuch_Details);
    DBDateTimePicker_Besuch_Datum->setObjectName(QStringLiteral("DBDateTimePicker_Besuch_Datum"));
    DBDateTimePicker_Besuch_Datum->SetFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    DBDateTimePicker_Besuch_Datum->SetDataSource(&DataSource_Besuch_Edit);
    DBDateTimePicker_Besuch_Datum->SetDataField(QStringLiteral("Datum"));
    // A visit must have a time, so the picker does not offer to clear it. writeBesuch still copes
    // with an empty field by taking the current time.
    DBDateTimePicker_Besuch_Datum->NullAllowed = false;
    details->addWidget(DBDateTimePicker_Besuch_Datum);
    details->addWidget(new QLabel(QStringLiteral("Bemerkung:"), Panel_Besuch_Details));
    DBEdit_Besuch_Bemerkung = new TDBEdit(Panel_Besuch_Details);
    DBEdit_Besuch_Bemerkung->setObjectName(QStringLiteral("DBEdit_Besuch_Bemerkung"));
    DBEdit_Besuch_Bemerkung->SetDataSource(&DataSource_Besuch_Edit);
    DBEdit_Besuch_Bemerkung->SetDataField(QStringLiteral("Bemerkung"));
    DBEdit_Besuch_Bemerkung->SetMaxLength(255);
    details->addWidget(DBEdit_Besuch_Bemerkung);
    GroupBox_Einzelleistungen =
        new QGroupBox(QStringLiteral(" Einzelleistungen am ausgewählten Datum "), Panel_Besuch_Details);
    GroupBox_Einzelleistungen->setObjectName(QStringLiteral("GroupBox_Einzelleistungen"));
    auto* boxes = new QVBoxLayout(GroupBox_Einzelleistungen);
    // The boxes carry placeholder captions. UpdateBesuchBoxen replaces them with the names of the
    // services in slots 1 to 6 and hides those without a service.
    for (int slot = 1; slot <= 6; ++slot) {
        auto* box = new TDBCheckBox(QStringLiteral("Leistung %1").arg(slot), GroupBox_Einzelleistungen);
        box->setObjectName(QStringLiteral("DBCheckBox_Leistung_%1").arg(slot));
        box->SetDataSource(&DataSource_Besuch_Edit);
        box->SetDataField(fLeistung);
        DBCheckBox_Leistungen << box;
        boxes->addWidget(box);
    }
    details->addWidget(GroupBox_Einzelleistungen);
    details->addStretch();
    layout->addWidget(Panel_Besuch_Details, 2);
    LoadChildren(page);
    return page;
}

bool TFRAME_Vertrag_Default::besuchEditing() const
{
    return IsEditing(ClientDataSet_Besuch_Edit);
}

// Moves the edit record to the visit selected in the list, matching by Verlauf_ID. During an edit
// it stays put: moving away would try to post the record, which its BeforePost aborts, and the
// input would be tied to the wrong row.
void TFRAME_Vertrag_Default::besucheScrolled()
{
    TClientDataSet& edit = ClientDataSet_Besuch_Edit;
    if (besuchEditing() || !edit.Active() || !ClientDataSet_Besuche.Active() ||
        ClientDataSet_Besuche.IsEmpty())
        return;
    edit.Locate(QStringLiteral("Verlauf_ID"),
                ClientDataSet_Besuche.FieldByName(QStringLiteral("Verlauf_ID")).Value());
    UpdateBesuchBoxen();
}

// Locks the list and the button for new visits while a visit is edited, so the selection cannot
// move away from the input and a second visit cannot be started on top of it.
void TFRAME_Vertrag_Default::besuchEditStateChanged()
{
    const bool busy = besuchEditing();
    Button_Verlauf_Neu->setEnabled(!busy && ClientDataSet_Besuch_Edit.Active());
    OstraDevDbGrid_Besuche->setEnabled(!busy);
    // A first visit being added to an empty list may not count as a row yet, so the edit state is
    // tested before IsEmpty.
    Panel_Besuch_Details->setEnabled(
        busy || (ClientDataSet_Besuch_Edit.Active() && !ClientDataSet_Besuch_Edit.IsEmpty()));
    if (busy)
        SetDataChanged();
    UpdateBesuchBoxen();
}

// Names and shows the boxes for the services of the visit. With services in slots 1 and 3, boxes 1
// and 3 appear with those names and the other four are hidden. Without a current visit all of them
// are hidden.
void TFRAME_Vertrag_Default::UpdateBesuchBoxen()
{
    TClientDataSet& edit = ClientDataSet_Besuch_Edit;
    const bool current = edit.Active() && (besuchEditing() || !edit.IsEmpty());
    TClientDataSet& s = ClientDataSet_Leistungen;
    for (int slot = 1; slot <= DBCheckBox_Leistungen.size(); ++slot) {
        TDBCheckBox* box = DBCheckBox_Leistungen[slot - 1];
        QString name;
        bool has = false;
        if (s.Active()) {
            const TField& id = s.FieldByName(QStringLiteral("Leistung_ID"));
            const TField& text = s.FieldByName(QStringLiteral("Bezeichnung"));
            // The search stops at the first service with this slot. Addressing rows by index
            // leaves the selected service in the other list where it is.
            for (int row = 0; row < s.RecordCount() && !has; ++row) {
                if (s.RowValue(row, id).toInt() == slot) {
                    has = true;
                    name = s.RowDisplayText(row, text);
                }
            }
        }
        box->setText(name);
        box->setVisible(has && current);
        box->setEnabled(has);
    }
    // The mask is read only with a current visit, because without one there is no value to bind.
    if (current)
        BindBitmaskCheckBoxes(GroupBox_Einzelleistungen, edit.FieldByName(fLeistung).AsInteger(), 2,
                              boxNames("DBCheckBox_Leistung_", 1, 6));
}

// Starts a new visit with the current time and no services ticked. The row exists in the edit
// record alone; it shows up in the list when the visits are read again after writing. Appending
// changes the dataset's state, which locks the list and reports the change to the record.
void TFRAME_Vertrag_Default::Button_Verlauf_NeuClick()
{
    TClientDataSet& edit = ClientDataSet_Besuch_Edit;
    if (besuchEditing() || !edit.Active() || !ADOQuery_Vertrag->Active())
        return;
    edit.Append();
    edit.FieldByName(QStringLiteral("Datum"))
        .SetAsDateTime(OstraHelper ? OstraHelper->OstraDateTimeNow() : Now());
    edit.FieldByName(fLeistung).SetAsInteger(0);
    // The visits panel is brought to the front first, so the remark field is on a visible page
    // when it receives the focus.
    ShowPage(1);
    DBEdit_Besuch_Bemerkung->setFocus();
}

// The edited visit through the core's writers: a new one takes the next visit number of the
// location in its own statement, as check-in's do.
void TFRAME_Vertrag_Default::writeBesuch()
{
    TClientDataSet& edit = ClientDataSet_Besuch_Edit;
    // With no visit in edit there is nothing to write, so a save that concerns other parts of the
    // page passes through here without effect.
    if (!besuchEditing())
        return;
    const int leistung = edit.FieldByName(fLeistung).AsInteger();
    const QString bemerkung = edit.FieldByName(QStringLiteral("Bemerkung")).AsString();
    const TDateTime datum = edit.FieldByName(QStringLiteral("Datum")).IsNull()
                                ? (OstraHelper ? OstraHelper->OstraDateTimeNow() : Now())
                                : edit.FieldByName(QStringLiteral("Datum")).AsDateTime();
    TConnection& c = ContractConnection();
    // The dataset's state decides between the two writers. A new visit has no Verlauf_ID to pass
    // yet, while a changed one is found by the ID it was loaded with.
    const bool written =
        edit.State() == dsInsert
            ? InsertVisit(c, MyVertragId, MyStandortId, leistung, bemerkung, QString(), datum)
            : UpdateVisit(c, edit.FieldByName(QStringLiteral("Verlauf_ID")).AsString(), MyStandortId,
                          leistung, datum, bemerkung);
    // The writers report failure by their return value. Turning it into an exception stops the
    // save at this point instead of letting it carry on without the visit.
    if (!written)
        throw Exception(QStringLiteral("Der Besuch konnte nicht gespeichert werden."));
}

// Deletes the visit selected in the list. Unlike the other changes on the page this goes to the
// database immediately and does not wait for the save, so cancelling the page does not bring the
// visit back. While a visit is edited the request is ignored, since the reload at the end would
// discard the input.
void TFRAME_Vertrag_Default::DeleteBesuch()
{
    TClientDataSet& list = ClientDataSet_Besuche;
    if (besuchEditing() || !list.Active() || list.IsEmpty())
        return;
    // Administrators may delete, and so may users with the delete right for visits. With nobody
    // logged in the right is false, and ConfirmDelete receives that result.
    const TOstraBenutzerClass* user = LoggedInUser();
    const bool right = user && (user->b_istAdmin || user->Loeschrechte.Besuchsverlauf);
    if (!ConfirmDelete(0, right))
        return;
    try {
        DeleteVisits(ContractConnection(), list.FieldByName(QStringLiteral("Verlauf_ID")).AsString(),
                     MyStandortId, 0, false);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
    // The visits are read again after a failure as well, so the list shows what the database
    // really holds.
    Load_Besuche();
}

// --- costs ---

QWidget* TFRAME_Vertrag_Default::buildKosten()
{
    auto* page = new QWidget(OstraDevPCPanel_Kosten);
    auto* layout = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    Button_Kosten_Neu = new QPushButton(QStringLiteral("Neuer Eintrag "), page);
    Button_Kosten_Neu->setObjectName(QStringLiteral("Button_Kosten_Neu"));
    Button_Kosten_Loeschen = new QPushButton(QStringLiteral("Eintrag löschen "), page);
    Button_Kosten_Loeschen->setObjectName(QStringLiteral("Button_Kosten_Loeschen"));
    Button_Intervallkosten = new QPushButton(QStringLiteral("Intervallkosten"), page);
    Button_Intervallkosten->setObjectName(QStringLiteral("Button_Intervallkosten"));
    for (QPushButton* b : {Button_Kosten_Neu, Button_Kosten_Loeschen, Button_Intervallkosten}) {
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    connect(Button_Kosten_Neu, &QPushButton::clicked, this, [this] { NeuerKostenEintrag(); });
    connect(Button_Kosten_Loeschen, &QPushButton::clicked, this, [this] { KostenEintragLoeschen(); });
    connect(Button_Intervallkosten, &QPushButton::clicked, this, [this] { Button_IntervallkostenClick(); });
    tools->addStretch();
    Label_AbgerechnetBis = new QLabel(page);
    Label_AbgerechnetBis->setObjectName(QStringLiteral("Label_AbgerechnetBis"));
    tools->addWidget(Label_AbgerechnetBis);
    layout->addLayout(tools);

    OstraDevDbGrid_Kosten = new TKostenGrid(page);
    TKostenGrid* grid = OstraDevDbGrid_Kosten;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Kosten"));
    // The grid accepts typing in general; which cells really open is decided per row and column by
    // CanEditColumn below. Columns marked read-only are changed by other means: the two drop-downs
    // under the grid, or by click and Space for the flags.
    grid->SetOptions(grid->Options() | dgEditing);
    grid->SetReadOnly(false);
    grid->SetDataSource(&DataSource_Kosten);
    // In the order of TKostenSpalte.
    grid->Columns()
        .Add(QStringLiteral("Kosten_Grund_Bezeichnung"), QStringLiteral("Kostenart"), 130)
        ->SetReadOnly(true);
    grid->Columns()
        .Add(QStringLiteral("Kosten_Bezeichnung"), QStringLiteral("Bezeichnung"), 170)
        ->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("Kosten_Betrag"), QStringLiteral("Betrag (EUR)"), 85);
    grid->Columns().Add(fVon, QStringLiteral("gültig ab"), 80);
    grid->Columns().Add(fBis, QStringLiteral("gültig bis"), 80);
    grid->Columns()
        .Add(QStringLiteral("Kosten_Intervall_Label"), QStringLiteral("Intervall"), 110)
        ->SetReadOnly(true);
    // The checked values 1 and 2 are the results of the bit tests in the Load_Kosten query. A
    // value of -1, for items that cannot have flags, matches neither the checked nor the unchecked
    // value.
    for (const auto& [field, title, checked, description] :
         {std::tuple{fIV, "IV", "1", "Kosten im Voraus"},
          std::tuple{fIG, "IG", "2", "Kosten in ganzen Intervallen"}}) {
        TOstraDevColumn* c = grid->Columns().Add(field, QString::fromLatin1(title), 30);
        c->SetDrawStyle(cdsCheckBox);
        c->SetValueChecked(QString::fromLatin1(checked));
        c->SetValueUnchecked(QStringLiteral("0"));
        c->SetReadOnly(true);
        c->Description = QString::fromLatin1(description);
    }
    // Whether a cell may be changed depends on the item's start and end compared with the
    // billed-until day, so the answer can differ between rows and between columns of one row.
    grid->CanEditColumn = [this](int Column) {
        const TClientDataSet& k = ClientDataSet_Kosten;
        if (!kostenPostenDa() || Column < 0)
            return false;
        return KostenSpalteEditierbar(TKostenSpalte(Column), FieldDay(k.FindField(fVon)),
                                      FieldDay(k.FindField(fBis)), FAbgerechnetBis);
    };
    grid->OnKey = [this](QKeyEvent* key) {
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            NeuerKostenEintrag();
            return true;
        }
        if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
            KostenEintragLoeschen();
            return true;
        }
        // While an editor is open, Space must remain an ordinary character. Otherwise the flag is
        // tried, and a result of false passes the key on to the grid.
        if (key->key() == Qt::Key_Space && mods == Qt::NoModifier && !OstraDevDbGrid_Kosten->EditorMode())
            return ToggleKostenFlag();
        return false;
    };
    // Runs on a click in whichever column; ToggleKostenFlag looks at the selected column itself
    // and does nothing outside IV and IG.
    grid->OnCellsClick = [this](TOstraDevDbGrid*) { ToggleKostenFlag(); };
    grid->SetDefaultDrawing(false);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* g, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        bool faded = false;
        if (dataCol >= 0 && ClientDataSet_Kosten.Active()) {
            // DrawFieldValue gives the values of the row being painted. The dataset's current
            // fields would be those of the selected row and would fade every row alike.
            const TDateTime von = dayOfValue(g->DrawFieldValue(fVon));
            const TDateTime bis = dayOfValue(g->DrawFieldValue(fBis));
            // The column index is used directly as a TKostenSpalte, so inserting or moving a grid
            // column means changing that enumeration with it.
            const TKostenSpalte spalte = TKostenSpalte(dataCol);
            // The flag columns are read-only for the editor yet can be switched, so they have
            // their own test: the interval kind must allow flags and the start must not be closed
            // by billing. The other columns fade when they cannot be edited, or when they are
            // read-only and the item's start is already closed.
            if (spalte == ksImVoraus || spalte == ksImGanzen)
                faded = !KostenFlagsMoeglich(g->DrawFieldValue(fArt).toInt()) ||
                        !KostenFlagsUmschaltbar(von, FAbgerechnetBis);
            else
                faded = !KostenSpalteEditierbar(spalte, von, bis, FAbgerechnetBis) ||
                        (column && column->ReadOnly() && !KostenFlagsUmschaltbar(von, FAbgerechnetBis));
        }
        TGridCanvas& canvas = g->Canvas();
        // Mixing with white instead of setting a fixed grey keeps the selection and row colours
        // recognisable on faded cells. It has to happen before the default drawing, which uses
        // these colours.
        if (faded) {
            canvas.BrushColor = MixColors(canvas.BrushColor, clWhite);
            canvas.FontColor = MixColors(canvas.FontColor, clWhite);
        }
        g->DefaultDrawColumnCell(rect, dataCol, column, state);
        if (!faded && (state & gdSelected) && g->hasFocus() && canvas.Painter) {
            QPen pen(ToQColor(canvas.FontColor));
            pen.setStyle(Qt::DotLine);
            canvas.Painter->save();
            canvas.Painter->setPen(pen);
            // With a one-pixel pen Qt draws a rectangle's right and bottom lines one pixel outside
            // it, so the frame is made smaller to remain within the cell.
            canvas.Painter->drawRect(rect.adjusted(0, 0, -1, -1));
            canvas.Painter->restore();
        }
    };
    layout->addWidget(grid, 1);

    auto* editors = new QHBoxLayout;
    DBLookupComboBox_Kosten_Grund = new TDBLookupComboBox(page);
    DBLookupComboBox_Kosten_Grund->setObjectName(QStringLiteral("DBLookupComboBox_Kosten_Grund"));
    DBLookupComboBox_Kosten_Grund->SetListSource(&DataSource_KostenGruende);
    DBLookupComboBox_Kosten_Grund->SetKeyField(QStringLiteral("Kosten_Grund"));
    DBLookupComboBox_Kosten_Grund->SetListField(QStringLiteral("Bezeichnung"));
    DBLookupComboBox_Kosten_Grund->SetDataSource(&DataSource_Kosten);
    DBLookupComboBox_Kosten_Grund->SetDataField(QStringLiteral("Kosten_Grund"));
    DBLookupComboBox_Kosten_Intervall = new TDBLookupComboBox(page);
    DBLookupComboBox_Kosten_Intervall->setObjectName(QStringLiteral("DBLookupComboBox_Kosten_Intervall"));
    DBLookupComboBox_Kosten_Intervall->SetListSource(&DataSource_Zahlungsintervall);
    DBLookupComboBox_Kosten_Intervall->SetKeyField(QStringLiteral("IntervallWertJetzt"));
    DBLookupComboBox_Kosten_Intervall->SetListField(QStringLiteral("IntervallBez"));
    DBLookupComboBox_Kosten_Intervall->SetDataSource(&DataSource_Kosten);
    // Bound to the derived kind and not to Kosten_Intervall. A choice here runs through
    // kostenIntervallArtChanged, which adapts the flags, and beforePostKosten then puts the stored
    // number together.
    DBLookupComboBox_Kosten_Intervall->SetDataField(fArt);
    editors->addWidget(new QLabel(QStringLiteral("Kostenart:"), page));
    editors->addWidget(DBLookupComboBox_Kosten_Grund, 1);
    editors->addSpacing(12);
    editors->addWidget(new QLabel(QStringLiteral("Intervall:"), page));
    editors->addWidget(DBLookupComboBox_Kosten_Intervall, 1);
    layout->addLayout(editors);

    GroupBox_Forderungen = new QGroupBox(QStringLiteral(" aktuelle Forderungen "), page);
    GroupBox_Forderungen->setObjectName(QStringLiteral("GroupBox_Forderungen"));
    auto* open = new QGridLayout(GroupBox_Forderungen);
    Label_Forderung_Ab = new QLabel(GroupBox_Forderungen);
    Label_Forderung_Ab->setObjectName(QStringLiteral("Label_Forderung_Ab"));
    Label_Forderung_Bis = new QLabel(GroupBox_Forderungen);
    Label_Forderung_Bis->setObjectName(QStringLiteral("Label_Forderung_Bis"));
    Label_Forderung_Betrag = new QLabel(GroupBox_Forderungen);
    Label_Forderung_Betrag->setObjectName(QStringLiteral("Label_Forderung_Betrag"));
    QFont bold = Label_Forderung_Betrag->font();
    bold.setBold(true);
    Label_Forderung_Betrag->setFont(bold);
    Label_Forderung_Meldung = new QLabel(GroupBox_Forderungen);
    Label_Forderung_Meldung->setObjectName(QStringLiteral("Label_Forderung_Meldung"));
    open->addWidget(new QLabel(QStringLiteral("ab:"), GroupBox_Forderungen), 0, 0);
    open->addWidget(Label_Forderung_Ab, 0, 1);
    open->addWidget(new QLabel(QStringLiteral("bis:"), GroupBox_Forderungen), 1, 0);
    open->addWidget(Label_Forderung_Bis, 1, 1);
    open->addWidget(Label_Forderung_Betrag, 2, 0, 1, 2);
    open->addWidget(Label_Forderung_Meldung, 0, 2, 3, 1);
    open->setColumnStretch(2, 1);
    layout->addWidget(GroupBox_Forderungen);
    LoadChildren(page);
    return page;
}

// A current item, also the first one being added to an empty list (which counts no row yet).
bool TFRAME_Vertrag_Default::kostenPostenDa() const
{
    const TClientDataSet& k = ClientDataSet_Kosten;
    return k.Active() && (!k.IsEmpty() || k.State() == dsInsert);
}

// Sets the buttons and the two drop-downs for the current item. Both drop-downs follow the rule
// for the Kostenart column, so kind and interval lock together once billing no longer allows a
// change. It must run whenever the current item or FAbgerechnetBis changes.
void TFRAME_Vertrag_Default::updateKostenButtons()
{
    const bool current = kostenPostenDa();
    Button_Kosten_Loeschen->setEnabled(current);
    Button_Intervallkosten->setEnabled(current);
    Button_Kosten_Neu->setEnabled(ClientDataSet_Kosten.Active());
    const bool editable =
        current && KostenSpalteEditierbar(ksGrund, FieldDay(ClientDataSet_Kosten.FindField(fVon)),
                                          FieldDay(ClientDataSet_Kosten.FindField(fBis)), FAbgerechnetBis);
    DBLookupComboBox_Kosten_Grund->setEnabled(editable);
    DBLookupComboBox_Kosten_Intervall->setEnabled(editable);
}

// Adds a cost item with defaults that already satisfy the interval encoding and puts the cursor
// into its first column. The item stays in the insert state until it is posted, so the checks in
// beforePostKosten come later.
void TFRAME_Vertrag_Default::NeuerKostenEintrag()
{
    TClientDataSet& k = ClientDataSet_Kosten;
    if (!k.Active() || !ADOQuery_Vertrag->Active() || ADOQuery_Vertrag->IsEmpty()) {
        QApplication::beep();
        return;
    }
    // Posts an item still being edited. If its checks refuse it, the exception ends the method
    // here, before the controls are disabled, and the user stays on the faulty item.
    k.CheckBrowseMode();
    k.DisableControls();
    // The flag opens the gate in BeforeInsert for this one Append. It is reset on failure too, or
    // the grid could afterwards add rows without defaults.
    m_insertingKosten = true;
    try {
        k.Append();
    } catch (...) {
        m_insertingKosten = false;
        k.EnableControls();
        throw;
    }
    m_insertingKosten = false;
    k.FieldByName(QStringLiteral("Kosten_Grund")).SetAsInteger(0);
    k.FieldByName(QStringLiteral("Kosten_Betrag")).SetAsFloat(0);
    k.FieldByName(QStringLiteral("Kosten_Intervall")).SetAsInteger(10);
    // Setting the kind fires kostenIntervallArtChanged, which may alter the flags, so both are set
    // to -1 after it. The result is what the query would return for a stored 10: kind 10 and no
    // flags.
    k.FieldByName(fArt).SetAsInteger(10);
    k.FieldByName(fIV).SetAsInteger(-1);
    k.FieldByName(fIG).SetAsInteger(-1);
    k.FieldByName(QStringLiteral("Kosten_Bezeichnung")).Clear();
    k.FieldByName(fBis).Clear();
    // With invoices up to 31.03. the item starts on 01.04., directly after the billed time. With
    // nothing billed the start is left empty for the user.
    if (const TDateTime von = neuerKostenBeginn(); IsDaySet(von))
        k.FieldByName(fVon).SetAsDateTime(von);
    else
        k.FieldByName(fVon).Clear();
    k.EnableControls();
    ShowPage(3);
    OstraDevDbGrid_Kosten->setFocus();
    // Selecting column 1 first makes the step to column 0 a real change of column, even if column
    // 0 was selected before.
    OstraDevDbGrid_Kosten->SetSelectedIndex(1);
    OstraDevDbGrid_Kosten->SetSelectedIndex(0);
    updateKostenButtons();
}

TDateTime TFRAME_Vertrag_Default::neuerKostenBeginn() const
{
    return IsDaySet(FAbgerechnetBis) ? IncDay(FAbgerechnetBis, 1) : NullDate;
}

// Removes the current item after a question. Items already covered by an invoice are refused with
// a message. The row is removed from the client dataset, and the database follows when writeKosten
// handles the deletion.
void TFRAME_Vertrag_Default::KostenEintragLoeschen()
{
    TClientDataSet& k = ClientDataSet_Kosten;
    if (!kostenPostenDa()) {
        QApplication::beep();
        return;
    }
    // An item not stored yet is in no invoice, whatever its start.
    if (k.State() != dsInsert && !KostenLoeschbar(FieldDay(k.FindField(fVon)), FAbgerechnetBis)) {
        MessageDlg(
            QStringLiteral("Der Kosteneintrag wurde bereits in Abrechnungen berücksichtigt und kann nicht "
                           "gelöscht werden."),
            mtWarning, mbOK);
        return;
    }
    if (MessageDlg(QStringLiteral("Kosteneintrag löschen?"), mtConfirmation, mbYesNo) != mrYes)
        return;
    // An item still being inserted has not become a row yet, so it is cancelled instead of deleted
    // and leaves nothing behind to be written.
    if (k.State() == dsInsert)
        k.Cancel();
    else
        k.Delete();
    updateKostenButtons();
}

void TFRAME_Vertrag_Default::Button_IntervallkostenClick()
{
    TClientDataSet& k = ClientDataSet_Kosten;
    if (!k.Active())
        return;
    // The dialog works on the same dataset, so an open edit is posted first. If the item fails its
    // checks, the abort also keeps the dialog from opening.
    k.CheckBrowseMode();
    const TADOQuery& q = *ADOQuery_Vertrag;
    ShowIntervallKosten(
        &k, q.Active() && !q.IsEmpty() ? FieldDay(q.FindField(QStringLiteral("GueltigAb"))) : NullDate, this);
}

// Flips the flag in the selected column between 0 and its own bit, 1 for IV and 2 for IG. The item
// is left in edit state, and Kosten_Intervall is recomputed when it is posted. False means that
// nothing was switched, which lets the grid handle the key itself.
bool TFRAME_Vertrag_Default::ToggleKostenFlag()
{
    TClientDataSet& k = ClientDataSet_Kosten;
    const int selected = OstraDevDbGrid_Kosten->SelectedIndex();
    if ((selected != ksImVoraus && selected != ksImGanzen) || !kostenPostenDa())
        return false;
    if (!KostenFlagsUmschaltbar(FieldDay(k.FindField(fVon)), FAbgerechnetBis))
        return false;
    TField& flag = k.FieldByName(selected == ksImVoraus ? fIV : fIG);
    const int on = selected == ksImVoraus ? 1 : 2;
    const int value = flag.AsInteger();
    // Rejects -1, the mark for an interval kind without flags; the kind has to be changed before a
    // flag can be set.
    if (value != 0 && value != on)
        return false;
    if (!IsEditing(k))
        k.Edit();
    flag.SetAsInteger(value == on ? 0 : on);
    // The grid paints these cells itself, so a repaint is requested to show the new state at once.
    OstraDevDbGrid_Kosten->viewport()->update();
    return true;
}

// Adapts the flags to a newly chosen interval kind. An empty flag is treated as -1, meaning none
// possible, before KostenFlagsNachArt decides on both values.
void TFRAME_Vertrag_Default::kostenIntervallArtChanged()
{
    TClientDataSet& k = ClientDataSet_Kosten;
    if (!IsEditing(k))
        return;
    int iv = k.FieldByName(fIV).IsNull() ? -1 : k.FieldByName(fIV).AsInteger();
    int ig = k.FieldByName(fIG).IsNull() ? -1 : k.FieldByName(fIG).AsInteger();
    KostenFlagsNachArt(k.FieldByName(fArt).AsInteger(), iv, ig);
    k.FieldByName(fIV).SetAsInteger(iv);
    k.FieldByName(fIG).SetAsInteger(ig);
}

// The gate every cost item passes before it is posted: it fills in the contract's key, tidies the
// text, has the values checked and finally stores the combined interval. A refusal shows a message
// and aborts, and the item stays in edit so that the user can correct it.
void TFRAME_Vertrag_Default::beforePostKosten(TDataSet& ds)
{
    ds.FieldByName(QStringLiteral("Vertrag_ID")).SetAsString(MyVertragId);
    ds.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(MyStandortId);
    TField& text = ds.FieldByName(QStringLiteral("Kosten_Bezeichnung"));
    if (!text.IsNull()) {
        const QString trimmed = text.AsString().trimmed();
        // A description made of blanks alone is stored as null, so there is one form of an empty
        // text.
        if (trimmed.isEmpty())
            text.Clear();
        else
            text.SetAsString(trimmed);
    }
    TField& von = ds.FieldByName(fVon);
    TField& bis = ds.FieldByName(fBis);
    // A new item's start to go back to is the one it was given: the day after the billed time.
    // Taken back to no start at all it would count as billed and could be neither changed nor
    // removed.
    const TDateTime vonAlt = ds.State() == dsInsert ? neuerKostenBeginn() : dayOfValue(von.OldValue());
    const TDateTime bisAlt = ds.State() == dsInsert ? NullDate : dayOfValue(bis.OldValue());
    const TKostenPruefung p =
        PruefeKostenPosten(ds.FieldByName(QStringLiteral("Kosten_Betrag")).AsFloat(), FieldDay(&von), vonAlt,
                           FieldDay(&bis), FAbgerechnetBis, ds.FieldByName(fArt).AsInteger(),
                           ds.FieldByName(fIV).AsInteger(), ds.FieldByName(fIG).AsInteger());
    if (!p.Fehler.isEmpty()) {
        MessageDlg(p.Fehler, mtWarning, mbOK);
        // Puts back the earlier date, or clears the field when there was none. Which of the two
        // dates goes back is decided by the check, so a valid change to the other one is kept.
        const auto restore = [](TField& f, TDateTime d) {
            if (IsDaySet(d))
                f.SetAsDateTime(d);
            else
                f.Clear();
        };
        if (p.VonZurueck)
            restore(von, vonAlt);
        if (p.BisZurueck)
            restore(bis, bisAlt);
        Abort();
    }
    // Runs after the value checks, so an item that has both problems is reported with its value
    // error first.
    if (KostenPostenWirdLeer(ds)) {
        MessageDlg(KostenPostenLeerText(), mtWarning, mbOK);
        Abort();
    }
    // Written last, when nothing can refuse the item any more. All three come from the same check,
    // so the stored number and the two flag columns agree after the post.
    ds.FieldByName(QStringLiteral("Kosten_Intervall")).SetAsInteger(p.Intervall);
    ds.FieldByName(fIV).SetAsInteger(p.ImVoraus);
    ds.FieldByName(fIG).SetAsInteger(p.ImGanzen);
}

// A cost item with the contract's key and its running number; the derived columns are not the
// table's.
void TFRAME_Vertrag_Default::writeKosten(TDataSet& Delta, TUpdateKind Kind)
{
    const QString table = QStringLiteral("tab_vertraege_kosten");
    // The condition starts with WHERE 1 so that further parts can be attached with AND. It covers
    // all items of the contract at this location; the running number narrows it to one row for a
    // change or deletion, while the insert uses it as it is to find the highest number.
    const QString condition = QStringLiteral("WHERE 1\r\nAND Vertrag_ID = ") + sqlfString(MyVertragId, true) +
                              QStringLiteral("\r\nAND Standort_ID = ") + QString::number(MyStandortId);
    const QString number =
        QStringLiteral("\r\nAND Kosten_LFN = ") +
        QString::number(Delta.FieldByName(QStringLiteral("Kosten_LFN")).OldValue().toInt());
    switch (Kind) {
    case ukInsert: {
        // The number is taken at the time of writing, not when the item is created on screen. With
        // 7 as the highest the new item gets 8; a contract without items gives null and starts at
        // 1. As each insert is executed before the next item asks, several new items receive
        // consecutive numbers.
        const QVariant max = ContractConnection().SelectValue(
            QStringLiteral("SELECT MAX(Kosten_LFN) LFN FROM ") + table + QLatin1Char(' ') + condition);
        // The number is posted into the change row first, because the INSERT statement is built
        // from that row's fields.
        Delta.Edit();
        Delta.FieldByName(QStringLiteral("Kosten_LFN"))
            .SetAsInteger(max.isNull() || !max.isValid() ? 1 : max.toInt() + 1);
        Delta.Post();
        execute(BuildInsertSQL(table, &Delta, dataFieldNames(Delta, derivedKosten)));
        break;
    }
    case ukDelete:
        execute(QStringLiteral("DELETE FROM ") + table + QLatin1Char(' ') + condition + number);
        break;
    case ukModify: {
        // The three derived columns come from the SELECT and therefore count as data fields, so
        // they have to be excluded by name. A change to a flag still reaches the table through
        // Kosten_Intervall.
        const QString sql = BuildUpdateSQL(table, &Delta, dataFieldNames(Delta, derivedKosten));
        if (!IsBlankText(sql))
            execute(sql + condition + number);
        break;
    }
    }
}

// --- the open amount ---

void TFRAME_Vertrag_Default::UpdateIntervallKosten()
{
    // Dataset events can call this before the costs page has been built, so it leaves when the
    // label does not exist yet.
    if (!Label_Forderung_Meldung)
        return;
    const TADOQuery& q = *ADOQuery_Vertrag;
    QString message;
    bool compute = false;
    TOffeneForderungZeitraum z;
    if (q.Active() && !q.IsEmpty()) {
        // Today, the contract's start, the billed-until day and the payment interval decide which
        // period is open, and whether there is anything to compute or just a message to show.
        z = OffeneForderungZeitraum(today(), FieldDay(q.FindField(QStringLiteral("GueltigAb"))),
                                    FAbgerechnetBis,
                                    q.FieldByName(QStringLiteral("ZahlungsIntervall")).AsInteger());
        message = z.Meldung;
        if (z.Berechnen) {
            if (!ClientDataSet_Kosten.Active())
                message = QString();
            else if (IsEditing(ClientDataSet_Kosten))
                message = QStringLiteral("Die Kosten werden\r\ngerade bearbeitet");
            else
                compute = true;
        }
    }
    // The old figures are cleared before anything else, so an amount from an earlier state cannot
    // remain next to a message.
    for (QLabel* l : {Label_Forderung_Ab, Label_Forderung_Bis, Label_Forderung_Betrag})
        l->clear();
    Label_Forderung_Meldung->setText(message);
    Label_Forderung_Meldung->setVisible(!compute);
    if (!compute)
        return;
    TDateTime von = z.Von;
    TDateTime bis = z.Bis;
    // The contract's start and end are passed along with the period, so the sum can take account
    // of a contract that begins or ends inside it.
    const TKostenBetrag summe =
        CalcKostenSumme(&ClientDataSet_Kosten, von, bis, FieldDay(q.FindField(QStringLiteral("GueltigAb"))),
                        FieldDay(q.FindField(QStringLiteral("GueltigBis"))));
    const TOffeneForderungText t = OffeneForderungText(von, bis, summe);
    Label_Forderung_Ab->setText(t.Ab);
    Label_Forderung_Bis->setText(t.Bis);
    Label_Forderung_Betrag->setText(t.Betrag);
}
