// The visit history of a prescription page ("Rezeptverlauf"): the list of the prescription's
// attended visits, the entry of one visit at a time, deletion, signatures and the two bulk
// entry dialogs.
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"
#include "prescriptions/batchrun.h"
#include "prescriptions/besuchsverlauf.h"
#include "prescriptions/form_dlg_rehaverlauf_edit.h"
#include "prescriptions/form_dlg_simulverlauf.h"
#include "prescriptions/frame_rezept_default.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Names the history in the lock table. The keyboard entry takes and releases its lock under this
// one name, so both calls must go on using the same constant or the entry would stay behind.
const QString VerlaufLock = QStringLiteral("tab_besuchsverlauf");

// Decides whether signatures take part at all. Load_Rezeptverlauf selects the columns DS and
// DS_Display only while this is true, so code that reads them asks here first.
bool certificateLoaded()
{
    return FORM_HF && FORM_HF->DSigZertifikatLoaded;
}

// Refuses the visit being posted: the message, the date picker focused, a silent abort.
[[noreturn]] void refuse(const QString& Text, QWidget* Picker)
{
    // The message comes before the focus change, so the cursor ends up in the picker once the box
    // is closed. A disabled picker cannot take the focus and is passed over.
    MessageDlg(Text, mtError, mbOK);
    if (Picker && Picker->isEnabled())
        Picker->setFocus();
    // Leaves by exception, so a caller inside BeforePost never reaches the post: the visit stays
    // in edit with what the user typed.
    Abort();
}

} // namespace

// --- building ---

QWidget* TFRAME_Rezept_DEFAULT::buildRezeptverlauf()
{
    // Builds the page from top to bottom: the buttons with the counter, the entry panel and the
    // grid. The entry controls are bound to the edit dataset and the grid to the list dataset;
    // ClientDataSet_RezeptverlaufAfterScroll keeps the two on the same visit.
    GroupBox_Rezeptverlauf =
        new QGroupBox(QStringLiteral(" Rezept- / Besuchsverlauf "), OstraDevPCPanel_Rezeptverlauf);
    GroupBox_Rezeptverlauf->setObjectName(QStringLiteral("GroupBox_Rezeptverlauf"));
    auto* layout = new QVBoxLayout(GroupBox_Rezeptverlauf);

    Panel_Verlauf_Buttons = new QWidget(GroupBox_Rezeptverlauf);
    Panel_Verlauf_Buttons->setObjectName(QStringLiteral("Panel_Verlauf_Buttons"));
    auto* buttons = new QHBoxLayout(Panel_Verlauf_Buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The handlers can leave with Abort, and Qt does not support exceptions passing out of a slot,
    // so each click runs through CallGuarded. The inner lambda copies the member pointer because
    // it outlives this function's locals.
    const auto toolButton = [this, buttons](QToolButton*& button, const char* name, const QString& caption,
                                            void (TFRAME_Rezept_DEFAULT::*handler)()) {
        button = new QToolButton(Panel_Verlauf_Buttons);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this,
                [this, handler] { CallGuarded([this, handler] { (this->*handler)(); }); });
        buttons->addWidget(button);
    };
    toolButton(ToolButton_Neuer_Verlaufseintrag, "ToolButton_Neuer_Verlaufseintrag",
               QStringLiteral("Teilnahme hinzufügen"),
               &TFRAME_Rezept_DEFAULT::ToolButton_Neuer_VerlaufseintragClick);
    toolButton(ToolButton_Bestandsdaten_erfassen, "ToolButton_Bestandsdaten_erfassen",
               QStringLiteral("Teilnahmen - Click-Schnellerfassung "),
               &TFRAME_Rezept_DEFAULT::ToolButton_Bestandsdaten_erfassenClick);
    auto* separator = new QFrame(Panel_Verlauf_Buttons);
    separator->setObjectName(QStringLiteral("Separator_Verlauf_Buttons"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    Separator_Verlauf_Buttons = separator;
    buttons->addWidget(separator);
    toolButton(ToolButton_Teilnahmen_Nachtragen, "ToolButton_Teilnahmen_Nachtragen",
               QStringLiteral("Teilnahmen - Tastaturerfassung"),
               &TFRAME_Rezept_DEFAULT::ToolButton_Teilnahmen_NachtragenClick);
    buttons->addStretch(1);
    Label_Besuche = new QLabel(QStringLiteral(" Teilnahmen: 000 "), Panel_Verlauf_Buttons);
    Label_Besuche->setObjectName(QStringLiteral("Label_Besuche"));
    buttons->addWidget(Label_Besuche);
    layout->addWidget(Panel_Verlauf_Buttons);

    OstraDevChevronPanel_PV_Edit_New = new TOstraDevChevronPanel(GroupBox_Rezeptverlauf);
    OstraDevChevronPanel_PV_Edit_New->setObjectName(QStringLiteral("OstraDevChevronPanel_PV_Edit_New"));
    OstraDevChevronPanel_PV_Edit_New->SetCaption(
        QStringLiteral(" ---- Infopanel Besuchsverlaufeintrag  ----"));
    OstraDevChevronPanel_PV_Edit_New->SetExpandHeight(130);
    auto* entry = new QVBoxLayout(OstraDevChevronPanel_PV_Edit_New);
    auto* when = new QHBoxLayout;
    when->addWidget(new QLabel(QStringLiteral("Datum:"), OstraDevChevronPanel_PV_Edit_New));
    TDataSource* edit = &DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit;
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf =
        new TOstraDevDbDateTimePicker(OstraDevChevronPanel_PV_Edit_New);
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_Datum_Rezeptverlauf"));
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetFormat(QStringLiteral("dd.MM.yyyy"));
    // No data source is attached yet, so this sets the picker's display and touches no record.
    if (OstraHelper && DM)
        OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDateTime(OstraHelper->OstraDateToday());
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDataSource(edit);
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDataField(QStringLiteral("Datum"));
    when->addWidget(OstraDevDbDateTimePicker_Datum_Rezeptverlauf);
    Label_Uhrzeit = new QLabel(QStringLiteral("Uhrzeit:"), OstraDevChevronPanel_PV_Edit_New);
    Label_Uhrzeit->setObjectName(QStringLiteral("Label_Uhrzeit"));
    when->addWidget(Label_Uhrzeit);
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf =
        new TOstraDevDbDateTimePicker(OstraDevChevronPanel_PV_Edit_New);
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->setObjectName(
        QStringLiteral("OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf"));
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->SetFormat(QStringLiteral("HH:mm"));
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->SetDataSource(edit);
    // Date and time pickers share the one field "Datum": the first edits its day, the second its
    // time of day. A change of either is therefore a change of the same value.
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->SetDataField(QStringLiteral("Datum"));
    // The time is entered in minutes: a time set by the user keeps no seconds of the moment the
    // entry was opened.
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->OnChange = [](TOstraDevDbDateTimePicker* Sender) {
        TField* f = Sender->Field();
        // Merely showing a stored visit must not alter it, so the seconds are dropped only while
        // the record is being edited.
        if (!f || f->IsNull() || !Sender->DataLink().Editing())
            return;
        const TDateTime value = f->AsDateTime();
        int hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(value, hour, minute, second, msec);
        // A value of 14:35:27 is written back as 14:35:00 on the same day. The test also ends the
        // chain: if the write raises OnChange again, seconds and milliseconds are already zero and
        // nothing more is written.
        if (second != 0 || msec != 0)
            f->SetAsDateTime(DateOf(value) + EncodeTime(hour, minute, 0, 0));
    };
    when->addWidget(OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf);
    when->addStretch(1);
    entry->addLayout(when);
    DBMemo_RV_Bemerkung = new TDBMemo(OstraDevChevronPanel_PV_Edit_New);
    DBMemo_RV_Bemerkung->setObjectName(QStringLiteral("DBMemo_RV_Bemerkung"));
    DBMemo_RV_Bemerkung->SetDataSource(edit);
    DBMemo_RV_Bemerkung->SetDataField(QStringLiteral("Bemerkung"));
    DBMemo_RV_Bemerkung->setMaximumHeight(60);
    DBMemo_RV_Bemerkung->installEventFilter(this);
    entry->addWidget(DBMemo_RV_Bemerkung);
    layout->addWidget(OstraDevChevronPanel_PV_Edit_New);

    auto* grid = new TOstraDevDbGrid(GroupBox_Rezeptverlauf);
    OstraDevDbGrid_Rezept_Rezeptverlauf = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Rezept_Rezeptverlauf"));
    // The grid is for choosing a row and is read-only; a visit is changed in the entry panel above
    // it, where the checks before posting apply.
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("LFN"), QStringLiteral("Nr."), 40);
    grid->Columns().Add(QStringLiteral("Datum"), QStringLiteral("Datum"), 80);
    TOstraDevColumn* ds = grid->Columns().Add(QStringLiteral("DS_Display"), QStringLiteral("DS"), 26);
    ds->SetDrawStyle(cdsListImage);
    ds->SetImageList(VisitSignatureImages());
    // The position in this list selects the image: "-" (unsigned) gives the first, "1" (signed)
    // the second. The texts must match what the query in Load_Rezeptverlauf puts into DS_Display;
    // its empty text matches neither.
    ds->PickList = {QStringLiteral("-"), QStringLiteral("1")};
    ds->SetAlignment(Qt::AlignCenter);
    grid->Columns().Add(QStringLiteral("Bemerkung"), QStringLiteral("Bemerkung"), 200)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("WT"), QStringLiteral("Tag"), 36);
    grid->Columns().Add(QStringLiteral("KW"), QStringLiteral("KW"), 36);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* sender, const QRect& rect, int dataCol,
                                    TOstraDevColumn* column, TGridDrawState state) {
        OstraDevDbGrid_Rezept_RezeptverlaufDrawColumnCell(sender, rect, dataCol, column, state);
    };
    grid->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn* column) {
        CallGuarded([this, column] { OstraDevDbGrid_Rezept_RezeptverlaufCellDblClick(column); });
    };
    grid->installEventFilter(this);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_CDS_Rezeptverlauf);
    layout->addWidget(grid, 1);
    LoadChildren(GroupBox_Rezeptverlauf);
    // Nothing can be typed until the list stands on an open visit, when the scroll handler enables
    // the controls.
    SetVerlaufEditEnabled(false);
    return GroupBox_Rezeptverlauf;
}

// Wires two client datasets to one query through two providers. m_rezeptverlauf is the list that
// is shown and numbered; ClientDataSet_Rezeptverlauf_Edit holds the same rows for entry and
// collects the changes to write. Keeping them apart lets the list be renumbered without these
// edits showing up as visit changes.
void TFRAME_Rezept_DEFAULT::setupRezeptverlauf()
{
    ADOQuery_Rezeptverlauf = std::make_unique<TADOQuery>(DMConnection());
    ADOQuery_Rezeptverlauf->Name = QStringLiteral("ADOQuery_Rezeptverlauf");
    // The query is a union of several selects and serves for reading; visits are written through
    // WriteVisitChange instead.
    ADOQuery_Rezeptverlauf->LockType = ltReadOnly;

    DataSetProvider_Rezeptverlauf.Name = QStringLiteral("DataSetProvider_Rezeptverlauf");
    DataSetProvider_Rezeptverlauf.DataSet = ADOQuery_Rezeptverlauf.get();
    m_rezeptverlauf.SetProvider(&DataSetProvider_Rezeptverlauf);
    m_rezeptverlauf.AfterOpen = [](TDataSet& ds) {
        if (TField* f = ds.FindField(QStringLiteral("Datum")))
            f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
    };
    // Load_Rezeptverlauf moves through the list while it fills it. The flag keeps those moves from
    // opening or repositioning the edit dataset on a list that is not finished.
    m_rezeptverlauf.AfterScroll = [this](TDataSet& ds) {
        if (!m_verlaufDetached)
            ClientDataSet_RezeptverlaufAfterScroll(ds);
    };
    DataSource_CDS_Rezeptverlauf.SetDataSet(&m_rezeptverlauf);

    DataSetProvider_Rezeptverlauf_Edit.Name = QStringLiteral("DataSetProvider_Rezeptverlauf_Edit");
    DataSetProvider_Rezeptverlauf_Edit.DataSet = ADOQuery_Rezeptverlauf.get();
    DataSetProvider_Rezeptverlauf_Edit.BeforeUpdateRecord =
        [this](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind kind, bool& applied) {
            DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(delta, kind, applied);
        };
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    w.Name = QStringLiteral("ClientDataSet_Rezeptverlauf_Edit");
    w.SetProvider(&DataSetProvider_Rezeptverlauf_Edit);
    w.AfterOpen = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterOpen(ds); };
    w.BeforeInsert = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditBeforeInsert(ds); };
    w.AfterInsert = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterInsert(ds); };
    w.AfterEdit = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterEdit(ds); };
    w.BeforePost = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditBeforePost(ds); };
    w.AfterPost = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterPost(ds); };
    w.AfterCancel = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterCancel(ds); };
    w.AfterScroll = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditAfterScroll(ds); };
    w.OnNewRecord = [this](TDataSet& ds) { ClientDataSet_Rezeptverlauf_EditNewRecord(ds); };
    DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit.SetDataSet(&w);
}

// The handlers set in setupRezeptverlauf capture this frame. They are taken off before the
// datasets go down, since closing or cancelling a dataset could otherwise call into a frame that
// is already being destroyed.
void TFRAME_Rezept_DEFAULT::releaseRezeptverlauf()
{
    for (TDataSet* ds : {static_cast<TDataSet*>(&m_rezeptverlauf),
                         static_cast<TDataSet*>(&ClientDataSet_Rezeptverlauf_Edit)}) {
        ds->AfterOpen = nullptr;
        ds->BeforeInsert = nullptr;
        ds->AfterInsert = nullptr;
        ds->AfterEdit = nullptr;
        ds->BeforePost = nullptr;
        ds->AfterPost = nullptr;
        ds->AfterCancel = nullptr;
        ds->AfterScroll = nullptr;
        ds->OnNewRecord = nullptr;
    }
    DataSetProvider_Rezeptverlauf_Edit.BeforeUpdateRecord = nullptr;
}

// A type set on the frame wins over the one in the record; 0 means that neither is known. Kinds 1
// and 2 are tested by name in the methods below, so 0 falls into the same branch as the therapy
// prescriptions.
int TFRAME_Rezept_DEFAULT::rezeptKind() const
{
    if (Rezept_RezeptType)
        return Rezept_RezeptType;
    if (m_rezept->Active() && !m_rezept->IsEmpty())
        return RowNumber(*m_rezept, "RezeptArtID");
    return 0;
}

// --- derived values ---

int TFRAME_Rezept_DEFAULT::GetAnzahlGenehmigt()
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return 0;
    const int kind = rezeptKind();
    if (kind == 1 || kind == 2)
        return RowNumber(*m_rezept, "Anzahl");
    // The larger of the two counts, not their sum: VM1 = 6 and VM2 = 10 allow 10 visits.
    return std::max(RowNumber(*m_rezept, "VM1"), RowNumber(*m_rezept, "VM2"));
}

// Picks the weekly limit from the field that belongs to the kind; the therapy branch takes the
// larger of two values. Without a record the result is 0, which is a limit of no visits and not
// "unlimited".
int TFRAME_Rezept_DEFAULT::GetAnzahlProWoche()
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return 0;
    switch (rezeptKind()) {
    case 1:
        return RowNumber(*m_rezept, "EmpfAnzProWoche");
    case 2:
        return RowNumber(*m_rezept, "DurchfuehrungProWoche");
    default:
        return std::max(RowNumber(*m_rezept, "DPW1"), RowNumber(*m_rezept, "DPW2"));
    }
}

// Returns the last day closed to entry, and callers compare with "on or before". 0 stands for
// nothing billed, as it lies before any real visit day.
TDateTime TFRAME_Rezept_DEFAULT::GetAbgerechnetBis()
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return 0;
    const int kind = rezeptKind();
    if (kind == 1 || kind == 2) {
        const TDateTime bis = RowDate(*m_rezept, "AR_Bis");
        return IsNullDate(bis) ? 0 : DateOf(bis);
    }
    // Therapy prescriptions are not billed here: nothing before the issue date counts.
    const TDateTime issued = GetAusstellungsdatum();
    // The day before the issue date, because the limit is inclusive: issued on 10.03. gives
    // 09.03., so a visit on 10.03. itself is still accepted.
    return IsNullDate(issued) ? 0 : IncDay(DateOf(issued), -1);
}

// Finds the newest AR_Datum among the rows whose Stufe begins with "bereit". There are two ways of
// saying "no corrected period": 0 when the query is not run, and a null date when it finds
// nothing. Callers have to allow for both, as CheckVerlaufseintrag does.
TDateTime TFRAME_Rezept_DEFAULT::GetKorrigiertBis()
{
    if (!m_rezept->Active() || m_rezept->IsEmpty() || !IsKorrigiert() || !DM)
        return 0;
    std::unique_ptr<TADOQuery> q = DM->CreateStatusQuery();
    q->SQL.Add(QStringLiteral("SELECT MAX(AR_Datum) d FROM tab_rezepte_ar WHERE Rezept_ID=") +
               sqlfString(GetRezept_ID(), true) + QStringLiteral(" AND Standort_ID=") +
               QString::number(GetRezeptStandort_ID()) + QStringLiteral(" AND Stufe LIKE \"bereit%\""));
    q->Open();
    // MAX without GROUP BY yields one row even when no record matches, with NULL in it. The test
    // for an empty result alone would therefore not recognise that case.
    const TDateTime d = q->IsEmpty() ? NullDate : RowDate(*q, "d");
    q->Close();
    return d;
}

// --- loading ---

void TFRAME_Rezept_DEFAULT::Load_Rezeptverlauf(int Standort_ID, const QString& Rezept_ID)
{
    // An unusable key, including the placeholder id, returns before anything is closed, so the
    // list shown so far stays as it is.
    if (Standort_ID < 0 || Rezept_ID.trimmed().isEmpty() || Rezept_ID == QLatin1String("XXNoIDNoID"))
        return;
    const int kind = rezeptKind();
    const bool reha = kind == 1 || kind == 2;
    const QString t = reha ? QStringLiteral("tab_rezepte") : QStringLiteral("tab_rezepte_pt");
    // The two prescription tables spell this column differently, with and without the "s" in the
    // middle; the names must not be unified here.
    const QString entered = reha ? QStringLiteral("ErfassungDatum") : QStringLiteral("ErfassungsDatum");
    const QString id = sqlfString(Rezept_ID, true);
    const QString loc = QString::number(Standort_ID);
    const bool ds = certificateLoaded();

    TClientDataSet& list = m_rezeptverlauf;
    TADOQuery& q = *ADOQuery_Rezeptverlauf;
    // The edit dataset is closed first, which drops whatever it holds unwritten. Changes worth
    // keeping must be saved before a reload. The scroll handler at the end of this method opens it
    // again on the new query.
    ClientDataSet_Rezeptverlauf_Edit.Close();
    // From here until the list is complete, scroll events are ignored; both the normal way out and
    // the catch block must reset the flag, or browsing would stop following the list.
    m_verlaufDetached = true;
    list.Close();
    q.Close();

    // Placeholders for number, week and weekday, which SQL leaves blank and numberRezeptverlauf
    // fills in the client.
    const QStringList blank = {QStringLiteral(",\"   \" LFN"), QStringLiteral(",\"  \" KW"),
                               QStringLiteral(",\"  \" WT")};
    QStringList sql = {QStringLiteral("SELECT"), QStringLiteral("*")};
    // Turns DS into the mark of the grid. For a visit, DS "0" (no signature) gives "-1", which
    // CHAR(1) cuts to "-"; any other id, such as "57", gives "1". The fixed rows are not "RD" and
    // get an empty text. Editing the "-1" or the cast would break the comparisons with "-" and "1"
    // elsewhere.
    if (ds)
        sql << QStringLiteral(",CAST(") << QStringLiteral("(CASE Source")
            << QStringLiteral(" WHEN \"RD\" THEN ")
            << QStringLiteral(" IF(DS <> \"-1\",IF(DS = \"0\",\"-1\",\"1\"),\"\")")
            << QStringLiteral(" ELSE \"\"") << QStringLiteral("END)")
            << QStringLiteral("AS CHAR(1)) DS_Display");
    sql << QStringLiteral(" FROM (");
    // Adds one SELECT that presents a date of the prescription itself as a row of the history,
    // with Source "VD" and the made-up ids V0 and V1. A union matches columns by position, so this
    // list and the one for the real visits below must keep the same columns in the same order, DS
    // included.
    const auto fixedRow = [&](const char* verlaufId, const QString& column, const char* bemerkung) {
        sql << QStringLiteral(" \"%1\" Verlauf_ID").arg(QLatin1String(verlaufId))
            << QStringLiteral(",\"\" RKV_ID")
            << QStringLiteral(",") + t + QLatin1Char('.') + column + QStringLiteral(" Datum")
            << QStringLiteral(",\"%1\" Bemerkung").arg(QString::fromUtf8(bemerkung))
            << QStringLiteral(",0 StandortID") << QStringLiteral(",0 Leistung")
            << QStringLiteral(",\"VD\" Source") << blank;
        if (ds)
            sql << QStringLiteral(",CAST(\"-1\" AS CHAR(10)) DS");
        sql << QStringLiteral("FROM ") + t << QStringLiteral("WHERE Rezept_ID = ") + id
            << QStringLiteral("AND StandortID = ") + loc;
    };
    sql << QStringLiteral("SELECT");
    fixedRow("V0", QStringLiteral("Ausstellungsdatum"), "Ausstellungsdatum");
    sql << QStringLiteral("UNION SELECT");
    fixedRow("V1", entered, "Rezept angelegt");
    sql << QStringLiteral("UNION SELECT") << QStringLiteral(" bv.Verlauf_ID") << QStringLiteral(",bv.RKV_ID")
        << QStringLiteral(",bv.Datum") << QStringLiteral(",bv.Bemerkung") << QStringLiteral(",bv.StandortID")
        << QStringLiteral(",bv.Leistung") << QStringLiteral(",\"RD\" Source") << blank;
    // Yields the visit's id when a signature row joins to it and 0 otherwise; the outer select
    // derives the mark from this.
    if (ds)
        sql << QStringLiteral(",CAST(IF(ds.Verlauf_ID IS NULL,0,ds.Verlauf_ID) AS CHAR(10)) DS");
    sql << QStringLiteral("FROM") << QStringLiteral(" tab_besuchsverlauf bv");
    if (ds)
        sql << QStringLiteral("LEFT JOIN tab_besuchsverlauf_dsig ds ON (ds.Verlauf_ID = bv.Verlauf_ID AND "
                              "ds.Standort_ID = bv.StandortID)");
    // Leaves out visits with bit 1 or bit 128 set in Leistung (129 = 128 + 1): a value of 2 is
    // listed, 3 and 128 are not.
    sql << QStringLiteral("WHERE") << QStringLiteral("RKV_ID = ") + id << QStringLiteral(" AND")
        << QStringLiteral(" StandortID = ") + loc << QStringLiteral(" AND")
        << QStringLiteral(" (Leistung&129) = 0") << QStringLiteral(") ADOQuery_Rezeptverlauf");
    q.SQL = sql;
    q.Open();
    // "VD" sorts after "RD", so the descending order puts the two fixed rows on top and the visits
    // below them by date.
    q.SetSort(QStringLiteral("Source DESC, Datum ASC"));
    q.First();

    list.DisableControls();
    try {
        list.Open();
        list.SetSort(QStringLiteral("Source DESC, Datum ASC"));
        numberRezeptverlauf();
        list.First();
        // Returns to the remembered visit, or goes to the last row, the newest visit, when none is
        // remembered or it is gone.
        if (cursorVerlauf_ID.isEmpty() || !list.Locate(QStringLiteral("Verlauf_ID"), cursorVerlauf_ID))
            list.Last();
    } catch (...) {
        list.EnableControls();
        m_verlaufDetached = false;
        cursorVerlauf_ID.clear();
        q.Close();
        throw;
    }
    list.EnableControls();
    m_verlaufDetached = false;
    cursorVerlauf_ID.clear();
    // Only the result is closed. The SQL text stays in the query, and openVerlaufEdit relies on it
    // to fetch the same rows for the edit dataset.
    q.Close();
    // The scroll events were suppressed during loading, so the handler is called once by hand to
    // set the controls and open the edit dataset at the row reached.
    ClientDataSet_RezeptverlaufAfterScroll(list);
}

// Numbers the visits in list order and marks the billed ones. With billing up to 31.03., visits on
// 05.03., 20.03. and 04.04. become 1, 2 and 3; the first two change from "RD" to "RR", the third
// stays open. Fixed rows get no number.
void TFRAME_Rezept_DEFAULT::numberRezeptverlauf()
{
    TClientDataSet& list = m_rezeptverlauf;
    const TDateTime billed = GetAbgerechnetBis();
    int count = 0;
    for (list.First(); !list.Eof(); list.Next()) {
        if (RowText(list, "Source") != QLatin1String("RD"))
            continue;
        ++count;
        const TDateTime datum = RowDate(list, "Datum");
        list.Edit();
        list.FieldByName(QStringLiteral("LFN")).SetAsString(QString::asprintf("%d ", count));
        list.FieldByName(QStringLiteral("WT")).SetAsString(VisitDayName(datum));
        list.FieldByName(QStringLiteral("KW")).SetAsString(VisitWeekText(datum));
        // "RR" makes the visit read-only for browsing and deleting. Billed visits are the
        // earliest, and "RR" sorts between "VD" and "RD" in the descending order, so a row keeps
        // its place while the loop walks on.
        if (CompareDate(datum, billed) <= 0)
            list.FieldByName(QStringLiteral("Source")).SetAsString(QStringLiteral("RR"));
        list.Post();
    }
    // The numbering belongs to the list; nothing of it is a change to write.
    list.MergeChangeLog();
    Label_Besuche->setText(QString::asprintf("Teilnahmen: %3d", count));
}

// --- browsing ---

void TFRAME_Rezept_DEFAULT::SetVerlaufEditEnabled(bool Enabled)
{
    // With AutoEdit off, typing in a bound control cannot put the record into edit, so fixed and
    // billed rows are protected at the data source as well as by the disabled controls.
    DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit.AutoEdit = Enabled;
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->setEnabled(Enabled);
    // Enabled with the date, or Tab from "Datum" would pass it by when a signed visit or a fixed
    // row was shown before.
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->setEnabled(Enabled);
    OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->setVisible(Enabled);
    Label_Uhrzeit->setVisible(Enabled);
    DBMemo_RV_Bemerkung->setEnabled(Enabled);
}

// Locks the list and the entry buttons while a visit is being edited, so that the user can neither
// scroll away from it nor start a second one. Switched on after insert and edit, off after post
// and cancel; a refused post leaves it on.
void TFRAME_Rezept_DEFAULT::SetVerlaufEditMode(bool On)
{
    m_verlaufEditMode = On;
    OstraDevDbGrid_Rezept_Rezeptverlauf->setEnabled(!On);
    ToolButton_Neuer_Verlaufseintrag->setEnabled(!On);
    ToolButton_Bestandsdaten_erfassen->setEnabled(!On);
    ToolButton_Teilnahmen_Nachtragen->setEnabled(!On);
    OstraDevDbGrid_Rezept_Rezeptverlauf->viewport()->update();
}

// Opens the edit dataset on demand from the SQL that the last load left in the query. If the list
// has to be loaded first, that load ends in the scroll handler, which calls back here; the list is
// active by then, so the inner call does not load again.
void TFRAME_Rezept_DEFAULT::openVerlaufEdit()
{
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (w.Active())
        return;
    if (!m_rezeptverlauf.Active())
        Load_Rezeptverlauf();
    // Without a loaded list there is no SQL to run, for example when the prescription has no
    // usable id yet. Callers must therefore test Active() afterwards.
    if (!m_rezeptverlauf.Active() || ADOQuery_Rezeptverlauf->SQL.Count() == 0)
        return;
    w.Open();
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_RezeptverlaufAfterScroll(TDataSet& DataSet)
{
    if (m_verlaufDetached || !DataSet.Active())
        return;
    // "RD" is an open visit. Fixed rows ("VD") and billed visits ("RR") are shown but cannot be
    // edited.
    const bool visit = RowText(DataSet, "Source") == QLatin1String("RD");
    SetVerlaufEditEnabled(visit);
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active())
        openVerlaufEdit();
    // A record being edited is left where it is, since Locate would move off it.
    if (w.Active() && !DataSetEditing(w))
        w.Locate(QStringLiteral("Verlauf_ID"), RowText(DataSet, "Verlauf_ID"));
    // ClientDataSet_Rezeptverlauf_EditAfterCancel may have detached the picker, so it is bound
    // again on each scroll.
    OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDataSource(
        &DataSource_Rezeptverlauf_CDS__Rezeptverlauf_Edit);
    // Narrows what SetVerlaufEditEnabled has just allowed, so it must come after that call. The
    // remark of a signed visit stays editable; date and time do not.
    if (certificateLoaded()) {
        // A signed visit keeps the moment it was signed for.
        const bool unsigned_ = RowText(DataSet, "DS_Display") != QLatin1String("1");
        OstraDevDbDateTimePicker_Datum_Rezeptverlauf->setEnabled(visit && unsigned_);
        OstraDevDbDateTimePicker_Uhrzeit_Rezeptverlauf->setEnabled(visit && unsigned_);
    }
}

// --- entering a visit ---

void TFRAME_Rezept_DEFAULT::ToolButton_Neuer_VerlaufseintragClick()
{
    New_Verlaufseintrag();
}

// Append runs the handlers in turn: BeforeInsert checks the approved count and may abort,
// OnNewRecord fills the defaults, AfterInsert locks the list. After an abort nothing below it
// runs.
void TFRAME_Rezept_DEFAULT::New_Verlaufseintrag()
{
    openVerlaufEdit();
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active())
        return;
    w.Append();
    // The list may have stood on a fixed or billed row, which left the controls disabled; the new
    // visit needs them on.
    SetVerlaufEditEnabled(true);
    OstraDevChevronPanel_PV_Edit_New->Expand();
    DBMemo_RV_Bemerkung->setFocus();
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterOpen(TDataSet& DataSet)
{
    PrepareVisitFields(DataSet, "Datum");
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterScroll(TDataSet&) {}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditBeforeInsert(TDataSet&)
{
    // Funktionstraining has no fixed count; its open units are checked when the visit is posted.
    if (rezeptKind() == 2)
        return;
    // The list holds two fixed rows besides the visits, hence the 2. With 50 units approved, 51
    // rows mean 49 visits and one more is accepted; 52 rows mean 50 and it is refused. A count
    // that was never entered is 0, so even the first visit is refused.
    if (m_rezeptverlauf.RecordCount() - 2 >= GetAnzahlGenehmigt()) {
        MessageDlg(QStringLiteral("Besuchsverlauf: Die verordnete Anzahl wurden bereits erreicht oder noch "
                                  "nicht eingetragen"),
                   mtError, mbOK);
        Abort();
    }
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet)
{
    // The defaults make the row a visit of this prescription: "RD" marks it as open, and RKV_ID
    // with StandortID is what the write later reads back as the key.
    DataSet.FieldByName(QStringLiteral("Source")).SetAsString(QStringLiteral("RD"));
    DataSet.FieldByName(QStringLiteral("Datum"))
        .SetAsDateTime(OstraHelper ? OstraHelper->OstraDateTimeNow() : Now());
    DataSet.FieldByName(QStringLiteral("RKV_ID")).SetAsString(GetRezept_ID());
    DataSet.FieldByName(QStringLiteral("StandortID")).SetAsInteger(GetRezeptStandort_ID());
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterInsert(TDataSet&)
{
    SetVerlaufEditMode(true);
    SetDataChanged();
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterEdit(TDataSet& DataSet)
{
    SetVerlaufEditMode(true);
    SetDataChanged();
    // Remembered so that the reload after saving returns to this visit. A new visit sets nothing
    // here.
    cursorVerlauf_ID = RowText(DataSet, "Verlauf_ID");
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditBeforePost(TDataSet& DataSet)
{
    // A refusal leaves by exception, so the record is not posted and AfterPost does not unlock the
    // list.
    CheckVerlaufseintrag(DataSet);
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterPost(TDataSet&)
{
    SetVerlaufEditMode(false);
}

void TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditAfterCancel(TDataSet& DataSet)
{
    // Brings the edit dataset back to the row the list shows, as a cancelled insert or edit may
    // have left it elsewhere.
    TDataSet& list = m_rezeptverlauf;
    const bool found = list.Active() && !list.IsEmpty() &&
                       DataSet.Locate(QStringLiteral("Verlauf_ID"), RowText(list, "Verlauf_ID"));
    // With no matching row, the picker is detached and shows the current moment, not the date of
    // some other visit. The next scroll binds it again.
    if (!found) {
        OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDataSource(nullptr);
        OstraDevDbDateTimePicker_Datum_Rezeptverlauf->SetDateTime(
            OstraHelper ? OstraHelper->OstraDateTimeNow() : Now());
    }
    SetVerlaufEditMode(false);
}

// Checks run from the visit's own date to the prescription's periods and then to the other visits.
// The question about a future date comes last, so the user is asked only about an entry that
// passed all refusals.
void TFRAME_Rezept_DEFAULT::CheckVerlaufseintrag(TDataSet& Visit)
{
    QWidget* picker = OstraDevDbDateTimePicker_Datum_Rezeptverlauf;
    const TDateTime datum = RowDate(Visit, "Datum");
    // A value with a time but no day, such as 0.5 for noon, is not null yet has a day part of 0;
    // it is refused as well.
    if (IsNullDate(datum) || DateOf(datum) == 0)
        refuse(QStringLiteral("Besuchsverlauf: Bitte ein Datum angeben"), picker);
    const TDateTime day = DateOf(datum);
    const QString rezept = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();

    // Only a new visit needs an open unit: a visit already counted can still be redated or
    // commented on a fully used prescription.
    if (rezeptKind() == 2 && Visit.State() == dsInsert && OstraHelper) {
        TBatchrunQuorvel batch(OstraHelper->OstraDateToday(), standort, rezept);
        if (batch.CheckFunktionstrainingTnPast(day) < 1)
            refuse(QStringLiteral(
                       "Besuchsverlauf: Die verordnete Anzahl wurden bereits erreicht oder noch nicht "
                       "eingetragen"),
                   picker);
    }
    const TDateTime issued = GetAusstellungsdatum();
    if (!IsNullDate(issued) && CompareDate(issued, day) > 0)
        refuse(QStringLiteral("Besuchsverlauf: Das Datum liegt vor dem Ausstellungsdatum"), picker);
    // The limit is inclusive: a visit on the last billed day is refused, one on the day after is
    // accepted. With nothing billed the limit is 0 and real days pass.
    if (CompareDate(day, GetAbgerechnetBis()) <= 0)
        refuse(QStringLiteral("Besuchsverlauf: Das Datum ist bereits abgerechnet oder ungültig"), picker);
    const TDateTime korrigiert = GetKorrigiertBis();
    if (!IsNullDate(korrigiert) && korrigiert != 0 && CompareDate(korrigiert, day) >= 0)
        refuse(QStringLiteral("Besuchsverlauf: Datum liegt im korrigierten Zeitraum"), picker);

    // The other visits of the list, read in place so that the list keeps its position.
    const TDataSet& list = m_rezeptverlauf;
    if (list.Active()) {
        const QString self = RowText(Visit, "Verlauf_ID");
        const TField& id = list.FieldByName(QStringLiteral("Verlauf_ID"));
        const TField& source = list.FieldByName(QStringLiteral("Source"));
        const TField& date = list.FieldByName(QStringLiteral("Datum"));
        // The setting lifts the weekly limit alone; one visit per day still holds.
        const bool weekly = !GlobalDbValues().Ignore_AnzahlProWoche();
        const TVisitWeek week = VisitWeek(day);
        // Starts at 1 for the visit being checked. With two sessions a week, one other visit in
        // the same week gives 2 and passes, two others give 3 and are refused.
        int count = 1;
        for (int row = 0; row < list.RecordCount(); ++row) {
            // Only the fixed rows are skipped. Billed visits ("RR") still count for the day and
            // for the week.
            if (list.RowValue(row, source).toString() == QLatin1String("VD"))
                continue;
            // A redated visit must not collide with its own stored row. A new visit without an id
            // skips nothing.
            if (!self.isEmpty() && list.RowValue(row, id).toString() == self)
                continue;
            const TDateTime other = VariantToDateTime(list.RowValue(row, date));
            if (SameDate(other, day))
                refuse(QStringLiteral("Besuchsverlauf: Nur ein Eintrag pro Tag erlaubt"), picker);
            if (weekly && VisitWeek(other) == week)
                ++count;
        }
        // The count is at least 1, so a weekly number that was never entered (0) refuses any visit
        // while the limit is in force.
        if (const int proWoche = GetAnzahlProWoche(); weekly && count > proWoche)
            refuse(QStringLiteral("Besuchsverlauf: zu viele Besuche pro Woche\r\n\r\n") +
                       AnzahlProWocheText(rezeptKind(), proWoche, RowNumber(*m_rezept, "FormVersion")),
                   picker);
    }

    if (OstraHelper && CompareDate(day, OstraHelper->OstraDateToday()) > 0 &&
        MessageDlg(QStringLiteral("Besuchsverlauf: Das Datum liegt in der Zukunft!\r\n\r\nSoll der Eintrag "
                                  "gepeichert werden?"),
                   mtWarning, mbOKCancel) != mrOk) {
        picker->setFocus();
        Abort();
    }
}

// --- writing ---

void TFRAME_Rezept_DEFAULT::Save_RezeptVerlauf()
{
    // Saves in three steps: the open entry is posted with its checks, the collected changes are
    // written, and the list is reloaded. Post_RezeptVerlauf may abort, in which case nothing is
    // written.
    if (!ClientDataSet_Rezeptverlauf_Edit.Active())
        return;
    Post_RezeptVerlauf();
    bool written = false;
    // The write may be run again as a whole after a lock conflict, so it assigns its result afresh
    // each time. For kind 2 the follow-up update belongs to the same write and is repeated with
    // it.
    const auto write = [&] {
        written = Write_RezeptVerlauf();
        if (written && rezeptKind() == 2)
            Update_FktVerlauf(GetRezept_ID(), GetRezeptStandort_ID());
    };
    // When the write is refused, the reload discards the pending changes and shows the stored
    // state; Abort then stops the caller's save.
    if (ClientDataSet_Rezeptverlauf_Edit.ChangeCount() > 0 && !WriteUnlessFinished(write)) {
        Load_Rezeptverlauf();
        Abort();
    }
    AfterSave_RezeptVerlauf(written);
}

void TFRAME_Rezept_DEFAULT::Post_RezeptVerlauf()
{
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active() || !DataSetEditing(w))
        return;
    // Brings text still sitting in the focused control into the record, so that the check and the
    // post see it.
    w.UpdateRecord();
    if (!CheckVisitLeistung(&w, false)) {
        showVerlaufPage();
        MessageDlg(
            QStringLiteral("Es wurde keine Leistung ausgewählt, Besuch kann nicht gespeichert werden!"),
            mtError, mbOK);
        Abort();
    }
    w.Post();
}

// Passes each change to the same handler the provider uses, and returns false when there was
// nothing to write. The change log is kept: AfterSave_RezeptVerlauf merges it once the write has
// gone through, since clearing it here would leave a repeated run with nothing to write.
bool TFRAME_Rezept_DEFAULT::Write_RezeptVerlauf()
{
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active() || w.ChangeCount() == 0)
        return false;
    try {
        for (const TUpdateKind kind : {ukModify, ukInsert, ukDelete})
            w.ForEachChange(kind, [this, kind](TDataSet& delta) {
                bool applied = false;
                DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(delta, kind, applied);
            });
    } catch (...) {
        // The visit stays in the entry for correction; the save reports why it failed. A write
        // whose transaction a lock conflict ended is first run again as a whole, the list as it is.
        const TConnection* connection = DMConnection();
        if (!connection || !connection->TransactionLost()) {
            editPendingVisit();
            showVerlaufPage();
        }
        throw;
    }
    return true;
}

// Goes to the first row that still carries a change and opens it for editing, which also locks the
// list again through AfterEdit. With nothing pending, or an edit already open, it does nothing.
void TFRAME_Rezept_DEFAULT::editPendingVisit()
{
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active() || DataSetEditing(w) || w.ChangeCount() == 0)
        return;
    for (w.First(); !w.Eof(); w.Next())
        if (w.UpdateStatus() != usUnmodified)
            break;
    if (!w.Eof())
        w.Edit();
}

void TFRAME_Rezept_DEFAULT::AfterSave_RezeptVerlauf(bool Written)
{
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (!w.Active())
        return;
    // Makes the written values the new base so they no longer count as changes. This comes before
    // the reload, which closes the dataset.
    if (Written)
        w.MergeChangeLog();
    if (m_rezept->Active() && !m_rezept->IsEmpty())
        Load_Rezeptverlauf();
}

void TFRAME_Rezept_DEFAULT::DataSetProvider_Rezeptverlauf_EditBeforeUpdateRecord(TDataSet& DeltaDS,
                                                                                 TUpdateKind UpdateKind,
                                                                                 bool& Applied)
{
    // Tells the provider that the row is dealt with, so that it does not try to update the union
    // query itself.
    Applied = true;
    // Visits leave the history only through Delete_Verlaufseintrag.
    if (UpdateKind == ukDelete)
        return;
    // A delta holds a new value only for fields that changed. An edited remark leaves RKV_ID and
    // StandortID unassigned, so their old values supply the key; an inserted visit has them as new
    // values.
    const QVariant rkv = DeltaDS.FieldByName(QStringLiteral("RKV_ID")).NewValue();
    const QVariant standort = DeltaDS.FieldByName(QStringLiteral("StandortID")).NewValue();
    const QString rezept = VarIsAssigned(rkv) && !rkv.isNull()
                               ? rkv.toString()
                               : DeltaDS.FieldByName(QStringLiteral("RKV_ID")).OldValue().toString();
    const int loc = VarIsAssigned(standort) && !standort.isNull()
                        ? standort.toInt()
                        : DeltaDS.FieldByName(QStringLiteral("StandortID")).OldValue().toInt();
    // The write reports failure as text, empty on success. Turning it into an exception takes it
    // to the catch in Write_RezeptVerlauf, which reopens the visit.
    const QString failure = WriteVisitChange(DeltaDS, UpdateKind, rezept, loc, -1);
    if (!failure.isEmpty())
        throw Exception(failure);
}

void TFRAME_Rezept_DEFAULT::showVerlaufPage()
{
    // The page may have no tab, in which case indexOf gives -1; the panel is still activated
    // directly below.
    const int index = int(TabPanels.indexOf(OstraDevPCPanel_Rezeptverlauf));
    if (index >= 0 && index < TabSet_Rezept_Default->count())
        TabSet_Rezept_Default->setCurrentIndex(index);
    OstraDevPanelControl_Rezept_Default->SetActiveIndex(OstraDevPCPanel_Rezeptverlauf->PanelIndex());
}

// --- deleting ---

void TFRAME_Rezept_DEFAULT::Delete_Verlaufseintrag()
{
    TClientDataSet& list = m_rezeptverlauf;
    if (!list.Active() || list.IsEmpty())
        return;
    // The prescription can no longer be changed, so the list is reloaded to show its present state
    // and nothing is deleted.
    if (!CanChangeRezept()) {
        Load_Rezeptverlauf();
        return;
    }
    // Billed visits are "RR" by now and are refused together with the fixed rows.
    if (RowText(list, "Source") != QLatin1String("RD")) {
        MessageDlg(QStringLiteral("Eintrag kann nicht gelöscht werden"), mtInformation, mbOK);
    } else {
        const TOstraBenutzerClass* user = LoggedInUser();
        const bool right = user && (user->IstAdmin() || user->Loeschrechte.Besuchsverlauf);
        if (ConfirmDelete(0, right)) {
            const QString rezept = GetRezept_ID();
            const int standort = GetRezeptStandort_ID();
            // Key values are read before the write starts, so a repeated run deletes the same
            // visit. The visit's own location goes into the delete, the prescription's into the
            // follow-up update.
            const QString visit = RowText(list, "Verlauf_ID");
            const int visitStandort = RowNumber(list, "StandortID");
            // Finished while the question was open: the delete is refused.
            WriteUnlessFinished([&] {
                DeleteVisits(visit, visitStandort, 0, true);
                if (rezeptKind() == 2)
                    Update_FktVerlauf(rezept, standort);
            });
        }
    }
    Load_Rezeptverlauf();
}

// --- signatures ---

void TFRAME_Rezept_DEFAULT::OstraDevDbGrid_Rezept_RezeptverlaufCellDblClick(TOstraDevColumn* Column)
{
    if (!certificateLoaded() || !Column ||
        Column->FieldName().compare(QLatin1String("DS_Display"), Qt::CaseInsensitive))
        return;
    TClientDataSet& list = m_rezeptverlauf;
    if (!list.Active() || list.IsEmpty())
        return;
    // "1" shows the stored signature, "-" records one, and the empty mark of a fixed row does
    // nothing. Billed visits keep their mark, as it was derived in SQL before they were renumbered
    // to "RR".
    const QString mark = RowText(list, "DS_Display");
    if (mark == QLatin1String("1")) {
        DeviceServices().ShowSignatureFromBV(RowText(list, "DS"), RowNumber(list, "StandortID"),
                                             RowText(*m_rezept, "Kunde"));
    } else if (mark == QLatin1String("-")) {
        Edit_VerlaufSignatur();
    }
}

void TFRAME_Rezept_DEFAULT::Edit_VerlaufSignatur()
{
    TClientDataSet& list = m_rezeptverlauf;
    if (!list.Active() || list.IsEmpty() || !FORM_HF)
        return;
    const QString name = ParentFrameKunde
                             ? NameText({ParentFrameKunde->KundeName_2(), ParentFrameKunde->KundeName_1()})
                             : QString();
    // Lets the reload return to this visit. The signature call identifies it by prescription,
    // location and date, not by this id.
    cursorVerlauf_ID = RowText(list, "Verlauf_ID");
    DeviceServices().EditDSigByTeilnahme(*FORM_HF, RowText(list, "RKV_ID"), RowNumber(list, "StandortID"),
                                         RowDate(list, "Datum"), name);
    Load_Rezeptverlauf();
}

// --- the two bulk entries ---

void TFRAME_Rezept_DEFAULT::ToolButton_Bestandsdaten_erfassenClick()
{
    Teilnahmen_Schnellerfassung();
}

void TFRAME_Rezept_DEFAULT::ToolButton_Teilnahmen_NachtragenClick()
{
    Teilnahmen_Tastaturerfassung();
}

// Returns the kind when bulk entry is possible and 0 when the caller must stop: silently without a
// record, with a message for the therapy kinds.
int TFRAME_Rezept_DEFAULT::bulkEntryKind()
{
    if (!m_rezept->Active() || m_rezept->IsEmpty())
        return 0;
    const int kind = rezeptKind();
    if (kind == 1 || kind == 2)
        return kind;
    MessageDlg(QStringLiteral("Die gewählte Aktion ist für den aktuellen Rezepttyp nicht verfügbar."),
               mtInformation, mbOK);
    return 0;
}

void TFRAME_Rezept_DEFAULT::Teilnahmen_Schnellerfassung()
{
    const int kind = bulkEntryKind();
    if (!kind || !CanChangeRezept())
        return;
    TADOQuery& q = *m_rezept;
    // A field the query does not have counts as empty.
    const auto isNull = [&q](const char* field) {
        const TField* f = q.FindField(QString::fromLatin1(field));
        return !f || f->IsNull();
    };
    const bool noAnzahl = RowNumber(q, "Anzahl") == 0;
    QStringList missing;
    if (isNull("GueltigAb"))
        missing << QStringLiteral("gültig vom");
    if (isNull("GueltigBis"))
        missing << QStringLiteral("gültig längstens bis");
    if (isNull("Genehmigungsdatum"))
        missing << QStringLiteral("Genehmigungsdatum");
    // Count and weekly number are required for kind 1 only; for kind 2 the three dates are enough.
    if (kind == 1 && noAnzahl)
        missing << QStringLiteral("Anzahl der genehmigten Übungseinheiten");
    if (kind == 1 && RowNumber(q, "EmpfAnzProWoche") == 0)
        missing << AnzahlProWocheFeld(1, RowNumber(q, "FormVersion"));
    if (!missing.isEmpty()) {
        // The two prepends put the heading first and an empty line between it and the list.
        missing.prepend(QString());
        missing.prepend(QStringLiteral("Prüfen bzw. ergänzen Sie folgende Angaben:"));
        // Switches to the approval page when one of its values is absent. If only the weekly
        // number is, the user stays on the current page.
        if (isNull("GueltigAb") || isNull("GueltigBis") || isNull("Genehmigungsdatum") || noAnzahl) {
            for (int i = 0; i < TabSet_Rezept_Default->count(); ++i)
                if (TabSet_Rezept_Default->tabText(i) == QLatin1String("Kostenübernahme"))
                    TabSet_Rezept_Default->setCurrentIndex(i);
            if (auto* group = findChild<QWidget*>(QStringLiteral("GroupBox_Genehmigungszeitraum")))
                ShowAndFocusControl(group, this);
        }
        // Lets the page change and the focus take effect before the modal message covers the
        // window.
        ProcessPendingMessages();
        MessageDlg(missing.join(QStringLiteral("\r\n")), mtError, mbOK);
        Abort();
    }
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    {
        // The block ends the dialog's life before the list is reloaded. Its writes go through
        // WriteUnlessFinished, like those of the page itself.
        TFORM_DLG_SIMULVERLAUF dialog(this);
        dialog.FWrite = [this](const std::function<void()>& write) { return WriteUnlessFinished(write); };
        if (dialog.Load_Rezeptdaten(QString::number(standort), id))
            dialog.exec();
    }
    Load_Rezeptverlauf();
    if (kind == 2)
        Update_FktVerlauf(id, standort);
}

void TFRAME_Rezept_DEFAULT::Teilnahmen_Tastaturerfassung()
{
    const int kind = bulkEntryKind();
    if (!kind || !OstraHelper || !CanChangeRezept())
        return;
    const QString id = GetRezept_ID();
    const int standort = GetRezeptStandort_ID();
    const int user = LoggedInUserID();
    // Holds a lock on this prescription's history for as long as the dialog is open; if it cannot
    // be had, the entry does not start.
    if (!OstraHelper->OstraInsertSperrtabellenEintrag(VerlaufLock, id, user, standort, true))
        return;
    // Releases the lock on every way out of the method, including the Abort that
    // Save_RezeptVerlauf can raise. It keeps its own copies of the key, so it does not depend on
    // the current record.
    struct Unlock
    {
        QString id;
        int user;
        int standort;
        ~Unlock()
        {
            if (OstraHelper)
                OstraHelper->OstraDeleteSperrtabellenEintrag(VerlaufLock, id, user, standort, false);
        }
    } unlock{id, user, standort};
    // Pending edits are stored before the dialog opens, so that it starts from the saved visits
    // and not beside an unsaved one.
    Save_RezeptVerlauf();
    const bool changed = EditRehaVerlauf(
        id, standort, GetAnzahlGenehmigt(), GetAbgerechnetBis(), GetKorrigiertBis(), GetAnzahlProWoche(),
        !GlobalDbValues().Ignore_AnzahlProWoche(), GetAusstellungsdatum(), true, true,
        [this](const std::function<void()>& write) { return WriteUnlessFinished(write); });
    if (changed) {
        Load_Rezeptverlauf();
        if (kind == 2)
            Update_FktVerlauf(id, standort);
    }
}

// --- painting and keys ---

void TFRAME_Rezept_DEFAULT::OstraDevDbGrid_Rezept_RezeptverlaufDrawColumnCell(TOstraDevDbGrid* Sender,
                                                                              const QRect& Rect, int DataCol,
                                                                              TOstraDevColumn* Column,
                                                                              TGridDrawState State)
{
    // Asks the grid for the value of the row being painted, as the list's current record is
    // usually a different one.
    const QString source = Sender->DrawFieldValue(QStringLiteral("Source")).toString();
    if (source == QLatin1String("VD"))
        Sender->Canvas().FontColor = clNavy;
    else
        PaintVisitRow(Sender->Canvas(), VariantToDateTime(Sender->DrawFieldValue(QStringLiteral("Datum"))),
                      source == QLatin1String("RR"));
    // Comes last because the default drawing uses the colours set on the canvas above.
    Sender->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// Returns true when the key has been used up and must not reach the control, false to let it
// through.
bool TFRAME_Rezept_DEFAULT::verlaufKeyPress(QObject* Watched, QKeyEvent* Key)
{
    if (Watched == OstraDevDbGrid_Rezept_Rezeptverlauf && Key->key() == Qt::Key_Delete &&
        Key->modifiers().testFlag(Qt::ControlModifier)) {
        CallGuarded([this] { Delete_Verlaufseintrag(); });
        return true;
    }
    if (Watched != DBMemo_RV_Bemerkung)
        return false;
    TClientDataSet& w = ClientDataSet_Rezeptverlauf_Edit;
    if (Key->key() == Qt::Key_Escape) {
        CallGuarded([this, &w] {
            // Cancelling unlocks the grid through the AfterCancel handler. The focus can move
            // there only afterwards, since a disabled grid would not take it.
            w.Cancel();
            OstraDevDbGrid_Rezept_Rezeptverlauf->setFocus();
        });
        return true;
    }
    const QString typed = Key->text();
    // Applies to printable characters, so Tab or Backspace starts nothing. On success the key
    // passes on and becomes the first letter of the remark; if the new visit is refused, it is
    // swallowed.
    if (!w.Active() && !typed.isEmpty() && typed.at(0).isPrint()) {
        // Typing a remark with no visit selected starts a new one.
        if (!CallGuarded([this] { New_Verlaufseintrag(); }))
            return true;
    }
    return false;
}
