/*
 * Checks the export of a grid's records as CSV and HTML, and the rewriting of a query's ORDER BY
 * from the grid's sort state. Text output is compared with reference files, and ExportToFile must
 * put the same content on disk, with the format taken from the file name's extension or a name
 * supplied by a save dialog. An export walks the grid's own dataset, so the tests also check that
 * the current record returns after a normal walk, and that the Exporting flag and the disabled
 * controls are released even after a failure.
 */
#include "components/grid/gridexport.h"
#include "components/test_gridfixture.h"
#include "platform/codec.h"
#include "platform/exceptions.h"
#include "support/scripteddialogs.h"
#include "support/sourcedir.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a missing reference file shows up as a mismatch
// with the exported text.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString reference(const char* name)
{
    return TestDataDir(QStringLiteral("components")) + QLatin1Char('/') + QString::fromUtf8(name);
}

// A price list with every kind of text an export meets.
struct ExportFixture
{
    TMemTable ds;
    TDataSource src{&ds};
    TOstraDevDbGrid grid;

    ExportFixture()
    {
        ds.FieldDefs().Add(QStringLiteral("Bezeichnung"), ftString, 60);
        ds.FieldDefs().Add(QStringLiteral("Preis"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
        ds.CreateDataSet();
        // The rows bring quotes to double, markup characters to escape, a line break inside a text
        // beside two nulls, and an emoji that code page 1252 cannot hold.
        ds.AppendRecord({QStringLiteral("Mayer \"jun.\""), 12.5, true});
        ds.AppendRecord({QStringLiteral("Müller & Söhne <GmbH>"), 1000.0, false});
        ds.AppendRecord({QStringLiteral("Zeile 1\r\nZeile 2"), QVariant(), QVariant()});
        ds.AppendRecord({QStringLiteral("Gebühr 5 € 😀"), 0.0, true});
        // Starting on a middle record exposes a walk that stops at either end without going back.
        ds.SetRecNo(2);
        grid.SetDataSource(&src);
        TOstraDevColumn* nr = grid.Columns().Add();
        // This column has no field; its text is a number put through IndexFormat, where %2.2d
        // turns 1 into 01.
        nr->SetDrawStyle(cdsIndex);
        nr->IndexFormat = QStringLiteral("%2.2d");
        nr->SetTitleCaption(QStringLiteral("Nr."));
        nr->SetTitleAlignment(Qt::AlignHCenter);
        TOstraDevColumn* name = grid.Columns().Add();
        name->SetFieldName(QStringLiteral("Bezeichnung"));
        TOstraDevColumn* price = grid.Columns().Add();
        price->SetFieldName(QStringLiteral("Preis"));
        price->SetTitleAlignment(Qt::AlignRight);
        TOstraDevColumn* active = grid.Columns().Add();
        active->SetFieldName(QStringLiteral("Aktiv"));
        active->SetDrawStyle(cdsCheckBox);
        // Hidden columns are exported too: the title line expected after Close() still contains
        // "Aktiv".
        active->SetVisible(false);
        grid.ExportOptions().ExportFileFormats = efCSV | efHTML;
        grid.DoLoaded();
    }
};

} // namespace

TEST(GridSortedSQL, ReplacesOnlyTheLastTopLevelOrderBy)
{
    struct Case
    {
        const char* sql;
        // An empty sort removes the existing clause instead of keeping it.
        const char* sort;
        const char* result;
    };
    // Results are compared character by character, blanks included. Cutting "SELECT * FROM t ORDER
    // BY a" at ORDER leaves the blank after t, and the new clause brings its own leading blank,
    // hence the two blanks before "order by". Without an old clause there is just one.
    const Case cases[] = {
        {"SELECT * FROM t ORDER BY a", "b ASC", "SELECT * FROM t  order by b ASC"},
        {"SELECT * FROM t", "b ASC", "SELECT * FROM t order by b ASC"},
        {"SELECT * FROM t ORDER BY a", "", "SELECT * FROM t "},
        {"SELECT * FROM t", "", "SELECT * FROM t"},
        // A clause at the start of a line is found as well.
        {"SELECT *\r\nFROM t\r\nORDER BY a\r\n", "b DESC", "SELECT *\r\nFROM t\r\n order by b DESC"},
        {"SELECT * FROM t\n\torder\n  by a, c", "b ASC", "SELECT * FROM t\n\t order by b ASC"},
        // A LIMIT after the clause stays; without a clause the new one goes before it.
        {"SELECT * FROM t ORDER BY a LIMIT 10", "b ASC", "SELECT * FROM t  order by b ASC LIMIT 10"},
        {"SELECT * FROM t ORDER BY a LIMIT 10", "", "SELECT * FROM t LIMIT 10"},
        {"SELECT * FROM t LIMIT 5,10", "b ASC", "SELECT * FROM t order by b ASC LIMIT 5,10"},
        // Clauses inside brackets, quotes and comments are not the statement's.
        {"SELECT (SELECT x FROM u ORDER BY y LIMIT 1) v FROM t", "v ASC",
         "SELECT (SELECT x FROM u ORDER BY y LIMIT 1) v FROM t order by v ASC"},
        {"SELECT GROUP_CONCAT(n ORDER BY n) FROM t ORDER BY a", "b ASC",
         "SELECT GROUP_CONCAT(n ORDER BY n) FROM t  order by b ASC"},
        {"SELECT * FROM t WHERE n = ' ORDER BY x' AND m = \" order by \\\" y\"", "b ASC",
         "SELECT * FROM t WHERE n = ' ORDER BY x' AND m = \" order by \\\" y\" order by b ASC"},
        {"SELECT * FROM t -- ORDER BY x\nWHERE 1", "b ASC",
         "SELECT * FROM t -- ORDER BY x\nWHERE 1 order by b ASC"},
        {"SELECT * FROM t ORDER BY a UNION SELECT * FROM u ORDER BY c", "b ASC",
         "SELECT * FROM t ORDER BY a UNION SELECT * FROM u  order by b ASC"},
        {"SELECT reorder by_x FROM t", "b ASC", "SELECT reorder by_x FROM t order by b ASC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceOrderBy(QString::fromUtf8(c.sql), QString::fromUtf8(c.sort)),
                  QString::fromUtf8(c.result))
            << c.sql;

    GridFixture f;
    // The grid forms the sort text from its columns: Name with ssDescending gives "Name DESC",
    // which takes the place of "ID".
    f.Column(QStringLiteral("Name"))->SetSortState(ssDescending);
    EXPECT_EQ(f.grid.SortedSQL(QStringLiteral("SELECT * FROM kunden ORDER BY ID")),
              QStringLiteral("SELECT * FROM kunden  order by Name DESC"));
}

TEST(GridExport, HtmlTextEncoding)
{
    // CR, LF and tab are dropped before the test for an empty text, so a lone line break becomes a
    // non-breaking space just as an empty string does. The tilde, 126, is still written as it is,
    // while 127 already gets a numeric reference. Half a surrogate pair is no character by itself
    // and turns into 65533, the Unicode replacement character.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ü"), QStringLiteral("&#252;")},
        {QStringLiteral("a&b"), QStringLiteral("a&#38;b")},
        {QStringLiteral("<\"x\">"), QStringLiteral("&#60;&#34;x&#34;&#62;")},
        {QStringLiteral("Zeile\r\nZwei\t!"), QStringLiteral("ZeileZwei!")},
        {QString(), QStringLiteral("&nbsp;")},
        {QStringLiteral("\n"), QStringLiteral("&nbsp;")},
        {QStringLiteral("~\u007F€"), QStringLiteral("~&#127;&#8364;")},
        // Beyond 16 bits: one reference, not two halves.
        {QStringLiteral("😀"), QStringLiteral("&#128512;")},
        {QString(QChar(0xD83D)), QStringLiteral("&#65533;")},
    };
    for (const auto& [text, html] : cases)
        EXPECT_EQ(EncodeHTMLText(text), html) << text.toStdString();
    // Inner quotes are doubled and the whole text is enclosed: the two quotes around jun. become
    // four, plus the outer pair makes six.
    EXPECT_EQ(CSVQuote(QStringLiteral("Mayer \"jun.\"")), QStringLiteral("\"Mayer \"\"jun.\"\"\""));
    EXPECT_EQ(CSVQuote(QString()), QStringLiteral("\"\""));
}

TEST(GridExport, TextsMatchTheReferenceFiles)
{
    ExportFixture f;
    QString csv;
    f.grid.WriteToCSVString(csv);
    EXPECT_EQ(ToWin1252(csv), readFile(reference("grid_export.csv")));
    QString html;
    f.grid.WriteToHTMLString(html);
    // UTF-8 bytes can be compared with the same reference that the exported file has to match,
    // because characters outside ASCII are written as numeric references.
    EXPECT_EQ(html.toUtf8(), readFile(reference("grid_export.html")));
    EXPECT_EQ(f.ds.RecNo(), 2) << "the walk returns to the record it started from";
    EXPECT_FALSE(f.ds.ControlsDisabled());

    // Without an active dataset only the titles are written.
    f.ds.Close();
    // csv still holds the full export from above, so the expected single line also proves that the
    // call replaces the string and does not append.
    f.grid.WriteToCSVString(csv);
    EXPECT_EQ(csv, QStringLiteral("\"Nr.\";\"Bezeichnung\";\"Preis\";\"Aktiv\"\r\n"));
}

TEST(GridExport, FilesInWindows1252ByExtension)
{
    ExportFixture f;
    QTemporaryDir dir;
    // Under this umask a file created with default rights would be readable by group and others,
    // so the permission check below can only pass if the export restricts the file itself.
    const UmaskScope umask(022);
    // The upper-case extension checks that the format is recognised without regard to case.
    const QString csvName = dir.filePath(QStringLiteral("liste.CSV"));
    f.grid.ExportToFile({}, csvName);
    const QByteArray bytes = readFile(csvName);
    // Qt also reports the rights of the current user; those bits are masked out to leave owner,
    // group and others.
    EXPECT_EQ(QFileInfo(csvName).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << "a list of customers is the user's alone";
    EXPECT_EQ(bytes, readFile(reference("grid_export.csv")));
    EXPECT_TRUE(bytes.contains("M\xFCller")) << "ü as one byte";
    EXPECT_TRUE(bytes.contains("\x80")) << "the euro sign of code page 1252";

    const QString htmlName = dir.filePath(QStringLiteral("liste.html"));
    // The extension wins over the format passed in: efCSV is given, but the .html name gets the
    // HTML text.
    f.grid.ExportToFile(efCSV, htmlName);
    EXPECT_EQ(readFile(htmlName), readFile(reference("grid_export.html")));

    struct Case
    {
        TOstraDevDbGridExportFormats allowed;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {efCSV | efHTML, "liste.txt", "Unbekanntes Export-Format '.txt'"},
        {efCSV | efHTML, "liste", "Unbekanntes Export-Format ''"},
        {efCSV | efHTML, "liste.htm", "Unbekanntes Export-Format '.htm'"},
        {efHTML, "fehler.csv", "Unbekanntes Export-Format '.csv'"},
        {{}, "fehler.csv", "Unbekanntes Export-Format '.csv'"},
    };
    for (const Case& c : cases) {
        // The allowed set can refuse even a known extension: .csv fails when only efHTML is
        // allowed and when the set is empty.
        f.grid.ExportOptions().ExportFileFormats = c.allowed;
        const QString name = dir.filePath(QString::fromUtf8(c.name));
        try {
            f.grid.ExportToFile({}, name);
            ADD_FAILURE() << c.name << " was exported";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        // The refusal must come before the file is created. The .csv cases use a name of their
        // own, since liste.CSV already exists and would match where file names ignore case.
        EXPECT_FALSE(QFile::exists(name)) << c.name;
    }
}

TEST(GridExport, SaveDialogChoosesNameAndExtension)
{
    ExportFixture f;
    QTemporaryDir dir;
    {
        ScriptedDialogs dialogs;
        // The chosen name has no extension; the export must add .html, which fits both the format
        // passed in and the second filter entry.
        dialogs.AnswerSaveFile(dir.filePath(QStringLiteral("auswahl")), 2);
        f.grid.ExportToFile(efHTML, QString());
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        const ScriptedDialogs::Shown& shown = dialogs.ShownDialogs()[0];
        EXPECT_EQ(shown.Filter, QStringLiteral("CSV-Datei (*.csv)|*.csv|HTML-Tabelle (*.html)|*.html|"));
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("auswahl.html"))));

    // A dialog title forces the dialog even with a name; cancelling writes nothing.
    f.grid.ExportOptions().ExportDialogTitle = QStringLiteral("Liste exportieren");
    {
        ScriptedDialogs dialogs;
        dialogs.CancelFile(QStringLiteral("Liste exportieren"));
        f.grid.ExportToFile(efCSV, dir.filePath(QStringLiteral("x.csv")));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.csv"))));
}

TEST(GridExport, WalkIsMarkedAndAFailureDeletesTheFile)
{
    ExportFixture f;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("liste.csv"));
    // An older file stands at the target, so the check after the failure shows that the path ends
    // up empty, with neither the old content nor a partial export.
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();

    int walked = 0;
    f.ds.AfterScroll = [&](TDataSet&) {
        if (!f.grid.Exporting())
            return;
        // Throwing on the third counted move breaks off in the middle of the four records.
        if (++walked == 3)
            throw EDatabaseError(QStringLiteral("Lesefehler"));
    };
    EXPECT_THROW(f.grid.ExportToFile({}, name), EDatabaseError);
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_FALSE(f.grid.Exporting());
    EXPECT_FALSE(f.ds.ControlsDisabled());

    // This handler only counts, so the same grid must be able to export again after the failure.
    // The lower bound of 4 leaves room for the move back to the starting record.
    f.ds.AfterScroll = [&](TDataSet&) { walked += f.grid.Exporting() ? 1 : 0; };
    walked = 0;
    f.grid.ExportToFile({}, name);
    EXPECT_GE(walked, 4) << "every record is visited while exporting";
    EXPECT_FALSE(f.grid.Exporting());
}
