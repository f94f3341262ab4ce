/*
 * Lets the user add a file to a customer's documents or change the data of a stored one. Both
 * constructors run build() first, and FisNewFile then decides what OK does: SaveNewDokument
 * checks, reads and inserts the file, while SaveDokument updates the existing row. The radio
 * buttons choose the kind of link, and their handler refills the list of prescriptions or
 * contracts from the database. A save that is refused or fails leaves the dialog open with its
 * input; success closes it with mrOk. RegisterDokumentDialog makes the editing form reachable by
 * name.
 */
#include "customers/documents/form_dlg_dokument_add.h"

#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "customers/documents/dokumente.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/screenfit.h"
#include "platform/transaction.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Offered for new documents as a help; the box is editable, so other texts are accepted too.
const QStringList Suggestions = {QStringLiteral("Verordnung"),
                                 QStringLiteral("Beratungsprotokoll"),
                                 QStringLiteral("Teilnahmebstätigung"),
                                 QStringLiteral("Vertrag"),
                                 QStringLiteral("Einverständniserklärung Digitale Signatur"),
                                 QStringLiteral("Zustimmung zur Verarbeitung personenbezogener Daten DSGVO"),
                                 QStringLiteral("Anamnesebogen"),
                                 QStringLiteral("Arztbericht")};

// Lower case and without the dot, the form in which Button_SaveCloseClick compares a file's
// suffix.
const QStringList Extensions = {QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
                                QStringLiteral("xlsx"), QStringLiteral("odt"),  QStringLiteral("ods"),
                                QStringLiteral("pdf"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                QStringLiteral("png")};

} // namespace

TForm_DLG_Dokument_Add::TForm_DLG_Dokument_Add(QWidget* AOwner, const QString& AKunden_ID, int AStandort_ID,
                                               const QString& NewFile, const QString& AKunde,
                                               TConnection* Connection)
    : QDialog(AOwner), FKunden_ID(AKunden_ID), FStandort_ID(AStandort_ID), FKunde(AKunde), m_conn(Connection)
{
    SetFixedBorder(this);
    // Has to precede everything that touches a widget; it also sets a general title that the
    // constructor then replaces.
    build();
    FisNewFile = true;
    setWindowTitle(QStringLiteral("Dokument hinzufügen [") + AKunde + QLatin1Char(']'));
    FFileName = NewFile;
    const QFileInfo info(NewFile);
    // Drops only the last suffix: "bericht.neu.pdf" is proposed as "bericht.neu". FormCreate
    // carries this text over when it fills the list.
    ComboBox_Bezeichnung->setEditText(info.completeBaseName());
    Edit_Dateiname->setText(info.fileName());
    FormCreate();
}

TForm_DLG_Dokument_Add::TForm_DLG_Dokument_Add(QWidget* AOwner, const QString& AKunden_ID, int AStandort_ID,
                                               const QString& ADokument_ID, const QString& AKunde,
                                               bool Editing, TConnection* Connection)
    : QDialog(AOwner), FKunden_ID(AKunden_ID), FDokument_ID(ADokument_ID), FStandort_ID(AStandort_ID),
      FKunde(AKunde), m_conn(Connection)
{
    SetFixedBorder(this);
    Q_UNUSED(Editing);
    build();
    FisNewFile = false;
    setWindowTitle(QStringLiteral("Dokument bearbeiten [") + AKunde + QLatin1Char(']'));
    // Needs the widgets and the type list from build(), since it selects entries in them.
    LoadDokument();
    FormCreate();
}

TForm_DLG_Dokument_Add::~TForm_DLG_Dokument_Add() = default;

// A connection given to the constructor takes precedence over DM's. With neither it throws, so
// callers may use the reference without a check.
TConnection& TForm_DLG_Dokument_Add::conn() const
{
    if (m_conn)
        return *m_conn;
    if (!DM)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return DM->ADOConnection;
}

void TForm_DLG_Dokument_Add::build()
{
    setObjectName(QStringLiteral("Form_DLG_Dokument_Add"));
    setWindowTitle(QStringLiteral("Dokument hinzufügen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Makes the same choice as conn() but accepts having no connection, so the dialog can be built
    // without one and the exception comes from the first call of conn().
    ADOQuery_Verknuepfung.SetConnection(m_conn ? m_conn : (DM ? &DM->ADOConnection : nullptr));
    ADOQuery_Verknuepfung.Name = QStringLiteral("ADOQuery_Verknuepfung");
    ADOQuery_Verknuepfung.LockType = ltReadOnly;

    auto* form = new QFormLayout;
    ComboBox_Bezeichnung = new QComboBox(this);
    ComboBox_Bezeichnung->setObjectName(QStringLiteral("ComboBox_Bezeichnung"));
    ComboBox_Bezeichnung->setEditable(true);
    // Keeps Enter from adding the typed text to the list of suggestions.
    ComboBox_Bezeichnung->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_Bezeichnung->setMinimumContentsLength(40);
    form->addRow(QStringLiteral("Bezeichnung"), ComboBox_Bezeichnung);
    Edit_Dateiname = new QLineEdit(this);
    Edit_Dateiname->setObjectName(QStringLiteral("Edit_Dateiname"));
    Edit_Dateiname->setReadOnly(true);
    Edit_Dateiname->setEnabled(false);
    form->addRow(QStringLiteral("Originaler Dateiname"), Edit_Dateiname);

    RadioGroup_Dokumentenverknuepfung = new QGroupBox(QStringLiteral("Dokumentenverknüpfung"), this);
    RadioGroup_Dokumentenverknuepfung->setObjectName(QStringLiteral("RadioGroup_Dokumentenverknuepfung"));
    auto* kinds = new QHBoxLayout(RadioGroup_Dokumentenverknuepfung);
    m_kinds = new QButtonGroup(this);
    // The ids follow the order of the captions: 0 without a link, 1 prescription, 2 contract.
    // VerknuepfungIndex and the click handler rely on these numbers, so a new caption belongs at
    // the end.
    int id = 0;
    for (const char* caption : {"ohne", "mit Verordnung", "mit Vertrag"}) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), RadioGroup_Dokumentenverknuepfung);
        kinds->addWidget(button);
        m_kinds->addButton(button, id++);
    }
    m_kinds->button(0)->setChecked(true);
    // idClicked reports clicks by the user, not setChecked; code that changes the kind has to go
    // through SetVerknuepfungIndex to refresh the list.
    connect(m_kinds, &QButtonGroup::idClicked, this,
            [this] { CallGuarded([this] { RadioGroup_DokumentenverknuepfungClick(); }); });
    form->addRow(RadioGroup_Dokumentenverknuepfung);
    DBLookupComboBox_VerknuepfungVOVT = new QComboBox(this);
    DBLookupComboBox_VerknuepfungVOVT->setObjectName(QStringLiteral("DBLookupComboBox_VerknuepfungVOVT"));
    DBLookupComboBox_VerknuepfungVOVT->setEnabled(false);
    DBLookupComboBox_VerknuepfungVOVT->setMinimumContentsLength(40);
    form->addRow(QStringLiteral("Verknüpfungsauswahl"), DBLookupComboBox_VerknuepfungVOVT);
    DBLookupComboBox_DocType = new QComboBox(this);
    DBLookupComboBox_DocType->setObjectName(QStringLiteral("DBLookupComboBox_DocType"));
    // Must run before SetDocType, which can select only what is already in the list.
    fillDocTypes();
    form->addRow(QStringLiteral("Dokumententyp"), DBLookupComboBox_DocType);
    CheckBox_DeleteFile =
        new QCheckBox(QStringLiteral("Originaldatei nach Upload in die Datenbank löschen"), this);
    CheckBox_DeleteFile->setObjectName(QStringLiteral("CheckBox_DeleteFile"));
    form->addRow(CheckBox_DeleteFile);

    Button_SaveClose = new QPushButton(QStringLiteral("OK"), this);
    Button_SaveClose->setObjectName(QStringLiteral("Button_SaveClose"));
    Button_SaveClose->setDefault(true);
    Button_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    connect(Button_SaveClose, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { Button_SaveCloseClick(); }); });
    connect(Button_Cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_SaveClose);
    buttons->addWidget(Button_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Copies the document types into the box, sorted by name. If the lookup data is not open the box
// stays empty, DocType() gives 0 and checkDocType refuses to save.
void TForm_DLG_Dokument_Add::fillDocTypes()
{
    DBLookupComboBox_DocType->clear();
    QList<std::pair<QString, int>> types;
    if (DM_GlobalLookup && DM_GlobalLookup->ClientDataSet_Doctypes.Active()) {
        TDataSet& list = DM_GlobalLookup->ClientDataSet_Doctypes;
        // The data set is shared with the document lists' lookup field, so its current row is put
        // back after the loop.
        const TBookmark at = list.GetBookmark();
        for (list.First(); !list.Eof(); list.Next())
            types.append({list.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
                          list.FieldByName(QStringLiteral("Doctype_ID")).AsInteger()});
        if (at)
            list.GotoBookmark(at);
    }
    // Pairs compare by name first and by id for equal names. QString compares by character code,
    // which puts a capital "Ä" after "Z".
    std::sort(types.begin(), types.end());
    // The id travels as item data; DocType and SetDocType work with it and not with the position.
    for (const auto& [name, id] : types)
        DBLookupComboBox_DocType->addItem(name, id);
}

// Prepares the input for a new file. An edited document returns at once and so keeps the type and
// text LoadDokument has set, without suggestions in its list.
void TForm_DLG_Dokument_Add::FormCreate()
{
    if (!FisNewFile)
        return;
    // Qt selects the first entry when an empty box is filled. Looking for type 0 removes that
    // selection unless a type has this id, and DocType() is 0 in both cases, so the user has to
    // choose a type.
    SetDocType(0);
    QStringList sorted = Suggestions;
    sorted.sort();
    // Clearing the box also empties its text, and filling it would put the first suggestion,
    // "Anamnesebogen", there; the proposed name is therefore saved and set again at the end.
    const QString text = ComboBox_Bezeichnung->currentText();
    ComboBox_Bezeichnung->clear();
    ComboBox_Bezeichnung->addItems(sorted);
    ComboBox_Bezeichnung->setEditText(text);
}

int TForm_DLG_Dokument_Add::VerknuepfungIndex() const
{
    // The group reports -1 when no button is checked, which counts as no link.
    return m_kinds->checkedId() < 0 ? 0 : m_kinds->checkedId();
}

// Checks the button and runs the click handler itself, because setChecked does not emit idClicked.
// An unknown index leaves the checked button as it is, and the list is still reloaded for it.
void TForm_DLG_Dokument_Add::SetVerknuepfungIndex(int Index)
{
    if (QAbstractButton* button = m_kinds->button(Index))
        button->setChecked(true);
    RadioGroup_DokumentenverknuepfungClick();
}

int TForm_DLG_Dokument_Add::DocType() const
{
    // 0 stands for "nothing selected", the value that checkDocType rejects.
    return DBLookupComboBox_DocType->currentIndex() < 0 ? 0 : DBLookupComboBox_DocType->currentData().toInt();
}

void TForm_DLG_Dokument_Add::SetDocType(int DocType)
{
    // An id that is not in the list makes findData return -1, which clears the selection, so the
    // user must choose a type before saving.
    DBLookupComboBox_DocType->setCurrentIndex(DBLookupComboBox_DocType->findData(DocType));
}

// The id of the selected prescription or contract, or an empty string. SaveDokument depends on
// that empty string to tell a missing selection from a removed link.
QString TForm_DLG_Dokument_Add::Verknuepfung() const
{
    return DBLookupComboBox_VerknuepfungVOVT->currentIndex() < 0
               ? QString()
               : DBLookupComboBox_VerknuepfungVOVT->currentData().toString();
}

// Rebuilds the link list for the checked kind. It starts by emptying and disabling the list, so
// kind 0 and a failing query both leave nothing to select.
void TForm_DLG_Dokument_Add::RadioGroup_DokumentenverknuepfungClick()
{
    DBLookupComboBox_VerknuepfungVOVT->clear();
    DBLookupComboBox_VerknuepfungVOVT->setEnabled(false);
    ADOQuery_Verknuepfung.Close();
    const int kind = VerknuepfungIndex();
    if (kind != 1 && kind != 2)
        return;
    // Leaves the closing parenthesis to the caller, so that the contract branch can append the
    // model name. "Rehasport" with the dates 2024-01-01 and 2024-06-30 reads "Rehasport 2024-01-01
    // -  2024-06-30". CONCAT_WS skips NULL arguments, so a contract without a model still gets a
    // caption.
    const auto text = [](const char* name) {
        return QStringLiteral("CONCAT_WS(\" \",\"") + QString::fromUtf8(name) +
               QStringLiteral("\",CAST(r.GueltigAb AS CHAR),\" - \",CAST(r.GueltigBis AS CHAR)");
    };
    // Both branches must deliver FK_ID and Bezeichnung, the two columns the loop below reads.
    QStringList lines = {QStringLiteral("SELECT"), QStringLiteral("r.Rezept_ID FK_ID")};
    if (kind == 1)
        lines << QStringLiteral(",CASE LEFT(r.Rezept_ID,2)")
              << QStringLiteral(" WHEN \"RR\" THEN ") + text("Rehasport") + QLatin1Char(')')
              << QStringLiteral(" WHEN \"FR\" THEN ") + text("Funktionstraining") + QLatin1Char(')')
              << QStringLiteral(" ELSE NULL") << QStringLiteral("END Bezeichnung");
    else
        lines << QLatin1Char(',') + text("Vertrag") + QStringLiteral(",vm.Modellname) Bezeichnung");
    lines << QStringLiteral(",r.StandortID Standort_ID") << QStringLiteral(",r.GueltigAb")
          << QStringLiteral(",r.GueltigBis");
    if (kind == 1)
        lines << QStringLiteral("FROM tab_rezepte r");
    else
        lines << QStringLiteral("FROM tab_vertraege r")
              << QStringLiteral("LEFT JOIN tab_vertragsmodelle vm ON vm.VM_ID = r.VM_ID");
    // Restricted to this customer and location and to rows with istFertig = 0. A document may
    // therefore carry a link that this list does not contain, a case SaveDokument allows for.
    lines << QStringLiteral("WHERE 1") << QStringLiteral("AND r.Kunden_ID =") + sqlfString(FKunden_ID, true)
          << QStringLiteral("AND r.StandortID =") + QString::number(FStandort_ID)
          << QStringLiteral("AND r.istFertig = 0") << QStringLiteral("ORDER BY r.GueltigAb, r.Rezept_ID");
    ADOQuery_Verknuepfung.SQL.Assign(lines);
    ADOQuery_Verknuepfung.Open();
    for (ADOQuery_Verknuepfung.First(); !ADOQuery_Verknuepfung.Eof(); ADOQuery_Verknuepfung.Next())
        DBLookupComboBox_VerknuepfungVOVT->addItem(
            ADOQuery_Verknuepfung.FieldByName(QStringLiteral("Bezeichnung")).AsString(),
            ADOQuery_Verknuepfung.FieldByName(QStringLiteral("FK_ID")).AsString());
    DBLookupComboBox_VerknuepfungVOVT->setEnabled(DBLookupComboBox_VerknuepfungVOVT->count() > 0);
    // Undoes Qt's automatic selection of the first entry, which would otherwise be saved as a link
    // the user never chose.
    DBLookupComboBox_VerknuepfungVOVT->setCurrentIndex(-1);
}

// Fills the widgets from the stored row, found by document id and location. If there is none they
// stay as build() left them.
void TForm_DLG_Dokument_Add::LoadDokument()
{
    TADOQuery q(&conn());
    q.LockType = ltReadOnly;
    q.SQL.Add(QStringLiteral("Select * FROM tab_kunden_dokumente"));
    q.SQL.Add(QStringLiteral("WHERE 1"));
    q.SQL.Add(QStringLiteral("AND Dokument_ID=") + sqlfString(FDokument_ID, true));
    q.SQL.Add(QStringLiteral("AND Standort_ID=") + QString::number(FStandort_ID));
    q.Open();
    if (q.IsEmpty())
        return;
    ComboBox_Bezeichnung->setEditText(q.FieldByName(QStringLiteral("Bezeichnung")).AsString());
    Edit_Dateiname->setText(q.FieldByName(QStringLiteral("Dateiname")).AsString());
    SetDocType(q.FieldByName(QStringLiteral("DocType")).AsInteger());
    const QString link = q.FieldByName(QStringLiteral("DocZuordnung")).AsString();
    const QString prefix = link.left(2);
    // The first two characters of the stored id tell the kind: "RR" and "FR" are prescriptions,
    // "VG" is a contract, anything else, including an empty link, counts as none. This call also
    // loads the list, so it has to come before the search for the link below.
    SetVerknuepfungIndex(prefix == QLatin1String("RR") || prefix == QLatin1String("FR") ? 1
                         : prefix == QLatin1String("VG")                                ? 2
                                                                                        : 0);
    // A link that is not among the listed entries gives -1 and leaves the list without a
    // selection.
    DBLookupComboBox_VerknuepfungVOVT->setCurrentIndex(DBLookupComboBox_VerknuepfungVOVT->findData(link));
}

// The first step of both save paths: with type 0 it reports the problem, moves the focus to the
// type box and stops the save before anything is written.
bool TForm_DLG_Dokument_Add::checkDocType()
{
    if (DocType() != 0)
        return true;
    MessageDlg(QStringLiteral("Dokumententyp muss ausgewählt werden!"), mtError, mbOK);
    DBLookupComboBox_DocType->setFocus();
    return false;
}

void TForm_DLG_Dokument_Add::Button_SaveCloseClick()
{
    // Editing changes only the row's data, so the checks of the file do not apply to it.
    if (!FisNewFile) {
        if (SaveDokument())
            done(mrOk);
        return;
    }
    const QFileInfo info(FFileName);
    if (FFileName.isEmpty() || !info.exists()) {
        MessageDlg(QStringLiteral("Datei existiert nicht!"), mtError, mbOK);
        return;
    }
    // The part after the last dot, so "Scan.PDF" gives "pdf" and passes. A name without a dot
    // gives an empty suffix and is refused.
    const QString extension = info.suffix().trimmed().toLower();
    if (!Extensions.contains(extension)) {
        MessageDlg(QStringLiteral("Der Dateityp ") + extension + QStringLiteral(" wird nicht unterstützt!"),
                   mtError, mbOK);
        return;
    }
    // A file of exactly 2048000 bytes is accepted, one byte more is not. Checking here avoids
    // reading a file that is too large.
    if (info.size() > MaxDokumentBytes) {
        MessageDlg(QStringLiteral("Die maximal zulässige Dateigröße beträgt 2 MB (2048 kb)!"), mtError, mbOK);
        return;
    }
    if (!SaveNewDokument())
        return;
    // Reached only after the document is stored. The owner's write permission is added first
    // because Windows does not delete read-only files. If the deletion fails the dialog closes all
    // the same, as the document is already in the database.
    if (CheckBox_DeleteFile->isChecked() && QFile::exists(FFileName) &&
        QFile::setPermissions(FFileName, QFile::permissions(FFileName) | QFile::WriteOwner))
        QFile::remove(FFileName);
    done(mrOk);
}

// Stores a new document: type check, reading the file, then id and both rows in one guarded write.
// Returns true only if the write went through; m_contentStored holds the same result and is reset
// at the start, so an early return cannot leave an older success in it.
bool TForm_DLG_Dokument_Add::SaveNewDokument()
{
    m_contentStored = false;
    if (!checkDocType())
        return false;
    // The file is read before anything is written: a document never goes in without its content.
    QFile file(FFileName);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // isOpen covers a file that could not be opened, error one that failed while being read; an
    // incomplete read must not be stored as the content.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        MessageDlg(QStringLiteral("Die Datei kann nicht gelesen werden:\n\n") + FFileName +
                       QStringLiteral("\n\nEs wurde nichts gespeichert."),
                   mtError, mbOK);
        return false;
    }
    // Tested again on the bytes actually read, since the file can grow after the check in
    // Button_SaveCloseClick.
    if (data.size() > MaxDokumentBytes) {
        MessageDlg(QStringLiteral("Die maximal zulässige Dateigröße beträgt 2 MB (2048 kb)!"), mtError, mbOK);
        return false;
    }
    if (!OstraHelper)
        throw Exception(QStringLiteral("Keine neue Dokumentnummer verfügbar"));
    const int user = LoggedInUserID();
    QString id;
    // Removes the entry for the new id from the lock table. It clears id afterwards, so the inner
    // and outer handlers may both call it and the second call does nothing. Errors are swallowed,
    // because they must neither replace the exception being handled nor turn a stored document
    // into a failure.
    const auto release = [&] {
        if (id.isEmpty())
            return;
        try {
            OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden_dokumente"), id, user,
                                                         false);
        } catch (...) {
        }
        id.clear();
    };
    // Empty both without a link and when a kind is chosen but no entry is selected.
    const QString link = VerknuepfungIndex() != 0 ? Verknuepfung() : QString();
    bool written = false;
    try {
        // Fetched inside the try, so a missing connection ends in the same message as a failed
        // write.
        TConnection& c = conn();
        // The id and the rows are one write; refused, nothing is stored and the dialog stays open.
        written = InteractiveSave(c, DokumentGesperrtText(), [&] {
            id = OstraHelper->OstraMakeNewID(QStringLiteral("tab_kunden_dokumente"), QStringLiteral("DM"),
                                             user);
            try {
                // Covers both inserts, so the row and its content become visible together at the
                // commit.
                TTransaction transaction(c);
                c.ExecSQL(QStringLiteral(
                              "INSERT INTO tab_kunden_dokumente (Standort_ID, Kunden_ID, Dokument_ID, "
                              "Bezeichnung, Dateiname, Erfasser_ID, Erfass_Datum, DocType, DocZuordnung) "
                              "VALUES (") +
                          QString::number(FStandort_ID) + QLatin1Char(',') + sqlfString(FKunden_ID, true) +
                          QLatin1Char(',') + sqlfString(id, true) + QLatin1Char(',') +
                          sqlfString(ComboBox_Bezeichnung->currentText(), true) + QLatin1Char(',') +
                          sqlfString(Edit_Dateiname->text(), true) + QLatin1Char(',') +
                          QString::number(user) + QStringLiteral(",NOW(),") + QString::number(DocType()) +
                          QLatin1Char(',') + sqlfStringOrNull(link) + QLatin1Char(')'));
                c.ExecSQL(
                    QStringLiteral("INSERT INTO tab_kunden_dokumente_daten (Standort_ID, Dokument_ID, Data) "
                                   "VALUES (") +
                    QString::number(FStandort_ID) + QLatin1Char(',') + sqlfString(id, true) +
                    QLatin1Char(',') + c.Literal(QVariant(data)) + QLatin1Char(')'));
                transaction.Commit();
            } catch (...) {
                // A next try makes the id again.
                release();
                // Passed on so that InteractiveSave learns of the failure.
                throw;
            }
        });
    } catch (const EAbort&) {
        // An abort goes on to the caller without a message; this handler has to stand before the
        // general one, as handlers are tried in order.
        release();
        throw;
    } catch (const std::exception& e) {
        release();
        MessageDlg(QStringLiteral("Das Dokument konnte nicht gespeichert werden:\n\n") +
                       QString::fromUtf8(e.what()),
                   mtError, mbOK);
        return false;
    }
    // Needed after a successful write and after a refused one, neither of which passes through the
    // handlers above.
    release();
    m_contentStored = written;
    return written;
}

// Updates name, type and link of the existing row; file name and content stay untouched. The user
// and time of entry are overwritten with those of this change.
bool TForm_DLG_Dokument_Add::SaveDokument()
{
    if (!checkDocType())
        return false;
    QString sql = QStringLiteral("UPDATE tab_kunden_dokumente SET Bezeichnung = ") +
                  sqlfString(ComboBox_Bezeichnung->currentText(), true) + QStringLiteral(", DocType = ") +
                  QString::number(DocType()) + QStringLiteral(", Erfasser_ID = ") +
                  QString::number(LoggedInUserID()) + QStringLiteral(", Erfass_Datum = NOW()");
    // Three cases: no link writes NULL, a selected entry writes its id, and a kind without a
    // selection leaves the column out. The last keeps the link of a document whose prescription is
    // finished and so missing from the list: "RR5" stays "RR5" when only the name is changed.
    if (VerknuepfungIndex() == 0)
        sql += QStringLiteral(", DocZuordnung = NULL");
    else if (!Verknuepfung().isEmpty())
        sql += QStringLiteral(", DocZuordnung = ") + sqlfString(Verknuepfung(), true);
    sql += QStringLiteral(" WHERE Dokument_ID = ") + sqlfString(FDokument_ID, true) +
           QStringLiteral(" AND Standort_ID = ") + QString::number(FStandort_ID);
    // Refused, the dialog stays open with the change.
    return InteractiveSave(conn(), DokumentGesperrtText(), [&] { conn().ExecSQL(sql); });
}

void RegisterDokumentDialog()
{
    // Expects customer id, location, document id and customer name in this order; a missing
    // argument arrives as an empty string, or 0 for the location. The trailing true selects the
    // editing constructor, because the one for new files takes a connection pointer in that place.
    RegisterModuleDialog(QStringLiteral("TForm_DLG_Dokument_Add"), [](TFORM_HF&, const QStringList& args) {
        TForm_DLG_Dokument_Add form(nullptr, args.value(0), args.value(1).toInt(), args.value(2),
                                    args.value(3), true);
        // Hands mrOk or mrCancel back to the caller, who can tell from it whether the document was
        // saved.
        return form.exec();
    });
}
