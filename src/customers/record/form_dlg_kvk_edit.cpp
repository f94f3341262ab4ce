/*
 * Lets the user work on one customer's insurance-card rows. A single query feeds two client data
 * sets: the list behind the grid and the edit set behind the field controls, which syncEditSet
 * puts on the list's row when the list scrolls. Load_KVKOfKunde has to run before anything else,
 * because it fixes the customer, builds the SQL and opens the list. Starting an edit or insert
 * locks the grid until post or cancel, so the two sets stay on the same row. Saving runs through
 * ValidateAndSaveKVK, which checks the pending row and hands it to the customer record's
 * Save_KVKDaten.
 */
#include "customers/record/form_dlg_kvk_edit.h"

#include "components/cardreader/ostradevcardreader.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/geburtsdatum.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kundenstammdaten.h"
#include "customers/record/kvkdaten.h"
#include "platform/adoquery.h"
#include "platform/colors.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the grid and the insurer-name edit, so both report a customer without cards in the
// same words.
const QString NoCardData = QStringLiteral("Keine KVK-Daten vorhanden!");

// The card list: while it is open without rows, the insurer-name cell of its first line says so.
class TKVKListGrid : public TOstraDevDbGrid
{
public:
    using TOstraDevDbGrid::TOstraDevDbGrid;

protected:
    // The base class paints first so that the text ends up on top. A missing or closed data set,
    // or one with rows, gets no text.
    void paintEvent(QPaintEvent* event) override
    {
        TOstraDevDbGrid::paintEvent(event);
        const TDataSet* ds = DataSet();
        if (!ds || !ds->Active() || !ds->IsEmpty())
            return;
        for (int i = 0; i < Columns().Count(); ++i) {
            if (Columns()[i]->FieldName() != QLatin1String("Kassenname"))
                continue;
            // FixedRows() used as a row index skips the title rows and so names the first line
            // below them.
            const QRect cell = CellRect(GridColOfColumn(i), FixedRows());
            QPainter p(viewport());
            p.setPen(ToQColor(clRed));
            p.setFont(font());
            p.drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, NoCardData);
        }
    }
};

// The card fields of the dialog's data sets, in its order.
void addCardFields(TDataSet& ds, TADOQuery* kassen)
{
    // Two calls instead of one, because the lookup field has to land between KK_Nummer and KVK_ID
    // to keep the field order.
    AddKVKDataFields(
        ds, {QStringLiteral("StandortID"), QStringLiteral("PatientenNr"), QStringLiteral("KK_Nummer")});
    // The insurer name is resolved from KK_Nummer through the insurer query and is not read from
    // the card row. That query must therefore be open before either data set shows names.
    ds.AddLookupField(QStringLiteral("Kassenname"), ftString, 30, QStringLiteral("KK_Nummer"), kassen,
                      QStringLiteral("KassenNr"), QStringLiteral("KK_Name"));
    AddKVKDataFields(
        ds, {QStringLiteral("KVK_ID"), QStringLiteral("Gueltigkeit"), QStringLiteral("istArchiv"),
             QStringLiteral("VKNR"), QStringLiteral("VersichertenNr"), QStringLiteral("Vorname"),
             QStringLiteral("Familienname"), QStringLiteral("PLZ"), QStringLiteral("Ortsname"),
             QStringLiteral("Strasse"), QStringLiteral("Geburtsdatum"), QStringLiteral("Versichertenstatus"),
             QStringLiteral("Statusergaenzung"), QStringLiteral("Bearb_Datum")});
}

// Cuts the value to the field's size, so a longer text from the record fits the card column: with
// size 5, "01067-12" becomes "01067". A size of 0 counts as no limit.
void setFitted(TField& field, const QString& value)
{
    field.SetAsString(field.Size() > 0 ? value.left(field.Size()) : value);
}

// True while a row is pending. A closed data set is in neither state and so counts as not editing.
bool editing(const TDataSet& ds)
{
    return ds.State() == dsInsert || ds.State() == dsEdit;
}

} // namespace

// Wires data sets, providers and handlers first and then builds the controls bound to them. No
// query is opened here; that waits for Load_KVKOfKunde, which knows the customer. Without an owner
// the active window becomes the parent, and NewKVKOfKunde later looks at that parent for its
// prefill.
TFORM_DLG_KVK_Edit::TFORM_DLG_KVK_Edit(QWidget* AOwner)
    : QDialog(AOwner ? AOwner : QApplication::activeWindow()),
      ADOQuery_Kassen(std::make_unique<TADOQuery>(DMConnection())),
      ADOQuery_Kunde_KVK(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFixedBorder(this);
    setObjectName(QStringLiteral("FORM_DLG_KVK_Edit"));
    setWindowTitle(QStringLiteral("KVK - [...]"));
    ADOQuery_Kassen->Name = QStringLiteral("ADOQuery_Kassen");
    // Both queries only read. Changed rows reach the database through the customer record, not
    // through these.
    ADOQuery_Kassen->LockType = ltReadOnly;
    ADOQuery_Kunde_KVK->Name = QStringLiteral("ADOQuery_Kunde_KVK");
    ADOQuery_Kunde_KVK->LockType = ltReadOnly;

    TClientDataSet& list = ClientDataSet_Kunde_KVK_List;
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    list.Name = QStringLiteral("ClientDataSet_Kunde_KVK_List");
    edit.Name = QStringLiteral("ClientDataSet_Kunde_KVK_Edit");
    addCardFields(list, ADOQuery_Kassen.get());
    addCardFields(edit, ADOQuery_Kassen.get());
    // ValidateAndSaveKVK names missing entries by their display label, so these are the words the
    // user reads in that message.
    for (auto [name, label] : {std::pair{"KK_Nummer", "Kassennummer"},
                               {"Gueltigkeit", "Gueltigkeitsdatum"},
                               {"VersichertenNr", "Versichertennummer"},
                               {"Familienname", "Nachname"}})
        edit.FieldByName(QString::fromLatin1(name)).SetDisplayLabel(QString::fromLatin1(label));
    // Both providers draw on the same query, so list and edit set each hold their own copy of the
    // same rows and can stand on different ones.
    DataSetProvider_Kunde_KVK_List.Name = QStringLiteral("DataSetProvider_Kunde_KVK_List");
    DataSetProvider_Kunde_KVK_List.DataSet = ADOQuery_Kunde_KVK.get();
    DataSetProvider_Kunde_KVK_Edit.Name = QStringLiteral("DataSetProvider_Kunde_KVK_Edit");
    DataSetProvider_Kunde_KVK_Edit.DataSet = ADOQuery_Kunde_KVK.get();
    // The record writes the rows; applying the edit set's changes only clears its log.
    DataSetProvider_Kunde_KVK_Edit.BeforeUpdateRecord = [](TDataSetProvider&, TDataSet&, TDataSet&,
                                                           TUpdateKind, bool& applied) { applied = true; };
    list.SetProvider(&DataSetProvider_Kunde_KVK_List);
    edit.SetProvider(&DataSetProvider_Kunde_KVK_Edit);
    // Without rows there is nothing to edit, so the fields stay locked until NewKVKOfKunde unlocks
    // them.
    list.AfterOpen = [this](TDataSet& ds) {
        if (ds.IsEmpty()) {
            SetKVKFieldsReadOnly(true);
            DBEdit_Kassenname->setText(NoCardData);
        }
    };
    // This ties the two sets together: moving in the grid reloads the edit set and puts it on the
    // same card.
    list.AfterScroll = [this](TDataSet&) { syncEditSet(); };
    // Abort() leaves the handler at once, so a row the record reports as read-only never enters
    // edit state and the grid is not locked for it. Without a record the question is skipped.
    edit.BeforeEdit = [this](TDataSet& ds) {
        if (FFRAME_Kundenstammdaten && FFRAME_Kundenstammdaten->isKVKReadOnly(
                                           ds.FieldByName(QStringLiteral("KVK_ID")).AsString(),
                                           ds.FieldByName(QStringLiteral("StandortID")).AsInteger(), true))
            Abort();
        SetKVKListLocked(true);
    };
    // A new row has no stored counterpart to protect, so inserting locks the grid without asking
    // the record.
    edit.BeforeInsert = [this](TDataSet&) { SetKVKListLocked(true); };
    // Gives a new row the keys of the loaded customer, without which the card query would not find
    // it again, and marks it active with istArchiv 0. An empty site id leaves StandortID unset
    // instead of storing the 0 that toInt() would give.
    edit.OnNewRecord = [this](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("PatientenNr")).SetAsString(FKunden_ID);
        if (!FStandort_ID.isEmpty())
            ds.FieldByName(QStringLiteral("StandortID")).SetAsInteger(FStandort_ID.toInt());
        ds.FieldByName(QStringLiteral("istArchiv")).SetAsInteger(0);
    };
    edit.AfterPost = [this](TDataSet&) { SetKVKListLocked(false); };
    // Cancelling the first card of a customer who has none leaves the set empty again, so the
    // fields go back to locked. With rows left they stay editable.
    edit.AfterCancel = [this](TDataSet& ds) {
        SetKVKListLocked(false);
        SetKVKFieldsReadOnly(ds.IsEmpty());
    };
    DataSource_Kunde_KVK_List.SetDataSet(&list);
    DataSource_Kunde_KVK_Edit.SetDataSet(&edit);

    auto* layout = new QVBoxLayout(this);
    Label_Title = new QLabel(QStringLiteral(" Bisherige und aktuelle KVK-Daten des Kunden"), this);
    Label_Title->setObjectName(QStringLiteral("Label_Title"));
    Label_Title->setAutoFillBackground(true);
    QPalette titlePalette = Label_Title->palette();
    titlePalette.setColor(QPalette::Window, ToQColor(clGray));
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    Label_Title->setPalette(titlePalette);
    layout->addWidget(Label_Title);

    OstraDevDbGrid_KVKList = new TKVKListGrid(this);
    OstraDevDbGrid_KVKList->setObjectName(QStringLiteral("OstraDevDbGrid_KVKList"));
    OstraDevDbGrid_KVKList->DoLoaded();
    OstraDevDbGrid_KVKList->SetReadOnly(true);
    OstraDevDbGrid_KVKList->SetOptions(OstraDevDbGrid_KVKList->Options() | dgRowSelect);
    if (DM)
        OstraDevDbGrid_KVKList->SetDesigner(&DM->OstraDevDbGridDesigner_Global);
    const QFontMetrics titleMetrics(OstraDevDbGrid_KVKList->TitleFont());
    int spare = 0;
    // Adds one grid column and keeps the running balance in spare, so it has to be called for
    // every column before the insurer name gets its final width.
    const auto column = [&](const char* fieldName, const QString& title, int width) {
        TOstraDevColumn* c = OstraDevDbGrid_KVKList->Columns().Add();
        c->SetFieldName(QString::fromLatin1(fieldName));
        if (!title.isEmpty())
            c->SetTitleCaption(title);
        c->SetReadOnly(true);
        // A title wider than its column widens it; the insurer name gives the room back.
        const int need = titleMetrics.horizontalAdvance(c->TitleCaption()) + 8;
        if (need > width) {
            spare -= need - width;
            width = need;
        }
        c->SetWidth(width);
        return c;
    };
    // The flag is shown inverted: istArchiv 0 appears as a tick, because the column means
    // "active". DBCheckBox_istArchiv uses the same mapping.
    TOstraDevColumn* aktiv = column("istArchiv", QStringLiteral("A"), 20);
    aktiv->SetDrawStyle(cdsCheckBox);
    aktiv->SetValueChecked(QStringLiteral("0"));
    aktiv->SetValueUnchecked(QStringLiteral("1"));
    aktiv->SetAlignment(Qt::AlignCenter);
    aktiv->Description = QStringLiteral("Aktive Kassendaten");
    column("KK_Nummer", QStringLiteral("Kassennummer"), 80);
    TOstraDevColumn* name = column("Kassenname", QString(), 282);
    column("Gueltigkeit", QStringLiteral("Gueltig"), 40);
    // spare is zero or negative here. If only the "Gueltig" title is too wide, say 60 pixels, it
    // needs 68 instead of 40, spare is -28 and the insurer name shrinks from 282 to 254. It never
    // goes below 120, even if the columns then exceed the planned width.
    name->SetWidth(std::max(120, name->Width() + spare));
    OstraDevDbGrid_KVKList->SetDataSource(&DataSource_Kunde_KVK_List);
    OstraDevDbGrid_KVKList->setFixedHeight(77);
    layout->addWidget(OstraDevDbGrid_KVKList);

    // Binds a control to the edit set, not to the list, so typing changes only the edit set's copy
    // of the row. The plain name edit is already taken by the data set in this scope.
    const auto edit_ = [this](QWidget* parent, const char* objectName, const char* fieldName) {
        auto* e = new TDBEdit(parent);
        e->setObjectName(QString::fromLatin1(objectName));
        e->SetDataSource(&DataSource_Kunde_KVK_Edit);
        e->SetDataField(QString::fromLatin1(fieldName));
        return e;
    };
    auto* kasse = new QGroupBox(QStringLiteral(" Kassendaten "), this);
    kasse->setObjectName(QStringLiteral("GroupBox_Kassendaten"));
    auto* kasseGrid = new QGridLayout(kasse);
    // Display only. It shows the lookup name, but other methods also write hints into it with
    // setText. It is left out of cardEdits() so that takeEditValues does not push such a hint into
    // the data set.
    DBEdit_Kassenname = edit_(kasse, "DBEdit_Kassenname", "Kassenname");
    DBEdit_Kassenname->SetReadOnly(true);
    DBEdit_Kassenname->setEnabled(false);
    DBEdit_Kassenname->setFocusPolicy(Qt::NoFocus);
    DBEdit_KassenNr = edit_(kasse, "DBEdit_KassenNr", "KK_Nummer");
    DBEdit_VKNR = edit_(kasse, "DBEdit_VKNR", "VKNR");
    kasseGrid->addWidget(new QLabel(QStringLiteral("Kassenname:"), kasse), 0, 0);
    kasseGrid->addWidget(DBEdit_Kassenname, 0, 1, 1, 3);
    kasseGrid->addWidget(new QLabel(QStringLiteral("Kassennummer:"), kasse), 1, 0);
    kasseGrid->addWidget(DBEdit_KassenNr, 1, 1);
    kasseGrid->addWidget(new QLabel(QStringLiteral("Vt-Knr.:"), kasse), 1, 2);
    kasseGrid->addWidget(DBEdit_VKNR, 1, 3);
    kasseGrid->setColumnStretch(1, 1);
    kasseGrid->setColumnStretch(3, 1);
    layout->addWidget(kasse);

    auto* person = new QGroupBox(QStringLiteral(" Daten des Versicherten "), this);
    person->setObjectName(QStringLiteral("GroupBox_Versicherter"));
    auto* personGrid = new QGridLayout(person);
    DBEdit_VSNr = edit_(person, "DBEdit_VSNr", "VersichertenNr");
    DBEdit_Nachname = edit_(person, "DBEdit_Nachname", "Familienname");
    DBEdit_Vorname = edit_(person, "DBEdit_Vorname", "Vorname");
    DBEdit_PLZ = edit_(person, "DBEdit_PLZ", "PLZ");
    DBEdit_Ort = edit_(person, "DBEdit_Ort", "Ortsname");
    DBEdit_Strasse = edit_(person, "DBEdit_Strasse", "Strasse");
    DBEdit_GebDatum = edit_(person, "DBEdit_GebDatum", "Geburtsdatum");
    // Eight characters are exactly DDMMYYYY without separators, for example 05031962, the format
    // ValidateAndSaveKVK asks for.
    DBEdit_GebDatum->SetMaxLength(8);
    DBEdit_VSStatus = edit_(person, "DBEdit_VSStatus", "Versichertenstatus");
    DBEdit_VSStatusErg = edit_(person, "DBEdit_VSStatusErg", "Statusergaenzung");
    DBEdit_Gueltigkeit = edit_(person, "DBEdit_Gueltigkeit", "Gueltigkeit");
    // An edit holds one OnKeyPress handler. These four are not among the edits SetKVKNumericInput
    // takes over, so neither assignment overwrites the other.
    for (TDBEdit* e : {DBEdit_Nachname, DBEdit_Vorname, DBEdit_Ort, DBEdit_Strasse})
        e->OnKeyPress = [](QObject* sender, QChar& key) {
            CapitalizeFirstKey(qobject_cast<QLineEdit*>(sender), key);
        };
    int row = 0;
    // Places one captioned row and moves on to the next. A second control shares the cell at 1 to
    // 3, so the postcode gets about a quarter of the width and the town the rest.
    const auto line = [&](const QString& caption, QWidget* first, QWidget* second = nullptr) {
        personGrid->addWidget(new QLabel(caption, person), row, 0);
        if (second) {
            auto* pair = new QHBoxLayout;
            pair->addWidget(first, 1);
            pair->addWidget(second, 3);
            personGrid->addLayout(pair, row++, 1);
        } else {
            personGrid->addWidget(first, row++, 1);
        }
    };
    line(QStringLiteral("Versicherten-Nr.:"), DBEdit_VSNr);
    line(QStringLiteral("Nachname:"), DBEdit_Nachname);
    line(QStringLiteral("Vorname:"), DBEdit_Vorname);
    line(QStringLiteral("PLZ/Ortsname:"), DBEdit_PLZ, DBEdit_Ort);
    line(QStringLiteral("Strasse:"), DBEdit_Strasse);
    line(QStringLiteral("Geburtsdatum:"), DBEdit_GebDatum);
    line(QStringLiteral("VS-Status:"), DBEdit_VSStatus, DBEdit_VSStatusErg);
    line(QStringLiteral("Karte gültig bis:"), DBEdit_Gueltigkeit);
    personGrid->setColumnStretch(1, 1);
    layout->addWidget(person);

    DBCheckBox_istArchiv = new TDBCheckBox(QStringLiteral("Aktive KVK (aktuell gültige KVK)"), this);
    DBCheckBox_istArchiv->setObjectName(QStringLiteral("DBCheckBox_istArchiv"));
    // Ticked means istArchiv 0, an active card. ValidateAndSaveKVK passes the tick to the record,
    // so swapping these values would turn the meaning of that argument round.
    DBCheckBox_istArchiv->SetValueChecked(QStringLiteral("0"));
    DBCheckBox_istArchiv->SetValueUnchecked(QStringLiteral("1"));
    DBCheckBox_istArchiv->SetDataSource(&DataSource_Kunde_KVK_Edit);
    DBCheckBox_istArchiv->SetDataField(QStringLiteral("istArchiv"));
    layout->addWidget(DBCheckBox_istArchiv);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* objectName, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(objectName));
        // Qt makes buttons in a dialog auto-default, and Enter in an edit would then press one of
        // them. Switching this off keeps Enter from closing or saving by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtn_Close = button("BitBtn_Close", QStringLiteral("Schließen"));
    BitBtn_Save = button("BitBtn_Save", QStringLiteral("Übernehmen"));
    BitBtn_NewKVK = button("BitBtn_NewKVK", QStringLiteral("Neu"));
    BitBtn_ReadKVK = button("BitBtn_ReadKVK", QStringLiteral("KVK-Daten auslesen"));
    BitBtn_Abort = button("BitBtn_Abort", QStringLiteral("&Abbrechen"));
    layout->addLayout(buttons);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { BitBtn_CloseClick(); });
    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    connect(BitBtn_NewKVK, &QPushButton::clicked, this, [this] { NewKVKOfKunde(); });
    connect(BitBtn_ReadKVK, &QPushButton::clicked, this, [this] { ReadKVKFromReader(); });
    // Leaves at once with mrAbort, without the question BitBtn_CloseClick asks, so a pending row
    // is not saved.
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    // Runs on each change of the number, so the insurer name follows while the user is still
    // typing.
    DBEdit_KassenNr->OnChange = [this](QObject*) { DBEdit_KassenNrChange(); };

    // The form sees the keys before its controls.
    installEventFilter(this);
    // findChildren returns only widgets that exist already, so this has to stay behind the
    // creation of the last control. One added later would not have its Escape key caught.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    resize(459, 532);
}

// The data sets and data sources are members and are destroyed before the QDialog base deletes the
// child widgets, so the controls have to let go of them here. The handlers go first, because they
// capture this and could otherwise call back into a dialog that is being taken apart.
TFORM_DLG_KVK_Edit::~TFORM_DLG_KVK_Edit()
{
    for (TClientDataSet* ds : {&ClientDataSet_Kunde_KVK_List, &ClientDataSet_Kunde_KVK_Edit}) {
        ds->AfterOpen = nullptr;
        ds->AfterScroll = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterCancel = nullptr;
    }
    OstraDevDbGrid_KVKList->SetDataSource(nullptr);
    for (TDBEdit* e : findChildren<TDBEdit*>())
        e->SetDataSource(nullptr);
    DBCheckBox_istArchiv->SetDataSource(nullptr);
}

// The edits the user can fill in, shared by takeEditValues and SetKVKFieldsReadOnly. A new card
// field has to be added here, or it is neither flushed before the checks nor locked with the
// others.
QList<TDBEdit*> TFORM_DLG_KVK_Edit::cardEdits() const
{
    return {DBEdit_KassenNr, DBEdit_VKNR,     DBEdit_VSNr,        DBEdit_Nachname,
            DBEdit_Vorname,  DBEdit_PLZ,      DBEdit_Ort,         DBEdit_Strasse,
            DBEdit_GebDatum, DBEdit_VSStatus, DBEdit_VSStatusErg, DBEdit_Gueltigkeit};
}

void TFORM_DLG_KVK_Edit::takeEditValues()
{
    // The focused edit may still hold text the data set has not received, so code that reads the
    // fields of a pending row calls this first.
    for (TDBEdit* e : cardEdits())
        e->UpdateRecord();
}

// --- loading ---

bool TFORM_DLG_KVK_Edit::Load_KVKOfKunde(TFRAME_Kundenstammdaten_OstraDevCtrl* AFRAME_Kundenstammdaten)
{
    if (!AFRAME_Kundenstammdaten) {
        MessageDlg(QStringLiteral("Unbekannter Fehler beim Erzeugen der KVK-Übersicht!"), mtError, mbOK);
        return false;
    }
    // The record of the first call is kept; a later call with another one still loads from the
    // first.
    if (!FFRAME_Kundenstammdaten)
        FFRAME_Kundenstammdaten = AFRAME_Kundenstammdaten;
    const TADOQuery& master = *FFRAME_Kundenstammdaten->ADOQuery_Kunde_Stammdaten;
    // If the record's query is closed, the customer and site ids of the previous load stay in use.
    if (master.Active()) {
        FKunden_ID = master.FieldByName(QStringLiteral("Kunden_ID")).AsString();
        FStandort_ID = master.FieldByName(QStringLiteral("StandortID")).AsString();
    }
    // The insurers come before the cards, because the lookup fields of both data sets resolve
    // their names from this query once rows arrive.
    ADOQuery_Kassen->Close();
    // Only insurers with istArchiv 0 are loaded. The number of an archived insurer therefore finds
    // no name, and DBEdit_KassenNrChange reports it as invalid.
    SetQueryLines(*ADOQuery_Kassen,
                  {QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT"), QStringLiteral("KassenNr,"),
                   QStringLiteral("KK_Name"), QStringLiteral("FROM tab_krankenkassen_daten"),
                   QStringLiteral("WHERE 1=1"), QStringLiteral("AND"), QStringLiteral("istArchiv = 0"),
                   QStringLiteral(") Kassen")});
    ADOQuery_Kassen->Open();
    ADOQuery_Kunde_KVK->Close();
    // The customer number goes in as a quoted literal and the site as a number, so an empty site
    // id asks for StandortID = 0. As to the order, an archived row from May, an active one from
    // January and an archived one from June come out as January, June, May.
    SetQueryLines(
        *ADOQuery_Kunde_KVK,
        {QStringLiteral("SELECT *"), QStringLiteral("FROM tab_kundendaten_kvk"), QStringLiteral("WHERE 1=1"),
         QStringLiteral("AND"), QStringLiteral("PatientenNr = ") + sqlfSingleQuoted(FKunden_ID, true),
         QStringLiteral("AND"), QStringLiteral("StandortID = ") + QString::number(FStandort_ID.toInt()),
         QStringLiteral("ORDER BY istArchiv ASC,Bearb_Datum DESC")});
    ADOQuery_Kunde_KVK->Open();
    TClientDataSet& list = ClientDataSet_Kunde_KVK_List;
    // Opening a set that is already open would do nothing, so a repeated load has to refresh it to
    // pick up the rows of the reopened query.
    if (list.Active())
        list.Refresh();
    else
        list.Open();
    SetKVKNumericInput();
    return true;
}

// Closing the edit set drops whatever is pending in it, so this must not run during an edit; the
// locked grid keeps the user from triggering it by scrolling.
void TFORM_DLG_KVK_Edit::syncEditSet()
{
    TClientDataSet& list = ClientDataSet_Kunde_KVK_List;
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    const QString id =
        list.Active() && !list.IsEmpty() ? list.FieldByName(QStringLiteral("KVK_ID")).AsString() : QString();
    edit.Close();
    edit.Open();
    // With an empty list the id is empty and nothing matches. The result is ignored, and the edit
    // set stays where opening left it.
    edit.Locate(QStringLiteral("KVK_ID"), id);
}

// Called from Load_KVKOfKunde because the constructor does not know the record yet. Repeated loads
// just set the same handlers again. The handler reads the global helper at each key press, so the
// helper has to live as long as the dialog takes input.
void TFORM_DLG_KVK_Edit::SetKVKNumericInput()
{
    if (!FFRAME_Kundenstammdaten || !OstraHelper)
        return;
    // The record's birth-date edit keeps its own input: it takes the date with its separators.
    for (TDBEdit* e :
         {DBEdit_KassenNr, DBEdit_VKNR, DBEdit_VSStatus, DBEdit_GebDatum, DBEdit_PLZ, DBEdit_Gueltigkeit})
        e->OnKeyPress = [](QObject* sender, QChar& key) { OstraHelper->OstraOnlyNumInput(sender, key); };
}

// --- locking ---

void TFORM_DLG_KVK_Edit::SetKVKListLocked(bool Value)
{
    // Moving to another row during an edit would run syncEditSet and lose the pending input, which
    // is why the grid is disabled until AfterPost or AfterCancel.
    OstraDevDbGrid_KVKList->setEnabled(!Value);
    OstraDevDbGrid_KVKList->viewport()->update();
}

// Switches the card edits and the active box together, with colours to match: red on the button
// colour when locked, black on white when open. Locking also overwrites the insurer name with the
// no-data text. Unlocking does not take that text back, so NewKVKOfKunde calls
// DBEdit_KassenNrChange afterwards.
void TFORM_DLG_KVK_Edit::SetKVKFieldsReadOnly(bool Value)
{
    for (TDBEdit* e : cardEdits()) {
        e->SetReadOnly(Value);
        e->setEnabled(!Value);
        QPalette palette = e->palette();
        palette.setColor(QPalette::Base, ToQColor(Value ? clBtnFace : clWhite));
        palette.setColor(QPalette::Text, ToQColor(Value ? clRed : clBlack));
        e->setPalette(palette);
    }
    if (Value)
        DBEdit_Kassenname->setText(NoCardData);
    DBEdit_Kassenname->update();
    DBCheckBox_istArchiv->SetReadOnly(Value);
    DBCheckBox_istArchiv->setEnabled(!Value);
}

// --- the insurer number ---

void TFORM_DLG_KVK_Edit::DBEdit_KassenNrChange()
{
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    // The text also changes when the edit set moves to another row. While browsing, the lookup
    // field supplies the name, and writing to the fields would be wrong without an edit.
    if (!editing(edit))
        return;
    takeEditValues();
    const QString nummer = edit.FieldByName(QStringLiteral("KK_Nummer")).AsString();
    // A number without a match gives an invalid QVariant. An empty number also finds nothing, so
    // it is tested first to get its own prompt.
    const QVariant name =
        ADOQuery_Kassen->Lookup(QStringLiteral("KassenNr"), nummer, QStringLiteral("KK_Name"));
    // Only shown, never stored.
    if (nummer.trimmed().isEmpty())
        DBEdit_Kassenname->setText(QStringLiteral("-- Kassennummer eingeben --"));
    else if (!name.isValid())
        DBEdit_Kassenname->setText(QStringLiteral("-- Kassennummer ungültig --"));
    else
        DBEdit_Kassenname->setText(name.toString());
}

// --- new row ---

bool TFORM_DLG_KVK_Edit::NewKVKOfKunde()
{
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    // The set is closed if nothing has been loaded or synchronised yet, and a row can be appended
    // only to an open one.
    if (!edit.Active())
        edit.Open();
    // A stored row being edited is not dropped for a new one either.
    if (editing(edit)) {
        MessageDlg(QStringLiteral("Sie müssen die Daten erst speichern!"), mtInformation, mbOK);
        return false;
    }
    // A customer without cards has locked fields, so they are opened before the row is added.
    // Append() then runs BeforeInsert and OnNewRecord, which lock the grid and set the customer
    // keys before any prefill below.
    SetKVKFieldsReadOnly(false);
    edit.Append();
    // The prefill works only if the dialog's parent is the customer record itself. With another
    // parent the cast gives null and the row starts blank, even with Ctrl held.
    auto* record = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(parentWidget());
    if (IsCtrlDown() && record && record->ADOQuery_Kunde_Stammdaten->Active()) {
        const TADOQuery& master = *record->ADOQuery_Kunde_Stammdaten;
        const auto from = [&](const char* name) {
            return master.FieldByName(QString::fromLatin1(name)).AsString();
        };
        setFitted(edit.FieldByName(QStringLiteral("Familienname")), from("Name_2"));
        setFitted(edit.FieldByName(QStringLiteral("Vorname")), from("Name_1"));
        setFitted(edit.FieldByName(QStringLiteral("Strasse")), from("Strasse"));
        // Postcode and town come from the record's controls, not its query, so they match what the
        // record shows at the moment.
        setFitted(edit.FieldByName(QStringLiteral("PLZ")), record->Edit_PlZ->text().trimmed());
        setFitted(edit.FieldByName(QStringLiteral("Ortsname")),
                  record->DBLookupComboBox_Ort->currentText().trimmed());
        // Converted to the card format, so 5 March 1962 becomes "05031962" and passes the later
        // check. A missing date becomes an empty text.
        const TField& birth = master.FieldByName(QStringLiteral("Geburtsdatum"));
        edit.FieldByName(QStringLiteral("Geburtsdatum"))
            .SetAsString(birth.IsNull() ? QString()
                                        : FormatDateTime(QStringLiteral("ddmmyyyy"), birth.AsDateTime()));
    }
    DBEdit_KassenNr->setFocus();
    // A new row has no insurer number yet, so this replaces any leftover text with the prompt to
    // enter one.
    DBEdit_KassenNrChange();
    return true;
}

// --- reading a card ---

void TFORM_DLG_KVK_Edit::ReadKVKFromReader()
{
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    if (!edit.Active())
        edit.Open();
    TOstraDevCardReader* reader = TFRAME_Kundenstammdaten_OstraDevCtrl::KVKReader();
    // A missing reader is treated like a missing card, so both end in the same message.
    const TOstraDevCTAPI_CardType type = reader ? reader->Read(false) : ctNone;
    if (type == ctNone) {
        MessageDlg(
            QStringLiteral("Kartenlesgerät nicht angeschlossen...\n\roder keine Karte im KVK-Kartenleser!"),
            mtError, mbOK);
        return;
    }
    // Another kind of card ends the reading without a message and leaves the row as it is.
    if (type != ctKVK)
        return;
    // Asked before the edit set changes state, so a refused card leaves neither a pending row nor
    // a locked grid.
    if (FFRAME_Kundenstammdaten && !FFRAME_Kundenstammdaten->IsKVKGueltig())
        return;
    // An edit set without rows starts a new row instead.
    if (edit.State() != dsInsert)
        edit.Edit();
    // For a read-only row BeforeEdit aborts the Edit() above, so its fields are not overwritten.
    // The reader cannot be null here, since that case gave ctNone and returned.
    SetKVKFields(edit, reader->KVK_Data, false);
}

// --- validation and saving ---

bool TFORM_DLG_KVK_Edit::ValidateAndSaveKVK()
{
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    // Nothing pending counts as success, so callers can carry on as after a save.
    if (!editing(edit))
        return true;
    takeEditValues();
    const auto text = [&](const char* name) {
        return edit.FieldByName(QString::fromLatin1(name)).AsString();
    };

    // The gaps are collected so that one message names them all. Text made only of blanks counts
    // as missing.
    QStringList missing;
    for (const char* name : {"KK_Nummer", "Vorname", "Familienname", "VersichertenNr", "Statusergaenzung"})
        if (text(name).trimmed().isEmpty())
            missing << edit.FieldByName(QString::fromLatin1(name)).DisplayLabel();
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Ergänzen Sie nachfolgende Angaben!\n\n") + missing.join(QLatin1Char('\n')),
                   mtError, mbOK);
        return false;
    }

    const QString gueltig = text("Gueltigkeit");
    // The expiry date matters only for an active card. An archived row passes with any text, and
    // an active one may leave the date empty.
    if (edit.FieldByName(QStringLiteral("istArchiv")).AsInteger() == 0 && !gueltig.isEmpty()) {
        if (!IsWellFormedKVKGueltigkeit(gueltig)) {
            MessageDlg(QStringLiteral("Ungültiger Wert für \"Karte gültig bis\"!"), mtError, mbOK);
            return false;
        }
        // An expired card is a warning, not a refusal: Ignore continues with the next check, any
        // other answer stops the save and leaves the row pending.
        if (FFRAME_Kundenstammdaten && !FFRAME_Kundenstammdaten->GetKVKGueltigToday(gueltig) &&
            MessageDlg(QStringLiteral("Gültigkeit der KV-Karte überschritten!"), mtError, mbAbortIgnore) !=
                mrIgnore)
            return false;
    }

    TField& geburt = edit.FieldByName(QStringLiteral("Geburtsdatum"));
    const QString datum = geburt.AsString().trimmed();
    // The trimmed text is written back so that the stored value is the one checked below. This
    // happens even if the check then fails.
    geburt.SetAsString(datum);
    const TDateTime geburtsdatum = KVKGeburtsdatum(datum);
    // A null date means the text could not be read as a card date. The message quotes the trimmed
    // input.
    if (IsNullDate(geburtsdatum)) {
        MessageDlg(QLatin1Char('"') + datum +
                       QStringLiteral(
                           "\" ist ein ungültiger Wert für Geburtsdatum!\n\r\n\rDer Eingabewert für "
                           "Geburtsdatum muss KV-Karten spezifisch,\n\ralso im Format \"DDMMYYYY\" ohne "
                           "Trenn- und Leerzeichen sein!\n\r\n\rFormatbeschreibung:\n\rDD = Tag zweistellig "
                           "(mit führender 0)\n\rMM = Monat zweistellig (mit führender 0)\n\rYYYY = "
                           "Vierstellige Jahreszahl"),
                   mtError, mbOK);
        return false;
    }
    // The card's format, and no birth date after the server's day, as everywhere.
    if (const QString future = GeburtsdatumFehler(geburtsdatum); !future.isEmpty()) {
        MessageDlg(future, mtError, mbOK);
        return false;
    }

    TField& status = edit.FieldByName(QStringLiteral("Statusergaenzung"));
    // Normalised for the check, so " a1 " is tested as "A1". It stays in a local variable until it
    // passes, and a rejected code remains in the field as typed.
    const QString code = status.AsString().trimmed().toUpper();
    if (!IsValidStatusergaenzung(code)) {
        MessageDlg(QStringLiteral("Der Statusergänzungscode ist nicht gültig"), mtError, mbOK);
        return false;
    }
    // Stored as the check reads it, on new rows as on stored ones.
    if (status.AsString() != code)
        status.SetAsString(code);

    // Only the record can write the row, so without one the save counts as failed and the row
    // stays pending.
    if (!FFRAME_Kundenstammdaten)
        return false;
    return FFRAME_Kundenstammdaten->Save_KVKDaten(&edit, DBCheckBox_istArchiv->Checked());
}

void TFORM_DLG_KVK_Edit::BitBtn_SaveClick()
{
    if (!ValidateAndSaveKVK())
        return;
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    // Taken before the reload, which rebuilds the edit set and loses its position.
    const QString id = edit.Active() ? edit.FieldByName(QStringLiteral("KVK_ID")).AsString() : QString();
    // Runs the queries again, because the record wrote the row past these data sets, which still
    // hold the old copies.
    Load_KVKOfKunde(FFRAME_Kundenstammdaten);
    TClientDataSet& list = ClientDataSet_Kunde_KVK_List;
    list.Cancel();
    list.Refresh();
    // The saved row may have moved, as the active flag and the processing date decide the order,
    // so it is found by its key and not by position.
    list.Locate(QStringLiteral("KVK_ID"), id);
    // Done explicitly so that the edit set is on the saved row even if Locate did not scroll the
    // list.
    syncEditSet();
}

void TFORM_DLG_KVK_Edit::BitBtn_CloseClick()
{
    if (editing(ClientDataSet_Kunde_KVK_Edit) &&
        MessageDlg(QStringLiteral("Änderungen speichern?"), mtConfirmation, mbYes | mbNo) == mrYes) {
        // A failed check keeps the dialog open with the input intact. Answering No skips this
        // block and closes with mrCancel, without storing the changes.
        if (ValidateAndSaveKVK())
            done(mrOk);
        return;
    }
    done(mrCancel);
}

void TFORM_DLG_KVK_Edit::reject()
{
    // The base version is not called, since it would close the dialog even when the save failed;
    // BitBtn_CloseClick decides whether done() runs.
    BitBtn_CloseClick();
}

// --- keys ---

void TFORM_DLG_KVK_Edit::FormKeyDown(int Key)
{
    if (Key != Qt::Key_Escape)
        return;
    TClientDataSet& list = ClientDataSet_Kunde_KVK_List;
    TClientDataSet& edit = ClientDataSet_Kunde_KVK_Edit;
    // The list still stands on the card the user came from, because the grid was locked during the
    // edit. Its key is the way back after a new row is cancelled.
    const QString id =
        list.Active() && !list.IsEmpty() ? list.FieldByName(QStringLiteral("KVK_ID")).AsString() : QString();
    // With nothing pending, Escape closes the dialog. Otherwise the first press only cancels the
    // edit and a second one closes.
    if (!edit.Active() || edit.State() == dsBrowse) {
        done(mrCancel);
        return;
    }
    edit.Cancel();
    // AfterCancel has already unlocked the grid by now. If the key is empty or not found, the
    // first row is taken.
    if (!edit.Locate(QStringLiteral("KVK_ID"), id))
        edit.First();
    BitBtn_Close->setFocus();
}

// Catches Escape before the focused control or QDialog can act on it; returning true stops it
// there, so QDialog does not turn it into reject(). The window() test leaves Escape alone in
// widgets that belong to another window, such as a popup list.
bool TFORM_DLG_KVK_Edit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        FormKeyDown(Qt::Key_Escape);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
