/*
 * Tests how customer documents are added, edited, opened, archived and deleted, through the
 * add/edit dialog, the customer record's page and the list of all documents. The tests drive real
 * widgets against a test database and then read the tables back with SQL, so they compare what was
 * stored and not just what is shown. A document is one row in tab_kunden_dokumente plus its bytes
 * in tab_kunden_dokumente_daten, and most checks count both tables to see that the two stay
 * together. Modal dialogs block the caller, so answers and handlers are set up before the click or
 * trigger that opens them. The fixture redirects the cache folder and the document opener for each
 * test and puts both back afterwards.
 */
#include "core/startup/form_login.h"
#include "customers/documents/dokumente.h"
#include "customers/documents/form_dlg_dokument_add.h"
#include "customers/documents/frame_dokumentenuebersicht.h"
#include "recordfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Gives the tests a temporary folder, a recording opener and one customer. GoogleTest builds a new
// fixture object for each test, so the list of opened paths starts empty and the opener starts out
// working.
class DokumenteTest : public RecordTest
{
protected:
    // The base is set up first because the customer added at the end needs its database. If the
    // temporary folder cannot be created, the assertion ends SetUp and GoogleTest skips the test
    // body but still runs TearDown.
    void SetUp() override
    {
        RecordTest::SetUp();
        ASSERT_TRUE(files.isValid());
        // Kept for TearDown. The variable belongs to the whole process, so a changed value would
        // reach the tests that run after this one.
        previousCache = qgetenv("XDG_CACHE_HOME");
        // Has to be set before a document is opened, so that the copies land inside the temporary
        // folder and disappear with it.
        qputenv("XDG_CACHE_HOME", files.filePath(QStringLiteral("cache")).toUtf8());
        // No viewer is started: the path is noted and openerWorks decides whether opening counts
        // as a success. The call returns the opener used until now. The lambda holds this
        // fixture's address, so it must be replaced before the fixture is destroyed.
        previousOpener = SetDokumentOpener([this](const QString& path) {
            opened << path;
            return openerWorks;
        });
        RegisterCustomerDocumentModules();
        // The customer ID matches the default in addDokument, and the name gives the "Mann, Max"
        // in the captions and lists compared later.
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    }
    // Undoes SetUp while the connection is still there; the base is torn down last because
    // dropping the trigger needs that connection.
    void TearDown() override
    {
        // A trigger is part of the database schema and would go on refusing statements in later
        // tests. IF EXISTS covers the tests that never call refuse().
        Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_refuse"));
        SetDokumentOpener(previousOpener);
        qputenv("XDG_CACHE_HOME", previousCache);
        UnRegisterClass(QStringLiteral("TFRAME_Dokumentenuebersicht"));
        UnRegisterModuleDialog(QStringLiteral("TForm_DLG_Dokument_Add"));
        RecordTest::TearDown();
    }

    // A file of the given size in the test's folder.
    QString file(const QString& name, qint64 size, char fill = 'x')
    {
        // An existing file of the same name is overwritten, since WriteOnly truncates. The QFile
        // closes on return, so the content is on disk before the caller uses the path.
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, fill));
        return path;
    }
    // A stored document with its content.
    static void addDokument(const QString& id, const QString& name, const QString& dateiname,
                            const QByteArray& data, int archiviert = 0,
                            const QString& kunde = QStringLiteral("KN00000001"))
    {
        // The first arg call fills %1 to %4 in one pass, the second puts the number into the
        // lowest marker left, which is %5. A test value containing a marker such as %1 would upset
        // that second step. Type 3 and location 1 are fixed for these documents.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_dokumente (Dokument_ID, Standort_ID, Kunden_ID, "
                           "Bezeichnung, Dateiname, DocType, Archiviert) VALUES (%1, 1, %2, %3, %4, 3, %5)")
                .arg(Conn().Literal(id), Conn().Literal(kunde), Conn().Literal(name),
                     Conn().Literal(dateiname))
                .arg(archiviert));
        // No column list, so the values must follow the table's column order: document, location,
        // content.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden_dokumente_daten VALUES (%1, 1, %2)")
                           .arg(Conn().Literal(id), Conn().Literal(QVariant(data))));
    }
    static int count(const QString& table)
    {
        // Counts the whole table across all customers, so expected numbers include whatever a test
        // has inserted itself.
        return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    // Makes the server refuse a statement on a table from now on.
    static void refuse(const QString& when, const QString& table)
    {
        // SIGNAL aborts the triggering statement, and its text is what a test can look for in the
        // error dialog. The trigger name is fixed, so only one can exist at a time: drop it before
        // calling this again. Rows a test needs in the same table must be inserted beforehand if
        // the trigger is for inserts.
        Conn().ExecSQL(
            QStringLiteral("CREATE TRIGGER qv_test_refuse %1 ON %2 FOR EACH ROW SIGNAL SQLSTATE '45000' "
                           "SET MESSAGE_TEXT = 'abgelehnt'")
                .arg(when, table));
    }
    QString cache() const { return DokumentCacheFolder(); }
    // Ctrl held down or let go, as the window system reports it.
    static void holdCtrl(QWidget* widget, bool down)
    {
        // Goes through the window system interface, so Qt's own record of held modifiers changes
        // too, which an event sent to the widget alone would not do. Synchronous delivery means
        // the change has taken effect on return. The widget's window must already have a native
        // handle, and each press needs its release or Ctrl stays down for later input.
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            widget->window()->windowHandle(), down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
            down ? Qt::ControlModifier : Qt::NoModifier);
    }

    // Holds the test files and the redirected cache; the folder is removed with the fixture, after
    // TearDown.
    QTemporaryDir files;
    QByteArray previousCache;
    TDokumentOpener previousOpener;
    // Paths handed to the opener, in order; the tests read its size as the number of documents
    // opened.
    QStringList opened;
    // Result of the replaced opener; setting it to false plays a viewer that cannot be started.
    bool openerWorks = true;
};

} // namespace

// The file is checked before anything is written: it must exist, be of an allowed kind (the
// extension in any case) and hold at most 2,048,000 bytes; a type must be chosen.
TEST_F(DokumenteTest, FileIsCheckedBeforeItIsStored)
{
    // The files are created while this table is built, except fehlt.pdf, for which only a path is
    // formed. The first two cases sit on both sides of the limit: 2048000 bytes pass, 2048001 are
    // refused. The file without an extension yields an empty kind, hence the two spaces in its
    // message.
    const struct
    {
        QString path;
        const char* message; // nullptr: stored
    } cases[] = {
        {file(QStringLiteral("Grenze.pdf"), 2048000), nullptr},
        {file(QStringLiteral("Zu gross.pdf"), 2048001),
         "Die maximal zulässige Dateigröße beträgt 2 MB (2048 kb)!"},
        {file(QStringLiteral("Bild.PNG"), 10), nullptr},
        {file(QStringLiteral("Bild.gif"), 10), "Der Dateityp gif wird nicht unterstützt!"},
        {file(QStringLiteral("ohne"), 10), "Der Dateityp  wird nicht unterstützt!"},
        {files.filePath(QStringLiteral("fehlt.pdf")), "Datei existiert nicht!"},
    };
    // Expected number of documents so far. Over the six cases it runs 1, 1, 2, 2, 2, 2, so a
    // refused file that left a row behind would show at once.
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, c.path,
                                      QStringLiteral("Mann, Max"));
        // A type is chosen here so that the file check is the only thing that can refuse the save.
        dialog.SetDocType(3);
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        // The dialog is never executed, the click alone runs the save. Its result therefore stays
        // 0 until a successful save sets mrOk.
        dialog.Button_SaveClose->click();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(dialog.result(), c.message ? 0 : int(mrOk));
        stored += c.message ? 0 : 1;
        EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), stored);
        EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), stored);
    }
    // LENGTH counts bytes, so this shows that the largest allowed file arrived in full and was not
    // cut off on its way into the column.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT LENGTH(Data) FROM tab_kunden_dokumente_daten d JOIN tab_kunden_dokumente "
                  "k USING (Dokument_ID, Standort_ID) WHERE k.Dateiname = 'Grenze.pdf'")),
              QStringLiteral("2048000"));

    // Without a type nothing is stored and the dialog stays.
    TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, file(QStringLiteral("a.pdf"), 5),
                                  QStringLiteral("Mann, Max"));
    // 0 means that no type is chosen, which is how the dialog starts for a new document.
    EXPECT_EQ(dialog.DocType(), 0);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Dokumententyp muss ausgewählt werden!");
    dialog.Button_SaveClose->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), stored);
    // A refused save must leave no entry in this table, even though the dialog object still exists
    // at this point.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
}

// A new document is its row and its content together: a file that cannot be read or content
// the server refuses is reported, nothing is left behind and the file stays where it was.
TEST_F(DokumenteTest, RowAndContentAreStoredTogetherOrNotAtAll)
{
    // The space and the umlaut are deliberate: the name has to survive the file system, the dialog
    // and the database unchanged.
    const QString befund = file(QStringLiteral("Befund März.pdf"), 1000, 'b');
    {
        TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, befund,
                                      QStringLiteral("Mann, Max"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dokument hinzufügen [Mann, Max]"));
        // The proposed description is the file name without its extension, while the file name
        // field keeps it.
        EXPECT_EQ(dialog.ComboBox_Bezeichnung->currentText(), QStringLiteral("Befund März"));
        EXPECT_EQ(dialog.Edit_Dateiname->text(), QStringLiteral("Befund März.pdf"));
        dialog.SetDocType(4);
        dialog.CheckBox_DeleteFile->setChecked(true);
        dialog.Button_SaveClose->click();
        EXPECT_EQ(dialog.result(), int(mrOk));
    }
    // CONCAT_WS skips NULL values, which would shift the columns in the result. IFNULL therefore
    // turns the empty link into '-', and the date is reduced to 1 for "is set" because its value
    // changes with each run.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Dokument_ID, Kunden_ID, Bezeichnung, Dateiname, DocType, "
                             "IFNULL(DocZuordnung, '-'), Archiviert, Erfasser_ID, Erfass_Datum IS NOT NULL) "
                             "FROM tab_kunden_dokumente")),
        QStringLiteral("DM00000001|KN00000001|Befund März|Befund März.pdf|4|-|0|1|1"));
    EXPECT_EQ(value(QStringLiteral("SELECT Data FROM tab_kunden_dokumente_daten")),
              QString(QByteArray(1000, 'b')));
    EXPECT_FALSE(QFile::exists(befund)); // uploaded, then deleted as asked
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);

    // A folder named like a document cannot be read.
    const QString folder = files.filePath(QStringLiteral("Ordner.pdf"));
    // The folder exists and ends in .pdf, so it passes the checks for existence and kind and fails
    // only when its content is read. That reaches an error path the earlier cases do not.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, folder,
                                      QStringLiteral("Mann, Max"));
        dialog.SetDocType(4);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Die Datei kann nicht gelesen werden");
        dialog.Button_SaveClose->click();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(dialog.result(), 0);
    }
    // Content the server refuses: the row goes with it, the file stays.
    refuse(QStringLiteral("BEFORE INSERT"), QStringLiteral("tab_kunden_dokumente_daten"));
    // The trigger sits on the content table alone, so the insert of the document's row is accepted
    // by itself. The counts further down show that this row does not survive the failed content.
    const QString scan = file(QStringLiteral("Scan.jpg"), 50);
    {
        TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, scan,
                                      QStringLiteral("Mann, Max"));
        dialog.SetDocType(2);
        // Deletion is asked for on purpose: without stored content the user's file would be the
        // last copy, so the request must not be carried out.
        dialog.CheckBox_DeleteFile->setChecked(true);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Das Dokument konnte nicht gespeichert werden");
        dialog.Button_SaveClose->click();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_FALSE(dialog.ContentStored());
    }
    // The 1 is the document from the first block; neither of the two failed saves added anything.
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), 1);
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), 1);
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
}

// Editing: description, type and link change; a finished prescription is no longer offered;
// no link chosen keeps the stored one, "ohne" removes it; name and content stay.
TEST_F(DokumenteTest, EditingChangesDescriptionTypeAndLink)
{
    // Two prescriptions that differ in istFertig: the first is open and can be offered, the second
    // is finished and must be filtered out.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                                  "GueltigAb, GueltigBis, istFertig) "
                                  "VALUES ('RR00000001', 1, 'KN00000001', 1, '2024-01-01', '2024-06-30', 0), "
                                  "('FR00000002', 1, 'KN00000001', 2, '2023-01-01', '2023-12-31', 1)"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, Dienstleister_ID) "
                       "VALUES ('VM00000001', 'Fitness Flat', '2020-01-01', 'DL00000001')"));
    // The contract's own ID goes into the column Rezept_ID, and it is this ID that the document's
    // link refers to. VM_ID leads to the model whose name ends the text shown in the lookup.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, GueltigAb, "
                       "GueltigBis) VALUES ('VG00000003', 1, 'KN00000001', 'VM00000001', '2024-02-01', "
                       "'2025-01-31')"));
    addDokument(QStringLiteral("DM00000001"), QStringLiteral("Vertrag"), QStringLiteral("vertrag.pdf"), "v");
    // No WHERE is needed while this is the only document in the table.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden_dokumente SET DocZuordnung = 'VG00000003'"));

    // With the last argument true, the fourth argument is the ID of a stored document and not a
    // file path.
    TForm_DLG_Dokument_Add dialog(nullptr, QStringLiteral("KN00000001"), 1, QStringLiteral("DM00000001"),
                                  QStringLiteral("Mann, Max"), true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dokument bearbeiten [Mann, Max]"));
    // The dialog works out the kind of link from the stored ID. In this test 2 lists contracts, 1
    // lists prescriptions and 0 stands for no link.
    EXPECT_EQ(dialog.VerknuepfungIndex(), 2);
    EXPECT_EQ(dialog.DBLookupComboBox_VerknuepfungVOVT->currentText(),
              QStringLiteral("Vertrag 2024-02-01  -  2025-01-31 Fitness Flat"));
    EXPECT_EQ(dialog.DocType(), 3);
    // Changing the kind refills the lookup and leaves nothing selected, hence the index -1 below.
    // Saving in that state must not overwrite the link: VG00000003 is still stored afterwards,
    // although prescriptions are on display.
    dialog.SetVerknuepfungIndex(1);
    ASSERT_EQ(dialog.DBLookupComboBox_VerknuepfungVOVT->count(), 1); // the finished one is not offered
    EXPECT_EQ(dialog.DBLookupComboBox_VerknuepfungVOVT->itemText(0),
              QStringLiteral("Rehasport 2024-01-01  -  2024-06-30"));
    EXPECT_EQ(dialog.DBLookupComboBox_VerknuepfungVOVT->currentIndex(), -1);
    dialog.ComboBox_Bezeichnung->setEditText(QStringLiteral("Vertrag \"Flat\" \\ 2024"));
    dialog.SetDocType(7);
    dialog.Button_SaveClose->click();
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Bezeichnung, DocType, DocZuordnung, Dateiname) FROM "
                             "tab_kunden_dokumente")),
        QStringLiteral("Vertrag \"Flat\" \\ 2024|7|VG00000003|vertrag.pdf"));

    // A second dialog reads the document afresh, so the removal of the link starts from what the
    // first save stored.
    TForm_DLG_Dokument_Add again(nullptr, QStringLiteral("KN00000001"), 1, QStringLiteral("DM00000001"),
                                 QStringLiteral("Mann, Max"), true);
    again.SetVerknuepfungIndex(0);
    again.Button_SaveClose->click();
    // IFNULL tells a true NULL from an empty string, which would come back as an empty result
    // here.
    EXPECT_EQ(value(QStringLiteral("SELECT IFNULL(DocZuordnung, 'NULL') FROM tab_kunden_dokumente")),
              QStringLiteral("NULL"));
    EXPECT_EQ(value(QStringLiteral("SELECT Data FROM tab_kunden_dokumente_daten")), QStringLiteral("v"));
}

// Opening copies the stored file into the user's cache folder under its own name only, read
// only, replacing an earlier copy; a copy left from an earlier day goes; failures are reported.
TEST_F(DokumenteTest, OpeningWritesTheCacheCopyUnderTheFileNameOnly)
{
    // The stored name climbs out of its folder. Only its last part may be used, otherwise the copy
    // would be written outside the cache.
    addDokument(QStringLiteral("DM00000001"), QStringLiteral("Befund"),
                QStringLiteral("../../../../Befund.pdf"), "erste Fassung");
    // A Windows path: the backslash has to count as a separator on other platforms too, so that
    // only Scan.jpg remains.
    addDokument(QStringLiteral("DM00000002"), QStringLiteral("Scan"),
                QStringLiteral("C:\\Scans\\Praxis\\Scan.jpg"), "jpg");
    TADOQuery list(&Conn());
    // The order fixes which document is current: DM00000001 after opening the query, DM00000002
    // after one Next. OpenDokument works on the current row.
    list.SQL.Add(QStringLiteral("SELECT * FROM tab_kunden_dokumente ORDER BY Dokument_ID"));
    list.Open();

    // The call gives false although the copy does reach the opener, as the check of the recorded
    // paths shows. The return value is therefore no sign of success; failures are seen by their
    // error dialog.
    EXPECT_FALSE(OpenDokument(&list, &Conn()));
    // The copy is named after document ID, location and file name, so equal file names of
    // different documents do not collide.
    const QString first = QDir(cache()).filePath(QStringLiteral("DM00000001_1_Befund.pdf"));
    EXPECT_EQ(opened, QStringList({first}));
    EXPECT_TRUE(cache().startsWith(files.filePath(QStringLiteral("cache"))));
    QFile copy(first);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("erste Fassung"));
    copy.close();
    // Masks out the three write bits; an empty remainder means nobody may write, and edits cannot
    // be made in a copy that is never stored back.
    EXPECT_EQ(QFile::permissions(first) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QDir(cache()).entryList(QDir::Files), QStringList({QStringLiteral("DM00000001_1_Befund.pdf")}));
    // The folder holds customers' documents, so neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(cache()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Opened again after a change: the read-only copy is replaced.
    Conn().ExecSQL(QStringLiteral(
        "UPDATE tab_kunden_dokumente_daten SET Data = 'zweite' WHERE Dokument_ID = 'DM00000001'"));
    // The list has not been reloaded, but the content lives in the other table and is fetched at
    // each opening, so the new text must appear. Writing over the first copy directly would fail
    // on its missing write permission.
    OpenDokument(&list, &Conn());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("zweite"));
    copy.close();

    // A copy from yesterday goes when the next document is opened.
    QFile old(first);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Qt sets a file time only on an open file, and reading is the only mode this copy allows. Two
    // days back lies before today at whatever hour the test runs.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    old.close();
    list.Next();
    // From here on the opener reports failure, which must bring up the error dialog.
    openerWorks = false;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Dokument kann nicht geladen werden - Fehlercode: 0");
        OpenDokument(&list, &Conn());
        dialogs.VerifyAllUsed();
    }
    // One listing shows two things: the outdated copy is gone, and the new one was written before
    // the opener failed.
    EXPECT_EQ(QDir(cache()).entryList(QDir::Files), QStringList({QStringLiteral("DM00000002_1_Scan.jpg")}));

    // A document without stored content.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_dokumente_daten"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Dokument kann nicht geladen werden - Fehlercode: 0");
    OpenDokument(&list, &Conn());
}

// The record's page "Dokumente": adding a chosen file, each dropped file in its own dialog,
// archiving back and forth, opening, and deleting a document with its content or not at all.
TEST_F(DokumenteTest, RecordPageAddsDropsArchivesAndDeletes)
{
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    // The window is really shown because the focus and key events further down depend on it.
    window->resize(1280, 960);
    window->show();
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Dokumente);
    QCoreApplication::processEvents();
    // A reference to the page's own query, so each later check sees the list as the page last
    // loaded it.
    TADOQuery& list = *record->ADOQuery_Kunde_Dokumente;
    ASSERT_TRUE(list.Active());
    EXPECT_TRUE(list.IsEmpty());

    const QString plan = file(QStringLiteral("Trainingsplan.pdf"), 20);
    {
        ScriptedDialogs dialogs;
        dialogs.AnswerOpenFile(plan);
        // Set up before the action is triggered: the trigger does not return until the modal
        // dialog is closed, so nothing after it could operate that dialog.
        WhenModal<TForm_DLG_Dokument_Add>([](TForm_DLG_Dokument_Add& dialog) {
            dialog.SetDocType(3);
            dialog.Button_SaveClose->click();
        });
        record->Action_Dokument_Add->trigger();
        dialogs.VerifyAllUsed();
        // The first 26 characters are the title of the first filter entry including its separator,
        // which is the entry preselected for the user.
        EXPECT_EQ(dialogs.ShownDialogs().at(0).Filter.left(26), QStringLiteral("Alle zulässigen Dokumente|"));
    }
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.FieldByName(QStringLiteral("DocType_Display")).AsString(), QStringLiteral("Sonstiges"));

    // Three files dropped at once: three dialogs, in the order dropped.
    QList<QUrl> urls;
    // Deliberately not in alphabetical order, so that sorting the files somewhere on the way would
    // be noticed.
    for (const char* name : {"c.pdf", "a.pdf", "b.pdf"})
        urls << QUrl::fromLocalFile(file(QString::fromLatin1(name), 3));
    QStringList shown;
    // A handler serves one dialog, so it sets itself up again for the next; it is a std::function
    // because it has to refer to itself. This must come before the Cancel click, as the next
    // dialog opens once this one closes. With three files it is renewed after the first and the
    // second, and the third ends the chain.
    std::function<void(TForm_DLG_Dokument_Add&)> cancel = [&](TForm_DLG_Dokument_Add& dialog) {
        shown << dialog.Edit_Dateiname->text();
        if (shown.size() < 3)
            WhenModal<TForm_DLG_Dokument_Add>(cancel);
        dialog.Button_Cancel->click();
    };
    WhenModal<TForm_DLG_Dokument_Add>(cancel);
    QMimeData mime;
    mime.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // As a drag delivers it: the record takes the drag, then gets the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(record, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QCoreApplication::sendEvent(record, &drop);
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("c.pdf"), QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));

    // Archived: gone from the list; shown again with the box; archiving again reactivates it.
    window->activateWindow();
    QCoreApplication::processEvents();
    record->OstraDevDbGrid_Kunde_Dokumente->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(record->OstraDevDbGrid_Kunde_Dokumente->hasFocus());
    // Emits the signal without putting the menu on screen. Its handler adapts the actions to the
    // current document, so text and state are only meaningful after it.
    emit record->PopupMenu_Frame_Context->aboutToShow();
    EXPECT_TRUE(record->Action_DokumentArchiv->isEnabled());
    EXPECT_EQ(record->Action_DokumentArchiv->text(), QStringLiteral("Dokument ins Archiv verschieben"));
    // The same action works in both directions, depending on the current document's state. The
    // list is empty afterwards, which also shows that the three cancelled dialogs stored nothing.
    record->Action_DokumentArchiv->trigger();
    EXPECT_TRUE(list.IsEmpty());
    record->CheckBox_Dokumente_Archiv->click();
    ASSERT_EQ(list.RecordCount(), 1);
    emit record->PopupMenu_Frame_Context->aboutToShow();
    EXPECT_EQ(record->Action_DokumentArchiv->text(), QStringLiteral("Dokument reaktivieren - dearchivieren"));
    record->Action_DokumentArchiv->trigger();
    EXPECT_EQ(value(QStringLiteral("SELECT Archiviert FROM tab_kunden_dokumente")), QStringLiteral("0"));

    // "Dokumentinformationen" edits the document in the main window's dialog; the window's
    // action of Ctrl+Alt+D adds one to the record in front.
    QStringList captions;
    // Both dialogs are cancelled: only their captions matter here, and the document must stay as
    // it is for the steps that follow.
    WhenModal<TForm_DLG_Dokument_Add>([&](TForm_DLG_Dokument_Add& dialog) {
        captions << dialog.windowTitle();
        dialog.Button_Cancel->click();
    });
    record->Action_Dokument_Info->trigger();
    {
        ScriptedDialogs dialogs;
        dialogs.AnswerOpenFile(plan);
        WhenModal<TForm_DLG_Dokument_Add>([&](TForm_DLG_Dokument_Add& dialog) {
            captions << dialog.windowTitle();
            dialog.Button_Cancel->click();
        });
        QAction* add = window->WindowAction(QStringLiteral("Action_NewDokumentKunde"));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
        add->trigger();
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("Dokument bearbeiten [Mann, Max]"),
                                     QStringLiteral("Dokument hinzufügen [Mann, Max]")}));

    // Enter opens the document.
    QTest::keyClick(record->OstraDevDbGrid_Kunde_Dokumente, Qt::Key_Return);
    // The first document opened in this test, so neither adding nor editing went through the
    // opener.
    EXPECT_EQ(opened.size(), 1);

    // A delete the server refuses halfway keeps the document whole.
    refuse(QStringLiteral("BEFORE DELETE"), QStringLiteral("tab_kunden_dokumente"));
    {
        // Only the deletion of the document's row is refused, that of the content is not. Content
        // removed before the refusal must therefore be back, which the count of the second table
        // shows. The trigger's text reaches the user in the error dialog.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Soll das Dokument Trainingsplan entfernt werden?");
        dialogs.Answer(mrOk, mtError, "abgelehnt");
        QTest::keyClick(record->OstraDevDbGrid_Kunde_Dokumente, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), 1);
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), 1);
    EXPECT_EQ(list.RecordCount(), 1);
    // Must go now and not only in TearDown, or the deletions below would be refused as well.
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER qv_test_refuse"));
    {
        ScriptedDialogs dialogs;
        // The first answer aborts. That the question comes a second time shows the document is
        // still there, and only the second answer removes it.
        dialogs.Answer(mrAbort, mtConfirmation, "entfernt werden?");
        QTest::keyClick(record->OstraDevDbGrid_Kunde_Dokumente, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.Answer(mrYes, mtConfirmation, "entfernt werden?");
        QTest::keyClick(record->OstraDevDbGrid_Kunde_Dokumente, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), 0);
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), 0);
    EXPECT_TRUE(list.IsEmpty());

    // A new customer has nothing to add documents to yet.
    TFRAME_Kundenstammdaten_OstraDevCtrl* neu = open(QStringLiteral("0"));
    ASSERT_NE(neu, nullptr);
    ScriptedDialogs dialogs;
    // No answer for a file dialog is prepared: the refusal comes before the user has to pick a
    // file.
    dialogs.Answer(mrOk, mtError, "Sie müssen den neuen Kunden erst speichern");
    neu->Action_Dokument_Add->trigger();
    dialogs.VerifyAllUsed();
}

// The list of all documents of the location: search, marks, archiving the marked ones and the
// delete walk with Yes, No, Yes to all and Abort; Ctrl and a double click open the record.
TEST_F(DokumenteTest, DocumentListArchivesAndDeletesTheMarkedDocuments)
{
    // A second customer at the same location lets the search by customer name pick out a single
    // row.
    addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Eva"), QStringLiteral("Zander"));
    addKunde(QStringLiteral("KN00000003"), 2, QStringLiteral("Udo"), QStringLiteral("Nord"));
    addDokument(QStringLiteral("DM00000001"), QStringLiteral("A Befund"), QStringLiteral("a.pdf"), "a");
    addDokument(QStringLiteral("DM00000002"), QStringLiteral("B Plan"), QStringLiteral("b.pdf"), "b");
    addDokument(QStringLiteral("DM00000003"), QStringLiteral("C Vertrag"), QStringLiteral("c.pdf"), "c", 0,
                QStringLiteral("KN00000002"));
    addDokument(QStringLiteral("DM00000004"), QStringLiteral("D Bild"), QStringLiteral("d.png"), "d");
    // Stored as archived, so it stays out of the list until the box for archived documents is
    // ticked.
    addDokument(QStringLiteral("DM00000005"), QStringLiteral("E alt"), QStringLiteral("e.pdf"), "e", 1);
    TFRAME_Dokumentenuebersicht dku;
    dku.resize(1000, 600);
    dku.show();
    QCoreApplication::processEvents();
    TADOQuery& q = dku.ADOQuery_Dokumentenuebersicht;
    // Walks the whole query and goes back to the first row, so the steps after it start from a
    // known position. Each entry joins description and customer, for example "A Befund/Mann, Max".
    const auto names = [&q] {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Bezeichnung")).AsString() + QLatin1Char('/') +
                       q.FieldByName(QStringLiteral("Kunde")).AsString();
        q.First();
        return out;
    };
    EXPECT_EQ(names(),
              QStringList({QStringLiteral("A Befund/Mann, Max"), QStringLiteral("B Plan/Mann, Max"),
                           QStringLiteral("C Vertrag/Zander, Eva"), QStringLiteral("D Bild/Mann, Max")}));
    // Lower case and only the start of a surname: the search also covers the customer's name and
    // ignores case.
    dku.Edit_Suchen->setText(QStringLiteral("zand"));
    dku.Action_Search->trigger();
    EXPECT_EQ(names(), QStringList({QStringLiteral("C Vertrag/Zander, Eva")}));
    // The text is a quote, a percent sign and a backslash. Taken as a LIKE wildcard the percent
    // sign would match freely; taken literally it matches no document.
    dku.Edit_Suchen->setText(QStringLiteral("\"%\\"));
    dku.Action_Search->trigger();
    EXPECT_TRUE(q.IsEmpty());
    dku.Edit_Suchen->clear();
    // The click searches again by itself, now with an empty text: four current documents and one
    // archived make five.
    dku.CheckBox_Archivierte_Dokumente->click();
    EXPECT_EQ(q.RecordCount(), 5);
    dku.CheckBox_Archivierte_Dokumente->click();

    // Marks by a click into the first column; the mark of all rows flips with "select all".
    TOstraDevDbGrid* grid = dku.OstraDevDbGrid_Masterdata;
    // Takes a row counted from 0 below the fixed rows and turns it into a point in the grid. The
    // click goes to the viewport because the cell's rectangle is measured there.
    const auto clickMark = [&](int row) {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    clickMark(1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("SEL")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("B Plan"));
    // Flipping marks A, C and D, and flipping again leaves B alone. The archiving below proves it:
    // DM00000002 joins DM00000005, which was archived from the start.
    dku.ExtSelectAll->trigger(); // now every row but "B Plan"
    dku.ExtSelectAll->trigger(); // and back
    dku.Action_DokumenteArchivieren->trigger();
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT GROUP_CONCAT(Dokument_ID ORDER BY Dokument_ID) FROM tab_kunden_dokumente "
                  "WHERE Archiviert = 1")),
              QStringLiteral("DM00000002,DM00000005"));
    EXPECT_EQ(q.RecordCount(), 3); // searched again: the marks are gone with it
    // Archiving only changes the flag; the content of all five documents remains.
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), 5);

    dku.CheckBox_Archivierte_Dokumente->click();
    // The marks were dropped by the new search, so flipping them marks every row.
    dku.ExtSelectAll->trigger(); // all five marked
    {
        // Three questions settle five documents. No keeps A, Yes deletes B, and Yes to all deletes
        // C together with D and E without asking again. Only DM00000001 remains, in both tables.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, mtConfirmation, "Dokument A Befund löschen?");
        dialogs.Answer(mrYes, mtConfirmation, "Dokument B Plan löschen?");
        dialogs.Answer(mrYesToAll, mtConfirmation, "Dokument C Vertrag löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Dokument_ID) FROM tab_kunden_dokumente")),
              QStringLiteral("DM00000001"));
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Dokument_ID) FROM tab_kunden_dokumente_daten")),
              QStringLiteral("DM00000001"));
    dku.ExtSelectAll->trigger();
    {
        ScriptedDialogs dialogs;
        // Abort at the first question ends the walk with nothing deleted.
        dialogs.Answer(mrAbort, mtConfirmation, "Dokument A Befund löschen?");
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente")), 1);

    // A double click opens the document, with Ctrl the customer's record.
    const QRect row0 = grid->CellRect(grid->GridColOfColumn(2), grid->FixedRows());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row0.center());
    EXPECT_EQ(opened.size(), 1);
    // Ctrl is reported both as held down and in the click itself, so it is seen whichever way the
    // grid asks for it. It is released before the check so that no later input runs with Ctrl.
    holdCtrl(grid, true);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, row0.center());
    holdCtrl(grid, false);
    // The frame's name carries the customer's ID, which shows that the record belongs to the
    // clicked row.
    EXPECT_NE(frame(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")), nullptr);
}

// Another workstation holds a document's row: its change in the edit dialog, its archiving and its
// deletion from the document list and from the customer's record are refused in German within a
// quarter of a minute, with the document as it was.
TEST_F(DokumenteTest, ADocumentHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    // The ways to change a document. The two that begin with Akte go through the customer's
    // record, Archivieren and Loeschen through the document list, and Bearbeiten through the
    // dialog.
    enum Weg
    {
        Bearbeiten,
        Archivieren,
        Loeschen,
        AkteArchivieren,
        AkteLoeschen
    };
    const struct
    {
        const char* what;
        Weg weg;
    } cases[] = {{"edit dialog", Bearbeiten},
                 {"archive", Archivieren},
                 {"delete", Loeschen},
                 {"archive in the record", AkteArchivieren},
                 {"delete in the record", AkteLoeschen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from the same single document, so a change that slipped through in one
        // way cannot hide or cause a failure in the next.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_dokumente_daten"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_dokumente"));
        addDokument(QStringLiteral("DM00000001"), QStringLiteral("A Befund"), QStringLiteral("a.pdf"), "a");
        // Depending on the way, one of these three is filled and the others stay null. The checks
        // at the end of the pass use that to decide what to look at.
        std::unique_ptr<TForm_DLG_Dokument_Add> dialog;
        std::unique_ptr<TFRAME_Dokumentenuebersicht> dku;
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
        if (c.weg == AkteArchivieren || c.weg == AkteLoeschen) {
            record = open(QStringLiteral("KN00000001"));
            ASSERT_NE(record, nullptr);
            record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Dokumente);
            // Loads explicitly, because the document was just replaced directly in the table,
            // behind the record's back.
            record->Load_Dokumente(QStringLiteral("KN00000001"));
            ASSERT_EQ(record->ADOQuery_Kunde_Dokumente->RecordCount(), 1);
            record->OstraDevDbGrid_Kunde_Dokumente->setFocus();
        } else if (c.weg == Bearbeiten) {
            // Built before the row is held, so reading the document succeeds and only the save
            // meets the held row.
            dialog = std::make_unique<TForm_DLG_Dokument_Add>(nullptr, QStringLiteral("KN00000001"), 1,
                                                              QStringLiteral("DM00000001"),
                                                              QStringLiteral("Mann, Max"), true);
            // A changed description that must not turn up in the table after the refusal.
            dialog->ComboBox_Bezeichnung->setEditText(QStringLiteral("Neu"));
        } else {
            dku = std::make_unique<TFRAME_Dokumentenuebersicht>();
            dku->resize(1000, 600);
            dku->show();
            dku->ExtSelectAll->trigger();
        }
        {
            // The surrounding block limits how long the row is held: it starts once everything is
            // prepared and ends before the tables are read again. Only the action under test runs
            // against it.
            THeldRows held(
                QStringLiteral("SELECT 1 FROM tab_kunden_dokumente WHERE Dokument_ID = 'DM00000001'"));
            // The expected text comes from the same function the program offers for it, so
            // rewording the message needs no change here.
            TRefusalExpected refusal(DokumentGesperrtText());
            if (c.weg == Bearbeiten) {
                dialog->Button_SaveClose->click();
            } else if (c.weg == Archivieren) {
                dku->Action_DokumenteArchivieren->trigger();
            } else if (c.weg == AkteArchivieren) {
                record->Action_DokumentArchiv->trigger();
            } else if (c.weg == AkteLoeschen) {
                // Deleting asks first, so the question has to be answered with Yes before the
                // attempt reaches the held row.
                refusal.Answer(mrYes, mtConfirmation, "Soll das Dokument A Befund entfernt werden?");
                QTest::keyClick(record->OstraDevDbGrid_Kunde_Dokumente, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                refusal.Answer(mrYes, mtConfirmation, "Dokument A Befund löschen?");
                QTest::keyClick(dku->OstraDevDbGrid_Masterdata, Qt::Key_Delete, Qt::ControlModifier);
            }
            refusal.Verify();
        }
        // Description and archive flag in one value: "A Befund|0" rules out the new description as
        // well as the archiving, and a deleted row would give no such value.
        EXPECT_EQ(
            value(QStringLiteral("SELECT CONCAT_WS('|', Bezeichnung, Archiviert) FROM tab_kunden_dokumente")),
            QStringLiteral("A Befund|0"));
        // The content must still be there too, since a refused deletion may not remove half of the
        // document.
        EXPECT_EQ(count(QStringLiteral("tab_kunden_dokumente_daten")), 1);
        if (dialog) {
            EXPECT_NE(dialog->result(), int(mrOk)) << "the dialog stays open";
        }
        if (record) {
            EXPECT_EQ(record->ADOQuery_Kunde_Dokumente->RecordCount(), 1) << "the record lists it as stored";
        }
    }
}
