// Contacts, bank accounts, tags, anamnesis and diagnoses of the customer record.
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/imagelist.h"
#include "components/ostradevdbctrls.h"
#include "core/data/crypto.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/form_dlg_kunde_bank_edit.h"
#include "customers/record/kundenstammdaten.h"

#include "core/data/kontaktartimages.h"
#include "platform/adoquery.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The lines a remark of 100 characters of a sentence wraps into at the width the contact's details
// have at the main window's first size.
constexpr int RemarkLines = 3;

// The parent owns the grid, as with Qt widgets generally, so callers keep a plain pointer and
// never delete it. The source may be null: the ICD-10 grid is made without one. DoLoaded runs
// before the source is attached, so the grid is set up by the time data reaches it.
TOstraDevDbGrid* makeGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->DoLoaded();
    grid->SetDataSource(source);
    return grid;
}

// Adds at the right end, so the order of the calls is the order of the columns; code that later
// addresses a column by index depends on it. An empty title leaves the caption untouched. The
// column is returned so that the caller can go on to set its ellipsis, draw style or images.
TOstraDevColumn* addColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width,
                           bool autoWidth = false)
{
    TOstraDevColumn* column = grid->Columns().Add();
    column->SetFieldName(QString::fromLatin1(field));
    if (!title.isEmpty())
        column->SetTitleCaption(title);
    column->SetWidth(width);
    column->SetAutoWidth(autoWidth);
    return column;
}

// The pictures of the contact kinds, at the index of their Kontaktart_ID: 1 telephone, 2 mobile,
// 3 e-mail, 4 messaging; 0 stays empty.
const QStringList KontaktUpdateFields = {
    QStringLiteral("Kontaktart_ID"),      QStringLiteral("Kontakt"),
    QStringLiteral("Bemerkungen"),        QStringLiteral("istPrivat"),
    QStringLiteral("Erreichbarkeit1von"), QStringLiteral("Erreichbarkeit1bis"),
    QStringLiteral("Erreichbarkeit2von"), QStringLiteral("Erreichbarkeit2bis")};

// A reachability box clicked while the details show no contact (the first one given up).
QString KeinKontaktFuerErreichbarkeitText()
{
    return QStringLiteral("Es ist kein Kontakt ausgewählt, dessen Erreichbarkeit geändert werden kann.\n"
                          "Bitte wählen Sie einen Kontakt aus oder legen Sie einen neuen an.");
}

} // namespace

// --- building ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildKontakte(QWidget* page)
{
    // This designer is shared: the three contact lists use it here, and buildAnamnese hands it to
    // the diagnosis grid, whose drawing takes the row colours from it. It therefore has to exist
    // before buildAnamnese runs, or that grid gets a null designer and draws without the
    // alternating colours.
    OstraDevDbGridDesigner_Kontakte = std::make_unique<TOstraDevDbGridDesigner>();
    OstraDevDbGridDesigner_Kontakte->SetOptions(OstraDevDbGridDesigner_Kontakte->Options() | doShowBitmaps);
    ImageList_Kontakte = KontaktartImageList();
    ADOQuery_Kunde_Kontaktdaten->Name = QStringLiteral("ADOQuery_Kunde_Kontaktdaten");
    ADOQuery_Kunde_Kontaktdaten->LockType = ltReadOnly;
    // All four client datasets read the same query through a provider of their own. The first
    // three are lists that differ only in their filter, so a contact moves to another list when
    // its kind changes, and a kind outside 1 to 4 appears in none of them. The fourth has no fixed
    // filter: it backs the details box, and ShowKontakt narrows it to one contact.
    const std::tuple<TClientDataSet*, TDataSetProvider*, TDataSource*, const char*, QString> sets[] = {
        {&ClientDataSet_TelFaxMo, &DataSetProvider_TelFaxMo, &DataSource_TelFaxMo, "ClientDataSet_TelFaxMo",
         QStringLiteral("Kontaktart_ID = 1 OR Kontaktart_ID = 2")},
        {&ClientDataSet_Internet, &DataSetProvider_Internet, &DataSource_Internet, "ClientDataSet_Internet",
         QStringLiteral("Kontaktart_ID = 3")},
        {&ClientDataSet_Messaging, &DataSetProvider_Messaging, &DataSource_Messaging,
         "ClientDataSet_Messaging", QStringLiteral("Kontaktart_ID = 4")},
        {&ClientDataSet_Kontakt_EditView, &DataSetProvider_Kontakt_EditView, &DataSource_Kontakt_EditView,
         "ClientDataSet_Kontakt_EditView", QString()}};
    for (const auto& [cds, provider, source, name, filter] : sets) {
        cds->Name = QString::fromLatin1(name);
        provider->DataSet = ADOQuery_Kunde_Kontaktdaten.get();
        cds->SetProvider(provider);
        source->SetDataSet(cds);
        // An empty filter marks the edit view. It must not get the scroll handler, because
        // ShowKontakt itself refreshes and moves that dataset and would call itself again from
        // there.
        if (!filter.isEmpty()) {
            cds->SetFilter(filter);
            cds->SetFiltered(true);
            // Moving through a list brings its row into the details, but just while the edit view
            // is browsing. A contact being entered or edited stays in place, and so does a closed
            // edit view, which Reload_Kontakte makes use of.
            cds->AfterScroll = [this](TDataSet& ds) {
                if (ds.Active() && !ds.IsEmpty() && ClientDataSet_Kontakt_EditView.State() == dsBrowse)
                    ShowKontakt(ds.FieldByName(QStringLiteral("Kontakt_ID")).AsString(), false);
            };
        }
    }
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    // A new contact starts as a private telephone number: istPrivat 1 is the value behind "Privat"
    // in the status group, and Kontaktart_ID 1 puts the row into the telephone list.
    edit.OnNewRecord = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("istPrivat")).SetAsInteger(1);
        ds.FieldByName(QStringLiteral("Kontaktart_ID")).SetAsInteger(1);
    };
    // Entering either editing state marks the whole customer record as changed and locks the three
    // lists, so the user cannot move to another row in the middle of an entry. Post and cancel
    // both lift the lock again.
    edit.AfterInsert = edit.AfterEdit = [this](TDataSet&) {
        SetDataChanged(true);
        SetKontaktListLock(true);
    };
    // A post puts the row into the client dataset's change log and writes nothing to the database.
    // The reserved id is still needed for the later insert, which is why it is released after a
    // cancel and not here.
    edit.AfterPost = [this](TDataSet&) { SetKontaktListLock(false); };
    edit.AfterCancel = [this](TDataSet&) {
        SetKontaktListLock(false);
        releaseKontaktReservation();
    };
    // The check boxes show the start times of the contact shown, whatever changed them: a row
    // chosen, a time typed or chosen, a cancel.
    DataSource_Kontakt_EditView.OnDataChange = [this](TDataSource&, TField*) { updateErreichbarkeitBoxes(); };
    // Gives a new contact its keys at the last moment, when it is posted, so an entry given up
    // earlier uses no number. Edited rows keep their keys and leave at once. An exception here
    // stops the post, and the contact stays in insert state.
    edit.BeforePost = [this](TDataSet& ds) {
        if (ds.State() != dsInsert)
            return;
        ds.FieldByName(QStringLiteral("StandortID")).SetAsInteger(ActiveStandortOr1());
        ds.FieldByName(QStringLiteral("KAM_ID")).SetAsString(GetKunden_ID());
        if (!OstraHelper)
            throw Exception(QStringLiteral("Keine neue Kontaktnummer verfügbar"));
        // The id is remembered because it stays reserved under the logged-in user until the row is
        // written or the entry is dropped. applyKontakt removes the reservation after the insert,
        // releaseKontaktReservation after a cancel.
        m_reservedKontaktID = OstraHelper->OstraMakeNewID(QStringLiteral("tab_kontakte"),
                                                          QStringLiteral("KO"), LoggedInUserID(), false);
        ds.FieldByName(QStringLiteral("Kontakt_ID")).SetAsString(m_reservedKontaktID);
    };
    // The write is done by the frame's own SQL. Setting applied tells the provider that the row is
    // dealt with, so it generates no statement of its own for it. Deletions do not come this way:
    // DeleteKontakt sends its statement directly.
    DataSetProvider_Kontakt_EditView.BeforeUpdateRecord =
        [this](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind kind, bool& applied) {
            applyKontakt(delta, kind);
            applied = true;
        };

    auto* layout = new QGridLayout(page);
    const auto listGroup = [&](const QString& title, const char* name, const char* gridName,
                               TDataSource* source, const QString& column) {
        auto* box = new QGroupBox(title, page);
        box->setObjectName(QString::fromLatin1(name));
        auto* grid = makeGrid(box, gridName, source);
        grid->SetDesigner(OstraDevDbGridDesigner_Kontakte.get());
        TOstraDevColumn* kind = addColumn(grid, "Kontaktart_ID", QStringLiteral("#"), 22);
        kind->SetDrawStyle(cdsListImage);
        kind->SetImageList(ImageList_Kontakte);
        // A long address and a remark of a sentence end in an ellipsis inside the list and are shown
        // whole as the cell's hint.
        addColumn(grid, "Kontakt", column, 200)->SetTextEllipsis(true);
        addColumn(grid, "Bemerkungen", QStringLiteral("Bemerkung"), 100, true)->SetTextEllipsis(true);
        grid->SetFitColumnsToWidth(true);
        grid->installEventFilter(this);
        auto* boxLayout = new QVBoxLayout(box);
        // Narrow margins: the lists and the contact's details share the height of the record.
        boxLayout->setContentsMargins(6, 4, 6, 6);
        boxLayout->addWidget(grid);
        return std::pair{box, grid};
    };
    auto [telBox, telGrid] =
        listGroup(QStringLiteral(" Telefon / Fax / Mobilfunk  "), "GroupBox_TelFaxMo",
                  "OstraDevDbGrid_Kontakt_TelFaMo", &DataSource_TelFaxMo, QStringLiteral("Rufnummer"));
    auto [netBox, netGrid] =
        listGroup(QStringLiteral(" Webseite / E-Mail Adressen  "), "GroupBox_Internet",
                  "OstraDevDbGrid_Kontakt_Internet", &DataSource_Internet, QStringLiteral("Adresse"));
    auto [msgBox, msgGrid] =
        listGroup(QStringLiteral(" Instant Messaging (AIM, Skype) "), "GroupBox_Messaging",
                  "OstraDevDbGrid_Kontakt_Messaging", &DataSource_Messaging, QStringLiteral("Benutzername"));
    OstraDevDbGrid_Kontakt_TelFaMo = telGrid;
    OstraDevDbGrid_Kontakt_Internet = netGrid;
    OstraDevDbGrid_Kontakt_Messaging = msgGrid;
    layout->addWidget(telBox, 0, 0);
    layout->addWidget(netBox, 1, 0);
    layout->addWidget(msgBox, 2, 0);
    // The three lists share the spare height equally. The details box in row 3 gets no stretch, so
    // it keeps the height its controls ask for while the lists grow and shrink.
    for (int row = 0; row < 3; ++row)
        layout->setRowStretch(row, 1);

    GroupBox_Kontakt_EditView =
        new QGroupBox(QStringLiteral(" Details des ausgewählten Kontaktdatensatzes  "), page);
    GroupBox_Kontakt_EditView->setObjectName(QStringLiteral("GroupBox_Kontakt_EditView"));
    auto* form = new QGridLayout(GroupBox_Kontakt_EditView);
    // Close rows: the details share the record's height with the three lists.
    form->setVerticalSpacing(3);
    // The list source supplies the names of the kinds, the data source the contact being edited.
    // Choosing a name writes its Kontaktart_ID into the edit view; the name itself is not stored
    // with the contact.
    DBLookupComboBox_Kontaktart = new TDBLookupComboBox(GroupBox_Kontakt_EditView);
    DBLookupComboBox_Kontaktart->setObjectName(QStringLiteral("DBLookupComboBox_Kontaktart"));
    DBLookupComboBox_Kontaktart->SetListSource(&DataSource_Kontaktarten);
    DBLookupComboBox_Kontaktart->SetKeyField(QStringLiteral("Kontaktart_ID"));
    DBLookupComboBox_Kontaktart->SetListField(QStringLiteral("Kontaktart"));
    DBLookupComboBox_Kontaktart->SetDataSource(&DataSource_Kontakt_EditView);
    DBLookupComboBox_Kontaktart->SetDataField(QStringLiteral("Kontaktart_ID"));
    const auto edit_ = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(GroupBox_Kontakt_EditView);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataSource(&DataSource_Kontakt_EditView);
        e->SetDataField(QString::fromLatin1(field));
        return e;
    };
    DBEdit_Kontakt = edit_("DBEdit_Kontakt", "Kontakt");
    // A remark of up to 100 characters wraps within the box's width, as one line of text.
    DBEdit_Kontakt_Bemerkung = new TDBMemo(GroupBox_Kontakt_EditView);
    DBEdit_Kontakt_Bemerkung->setObjectName(QStringLiteral("DBEdit_Kontakt_Bemerkung"));
    DBEdit_Kontakt_Bemerkung->MaxLength = 100;
    // Return adds no line break and Tab moves on to the next control, so the memo behaves like a
    // wrapped single-line edit. With both scroll bars off, the fixed height set below has to show
    // the whole remark.
    DBEdit_Kontakt_Bemerkung->WantReturns = false;
    DBEdit_Kontakt_Bemerkung->setTabChangesFocus(true);
    DBEdit_Kontakt_Bemerkung->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBEdit_Kontakt_Bemerkung->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBEdit_Kontakt_Bemerkung->SetDataSource(&DataSource_Kontakt_EditView);
    DBEdit_Kontakt_Bemerkung->SetDataField(QStringLiteral("Bemerkungen"));
    // Text lines plus the document margin and the frame, each counted at top and bottom. With a
    // line spacing of 16, a margin of 4 and a frame of 1 this gives 3 * 16 + 2 * 4 + 2 * 1 = 58
    // pixels. The margin is a fraction in Qt and is rounded up, so the last line is not cut off.
    DBEdit_Kontakt_Bemerkung->setFixedHeight(
        RemarkLines * DBEdit_Kontakt_Bemerkung->fontMetrics().lineSpacing() +
        2 * int(std::ceil(DBEdit_Kontakt_Bemerkung->document()->documentMargin())) +
        2 * DBEdit_Kontakt_Bemerkung->frameWidth());
    form->addWidget(new QLabel(QStringLiteral("Kontaktart:"), GroupBox_Kontakt_EditView), 0, 0);
    form->addWidget(DBLookupComboBox_Kontaktart, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Kontakt:"), GroupBox_Kontakt_EditView), 1, 0);
    form->addWidget(DBEdit_Kontakt, 1, 1);
    // The remark takes the box's whole width under its label: its 100 characters wrap into
    // fewer lines there, and the box has no height to spare at the main window's first size.
    form->addWidget(new QLabel(QStringLiteral("Bemerkung:"), GroupBox_Kontakt_EditView), 2, 0, 1, 2);
    form->addWidget(DBEdit_Kontakt_Bemerkung, 3, 0, 1, 2);
    DBRadioGroup_Kontakt_Status = new TDBRadioGroup(GroupBox_Kontakt_EditView);
    DBRadioGroup_Kontakt_Status->setObjectName(QStringLiteral("DBRadioGroup_Kontakt_Status"));
    DBRadioGroup_Kontakt_Status->setTitle(QStringLiteral(" Status / Zuordnung "));
    DBRadioGroup_Kontakt_Status->SetItems({QStringLiteral("Geschäftlich"), QStringLiteral("Privat")});
    // Items and values belong together by position: "Geschäftlich" stores 0 and "Privat" stores 1.
    // Reordering one list without the other would swap the meaning of stored contacts.
    DBRadioGroup_Kontakt_Status->SetValues({QStringLiteral("0"), QStringLiteral("1")});
    DBRadioGroup_Kontakt_Status->SetColumns(2);
    DBRadioGroup_Kontakt_Status->SetDataSource(&DataSource_Kontakt_EditView);
    DBRadioGroup_Kontakt_Status->SetDataField(QStringLiteral("istPrivat"));
    form->addWidget(DBRadioGroup_Kontakt_Status, 4, 0, 1, 2);
    auto* reach = new QGroupBox(QStringLiteral(" Erreichbarkeitszeitraum "), GroupBox_Kontakt_EditView);
    reach->setObjectName(QStringLiteral("GroupBox_Erreichbarkeit"));
    auto* reachGrid = new QGridLayout(reach);
    // Despite their names these boxes are bound to no field. updateErreichbarkeitBoxes derives
    // their state from the start times, and SetErreichbarkeit turns a click into times.
    DBCheckBox_Erreichbarkeit_1 = new QCheckBox(QStringLiteral("Vormittag"), reach);
    DBCheckBox_Erreichbarkeit_1->setObjectName(QStringLiteral("DBCheckBox_Erreichbarkeit_1"));
    DBCheckBox_Erreichbarkeit_2 = new QCheckBox(QStringLiteral("Nachmittag"), reach);
    DBCheckBox_Erreichbarkeit_2->setObjectName(QStringLiteral("DBCheckBox_Erreichbarkeit_2"));
    // The times are typed by the rule of every time field; the check boxes clear them.
    const auto timeEdit = [&](const char* name, const char* field) {
        auto* e = new TOstraDevDbDateTimePicker(reach);
        e->setObjectName(QString::fromLatin1(name));
        e->SetFormat(QStringLiteral("HH:mm"));
        e->ConfirmDelete = false;
        e->SetDataSource(&DataSource_Kontakt_EditView);
        e->SetDataField(QString::fromLatin1(field));
        e->DoLoaded();
        return e;
    };
    DBEdit_Erreichbarkeit1von = timeEdit("DBEdit_Erreichbarkeit1von", "Erreichbarkeit1von");
    DBEdit_Erreichbarkeit1bis = timeEdit("DBEdit_Erreichbarkeit1bis", "Erreichbarkeit1bis");
    DBEdit_Erreichbarkeit2von = timeEdit("DBEdit_Erreichbarkeit2von", "Erreichbarkeit2von");
    DBEdit_Erreichbarkeit2bis = timeEdit("DBEdit_Erreichbarkeit2bis", "Erreichbarkeit2bis");
    reachGrid->addWidget(DBCheckBox_Erreichbarkeit_1, 0, 0);
    reachGrid->addWidget(DBEdit_Erreichbarkeit1von, 0, 1);
    reachGrid->addWidget(DBEdit_Erreichbarkeit1bis, 0, 2);
    reachGrid->addWidget(DBCheckBox_Erreichbarkeit_2, 1, 0);
    reachGrid->addWidget(DBEdit_Erreichbarkeit2von, 1, 1);
    reachGrid->addWidget(DBEdit_Erreichbarkeit2bis, 1, 2);
    form->addWidget(reach, 5, 0, 1, 2);
    // The clicked signal comes from the user's action and not from setChecked. With toggled
    // instead, each refresh of the boxes from the data would run SetErreichbarkeit and put the
    // contact into edit.
    connect(DBCheckBox_Erreichbarkeit_1, &QCheckBox::clicked, this,
            [this](bool on) { SetErreichbarkeit(1, on); });
    connect(DBCheckBox_Erreichbarkeit_2, &QCheckBox::clicked, this,
            [this](bool on) { SetErreichbarkeit(2, on); });
    // Below the lists: beside them neither would keep room for its texts at the main window's
    // first size.
    layout->addWidget(GroupBox_Kontakt_EditView, 3, 0);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildBank(QWidget* page)
{
    TADOQuery& q = *ADOQuery_Bankverbindungen;
    q.Name = QStringLiteral("ADOQuery_Bankverbindungen");
    q.LockType = ltReadOnly;
    // The IBAN is not read from the table: it is a calculated field, worked out for a row from its
    // BLZ and Kontonummer by KontoIBAN. It needs to be added before the query opens. The size of
    // 34 is the longest IBAN the standard allows.
    q.AddCalcField(QStringLiteral("IBAN"), ftString, 34);
    q.OnCalcFields = [](TDataSet& ds) { ds.FieldByName(QStringLiteral("IBAN")).SetAsString(KontoIBAN(ds)); };
    DataSource_Bankverbindungen.SetDataSet(&q);
    auto* box = new QGroupBox(QStringLiteral(" Bankverbindungen des Kunden "), page);
    box->setObjectName(QStringLiteral("GroupBox_Bankverbindungen"));
    OstraDevDbGrid_Kunde_Bankdaten =
        makeGrid(box, "OstraDevDbGrid_Kunde_Bankdaten", &DataSource_Bankverbindungen);
    addColumn(OstraDevDbGrid_Kunde_Bankdaten, "Kontonummer", QStringLiteral("Kontonummer"), 90);
    addColumn(OstraDevDbGrid_Kunde_Bankdaten, "BLZ", QStringLiteral("Bankleitzahl"), 90);
    addColumn(OstraDevDbGrid_Kunde_Bankdaten, "IBAN", QStringLiteral("IBAN"), 200, true)
        ->SetTextEllipsis(true);
    // The double click also arrives when the list is empty or not loaded, where there is no BK_ID
    // to open, so both cases are tested first.
    OstraDevDbGrid_Kunde_Bankdaten->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        TADOQuery& list = *ADOQuery_Bankverbindungen;
        if (list.Active() && !list.IsEmpty())
            Edit_Bankverbindung(list.FieldByName(QStringLiteral("BK_ID")).AsString(), false);
    };
    (new QVBoxLayout(box))->addWidget(OstraDevDbGrid_Kunde_Bankdaten);
    (new QVBoxLayout(page))->addWidget(box);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildAnamnese()
{
    auto* layout = new QGridLayout(TabSheet_Kunde_Anamnese);
    layout->setObjectName(QStringLiteral("GridPanel_Anamnese"));
    TADOQuery& q = *ADOQuery_Kunde_Anamnese;
    q.Name = QStringLiteral("ADOQuery_Kunde_Anamnese");
    // Batch locking keeps posted rows in the local recordset and sends nothing to the table.
    // Load_Anamnese relies on this: it replaces the stored cipher by the readable text and posts
    // it, which must not reach the database. The actual write is the statement in
    // beforePostAnamnese.
    q.LockType = ltBatchOptimistic;
    // Loading also goes through Edit in order to decrypt the text. Without the flag, merely
    // opening a customer would mark the record as changed.
    q.AfterEdit = [this](TDataSet&) {
        if (!FIsLoadingAnamnese)
            SetDataChanged(true);
    };
    q.BeforePost = [this](TDataSet&) { beforePostAnamnese(); };
    DataSource_Kunde_Anamnese.SetDataSet(&q);
    auto* text = new QGroupBox(QStringLiteral(" Freitexteingabe - Hinweise zur Behandlung und Anamnese"),
                               TabSheet_Kunde_Anamnese);
    text->setObjectName(QStringLiteral("GroupBox_Anamnese"));
    auto* textLayout = new QVBoxLayout(text);
    DBMemo_Kunde_Anamnese = new TDBMemo(text);
    DBMemo_Kunde_Anamnese->setObjectName(QStringLiteral("DBMemo_Kunde_Anamnese"));
    DBMemo_Kunde_Anamnese->SetDataSource(&DataSource_Kunde_Anamnese);
    DBMemo_Kunde_Anamnese->SetDataField(QStringLiteral("Anamnese"));
    auto* datum = new QPushButton(QStringLiteral("Datum einfügen"), text);
    datum->setObjectName(QStringLiteral("Button_MakeDatum_Anamnese"));
    connect(datum, &QPushButton::clicked, this, [this] { Action_NewDateAnamneseExecute(); });
    textLayout->addWidget(datum, 0, Qt::AlignLeft);
    textLayout->addWidget(DBMemo_Kunde_Anamnese, 1);

    // Daten gets 255 characters, Rezept_ID 10, and the two integers have no size. Load_Diagnosen
    // appends its rows by position, so the order here must match the value lists there: text,
    // prescription, colour, heading mark.
    for (auto [name, type] : {std::pair{"Daten", ftString},
                              {"Rezept_ID", ftString},
                              {"NumOfColor", ftInteger},
                              {"LineBts", ftInteger}})
        ClientDataSet_Kunde_Diagnosen.FieldDefs().Add(
            QString::fromLatin1(name), type,
            type == ftString ? (QLatin1String(name) == QLatin1String("Daten") ? 255 : 10) : 0);
    DataSource_Kunde_Diagnosen.SetDataSet(&ClientDataSet_Kunde_Diagnosen);
    auto* diag = new QGroupBox(QStringLiteral(" Ärztliche Diagnosen - Angaben aus Verordnungen"),
                               TabSheet_Kunde_Anamnese);
    diag->setObjectName(QStringLiteral("GroupBox_Diagnosen"));
    auto* diagLayout = new QVBoxLayout(diag);
    OstraDevDbGrid_Diagnosen = makeGrid(diag, "OstraDevDbGrid_Diagnosen", &DataSource_Kunde_Diagnosen);
    addColumn(OstraDevDbGrid_Diagnosen, "Daten", QStringLiteral("Daten"), 300, true);
    OstraDevDbGrid_Diagnosen->SetDesigner(OstraDevDbGridDesigner_Kontakte.get());
    // A prescription's heading is bold; the rows of one prescription share a colour, alternating
    // from one prescription to the next.
    OstraDevDbGrid_Diagnosen->OnDrawColumnCell = [](TOstraDevDbGrid* grid, const QRect& rect, int dataCol,
                                                    TOstraDevColumn* column, TGridDrawState state) {
        TGridCanvas& canvas = grid->Canvas();
        // The lowest bit of LineBts marks a heading: Load_Diagnosen stores 1 for the line that
        // names the prescription and 0 for the diagnoses below it. Font and colours have to be set
        // before DefaultDrawColumnCell, which paints with them.
        if (grid->DrawFieldValue(QStringLiteral("LineBts")).toInt() & 1)
            canvas.Font.setBold(true);
        if (const TOstraDevDbGridDesigner* designer = grid->Designer()) {
            const TOstraDevRowColors& colors = designer->RowColors();
            // NumOfColor is 0 or 1 and belongs to the prescription, not to the row number. Its
            // first value in a filled list is 1, so the topmost prescription is drawn in the even
            // colours and the next one in the odd ones.
            const bool first = grid->DrawFieldValue(QStringLiteral("NumOfColor")).toInt() == 0;
            canvas.BrushColor = first ? colors.OddRowColor() : colors.EvenRowColor();
            canvas.FontColor = first ? colors.OddRowTextColor() : colors.EvenRowTextColor();
        }
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    CheckBox_Diagnosen_Therapieziele = new QCheckBox(QStringLiteral("Therapieziele anzeigen"), diag);
    CheckBox_Diagnosen_Therapieziele->setObjectName(QStringLiteral("CheckBox_Diagnosen_Therapieziele"));
    // Ticked, the list is loaded with kind 3, which reads one more diagnosis column from both
    // prescription tables than kind 2 does. A new customer, or a record that is not open, has
    // nothing to load, and the click then changes just the box.
    connect(CheckBox_Diagnosen_Therapieziele, &QCheckBox::clicked, this, [this](bool on) {
        if (!FIsNewCustomer && ADOQuery_Kunde_Stammdaten->Active())
            Load_Diagnosen(GetKunden_ID(), ActiveStandortOr1(), on ? 3 : 2);
    });
    diagLayout->addWidget(OstraDevDbGrid_Diagnosen, 1);
    diagLayout->addWidget(CheckBox_Diagnosen_Therapieziele);

    auto* icd = new QGroupBox(QStringLiteral(" Diagnosen gemäß ICD-10"), TabSheet_Kunde_Anamnese);
    icd->setObjectName(QStringLiteral("GroupBox_ICD10"));
    auto* icdLayout = new QVBoxLayout(icd);
    icdLayout->addWidget(makeGrid(icd, "OstraDevDbGrid_Diagnosen_ICD10_Patient", nullptr), 1);

    layout->addWidget(text, 1, 0, 2, 1);
    layout->addWidget(diag, 1, 1);
    layout->addWidget(icd, 2, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    layout->setRowStretch(1, 1);
    layout->setRowStretch(2, 1);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildEtiketten()
{
    auto* layout = new QGridLayout(TabSheet_Kunde_Etiketten);
    layout->setObjectName(QStringLiteral("GridPanel_Etiketten"));
    ClientDataSet_ETK_Kategorien.Name = QStringLiteral("ClientDataSet_ETK_Kategorien");
    // Without the global lookup module the provider keeps no dataset, and Load_ETKKategorien then
    // returns before it opens anything.
    if (DM_GlobalLookup)
        DataSetProvider_ETK_Kategorien.DataSet = &DM_GlobalLookup->ADOQuery_ETK_Kategorien;
    ClientDataSet_ETK_Kategorien.SetProvider(&DataSetProvider_ETK_Kategorien);
    // The tag list depends on the category row, so it is brought up to date both when the
    // categories open and when the user moves to another one.
    ClientDataSet_ETK_Kategorien.AfterOpen = [this](TDataSet&) { Refresh_ETKKunde(); };
    ClientDataSet_ETK_Kategorien.AfterScroll = [this](TDataSet&) { Refresh_ETKKunde(); };
    DataSource_ETK_Kategorien.SetDataSet(&ClientDataSet_ETK_Kategorien);
    ADOQuery_ETK_Kunde->Name = QStringLiteral("ADOQuery_ETK_Kunde");
    ADOQuery_ETK_Kunde->LockType = ltReadOnly;
    DataSetProvider_ETK_Kunde.DataSet = ADOQuery_ETK_Kunde.get();
    // Ticking a tag edits a row that the query already delivered, so changed rows are the ones
    // that carry something to write. Other kinds are reported as done without a statement.
    DataSetProvider_ETK_Kunde.BeforeUpdateRecord = [this](TDataSetProvider&, TDataSet&, TDataSet& delta,
                                                          TUpdateKind kind, bool& applied) {
        if (kind == ukModify)
            applyETK(delta);
        applied = true;
    };
    ClientDataSet_ETK_Kunde.Name = QStringLiteral("ClientDataSet_ETK_Kunde");
    ClientDataSet_ETK_Kunde.SetProvider(&DataSetProvider_ETK_Kunde);
    ClientDataSet_ETK_Kunde.AfterEdit = [this](TDataSet&) { SetDataChanged(true); };
    DataSource_ETK_Kunde.SetDataSet(&ClientDataSet_ETK_Kunde);
    OstraDevDbGrid_Etiketten_Kategorien =
        makeGrid(TabSheet_Kunde_Etiketten, "OstraDevDbGrid_Etiketten_Kategorien", &DataSource_ETK_Kategorien);
    addColumn(OstraDevDbGrid_Etiketten_Kategorien, "Kategorie", QStringLiteral("Kategorie"), 200, true);
    OstraDevDbGrid_Etiketten_Werte =
        makeGrid(TabSheet_Kunde_Etiketten, "OstraDevDbGrid_Etiketten_Werte", &DataSource_ETK_Kunde);
    // This column must stay the first and Bezeichnung the second: Load_ETKKunde puts the chosen
    // category's name into the caption of column index 1, and ToggleETK looks for the field name
    // SEL.
    TOstraDevColumn* sel = addColumn(OstraDevDbGrid_Etiketten_Werte, "SEL", QStringLiteral("X"), 25);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    addColumn(OstraDevDbGrid_Etiketten_Werte, "Bezeichnung", QStringLiteral("Bezeichnung"), 250, true);
    OstraDevDbGrid_Etiketten_Werte->OnDrawColumnCell = [](TOstraDevDbGrid* grid, const QRect& rect,
                                                          int dataCol, TOstraDevColumn* column,
                                                          TGridDrawState state) {
        // The tag's name is black when it is assigned to the customer and grey when it is not.
        // Reading SEL through DrawFieldValue takes the value of the row being painted, not of the
        // selected one.
        if (column && column->FieldName() == QLatin1String("Bezeichnung"))
            grid->Canvas().FontColor =
                grid->DrawFieldValue(QStringLiteral("SEL")).toInt() == 1 ? clBlack : clGray;
        grid->DefaultDrawColumnCell(rect, dataCol, column, state);
    };
    OstraDevDbGrid_Etiketten_Werte->OnCellsClick = [this](TOstraDevDbGrid*) { ToggleETK(); };
    OstraDevDbGrid_Etiketten_Werte->installEventFilter(this);
    layout->addWidget(OstraDevDbGrid_Etiketten_Kategorien, 1, 0);
    layout->addWidget(OstraDevDbGrid_Etiketten_Werte, 1, 1);
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(1, 1);
}

// --- contacts ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Kontakte(const QString& Kunden_ID)
{
    // In tab_kontakte the customer's id is stored as KAM_ID. The rows are limited to the active
    // site as well, so contacts of the same customer at another site are not shown.
    TADOQuery& q = *ADOQuery_Kunde_Kontaktdaten;
    SetQueryLines(q, {QStringLiteral("SELECT * FROM tab_kontakte"), QStringLiteral("WHERE 1=1"),
                      QStringLiteral("AND"), QStringLiteral("KAM_ID = ") + sqlfSingleQuoted(Kunden_ID, true),
                      QStringLiteral("AND"),
                      QStringLiteral("StandortID = ") + QString::number(ActiveStandortOr1())});
    q.Open();
    // Without a contact there is nothing to detail, and the box is hidden. ShowKontakt shows it
    // again when a new contact is begun.
    GroupBox_Kontakt_EditView->setVisible(!q.IsEmpty());
    // The client datasets hold copies of the rows, so reopening the query alone would leave them
    // with the old ones. The edit view comes last, after the lists it follows have been filled.
    for (TClientDataSet* cds : {&ClientDataSet_TelFaxMo, &ClientDataSet_Internet, &ClientDataSet_Messaging,
                                &ClientDataSet_Kontakt_EditView}) {
        cds->Close();
        cds->Open();
    }
    if (!ClientDataSet_TelFaxMo.IsEmpty())
        ShowKontakt(ClientDataSet_TelFaxMo.FieldByName(QStringLiteral("Kontakt_ID")).AsString(), false);
    updateErreichbarkeitBoxes();
}

// Brings one contact into the details box, or starts a new one when New is set; Kontakt_ID is then
// ignored. A stored contact is fetched only while the edit view is browsing, so a call during an
// entry leaves the entry as it is.
void TFRAME_Kundenstammdaten_OstraDevCtrl::ShowKontakt(const QString& Kontakt_ID, bool New)
{
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    if (New && !edit.Active())
        edit.Open();
    if (!edit.Active())
        return;
    if (New) {
        // The filter still names the contact shown before. It has to go before the append, or it
        // would apply to the new row, which has no Kontakt_ID yet.
        edit.SetFiltered(false);
        edit.Append();
        GroupBox_Kontakt_EditView->show();
        if (edit.State() == dsInsert)
            DBLookupComboBox_Kontaktart->setFocus();
    } else if (edit.State() == dsBrowse) {
        // The filter is taken off first so that the refresh and the search cover all contacts of
        // the customer and not just the one shown. Once the row is found, the filter is set to it
        // and the edit view holds that single contact. Quotes in the id are doubled for the
        // filter: A'1 becomes 'A''1'.
        edit.SetFiltered(false);
        edit.Refresh();
        if (edit.Locate(QStringLiteral("Kontakt_ID"), Kontakt_ID))
            edit.SetFilter(QStringLiteral("Kontakt_ID = '") +
                           QString(Kontakt_ID).replace(QLatin1Char('\''), QStringLiteral("''")) +
                           QLatin1Char('\''));
        edit.SetFiltered(true);
    }
    updateErreichbarkeitBoxes();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Neu_KontaktExecute()
{
    CheckKundeGespeichert();
    // The contact pages are brought to the front and pending messages handled before ShowKontakt
    // runs, because it puts the focus into the kind box on that page.
    TabSet_KVK_Kontaktdaten->setCurrentIndex(1);
    PageControl_Kunde->setCurrentWidget(TabSheet_Kundenstammdaten);
    ProcessPendingMessages();
    // The details box holds one contact at a time, so an entry that is still open has to be saved
    // or cancelled first. Abort raises the silent exception, which ends the action without a
    // second message.
    const TDataSetState state = ClientDataSet_Kontakt_EditView.State();
    if (state == dsInsert || state == dsEdit) {
        MessageDlg(QStringLiteral(
                       "Vor Neuanlage eines Kontaktes muss der aktuell\n\rbearbeitete Kontakt gespeichert "
                       "werden!"),
                   mtInformation, mbOK);
        Abort();
    }
    ShowKontakt(QString(), true);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::SetKontaktListLock(bool Value)
{
    // Post and cancel unlock without asking whether a lock was set, so a call that changes nothing
    // returns early and spares the grids a repaint.
    if (FKontaktListLock == Value)
        return;
    FKontaktListLock = Value;
    for (TOstraDevDbGrid* grid : {OstraDevDbGrid_Kontakt_TelFaMo, OstraDevDbGrid_Kontakt_Internet,
                                  OstraDevDbGrid_Kontakt_Messaging}) {
        grid->setEnabled(!Value);
        grid->update();
    }
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::updateErreichbarkeitBoxes()
{
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    // A first contact being entered is the dataset's only row, which it does not count yet.
    const bool open = edit.Active() && (edit.State() == dsInsert || !edit.IsEmpty());
    // The start time alone decides the tick. With Erreichbarkeit1von empty and Erreichbarkeit1bis
    // at 12:00 the morning box is unticked; with 08:00 and an empty end it is ticked.
    DBCheckBox_Erreichbarkeit_1->setChecked(open &&
                                            !edit.FieldByName(QStringLiteral("Erreichbarkeit1von")).IsNull());
    DBCheckBox_Erreichbarkeit_2->setChecked(open &&
                                            !edit.FieldByName(QStringLiteral("Erreichbarkeit2von")).IsNull());
}

// Turns a click on a reachability box into times of the contact shown. Period is 1 for the morning
// and 2 for the afternoon and becomes part of the field names, so 2 leads to Erreichbarkeit2von
// and Erreichbarkeit2bis.
void TFRAME_Kundenstammdaten_OstraDevCtrl::SetErreichbarkeit(int Period, bool Ticked)
{
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    if (!DataSetEditing(edit)) {
        if (!edit.Active() || edit.IsEmpty()) {
            // Qt has already flipped the box by the time the click arrives. Reading it back from
            // the data undoes that, so no tick is left standing for a contact that does not exist.
            updateErreichbarkeitBoxes();
            MessageDlg(KeinKontaktFuerErreichbarkeitText(), mtInformation, mbOK);
            return;
        }
        // A click on a stored contact edits it, as a time typed into it does.
        try {
            // Going into edit can be refused by an exception. The box is then set back to the
            // stored state before the exception goes on, since no time was changed.
            edit.Edit();
        } catch (...) {
            updateErreichbarkeitBoxes();
            throw;
        }
    }
    const QString prefix = QStringLiteral("Erreichbarkeit") + QString::number(Period);
    TField& von = edit.FieldByName(prefix + QStringLiteral("von"));
    TField& bis = edit.FieldByName(prefix + QStringLiteral("bis"));
    if (!Ticked) {
        von.Clear();
        bis.Clear();
    } else {
        const auto time = [](const char* text) { return StrToTime(QString::fromLatin1(text)); };
        // Ticking fills in what is missing and keeps a time already there. With an end of 11:00
        // and no start, the morning becomes 08:00 to 11:00; with both empty it becomes 08:00 to
        // 12:00, and the afternoon 13:00 to 18:00.
        if (von.IsNull())
            von.SetAsDateTime(time(Period == 1 ? "08:00" : "13:00"));
        if (bis.IsNull())
            bis.SetAsDateTime(time(Period == 1 ? "12:00" : "18:00"));
    }
    updateErreichbarkeitBoxes();
}

// Writes the contact in the details box, if there is something to write. True means saved or
// nothing to do, false that the write was refused and the contact is kept for another try. Missing
// input ends in Abort and a failed statement in an exception, so callers have three outcomes to
// reckon with.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_Kontakt()
{
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    if (DataSetEditing(edit)) {
        // A save can be started while the cursor is still in the box, before the control has
        // passed its text on. UpdateRecord hands it to the field first, so the post does not miss
        // it.
        DBEdit_Kontakt->UpdateRecord();
        if (DBEdit_Kontakt->text().trimmed().isEmpty()) {
            // Both answers stop the save. Abort throws the entry away beforehand, which also
            // unlocks the lists and releases the id; OK leaves it open so that the missing text
            // can be typed.
            if (MessageDlg(QStringLiteral(
                               "Das Feld Kontakt muss augefüllt werden!\n\rUm die Neuanlage des Kontaktes "
                               "zu\n\rverwerfen, wählen Sie Abbrechen!"),
                           mtError, mbOK | mbAbort) == mrAbort)
                edit.Cancel();
            Abort();
        }
        // The time pickers write what is being typed with the post.
        DBEdit_Kontakt_Bemerkung->UpdateRecord();
    }
    // The second condition catches a contact that an earlier refused save has already posted. It
    // is no longer in edit, but its change is still waiting in the log.
    if (edit.Active() && (DataSetEditing(edit) || edit.ChangeCount() > 0)) {
        // Refused, the contact stays unwritten in the list for a later save. A new contact's id is
        // made as it is posted, within the save's bound.
        int failed = 0;
        // The editing state is tested again inside because such a waiting contact needs no further
        // post. Otherwise the post must come first: ApplyUpdates sends what is in the change log,
        // and a row still being edited is not in it.
        if (!InteractiveSave(DMConnection(), KundendatenGesperrtText(), [&] {
                if (DataSetEditing(edit))
                    edit.Post();
                failed = edit.ApplyUpdates(0);
            }))
            return false;
        // ApplyUpdates counts failed rows instead of throwing. Without this test a failed insert
        // would pass as saved, and the reload below would discard the input.
        if (failed > 0)
            throw Exception(edit.ApplyErrors().join(QLatin1Char('\n')));
        Reload_Kontakte();
    }
    return true;
}

// Writes one row of the edit view's change log, called by the provider during ApplyUpdates. An
// error in the statement has to leave this method as an exception, so that the row is counted as
// failed and stays in the log.
void TFRAME_Kundenstammdaten_OstraDevCtrl::applyKontakt(TDataSet& delta, TUpdateKind kind)
{
    if (kind == ukModify) {
        const QString update = BuildUpdateSQL(QStringLiteral("tab_kontakte"), &delta, KontaktUpdateFields);
        // With none of the listed fields changed there is no UPDATE to run, and a where clause on
        // its own would not be a statement.
        if (IsBlankText(update))
            return;
        execute(update + BuildKeyWhereSQL(4, &delta) + QStringLiteral("AND\r\nKAM_ID =") +
                sqlfSingleQuoted(delta.FieldByName(QStringLiteral("KAM_ID")).AsString(), true) +
                QStringLiteral("\r\nAND\r\nKontakt_ID =") +
                sqlfSingleQuoted(delta.FieldByName(QStringLiteral("Kontakt_ID")).AsString(), true));
    } else if (kind == ukInsert) {
        // The insert takes the editable fields plus the three keys. The keys are missing from
        // KontaktUpdateFields on purpose of the update branch, which uses them to find the row and
        // must not change them.
        execute(BuildInsertSQL(QStringLiteral("tab_kontakte"), &delta,
                               KontaktUpdateFields + QStringList{QStringLiteral("Kontakt_ID"),
                                                                 QStringLiteral("KAM_ID"),
                                                                 QStringLiteral("StandortID")}));
        // The row is written: its id needs no reservation any more.
        const QString id = delta.FieldByName(QStringLiteral("Kontakt_ID")).AsString();
        if (OstraHelper)
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kontakte"), id, LoggedInUserID(),
                                                         false);
        // Forgetting the id keeps a later cancel from releasing it a second time. The comparison
        // leaves a different reservation alone, should the written row not be the one it was made
        // for.
        if (id == m_reservedKontaktID)
            m_reservedKontaktID.clear();
    }
}

// Gives a reserved contact number back when the entry is dropped. Suppose a new contact was
// posted, its save was refused, and the user then edits it again and cancels: ChangeCount is still
// 1 and the waiting row carries the id, so it must stay reserved. EvenPending overrides this.
void TFRAME_Kundenstammdaten_OstraDevCtrl::releaseKontaktReservation(bool EvenPending)
{
    // A contact posted but not yet written keeps its id for the next save, unless the record goes.
    if (m_reservedKontaktID.isEmpty() || !OstraHelper ||
        (!EvenPending && ClientDataSet_Kontakt_EditView.ChangeCount() > 0))
        return;
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kontakte"), m_reservedKontaktID,
                                                 LoggedInUserID(), false);
    m_reservedKontaktID.clear();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Reload_Kontakte()
{
    TClientDataSet& edit = ClientDataSet_Kontakt_EditView;
    // Both ids are read before the close, since the fields are gone afterwards. With no contact
    // shown, the customer's own id is used and no contact is looked for by a real id.
    const QString kam = edit.Active() && !edit.IsEmpty()
                            ? edit.FieldByName(QStringLiteral("KAM_ID")).AsString()
                            : GetKunden_ID();
    const QString id = edit.Active() && !edit.IsEmpty()
                           ? edit.FieldByName(QStringLiteral("Kontakt_ID")).AsString()
                           : QString();
    // Closing the edit view first keeps the lists' scroll handlers quiet while Load_Kontakte
    // reopens them, as they act only when the edit view is browsing.
    edit.Close();
    Load_Kontakte(kam);
    if (edit.Active()) {
        // Load_Kontakte has just shown the first telephone contact, if there is one. This goes
        // back to the contact that was shown before the reload; if it is gone, the edit view stays
        // unfiltered.
        edit.SetFiltered(false);
        if (edit.Locate(QStringLiteral("Kontakt_ID"), id)) {
            edit.SetFilter(QStringLiteral("Kontakt_ID ='") +
                           QString(id).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
            edit.SetFiltered(true);
        }
    }
    updateErreichbarkeitBoxes();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::DeleteKontakt(TClientDataSet* List)
{
    if (!List || !List->Active() || List->IsEmpty())
        return;
    const TOstraBenutzerClass* user = LoggedInUser();
    // Administrators may delete without the separate right for contacts. With nobody logged in the
    // right is false, and ConfirmDelete decides with that.
    const bool right = user && (user->IstAdmin() || user->Loeschrechte.Kontaktdaten);
    if (!ConfirmDelete(1, right))
        return;
    // The id is copied and the statement built before the reload, because Load_Kontakte closes the
    // list they are read from.
    const QString kam = List->FieldByName(QStringLiteral("KAM_ID")).AsString();
    const QString sql = QStringLiteral("DELETE FROM tab_kontakte\r\nWHERE 1\r\nAND StandortID =") +
                        QString::number(List->FieldByName(QStringLiteral("StandortID")).AsInteger()) +
                        QStringLiteral("\r\nAND Kontakt_ID =") +
                        sqlfString(List->FieldByName(QStringLiteral("Kontakt_ID")).AsString(), true);
    try {
        // The lists are reloaded whatever the outcome. After a refusal or an error the row is
        // fetched again as it stands in the database, and the exception is passed on after that.
        InteractiveSave(DMConnection(), KundendatenGesperrtText(), [&] { execute(sql); });
    } catch (...) {
        Load_Kontakte(kam);
        throw;
    }
    Load_Kontakte(kam);
}

// --- bank accounts ---

QString KontoIBAN(const TDataSet& DataSet)
{
    // Returns an empty text when no IBAN can be formed: a BLZ that is not exactly 8 characters
    // long, no account number, or no data module. A BLZ of 7 characters thus leaves the column
    // blank. The method runs for rows being displayed, so incomplete data must not raise an error
    // here.
    const QString blz = DataSet.FieldByName(QStringLiteral("BLZ")).AsString();
    const QString konto = DataSet.FieldByName(QStringLiteral("Kontonummer")).AsString();
    if (blz.size() != 8 || konto.isEmpty() || !DM)
        return QString();
    return DM->OstraDevSepaWriter.MakeIBAN(blz, konto);
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Bankverbindungen(const QString& Kunden_ID)
{
    TADOQuery& q = *ADOQuery_Bankverbindungen;
    // This table names its keys KLM_ID and Standort_ID, where tab_kontakte has KAM_ID and
    // StandortID. The spellings are not interchangeable between the statements.
    SetQueryLines(q, {QStringLiteral("SELECT * FROM tab_bankverbindungen"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND KLM_ID = ") + sqlfString(Kunden_ID, true),
                      QStringLiteral("AND Standort_ID = ") + QString::number(ActiveStandortOr1())});
    q.Open();
    return q.Active();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Edit_Bankverbindung(const QString& BK_ID, bool IsNew)
{
    // An account is stored under the customer's id, so the customer has to be dealt with first.
    // The dialog does its own loading and saving; the list is read again after OK and left alone
    // after a cancel.
    CheckKundeGespeichert();
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return;
    TFORM_DLG_KUNDE_BANK_EDIT dialog;
    dialog.Load_Kontodaten(BK_ID, GetKunden_ID(), QString::number(ActiveStandortOr1()),
                           NameText({KundeName_2(), KundeName_1()}), IsNew);
    if (dialog.ShowModal() == mrOk)
        Load_Bankverbindungen(GetKunden_ID());
}

// --- tags ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::Load_ETKKategorien(bool Reload)
{
    ProcessPendingMessages();
    if (Reload && DM_GlobalLookup)
        DM_GlobalLookup->Reload_ETK_Kategorien();
    if (!DataSetProvider_ETK_Kategorien.DataSet || !DataSetProvider_ETK_Kategorien.DataSet->Active())
        return;
    // The customers' categories are those of area 1.
    ClientDataSet_ETK_Kategorien.SetFilter(QStringLiteral("Bereich_ID = 1"));
    ClientDataSet_ETK_Kategorien.SetFiltered(true);
    if (ClientDataSet_ETK_Kategorien.Active())
        ClientDataSet_ETK_Kategorien.Refresh();
    else
        ClientDataSet_ETK_Kategorien.Open();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Refresh_ETKKunde()
{
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    // An unsaved or missing customer still goes through the load, with an empty id and site 0. The
    // filter and the caption of the tag list thereby keep following the category.
    const bool row = master.Active() && !master.IsEmpty() && !FIsNewCustomer;
    const QString kunde = row ? master.FieldByName(QStringLiteral("Kunden_ID")).AsString() : QString();
    const int st = row ? master.FieldByName(QStringLiteral("StandortID")).AsInteger() : 0;
    TClientDataSet& kat = ClientDataSet_ETK_Kategorien;
    const bool katRow = kat.Active() && !kat.IsEmpty();
    Load_ETKKunde(kunde, katRow ? kat.FieldByName(QStringLiteral("Kat_ID")).AsString() : QString(), st,
                  katRow ? kat.FieldByName(QStringLiteral("Kategorie")).AsString() : QString());
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_ETKKunde(const QString& Kunden_ID, const QString& Kat_ID,
                                                         int Standort_ID, const QString& Kategorie)
{
    // Delivers the tags of all customer categories in one go, with SEL 1 for those assigned to the
    // customer. Customer and site stand in the join condition, so a tag without an assignment
    // still comes out, with SEL 0 and an empty FK_ID. FK_ID_U and ETK_ID_U are empty columns that
    // ToggleETK fills for applyETK.
    TADOQuery& q = *ADOQuery_ETK_Kunde;
    const QString st = QString::number(Standort_ID);
    const QString kunde = sqlfString(Kunden_ID, true);
    SetQueryLines(
        q, {QStringLiteral("SELECT * FROM ("), QStringLiteral("SELECT"),
            QStringLiteral("IF(ez.FK_ID IS NULL, 0,1) SEL"), QStringLiteral(",ez.Standort_ID"),
            QStringLiteral(",e.Bezeichnung"), QStringLiteral(",ez.FK_ID"), QStringLiteral(",ezk.Etk_ID"),
            QStringLiteral(",ezk.Kat_ID"), QStringLiteral(",CAST(NULL AS CHAR(10)) FK_ID_U"),
            QStringLiteral(",CAST(NULL AS CHAR(10)) ETK_ID_U"), QStringLiteral("FROM tab_etk_zu_kat ezk"),
            QStringLiteral("INNER JOIN tab_etk_kategorien ek USING (Kat_ID)"),
            QStringLiteral("INNER JOIN tab_etk e USING (Etk_ID)"),
            QStringLiteral("LEFT JOIN tab_etk_zuordnungen ez ON (ezk.Etk_ID = ez.Etk_ID AND Standort_ID = ") +
                st + QStringLiteral(" AND FK_ID = ") + kunde + QLatin1Char(')'),
            QStringLiteral("WHERE 1"),
            QStringLiteral("AND (ez.Standort_ID =") + st + QStringLiteral(" OR ez.Standort_ID IS NULL)"),
            QStringLiteral("AND (ez.FK_ID =") + kunde + QStringLiteral(" OR ez.FK_ID IS NULL)"),
            QStringLiteral("AND (ek.Bereich_ID = 1)"), QStringLiteral(") ETK")});
    bool result = false;
    try {
        q.Open();
        result = q.Active();
        if (result) {
            if (OstraDevDbGrid_Etiketten_Werte->Columns().Count() > 1)
                OstraDevDbGrid_Etiketten_Werte->Columns()[1]->SetTitleCaption(Kategorie);
            TClientDataSet& tags = ClientDataSet_ETK_Kunde;
            // The tags are fetched when the dataset is closed; otherwise changing the category
            // merely sets another filter. That is what keeps unsaved ticks of other categories
            // alive. Code that needs fresh rows has to close the dataset first, as Save_ETK does.
            if (!tags.Active()) {
                tags.Open();
                tags.SetIndexFieldNames(QStringLiteral("Bezeichnung"));
            }
            tags.SetFilter(QStringLiteral("Kat_ID = '") +
                           QString(Kat_ID).replace(QLatin1Char('\''), QStringLiteral("''")) +
                           QLatin1Char('\''));
            tags.SetFiltered(true);
        }
    } catch (...) {
        q.Close();
        throw;
    }
    // The query is needed just while the client dataset copies its rows, so it is closed on both
    // the normal and the error path.
    q.Close();
    return result;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::ToggleETK()
{
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (!master.Active() || master.IsEmpty() ||
        master.FieldByName(QStringLiteral("Kunden_ID")).AsString().isEmpty())
        return;
    // The grid reports a click in whichever column it falls. A tick changes only with the SEL
    // column selected, so a click on a name selects the tag without assigning it.
    const TField* selected = OstraDevDbGrid_Etiketten_Werte->SelectedField();
    if (!selected || selected->FieldName() != QLatin1String("SEL"))
        return;
    TClientDataSet& tags = ClientDataSet_ETK_Kunde;
    if (!tags.Active() || tags.IsEmpty())
        return;
    // Entering edit marks the customer record as changed through AfterEdit. The post at the end
    // stays in the change log, and Save_ETK writes it later.
    tags.Edit();
    TField& sel = tags.FieldByName(QStringLiteral("SEL"));
    sel.SetAsInteger(sel.AsInteger() == 0 ? 1 : 0);
    // The ids go into the two extra columns because FK_ID is null for a tag not yet assigned.
    // applyETK takes both from there, for assigning as well as for removing.
    tags.FieldByName(QStringLiteral("FK_ID_U"))
        .SetAsString(master.FieldByName(QStringLiteral("Kunden_ID")).AsString());
    tags.FieldByName(QStringLiteral("ETK_ID_U"))
        .SetAsString(tags.FieldByName(QStringLiteral("Etk_ID")).AsString());
    tags.Post();
}

// Turns one changed tick into a statement: SEL 0 removes the assignment, anything else stores it.
// REPLACE takes the place of a row with the same unique key instead of failing on it. A removal
// that finds no row passes too, as the number of affected rows is not looked at.
void TFRAME_Kundenstammdaten_OstraDevCtrl::applyETK(TDataSet& delta)
{
    const QString st = QString::number(ActiveStandortOr1());
    const QString fk = sqlfString(delta.FieldByName(QStringLiteral("FK_ID_U")).AsString(), true);
    const QString etk = sqlfString(delta.FieldByName(QStringLiteral("ETK_ID_U")).AsString(), true);
    const QString sql =
        delta.FieldByName(QStringLiteral("SEL")).AsInteger() == 0
            ? QStringLiteral("DELETE FROM tab_etk_zuordnungen\r\nWHERE\r\nStandort_ID = ") + st +
                  QStringLiteral("\r\nAND FK_ID = ") + fk + QStringLiteral("\r\nAND Etk_ID = ") + etk
            : QStringLiteral(
                  "REPLACE INTO tab_etk_zuordnungen\r\n(\r\nStandort_ID\r\n,FK_ID\r\n,ETK_ID\r\n)\r\nVALUES "
                  "(") +
                  st + QLatin1Char(',') + fk + QLatin1Char(',') + etk + QLatin1Char(')');
    // A listener gets the statement before it runs, so it also sees one that then fails.
    if (OnStatement)
        OnStatement(sql);
    ExecSQLAffected(sql);
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_ETK()
{
    TClientDataSet& tags = ClientDataSet_ETK_Kunde;
    if (tags.Active() && tags.ChangeCount() > 0) {
        // Refused, the ticks not written stay changed for a later save.
        int failed = 0;
        if (!InteractiveSave(DMConnection(), KundendatenGesperrtText(),
                             [&] { failed = tags.ApplyUpdates(0); }))
            return false;
        if (failed > 0)
            throw Exception(tags.ApplyErrors().join(QLatin1Char('\n')));
        // Closing makes Refresh_ETKKunde fetch the tags anew. Left open, the dataset would just be
        // filtered again and keep its old rows.
        tags.Close();
        Refresh_ETKKunde();
    }
    return true;
}

// --- anamnesis ---

static QString dataKey()
{
    // Loading decrypts and saving encrypts with the key returned here. The two must go on using
    // the same source, or a saved text could not be read again.
    const TOstraBenutzerClass* user = LoggedInUser();
    return user ? user->DataKey() : QString();
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Anamnese(const QString& Kunden_ID)
{
    TADOQuery& q = *ADOQuery_Kunde_Anamnese;
    // The memo is detached while the field still holds the cipher, so the user never sees it and
    // the memo does not react to the decrypting edit. Both the normal and the error path attach it
    // again.
    DBMemo_Kunde_Anamnese->SetDataSource(nullptr);
    SetQueryLines(q, {QStringLiteral("SELECT"), QStringLiteral(" Kunden_ID"), QStringLiteral(",StandortID"),
                      QStringLiteral(",Anamnese"), QStringLiteral("FROM"),
                      QStringLiteral("tab_kunden_details"), QStringLiteral("WHERE 1"),
                      QStringLiteral("AND ") + KundeStandortWhereSQL(Kunden_ID, ActiveStandortOr1(), true),
                      QStringLiteral("AND IstArchiv = 0")});
    bool result = false;
    try {
        q.Open();
        // Exactly one current row is expected. With none or several, nothing is decrypted and the
        // result is false.
        if (q.RecordCount() == 1) {
            // While the flag is set, AfterEdit does not mark the record as changed and
            // beforePostAnamnese returns at once. The post below therefore leaves the readable
            // text in the local row and writes nothing.
            FIsLoadingAnamnese = true;
            try {
                q.Edit();
                TField& text = q.FieldByName(QStringLiteral("Anamnese"));
                text.SetAsString(DecryptString(text.AsString(), dataKey()));
                q.Post();
            } catch (...) {
                // The flag must fall on an error too. Left set, later input would neither mark the
                // record as changed nor be written by a post.
                FIsLoadingAnamnese = false;
                throw;
            }
            FIsLoadingAnamnese = false;
            result = true;
        }
    } catch (...) {
        DBMemo_Kunde_Anamnese->SetDataSource(&DataSource_Kunde_Anamnese);
        throw;
    }
    DBMemo_Kunde_Anamnese->SetDataSource(&DataSource_Kunde_Anamnese);
    return result;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::beforePostAnamnese()
{
    if (FIsLoadingAnamnese)
        return;
    TADOQuery& q = *ADOQuery_Kunde_Anamnese;
    const TField& text = q.FieldByName(QStringLiteral("Anamnese"));
    // An unchanged text is not written again. The null states are compared as well because a null
    // and an empty text both read as an empty string, and a change between them would otherwise go
    // unnoticed.
    const QVariant oldValue = text.OldValue();
    if (oldValue.isValid() && oldValue.toString() == text.AsString() && oldValue.isNull() == text.IsNull())
        return;
    // The field keeps the readable text for the memo; just the statement carries the cipher. An
    // exception here stops the post, so the row remains in edit with what was typed.
    const QString cipher = EncryptString(text.AsString(), dataKey());
    execute(QStringLiteral("update tab_kunden_details set\r\nAnamnese = ") + sqlfString(cipher, true) +
            QStringLiteral("\r\nwhere 1\r\nAND ") +
            KundeStandortWhereSQL(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                  q.FieldByName(QStringLiteral("StandortID")).AsInteger(), true));
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_Anamnese()
{
    TADOQuery& q = *ADOQuery_Kunde_Anamnese;
    if (q.State() == dsInsert || q.State() == dsEdit) {
        // A memo that still has the focus may hold text it has not passed to the field. Posting
        // without this step would store the state before the last typing. The post itself triggers
        // beforePostAnamnese, which does the writing.
        if (DBMemo_Kunde_Anamnese->hasFocus())
            DBMemo_Kunde_Anamnese->UpdateRecord();
        // Refused, the anamnesis stays in edit as typed, for a later save.
        return InteractiveSave(DMConnection(), KundendatenGesperrtText(), [&] { q.Post(); });
    }
    return true;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Neu_AnamneseExecute()
{
    CheckKundeGespeichert();
    // The flag is set before the tabs are updated so that the anamnesis tab counts as one to show.
    // It can then be made current, and after that its memo can take the focus.
    FKundenTabs |= kftAnamnese;
    SetKundenTabsVisible(TabSheet_Kunde_Anamnese);
    PageControl_Kunde->setCurrentWidget(TabSheet_Kunde_Anamnese);
    DBMemo_Kunde_Anamnese->setFocus();
    ProcessPendingMessages();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_NewDateAnamneseExecute()
{
    TADOQuery& q = *ADOQuery_Kunde_Anamnese;
    if (!q.Active())
        return;
    // The text is inserted through the cursor, past the memo's usual typing, so the row is put
    // into edit beforehand.
    if (q.RecordCount() == 1 && q.State() != dsEdit)
        q.Edit();
    const TDateTime today = OstraHelper ? OstraHelper->OstraDateToday() : Date();
    // The date, four line feeds, 34 underscores and two line feeds: this leaves three blank lines
    // under the date, then the rule, then a blank line before the older text.
    const QString block = FormatDateTime(QStringLiteral("dd.mm.yyyy"), today) + QStringLiteral("\n\n\n\n") +
                          QString(34, QLatin1Char('_')) + QStringLiteral("\n\n");
    QTextCursor cursor = DBMemo_Kunde_Anamnese->textCursor();
    // New entries go on top of the older ones. Afterwards the cursor is set to the start and two
    // lines down, which is the middle one of the three blank lines, ready for typing.
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(block);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
    DBMemo_Kunde_Anamnese->setTextCursor(cursor);
    if (DBMemo_Kunde_Anamnese->isEnabled())
        DBMemo_Kunde_Anamnese->setFocus();
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_ICD10()
{
    return true;
}

// --- diagnoses ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Diagnosen(const QString& Kunden_ID, int Standort_ID, int Kind)
{
    if (!DM)
        return false;
    QStringList parts;
    // Builds one SELECT for one numbered diagnosis column, named Diagnose in all of them so the
    // parts can be joined. A prescription with two diagnoses thus comes back as two rows. Empty
    // and blank columns are left out, so they produce no bullet.
    const auto select = [&](const char* table, int n) {
        const QString col = QStringLiteral("Diagnose") + QString::number(n);
        parts << QStringLiteral("SELECT Rezept_ID,RezeptArtID,Ausstellungsdatum\r\n,") + col +
                     QStringLiteral(" Diagnose\r\nFROM ") + QString::fromLatin1(table) +
                     QStringLiteral("\r\nWHERE Kunden_ID = ") + sqlfString(Kunden_ID, true) +
                     QStringLiteral("\r\nAND StandortID = ") + QString::number(Standort_ID) +
                     QStringLiteral("\r\nAND ") + col + QStringLiteral(" IS NOT NULL\r\nAND TRIM(") + col +
                     QStringLiteral(") <> \"\"");
    };
    // Kind 3 gives three parts for tab_rezepte and two for tab_rezepte_pt, five in all; any other
    // kind gives two and one, so three. UNION ALL keeps equal rows, so the same diagnosis entered
    // twice on a prescription is listed twice.
    for (int n = 1; n <= (Kind == 3 ? 3 : 2); ++n)
        select("tab_rezepte", n);
    for (int n = 1; n <= (Kind == 3 ? 2 : 1); ++n)
        select("tab_rezepte_pt", n);
    std::unique_ptr<TADOQuery> q = DM->CreateStatusQuery();
    // The order is more than display: sorting by date and then by Rezept_ID puts the rows of a
    // prescription next to each other, and the loop below starts a new heading whenever the id
    // changes.
    q->SQL.SetText(parts.join(QStringLiteral("\r\nUNION ALL\r\n")) +
                   QStringLiteral("\r\nORDER BY Ausstellungsdatum DESC, Rezept_ID ASC"));
    q->Open();
    TMemTable& list = ClientDataSet_Kunde_Diagnosen;
    if (!list.Active())
        list.CreateDataSet();
    else
        list.EmptyDataSet();
    // The grid is cut off while the list is filled, so it does not repaint and scroll for each
    // appended row.
    list.DisableControls();
    QString previous;
    int color = 0;
    for (; !q->Eof(); q->Next()) {
        const QString id = q->FieldByName(QStringLiteral("Rezept_ID")).AsString();
        // A new id flips the colour and adds the heading. With rows for A, A and B, the heading of
        // A and its two diagnoses get colour 1, the heading of B and its diagnosis colour 0.
        if (id != previous) {
            color = color == 1 ? 0 : 1;
            const int kind = q->FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
            // A kind not named here gives an empty name, and the heading then consists of the dash
            // and the date.
            const QString name = kind == 1   ? QStringLiteral("Rehasport")
                                 : kind == 2 ? QStringLiteral("Funktionstraining")
                                 : kind == 3 ? QStringLiteral("Physiotherapie")
                                 : kind == 5 ? QStringLiteral("Ergotherapie")
                                             : QString();
            list.AppendRecord({name + QStringLiteral(" - ") +
                                   q->FieldByName(QStringLiteral("Ausstellungsdatum")).AsString(),
                               id, color, 1});
            previous = id;
        }
        list.AppendRecord(
            {QStringLiteral(" • ") + q->FieldByName(QStringLiteral("Diagnose")).AsString(), id, color, 0});
    }
    // The placeholder keeps the grid from being blank. It has no prescription id, colour 0 and no
    // heading mark, so it is drawn as a plain row.
    if (list.IsEmpty())
        list.AppendRecord({QStringLiteral("Keine Diagnosen vorhanden..."), QString(), 0, 0});
    // Appending leaves the list on its last row; the grid should open at the newest prescription,
    // which is at the top.
    list.First();
    list.EnableControls();
    return true;
}
