/*
 * Runs the day list of the front desk: the visits of one location and day, with check-out, room
 * and locker choice, signatures, customer details and a course panel. SetzeTag picks the day, and
 * LoadTagesListe copies the query into a client data set that the grid edits. A posted row goes
 * through AfterPost, the provider and saveCurrentRow to the database. Automatic reloads that
 * arrive during an edit or a search are noted in FRefreshPending and made up for later. Moving to
 * another row refreshes the detail panel through RefreshSubdataFilterAndDisplays, which stands
 * still while a load is running.
 */
#include "checkin/tagesliste/frame_tagesliste.h"

#include "checkin/courses/form_dlg_kuzu.h"
#include "checkin/courses/form_dlg_kuzu_leistung.h"
#include "checkin/tagesliste/form_besuchshistorie.h"
#include "checkin/tagesliste/form_dlg_folgekurscheckin.h"
#include "checkin/tagesliste/tageslistesql.h"
#include "checkin/tageslistehook.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/ostradevdatetimeedit.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "prescriptions/besuchsverlauf.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString CRLF = QStringLiteral("\r\n");
constexpr TColor GreyText = 8421504;
// Marks a drag that began in this list; the course grid turns down drags that do not carry this
// format.
const char* DragMime = "application/x-tagesliste-row";

// A column the data set does not have reads as empty text, the same as an empty value.
QString fieldText(const TDataSet& ds, const char* name)
{
    const TField* f = ds.FindField(QString::fromLatin1(name));
    return f ? f->AsString() : QString();
}

// A time of day of a field (TIME columns arrive as times, calculated ones as day fractions).
TDateTime timeOfField(const TField& f)
{
    if (f.IsNull())
        return NullDate;
    const QVariant v = f.Value();
    if (v.typeId() == QMetaType::QTime)
        return FromQTime(v.toTime());
    // Text is accepted in the form HH:mm:ss alone; anything else counts as no time.
    if (v.typeId() == QMetaType::QString) {
        const QTime t = QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss"));
        return t.isValid() ? FromQTime(t) : NullDate;
    }
    return TimeOf(f.AsDateTime());
}

// Half a second is the threshold, so a stored 00:00:00 counts as not set, while 00:00:01 does
// count (about 0.0000116 of a day against 0.0000058). On Ende this test tells a checked-out
// customer from a present one.
bool timeIsSet(const TField& f)
{
    const TDateTime t = timeOfField(f);
    return !IsNullDate(t) && t > 1.0 / 86400.0 / 2;
}

// Changes the displayed text alone. The field keeps its value, so sorting by Beginn and the tests
// on Ende still work with the full time.
void showHHMM(TField& f)
{
    f.OnGetText = [](TField& field, QString& text, bool) {
        const TDateTime t = timeOfField(field);
        text = IsNullDate(t) ? QString() : FormatDateTime(QStringLiteral("hh:nn"), t);
    };
}

QString tagText(TDateTime Tag)
{
    return FormatDateTime(QStringLiteral("dddd,"), Tag) + QStringLiteral(" den ") +
           FormatDateTime(QStringLiteral("dd.mm.yyyy"), Tag);
}

TOstraDevDbGrid* newGrid(QWidget* parent, const char* name, TDataSource* source,
                         TOstraDevDbGrid* grid = nullptr)
{
    // Grids start read-only, with the global look when DM exists. The day list is opened for
    // editing afterwards in buildUi.
    if (!grid)
        grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetDataSource(source);
    grid->SetReadOnly(true);
    if (DM)
        grid->SetDesigner(&DM->OstraDevDbGridDesigner_Global);
    return grid;
}

} // namespace

TFRAME_TAGESLISTE::TFRAME_TAGESLISTE(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    SetFrameTitle(QStringLiteral("Tagesliste"));
    TConnection* conn = DMConnection();
    // The queries get their connection first. Then the data sets are wired, because buildUi binds
    // the grids to the data sources, and fitColumnWidths comes last since it needs the finished
    // columns.
    for (TADOQuery* q :
         {&ADOQuery_Tagesliste, &ADOQuery_Schraenke, &ADOQuery_Umkleiden, &ADOQuery_Dienstleister,
          &ADOQueryKD, &ADOQuery_Bemerkungen, &ADOQuery_Kontakte, &ADOQuery_Leistungen}) {
        q->SetConnection(conn);
        q->LockType = ltReadOnly;
    }
    ADOQuery_Tagesliste.Name = QStringLiteral("ADOQuery_Tagesliste");
    setupDataSets();
    buildUi();
    fitColumnWidths();
}

TFRAME_TAGESLISTE::~TFRAME_TAGESLISTE()
{
    // The data sets are members and are destroyed before the base class deletes the child widgets,
    // so the controls must let go of them here.
    DetachDataControls(this);
}

int TFRAME_TAGESLISTE::standort() const
{
    // Without the helper object the location is 0.
    return OstraHelper ? OstraHelper->ActiveStandortID() : 0;
}

TDateTime TFRAME_TAGESLISTE::serverNow() const
{
    // Which day counts as today and the time written by ToggleAusgecheckt follow the server's
    // clock. If it cannot be asked, the workstation's own clock steps in, so the list still opens.
    try {
        if (OstraHelper)
            return OstraHelper->OstraDateTimeNow();
    } catch (const Exception&) {
    }
    return Now();
}

QString TFRAME_TAGESLISTE::rowText(const char* Field) const
{
    // Empty text stands for both no current row and an empty column, so callers can test the
    // result without first asking for the state of the data set.
    if (!ClientDataSet_Tagesliste.Active() || ClientDataSet_Tagesliste.IsEmpty())
        return QString();
    return fieldText(ClientDataSet_Tagesliste, Field);
}

bool TFRAME_TAGESLISTE::rowIsCheckedOut() const
{
    return rowText("Ausgecheckt") == QLatin1String("1");
}

int TFRAME_TAGESLISTE::showModal(QDialog& Dialog)
{
    // A set ShowModalDialog takes the place of exec() and supplies the dialog's result itself.
    return ShowModalDialog ? ShowModalDialog(Dialog) : Dialog.exec();
}

void TFRAME_TAGESLISTE::setupDataSets()
{
    DataSetProvider_Tagesliste.Name = QStringLiteral("DataSetProvider_Tagesliste");
    DataSetProvider_Tagesliste.DataSet = &ADOQuery_Tagesliste;
    // saveCurrentRow writes a changed row with its own statement. Setting applied tells the
    // provider that the work is done, so it does not try to write through the read-only query. An
    // exception from saveCurrentRow leaves applied unset.
    DataSetProvider_Tagesliste.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                           TUpdateKind kind, bool& applied) {
        if (kind == ukModify)
            saveCurrentRow(delta);
        applied = true;
    };
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    cds.SetProvider(&DataSetProvider_Tagesliste);
    cds.AddCalcField(QStringLiteral("Ausgecheckt"), ftString, 1);
    cds.AddCalcField(QStringLiteral("Standort_ID"), ftInteger);
    cds.AddCalcField(QStringLiteral("BereichAnz"), ftString, 255);
    cds.AddCalcField(QStringLiteral("DS_Display"), ftString, 1);
    cds.AddCalcField(QStringLiteral("MinRest"), ftInteger);
    cds.AddCalcField(QStringLiteral("Anrede"), ftString, 30);
    // The grid offers the rooms of the lookup (filtered by the row's salutation when the editor
    // shows) and a choice writes the room's id.
    cds.AddLookupField(QStringLiteral("Umkleideraum"), ftString, 255, QStringLiteral("Umkleide_ID"),
                       &ADOQuery_Umkleiden, QStringLiteral("Umkleide_ID"), QStringLiteral("Bezeichnung"));
    // Derives what the grid shows from the stored columns. BereichAnzeige supplies two results at
    // once: the text and MinRest, by which TageslisteDrawColumnCell colours the row. Ausgecheckt
    // follows from Ende, so a change of the end also moves the check box.
    cds.OnCalcFields = [this](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Ausgecheckt"))
            .SetAsString(timeIsSet(ds.FieldByName(QStringLiteral("Ende"))) ? QStringLiteral("1")
                                                                           : QStringLiteral("0"));
        ds.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort());
        const TField& vo = ds.FieldByName(QStringLiteral("VOgueltigBis"));
        const TBereichAnzeige anz = BereichAnzeige(ds.FieldByName(QStringLiteral("Bereich")).AsString(),
                                                   vo.IsNull() ? NullDate : vo.AsDateTime(), FModelle);
        ds.FieldByName(QStringLiteral("BereichAnz")).SetAsString(anz.Text);
        ds.FieldByName(QStringLiteral("MinRest")).SetAsInteger(anz.MinRest);
        const QString dsMark = ds.FieldByName(QStringLiteral("DS")).AsString();
        // A DS of -1 stands for a signature still to be given and becomes "1"; another value
        // belongs to an existing one and becomes "0". An empty DS leaves the cell empty.
        // SignaturKlick goes by the same distinction.
        ds.FieldByName(QStringLiteral("DS_Display"))
            .SetAsString(dsMark.isEmpty()
                             ? QString()
                             : (dsMark == QLatin1String("-1") ? QStringLiteral("1") : QStringLiteral("0")));
        const TField& anrede = ds.FieldByName(QStringLiteral("Anrede_ID"));
        ds.FieldByName(QStringLiteral("Anrede"))
            .SetAsString(anrede.IsNull() ? QString()
                                         : TDM_GlobalLookup::GetAnredeByID(anrede.AsInteger(),
                                                                           TDM_GlobalLookup::aaKunde));
        // The name comes from all rooms of the location: the salutation filter of the choice
        // must not blank the rooms of other rows.
        const QString raum = ds.FieldByName(QStringLiteral("Umkleide_ID")).AsString();
        // A room missing from the names, for example a locked one that LoadStammdaten leaves out,
        // is shown by its id.
        ds.FieldByName(QStringLiteral("Umkleideraum")).SetAsString(m_raumNamen.value(raum, raum));
    };
    // Rows of the list come from visits, so an attempt to insert one is aborted or cancelled by
    // these two handlers. LoadTagesListe takes both off while it appends new visits.
    cds.OnNewRecord = [](TDataSet& ds) { ds.Cancel(); };
    cds.BeforeInsert = [](TDataSet&) { Abort(); };
    // From here until EditEnded automatic reloads wait, because they could replace the row the
    // user is working on.
    cds.BeforeEdit = [this](TDataSet&) { FDoNotRefreshAutomatic = true; };
    // Raises phys by one with a post; a text that is no number counts as 0, so the first post
    // gives 1. Rows appended by LoadTagesListe bypass this handler and keep the value they were
    // read with.
    cds.BeforePost = [](TDataSet& ds) {
        TField& phys = ds.FieldByName(QStringLiteral("phys"));
        phys.SetAsString(QString::number(phys.AsString().toInt() + 1));
    };
    cds.AfterPost = [this](TDataSet&) {
        // A row that was not written goes back to what is stored, and the user is told why.
        int failed = 0;
        TConnection* conn = DMConnection();
        // Both failure paths call CancelUpdates, so that the row shows the stored values again,
        // and EditEnded, so that a waiting reload is not held back for good.
        if (!InteractiveSave(conn, TageslisteGesperrtText(),
                             [&] { failed = ClientDataSet_Tagesliste.ApplyUpdates(-1); })) {
            ClientDataSet_Tagesliste.CancelUpdates();
            EditEnded();
            return;
        }
        if (failed > 0) {
            // The messages are collected before CancelUpdates discards the changes they belong to.
            const QString fehler = ClientDataSet_Tagesliste.ApplyErrors().join(CRLF);
            ClientDataSet_Tagesliste.CancelUpdates();
            EditEnded();
            MessageDlg(QStringLiteral("Die Änderung wurde nicht gespeichert.") + CRLF + CRLF + fehler,
                       mtWarning, mbOK);
            return;
        }
        EditEnded();
    };
    cds.AfterCancel = [this](TDataSet&) { EditEnded(); };
    // A load moves the cursor many times; the details are refreshed once at its end instead.
    cds.AfterScroll = [this](TDataSet&) {
        hasScrolled = true;
        if (!FOnLoadTagesListe)
            RefreshSubdataFilterAndDisplays(rdcAfterScroll);
    };
    DataSource_Tagesliste.SetDataSet(&cds);
    // Another room takes the locker, which belongs to the old room, away. Loads append rows with
    // the controls disabled and do not come here.
    DataSource_Tagesliste.OnDataChange = [this](TDataSource&, TField* field) {
        // Clear() below can raise this event again, that time for Schrank_ID, and the test on the
        // field name ends the second call. The state test confines the handler to a row being
        // edited.
        if (!field || field->FieldName() != QLatin1String("Umkleide_ID") ||
            ClientDataSet_Tagesliste.State() != dsEdit)
            return;
        FUmkleideIDChanged = true;
        ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Schrank_ID")).Clear();
    };

    // LoadKurstermine fills these columns by position through AppendRecord, so a new or moved
    // column has to be changed in both places.
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Serien_ID"), ftString, 10);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("RowCnt"), ftInteger);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Beginn"), ftDateTime);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Color"), ftInteger);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Bold"), ftInteger);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Alignment"), ftInteger);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("txt"), ftString, 255);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Titel"), ftString, 255);
    ClientDataSet_Kurse.FieldDefs().Add(QStringLiteral("Zeit"), ftString, 255);
    DataSource_Kurse.SetDataSet(&ClientDataSet_Kurse);
    DataSource_Bemerkungen.SetDataSet(&ADOQuery_Bemerkungen);
    DataSource_Kontakte.SetDataSet(&ADOQuery_Kontakte);
    DataSource_Leistungen.SetDataSet(&ADOQuery_Leistungen);
    ADOQuery_Leistungen.AddCalcField(QStringLiteral("Durchfuehrung"), ftString, 100);
    ADOQuery_Leistungen.OnCalcFields = [](TDataSet& ds) {
        // The order of the tests matters: first the flat rate, which needs no count, then visits
        // left in the period, then a used-up quota, and last no quota at all. With DPZ 3 and
        // Zaehler 1 the text is "noch 2" plus the wording of the interval, unless RestTotal is 0
        // and the units are used up altogether.
        const QString art = ds.FieldByName(QStringLiteral("DPZ_Art")).AsString();
        const QString wort = ds.FieldByName(QStringLiteral("Uebrig")).AsString();
        const int q = ds.FieldByName(QStringLiteral("DPZ")).AsInteger();
        const int u = ds.FieldByName(QStringLiteral("Zaehler")).AsInteger();
        const int rest = ds.FieldByName(QStringLiteral("RestTotal")).AsInteger();
        QString text;
        if (art == QLatin1String("Flatrate"))
            text = QStringLiteral("Flatrate");
        else if (q - u > 0)
            text = rest != 0 ? QStringLiteral("noch ") + QString::number(q - u) + wort
                             : QStringLiteral("alle Einheiten aufgebraucht");
        else if (q != 0)
            text = art != QLatin1String("Einheiten") ? QStringLiteral("keine weiteren Teilnahmen ") + wort
                                                     : QStringLiteral("alle Einheiten aufgebraucht");
        else
            text = art != QLatin1String("Woche") ? QStringLiteral("keine Durchführung je Zeitraum angegeben")
                                                 : QStringLiteral("keine Durchführung pro Woche angegeben");
        ds.FieldByName(QStringLiteral("Durchfuehrung")).SetAsString(text);
    };
}

void TFRAME_TAGESLISTE::buildUi()
{
    // Handlers and event filters connected here can already be called while later widgets do not
    // exist yet. For this reason eventFilter first checks for both grids, and the detail tabs are
    // connected after their pages were added.
    auto* root = FrameLayout();
    auto* top = new QHBoxLayout;
    Label_Seite = new QLabel(QStringLiteral("Tagesliste"), this);
    Label_Seite->setObjectName(QStringLiteral("Label_Seite"));
    top->addWidget(Label_Seite, 1);
    TabBar_Seiten = new QTabBar(this);
    TabBar_Seiten->setObjectName(QStringLiteral("TabBar_Seiten"));
    TabBar_Seiten->addTab(QStringLiteral("Teilnehmer"));
    TabBar_Seiten->addTab(QStringLiteral("Kassenbuch"));
    TabBar_Seiten->addTab(QStringLiteral("Statistik"));
    // The other two pages send the user back to the first; the blocker keeps that step from
    // raising currentChanged again.
    connect(TabBar_Seiten, &QTabBar::currentChanged, this, [this](int index) {
        if (index == 0)
            return;
        MessageDlg(QStringLiteral("Funktion vorübergehend deaktiviert!"), mtInformation, mbOK);
        const QSignalBlocker block(TabBar_Seiten);
        TabBar_Seiten->setCurrentIndex(0);
    });
    top->addWidget(TabBar_Seiten);
    root->addLayout(top);

    auto* bar = new QHBoxLayout;
    Button_TagZurueck = new QPushButton(QStringLiteral("<< Tag zurück"), this);
    Button_TagZurueck->setObjectName(QStringLiteral("Button_TagZurueck"));
    DateTimePicker_Tag = new TOstraDevDateTimeEdit(this);
    DateTimePicker_Tag->setObjectName(QStringLiteral("DateTimePicker_Tag"));
    DateTimePicker_Tag->setCalendarPopup(true);
    Button_TagVor = new QPushButton(QStringLiteral("Tag vor >>"), this);
    Button_TagVor->setObjectName(QStringLiteral("Button_TagVor"));
    connect(Button_TagZurueck, &QPushButton::clicked, this,
            [this] { SetzeTag(IncDay(FDateTagesListe, -1)); });
    connect(Button_TagVor, &QPushButton::clicked, this, [this] { SetzeTag(IncDay(FDateTagesListe, 1)); });
    // editingFinished also comes when the field merely loses the focus, so an unchanged day must
    // not trigger a full reload.
    const auto applyPicker = [this] {
        const TDateTime d = FromQDate(DateTimePicker_Tag->date());
        if (!SameDate(d, FDateTagesListe))
            SetzeTag(d);
    };
    connect(DateTimePicker_Tag, &QDateTimeEdit::editingFinished, this, applyPicker);
    // A day picked in the calendar applies when the calendar closes.
    if (QCalendarWidget* calendar = DateTimePicker_Tag->calendarWidget())
        connect(calendar, &QCalendarWidget::clicked, this, applyPicker);
    bar->addWidget(Button_TagZurueck);
    bar->addWidget(DateTimePicker_Tag);
    bar->addWidget(Button_TagVor);
    auto* such = new QLabel(QStringLiteral("Kunde in Tagesliste suchen:"), this);
    such->setObjectName(QStringLiteral("Label_Suche"));
    bar->addWidget(such);
    Edit_Suche = new QLineEdit(this);
    Edit_Suche->setObjectName(QStringLiteral("Edit_Suche"));
    connect(Edit_Suche, &QLineEdit::textChanged, this, [this](const QString& t) { SearchChanged(t); });
    bar->addWidget(Edit_Suche);
    Edit_Suche->setMaximumWidth(220);
    Label_Anzahl = new QLabel(this);
    Label_Anzahl->setObjectName(QStringLiteral("Label_Anzahl"));
    // Reserves the width of the longer text that a search shows, so the label has room for it from
    // the start.
    Label_Anzahl->setMinimumWidth(
        Label_Anzahl->fontMetrics().horizontalAdvance(QStringLiteral("999 von 999 Datensätze angezeigt")));
    bar->addWidget(Label_Anzahl, 1);
    root->addLayout(bar);

    auto* filter = new QHBoxLayout;
    CheckBox_Dienstleister = new QCheckBox(QStringLiteral("Nur Kunden und Kurse des Dienstleisters"), this);
    CheckBox_Dienstleister->setObjectName(QStringLiteral("CheckBox_Dienstleister"));
    filter->addWidget(CheckBox_Dienstleister);
    ComboBox_Dienstleister = new QComboBox(this);
    ComboBox_Dienstleister->setObjectName(QStringLiteral("ComboBox_Dienstleister"));
    ComboBox_Dienstleister->setEnabled(false);
    ComboBox_Dienstleister->setMinimumContentsLength(20);
    // Switching the filter on or off reloads the list either way. The chosen provider survives the
    // refilling of the box, because DienstleisterListeLaden looks it up again.
    connect(CheckBox_Dienstleister, &QCheckBox::toggled, this, [this](bool on) {
        ComboBox_Dienstleister->setEnabled(on);
        DienstleisterFilterChanged();
    });
    // activated reports a choice made by the user, so refilling the box in DienstleisterListeLaden
    // does not start a reload.
    connect(ComboBox_Dienstleister, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { DienstleisterFilterChanged(); });
    filter->addWidget(ComboBox_Dienstleister, 1);
    Button_Kurse = new QPushButton(QStringLiteral("Kurse einblenden"), this);
    Button_Kurse->setObjectName(QStringLiteral("Button_Kurse"));
    connect(Button_Kurse, &QPushButton::clicked, this, [this] { SetKursPanelOpen(!m_kursPanelOpen); });
    filter->addWidget(Button_Kurse);
    root->addLayout(filter);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("Splitter_Tagesliste"));
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto* grid = newGrid(left, "OstraDevDbGrid_Tagesliste", &DataSource_Tagesliste);
    OstraDevDbGrid_Tagesliste = grid;
    // The front desk works in the list: it fits its frame, the customer, the services, the room
    // and the locker giving way and showing a cut value whole as the cell's hint.
    grid->SetFitColumnsToWidth(true);
    // newGrid made the grid read-only. Editing is opened for the list as a whole, the data columns
    // other than room and locker are closed one by one, and prepareEditor has the last word for
    // the current row.
    grid->SetReadOnly(false);
    grid->SetOptions(grid->Options() | dgEditing);
    // The number column has no field; fitColumnWidths finds it under the empty name.
    TOstraDevColumn* nr = grid->Columns().Add(QString(), QStringLiteral("Nr."), 32);
    nr->SetDrawStyle(cdsIndex);
    nr->IndexFormat = QStringLiteral("%2.2d");
    grid->Columns().Add(QStringLiteral("Beginn"), QStringLiteral("Beginn"), 50)->SetReadOnly(true);
    TOstraDevColumn* ds = grid->Columns().Add(QStringLiteral("DS_Display"), QStringLiteral("DS"), 26);
    ds->SetDrawStyle(cdsListImage);
    ds->SetImageList(VisitSignatureImages());
    ds->PickList = {QStringLiteral("1"), QStringLiteral("0")};
    ds->Description = QStringLiteral("Digitale Signatur");
    ds->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Anrede"), QStringLiteral("Anrede"), 50)->SetReadOnly(true);
    TOstraDevColumn* kunde = grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 180);
    kunde->SetAutoWidth(true);
    kunde->SetTextEllipsis(true);
    kunde->SetReadOnly(true);
    TOstraDevColumn* bereich =
        grid->Columns().Add(QStringLiteral("BereichAnz"), QStringLiteral("Bereich"), 220);
    bereich->Description = QStringLiteral("Leistungen die der Kunde in Anspruch genommen hat");
    bereich->SetTextEllipsis(true);
    bereich->SetReadOnly(true);
    // The room and the locker give way like the customer: a room of a long name would push the
    // columns after it out of the frame.
    grid->Columns().Add(QStringLiteral("Umkleideraum"), QStringLiteral("Umkleideraum"), 100)->SetTextEllipsis(true);
    grid->Columns().Add(QStringLiteral("Schrank_ID"), QStringLiteral("Schrank"), 60)->SetTextEllipsis(true);
    TOstraDevColumn* aus = grid->Columns().Add(QStringLiteral("Ausgecheckt"), QStringLiteral("AUS"), 36);
    aus->SetDrawStyle(cdsCheckBox);
    aus->SetValueChecked(QStringLiteral("1"));
    aus->SetValueUnchecked(QStringLiteral("0"));
    // Read-only for the editor: the box is toggled in OnCellsClick, where ToggleAusgecheckt writes
    // or clears the end time behind it.
    aus->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Ende"), QStringLiteral("Ende"), 50)->SetReadOnly(true);
    grid->ExportOptions().ExportFileFormats = efCSV | efHTML;
    grid->SetTopLeftMenuEnabled(true);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid* s, const QRect& r, int c, TOstraDevColumn* col,
                                    TGridDrawState st) { TageslisteDrawColumnCell(s, r, c, col, st); };
    // A click acts at once on the check-out and signature cells. For other cells m_editorAsked
    // tells whether the same press has already gone through prepareEditor; without it the message
    // about an empty choice could appear twice.
    grid->OnCellsClick = [this](TOstraDevDbGrid* s) {
        TOstraDevColumn* col = s->SelectedColumn();
        const QString f = col ? col->FieldName() : QString();
        if (f == QLatin1String("Ausgecheckt"))
            ToggleAusgecheckt();
        else if (f == QLatin1String("DS_Display"))
            SignaturKlick();
        else if (!m_editorAsked) // a press on the current cell has opened or refused it already
            UpdateEditor();
    };
    grid->OnEditorShow = [this](TOstraDevDbGrid*, TOstraDevColumn* col, bool& allow) {
        allow = prepareEditor(col);
    };
    grid->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn* col) {
        const QString f = col ? col->FieldName() : QString();
        // In these four columns a click already has its own effect, so a double click there must
        // not open the customer as well.
        if (f == QLatin1String("Umkleideraum") || f == QLatin1String("Schrank_ID") ||
            f == QLatin1String("Ausgecheckt") || f == QLatin1String("DS_Display"))
            return;
        OpenKunde(IsCtrlDown());
    };
    grid->OnIndicatorsDblClick = [this](TOstraDevDbGrid*) { OpenKunde(IsCtrlDown()); };
    // Keys arrive at the grid or at the open cell editor, mouse events at the viewport, so
    // eventFilter has to watch three objects.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    m_editor = grid->InplaceEditor();
    m_editor->installEventFilter(this);
    // Runs after the grid has written the editor's text into the field.
    connect(m_editor, &QLineEdit::returnPressed, this, [this] {
        try {
            postOrCancelRow();
        } catch (const EAbort&) {
            // An abort keeps its type and text; other errors get a prefix that names the place
            // they came from.
            throw;
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("KeyCR_TL Fehler:") + CRLF + e.Message());
        }
    });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu_Tagesliste = new QMenu(this);
    Action_Kundenformular = PopupMenu_Tagesliste->addAction(QStringLiteral("Kundenformular öffnen"));
    Action_Kundenformular->setObjectName(QStringLiteral("Action_Kundenformular"));
    Action_Bemerkungen = PopupMenu_Tagesliste->addAction(QStringLiteral("Bemerkungen zum Kunden"));
    Action_Bemerkungen->setObjectName(QStringLiteral("Action_Bemerkungen"));
    Action_Folgekurs = PopupMenu_Tagesliste->addAction(QStringLiteral("Folgekurs CheckIn"));
    Action_Folgekurs->setObjectName(QStringLiteral("Action_Folgekurs"));
    connect(Action_Kundenformular, &QAction::triggered, this, [this] { OpenKunde(false); });
    connect(Action_Bemerkungen, &QAction::triggered, this, [this] { BemerkungenZumKunden(); });
    connect(Action_Folgekurs, &QAction::triggered, this, [this] { FolgekursCheckIn(); });
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu_Tagesliste->popup(OstraDevDbGrid_Tagesliste->mapToGlobal(p));
    });
    leftLayout->addWidget(grid, 3);

    GroupBox_Kunde = new QGroupBox(QStringLiteral("Kunde"), left);
    GroupBox_Kunde->setObjectName(QStringLiteral("GroupBox_Kunde"));
    auto* kd = new QVBoxLayout(GroupBox_Kunde);
    auto* kdTop = new QHBoxLayout;
    Label_Ort = new QLabel(GroupBox_Kunde);
    Label_Ort->setObjectName(QStringLiteral("Label_Ort"));
    Label_VKGueltig = new QLabel(GroupBox_Kunde);
    Label_VKGueltig->setObjectName(QStringLiteral("Label_VKGueltig"));
    Button_Details = new QPushButton(QStringLiteral("Details ausblenden"), GroupBox_Kunde);
    Button_Details->setObjectName(QStringLiteral("Button_Details"));
    connect(Button_Details, &QPushButton::clicked, this, [this] { SetDetailsExpanded(!m_detailsExpanded); });
    kdTop->addWidget(Label_Ort, 1);
    kdTop->addWidget(Label_VKGueltig, 1);
    kdTop->addWidget(Button_Details);
    kd->addLayout(kdTop);
    Panel_Details = new QWidget(GroupBox_Kunde);
    Panel_Details->setObjectName(QStringLiteral("Panel_Details"));
    auto* pd = new QVBoxLayout(Panel_Details);
    pd->setContentsMargins(0, 0, 0, 0);
    PageControl_Details = new QTabWidget(Panel_Details);
    PageControl_Details->setObjectName(QStringLiteral("PageControl_Details"));
    OstraDevDbGrid_Bemerkungen =
        newGrid(PageControl_Details, "OstraDevDbGrid_Bemerkungen", &DataSource_Bemerkungen);
    OstraDevDbGrid_Bemerkungen->Columns().Add(QStringLiteral("Faellig"), QStringLiteral("Fällig am"), 80);
    OstraDevDbGrid_Bemerkungen->Columns()
        .Add(QStringLiteral("Bemerkung"), QStringLiteral("Bemerkung"), 300)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Kontakte = newGrid(PageControl_Details, "OstraDevDbGrid_Kontakte", &DataSource_Kontakte);
    OstraDevDbGrid_Kontakte->Columns().Add(QStringLiteral("KontaktArt"), QStringLiteral("Kontaktart"), 100);
    OstraDevDbGrid_Kontakte->Columns().Add(QStringLiteral("Kontakt"), QStringLiteral("Kontakt"), 200);
    OstraDevDbGrid_Kontakte->Columns()
        .Add(QStringLiteral("Bemerkungen"), QStringLiteral("Bemerkungen"), 200)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Kontakte->OnDrawColumnCell = [](TOstraDevDbGrid* s, const QRect& r, int c,
                                                   TOstraDevColumn* col, TGridDrawState st) {
        // Kontaktart_ID 3 is the kind that KontaktDoppelklick hands to the mail program, so it is
        // drawn like a link.
        if (col && col->FieldName() == QLatin1String("Kontakt") &&
            s->DrawFieldValue(QStringLiteral("Kontaktart_ID")).toInt() == 3) {
            s->Canvas().FontColor = clBlue;
            s->Canvas().Font.setUnderline(true);
        }
        s->DefaultDrawColumnCell(r, c, col, st);
    };
    OstraDevDbGrid_Kontakte->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn* col) {
        if (col && col->FieldName() == QLatin1String("Kontakt"))
            KontaktDoppelklick();
    };
    OstraDevDbGrid_Leistungen =
        newGrid(PageControl_Details, "OstraDevDbGrid_Leistungen", &DataSource_Leistungen);
    OstraDevDbGrid_Leistungen->Columns()
        .Add(QStringLiteral("Leistungen"), QStringLiteral("Leistungen"), 200)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("Durchfuehrung"), QStringLiteral("Durchführung"),
                                             220);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("VRE"), QStringLiteral("VRE"), 40);
    OstraDevDbGrid_Leistungen->Columns().Add(QStringLiteral("GueltigBis"), QStringLiteral("Gültig bis"), 80);
    OstraDevDbGrid_Leistungen->OnDrawColumnCell = [this](TOstraDevDbGrid* s, const QRect& r, int c,
                                                         TOstraDevColumn* col, TGridDrawState st) {
        const QString f = col ? col->FieldName() : QString();
        const int typ = s->DrawFieldValue(QStringLiteral("RezeptArtID")).toInt();
        // Prescriptions of type 1 or 2 turn red at five units left or fewer; for other types the
        // number keeps its colour.
        if (f == QLatin1String("VRE") && (typ == 1 || typ == 2) &&
            s->DrawFieldValue(QStringLiteral("VRE")).toInt() <= 5)
            s->Canvas().FontColor = clRed;
        if (f == QLatin1String("GueltigBis")) {
            const TDateTime bis = VariantToDateTime(s->DrawFieldValue(QStringLiteral("GueltigBis")));
            // Red begins more than one month after the end date: on 15 June the limit is 15 May,
            // so 14 May is red and 15 May is not yet.
            if (!IsNullDate(bis) && bis < IncMonth(DateOf(serverNow()), -1))
                s->Canvas().FontColor = clRed;
        }
        s->DefaultDrawColumnCell(r, c, col, st);
    };
    OstraDevDbGrid_Leistungen->OnCellDblClick = [this](TOstraDevDbGrid*, TOstraDevColumn*) {
        LeistungDoppelklick(IsCtrlDown());
    };
    PageControl_Details->addTab(OstraDevDbGrid_Bemerkungen, QStringLiteral("Bemerkungen"));
    PageControl_Details->addTab(OstraDevDbGrid_Kontakte, QStringLiteral("Kontakte"));
    PageControl_Details->addTab(OstraDevDbGrid_Leistungen, QStringLiteral("Leistungen"));
    // Connected after the pages were added, since adding the first one already raises
    // currentChanged. The refresh loads the visible page alone, so a change of page has to fetch
    // its data.
    connect(PageControl_Details, &QTabWidget::currentChanged, this,
            [this](int) { RefreshSubdataFilterAndDisplays(rdcAfterScroll); });
    PopupMenu_Bemerkungen = new QMenu(this);
    connect(PopupMenu_Bemerkungen->addAction(QStringLiteral("als erledigt kennzeichnen")),
            &QAction::triggered, this, [this] { BemerkungErledigt(); });
    connect(PopupMenu_Bemerkungen->addAction(QStringLiteral("Bemerkungen öffnen")), &QAction::triggered, this,
            [this] { BemerkungenZumKunden(); });
    OstraDevDbGrid_Bemerkungen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevDbGrid_Bemerkungen, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu_Bemerkungen->popup(OstraDevDbGrid_Bemerkungen->mapToGlobal(p));
    });
    PopupMenu_Leistungen = new QMenu(this);
    connect(PopupMenu_Leistungen->addAction(QStringLiteral("Besuchshistorie")), &QAction::triggered, this,
            [this] { Besuchshistorie(); });
    OstraDevDbGrid_Leistungen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevDbGrid_Leistungen, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu_Leistungen->popup(OstraDevDbGrid_Leistungen->mapToGlobal(p));
    });
    pd->addWidget(PageControl_Details);
    kd->addWidget(Panel_Details);
    // Stays hidden until RefreshSubdataFilterAndDisplays finds a current row.
    GroupBox_Kunde->hide();
    leftLayout->addWidget(GroupBox_Kunde, 2);

    GroupBox_Kurse = new QGroupBox(QStringLiteral("Kurstermine heute"), split);
    GroupBox_Kurse->setObjectName(QStringLiteral("GroupBox_Kurse"));
    auto* kl = new QVBoxLayout(GroupBox_Kurse);
    OstraDevDbGrid_Kurse = newGrid(GroupBox_Kurse, "OstraDevDbGrid_Kurse", &DataSource_Kurse);
    // The shared look is taken off again because this grid colours its rows from the Color column
    // of the data set.
    OstraDevDbGrid_Kurse->SetDesigner(nullptr);
    OstraDevDbGrid_Kurse->SetOptions(OstraDevDbGrid_Kurse->Options() & ~(dgTitles | dgIndicator));
    OstraDevDbGrid_Kurse->Columns()
        .Add(QStringLiteral("txt"), QStringLiteral("Kurs"), 170)
        ->SetAutoWidth(true);
    OstraDevDbGrid_Kurse->OnDrawColumnCell = [this](TOstraDevDbGrid* s, const QRect& r, int c,
                                                    TOstraDevColumn* col, TGridDrawState st) {
        s->Canvas().BrushColor = TColor(s->DrawFieldValue(QStringLiteral("Color")).toInt());
        s->Canvas().Font.setBold(s->DrawFieldValue(QStringLiteral("Bold")).toInt() != 0);
        const QString serie = s->DrawFieldValue(QStringLiteral("Serien_ID")).toString();
        // A course fills three rows with the same Serien_ID, so comparing the id marks the whole
        // block. Rows without an id are the placeholders of a day without courses and are drawn in
        // grey.
        const bool selected = !serie.isEmpty() && serie == KursSelectedSerienID;
        if (selected)
            s->Canvas().FontColor = clWhite;
        else if (serie.isEmpty())
            s->Canvas().FontColor = GreyText;
        s->DefaultDrawColumnCell(r, c, col, st);
        // The frame comes after the default drawing, which would otherwise paint over it. drawRect
        // reaches one pixel beyond the given width and height, hence the -1.
        if (selected && s->Canvas().Painter) {
            s->Canvas().Painter->setPen(ToQColor(clRed));
            s->Canvas().Painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    };
    OstraDevDbGrid_Kurse->OnCellsClick = [this](TOstraDevDbGrid*) {
        if (ClientDataSet_Kurse.Active() && !ClientDataSet_Kurse.IsEmpty()) {
            // Keeping the id and not the row number lets LoadKurstermine find the course again
            // after the table has been rebuilt.
            KursSelectedSerienID = fieldText(ClientDataSet_Kurse, "Serien_ID");
            OstraDevDbGrid_Kurse->Invalidate();
        }
    };
    OstraDevDbGrid_Kurse->OnCellsDblClick = [this](TOstraDevDbGrid*) { KursDoppelklick(); };
    OstraDevDbGrid_Kurse->setAcceptDrops(true);
    OstraDevDbGrid_Kurse->viewport()->setAcceptDrops(true);
    // Drag and drop events reach the viewport, where eventFilter decides about them.
    OstraDevDbGrid_Kurse->viewport()->installEventFilter(this);
    kl->addWidget(OstraDevDbGrid_Kurse);
    GroupBox_Kurse->hide();
    split->addWidget(left);
    split->addWidget(GroupBox_Kurse);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);
}

void TFRAME_TAGESLISTE::AfterConstruction()
{
    TFRAME_DEFAULT::AfterConstruction();
    // The base data come first, because the service texts and room names are worked out while the
    // list loads and need the contract models and rooms.
    LoadStammdaten();
    if (!m_loadedOnce)
        SetzeTag(DateOf(serverNow()));
}

void TFRAME_TAGESLISTE::showEvent(QShowEvent* event)
{
    TFRAME_DEFAULT::showEvent(event);
    // Catches up when the frame was created without a connection. m_loadedOnce is set at the end
    // of a successful load, so later shows leave the list as it is.
    if (!m_loadedOnce && DMConnection() && DMConnection()->Connected()) {
        LoadStammdaten();
        SetzeTag(DateOf(serverNow()));
    }
}

void TFRAME_TAGESLISTE::LoadStammdaten()
{
    // Reads what the rows refer to: lockers, rooms, contract model texts and the provider list.
    // Apart from the model texts, which are read without a location, these belong to the active
    // location.
    TConnection* conn = DMConnection();
    if (!conn || !conn->Connected())
        return;
    const QString L = QString::number(standort());
    ADOQuery_Schraenke.Close();
    ADOQuery_Schraenke.SQL.Assign(
        {QStringLiteral("SELECT Schrank_ID,Umkleide_ID,Standort_ID,gesperrt FROM tab_schraenke "
                        "WHERE Standort_ID=") +
         L});
    ADOQuery_Schraenke.Open();
    ADOQuery_Umkleiden.Close();
    ADOQuery_Umkleiden.SQL.Assign({QStringLiteral("SELECT * FROM tab_umkleiden"),
                                   QStringLiteral("WHERE Standort_ID = ") + L,
                                   QStringLiteral("AND Gesperrt = 0")});
    ADOQuery_Umkleiden.Open();
    // A salutation filter left over from an earlier edit would hide rooms, and m_raumNamen has to
    // know the names of all unlocked rooms of the location.
    ADOQuery_Umkleiden.SetFiltered(false);
    m_raumNamen.clear();
    const TField& raumID = ADOQuery_Umkleiden.FieldByName(QStringLiteral("Umkleide_ID"));
    const TField& raumName = ADOQuery_Umkleiden.FieldByName(QStringLiteral("Bezeichnung"));
    for (int row = 0; row < ADOQuery_Umkleiden.RecordCount(); ++row)
        m_raumNamen.insert(ADOQuery_Umkleiden.RowValue(row, raumID).toString(),
                           ADOQuery_Umkleiden.RowValue(row, raumName).toString());
    // The constructor measured the columns before any room or locker had been read, so they are
    // measured again.
    fitColumnWidths();
    FModelle = {};
    try {
        // The last eight characters of VM_ID become a negative number, the form in which the
        // Bereich text names a model: an id ending in 00000012 is stored under -12 and found by
        // the token -12.
        const TSqlRows rows = conn->Select(QStringLiteral(
            "SELECT AnzeigeTagesliste,-CAST(RIGHT(VM_ID,8) AS SIGNED) ID FROM tab_vertragsmodelle"));
        for (const QVariantList& r : rows.Rows)
            FModelle.Texte.insert(r.value(1).toInt(), r.value(0).toString());
        FModelle.Loaded = true;
    } catch (const EDatabaseError&) {
        FModelle.Loaded = false;
    }
    DienstleisterListeLaden();
}

// ---------------------------------------------------------------------------------------------
// Loading

void TFRAME_TAGESLISTE::LoadTagesListe(bool FComplete)
{
    // A load called from within a running load is refused. A complete load closes the data set and
    // reads the whole day; an incremental one leaves the rows in place and appends visits that are
    // not in the list yet.
    if (FOnLoadTagesListe)
        return;
    TConnection* conn = DMConnection();
    if (!conn || !conn->Connected())
        return;
    FOnLoadTagesListe = true;
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    try {
        if (FComplete) {
            FExclude_VIDs.clear();
            cds.Close();
        }
        TTageslisteQuery q;
        q.Standort_ID = standort();
        q.Tag = FDateTagesListe;
        q.MitSignatur = FORM_HF && FORM_HF->DSigZertifikatLoaded;
        // The query leaves out the visits that are already in the list. When the data set is
        // closed, nothing may be excluded, even on an incremental call, since the whole day has to
        // be read.
        q.ExcludeVIDs = cds.Active() ? FExclude_VIDs : QString();
        q.DienstleisterFilter = CheckBox_Dienstleister->isChecked();
        q.Dienstleister = m_dienstleister;
        try {
            ADOQuery_Tagesliste.Close();
            ADOQuery_Tagesliste.SQL.Assign({TageslisteSQL(q)});
            ADOQuery_Tagesliste.Open();
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("LD_TL Fehler:") + CRLF + e.Message());
        }
        if (!cds.Active()) {
            cds.Open();
            // The stored fields come with opening the data set, so the display handlers and the
            // sort order are set after each Open.
            showHHMM(cds.FieldByName(QStringLiteral("Beginn")));
            showHHMM(cds.FieldByName(QStringLiteral("Ende")));
            cds.SetIndexFieldNames(QStringLiteral("Beginn;Kunde"));
        } else if (!ADOQuery_Tagesliste.IsEmpty()) {
            // Only the new visits are appended; handlers and the order come back afterwards.
            cds.DisableControls();
            // Each of these handlers would get in the way of the append: OnNewRecord cancels the
            // new row, BeforeInsert aborts, BeforePost changes phys, AfterPost would write the row
            // to the database and AfterScroll reacts to every step. They are kept here to be put
            // back.
            const auto onNew = cds.OnNewRecord;
            const auto beforeInsert = cds.BeforeInsert;
            const auto beforePost = cds.BeforePost;
            const auto afterPost = cds.AfterPost;
            const auto afterScroll = cds.AfterScroll;
            cds.OnNewRecord = nullptr;
            cds.BeforeInsert = nullptr;
            cds.BeforePost = nullptr;
            cds.AfterPost = nullptr;
            cds.AfterScroll = nullptr;
            // Without a sort order a posted row stays where it was appended; the order is set once
            // at the end.
            cds.SetIndexFieldNames(QString());
            try {
                for (ADOQuery_Tagesliste.First(); !ADOQuery_Tagesliste.Eof(); ADOQuery_Tagesliste.Next()) {
                    cds.Append();
                    for (int i = 0; i < ADOQuery_Tagesliste.FieldCount(); ++i) {
                        const TField& src = ADOQuery_Tagesliste.Fields(i);
                        // Calculated and lookup fields are worked out by the data set itself, so
                        // stored columns alone are copied, matched by name.
                        if (src.FieldKind() != fkData)
                            continue;
                        if (TField* dst = cds.FindField(src.FieldName()); dst && dst->FieldKind() == fkData)
                            dst->SetValue(src.Value());
                    }
                    cds.Post();
                }
                // Makes the appended rows part of the original data. Left in the change log, they
                // would be handed to ApplyUpdates together with the user's next edit.
                cds.MergeChangeLog();
            } catch (...) {
                // The same steps as after a successful append. They are needed here too, because a
                // list left without its handlers would no longer save an edit or refuse an insert.
                cds.OnNewRecord = onNew;
                cds.BeforeInsert = beforeInsert;
                cds.BeforePost = beforePost;
                cds.AfterPost = afterPost;
                cds.AfterScroll = afterScroll;
                cds.SetIndexFieldNames(QStringLiteral("Beginn;Kunde"));
                cds.EnableControls();
                throw;
            }
            cds.OnNewRecord = onNew;
            cds.BeforeInsert = beforeInsert;
            cds.BeforePost = beforePost;
            cds.AfterPost = afterPost;
            cds.AfterScroll = afterScroll;
            cds.SetIndexFieldNames(QStringLiteral("Beginn;Kunde"));
            cds.EnableControls();
        }
        ADOQuery_Tagesliste.Close();
        QStringList all;
        // Collected anew from the rows of the data set, so that the next incremental load skips
        // the visits shown now, old and new alike.
        for (int row = 0; row < cds.RecordCount(); ++row) {
            const QString vids = cds.RowValue(row, cds.FieldByName(QStringLiteral("VIDs"))).toString();
            if (!vids.isEmpty())
                all << vids;
        }
        FExclude_VIDs = all.join(QLatin1Char(','));
        // A day other than today can be looked at but not edited.
        OstraDevDbGrid_Tagesliste->SetReadOnly(FLockedTagesListe);
        updateCountLabel();
        applyCaptions();
        if (m_kursPanelOpen)
            LoadKurstermine();
        else
            ClientDataSet_Kurse.Close();
        // The rows are sorted by Beginn, so the last one is the latest arrival.
        if (cds.Active())
            cds.Last();
    } catch (...) {
        // Left set, the flag would refuse later loads and keep the detail panel from refreshing.
        FOnLoadTagesListe = false;
        throw;
    }
    // Cleared before the refresh below, which returns at once while the flag is set.
    FOnLoadTagesListe = false;
    m_loadedOnce = true;
    RefreshSubdataFilterAndDisplays(rdcAfterOpen);
}

void TFRAME_TAGESLISTE::LoadTagesListeNoScroll(bool FComplete)
{
    // LoadTagesListe ends on the last row. The VIDs of the current row are noted beforehand, so
    // that the cursor can be put back on it.
    const QString vids = rowText("VIDs");
    LoadTagesListe(FComplete);
    if (!vids.isEmpty() && ClientDataSet_Tagesliste.Active())
        ClientDataSet_Tagesliste.Locate(QStringLiteral("VIDs"), vids);
}

void TFRAME_TAGESLISTE::ReloadTagesliste(bool AComplete, const QString& ALastCheckIn_Kunden_ID,
                                         int ALastCheckIn_Standort_ID)
{
    // Stored even if the reload itself has to wait, so that the customer's row is drawn bold as
    // soon as it appears.
    if (!ALastCheckIn_Kunden_ID.isEmpty() && ALastCheckIn_Standort_ID >= 0) {
        FSave_LastCheckIn_Kunden_ID = ALastCheckIn_Kunden_ID;
        FSave_LastCheckIn_Standort_ID = ALastCheckIn_Standort_ID;
    }
    ReloadTagesliste(AComplete);
}

void TFRAME_TAGESLISTE::ReloadTagesliste(bool FComplete)
{
    const TDataSetState state = ClientDataSet_Tagesliste.State();
    // A reload from outside must not disturb an edit or a search. It is noted here and made up for
    // by EditEnded or when the search is cleared.
    if (FDoNotRefreshAutomatic || state == dsEdit || state == dsInsert ||
        ClientDataSet_Tagesliste.Filtered()) {
        FRefreshPending = true;
        return;
    }
    FRefreshPending = false;
    LoadTagesListe(FComplete);
}

void TFRAME_TAGESLISTE::runPendingReload()
{
    // While a search filter is on, the noted reload goes on waiting. When it runs, it is
    // incremental and returns to the user's row.
    if (!FRefreshPending || ClientDataSet_Tagesliste.Filtered())
        return;
    FRefreshPending = false;
    LoadTagesListeNoScroll(false);
}

void TFRAME_TAGESLISTE::EditEnded()
{
    // Post, failed post and cancel all end here, so the wait that BeforeEdit began is lifted on
    // each of these paths.
    FDoNotRefreshAutomatic = false;
    runPendingReload();
}

void TFRAME_TAGESLISTE::ExtRefreshExecute()
{
    // A complete load, so that changes made elsewhere to rows already shown appear too.
    LoadTagesListeNoScroll(true);
}

void TFRAME_TAGESLISTE::SetzeTag(TDateTime ADate)
{
    const TDateTime heute = DateOf(serverNow());
    // Days after the server's today are refused, and the picker is set back to the day that is
    // still shown.
    if (DateOf(ADate) > heute) {
        MessageDlg(QStringLiteral("Ansicht Tagesliste nur bis zum heutigen Tag möglich!"), mtInformation,
                   mbOK);
        const QSignalBlocker block(DateTimePicker_Tag);
        DateTimePicker_Tag->setDate(ToQDate(FDateTagesListe));
        return;
    }
    // Disabling a focused button takes the focus from it, so the focus is noted here and given
    // back after the load.
    QWidget* focus = QApplication::focusWidget();
    Button_TagZurueck->setEnabled(false);
    Button_TagVor->setEnabled(false);
    {
        const QSignalBlocker block(DateTimePicker_Tag);
        // Set again on each call, because today moves on when the program stays open past
        // midnight.
        DateTimePicker_Tag->setMaximumDate(ToQDate(heute));
        DateTimePicker_Tag->setDate(ToQDate(ADate));
    }
    FDateTagesListe = DateOf(ADate);
    FLockedTagesListe = !SameDate(FDateTagesListe, heute);
    // An unfinished edit belongs to the day being left and is dropped.
    if (ClientDataSet_Tagesliste.State() == dsEdit)
        ClientDataSet_Tagesliste.Cancel();
    FDoNotRefreshAutomatic = false;
    ClientDataSet_Tagesliste.Close();
    try {
        LoadTagesListe(true);
    } catch (...) {
        // The buttons must come back after a failed load too, or the user could not use them to
        // try another day.
        Button_TagZurueck->setEnabled(true);
        Button_TagVor->setEnabled(true);
        throw;
    }
    Button_TagZurueck->setEnabled(true);
    Button_TagVor->setEnabled(true);
    if (focus)
        focus->setFocus();
}

void TFRAME_TAGESLISTE::fitColumnWidths()
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Tagesliste;
    if (!grid)
        return;
    // A query that is not open or lacks the column yields no texts, as happens when the
    // constructor calls this method before any data are read.
    const auto texts = [](const TADOQuery& Query, const char* Field) {
        QStringList out;
        if (const TField* f = Query.Active() ? Query.FindField(QString::fromLatin1(Field)) : nullptr)
            for (int row = 0; row < Query.RecordCount(); ++row)
                out << Query.RowValue(row, *f).toString();
        return out;
    };
    QStringList anreden;
    for (int id : {1, 2, 3})
        anreden << TDM_GlobalLookup::GetAnredeByID(id, TDM_GlobalLookup::aaKunde);
    const QString time = QStringLiteral("00:00");
    // Sample contents by field name, from which ColumnWidthFor derives the width. Columns that are
    // not listed, such as the customer and the services, keep the width set in buildUi.
    const QHash<QString, QStringList> shown{
        {QString(), {QStringLiteral("999")}},
        {QStringLiteral("Beginn"), {time}},
        {QStringLiteral("Anrede"), anreden},
        {QStringLiteral("Umkleideraum"), m_raumNamen.values()},
        {QStringLiteral("Schrank_ID"), texts(ADOQuery_Schraenke, "Schrank_ID")},
        {QStringLiteral("Ende"), {time}},
    };
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        TOstraDevColumn* column = grid->Columns()[i];
        if (const auto it = shown.constFind(column->FieldName()); it != shown.cend())
            column->SetWidth(grid->ColumnWidthFor(*column, *it));
    }
}

void TFRAME_TAGESLISTE::applyCaptions()
{
    QString tag = tagText(FDateTagesListe);
    if (FLockedTagesListe)
        tag += QStringLiteral(" [ --- SCHREIBGESCHÜTZT --- ]");
    Label_Seite->setText(QStringLiteral("Tagesliste - Teilnehmer - ") + tag);
    TabBar_Seiten->setTabToolTip(1, QStringLiteral("Tagesliste - Kasse - ") + tag);
    TabBar_Seiten->setTabToolTip(2, QStringLiteral("Tagesliste - Statistik - ") + tag);
    SetFrameTitle(QStringLiteral("Tagesliste - ") + tag);
}

void TFRAME_TAGESLISTE::updateCountLabel()
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    const int n = cds.Active() ? cds.RecordCount() : 0;
    if (cds.Filtered()) {
        int total = 0;
        // The count without the search needs the filter off for a moment; the hits were counted
        // before. Three hits among forty rows show as "3 von 40 Datensätze angezeigt" in red.
        cds.SetFiltered(false);
        total = cds.RecordCount();
        cds.SetFiltered(true);
        Label_Anzahl->setStyleSheet(QStringLiteral("color: red"));
        Label_Anzahl->setText(total == 1
                                  ? QStringLiteral("1 Datensatz angezeigt")
                                  : QString::number(n) + QStringLiteral(" von ") + QString::number(total) +
                                        QStringLiteral(" Datensätze angezeigt"));
        return;
    }
    Label_Anzahl->setStyleSheet(QString());
    Label_Anzahl->setText(n == 1 ? QStringLiteral("1 Datensatz")
                                 : QString::number(n) + QStringLiteral(" Datensätze"));
}

void TFRAME_TAGESLISTE::SearchChanged(const QString& Text)
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if (!cds.Active())
        return;
    // The filter may hide the row being edited, so an open edit is dropped first. This also lets a
    // waiting reload run before the filter goes on.
    if (cds.State() == dsEdit)
        cds.Cancel();
    // Clearing the search is also the moment for a reload that was held back by the filter, which
    // is why it is run after the filter is off.
    if (Text.isEmpty()) {
        cds.SetFiltered(false);
        cds.SetFilter(QString());
        updateCountLabel();
        runPendingReload();
        return;
    }
    cds.SetFilter(LikeDataSetFilter(true, QStringLiteral("Kunde"), Text.toUpper()));
    cds.SetFiltered(true);
    updateCountLabel();
}

void TFRAME_TAGESLISTE::DienstleisterListeLaden()
{
    TConnection* conn = DMConnection();
    if (!conn || !conn->Connected())
        return;
    const QString L = QString::number(standort());
    // The box is refilled below. The former choice is found again by its id and not by its place,
    // since the entries may have changed.
    const QVariant previous = ComboBox_Dienstleister->currentData();
    ADOQuery_Dienstleister.Close();
    // Two kinds of provider share one list: prescriptions supply IK_lfd as it stands, contracts
    // the last eight characters of Dienstleister_ID as a negative number. An id ending in 00000031
    // becomes -31 and so cannot be mistaken for an IK_lfd of 31.
    ADOQuery_Dienstleister.SQL.Assign(
        {QStringLiteral(
             "SELECT DISTINCT r.IK_lfd ID, CONCAT_WS(' ', ik.Beschreibung, ik.IK_Nummer) Text FROM ("
             "SELECT IK_lfd, StandortID FROM tab_rezepte WHERE StandortID = ") +
         L +
         QStringLiteral(
             " AND IK_lfd <> 0 UNION SELECT IK_lfd, StandortID FROM tab_rezepte_pt WHERE StandortID = ") +
         L +
         QStringLiteral(" AND IK_lfd <> 0) r LEFT JOIN tab_iknummern ik ON ik.IK_lfd = r.IK_lfd AND "
                        "ik.Standort_ID = r.StandortID "
                        "UNION SELECT DISTINCT -CAST(RIGHT(d.Dienstleister_ID, 8) AS SIGNED) ID, CONCAT_WS(' "
                        "', d.Name_1, d.Name_2) Text "
                        "FROM tab_vertraege vt INNER JOIN tab_vertrag_dienstleister d ON d.Dienstleister_ID "
                        "= vt.Dienstleister_ID "
                        "WHERE vt.StandortID = ") +
         L + QStringLiteral(" ORDER BY Text")});
    ADOQuery_Dienstleister.Open();
    const QSignalBlocker block(ComboBox_Dienstleister);
    ComboBox_Dienstleister->clear();
    for (ADOQuery_Dienstleister.First(); !ADOQuery_Dienstleister.Eof(); ADOQuery_Dienstleister.Next())
        ComboBox_Dienstleister->addItem(ADOQuery_Dienstleister.Fields(1).AsString(),
                                        ADOQuery_Dienstleister.Fields(0).AsInteger());
    const int index = previous.isValid() ? ComboBox_Dienstleister->findData(previous) : -1;
    // If the former provider is no longer listed, the first entry is taken. With an empty list
    // currentData() is invalid and the id becomes 0.
    ComboBox_Dienstleister->setCurrentIndex(index >= 0 ? index : 0);
    m_dienstleister = ComboBox_Dienstleister->currentData().toInt();
    const QVariant kurse = conn->SelectValue(
        QStringLiteral(
            "SELECT value FROM systab_global_values WHERE name = 'KursZuDienstleister' AND Standort_ID = ") +
        L);
    // Depends on the check box, a setting of the location and the chosen provider, so it is
    // renewed together with the list. LoadKurstermine passes the result to its query.
    FFilterKursDL = KursRestriktion(CheckBox_Dienstleister->isChecked(),
                                    kurse.isNull() ? QString() : kurse.toString(), m_dienstleister);
}

void TFRAME_TAGESLISTE::DienstleisterFilterChanged()
{
    // The choice is stored, the list rebuilt around it and the course restriction renewed, all
    // before the reload that uses them.
    m_dienstleister = ComboBox_Dienstleister->currentData().toInt();
    DienstleisterListeLaden();
    LoadTagesListe(true);
}

// ---------------------------------------------------------------------------------------------
// Display

void TFRAME_TAGESLISTE::TageslisteDrawColumnCell(TOstraDevDbGrid* Sender, const QRect& Rect, int DataCol,
                                                 TOstraDevColumn* Column, TGridDrawState State)
{
    const QString f = Column ? Column->FieldName() : QString();
    const bool ausOderEnde = f == QLatin1String("Ausgecheckt") || f == QLatin1String("Ende");
    const int minRest = Sender->DrawFieldValue(QStringLiteral("MinRest")).toInt();
    const bool ausgecheckt =
        Sender->DrawFieldValue(QStringLiteral("Ausgecheckt")).toString() == QLatin1String("1");
    TGridCanvas& canvas = Sender->Canvas();
    // Later rules win over earlier ones: few units give red, then a checked-out row turns grey.
    // With MinRest 4 the row is red; with -1 it is also bold, except in the services column. A row
    // without units has MinRest 99 and stays as it is, and so do the AUS and Ende columns.
    if (!ausOderEnde) {
        if (minRest <= 5)
            canvas.FontColor = clRed;
        if (minRest < 0 && f != QLatin1String("BereichAnz"))
            canvas.Font.setBold(true);
        if (ausgecheckt)
            canvas.FontColor = GreyText;
    }
    // The customer of the latest reported check-in stands out in bold, in addition to the rules
    // above.
    if (f == QLatin1String("Kunde") && !FSave_LastCheckIn_Kunden_ID.isEmpty() &&
        Sender->DrawFieldValue(QStringLiteral("Kunden_ID")).toString() == FSave_LastCheckIn_Kunden_ID)
        canvas.Font.setBold(true);
    Sender->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

// ---------------------------------------------------------------------------------------------
// Rows

QString TFRAME_TAGESLISTE::getCustomerUnderCursor()
{
    try {
        return rowText("Kunden_ID");
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("CuC_TL Fehler:") + CRLF + e.Message());
    }
}

QString TFRAME_TAGESLISTE::getQuotedCustomerUnderCursor()
{
    return sqlfString(getCustomerUnderCursor(), true);
}

QStringList TFRAME_TAGESLISTE::GetVerlauf_IDs(const QString& Kunden_ID, TDateTime Zeitpunkt,
                                              bool ReplaceDateBySelectedDate)
{
    QStringList out;
    try {
        TConnection* conn = DMConnection();
        if (!conn)
            return out;
        // The list's Beginn is passed as a time of day, so the shown day is added to get the full
        // time of the visit. With the flag off, Zeitpunkt has to carry its date already.
        const TDateTime when = ReplaceDateBySelectedDate ? FDateTagesListe + TimeOf(Zeitpunkt) : Zeitpunkt;
        const QString L = QString::number(standort());
        const QString k = sqlfString(Kunden_ID, true);
        // The RKV_ID of a visit can name a prescription from either of two tables or a contract,
        // so the customer's ids are gathered from all three. The date is compared for equality, to
        // the exact time of the visit.
        const TSqlRows rows = conn->Select(
            QStringLiteral("SELECT v.Verlauf_ID FROM tab_besuchsverlauf v WHERE v.StandortID = ") + L +
            QStringLiteral(" AND v.Datum = ") + sqlfDateTime(true, when) +
            QStringLiteral(" AND v.RKV_ID IN (SELECT Rezept_ID FROM tab_rezepte WHERE Kunden_ID = ") + k +
            QStringLiteral(" AND StandortID = ") + L +
            QStringLiteral(" UNION SELECT Rezept_ID FROM tab_rezepte_pt WHERE Kunden_ID = ") + k +
            QStringLiteral(" AND StandortID = ") + L +
            QStringLiteral(" UNION SELECT Rezept_ID FROM tab_vertraege WHERE Kunden_ID = ") + k +
            QStringLiteral(" AND StandortID = ") + L + QStringLiteral(") ORDER BY v.Verlauf_ID"));
        for (const QVariantList& r : rows.Rows)
            out << r.value(0).toString();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("GetBV_TL Fehler:") + CRLF + e.Message());
    }
    return out;
}

QStringList TFRAME_TAGESLISTE::GetVerlauf_IDs_fromCursor()
{
    if (!ClientDataSet_Tagesliste.Active() || ClientDataSet_Tagesliste.IsEmpty())
        return {};
    return GetVerlauf_IDs(getCustomerUnderCursor(),
                          timeOfField(ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Beginn"))), true);
}

QString TFRAME_TAGESLISTE::GetSQL_FilterSelectedRow(bool Old_ID)
{
    QStringList quoted;
    for (const QString& id : ParseVIDs(rowText("VIDs")))
        quoted << sqlfSingleQuoted(id, true);
    // An IN list must not be empty in SQL, so a row without visits gets one empty literal in place
    // of the ids.
    const QString ids = quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
    // The tables spell the location column in two ways; Old_ID selects the form StandortID, which
    // tab_besuchsverlauf uses.
    return (Old_ID ? QStringLiteral(" WHERE StandortID=") : QStringLiteral(" WHERE Standort_ID=")) +
           QString::number(standort()) + QStringLiteral(" AND Verlauf_ID IN(") + ids + QLatin1Char(')');
}

QStringList TFRAME_TAGESLISTE::RezeptIDsOfRow()
{
    QStringList out;
    TConnection* conn = DMConnection();
    if (!conn || rowText("VIDs").isEmpty())
        return out;
    // Two visits of one prescription or contract still name one entry.
    const TSqlRows rows = conn->Select(QStringLiteral("SELECT DISTINCT RKV_ID FROM tab_besuchsverlauf ") +
                                       GetSQL_FilterSelectedRow(true) + QStringLiteral(" ORDER BY RKV_ID"));
    for (const QVariantList& r : rows.Rows)
        out << r.value(0).toString();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Editing

void TFRAME_TAGESLISTE::saveCurrentRow(TDataSet& Delta)
{
    TConnection* conn = DMConnection();
    if (!conn)
        return;
    const TField& ende = Delta.FieldByName(QStringLiteral("Ende"));
    const TField& raum = Delta.FieldByName(QStringLiteral("Umkleide_ID"));
    const TField& schrank = Delta.FieldByName(QStringLiteral("Schrank_ID"));
    // Null and empty text are treated as equal, so a locker that goes from null to empty does not
    // count as changed.
    const auto text = [](const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); };
    const bool platzGeaendert =
        text(schrank.Value()) != text(schrank.OldValue()) || text(raum.Value()) != text(raum.OldValue());
    // The two flags choose the columns to write: a new room or locker alone gives
    // tsRaumUndSchrank, a new end alone gives tsEnde, and both or neither give tsAlle.
    const bool endeGeaendert = text(ende.Value()) != text(ende.OldValue());
    // The list may be older than what another workstation wrote; only the changed columns are
    // written over a stored row.
    const int spalten = platzGeaendert == endeGeaendert ? tsAlle : platzGeaendert ? tsRaumUndSchrank : tsEnde;
    const QString sql = TageslisteUpsertSQL(ParseVIDs(Delta.FieldByName(QStringLiteral("VIDs")).AsString()),
                                            standort(), raum.AsString(), schrank.AsString(),
                                            timeIsSet(ende) ? timeOfField(ende) : NullDate, spalten);
    if (sql.isEmpty())
        return;
    // The check for a taken locker is needed when room or locker changed, a locker is set and the
    // customer is still present. Clearing the locker or checking out occupies none and is written
    // directly.
    const bool schrankGewaehlt = platzGeaendert && !schrank.AsString().isEmpty() && !timeIsSet(ende);
    if (!schrankGewaehlt) {
        conn->ExecSQL(sql);
        return;
    }
    // The locker list was read when the editor opened; another front desk may have given the
    // same locker since. The check and the write take turns per location.
    const TSequenceLock turn(*conn, ConnectionDatabase(*conn), QStringLiteral("tab_tagesliste/Schrank"),
                             standort());
    // The lock object turn lives to the end of the method, so the write below is finished before
    // another workstation that takes the same lock can make this check.
    const TSqlRows belegt =
        conn->Select(BelegteSchraenkeSQL(standort(), FDateTagesListe, raum.AsString(), schrank.AsString(),
                                         Delta.FieldByName(QStringLiteral("Kunden_ID")).AsString()));
    // The throw comes before the write, so the stored row stays as it was.
    if (!belegt.Rows.isEmpty())
        throw Exception(QStringLiteral("Der Schrank „%1“ ist bereits an einen anderen Kunden vergeben. "
                                       "Bitte einen anderen Schrank wählen.")
                            .arg(schrank.AsString()));
    conn->ExecSQL(sql);
}

void TFRAME_TAGESLISTE::CheckOut(TDateTime Zeitpunkt, bool toogle)
{
    Q_UNUSED(toogle);
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if (!cds.Active() || cds.IsEmpty())
        return;
    // Post sends the new end through BeforePost and AfterPost, so a check-out is saved the same
    // way as an edit made in the grid.
    cds.Edit();
    cds.FieldByName(QStringLiteral("Ende")).SetValue(ToQTime(TimeOf(Zeitpunkt)));
    cds.Post();
}

bool TFRAME_TAGESLISTE::CheckOutKunde(const QString& Kunden_ID, TDateTime Zeitpunkt)
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    // The open list can answer for the day it shows and for no other; false tells the caller that
    // no row was checked out here.
    if (!cds.Active() || !SameDate(FDateTagesListe, Zeitpunkt) || Kunden_ID.isEmpty())
        return false;
    if (cds.State() == dsEdit)
        cds.Cancel();
    // The walk below moves the cursor, so the user's row is noted and looked up again at the end.
    const QString merken = rowText("VIDs");
    // A customer has several open rows when visits came in by incremental loads; all of them end.
    QStringList offen;
    const TField& kunde = cds.FieldByName(QStringLiteral("Kunden_ID"));
    // The open rows are collected first and changed afterwards: a post inside this loop could run
    // a waiting reload and replace the rows being walked through.
    for (cds.First(); !cds.Eof(); cds.Next())
        if (kunde.AsString() == Kunden_ID && !timeIsSet(cds.FieldByName(QStringLiteral("Ende"))))
            offen << rowText("VIDs");
    // Each row is located afresh by its VIDs, because the post before it may have moved the cursor
    // or reloaded the list.
    for (const QString& vids : std::as_const(offen))
        if (cds.Locate(QStringLiteral("VIDs"), vids))
            CheckOut(Zeitpunkt, true);
    if (!merken.isEmpty())
        cds.Locate(QStringLiteral("VIDs"), merken);
    return !offen.isEmpty();
}

void TFRAME_TAGESLISTE::ToggleAusgecheckt()
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if (!cds.Active() || cds.IsEmpty())
        return;
    // Fetched before Edit, so that asking the server does not fall between the start of the edit
    // and its post.
    const TDateTime now = serverNow();
    OstraDevDbGrid_Tagesliste->SetEditorMode(false);
    cds.Edit();
    TField& ende = cds.FieldByName(QStringLiteral("Ende"));
    // Works both ways: a set end is cleared, after which the customer counts as present again;
    // otherwise the server's time is written.
    if (timeIsSet(ende))
        ende.Clear();
    else
        ende.SetValue(ToQTime(TimeOf(now)));
    cds.Post();
}

void TFRAME_TAGESLISTE::DeleteRow()
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if (FLockedTagesListe || !cds.Active() || cds.IsEmpty())
        return;
    const TOstraBenutzerClass* user = OstraHelper ? OstraHelper->Benutzer() : nullptr;
    // Without a known user there is no right to delete; an administrator has it regardless of the
    // single permission.
    const bool right = user && (user->b_istAdmin || user->Loeschrechte.Besuchsverlauf);
    if (!ConfirmDelete(0, right))
        return;
    // A row can stand for several visits, so deleting it removes the visits of its whole VIDs
    // list.
    QStringList quoted;
    for (const QString& id : ParseVIDs(rowText("VIDs")))
        quoted << sqlfSingleQuoted(id, true);
    FDelete_VIDs = quoted.join(QLatin1Char(','));
    if (cds.State() == dsEdit)
        cds.Cancel();
    if (!FDelete_VIDs.isEmpty() && DMConnection())
        InteractiveSave(*DMConnection(), TageslisteGesperrtText(),
                        [&] { DeleteVisits(*DMConnection(), FDelete_VIDs, standort(), 1, true); });
    FDelete_VIDs.clear();
    // The full reload runs whether InteractiveSave reports success or not, so the list then shows
    // what is stored.
    LoadTagesListe(true);
}

void TFRAME_TAGESLISTE::SchraenkeFiltern()
{
    TConnection* conn = DMConnection();
    if (!conn || !ADOQuery_Umkleiden.Active() || !ADOQuery_Schraenke.Active())
        return;
    // Salutation 1 is offered rooms with Geschlecht 1 or 3, salutation 2 those with 2 or 3, and
    // another value just those with 3. The filter stays on afterwards, since leereAuswahlText and
    // the choice in the grid expect the rooms in this state.
    const int anrede = rowText("Anrede_ID").toInt();
    ADOQuery_Umkleiden.SetFilter(anrede == 1   ? QStringLiteral("Geschlecht = 1 or Geschlecht = 3")
                                 : anrede == 2 ? QStringLiteral("Geschlecht = 2 or Geschlecht = 3")
                                               : QStringLiteral("Geschlecht = 3"));
    ADOQuery_Umkleiden.SetFiltered(true);
    const QString raum = rowText("Umkleide_ID");
    // Lockers are numbered per room: only a locker of the row's room held by a present customer
    // is taken.
    const TSqlRows belegt = conn->Select(BelegteSchraenkeSQL(standort(), FDateTagesListe, raum));
    QStringList besetzt;
    for (const QVariantList& row : belegt.Rows)
        besetzt << row.value(0).toString();
    FBelegteSchraenke = besetzt.join(QLatin1Char(','));
    // The room id goes into the filter as quoted text, so a quote inside it is doubled to keep the
    // expression whole.
    ADOQuery_Schraenke.SetFilter(QStringLiteral("Umkleide_ID ='") +
                                 QString(raum).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                 QLatin1Char('\''));
    ADOQuery_Schraenke.SetFiltered(true);
    QStringList schraenke;
    for (ADOQuery_Schraenke.First(); !ADOQuery_Schraenke.Eof(); ADOQuery_Schraenke.Next()) {
        const QString id = fieldText(ADOQuery_Schraenke, "Schrank_ID");
        if (!besetzt.contains(id))
            schraenke << id;
    }
    // Taken off again because leereAuswahlText searches the lockers of the whole location.
    ADOQuery_Schraenke.SetFiltered(false);
    TOstraDevDbGridColumns& cols = OstraDevDbGrid_Tagesliste->Columns();
    // The free lockers become the choice of the whole column but fit the current row alone, so
    // prepareEditor has to rebuild them before an editor opens.
    for (int i = 0; i < cols.Count(); ++i)
        if (cols[i]->FieldName() == QLatin1String("Schrank_ID"))
            cols[i]->PickList = schraenke;
}

bool TFRAME_TAGESLISTE::rowEditable() const
{
    // A checked-out row is closed for editing; its room and locker can be changed again once the
    // check-out has been undone.
    return !FLockedTagesListe && ClientDataSet_Tagesliste.Active() && !ClientDataSet_Tagesliste.IsEmpty() &&
           !rowIsCheckedOut();
}

void TFRAME_TAGESLISTE::postOrCancelRow()
{
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if (cds.State() != dsEdit)
        return;
    const TField& raum = cds.FieldByName(QStringLiteral("Umkleide_ID"));
    const TField& schrank = cds.FieldByName(QStringLiteral("Schrank_ID"));
    // A post without a new room or locker would still raise phys and write the row, so the edit is
    // cancelled instead. EditEnded runs in both cases.
    if (raum.Value() != raum.OldValue() || schrank.Value() != schrank.OldValue())
        cds.Post();
    else
        cds.Cancel();
}

namespace {

// Why the row's choice of Field (room or locker) offers nothing, naming what is missing; empty
// while it offers something. Rooms and Lockers are the location's lists as the locker list left
// them: the rooms filtered to the row's salutation.
QString leereAuswahlText(const QString& Field, const TOstraDevDbGridColumns& Cols, TADOQuery& Rooms,
                         TADOQuery& Lockers, const QString& Room)
{
    QStringList raeume, schraenke;
    // The choices are read from the columns as the grid offers them, so SchraenkeFiltern must have
    // run for the current row before.
    for (int i = 0; i < Cols.Count(); ++i) {
        if (Cols[i]->FieldName() == QLatin1String("Umkleideraum"))
            raeume = Cols[i]->DropDownItems();
        else if (Cols[i]->FieldName() == QLatin1String("Schrank_ID"))
            schraenke = Cols[i]->DropDownItems();
    }
    const bool schrank = Field == QLatin1String("Schrank_ID");
    if ((schrank && !schraenke.isEmpty()) || (!schrank && !raeume.isEmpty()))
        return QString();
    if (raeume.isEmpty()) {
        // With the salutation filter off it shows whether the location has no rooms at all or
        // merely none for this customer. The filter is then switched on again for the editor.
        Rooms.SetFiltered(false);
        const bool keine = Rooms.IsEmpty();
        Rooms.SetFiltered(true);
        if (keine)
            return QStringLiteral("Für diesen Standort sind keine Umkleideräume eingetragen. Umkleideräume "
                                  "und ihre Schränke stehen in den Tabellen tab_umkleiden und tab_schraenke "
                                  "(siehe docs/first-setup.md).");
        return QStringLiteral("Für die Anrede dieses Kunden ist kein Umkleideraum eingetragen (Spalte "
                              "Geschlecht der Tabelle tab_umkleiden: 1 Herren, 2 Damen, 3 alle; siehe "
                              "docs/first-setup.md).");
    }
    // The lookup may find no name, for example for a room outside the salutation filter; the
    // messages below then use the id instead.
    const QString name =
        Room.isEmpty()
            ? QString()
            : Rooms.Lookup(QStringLiteral("Umkleide_ID"), Room, QStringLiteral("Bezeichnung")).toString();
    if (Room.isEmpty())
        return QStringLiteral("Wählen Sie zuerst einen Umkleideraum.");
    bool hatSchraenke = false;
    // One locker of the room is enough to tell a room without lockers from one whose lockers are
    // all taken, so the search stops at the first.
    for (Lockers.First(); !Lockers.Eof() && !hatSchraenke; Lockers.Next())
        hatSchraenke = fieldText(Lockers, "Umkleide_ID") == Room;
    if (!hatSchraenke)
        return QStringLiteral("Für den Umkleideraum „%1“ sind keine Schränke eingetragen (Tabelle "
                              "tab_schraenke, siehe docs/first-setup.md).")
            .arg(name.isEmpty() ? Room : name);
    return QStringLiteral("Alle Schränke des Umkleideraums „%1“ sind belegt.")
        .arg(name.isEmpty() ? Room : name);
}

} // namespace

bool TFRAME_TAGESLISTE::prepareEditor(const TOstraDevColumn* Column)
{
    // Tells the click handler that this press has been dealt with, whether or not the editor
    // opens.
    m_editorAsked = true;
    const QString f = Column ? Column->FieldName() : QString();
    if (!rowEditable() || (f != QLatin1String("Schrank_ID") && f != QLatin1String("Umkleideraum")))
        return false;
    // Runs at each opening, because the rooms depend on the row's salutation and the taken lockers
    // change during the day.
    try {
        SchraenkeFiltern();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("SetSel_TL Fehler:") + CRLF + e.Message());
    }
    // An empty choice says what is missing; a locker may still be typed, a room not.
    const QString leer = leereAuswahlText(f, OstraDevDbGrid_Tagesliste->Columns(), ADOQuery_Umkleiden,
                                          ADOQuery_Schraenke, rowText("Umkleide_ID"));
    if (!leer.isEmpty()) {
        MessageDlg(leer, mtInformation, mbOK);
        if (f == QLatin1String("Umkleideraum"))
            return false;
    }
    return true;
}

void TFRAME_TAGESLISTE::UpdateEditor()
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Tagesliste;
    // Closing first ends an editor left on another cell. Switching on then leads through
    // OnEditorShow to prepareEditor, which fills the choices or refuses.
    grid->SetEditorMode(false);
    const TOstraDevColumn* col = grid->SelectedColumn();
    const QString f = col ? col->FieldName() : QString();
    if (f == QLatin1String("Schrank_ID") || f == QLatin1String("Umkleideraum"))
        grid->SetEditorMode(true);
}

void TFRAME_TAGESLISTE::SignaturKlick()
{
    if (!FORM_HF)
        return;
    // Without the location's signature setting the column is empty: the user is told what is
    // missing; when it was set up meanwhile, the list loads the signature marks and goes on.
    if (!FORM_HF->DSigZertifikatLoaded) {
        if (!DeviceServices().SignatureCaptureCanStart(*FORM_HF, TDeviceServices::TSignatureNotice::Always))
            return;
        LoadTagesListeNoScroll(true);
    }
    // Read after the possible reload above, which may have filled DS for the first time.
    const QString ds = rowText("DS");
    if (ds.isEmpty())
        return;
    const QString kunde = rowText("Kunde");
    const int L = standort();
    // A value other than -1 leads to a signature already taken, which is shown; -1 goes on to the
    // capture below.
    if (ds != QLatin1String("-1")) {
        DeviceServices().ShowSignatureFromBV(ds, L, kunde);
        return;
    }
    QStringList quoted;
    for (const QString& id : ParseVIDs(rowText("VIDs")))
        quoted << sqlfSingleQuoted(id, true);
    if (quoted.isEmpty() || !DMConnection())
        return;
    // The first visit of the row that still needs its signature.
    const TSqlRows rows = DMConnection()->Select(
        QStringLiteral(
            "SELECT v.RKV_ID, v.Datum FROM tab_besuchsverlauf v LEFT JOIN tab_besuchsverlauf_dsig d "
            "ON d.Verlauf_ID = v.Verlauf_ID AND d.Standort_ID = v.StandortID WHERE v.Verlauf_ID IN (") +
        quoted.join(QLatin1Char(',')) + QStringLiteral(") AND v.StandortID = ") + QString::number(L) +
        QStringLiteral(" AND d.Verlauf_ID IS NULL AND (v.RKV_ID LIKE 'RR%' OR v.RKV_ID LIKE 'FR%') "
                       "ORDER BY v.Datum, v.Verlauf_ID LIMIT 1"));
    // Empty when the signature was given in the meantime, or when no visit of the row has an
    // RKV_ID that starts with RR or FR.
    if (rows.Rows.isEmpty())
        return;
    DeviceServices().EditDSigByTeilnahme(*FORM_HF, rows.Rows.first().value(0).toString(), L,
                                         VariantToDateTime(rows.Rows.first().value(1)), kunde);
}

void TFRAME_TAGESLISTE::OpenKunde(bool WithCtrl)
{
    // A further request that arrives while a customer is being opened is ignored.
    if (FOpeningKunde)
        return;
    const QString kunde = rowText("Kunden_ID");
    if (kunde.isEmpty() || !FORM_HF)
        return;
    FOpeningKunde = true;
    // Its destructor clears the flag on each return below and on an exception, so no path leaves
    // the list unable to open customers.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FOpeningKunde};
    const int L = standort();
    if (!WithCtrl) {
        FORM_HF->LoadFrame_Kunde(kunde, L, QString());
        return;
    }
    TConnection* conn = DMConnection();
    if (!conn)
        return;
    // With Ctrl the prescription or contract itself is opened. This needs the row's visits to name
    // exactly one; none does nothing and several end in a message.
    const QStringList ids = RezeptIDsOfRow();
    if (ids.isEmpty())
        return;
    if (ids.size() > 1) {
        MessageDlg(
            QStringLiteral("Es stehen mehrere Leistungen zur Auswahl, direktes Öffnen daher nicht möglich!"),
            mtInformation, mbOK);
        return;
    }
    const QString id = ids.first();
    if (IsRezeptOpen(*conn, id, L, true))
        FORM_HF->LoadFrame_Kunde(kunde, L, id);
}

void TFRAME_TAGESLISTE::BemerkungenZumKunden()
{
    const QString kunde = rowText("Kunden_ID");
    if (kunde.isEmpty())
        return;
    ShowKundeBemerkungen(kunde, standort());
    // Remarks may have been added or settled in the form, so the tab is read again.
    LoadSubDataBemerkungen(true);
}

void TFRAME_TAGESLISTE::FolgekursCheckIn()
{
    if (!ClientDataSet_Tagesliste.Active() || ClientDataSet_Tagesliste.IsEmpty())
        return;
    TForm_DLG_FolgekursCheckIn dialog(this);
    // The current row supplies the begin time, from which the dialog finds the candidates for the
    // later course.
    if (!dialog.GetFolgekursKursteilnehmer(
            rowText("VIDs"), standort(), FDateTagesListe,
            timeOfField(ClientDataSet_Tagesliste.FieldByName(QStringLiteral("Beginn")))))
        return;
    if (dialog.ClientDataSet_FolgeKurs.IsEmpty()) {
        MessageDlg(QStringLiteral("Keine Daten für den Folgekurs CheckIn verfügbar!"), mtInformation, mbOK);
        return;
    }
    showModal(dialog);
    // Left out while a row is being edited, since a complete load closes the data set and the edit
    // would be lost.
    if (!FDoNotRefreshAutomatic)
        LoadTagesListe(true);
}

void TFRAME_TAGESLISTE::DropAufKurs(int KursRow)
{
    TMemTable& kurse = ClientDataSet_Kurse;
    // KursRow counts from 0 and is -1 for a spot that is no data row, whereas record numbers count
    // from 1.
    if (!kurse.Active() || KursRow < 0 || KursRow >= kurse.RecordCount())
        return;
    kurse.SetRecNo(KursRow + 1);
    const QString serie = fieldText(kurse, "Serien_ID");
    // The visits come from the day list's current row. The placeholder lines of a day without
    // courses have no Serien_ID, so a drop on them ends below without effect.
    const QStringList ids = ParseVIDs(rowText("VIDs"));
    if (serie.isEmpty() || ids.isEmpty())
        return;
    TForm_DLG_KuZu_Leistung dialog(this, standort(), ids.join(QLatin1Char(',')), rowText("Kunde"), serie,
                                   kurse.FieldByName(QStringLiteral("Beginn")).AsDateTime());
    dialog.DoIt();
    // The assignment can change both the courses and the visits, so both are read again, the list
    // with the cursor kept on its row.
    LoadKurstermine();
    LoadTagesListeNoScroll(true);
}

void TFRAME_TAGESLISTE::KursDoppelklick()
{
    TMemTable& kurse = ClientDataSet_Kurse;
    if (!kurse.Active() || kurse.IsEmpty())
        return;
    const QString serie = fieldText(kurse, "Serien_ID");
    if (serie.isEmpty())
        return;
    // The three rows of a course carry the same title and time, so it does not matter which of
    // them was clicked.
    TForm_DLG_Kuzu dialog(this, serie, standort(), FDateTagesListe, fieldText(kurse, "Titel"),
                          fieldText(kurse, "Zeit"));
    if (dialog.Valid())
        showModal(dialog);
}

void TFRAME_TAGESLISTE::BemerkungErledigt()
{
    TADOQuery& b = ADOQuery_Bemerkungen;
    if (!b.Active() || b.IsEmpty() || !DMConnection())
        return;
    if (MessageDlg(QStringLiteral("Als erledigt kennzeichnen?\n\r"), mtConfirmation, mbYesNo) != mrYes)
        return;
    // The bit operation sets the lowest bit and keeps the others: 0 becomes 1 and 2 becomes 3. The
    // remark is found by customer, location, author and time of entry together.
    const QString sql =
        QStringLiteral("UPDATE tab_kunden_bemerkungen SET erledigt=erledigt|1 WHERE 1 AND Kunden_ID=") +
        sqlfString(fieldText(b, "Kunden_ID"), true) + QStringLiteral(" AND Standort_ID=") +
        QString::number(standort()) + QStringLiteral(" AND Erfasser_ID=") +
        QString::number(b.FieldByName(QStringLiteral("Erfasser_ID")).AsInteger()) +
        QStringLiteral(" AND Erfass_Datum=") +
        sqlfDateTime(true, b.FieldByName(QStringLiteral("Erfass_Datum")).AsDateTime());
    if (!InteractiveSave(*DMConnection(), BemerkungGesperrtText(), [&] { DMConnection()->ExecSQL(sql); }))
        return;
    LoadSubDataBemerkungen(true);
}

void TFRAME_TAGESLISTE::KontaktDoppelklick()
{
    TADOQuery& k = ADOQuery_Kontakte;
    // Kontaktart_ID 3 is the one kind whose text is passed to the mail program; a double click on
    // another does nothing.
    if (!k.Active() || k.IsEmpty() || k.FieldByName(QStringLiteral("Kontaktart_ID")).AsInteger() != 3)
        return;
    OpenMailClient(fieldText(k, "Kontakt"), true);
}

void TFRAME_TAGESLISTE::LeistungDoppelklick(bool WithCtrl)
{
    TADOQuery& l = ADOQuery_Leistungen;
    // Unlike in the day list, a double click without Ctrl does nothing here.
    if (!WithCtrl || !l.Active() || l.IsEmpty() || !FORM_HF || !DMConnection())
        return;
    const QString id = fieldText(l, "Rezept_ID");
    if (IsRezeptOpen(*DMConnection(), id, standort(), true))
        FORM_HF->LoadFrame_Kunde(rowText("Kunden_ID"), standort(), id);
}

void TFRAME_TAGESLISTE::Besuchshistorie()
{
    const QString kunde = rowText("Kunden_ID");
    if (kunde.isEmpty())
        return;
    // The dialog loads its rows itself when it is shown.
    TForm_Besuchshistorie dialog(this, standort(), kunde);
    showModal(dialog);
}

// ---------------------------------------------------------------------------------------------
// Panels

bool TFRAME_TAGESLISTE::RefreshSubdataFilterAndDisplays(TRefreshDetailsCaller Caller)
{
    Q_UNUSED(Caller);
    // During a load the cursor runs through many rows, and refreshing for each would query the
    // database again and again. The same pause holds while a report is printed.
    if (FOnLoadTagesListe || FIsOnPrint || FNoUpdateDetails)
        return false;
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    const bool row = cds.Active() && !cds.IsEmpty();
    Action_Kundenformular->setEnabled(row);
    Action_Bemerkungen->setEnabled(row);
    Action_Folgekurs->setEnabled(row);
    if (!row) {
        // An empty list hides the panel, unless changes are still waiting to be written.
        if (cds.ChangeCount() == 0)
            GroupBox_Kunde->hide();
        return false;
    }
    GroupBox_Kunde->show();
    GroupBox_Kunde->setTitle(rowText("Anrede") + QLatin1Char(' ') + rowText("Kunde"));
    // While the details are folded no query is needed; SetDetailsExpanded calls this method again
    // when they open.
    if (!m_detailsExpanded || !DMConnection())
        return false;
    const QString L = QString::number(standort());
    const QString k = sqlfString(rowText("Kunden_ID"), true);
    ADOQueryKD.Close();
    // One statement fetches the place, the insurance validity and two counts. The place is joined
    // from the left and the rest are subqueries, so the customer's row is found even where there
    // is no place, card, remark or prescription.
    ADOQueryKD.SQL.Assign(
        {QStringLiteral(
             "SELECT k.Strasse, k.Ort_ID, o.Ort, o.PLZ, (SELECT kv.Gueltigkeit FROM tab_kundendaten_kvk kv "
             "WHERE kv.PatientenNr = k.Kunden_ID AND kv.StandortID = k.StandortID AND kv.istArchiv = 0 "
             "ORDER BY kv.KVK_ID LIMIT 1) VKGueltig, CURDATE() Heute, "
             "(SELECT COUNT(*) FROM tab_kunden_bemerkungen b WHERE b.Kunden_ID = k.Kunden_ID AND "
             "b.Standort_ID = ") +
         L +
         QStringLiteral(
             " AND b.Erledigt IN (0,2)) AnzBem, "
             "(SELECT COUNT(*) FROM tab_rezepte r WHERE r.Kunden_ID = k.Kunden_ID AND r.StandortID = "
             "k.StandortID "
             "AND r.istFertig = 0) + (SELECT COUNT(*) FROM tab_rezepte_pt r WHERE r.Kunden_ID = k.Kunden_ID "
             "AND r.StandortID = k.StandortID AND r.istFertig = 0) AnzRez "
             "FROM tab_kunden k LEFT JOIN tab_orte o ON o.Ort_ID = k.Ort_ID WHERE k.Kunden_ID = ") +
         k + QStringLiteral(" AND k.StandortID = ") + L});
    ADOQueryKD.Open();
    int anzBem = 0;
    if (!ADOQueryKD.IsEmpty()) {
        const QString plz = fieldText(ADOQueryKD, "PLZ");
        const QString ort = fieldText(ADOQueryKD, "Ort");
        Label_Ort->setText(ort.isEmpty() && plz.isEmpty() ? QStringLiteral("- kein Ort angegeben -")
                                                          : plz + QLatin1Char(' ') + ort);
        anzBem = ADOQueryKD.FieldByName(QStringLiteral("AnzBem")).AsInteger();
        const QString vk = fieldText(ADOQueryKD, "VKGueltig").trimmed();
        // The insurance line is shown while the customer has an open prescription; without one it
        // is left blank.
        if (ADOQueryKD.FieldByName(QStringLiteral("AnzRez")).AsInteger() == 0) {
            Label_VKGueltig->clear();
        } else {
            bool okM = false, okY = false;
            // The four digits are month and year: "0327" gives month 3 of 2027, valid to
            // 31.03.2027. Another length, other characters or a month outside 1 to 12 count as no
            // data.
            const int month = vk.left(2).toInt(&okM);
            const int year = vk.mid(2, 2).toInt(&okY);
            if (vk.size() == 4 && okM && okY && month >= 1 && month <= 12) {
                const TDateTime last = EndOfTheMonth(EncodeDate(2000 + year, month, 1));
                Label_VKGueltig->setText(QStringLiteral("Versichertendaten gültig bis ") +
                                         FormatDateTime(QStringLiteral("dd.mm.yyyy"), last));
                // The last day itself still counts as valid; red starts on the day after.
                Label_VKGueltig->setStyleSheet(
                    DateOf(last) < DateOf(serverNow()) ? QStringLiteral("color: red") : QString());
            } else {
                Label_VKGueltig->setText(QStringLiteral("keine Versichertendaten vorhanden"));
                Label_VKGueltig->setStyleSheet(QStringLiteral("color: red"));
            }
        }
    }
    // Loads the visible tab alone; the other two are fetched when the user turns to them.
    switch (PageControl_Details->currentIndex()) {
    case 0:
        // A count of 0 saves the query, but the remarks of the customer shown before must still
        // leave the grid, hence the Close.
        if (anzBem > 0)
            LoadSubDataBemerkungen(true);
        else
            ADOQuery_Bemerkungen.Close();
        break;
    case 1:
        LoadSubDataKontakte();
        break;
    default:
        LoadSubDataLeistungen();
        break;
    }
    return true;
}

bool TFRAME_TAGESLISTE::openSubData(TADOQuery& Query,
                                    const std::function<QStringList(const QString& Kunde)>& Lines)
{
    const QString kunde = rowText("Kunden_ID");
    // Closed before the test, so that without a customer the rows of the former one do not stay on
    // the screen.
    Query.Close();
    if (kunde.isEmpty() || !DMConnection())
        return false;
    // Lines receives the customer's id already quoted and must not quote it again.
    Query.SQL.Assign(Lines(sqlfString(kunde, true)));
    Query.Open();
    return true;
}

void TFRAME_TAGESLISTE::LoadSubDataBemerkungen(bool Force)
{
    Q_UNUSED(Force);
    // BemerkungErledigt turns 0 into 1, so a remark settled there no longer matches this condition
    // and is gone after the next read.
    openSubData(ADOQuery_Bemerkungen, [this](const QString& k) {
        return QStringList{QStringLiteral("SELECT * FROM tab_kunden_bemerkungen WHERE Kunden_ID=") + k +
                               QStringLiteral(" AND Standort_ID=") + QString::number(standort()) +
                               QStringLiteral(" AND erledigt = 0"),
                           QStringLiteral("ORDER BY Faellig DESC")};
    });
}

void TFRAME_TAGESLISTE::LoadSubDataKontakte()
{
    openSubData(ADOQuery_Kontakte, [this](const QString& k) {
        return QStringList{
            QStringLiteral("SELECT KontaktArt,Kontakt,Kontaktart_ID,Bemerkungen"),
            QStringLiteral("FROM tab_kontakte ko INNER JOIN tab_kontaktart USING(Kontaktart_ID)"),
            QStringLiteral("WHERE ko.KAM_ID=") + k + QStringLiteral(" AND ko.StandortID=") +
                QString::number(standort())};
    });
}

void TFRAME_TAGESLISTE::LoadSubDataLeistungen()
{
    if (!openSubData(ADOQuery_Leistungen, [this](const QString& k) { return QStringList{leistungenSQL(k)}; }))
        return;
    // Set after each opening of the query. Contracts (Typ 2) carry a constant 0 in VRE, which is
    // shown as a blank and not as "no units left".
    ADOQuery_Leistungen.FieldByName(QStringLiteral("VRE")).OnGetText = [](TField& f, QString& text, bool) {
        text = f.DataSet()->FieldByName(QStringLiteral("Typ")).AsInteger() == 2 ? QString() : f.AsString();
    };
}

QString TFRAME_TAGESLISTE::leistungenSQL(const QString& k)
{
    // Puts contracts, the prescriptions of tab_rezepte and those of tab_rezepte_pt into one
    // result. The parts must keep the same columns in the same order, since UNION ALL matches them
    // by place and takes the names from the first part.
    const QString L = QString::number(standort());
    // Counts the visits of the prescription r whose Leistung has a bit of the mask. With woche it
    // counts those of the current week alone; both sides use YEARWEEK mode 3, so a week that spans
    // New Year is not split.
    const auto besuche = [](const QString& mask, bool woche) {
        return QStringLiteral("(SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE v.RKV_ID = r.Rezept_ID "
                              "AND v.StandortID = r.StandortID AND v.Leistung & ") +
               mask +
               (woche ? QStringLiteral(" AND YEARWEEK(v.Datum, 3) = YEARWEEK(CURDATE(), 3))")
                      : QStringLiteral(")"));
    };
    const QString woche =
        QStringLiteral("(SELECT Uebrig FROM tab_intervalle_bez WHERE Intervall_Art = 'Woche') Uebrig");
    // Physiotherapy and occupational therapy: one row per remedy (bit 1 and bit 2 of the visit).
    const auto ptTeil = [&](int n) {
        // Remedy 1 is counted by the bit value 2, remedy 2 by 4, and n also picks the columns VM,
        // HM and DPW. The second part is limited to VM2 > 0, so a prescription with one remedy
        // appears once.
        const QString bit = n == 1 ? QStringLiteral("2") : QStringLiteral("4");
        const QString nn = QString::number(n);
        return QStringLiteral("SELECT 3 Typ, r.RezeptArtID, r.Rezept_ID, r.VM") + nn + QStringLiteral(" - ") +
               besuche(bit, false) + QStringLiteral(" VRE, COALESCE(NULLIF(r.HM") + nn +
               QStringLiteral(", ''), IF(r.RezeptArtID = 5, 'Ergotherapie', 'Physiotherapie')) Leistungen, "
                              "'Woche' DPZ_Art, r.DPW") +
               nn + QStringLiteral(" DPZ, ") + besuche(bit, true) + QStringLiteral(" Zaehler, r.VM") + nn +
               QStringLiteral(" - ") + besuche(bit, false) + QStringLiteral(" RestTotal, NULL GueltigBis, ") +
               woche + QStringLiteral(" FROM tab_rezepte_pt r WHERE r.Kunden_ID = ") + k +
               QStringLiteral(" AND r.StandortID = ") + L + QStringLiteral(" AND r.istFertig = 0") +
               (n == 2 ? QStringLiteral(" AND r.VM2 > 0") : QString());
    };
    const QString pt = ptTeil(1) + QStringLiteral(" UNION ALL ") + ptTeil(2);
    // For contracts the count covers the interval of the service, which is the week, month or day;
    // with another interval every visit counts. Their RestTotal is a constant other than 0, so
    // visits left in the period show as "noch". For tab_rezepte the mask 126 counts visits with
    // any of the bits 1 to 6 (2 + 4 + 8 + 16 + 32 + 64).
    const QString sql =
        QStringLiteral(
            "SELECT 2 Typ, r.RezeptArtID, r.Rezept_ID, 0 VRE, COALESCE(dl.Bezeichnung, '') Leistungen, "
            "vl.DPZ_Art, vl.DPZ, (SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE v.RKV_ID = r.Rezept_ID "
            "AND v.StandortID = r.StandortID AND v.Leistung & (1 << vl.Leistung_ID) AND CASE vl.DPZ_Art "
            "WHEN 'Woche' THEN YEARWEEK(v.Datum, 3) = YEARWEEK(CURDATE(), 3) "
            "WHEN 'Monat' THEN DATE_FORMAT(v.Datum, '%Y%m') = DATE_FORMAT(CURDATE(), '%Y%m') "
            "WHEN 'Tag' THEN DATE(v.Datum) = CURDATE() ELSE 1 END) Zaehler, 999999 RestTotal, "
            "COALESCE(vl.GueltigBis, r.GueltigBis) GueltigBis, ib.Uebrig "
            "FROM tab_vertraege r INNER JOIN tab_vertrag_leistungen vl ON vl.Rezept_ID = r.Rezept_ID "
            "AND vl.Standort_ID = r.StandortID "
            "LEFT JOIN tab_vertrag_dienstleistungen dl ON dl.Dienstleistung_ID = vl.Dienstleistung_ID "
            "LEFT JOIN tab_intervalle_bez ib ON ib.Intervall_Art = vl.DPZ_Art WHERE r.Kunden_ID = ") +
        k + QStringLiteral(" AND r.StandortID = ") + L +
        QStringLiteral(" AND r.istFertig <> 1 UNION ALL "
                       "SELECT 1 Typ, r.RezeptArtID, r.Rezept_ID, r.Anzahl - ") +
        besuche(QStringLiteral("126"), false) +
        QStringLiteral(
            " VRE, IF(r.RezeptArtID = 1, 'Rehasport', 'Funktionstraining') Leistungen, 'Woche' DPZ_Art, "
            "IF(r.RezeptArtID = 1, r.EmpfAnzProWoche, r.DurchfuehrungProWoche) DPZ, ") +
        besuche(QStringLiteral("2"), true) + QStringLiteral(" Zaehler, r.Anzahl - ") +
        besuche(QStringLiteral("2"), false) + QStringLiteral(" RestTotal, r.GueltigBis, ") + woche +
        QStringLiteral(" FROM tab_rezepte r WHERE r.Kunden_ID = ") + k +
        QStringLiteral(" AND r.StandortID = ") + L + QStringLiteral(" AND r.istFertig = 0 UNION ALL ") + pt;
    return sql;
}

void TFRAME_TAGESLISTE::LoadKurstermine()
{
    TMemTable& kurse = ClientDataSet_Kurse;
    TConnection* conn = DMConnection();
    if (!conn || !conn->Connected())
        return;
    const TDateTime now = serverNow();
    GroupBox_Kurse->setTitle(SameDate(FDateTagesListe, now) ? QStringLiteral("Kurstermine heute")
                                                            : QStringLiteral("Kurstermine (nur Ansicht)"));
    const TSqlRows rows = conn->Select(KurstermineSQL(standort(), FDateTagesListe, FFilterKursDL));
    // The table is rebuilt from nothing; with the controls off the grid does not react to the
    // half-filled state.
    kurse.DisableControls();
    kurse.Close();
    kurse.CreateDataSet();
    // The values go in by position and must follow the order of the FieldDefs in setupDataSets.
    const auto add = [&kurse](const QString& serie, int n, TDateTime beginn, int color, bool bold, int align,
                              const QString& txt, const QString& titel, const QString& zeit) {
        kurse.AppendRecord(
            {serie, n, DateTimeToVariant(beginn), color, bold ? 1 : 0, align, txt, titel, zeit});
    };
    // Minutes since midnight: 630 / 60 = 10 and 630 % 60 = 30 give "10:30".
    const auto hhmm = [](int minutes) {
        return QStringLiteral("%1:%2")
            .arg(minutes / 60, 2, 10, QLatin1Char('0'))
            .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    };
    const auto zwei = [](const QVariant& v) {
        return QStringLiteral("%1").arg(v.toInt(), 2, 10, QLatin1Char('0'));
    };
    int i = 0;
    for (const QVariantList& r : rows.Rows) {
        const QString serie = r.value(0).toString();
        const int start = r.value(2).toInt();
        // Minutes become a day fraction, 630 / 1440 = 0.4375, which is added to the date of the
        // shown day.
        const TDateTime beginn = FDateTagesListe + start / 1440.0;
        const bool begonnen = beginn < now;
        // Courses that have begun get one pair of colours, coming ones another. i counts courses
        // and not rows, so the shade changes from block to block.
        const int color = begonnen ? (i % 2 == 0 ? 14211288 : 13158600) : (i % 2 == 0 ? 16765102 : 8911466);
        const QString titel = r.value(1).toString();
        const QString zeit = hhmm(start) + QStringLiteral(" - ") + hhmm(r.value(3).toInt());
        // A course takes three rows: title, time and numbers. They share Serien_ID, title and
        // time, so a click, a drop or a double click works the same on each of them.
        add(serie, 0, beginn, color, true, 0, titel, titel, zeit);
        add(serie, 1, beginn, color, false, 2, zeit, titel, zeit);
        add(serie, 2, beginn, color, false, 0,
            QStringLiteral("Z ") + zwei(r.value(4)) + QStringLiteral(" | A ") + zwei(r.value(5)) +
                QStringLiteral(" | S ") + zwei(r.value(6)),
            titel, zeit);
        ++i;
    }
    // The placeholder lines have no Serien_ID, by which the drop, double-click and drawing code
    // tells them from courses.
    if (rows.Rows.isEmpty())
        for (const QString& t :
             {QStringLiteral("Keine Kurse"), QStringLiteral("an diesem"), QStringLiteral("Tag")})
            add(QString(), 0, NullDate, int(clWindow), true, 2, t, QString(), QString());
    // Returns to the course chosen before the rebuild, or to the top when it is not in the table
    // for this day.
    if (KursSelectedSerienID.isEmpty() || !kurse.Locate(QStringLiteral("Serien_ID"), KursSelectedSerienID))
        kurse.First();
    kurse.EnableControls();
    OstraDevDbGrid_Kurse->Invalidate();
}

void TFRAME_TAGESLISTE::SetKursPanelOpen(bool Open)
{
    // LoadTagesListe reads this flag as well, so the courses are not queried with each load while
    // the panel is closed.
    m_kursPanelOpen = Open;
    GroupBox_Kurse->setVisible(Open);
    Button_Kurse->setText(Open ? QStringLiteral("Kurse ausblenden") : QStringLiteral("Kurse einblenden"));
    if (Open)
        LoadKurstermine();
    else
        ClientDataSet_Kurse.Close();
}

void TFRAME_TAGESLISTE::SetDetailsExpanded(bool Expanded)
{
    m_detailsExpanded = Expanded;
    Panel_Details->setVisible(Expanded);
    Button_Details->setText(Expanded ? QStringLiteral("Details ausblenden")
                                     : QStringLiteral("Details einblenden"));
    // The details were not refreshed while folded, so opening them has to fetch the data of the
    // current row.
    if (Expanded)
        RefreshSubdataFilterAndDisplays(rdcAfterScroll);
}

// ---------------------------------------------------------------------------------------------
// Printing

bool TFRAME_TAGESLISTE::CanPrint()
{
    // Set before the base class is asked and held until GetAfterPrint, so the detail panel stays
    // still in between; a refusal clears it at once.
    FIsOnPrint = true;
    if (!TFRAME_DEFAULT::CanPrint()) {
        FIsOnPrint = false;
        return false;
    }
    // Removed before it is added, so that printing again does not leave two entries of the same
    // name.
    DeleteReportDataSet(QStringLiteral("Tagesliste"));
    AddReportDataSet(QStringLiteral("Tagesliste"), &ClientDataSet_Tagesliste);
    return true;
}

void TFRAME_TAGESLISTE::GetAfterPrint()
{
    FIsOnPrint = false;
}

bool TFRAME_TAGESLISTE::CanRunReport(TReport& Report)
{
    Q_UNUSED(Report);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys, mouse, drag and drop

void TFRAME_TAGESLISTE::startDrag()
{
    // A locked day takes no assignments, and a row without visits has nothing to assign.
    if (FLockedTagesListe || rowText("VIDs").isEmpty())
        return;
    auto* drag = new QDrag(OstraDevDbGrid_Tagesliste);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(DragMime), rowText("VIDs").toUtf8());
    drag->setMimeData(mime);
    // exec() returns when the drag has ended. Qt disposes of the drag object, and the mime data
    // belong to it, so nothing is deleted here.
    drag->exec(Qt::CopyAction);
}

bool TFRAME_TAGESLISTE::eventFilter(QObject* watched, QEvent* event)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Tagesliste;
    // Events can arrive while buildUi is still at work, since the filter is installed on the day
    // list before the course grid exists.
    if (!grid || !OstraDevDbGrid_Kurse)
        return TFRAME_DEFAULT::eventFilter(watched, event);
    // The list takes the font of the window it is shown in.
    if (watched == grid && event->type() == QEvent::FontChange)
        fitColumnWidths();
    TClientDataSet& cds = ClientDataSet_Tagesliste;
    if ((watched == grid || watched == m_editor) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Comes before the plain Enter further down, whose test does not look at Ctrl and would
        // take this key as well.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            OpenKunde(false);
            return true;
        }
        // Escape drops the edit of the whole row, not merely the text in the cell, and then offers
        // the editor anew on the current cell.
        if (key->key() == Qt::Key_Escape && cds.State() == dsEdit) {
            grid->SetEditorMode(false);
            cds.Cancel();
            UpdateEditor();
            return true;
        }
        // Tested on the grid alone, so that Ctrl+Delete in an open editor still edits its text.
        if (watched == grid && key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            DeleteRow();
            return true;
        }
        // In an open editor Enter belongs to its returnPressed handler. Without one it saves a
        // pending edit and opens the choice of the current cell.
        if (watched == grid && enter && !grid->EditorMode()) {
            if (cds.State() == dsEdit)
                cds.Post();
            UpdateEditor();
            return true;
        }
    }
    // An opening drop-down takes the focus as a popup. It is part of the edit and must not end it.
    if ((watched == grid || watched == m_editor) && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Leaving the list ends the edit of a row, so that a waiting reload can run.
        QWidget* now = QApplication::focusWidget();
        // The focus moving between the grid and its own editor stays inside the list and does not
        // count as leaving.
        if (!(now && (now == grid || grid->isAncestorOf(now))))
            postOrCancelRow();
    }
    if (watched == grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The filter sees the press before the grid handles it, so the flag is cleared before
            // the grid can call prepareEditor for this press.
            m_editorAsked = false;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint pos = mouse->position().toPoint();
            // A drag needs the left button held and Qt's minimum distance from the press, so that
            // a slightly shaky click stays a click. It does not start in the title area or while
            // an editor is open.
            if ((mouse->buttons() & Qt::LeftButton) && !grid->EditorMode() && pos.y() > 20 &&
                (pos - m_dragStart).manhattanLength() >= QApplication::startDragDistance() &&
                grid->MouseCoord(pos).Y >= grid->FixedRows()) {
                startDrag();
                return true;
            }
        }
    }
    if (watched == OstraDevDbGrid_Kurse->viewport()) {
        // Gives the data row under the pointer, or -1 over the fixed rows of the grid.
        // ModelRowOfGridRow turns the drawn row into the row of the data set.
        const auto rowAt = [this](const QPoint& p) {
            const TGridCoord c = OstraDevDbGrid_Kurse->MouseCoord(p);
            return c.Y < OstraDevDbGrid_Kurse->FixedRows() ? -1
                                                           : OstraDevDbGrid_Kurse->ModelRowOfGridRow(c.Y);
        };
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const int row = rowAt(drag->position().toPoint());
            if (drag->mimeData()->hasFormat(QString::fromLatin1(DragMime)) && row >= 0 &&
                ClientDataSet_Kurse.Active()) {
                // Moving the record along with the pointer shows the user which course would take
                // the drop.
                ClientDataSet_Kurse.SetRecNo(row + 1);
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop of another format ends here; it is neither accepted nor passed on.
            if (!drop->mimeData()->hasFormat(QString::fromLatin1(DragMime)))
                return true;
            drop->acceptProposedAction();
            DropAufKurs(rowAt(drop->position().toPoint()));
            return true;
        }
    }
    return TFRAME_DEFAULT::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

TFRAME_TAGESLISTE* activeTagesliste()
{
    // Null when there is no main window, no active frame manager or no day list in it. The
    // services below take that as nothing to do.
    TOstraDevFrameManager* fm = FORM_HF ? FORM_HF->ActiveFrameManager() : nullptr;
    return fm ? dynamic_cast<TFRAME_TAGESLISTE*>(fm->FindComponent(QStringLiteral("FRAME_TAGESLISTE")))
              : nullptr;
}

} // namespace

void RegisterTagesliste()
{
    RegisterClass<TFRAME_TAGESLISTE>(QStringLiteral("TFRAME_TAGESLISTE"));
    // This dialog needs a location and customers, so it is registered with a factory of its own.
    // With the empty list given here LoadHistorie returns before it runs a query.
    RegisterClass(QStringLiteral("TForm_Besuchshistorie"), [](QWidget* parent) -> QWidget* {
        return new TForm_Besuchshistorie(parent, 0, QStringList());
    });
    RegisterClass<TForm_DLG_FolgekursCheckIn>(QStringLiteral("TForm_DLG_FolgekursCheckIn"));
    TTageslisteServices& services = TageslisteServices();
    // False when no day list is found or when CheckOutKunde declines, for example because the list
    // shows another day.
    services.CheckOutImFrame = [](const QString& AKunden_ID, const QDateTime& AZeitpunkt) {
        TFRAME_TAGESLISTE* frame = activeTagesliste();
        return frame && frame->CheckOutKunde(AKunden_ID, FromQDateTime(AZeitpunkt));
    };
    // An incremental reload is enough to bring in new visits, and the customer's id is kept for
    // the bold mark in the list.
    services.TageslisteNachladen = [](const QString& AKunden_ID, int AStandort_ID) {
        if (TFRAME_TAGESLISTE* frame = activeTagesliste())
            frame->ReloadTagesliste(false, AKunden_ID, AStandort_ID);
    };
    services.ShowBesuchshistorie = [](QWidget* AOwner, int AStandort_ID, const QStringList& AKunden) {
        TForm_Besuchshistorie dialog(AOwner, AStandort_ID, AKunden);
        dialog.exec();
    };
}
