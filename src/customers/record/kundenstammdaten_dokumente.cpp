// The customer record's documents: the list on the page "Dokumente", adding chosen or dropped
// files, opening, archiving, information and deleting.
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "customers/documents/dokumente.h"
#include "customers/documents/form_dlg_dokument_add.h"
#include "customers/record/kundenstammdaten.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Caption and pattern list alternate, separated by "|", and the patterns within one list by ";".
// The first pair is the combined one; a caption without its patterns would shift every pair after
// it.
const QString DokumenteFilter = QStringLiteral(
    "Alle zulässigen Dokumente|*.doc;*.docx;*.xls;*.xlsx;*.odt;*.ods;*.pdf;*.jpg;*.png|MS Office Dokument "
    "(Word, "
    "Excel)|*.doc;*.docx;*.xls;*.xlsx|OpenOffice Dokument|*.odt;*.ods|PDF Dokument|*.pdf|Grafikdateien (JPG, "
    "PNG)|*.jpg;*.jpeg;*.png");

// Returns the local paths among the dragged URLs, in their order. Web links are left out and
// missing mime data gives an empty list, which the three drag handlers below take as "not for the
// documents" and hand to the base class.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

// Builds the query, the list, the archive box and the actions, but reads nothing; the query is
// first opened by Load_Dokumente. The page with its layout, both popup menus, Action_Neu_Anamnese
// and the two course actions have to exist before this runs, because they are used here as parent,
// anchor or menu entry.
void TFRAME_Kundenstammdaten_OstraDevCtrl::buildDokumente()
{
    ADOQuery_Kunde_Dokumente = std::make_unique<TADOQuery>(DMConnection());
    TADOQuery& q = *ADOQuery_Kunde_Dokumente;
    q.Name = QStringLiteral("ADOQuery_Kunde_Dokumente");
    q.CursorType = ctOpenForwardOnly;
    AddDokumentListFields(q);
    // Set as a handler and not called once, because Load_Dokumente opens the query anew after each
    // change and the formatting has to follow every open.
    q.AfterOpen = [](TDataSet& ds) { FormatDokumentListDates(ds); };
    DataSource_Kunde_Dokumente.SetDataSet(&q);

    GridPanel_Dokumente = new QWidget(TabSheet_Kunde_Dokumente);
    GridPanel_Dokumente->setObjectName(QStringLiteral("GridPanel_Dokumente"));
    auto* panel = new QVBoxLayout(GridPanel_Dokumente);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral(" Dokumente zum Kunden "), GridPanel_Dokumente);
    box->setObjectName(QStringLiteral("GroupBox_Kunde_Dokumente"));
    auto* boxLayout = new QVBoxLayout(box);
    OstraDevDbGrid_Kunde_Dokumente = new TOstraDevDbGrid(box);
    TOstraDevDbGrid* grid = OstraDevDbGrid_Kunde_Dokumente;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Kunde_Dokumente"));
    // The row selection is added to the grid's existing options, so its defaults stay in force.
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"Bezeichnung", "Dokument", 363},
                   {"Zuordnung", "", 80},
                   {"GueltigAb", "", 70},
                   {"GueltigBis", "", 70},
                   {"DocType_Display", "Dokumententyp", 200}};
    for (const auto& c : columns) {
        TOstraDevColumn* column =
            grid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
    }
    // The indices follow the order of the table above: 0 is Bezeichnung, 2 and 3 are GueltigAb and
    // GueltigBis. A column inserted before them moves these settings to the wrong column.
    grid->Columns()[0]->SetAutoWidth(true);
    grid->Columns()[0]->SetTextEllipsis(true);
    grid->Columns()[2]->SetAlignment(Qt::AlignCenter);
    grid->Columns()[3]->SetAlignment(Qt::AlignCenter);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Kunde_Dokumente);
    grid->OnDrawColumnCell = [this](TOstraDevDbGrid*, const QRect& rect, int dataCol, TOstraDevColumn* column,
                                    TGridDrawState state) { drawDokument(rect, dataCol, column, state); };
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        CallGuarded([this] { OpenDokument(ADOQuery_Kunde_Dokumente.get(), DMConnection()); });
    };
    // Lets the record see the list's keys; kurseDokumenteKey compares the watched object with this
    // grid.
    grid->installEventFilter(this);
    boxLayout->addWidget(grid, 1);
    CheckBox_Dokumente_Archiv = new QCheckBox(QStringLiteral("archivierte Dokumente anzeigen"), box);
    CheckBox_Dokumente_Archiv->setObjectName(QStringLiteral("CheckBox_Dokumente_Archiv"));
    // The signal clicked comes from the user only, so setting the box in code does not reload the
    // list.
    connect(CheckBox_Dokumente_Archiv, &QCheckBox::clicked, this, [this] {
        CallGuarded([this] {
            // Without an open customer a click changes just the tick, which the next
            // Load_Dokumente reads.
            if (ADOQuery_Kunde_Stammdaten->Active())
                Load_Dokumente(GetKunden_ID());
        });
    });
    boxLayout->addWidget(CheckBox_Dokumente_Archiv);
    panel->addWidget(box, 1);
    TabSheet_Kunde_Dokumente->layout()->addWidget(GridPanel_Dokumente);

    // Ctrl+Alt+D is the main window's, which runs this action of the record in front.
    Action_Dokument_Add = newAction("Action_Dokument_Add", QStringLiteral("Dokument hinzufügen"),
                                    &TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Dokument_AddExecute);
    Action_DokumentArchiv =
        newAction("Action_DokumentArchiv", QStringLiteral("Dokument ins Archiv verschieben"),
                  &TFRAME_Kundenstammdaten_OstraDevCtrl::Action_DokumentArchivExecute);
    Action_Dokument_Info = newAction("Action_Dokument_Info", QStringLiteral("Dokumentinformationen"),
                                     &TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Dokument_InfoExecute);
    // Both calls insert before the same entry, so the order becomes: add document, separator, new
    // anamnesis.
    PopupMenu_ToolButton_Neu->insertAction(Action_Neu_Anamnese, Action_Dokument_Add);
    PopupMenu_ToolButton_Neu->insertSeparator(Action_Neu_Anamnese);
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_Load_DLGKuzu);
    PopupMenu_Frame_Context->addAction(Action_Delete_Kuzu);
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_Dokument_Info);
    PopupMenu_Frame_Context->addAction(Action_DokumentArchiv);
}

// Rebuilds the statement from the customer, the active location and the archive box, and opens it.
// The adding, archiving, information and delete actions end here, so that the list shows what is
// stored and not what was attempted.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Load_Dokumente(const QString& Kunden_ID)
{
    TADOQuery& q = *ADOQuery_Kunde_Dokumente;
    QStringList lines = {QStringLiteral("SELECT * ")};
    // This text stands between "SELECT *" and "FROM", so it has to continue the select list.
    lines << DokumentZuordnungSQL();
    // "WHERE 1" lets each condition start with AND, so the optional archive line can be appended
    // without checking whether it is the first.
    lines << QStringLiteral("FROM tab_kunden_dokumente d") << QStringLiteral("WHERE 1")
          << QStringLiteral("AND Kunden_ID = ") + sqlfString(Kunden_ID, true)
          << QStringLiteral("AND Standort_ID = ") + QString::number(ActiveStandortOr1());
    // Unticked, only rows with Archiviert = 0 are read. Ticked, the condition is missing and
    // archived documents appear among the others, sorted by name.
    if (!CheckBox_Dokumente_Archiv->isChecked())
        lines << QStringLiteral("AND Archiviert = 0");
    lines << QStringLiteral("ORDER BY Bezeichnung");
    SetQueryLines(q, lines);
    q.Open();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::drawDokument(const QRect& Rect, int DataCol,
                                                        TOstraDevColumn* Column, TGridDrawState State)
{
    TOstraDevDbGrid* grid = OstraDevDbGrid_Kunde_Dokumente;
    // The colour has to be set before the default drawing, which writes the text. Archived rows
    // come out grey and can only occur while the archive box is ticked.
    if (grid->DrawFieldValue(QStringLiteral("Archiviert")).toInt() == 1)
        grid->Canvas().FontColor = TColor(0x808080);
    grid->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Dokument_AddExecute()
{
    // Checked before the file dialog, so that nobody picks a file for a customer who is not stored
    // yet. AddDokument checks again because dropped files reach it directly.
    CheckKundeGespeichert();
    TOpenDialog dialog;
    dialog.Title = QStringLiteral("Dokument hinzufügen");
    dialog.Filter = DokumenteFilter;
    dialog.FileMustExist = true;
    if (dialog.Execute())
        AddDokument(dialog.FileName);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::AddDokument(const QString& FileName)
{
    CheckKundeGespeichert();
    TADOQuery& master = *ADOQuery_Kunde_Stammdaten;
    if (!master.Active())
        return;
    {
        // The surrounding block destroys the dialog before the list is read again. The result of
        // exec is not looked at: a cancelled dialog is followed by the same reload.
        TForm_DLG_Dokument_Add form(nullptr, GetKunden_ID(), ActiveStandortOr1(), FileName,
                                    NameText({KundeName_2(), KundeName_1()}));
        form.exec();
    }
    Load_Dokumente(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_DokumentArchivExecute()
{
    TADOQuery& q = *ADOQuery_Kunde_Dokumente;
    if (!q.Active() || q.IsEmpty())
        return;
    q.Edit();
    TField& archiviert = q.FieldByName(QStringLiteral("Archiviert"));
    // Toggles the mark: 0 becomes 1, any other value becomes 0. With the archive box unticked, a
    // document just archived therefore disappears from the list at the reload below.
    archiviert.SetAsInteger(archiviert.AsInteger() == 0 ? 1 : 0);
    // Refused, the list shows the document as it is stored.
    if (!InteractiveSave(q.Connection(), DokumentGesperrtText(), [&] { q.Post(); }))
        q.Cancel();
    Load_Dokumente(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Dokument_InfoExecute()
{
    TADOQuery& q = *ADOQuery_Kunde_Dokumente;
    if (!q.Active() || q.IsEmpty())
        return;
    // Copied before the dialog opens, because the reload replaces the rows and the id is needed
    // afterwards to find the document again.
    const QString id = q.FieldByName(QStringLiteral("Dokument_ID")).AsString();
    const auto reload = [this, &id] {
        Load_Dokumente(GetKunden_ID());
        LocateByFields(ADOQuery_Kunde_Dokumente.get(), {QStringLiteral("Dokument_ID")}, {id});
    };
    try {
        if (FORM_HF)
            FORM_HF->LoadDLG_DokumentEdit(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(),
                                          q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), id,
                                          NameText({KundeName_2(), KundeName_1()}));
    } catch (...) {
        // The list is also read again when the dialog fails; the exception then goes on to the
        // caller.
        reload();
        throw;
    }
    reload();
}

// Asks first, and any answer but Yes leaves everything as it is. Afterwards the list is reloaded
// whether the deletion succeeded, was refused or threw, so the result of InteractiveSave is not
// needed.
void TFRAME_Kundenstammdaten_OstraDevCtrl::DeleteDokument()
{
    TADOQuery& q = *ADOQuery_Kunde_Dokumente;
    if (!q.Active() || q.IsEmpty())
        return;
    if (MessageDlg(QStringLiteral("Soll das Dokument ") +
                       q.FieldByName(QStringLiteral("Bezeichnung")).AsString().trimmed() +
                       QStringLiteral(" entfernt werden?"),
                   mtConfirmation, mbYes | mbAbort) != mrYes)
        return;
    try {
        // Refused, the document stays.
        InteractiveSave(DMConnection(), DokumentGesperrtText(), [&] {
            // Id and location come from the list's current row, so the list must not be reloaded
            // before this call.
            DeleteDokumentRows(*DMConnection(), q.FieldByName(QStringLiteral("Dokument_ID")).AsString(),
                               q.FieldByName(QStringLiteral("Standort_ID")).AsInteger());
        });
    } catch (...) {
        Load_Dokumente(GetKunden_ID());
        throw;
    }
    Load_Dokumente(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::KurseDokumenteContextPopup()
{
    const TDataSet& dokumente = *ADOQuery_Kunde_Dokumente;
    // The entries act on the current row of the list, so they are offered only while the list has
    // the focus and holds a row.
    const bool dokument =
        OstraDevDbGrid_Kunde_Dokumente->hasFocus() && dokumente.Active() && !dokumente.IsEmpty();
    Action_Dokument_Info->setEnabled(dokument);
    Action_DokumentArchiv->setEnabled(dokument);
    // The caption names the opposite of the stored state, matching the toggle in
    // Action_DokumentArchivExecute. Without a current document the disabled entry keeps its last
    // caption.
    if (dokument)
        Action_DokumentArchiv->setText(dokumente.FieldByName(QStringLiteral("Archiviert")).AsInteger() != 0
                                           ? QStringLiteral("Dokument reaktivieren - dearchivieren")
                                           : QStringLiteral("Dokument ins Archiv verschieben"));
    // Accepts a null grid, since KurszuordnungQuelle returns nullptr when neither the prescription
    // nor the contract list has the focus; the entry is then disabled.
    const auto current = [](const TOstraDevDbGrid* grid) {
        const TDataSet* ds = grid ? grid->DataSet() : nullptr;
        return grid && grid->hasFocus() && ds && ds->Active() && !ds->IsEmpty();
    };
    Action_Load_DLGKuzu->setEnabled(current(KurszuordnungQuelle()));
    Action_Delete_Kuzu->setEnabled(current(OstraDevDbGrid_Kunde_Kurszuordnugen));
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::kurseDokumenteKey(QObject* Watched, QKeyEvent* Key)
{
    // Delete alone is not used, so a single slip on the key starts no deletion.
    const bool ctrlDelete = Key->key() == Qt::Key_Delete && Key->modifiers().testFlag(Qt::ControlModifier);
    if (Watched == OstraDevDbGrid_Kunde_Kurszuordnugen && ctrlDelete) {
        CallGuarded([this] { Action_Delete_KuzuExecute(); });
        return true;
    }
    // Other keys of the course list end here too, as only Ctrl+Delete is handled for it.
    if (Watched != OstraDevDbGrid_Kunde_Dokumente)
        return false;
    if (ctrlDelete) {
        CallGuarded([this] { DeleteDokument(); });
        return true;
    }
    // Key_Return is the main key and Key_Enter the one on the keypad; both open the document like
    // a double click.
    if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
        CallGuarded([this] { OpenDokument(ADOQuery_Kunde_Dokumente.get(), DMConnection()); });
        return true;
    }
    return false;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the entering drag is accepted.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        TFRAME_DEFAULT_FORM_OstraDevCtrl::dragEnterEvent(event);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    // Decides by the same test as on entering, so the drag stays accepted while it moves over the
    // record.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        TFRAME_DEFAULT_FORM_OstraDevCtrl::dragMoveEvent(event);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        TFRAME_DEFAULT_FORM_OstraDevCtrl::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Each file in its own dialog, in the order dropped; a refusal ends the rest.
    CallGuarded([this, &files] {
        // An exception leaves the loop: for an unsaved customer the check in AddDokument already
        // stops at the first file. Cancelling a dialog does not throw here, so with three files a
        // cancelled second one is still followed by the third.
        for (const QString& file : files)
            AddDokument(file);
    });
}
