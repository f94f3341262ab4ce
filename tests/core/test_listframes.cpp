/*
 * Checks the list and record screens from the SQL text of a list search up to saving, locking and
 * closing a location or staff record. The statement and filter tests compare generated text, or
 * run on an in-memory table, without a database. The screen tests use two fixtures that set up DM,
 * a logged-in user and a frame manager, because frames are created by class name through the
 * manager and query over the connection held by DM. That state outlives a single frame, so
 * teardown deletes the frames first and then clears the pointers. Messages are scripted before the
 * action that raises them, since a click or a trigger runs the whole save or search before it
 * returns.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/ostradevtabscontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/admin/mitarbeiter.h"
#include "core/admin/standorte.h"
#include "core/frames/filtertext.h"
#include "core/frames/form_filteroptions_default_list.h"
#include "core/frames/frame_default_admin_list.h"
#include "core/frames/frame_default_form.h"
#include "core/frames/frame_default_form_ostradevctrl.h"
#include "core/frames/frame_filtertabset.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "loginfixture.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/clientdataset.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "support/heldrows.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"
#include "testframes.h"
#include "workstation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Turns a statement into its lines so that a test can compare them one by one. The split leaves an
// empty piece behind the last CR LF, and that piece must be there and is dropped: "a\r\nb\r\n"
// gives "a" and "b". An empty line inside the statement, such as an empty join, is kept.
QStringList lines(const QString& sql)
{
    QStringList result = sql.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(result.last().isEmpty()) << "every line ends with CR LF";
    result.removeLast();
    return result;
}

// Uses the two field forms the builder knows: a plain column, and a combined field with its
// separator in round brackets, its columns in square brackets and an alias after AS.
void setStaffFields(TOstraDevDynFrameSQL& b)
{
    b.Fields = {QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
                QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name")};
    b.ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
}

} // namespace

TEST(ListStatement, StaffExampleLineByLine)
{
    TOstraDevDynFrameSQL b(nullptr);
    b.Fields = {QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
                QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name")};
    b.ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
    // An empty list is not the same as no list: the address of an empty one means "search every
    // field", while nullptr means "no search condition at all".
    const QStringList all;
    // The join goes into the statement as one unchanged line. It is never run here, so its column
    // names need not exist.
    const QString join = QStringLiteral("left join (tab_anreden) on (x = y)");
    // The bracket opened with "1 = 1" closes after the last OR, so the archive condition applies
    // to every alternative. Without that bracket a hit in Name_1 would bring in archived rows,
    // because AND binds tighter than OR. The combined field is selected as CONCAT_WS, but each of
    // its columns is searched separately.
    EXPECT_EQ(
        lines(b.SetSQL(&all, QStringLiteral("Mei"), QStringLiteral("tab_mitarbeiter"), join, false)),
        (QStringList{
            "Select", "tab_mitarbeiter.Mitarbeiter_ID", ",",
            "CONCAT_WS(', ',NULLIF(tab_mitarbeiter.Name_2,''),NULLIF(tab_mitarbeiter.Name_1,'')) AS Name",
            "FROM", "tab_mitarbeiter", join, "WHERE ( 1 = 1 ", "AND",
            "(tab_mitarbeiter.Mitarbeiter_ID like '%Mei%')", "OR", "(tab_mitarbeiter.Name_2 like '%Mei%')",
            "OR", "(tab_mitarbeiter.Name_1 like '%Mei%')", ")", "AND (", "tab_mitarbeiter.istArchiv = \"0\"",
            ")"}));
    // Mitarbeiter_ID has no alias and is therefore missing from the list.
    EXPECT_EQ(b.AliasFields(), QStringList{"Name"});

    // The older list base writes the empty text in double quotes.
    TOstraDevDynFrameSQL older(nullptr, QLatin1Char('"'));
    setStaffFields(older);
    // With nullptr as the field list and true for the archive flag, the statement has neither a
    // search nor an archive condition, so only the quoting of the empty text matters here.
    EXPECT_TRUE(older.SetSQL(nullptr, QString(), QStringLiteral("t"), QString(), true)
                    .contains(QStringLiteral("NULLIF(tab_mitarbeiter.Name_2,\"\")")));
}

// A field may bring its own search condition; the statement is built around it, never edited.
TEST(ListStatement, FieldsWithTheirOwnSearchCondition)
{
    TOstraDevDynFrameSQL b(nullptr);
    b.Fields = {QStringLiteral("t.Nr"), QStringLiteral("t.Datum"), QStringLiteral("CWS [t.A,t.B] AS AB")};
    // The callback gets the finished pattern including its quotes and, separately, the text as
    // typed. For "1" the pattern is '%1%' and the result "(D(t.Datum) like '%1%')". An empty
    // return value means that the field cannot match this text.
    b.SetSearchCondition(QStringLiteral("t.Datum"), [](const QString& pattern, const QString& text) {
        return text.contains(QLatin1Char('x')) ? QString()
                                               : QStringLiteral("(D(t.Datum) like ") + pattern + ")";
    });
    // Keeps only what follows the opening WHERE line. If that line were missing, indexOf would
    // give -1 and the whole statement would come back, so the comparison would fail rather than
    // pass by accident.
    const auto tail = [&](const QStringList* fields, const QString& text) {
        QStringList all = lines(b.SetSQL(fields, text, QStringLiteral("t"), QString(), true));
        return all.mid(all.indexOf(QStringLiteral("WHERE ( 1 = 1 ")) + 1);
    };
    // The same field is asked for in three ways: through the empty list, by its bare name and with
    // its table. All three must reach the condition registered under "t.Datum".
    const QStringList every, datum{QStringLiteral("Datum")}, qualified{QStringLiteral("t.Datum")};
    EXPECT_EQ(tail(&every, QStringLiteral("1")),
              (QStringList{"AND", "(t.Nr like '%1%')", "OR", "(D(t.Datum) like '%1%')", "OR",
                           "(t.A like '%1%')", "OR", "(t.B like '%1%')", ")"}));
    EXPECT_EQ(tail(&datum, QStringLiteral("1")), (QStringList{"AND", "(D(t.Datum) like '%1%')", ")"}))
        << "named without its table";
    EXPECT_EQ(tail(&qualified, QStringLiteral("1")), (QStringList{"AND", "(D(t.Datum) like '%1%')", ")"}));
    // The "x" makes the callback return an empty text, so the date field drops out and the
    // remaining conditions must still be joined without a doubled or dangling OR.
    EXPECT_EQ(
        tail(&every, QStringLiteral("x")),
        (QStringList{"AND", "(t.Nr like '%x%')", "OR", "(t.A like '%x%')", "OR", "(t.B like '%x%')", ")"}))
        << "left out with its OR";
    // When the only searched field drops out, leaving just "1 = 1" would list every row. The "1 =
    // 0" turns the bracket false instead.
    EXPECT_EQ(tail(&datum, QStringLiteral("x")), (QStringList{"AND", "(1 = 0)", ")"}))
        << "a search without any field finds nothing";
    // An empty text is no search, so "1 = 0" must not appear and all rows remain.
    EXPECT_EQ(tail(&datum, QString()), QStringList{")"});
    // A null function removes the registration, and the key is found regardless of case.
    // Afterwards the field is searched like any plain name, written as the caller gave it: Datum
    // without its table.
    b.SetSearchCondition(QStringLiteral("T.DATUM"), nullptr);
    EXPECT_EQ(tail(&datum, QStringLiteral("x")), (QStringList{"AND", "(Datum like '%x%')", ")"}));
}

TEST(ListStatement, SearchArchiveAndFieldDefinitionCases)
{
    // One builder call and the lines expected after the WHERE line. The defaults that a case does
    // not care about are an empty archive list and archived rows included.
    struct Case
    {
        const char* why;
        QStringList fields;
        // Three states matter: nullopt is passed on as nullptr (no condition), an empty list
        // searches all fields, and a filled list searches just those named.
        std::optional<QStringList> search;
        QString text;
        bool archiv;
        QStringList archivFields;
        QStringList expectedTail; // the lines after "WHERE ( 1 = 1 "
    };
    const QStringList staff = {
        QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
        QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name")};
    // In the backslash case the typed text is O'Neil followed by one backslash. Doubling it for
    // LIKE gives two, doubling again for the SQL literal gives four, while the quote is doubled
    // once. Without archive columns the builder falls back to the bare istArchiv; with several,
    // all of them must be "0".
    const Case cases[] = {
        {"empty text: no condition", staff, QStringList(), QString(), true, {}, {")"}},
        {"no search fields given: no condition", staff, std::nullopt, "Mei", true, {}, {")"}},
        {"an alias searches its columns",
         staff,
         QStringList{"Name"},
         "x",
         true,
         {},
         {"AND", "(tab_mitarbeiter.Name_2 like '%x%')", "OR", "(tab_mitarbeiter.Name_1 like '%x%')", ")"}},
        {"plain names and aliases mixed",
         staff,
         QStringList{"Position", "Name"},
         "x",
         true,
         {},
         {"AND", "(Position like '%x%')", "OR", "(tab_mitarbeiter.Name_2 like '%x%')", "OR",
          "(tab_mitarbeiter.Name_1 like '%x%')", ")"}},
        {"quote and trailing backslash are searched for (the backslash escaped for LIKE and the literal)",
         {"a"},
         QStringList(),
         "O'Neil\\",
         true,
         {},
         {"AND", "(a like '%O''Neil\\\\\\\\%')", ")"}},
        {"archive off without columns",
         {"a"},
         QStringList(),
         QString(),
         false,
         {},
         {")", "AND istArchiv = \"0\""}},
        {"two archive columns",
         {"a"},
         QStringList(),
         QString(),
         false,
         {"t.istArchiv", "u.istArchiv"},
         {")", "AND (", "t.istArchiv = \"0\"", "AND", "u.istArchiv = \"0\"", ")"}},
    };
    for (const Case& c : cases) {
        // A new builder for each case keeps fields and archive columns of one case out of the
        // next.
        TOstraDevDynFrameSQL b(nullptr);
        b.Fields = c.fields;
        b.ArchivFields = c.archivFields;
        // Table "t" and join "J" are placeholders, because their lines stand before the WHERE line
        // and are cut off before the comparison.
        const QStringList result = lines(b.SetSQL(c.search ? &*c.search : nullptr, c.text,
                                                  QStringLiteral("t"), QStringLiteral("J"), c.archiv));
        EXPECT_EQ(result.mid(result.indexOf(QStringLiteral("WHERE ( 1 = 1 ")) + 1), c.expectedTail) << c.why;
    }

    // Only the whole form makes a combined field: a column holding "AS" is a plain column, a
    // plain expression with an alias is searched without it, and no separator dangles.
    TOstraDevDynFrameSQL b(nullptr);
    // KASSENART contains the letters AS without being an alias, and the last field gives no
    // separator, which must then become a single blank in CONCAT_WS.
    b.Fields = {QStringLiteral("tab_kassen.KASSENART"), QStringLiteral("UPPER(x) AS Gross"),
                QStringLiteral("CWS [a,b] AS Voll")};
    const QStringList all;
    // The empty join still takes up its own line, seen as the "" after the table name. The UPPER
    // expression is selected with its alias but searched without it, since a WHERE clause cannot
    // refer to a select alias.
    EXPECT_EQ(lines(b.SetSQL(&all, QStringLiteral("k"), QStringLiteral("t"), QString(), true)),
              (QStringList{"Select", "tab_kassen.KASSENART", ",", "UPPER(x) AS Gross", ",",
                           "CONCAT_WS(' ',NULLIF(a,''),NULLIF(b,'')) AS Voll", "FROM", "t", "",
                           "WHERE ( 1 = 1 ", "AND", "(tab_kassen.KASSENART like '%k%')", "OR",
                           "(UPPER(x) like '%k%')", "OR", "(a like '%k%')", "OR", "(b like '%k%')", ")"}));
}

TEST(ListStatement, LikeClauseAndCaptions)
{
    // Flag 1 puts the percent sign in front, 2 behind and 4 on both sides; each doubles the quote,
    // and 0 returns the text as it is. For 6 the two steps nest: 4 first gives '%Me''i%' with its
    // quotes, then 2 doubles all those quotes and wraps the result as '...%', which yields the
    // last expected value.
    const std::pair<int, const char*> likes[] = {
        {0, "LIKE Me'i"},     {4, "LIKE '%Me''i%'"},        {1, "LIKE '%Me''i'"},
        {2, "LIKE 'Me''i%'"}, {6, "LIKE '''%Me''''i%''%'"},
    };
    for (const auto& [flags, expected] : likes)
        EXPECT_EQ(GetLikeClause(QStringLiteral("Me'i"), flags), QString::fromUtf8(expected)) << flags;

    // The table has field definitions but is not created yet, so there is nothing to count and the
    // caption is the failure text passed in.
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    EXPECT_EQ(AbfragemengeText(&t, 0, QStringLiteral("Fehler!")), QStringLiteral("Fehler!"));
    t.CreateDataSet();
    // The row counts must rise from entry to entry: the loop below only appends, so a smaller
    // number after a larger one would not shrink the table.
    const std::pair<int, const char*> captions[] = {
        {0, "  Keine  Datensätze  verfügbar!  "},
        {1, "  Ergebnis  der  Abfrage:  1  Datensatz  "},
        {3, "  Ergebnis  der  Abfrage:  3  Datensätze  "},
    };
    for (const auto& [rows, expected] : captions) {
        // Appends just the missing rows, so the table grows from 0 to 1 to 3 and keeps three rows
        // for the check after the loop.
        while (t.RecordCount() < rows)
            t.AppendRecord({t.RecordCount()});
        EXPECT_EQ(QLatin1Char(' ') + BlankQuoted(AbfragemengeText(&t, 0, QString())) + QLatin1Char(' '),
                  QString::fromUtf8(expected))
            << rows;
    }
    // The second argument is taken off the count: three rows less 2 leave 1, which also selects
    // the singular "Datensatz".
    EXPECT_EQ(AbfragemengeText(&t, 2, QString()), QStringLiteral("Ergebnis der Abfrage: 1 Datensatz"));
}

TEST(ListFilter, FilterTextFromRows)
{
    // Decides the order of the groups in the filter text, whatever order the rows were entered in.
    const QStringList order = {QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("Nr")};
    struct Case
    {
        const char* why;
        std::vector<TFilterRow> rows;
        QString expected;
    };
    // Rows on one field are alternatives and each is combined with the rows on the other fields:
    // two names and one place give two bracketed parts joined by OR. A "zwischen" value is split
    // at the semicolon, so "1;5" becomes >= '1' and <= '5'. Without a semicolon, as in "7", the
    // lower bound is empty and the value is the upper bound. Ranges are added to every alternative
    // instead of multiplying them.
    const Case cases[] = {
        {"same field: alternatives, other field: must hold",
         {{"Name", "=", "A"}, {"Name", "=", "B"}, {"Ort", "=", "X"}},
         "(Name = 'A' AND Ort = 'X')\n\r OR\n\r(Name = 'B' AND Ort = 'X')\n\r "},
        {"groups in field order",
         {{"Ort", "like", "Ber%"}, {"Name", "=", "O'Neil"}},
         "(Name = 'O''Neil' AND Ort like 'Ber%')\n\r "},
        {"empty value and empty operator are ignored", {{"Name", "=", ""}, {"Ort", "", "X"}}, ""},
        {"ranges only: no parentheses",
         {{"Nr", "zwischen", "1;5"}, {"Nr", "zwischen", "7"}},
         "Nr >= '1' AND Nr <= '5' AND Nr >= '' AND Nr <= '7'"},
        {"ranges join every alternative",
         {{"Name", "=", "A"}, {"Nr", "zwischen", "1;5"}},
         "(Name = 'A' AND Nr >= '1' AND Nr <= '5')\n\r "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFilterText(c.rows, order), c.expected) << c.why;
}

TEST(ListFilter, PopupFiltersTheDataSetAndKeepsItsRows)
{
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    t.FieldDefs().Add(QStringLiteral("Ort"), ftString, 20);
    t.CreateDataSet();
    // Of these four rows the filter entered below keeps the first two. The third has the right
    // name but another place, the fourth the right place but another name.
    t.AppendRecord({QStringLiteral("A"), QStringLiteral("X")});
    t.AppendRecord({QStringLiteral("B"), QStringLiteral("X")});
    t.AppendRecord({QStringLiteral("A"), QStringLiteral("Y")});
    t.AppendRecord({QStringLiteral("C"), QStringLiteral("X")});

    QWidget owner;
    TFORM_FILTEROPTIONS_DEFAULT_LIST popup(&owner);
    popup.SetTitle(QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("[Mitarbeiter] Filtern"));
    popup.SetDataSet(&t);
    popup.show();
    ASSERT_EQ(popup.FilterRowCount(), 10);
    // The table has two fields, so a count of three includes one entry besides the field names.
    // The last row is checked to show that all ten are filled, not just the first.
    EXPECT_EQ(popup.FieldBox(9)->count(), 3);
    EXPECT_EQ(popup.OperatorBox(9)->currentText(), QString());
    const auto row = [&](int i, const char* field, const char* op, const char* value) {
        popup.FieldBox(i)->setCurrentText(QString::fromLatin1(field));
        popup.OperatorBox(i)->setCurrentText(QString::fromLatin1(op));
        popup.ValueEdit(i)->setText(QString::fromLatin1(value));
    };
    // The two names are alternatives and the place must hold for both: (A and X) or (B and X).
    row(0, "Name", "=", "A");
    row(1, "Name", "=", "B");
    row(2, "Ort", "=", "X");
    // The same button switches the filter on and, with the next click, off again. The rows are
    // only hidden, so all four are back afterwards.
    popup.ToolButton_FilterOnOff->click();
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 2);
    popup.ToolButton_FilterOnOff->click();
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 4);

    // Each opening reads the field names again. The entered values must survive this, and the
    // field list must still have three entries rather than the names twice.
    popup.hide();
    popup.show();
    EXPECT_EQ(popup.ValueEdit(1)->text(), QStringLiteral("B")) << "rows stay for the next opening";
    EXPECT_EQ(popup.FieldBox(0)->count(), 3);

    TMemTable closed;
    popup.SetDataSet(&closed);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Fehler bei Einlesen der Feldliste!");
    // The popup is already visible, so show() would send no further show event; the handler is
    // called directly to read the fields of the table that was never created.
    popup.FormShow();
}

namespace {

// Gives a test an administrator, a main window and a frame manager over the test database. Members
// are destroyed in reverse order, so the manager goes before the widget that hosts its frames, and
// the user, to which a pointer is handed out, goes last.
class AdminFrameTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterStandorteModule();
        DM = new TDM(nullptr);
        DM->ADOConnection.Open(Params());
        // The location screens refuse anyone else, so the right must be set before a test opens
        // one. Tests that need a refusal take it away again; the logged-in user is this same
        // object, so the change counts at once.
        user.SetIstAdmin(true);
        SetLoggedInUser(&user);
        SetMainWindow(&window);
        area.resize(800, 600);
        fm.SetDefaultParent(&area);
    }
    void TearDown() override
    {
        // Frames still on screen are taken down before they are deleted, and all of that happens
        // while DM and its connection still exist.
        fm.HideFrames(true);
        for (QWidget* frame : fm.FLoadedFrames())
            delete frame;
        // Closed frames awaiting their free message go before the connection their queries use.
        QCoreApplication::sendPostedEvents();
        // The window and the user are members of the fixture and DM is deleted next, so the
        // pointers to them must not outlive this test.
        SetMainWindow(nullptr);
        SetLoggedInUser(nullptr);
        delete DM;
        DM = nullptr;
        // The navigation tests of the same executable expect no location screens.
        UnRegisterModuleEntry(QStringLiteral("Action_Load_Standorte"));
        UnRegisterClass(QStringLiteral("TFRAME_Standorteliste"));
        UnRegisterClass(QStringLiteral("TFRAME_Standort_OstraDevCtrl"));
    }

    // Shows a frame by its registered class name and returns it under its real type. ShowFrame
    // fills the pointer it is given, and the cast yields nullptr if a frame of another class came
    // back, which is why callers check the result before using it.
    template <class T> T* open(const QString& name, const char* cls)
    {
        QWidget* frame = nullptr;
        fm.ShowFrame(frame, name, QString::fromLatin1(cls), nullptr, true);
        return dynamic_cast<T*>(frame);
    }

    TOstraBenutzerClass user;
    FakeMainWindow window;
    QWidget area;
    TOstraDevFrameManager fm;
};

// Adds a location whose three names differ, so a test can tell which column was searched: "Nord"
// gives 'Nord', 'Bez Nord' and 'Lang Nord'. arg() replaces every %2 at once. The short name and
// the address land inside quoted literals as they are, so they must be plain words; an empty
// address becomes NULL.
void insertLocation(int id, const char* kurz, const QString& adresse = QString())
{
    DbTest::Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_standorte VALUES (%1, '%2', 'Bez %2', 'Lang %2', %3)")
            .arg(id)
            .arg(QString::fromUtf8(kurz))
            .arg(adresse.isEmpty() ? QStringLiteral("NULL")
                                   : QLatin1Char('\'') + adresse + QLatin1Char('\'')));
}

} // namespace

TEST_F(AdminFrameTest, ARefusedAdministrationFrameLeavesNothing)
{
    for (const char* cls : {"TFRAME_Standorteliste", "TFRAME_Standort_OstraDevCtrl"}) {
        // Both classes are opened without the right. The refusal is a message followed by EAbort,
        // and neither a component nor a loaded frame may be left, or the next attempt would find a
        // half-built frame under that name.
        user.SetIstAdmin(false);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie verfügen nicht über die erforderlichen Rechte");
        QWidget* frame = nullptr;
        EXPECT_THROW(fm.ShowFrame(frame, QStringLiteral("F"), QString::fromLatin1(cls), nullptr, true),
                     EAbort)
            << cls;
        EXPECT_EQ(fm.FindComponent(QStringLiteral("F")), nullptr) << cls;
        EXPECT_TRUE(fm.FLoadedFrames().isEmpty()) << cls;
        // The list names its own area while the record frame speaks of "diesen Bereich". strcmp is
        // needed because cls is a plain char pointer and == would compare addresses.
        EXPECT_TRUE(dialogs.ShownDialogs()[0].Text.contains(QString::fromUtf8(
            strcmp(cls, "TFRAME_Standorteliste") == 0 ? "Standorteverwaltung" : "diesen Bereich")));
    }

    // Built by hand under another owner: the initialisation error names the class.
    user.SetIstAdmin(true);
    // A plain object takes the place of the frame manager as owner. The user is an administrator
    // again at this point, so the missing right cannot be the reason for the abort.
    QObject form;
    TFRAME_Standort_OstraDevCtrl frame;
    frame.SetOwner(&form);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk,
                   "Fehlerhafte Initialisierung des Frames\n\rTFRAME_Standort_OstraDevCtrl\n\rOwner muss");
    EXPECT_THROW(frame.AfterConstruction(), EAbort);
}

TEST_F(AdminFrameTest, LocationListShowsEachLocationOnceAndOpensItsFrame)
{
    insertLocation(1, "Nord", QStringLiteral("AD1"));
    insertLocation(2, "Süd");
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '10115', 'Berlin'), (2, '20095', 'Hamburg')"));
    // The address of location 1 in an archived and in its current state.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID, istArchiv) VALUES "
                       "('AD1', 1, 'Alte Str. 1', 2, 1), ('AD1', 1, 'Neue Str. 2', 1, 0)"));
    auto* list = open<TFRAME_Standorteliste>(QStringLiteral("FRAME_Standorteliste"), "TFRAME_Standorteliste");
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_Standorte;
    // Location 1 has two address rows. A join without regard to istArchiv would list it twice and
    // give three rows.
    ASSERT_EQ(q.RecordCount(), 2);
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Strasse")).AsString(), QStringLiteral("Neue Str. 2"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Berlin"));
    EXPECT_EQ(list->Label_Abfragemenge->text(), QStringLiteral("Ergebnis der Abfrage: 2 Datensätze"));

    // The quote and the backslash are part of the text to find, so the search must give no rows
    // instead of a broken statement. The same name without them finds its row below.
    list->Edit_Suchen->setText(QStringLiteral("Süd'\\"));
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(q.RecordCount(), 0) << "quote and backslash are searched for";
    list->Edit_Suchen->setText(QStringLiteral("Süd"));
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    ASSERT_EQ(q.RecordCount(), 1);

    // Return in the grid opens the current row, here the one left by the search. The frame is
    // named after the row's number, hence FRAME_Standort_2.
    QTest::keyClick(list->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    auto* record =
        dynamic_cast<TFRAME_Standort_OstraDevCtrl*>(fm.FindComponent(QStringLiteral("FRAME_Standort_2")));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->DBEdit_BezeichnungKurz->text(), QStringLiteral("Süd"));
    // Nothing has been changed yet, so there is nothing to save.
    EXPECT_FALSE(record->ToolButtonSave->isEnabled());
}

TEST_F(AdminFrameTest, NewLocationsTakeTheNextNumber)
{
    // An empty table starts at 1. With 1, 2 and 5 taken the next number is 6: it follows the
    // highest one, and the gap at 3 is not filled.
    EXPECT_EQ(TFRAME_Standort_OstraDevCtrl::NextStandortID(Conn()), 1);
    for (int id : {1, 2, 5})
        insertLocation(id, "S");
    EXPECT_EQ(TFRAME_Standort_OstraDevCtrl::NextStandortID(Conn()), 6);

    auto* frame = open<TFRAME_Standort_OstraDevCtrl>(QStringLiteral("FRAME_Standort_Neu"),
                                                     "TFRAME_Standort_OstraDevCtrl");
    ASSERT_NE(frame, nullptr);
    // The number -1 stands for a location that does not exist yet and puts the query into insert
    // state.
    ASSERT_TRUE(frame->Load_Standort(-1));
    TADOQuery& q = *frame->ADOQuery_Standort;
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_TRUE(frame->ToolButtonSave->isEnabled());
    {
        // Saving without the three names lists all the missing ones in a single message and leaves
        // the record in insert state, so the user can go on typing.
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, "Bitte ergänzen Sie folgende Angaben:\n\rBezeichnung\nBezeichnungKurz\nBezeichnungLang");
        frame->ToolButtonSave->click();
    }
    EXPECT_EQ(q.State(), dsInsert);

    for (const char* name : {"BezeichnungKurz", "Bezeichnung", "BezeichnungLang"})
        q.FieldByName(QString::fromLatin1(name)).SetAsString(QStringLiteral("Neu"));
    // Another administrator takes number 6 between our reading and our insert.
    auto ours = q.BeforePost;
    bool raced = false;
    // Runs the frame's own handler first, so that its number is already chosen, and then takes
    // number 6 away. std::exchange returns the old flag, so the foreign row is inserted on the
    // first post only; a retry that inserted it again would fail on its own duplicate.
    q.BeforePost = [&](TDataSet& ds) {
        ours(ds);
        if (!std::exchange(raced, true))
            insertLocation(6, "Fremd");
    };
    frame->ToolButtonSave->click();
    // One click has to cover both attempts: the first post collides on 6, the second takes 7, and
    // no dialog is scripted for the collision.
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Standort_ID")).AsInteger(), 7);
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT BezeichnungKurz FROM tab_standorte WHERE Standort_ID = 7")),
        QVariant(QStringLiteral("Neu")));

    // A database error is shown, not swallowed.
    q.Edit();
    q.FieldByName(QStringLiteral("BezeichnungKurz")).SetAsString(QStringLiteral("x"));
    // Replaces the racing handler and fails before the post is carried out. The record must stay
    // in edit state with its buttons usable, so that undo can still discard the change.
    q.BeforePost = [&](TDataSet&) { throw EDatabaseError(QStringLiteral("Verbindung weg"), 2013); };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Verbindung weg");
    frame->ToolButtonSave->click();
    EXPECT_EQ(q.State(), dsEdit);
    frame->ToolButtonUndo->click();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_FALSE(frame->ToolButtonUndo->isEnabled());
}

// Another workstation holds the location's row: "Speichern" is refused in German within a quarter
// of a minute, the change stays in the record and nothing is written.
TEST_F(AdminFrameTest, ALocationHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    insertLocation(1, "Nord");
    auto* frame = open<TFRAME_Standort_OstraDevCtrl>(QStringLiteral("FRAME_Standort_1"),
                                                     "TFRAME_Standort_OstraDevCtrl");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Load_Standort(1));
    TADOQuery& q = *frame->ADOQuery_Standort;
    q.Edit();
    q.FieldByName(QStringLiteral("BezeichnungKurz")).SetAsString(QStringLiteral("Neu"));
    {
        // The rows stay held until this block ends. The save inside it must therefore be refused,
        // and the one after it can go through.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_standorte WHERE Standort_ID = 1"));
        TRefusalExpected refusal(StandortGesperrtText());
        frame->ToolButtonSave->click();
        refusal.Verify();
    }
    // The table still has the old name while the record below keeps the new one: the refusal
    // neither wrote nor discarded anything.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT BezeichnungKurz FROM tab_standorte")).toString(),
              QStringLiteral("Nord"));
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BezeichnungKurz")).AsString(), QStringLiteral("Neu"));
    // Saved again without touching the field, which shows that the typed value survived the
    // refusal and is what gets written.
    frame->ToolButtonSave->click();
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT BezeichnungKurz FROM tab_standorte")).toString(),
              QStringLiteral("Neu"));
}

TEST(LocationUsers, InactiveUsersAreFaded)
{
    // A fixed noon makes the cases independent of the day on which the test runs.
    const TDateTime now = EncodeDateTime(2026, 5, 10, 12, 0, 0, 0);
    const QVariant none;
    struct Case
    {
        QVariant gesperrt, von, bis;
        bool inactive;
    };
    // A null date means no limit on that side. A start on 11 May lies ahead and an end on 9 May
    // has passed, so both make the user inactive. An end on 10 May without a time counts from
    // midnight, twelve hours before the fixed time, but an end at 18:00 the same day is still to
    // come.
    const Case cases[] = {
        {1, none, none, true},
        {0, QDateTime(QDate(2026, 5, 11), QTime(0, 0)), none, true},
        {0, none, QDate(2026, 5, 9), true},
        {0, none, QDate(2026, 5, 10), true}, // a day without time has passed from its start
        {0, QDate(2026, 1, 1), none, false},
        {0, none, QDateTime(QDate(2026, 5, 10), QTime(18, 0)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFRAME_Standort_OstraDevCtrl::UserInactive(c.gesperrt, c.von, c.bis, now), c.inactive)
            << c.von.toString().toStdString() << " " << c.bis.toString().toStdString();
}

namespace {

// Runs the staff screens as one workstation with a small fixed set of people. The Workstation
// object owns the data module and the helper; DM and OstraHelper merely point into it, so they are
// valid only while ws is.
class StaffTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterMitarbeiterModule();
        ws = std::make_unique<Workstation>(7, 1);
        DM = ws->dm.get();
        OstraHelper = ws->helper.get();
        SetLoggedInUser(&ws->user);
        area.resize(900, 700);
        fm.SetDefaultParent(&area);
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_anreden VALUES (1, 'Herr'), (2, 'Frau')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES "
                           "(1, '12345', 'Neustadt'), (2, '12399', 'Altdorf'), (3, '99999', 'Fern')"));
        // Tests rely on these four rows: the highest number is 4, so the next new record gets
        // MA00000005; Eva has no surname; and Kai Meiser is archived, so he appears only when
        // archived rows are asked for.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Anrede_ID, Name_1, Name_2, Position, istArchiv) "
            "VALUES "
            "('MA00000001', 1, 'Hans', 'Meier', 'Trainer', 0), ('MA00000002', 2, 'Eva', NULL, 'Leitung', 0), "
            "('MA00000003', 2, 'Ina', 'Schulz', 'Meisterin', 0), ('MA00000004', 1, 'Kai', 'Meiser', NULL, "
            "1)"));
    }
    void TearDown() override
    {
        // Frames hold queries on the workstation's connection and may hold locks, so they go while
        // ws is still alive. The pointers are cleared next and ws is released last.
        for (QWidget* frame : fm.FLoadedFrames())
            delete frame;
        SetLoggedInUser(nullptr);
        OstraHelper = nullptr;
        DM = nullptr;
        ws.reset();
    }
    // Counts all rows of the lock table. Both the lock on a record being edited and the
    // reservation of a new id are kept there, so 0 means that neither was left behind.
    int locks()
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt();
    }
    // Opens a staff record as the main window does: the frame, then its load hook.
    TFRAME_DEFAULT_MITARBEITER_FORM* openRecord(const QString& id)
    {
        // The id is part of the frame's name, and the id "0" opens a new record, which is
        // therefore called Frame_Mitarbeiter_0 until its first save.
        QWidget* frame = nullptr;
        const QString cls = QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM");
        fm.ShowFrame(frame, QStringLiteral("Frame_Mitarbeiter_") + id, cls, nullptr, true);
        FrameClassHooks(cls).LoadRecord(frame, id);
        return dynamic_cast<TFRAME_DEFAULT_MITARBEITER_FORM*>(frame);
    }

    std::unique_ptr<Workstation> ws;
    QWidget area;
    TOstraDevFrameManager fm;
};

} // namespace

TEST_F(StaffTest, ListSearchesAllFieldsAndLeavesArchivedOut)
{
    QWidget* frame = nullptr;
    fm.ShowFrame(frame, QStringLiteral("L"), QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"), nullptr,
                 true);
    auto* list = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_LIST*>(frame);
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_Mitarbeiter;
    ASSERT_EQ(q.RecordCount(), 3);
    // Eva's name is shown without a leading comma because an empty or missing part is skipped when
    // the name is joined. The names are sorted because the order of the list is not what is
    // tested.
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("Name")).AsString();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Eva", "Meier, Hans", "Schulz, Ina"}));

    list->Edit_Suchen->setText(QStringLiteral("Mei"));
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(q.RecordCount(), 2) << "surname Meier and position Meisterin";
    list->Action_SetArchivSuche->setChecked(true);
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(q.RecordCount(), 3) << "the archived Meiser as well";
}

TEST_F(StaffTest, ABackslashTypedIntoTheSearchFindsOnlyTheNameWithIt)
{
    // Two levels of escaping apply: four backslashes in the C++ text are two in the SQL literal
    // and one in the stored name, so the first surname is Back\slash. The second is the same word
    // without it, and the third contains a percent sign that a wrongly escaped pattern could hit.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Anrede_ID, Name_1, Name_2, istArchiv) VALUES "
        "('MA00000011', 1, 'Ben', 'Back\\\\slash', 0), ('MA00000012', 1, 'Bo', 'Backslash', 0), "
        "('MA00000013', 1, 'Per', 'Pro%zent', 0)"));
    QWidget* frame = nullptr;
    fm.ShowFrame(frame, QStringLiteral("L"), QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"), nullptr,
                 true);
    auto* list = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_LIST*>(frame);
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_Mitarbeiter;
    const struct
    {
        const char* typed;
        QStringList expected;
    } cases[] = {
        {"k\\s", {"MA00000011"}}, // not "ks" of Backslash
        {"\\", {"MA00000011"}},   // not the percent sign
        {"Back\\slash", {"MA00000011"}},
        {"o%z", {"MA00000013"}}, // a typed "%" stays a wildcard
    };
    for (const auto& c : cases) {
        // The field is emptied before each case because keyClicks adds to the text already there.
        list->Edit_Suchen->setFocus();
        list->Edit_Suchen->clear();
        QTest::keyClicks(list->Edit_Suchen, QString::fromLatin1(c.typed));
        QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
        QStringList found;
        for (q.First(); !q.Eof(); q.Next())
            found << q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        found.sort();
        EXPECT_EQ(found, c.expected) << c.typed;
    }
}

// The list's search statement is cheaper than the list builder's plain one; its rows are the same.
TEST_F(StaffTest, SearchStatementFindsTheRowsOfThePlainStatement)
{
    // These rows bring out differences between the two statements: a missing salutation, a
    // salutation number without an entry, umlauts, a quote, an underscore, an archived row, and a
    // department and a position that contain the words of a salutation.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Anrede_ID, Name_1, Name_2, Position, Abteilung, "
        "Geburtsdatum, istArchiv) VALUES "
        "('MA00000021', NULL, 'Rita', 'Müller', 'Herrin', 'Frauenheilkunde', '1985-03-19', 0), "
        "('MA00000022', 9, 'Udo', 'Muller', NULL, 'Empfang', '1970-12-01', 0), "
        "('MA00000023', 2, 'Ute', 'O''Brien', 'Leitung_1', NULL, NULL, 1), "
        "('MA00000024', 1, 'Emil', 'Ärmel', '19 85', 'Kasse', '2001-01-19', 0)"));
    // Runs a statement and returns the ids in sorted order. The order of the rows is thereby
    // ignored, but a row returned twice still shows up as a difference.
    const auto rows = [](const QString& sql) {
        TADOQuery q(&Conn());
        q.SetCommandText(sql);
        q.Open();
        QStringList ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        ids.sort();
        return ids;
    };
    const QString join =
        QStringLiteral("left join (tab_anreden) on (tab_mitarbeiter.Anrede_ID = tab_anreden.Anrede_ID)");
    // The staff list's fields, searched plainly.
    TOstraDevDynFrameSQL builder(nullptr, QLatin1Char('"'));
    builder.Fields = {QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
                      QStringLiteral("tab_anreden.Anrede"),
                      QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name"),
                      QStringLiteral("tab_mitarbeiter.Position"),
                      QStringLiteral("tab_mitarbeiter.Abteilung"),
                      QStringLiteral("tab_mitarbeiter.Geburtsdatum")};
    builder.ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
    TOstraDevDynFrameSQL staff(nullptr, QLatin1Char('"'));
    SetMitarbeiterListFields(staff);
    // The comparison means something only if both builders cover the same fields. A field added to
    // the staff list has to be added to the plain builder above as well.
    ASSERT_EQ(staff.Fields, builder.Fields);
    // Besides ordinary words there are parts of dates, the LIKE wildcards, umlauts next to their
    // base letters, quotes and a backslash. The empty text must give the whole list in both
    // statements.
    const QString texts[] = {"Mei", "err", "Frau", "rr", "19", "-0", "1985-03", "85", "12-0", "%", "_", "1_8",
                             "9%5", "e%1", "ull", "üll", "ULL", "arm", "O'B", "\\", "MA000", "0002", "a",
                             "Her", "z", "19 8", "g_1", "2001", "%-%", "",
                             // Pasted text keeps its line breaks: no line of it may end the pattern.
                             "1\r\n)\r\n OR SLEEP(1) OR (0", "Her\r\n)\r\nr", "')\r\nOR 1=1 -- ",
                             "\\')\r\n\"", "\"Frau\"", "x\\'\r\n", "19\r\n)"};
    // The empty list searches all fields. The others name a field by its bare name, by an alias or
    // with its table, and in changing order, since all these spellings must be understood.
    const QStringList searchFields[] = {
        {},
        {QStringLiteral("Anrede")},
        {QStringLiteral("Geburtsdatum")},
        {QStringLiteral("Geburtsdatum"), QStringLiteral("Name")},
        {QStringLiteral("Name"), QStringLiteral("Geburtsdatum"), QStringLiteral("tab_anreden.Anrede")},
    };
    // Two statements that both find nothing would agree as well. The sum of the rows found makes
    // sure that the comparison was not an empty one.
    int found = 0;
    for (const QStringList& fields : searchFields)
        for (const QString& text : texts)
            for (const bool archiv : {false, true}) {
                const QStringList plain =
                    rows(builder.SetSQL(&fields, text, QStringLiteral("tab_mitarbeiter"), join, archiv));
                // Both statements get the same fields, text and archive flag, so any difference in
                // their rows comes from the way the search is written.
                const QString sql = MitarbeiterSucheSQL(staff, fields, text, archiv);
                EXPECT_EQ(rows(sql), plain)
                    << text.toStdString() << " in " << fields.join(',').toStdString() << " archiv " << archiv;
                // The salutation is always searched through its key.
                const bool anrede = fields.isEmpty() || fields.join(',').contains(QStringLiteral("Anrede"));
                // The subquery must be there exactly when the salutation is among the searched
                // fields and a text was given. An empty text adds no condition.
                EXPECT_EQ(sql.contains(QStringLiteral("(tab_mitarbeiter.Anrede_ID IN (SELECT Anrede_ID FROM "
                                                      "tab_anreden WHERE Anrede like ")),
                          anrede && !text.isEmpty())
                    << text.toStdString() << " in " << fields.join(',').toStdString();
                found += int(plain.size());
            }
    EXPECT_GT(found, 100) << "the texts find rows";
}

TEST_F(StaffTest, RecordRulesLockAndPostalCode)
{
    TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Mitarbeiter;
    EXPECT_EQ(q.State(), dsInsert);
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Uwe"));
    {
        // The first save lacks a surname. The check comes before the id is made, so no reservation
        // may appear in the lock table.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Bitte Vor- und Nachname angeben!");
        EXPECT_THROW(record->Action_SaveAllDataSets->trigger(), EAbort) << "ends the save silently";
    }
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(locks(), 0) << "no id was made";
    q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Ulm"));
    record->Action_SaveAllDataSets->trigger();
    EXPECT_EQ(q.State(), dsBrowse);
    // The id, the workplace and the frame's name are all filled in by the first save; the test
    // sets none of them. The frame has to be renamed, because the manager finds it by a name that
    // contains the id.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString(), QStringLiteral("MA00000005"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Arbeitsort_ID")).AsInteger(), 60000);
    EXPECT_EQ(record->objectName(), QStringLiteral("Frame_Mitarbeiter_MA00000005"));
    EXPECT_EQ(locks(), 0) << "the reservation went with the post";

    // Typing into a name locks the record; discarding the change releases it.
    record->show();
    record->DBEdit_Name_1->setFocus();
    QTest::keyClick(record->DBEdit_Name_1, Qt::Key_X);
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(locks(), 1);
    // Leaving the edit state without a save must free the record for others, just as a successful
    // save does.
    q.Cancel();
    EXPECT_EQ(locks(), 0);

    // The postal code is looked up on the release of each key of the digit row or digit of the
    // number pad: "%" (Shift+5) makes it a pattern, a quote stays part of the code.
    area.show();
    QApplication::setActiveWindow(&area);
    record->Edit_PLZ->setFocus();
    // The keys below go to whichever widget has the focus, so without an active window and a
    // focused field they would end up elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), record->Edit_PLZ);
    // The keys build up one text, so their order matters. "123" alone equals no stored code;
    // "123%" matches 12345 and 12399. The letter, the slash and the quote change the text but
    // start no lookup, so the count stays at 2 until the final digit searches for the whole text.
    const struct
    {
        const char* why;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int places; // found after the key
    } keys[] = {
        {"1", Qt::Key_1, Qt::NoModifier, 0},
        {"12", Qt::Key_2, Qt::NoModifier, 0},
        {"123", Qt::Key_3, Qt::NoModifier, 0},
        {"Shift+5 gives 123%", Qt::Key_Percent, Qt::ShiftModifier, 2},
        {"a letter looks nothing up", Qt::Key_A, Qt::NoModifier, 2},
        {"nor does the pad's slash", Qt::Key_Slash, Qt::KeypadModifier, 2},
        {"Shift+# gives a quote", Qt::Key_Apostrophe, Qt::ShiftModifier, 2},
        {"123%a/'4 is a pattern that matches nothing", Qt::Key_4, Qt::KeypadModifier, 0},
    };
    for (const auto& k : keys) {
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_EQ(record->ADOQuery_Orte->RecordCount(), k.places) << k.why;
    }
    EXPECT_EQ(record->Edit_PLZ->text(), QStringLiteral("123%a/'4"));
    // Typing in the postal code field has put the record into edit and locked it, although no
    // place has been chosen and Ort_ID is still 0.
    EXPECT_EQ(locks(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Ort_ID")).AsInteger(), 0);

    // Closing the frame in the middle of an edit gives the lock back.
    delete record;
    EXPECT_EQ(locks(), 0);
}

// A new staff member has no name yet: the record is titled as its node ("Mitarbeiter -" had
// stood there) until the first save, then after the name.
TEST_F(StaffTest, ANewRecordIsTitledAsItsNodeUntilItsFirstSave)
{
    TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->FrameTitle(), QStringLiteral("Neuen Mitarbeiter erfassen"));
    // Tab leaves each field, which hands the typed text to the record. Even with both names
    // entered the title must not change before the save.
    for (const auto& [edit, text] :
         {std::pair{record->DBEdit_Name_1, "Uwe"}, {record->DBEdit_Name_2, "Ulm"}}) {
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    EXPECT_EQ(record->FrameTitle(), QStringLiteral("Neuen Mitarbeiter erfassen"));
    record->findChild<QToolButton*>(QStringLiteral("ToolButton_Speichern"))->click();
    EXPECT_EQ(record->FrameTitle(), QStringLiteral("Mitarbeiter - Ulm Uwe"));
    // The title puts the surname first and separates the names with a blank, unlike the list,
    // which uses a comma.
    EXPECT_EQ(openRecord(QStringLiteral("MA00000001"))->FrameTitle(),
              QStringLiteral("Mitarbeiter - Meier Hans"));
}

// Another workstation holds the staff member's row, or the range a new one goes into: "Speichern"
// is refused in German within a quarter of a minute under the wait cursor, with nothing written,
// no id left reserved and the record still in edit as typed.
TEST_F(StaffTest, ASaveHeldOffAtAnotherWorkstationIsRefusedWithinSeconds)
{
    // A change is blocked by holding the row itself. For a new record the held range starts at the
    // highest existing id, so it covers the place where MA00000005 would be inserted.
    const struct
    {
        const char* what;
        const char* id;
        const char* held;
        const char* title;
    } cases[] = {
        {"a change", "MA00000001", "SELECT 1 FROM tab_mitarbeiter WHERE Mitarbeiter_ID = 'MA00000001'",
         "Mitarbeiter - Meier Hans"},
        {"a new staff member", "0", "SELECT 1 FROM tab_mitarbeiter WHERE Mitarbeiter_ID >= 'MA00000004'",
         "Neuen Mitarbeiter erfassen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QString::fromLatin1(c.id));
        ASSERT_NE(record, nullptr);
        TADOQuery& q = *record->ADOQuery_Mitarbeiter;
        // Puts the stored record into edit. The new one is in insert state already and remains
        // there, which is why the state is later only compared with dsBrowse.
        q.Edit();
        q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Uwe"));
        q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Ulm"));
        {
            THeldRows held(QString::fromLatin1(c.held));
            TRefusalExpected refusal(MitarbeiterGesperrtText());
            record->Action_SaveAllDataSets->trigger();
            refusal.Verify();
        }
        // Nobody is called Uwe in the starting rows, so any hit would be a written change. The
        // total of four below likewise rules out an inserted row.
        EXPECT_EQ(
            Conn()
                .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter WHERE Name_1 = 'Uwe'"))
                .toInt(),
            0);
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter")).toInt(), 4);
        EXPECT_NE(q.State(), dsBrowse);
        EXPECT_EQ(q.FieldByName(QStringLiteral("Name_1")).AsString(), QStringLiteral("Uwe"));
        // Nothing on the screen tells of a save.
        EXPECT_EQ(record->FrameTitle(), QString::fromLatin1(c.title));
        // Discarding the change must release whatever the refused save left in place, and it gives
        // the next case a lock table without entries.
        q.Cancel();
        EXPECT_EQ(locks(), 0);
    }
}

// A first save that the database refuses leaves no reserved id behind and the frame under the
// name of a new record; the next save makes the id again.
TEST_F(StaffTest, AFailedFirstSaveGivesItsIdBack)
{
    TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Mitarbeiter;
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Uwe"));
    q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Ulm"));
    Conn().ExecSQL(
        QStringLiteral("CREATE TRIGGER qv_test_refuse BEFORE INSERT ON tab_mitarbeiter FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'abgelehnt'"));
    // The trigger fails the insert after the id has been made, which is the point at which the
    // reservation, the id field and the frame's name all have to be set back.
    EXPECT_ANY_THROW(record->Action_SaveAllDataSets->trigger());
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER qv_test_refuse"));
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(record->objectName(), QStringLiteral("Frame_Mitarbeiter_0"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString(), QString());
    EXPECT_EQ(locks(), 0) << "the reservation went back";

    // With the trigger gone the same record can be saved as it stands. It gets MA00000005 again,
    // so the failed attempt used up no number.
    record->Action_SaveAllDataSets->trigger();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString(), QStringLiteral("MA00000005"));
    EXPECT_EQ(record->objectName(), QStringLiteral("Frame_Mitarbeiter_MA00000005"));
    EXPECT_EQ(locks(), 0);
}

// The birth date typed over a stored one or into an empty picker (a click, Ctrl+A, the text,
// Tab), then saved: digits with or without dots are one date, a two-digit year lies in the past,
// and a day after today or one that does not exist is refused with the old date kept.
TEST_F(StaffTest, ATypedBirthDateIsReadByTheDateRuleAndNeverLiesAfterToday)
{
    // Derived from the helper's current day and written without dots, so the date always lies one
    // day ahead and also goes through the reading of plain digits.
    const QString tomorrow = FormatDateTime(QStringLiteral("ddmmyyyy"), OstraHelper->OstraDateToday() + 1);
    const QString future = QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen!");
    // The stored date is different from every typed one, so a refused entry and an accepted one
    // cannot be confused. "12.03.60" must become 1960, since 2060 would lie ahead.
    const struct
    {
        const char* before; // "NULL" or a quoted date
        QString typed;
        const char* stored;
        QString refusal; // empty: taken
    } cases[] = {
        {"'1950-05-05'", QStringLiteral("30011974"), "1974-01-30", {}},
        {"'1950-05-05'", QStringLiteral("30.01.1974"), "1974-01-30", {}},
        {"'1950-05-05'", QStringLiteral("12.03.60"), "1960-03-12", {}},
        {"NULL", QStringLiteral("12.03.60"), "1960-03-12", {}},
        {"'1950-05-05'", tomorrow, "1950-05-05", future},
        {"NULL", tomorrow, "<NULL>", future},
        {"'1950-05-05'", QStringLiteral("31022024"), "1950-05-05",
         QStringLiteral("„31.02.2024“ ist kein gültiges Datum.")},
    };
    area.show();
    QApplication::setActiveWindow(&area);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + (" " + c.typed.toStdString()));
        Conn().ExecSQL(QStringLiteral("UPDATE tab_mitarbeiter SET Geburtsdatum = %1 WHERE Mitarbeiter_ID = "
                                      "'MA00000001'")
                           .arg(QString::fromLatin1(c.before)));
        // Opened anew for each case and deleted at the end of the loop, so that the picker shows
        // the date just written and not that of the previous case.
        TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QStringLiteral("MA00000001"));
        ASSERT_NE(record, nullptr);
        QCoreApplication::processEvents();
        auto* picker =
            record->findChild<TOstraDevDbDateTimePicker*>(QStringLiteral("DBDateTimePicker_Geburtsdatum"));
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->isVisible());
        // Remembered before typing, because a refusal must put back exactly this text, also when
        // the picker started out empty.
        const QString shown = picker->text();
        ScriptedDialogs dialogs;
        // The message is scripted only for the refused cases and has to be in place before Tab,
        // which is when the typed text is checked.
        if (!c.refusal.isEmpty())
            dialogs.Answer(mrOk, mtError, c.refusal);
        TypeOverPicker(picker, qPrintable(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        dialogs.VerifyAllUsed();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(picker->text(), shown);
        }
        // Nothing changed after a refusal: the save ends silently, as at the workstation.
        CallGuarded([&] { record->Action_SaveAllDataSets->trigger(); });
        // A missing date is read as the text <NULL>, so it can be compared with the expected value
        // like any other.
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT IFNULL(CAST(Geburtsdatum AS CHAR), '<NULL>') FROM "
                                                  "tab_mitarbeiter WHERE Mitarbeiter_ID = 'MA00000001'"))
                      .toString(),
                  QString::fromLatin1(c.stored));
        EXPECT_EQ(locks(), 0);
        delete record;
    }
}

// The picture, the contact buttons and the department box are there; what is not built yet says
// so, and the contact list shows each contact's kind as its picture.
TEST_F(StaffTest, RecordShowsPictureContactsAndDepartment)
{
    // The two contacts have different kinds, 1 and 3, so that the pictures in the grid can be told
    // apart further down.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, "
                                  "Kontakt, Bemerkungen) VALUES "
                                  "('KO00000001', 1, 'MA00000001', 1, '0351 123', 'Büro'), "
                                  "('KO00000002', 1, 'MA00000001', 3, 'hans@example.org', NULL)"));
    TFRAME_DEFAULT_MITARBEITER_FORM* record = openRecord(QStringLiteral("MA00000001"));
    ASSERT_NE(record, nullptr);
    area.show();
    EXPECT_NE(record->DBLookupComboBox_Abteilung, nullptr);

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Noch nicht verfügbar!");
    ASSERT_EQ(record->Button_Passbild_laden->text(), QStringLiteral("Passbilddatei laden"));
    QTest::mouseClick(record->Button_Passbild_laden, Qt::LeftButton);
    // The "&" in a caption marks the shortcut letter and must not turn up in the message.
    const char* const buttons[][2] = {{"&Anrufen", "\"Anrufen\" ist noch nicht verfügbar!"},
                                      {"&Email senden", "\"Email senden\" ist noch nicht verfügbar!"},
                                      {"&Fax senden", "\"Fax senden\" ist noch nicht verfügbar!"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(record->ButtonGroup_Kontakt->Button(i)->text(), QString::fromUtf8(buttons[i][0]));
        dialogs.Answer(mrOk, mtInformation, buttons[i][1]);
        QTest::mouseClick(record->ButtonGroup_Kontakt->Button(i), Qt::LeftButton);
    }
    dialogs.VerifyAllUsed();

    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Kontaktdaten;
    QStringList fields;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        fields << grid->Columns()[i]->FieldName();
    EXPECT_EQ(fields, (QStringList{"Kontaktart_ID", "Kontakt", "Bemerkungen"}));
    ASSERT_EQ(record->ADOQuery_Kontaktdaten->RecordCount(), 2);
    // The kind column draws the kind's picture, not its number: the handset's ink and the
    // envelope's paper.
    const QImage image = grid->grab().toImage();
    // Looks for one exact colour inside the kind cell of a row. The cell's position is relative to
    // the grid's viewport while the image shows the whole grid, so it is shifted by the viewport's
    // position; the fixed rows are added to skip the header.
    const auto hasColour = [&](int row, QColor colour) {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row)
                               .translated(grid->viewport()->pos());
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(0, QColor(40, 70, 120)));
    EXPECT_TRUE(hasColour(1, QColor(250, 240, 200)));
    // The second picture's colour must be absent from the first row, otherwise one picture drawn
    // for both kinds could pass.
    EXPECT_FALSE(hasColour(0, QColor(250, 240, 200)));
}

TEST_F(AdminFrameTest, AUserSwitchToANonAdministratorClosesAdministrationFrames)
{
    // Makes TTestFrame available, a frame that is no administration screen and has to survive the
    // switch.
    RegisterTestFrames();
    QWidget* list = nullptr;
    QWidget* other = nullptr;
    fm.ShowFrame(list, QStringLiteral("FRAME_Standorteliste"), QStringLiteral("TFRAME_Standorteliste"),
                 nullptr, true);
    fm.ShowFrame(other, QStringLiteral("FRAME_Test"), QStringLiteral("TTestFrame"), nullptr, true);
    CloseAdministrationFrames(&fm);
    EXPECT_EQ(fm.FLoadedFrames().size(), 2) << "an administrator keeps them";
    // Closing depends on the user's right at the time of the call: the same call that kept both
    // frames now removes the location list and leaves the other.
    user.SetIstAdmin(false);
    CloseAdministrationFrames(&fm);
    EXPECT_EQ(fm.FLoadedFrames(), QList<QWidget*>{other});
}

TEST(LetterTabs, ALetterEmptiesTheSearchAndAllKeepsIt)
{
    QWidget owner;
    QLineEdit search(&owner);
    QAction action(&owner);
    QStringList searched;
    // Notes the search text at the moment the action fires, so the list shows both how often a
    // search ran and whether the field had been emptied before it.
    QObject::connect(&action, &QAction::triggered, [&] { searched << search.text(); });
    TFrame_FilterTabSet tabs(&owner, &action, &search);
    ASSERT_EQ(tabs.FilterTabSet->TabItems().size(), 27);
    EXPECT_EQ(tabs.FilterTabSet->TabItems().first(), QStringLiteral("A"));
    EXPECT_EQ(tabs.FilterTabSet->TabItems().last(), QStringLiteral(" Alle "));

    search.setText(QStringLiteral("Mei"));
    // The tabs count from 0: the 26 letters take 0 to 25, so 26 is " Alle " and 12 is "M".
    tabs.FilterTabSet->SetTabIndex(26);
    EXPECT_EQ(searched, QStringList{"Mei"}) << "\" Alle \" keeps the text";
    tabs.FilterTabSet->SetTabIndex(12);
    EXPECT_EQ(tabs.SelectedCaption(), QStringLiteral("M"));
    EXPECT_EQ(searched, (QStringList{"Mei", ""}));
    // Going through the frame instead of the tab control changes the selection without firing the
    // action, so the number of searches stays at two.
    tabs.SetTabIndex(26);
    EXPECT_EQ(searched.size(), 2) << "selecting without a search";

    // Without an action there is nothing to trigger, and picking a letter must report this in a
    // message.
    TFrame_FilterTabSet broken(&owner, nullptr, &search);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Fehler in Subframe:\nSearchAction nicht vorhanden");
    broken.FilterTabSet->SetTabIndex(3);
}

namespace {

// Makes the change flag settable, so that printing can be tested without a data set or an edited
// field.
class TestRecordFrame : public TFRAME_DEFAULT_FORM_OstraDevCtrl
{
public:
    using TFRAME_DEFAULT_FORM_OstraDevCtrl::TFRAME_DEFAULT_FORM_OstraDevCtrl;
    void SetChanged(bool on) { FDataChanged = on; }
};

} // namespace

TEST(RecordBases, UnsavedChangesBlockPrinting)
{
    TestRecordFrame frame;
    EXPECT_TRUE(frame.CanPrint());
    frame.SetChanged(true);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Daten müssen vor dem Drucken gespeichert werden");
    EXPECT_FALSE(frame.CanPrint());
    frame.SetFrameTitle(QStringLiteral("Kunde - Muster"));
    EXPECT_EQ(frame.OstraDevPCPanel_Default->Caption(), QStringLiteral("Kunde - Muster"));
}

TEST_F(AdminFrameTest, SelectRecordTakesTheIdAsALiteral)
{
    insertLocation(1, "Nord");
    insertLocation(2, "Süd");
    TADOQuery q(&Conn());
    EXPECT_TRUE(TFRAME_DEFAULT_FORM::SelectRecord(&q, QStringLiteral("tab_standorte"),
                                                  QStringLiteral("BezeichnungKurz"), QStringLiteral("Nord"),
                                                  false));
    // The query is still open with the row for "Nord". The call must return false without running
    // the new selection, which is why the test closes the query itself before each further call.
    EXPECT_FALSE(TFRAME_DEFAULT_FORM::SelectRecord(
        &q, QStringLiteral("tab_standorte"), QStringLiteral("BezeichnungKurz"), QStringLiteral("Süd"), false))
        << "an open dataset is left alone";
    q.Close();
    EXPECT_FALSE(TFRAME_DEFAULT_FORM::SelectRecord(&q, QStringLiteral("tab_standorte"),
                                                   QStringLiteral("BezeichnungKurz"),
                                                   QStringLiteral("x' OR '1'='1"), false));
    EXPECT_EQ(q.RecordCount(), 0) << "a quote in the id is part of the id";
    q.Close();
    Conn().ExecSQL(QStringLiteral("UPDATE tab_standorte SET Bezeichnung = 'gleich'"));
    // True is returned only for exactly one matching row. Two equal names give false, as no match
    // does, but the query stays open and the caller can read the count.
    EXPECT_FALSE(TFRAME_DEFAULT_FORM::SelectRecord(
        &q, QStringLiteral("tab_standorte"), QStringLiteral("Bezeichnung"), QStringLiteral("gleich"), false));
    EXPECT_EQ(q.RecordCount(), 2) << "both rows stay open";
}

TEST_F(AdminFrameTest, SearchFieldMenuSelectsTheSearchedFields)
{
    insertLocation(1, "Nord");
    auto* list = open<TFRAME_Standorteliste>(QStringLiteral("FRAME_Standorteliste"), "TFRAME_Standorteliste");
    ASSERT_NE(list, nullptr);
    // The menu fills itself when it opens. Opening it twice must not add a second entry for the
    // same field, which the count of one below confirms.
    list->PopupMenu_SearchFieldsPopup();
    list->PopupMenu_SearchFieldsPopup();
    QAction* kurz =
        list->PopupMenu_SearchFields->findChild<QAction*>(QStringLiteral("SearchItem_BezeichnungKurz"));
    ASSERT_NE(kurz, nullptr);
    EXPECT_EQ(
        list->PopupMenu_SearchFields->findChildren<QAction*>(QStringLiteral("SearchItem_BezeichnungKurz"))
            .size(),
        1);
    // Choosing a single field switches "all fields" off, and choosing "all fields" later clears
    // the single one. The two choices exclude each other.
    kurz->trigger();
    EXPECT_FALSE(list->Item_SearchFields_All->isChecked());
    // "Bez" occurs in the long names of the location but not in its short name "Nord", so the
    // number of rows tells which fields were searched.
    list->Edit_Suchen->setText(QStringLiteral("Bez"));
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(list->ADOQuery_Standorte->RecordCount(), 0) << "only the short name is searched";
    list->Item_SearchFields_All->trigger();
    EXPECT_FALSE(kurz->isChecked());
    EXPECT_TRUE(list->Item_SearchFields_All->isChecked());
    QTest::keyClick(list->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(list->ADOQuery_Standorte->RecordCount(), 1);
}

TEST(RecordBases, AdministrationListNavigatesOnlyWithRows)
{
    TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl frame;
    // The name appears in the message expected at the end of the test.
    frame.setObjectName(QStringLiteral("FRAME_Benutzer"));
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    t.CreateDataSet();
    TDataSource src(&t);
    frame.OstraDevDbGrid_Masterdata->SetDataSource(&src);
    frame.Action_MasterData_LastExecute(); // nothing to move on an empty list
    frame.RefreshAbfragemenge(&t);
    EXPECT_EQ(frame.StaticText_Anzahl_DS->text(), QStringLiteral(" Keine  Datensätze  verfügbar! "));
    t.AppendRecord({1});
    t.AppendRecord({2});
    // Appending leaves the last row current, so the position is set back to the first; otherwise
    // the move to row 2 would prove nothing.
    t.First();
    frame.Action_MasterData_LastExecute();
    EXPECT_EQ(t.RecNo(), 2);
    ScriptedDialogs dialogs;
    // The base list has no search of its own: Return merely reports that the action has to be
    // overridden, together with the frame's name.
    dialogs.Answer(mrOk, "FRAME_Benutzer Action_MasterData_Search überschreiben");
    QTest::keyClick(frame.Edit_Suchen, Qt::Key_Return);
    // The source and the table were declared after the frame and are destroyed before it, so the
    // grid must let go of them first.
    frame.OstraDevDbGrid_Masterdata->SetDataSource(nullptr);
}
