#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevtabscontrol.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_filtertabset.h"
#include "core/frames/ostradevdynframesql.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "customers/overview/form_dlg_kunde_loeschen.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "overviewfixture.h"
#include "platform/adoquery.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Customers 1 to 4 and 7 are active at location 1 and spread over letters with and without
// umlauts; 5 is inactive and 6 belongs to location 2. The last two share a phone number, so a
// search for it tells apart the rules for inactive customers and for other locations.
class CustomerOverview : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
        addCustomer(QStringLiteral("KN00000002"), QStringLiteral("Ärger"), QStringLiteral("Änne"));
        addCustomer(QStringLiteral("KN00000003"), QStringLiteral("Öztürk"), QStringLiteral("Olaf"));
        addCustomer(QStringLiteral("KN00000004"), QStringLiteral("Übel"), QStringLiteral("Uwe"));
        addCustomer(QStringLiteral("KN00000005"), QStringLiteral("Inaktiv"), QStringLiteral("Ida"), 1, false);
        addCustomer(QStringLiteral("KN00000006"), QStringLiteral("Andersort"), QStringLiteral("Arne"), 2);
        addCustomer(QStringLiteral("KN00000007"), QStringLiteral("Amsel"), QStringLiteral("Alma"));
        addContact(QStringLiteral("KT00000001"), QStringLiteral("KN00000005"), 1,
                   QStringLiteral("0351 7788"));
        addContact(QStringLiteral("KT00000002"), QStringLiteral("KN00000006"), 1, QStringLiteral("0351 7788"),
                   2);
    }

    TFRAME_Kundenuebersicht* open()
    {
        window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
        auto* frame = dynamic_cast<TFRAME_Kundenuebersicht*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_Kundenuebersicht")));
        EXPECT_NE(frame, nullptr);
        return frame;
    }

    // Returns the last digit of each listed number, sorted, so the list order plays no part.
    // Numbers such as KN00000001 and KN00000011 would look alike here, so tests that add those
    // compare full numbers. The walk moves the query's cursor, which is why the bookmark is taken
    // first and restored afterwards.
    static QStringList ids(TFRAME_Kundenuebersicht* frame)
    {
        TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
        QStringList result;
        const TBookmark at = q.GetBookmark();
        for (q.First(); !q.Eof(); q.Next())
            result << q.FieldByName(QStringLiteral("Kunden_ID")).AsString().right(1);
        // A bookmark of 0 stands for no position, so there is nothing to go back to.
        if (at != 0)
            q.GotoBookmark(at);
        result.sort();
        return result;
    }

    // Types the text key by key and confirms with Return, so the edit's own handlers run as they
    // do for a user.
    static void search(TFRAME_Kundenuebersicht* frame, const QString& text)
    {
        frame->Edit_Suchen->setFocus();
        frame->Edit_Suchen->clear();
        QTest::keyClicks(frame->Edit_Suchen, text);
        QTest::keyClick(frame->Edit_Suchen, Qt::Key_Return);
    }

    // The caption must match exactly, including the blanks in " Alle "; an unknown one gives index
    // -1.
    static void pickTab(TFRAME_Kundenuebersicht* frame, const QString& caption)
    {
        TOstraDevTabsControl* tabs = frame->Frame_FilterTabSet->FilterTabSet;
        tabs->SetTabIndex(int(tabs->TabItems().indexOf(caption)));
    }
};

} // namespace

TEST_F(CustomerOverview, LettersSearchTextsAndContactsListTheRightCustomers)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (5, '01445', 'Radebeul')"));
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET Ort_ID=5 WHERE Kunden_ID='KN00000003'"));
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    // At start: tab "A" with Ä under A, active customers of this location only.
    EXPECT_EQ(frame->Frame_FilterTabSet->SelectedCaption(), QStringLiteral("A"));
    EXPECT_EQ(ids(frame), (QStringList{"1", "2", "7"}));
    // The doubled blanks belong to the text, and its count matches the three rows above.
    EXPECT_EQ(frame->StaticText_Anzahl_DS->text(),
              QStringLiteral(" Ergebnis  der  Abfrage:  3  Datensätze "));

    // The only customers under these two letters begin with Ö and Ü, so both tabs depend on
    // umlauts being sorted under their base letter.
    pickTab(frame, QStringLiteral("O"));
    EXPECT_EQ(ids(frame), QStringList{"3"});
    pickTab(frame, QStringLiteral("U"));
    EXPECT_EQ(ids(frame), QStringList{"4"});

    // A text found only in a contact lists that customer, inactive or not, but never one of
    // another location; typing switches to " Alle ".
    search(frame, QStringLiteral("7788"));
    EXPECT_EQ(frame->Frame_FilterTabSet->SelectedCaption(), QStringLiteral(" Alle "));
    EXPECT_EQ(ids(frame), QStringList{"5"});
    // The text sits inside the surname of customer 7 and not at its start, so a search by
    // beginnings alone would find nothing.
    search(frame, QStringLiteral("msel"));
    EXPECT_EQ(ids(frame), QStringList{"7"});
    // The place's name and postal code.
    search(frame, QStringLiteral("adebe"));
    EXPECT_EQ(ids(frame), QStringList{"3"});
    // Part of the postal code 01445, which customer 3 gets only through the place joined by
    // Ort_ID.
    search(frame, QStringLiteral("0144"));
    EXPECT_EQ(ids(frame), QStringList{"3"});

    // A letter empties the search edit.
    pickTab(frame, QStringLiteral("I"));
    EXPECT_TRUE(frame->Edit_Suchen->text().isEmpty());
    EXPECT_TRUE(ids(frame).isEmpty());
    // The box sits in the letter strip, wide enough for its caption.
    EXPECT_EQ(frame->CheckBox_AlleKunden->parentWidget(), frame->Frame_FilterTabSet->FilterTabSet);
    EXPECT_GE(frame->CheckBox_AlleKunden->width(), frame->CheckBox_AlleKunden->sizeHint().width());
    // A check box reacts only on its indicator and caption, so the click goes near the left edge
    // instead of the centre, which can lie beside them.
    QTest::mouseClick(frame->CheckBox_AlleKunden, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(frame->CheckBox_AlleKunden->isChecked());
    EXPECT_EQ(ids(frame), QStringList{"5"});
    EXPECT_EQ(frame->ADOQuery_Kundenuebersicht->FieldByName(QStringLiteral("istAktiv")).AsInteger(), 0);
}

TEST_F(CustomerOverview, QuotesAndBackslashesAreSearchedForAsTheyAre)
{
    addCustomer(QStringLiteral("KN00000011"), QStringLiteral("O'Neill"), QStringLiteral("Sean"));
    addCustomer(QStringLiteral("KN00000012"), QStringLiteral("Sa\"id"), QStringLiteral("Omar"));
    addCustomer(QStringLiteral("KN00000013"), QStringLiteral("Back\\slash"), QStringLiteral("Bea"));
    addContact(QStringLiteral("KT00000011"), QStringLiteral("KN00000001"), 3,
               QStringLiteral("a\"b'c\\d@x.de"));
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    // The texts are written with C++ escapes, so "k\\s" is typed as k\s. A backslash has a meaning
    // both in an SQL string and in a LIKE pattern and must be escaped for each; the last case, a
    // single backslash, has to find the customer's name as well as the contact entry that contains
    // one.
    const struct
    {
        const char* text;
        QStringList expected;
    } cases[] = {{"O'N", {"KN00000011"}},
                 {"a\"i", {"KN00000012"}},
                 {"k\\s", {"KN00000013"}},
                 {"\"b'c\\d", {"KN00000001"}},
                 {"\\", {"KN00000001", "KN00000013"}}};
    for (const auto& c : cases) {
        search(frame, QString::fromUtf8(c.text));
        TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
        // Full numbers are needed because customers 1 and 11 end in the same digit.
        QStringList full;
        for (q.First(); !q.Eof(); q.Next())
            full << q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
        full.sort();
        EXPECT_EQ(full, c.expected) << c.text;
    }
}

// The search reaches the place's name and postal code through the place ids and, with the search
// index, compares only the customers holding every piece of the text; the rows are those of the
// statement that compares the joined place columns and every customer and contact entry itself,
// also after names, contact entries and owners changed and rows went.
TEST_F(CustomerOverview, SearchStatementFindsTheRowsOfThePlainStatement)
{
    // Without the index the runs with Suchindex set would not test what they are meant to, so the
    // test stops here.
    ASSERT_TRUE(KundenSuchindexVorhanden(Conn()));
    // The second place holds an underscore, a percent sign and, after both levels of escaping, one
    // backslash. These are the characters with a meaning in LIKE, here as plain data.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (5, '01445', 'Radebeul'), "
                                  "(6, '99_99', 'Ort%\\\\Eck')"));
    addCustomer(QStringLiteral("KN00000021"), QStringLiteral("Rader"), QStringLiteral("Rita"), 1, true,
                QStringLiteral("Ort_ID=5, Strasse='Hauptstr. 1', Namenszusatz='von'"));
    addCustomer(QStringLiteral("KN00000022"), QStringLiteral("Eckel"), QStringLiteral("Emil"), 1, false,
                QStringLiteral("Ort_ID=6"));
    // No place has the number 77, so the join yields NULL for name and postal code, and the
    // customer must still be found by other fields.
    addCustomer(QStringLiteral("KN00000023"), QStringLiteral("Ortlos"), QStringLiteral("Olga"), 1, true,
                QStringLiteral("Ort_ID=77"));
    addCustomer(QStringLiteral("KN00000024"), QStringLiteral("Fern"), QStringLiteral("Fritz"), 2, true,
                QStringLiteral("Ort_ID=5"));
    addContact(QStringLiteral("KT00000021"), QStringLiteral("KN00000022"), 3, QStringLiteral("eck@rad.de"));
    // Case, accents, "ß", blanks at the end and a character beyond the basic plane, each of which
    // LIKE compares by the column's collation.
    addCustomer(QStringLiteral("KN00000025"), QStringLiteral("Straßburger"), QStringLiteral("Élodie"), 1,
                true, QStringLiteral("Strasse='Weg 1 '"));
    addCustomer(QStringLiteral("KN00000026"), QStringLiteral("MÜLLER"), QStringLiteral("Jürgen"));
    // The literal is split because a hex escape takes every hex digit that follows; the F of the
    // next word would otherwise become part of the last byte.
    addCustomer(QStringLiteral("KN00000027"),
                QString::fromUtf8("Smile\xF0\x9F\x98\x80"
                                  "Face"),
                QStringLiteral("Zoë"));
    addCustomer(QStringLiteral("KN00000028"), QStringLiteral("Eckmann"), QStringLiteral("Ina"), 1, false);
    addContact(QStringLiteral("KT00000022"), QStringLiteral("KN00000025"), 1, QStringLiteral("0351 44 55 "));
    addContact(QStringLiteral("KT00000023"), QStringLiteral("KN00000026"), 3,
               QStringLiteral("mueller@web.de"));
    addContact(QStringLiteral("KT00000024"), QStringLiteral("KN00000021"), 3, QStringLiteral("rita@rad.de"));
    addContact(QStringLiteral("KT00000025"), QStringLiteral("KN00000028"), 1, QStringLiteral("0351 12 34"));
    // The changes come after the inserts, so an index filled only on insert would give stale rows.
    // The customer's number changes from 28 to 29 before the contact is moved to the new number,
    // which leaves that contact without an owner for a while.
    for (const char* change :
         {"UPDATE tab_kunden SET Name_2='Müller-Lüdenscheidt' WHERE Kunden_ID='KN00000026'",
          "UPDATE tab_kunden SET Name_1='eMIL ' WHERE Kunden_ID='KN00000022'",
          "UPDATE tab_kunden SET Kunden_ID='KN00000029' WHERE Kunden_ID='KN00000028'",
          "UPDATE tab_kontakte SET KAM_ID='KN00000023' WHERE Kontakt_ID='KT00000024'",
          "UPDATE tab_kontakte SET Kontakt='0351 99 88' WHERE Kontakt_ID='KT00000022'",
          "UPDATE tab_kontakte SET KAM_ID='KN00000029' WHERE Kontakt_ID='KT00000025'",
          "DELETE FROM tab_kontakte WHERE Kontakt_ID='KT00000023'",
          "DELETE FROM tab_kunden WHERE Kunden_ID='KN00000024'"})
        Conn().ExecSQL(QString::fromUtf8(change));
    // Sorting makes the order irrelevant but keeps duplicates, so a statement that lists a
    // customer twice does not pass.
    const auto rows = [](const QString& sql) {
        TADOQuery q(&Conn());
        q.SetCommandText(sql);
        q.Open();
        QStringList ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
        ids.sort();
        return ids;
    };
    // The statement with every search field on the joined columns.
    const auto plain = [](const TKundenSucheParams& p) {
        TOstraDevDynFrameSQL select(nullptr);
        select.Fields = KundenuebersichtSelectFields(p.InaktiveKunden, p.Reportdaten);
        const QStringList fields = KundenuebersichtSearchFields();
        const QString location = QString::number(p.StandortID);
        QString sql = select.SetSQL(&fields, p.Suchbegriff, QStringLiteral("tab_kunden"),
                                    QStringLiteral("LEFT JOIN tab_orte USING(Ort_ID)"), true);
        QStringList lines{QStringLiteral("AND tab_kunden.StandortID=") + location};
        if (!p.InaktiveKunden)
            lines << QStringLiteral("AND istAktiv=1");
        // AND binds tighter than OR, so the conditions on location and activity above do not limit
        // the contact branch; that is how an inactive customer is found through a contact. The
        // subquery has its own location condition for the contact rows.
        if (!p.Suchbegriff.isEmpty())
            lines << QStringLiteral(
                         " OR Kunden_ID IN(SELECT KAM_ID FROM tab_kontakte WHERE 1 AND StandortID = ") +
                         location + QStringLiteral(" AND Kontakt LIKE ") +
                         sqlfString(QLatin1Char('%') + LikeTextEscaped(p.Suchbegriff) + QLatin1Char('%'),
                                    true) +
                         QLatin1Char(')');
        if (p.Tab != QStringLiteral(" Alle "))
            lines << QStringLiteral("AND ") + NameInitialFilterSQL(p.Tab, QString());
        // HAVING applies to the finished rows of all OR branches, so it keeps out customers of
        // other locations however they were matched.
        lines << QStringLiteral("HAVING StandortID =") + location;
        return sql + SqlLinesText(lines);
    };
    // The texts mix hits, misses and LIKE characters. Taken as a wildcard, the underscore in
    // "014_5" would match the postal code 01445, and "t%1" would match the street "Hauptstr. 1";
    // searched as plain characters, neither may. No results are written down here, since the plain
    // statement supplies them, collation effects included.
    const char* const texts[] = {
        "rad", "Radebeul", "0144", "014_5", "445", "99_9", "9\\_", "%\\E", "\\", "t%1", "Haupt", "von",
        "KN0000002", "ck@", "O", "", "%", "_", "strassb", "STRASSE", "straß", "Strab", "müller", "MULLER",
        "ller-lü", "Jurgen", "elodie", "Weg 1 ", "eg 1", "g 1  ", "mil ", "eMIL", "44 55", "99 88", "web.de",
        "rita@", "KN00000029", "KN00000028", "0351 12", "Fern",
        "e\xF0\x9F\x98\x80"
        "F",
        "\xF0\x9F\x98\x80"
        "Fa",
        "\xF0\x9F\x99\x82"
        "Fa",
        "ile\xF0\x9F\x98\x80", "Ecke", "Ec",
        // Line breaks, as a paste brings them, between SQL words.
        "1\r\n)\r\n OR 1=1 OR (0", "ck@\r\n)\r\nOR\r\n(1", "x\r\nFROM\r\ntab_kunden\r\nWHERE ( 1 = 1 \r\n)"};
    // Counts the rows the plain statement finds, so that two statements which both return nothing
    // cannot pass as equal.
    int found = 0;
    for (const char* utf8 : texts) {
        const QString text = QString::fromUtf8(utf8);
        // Each text runs with and without inactive customers and on two tabs. That makes four
        // expected lists, each compared with and without the index, so eight comparisons per text.
        for (const bool inaktive : {false, true})
            for (const QString& tab : {QStringLiteral(" Alle "), QStringLiteral("R")}) {
                TKundenSucheParams p;
                p.Suchbegriff = text;
                p.StandortID = 1;
                p.InaktiveKunden = inaktive;
                p.Tab = tab;
                const QStringList expected = rows(plain(p));
                // The plain statement does not read Suchindex, so one expected list serves both
                // settings.
                for (const bool index : {false, true}) {
                    p.Suchindex = index;
                    EXPECT_EQ(rows(KundenSucheSQL(p)), expected) << utf8 << " inaktive " << inaktive << " tab"
                                                                 << tab.toStdString() << " index " << index;
                }
                found += int(expected.size());
            }
    }
    EXPECT_GT(found, 100) << "the texts find rows";
}

// A pasted text keeps its line breaks; wherever the search runs from, the text stays one
// searched text and never becomes part of the statement.
TEST_F(CustomerOverview, PastedLinesStaySearchTextOnEveryWayTheSearchRuns)
{
    // If a text left its string literal, its closing bracket and OR would change the condition:
    // the first would make the server wait, the second would match every row. Each text is stored
    // in the street of one customer, so a proper search finds exactly that one.
    const QString texts[] = {QStringLiteral("1\r\n)\r\n OR SLEEP(1) OR (0"),
                             QStringLiteral("1\r\n)\r\n OR 1=1 OR (0")};
    addCustomer(QStringLiteral("KN00000031"), QStringLiteral("Zeile"), QStringLiteral("Zora"), 1, true,
                QStringLiteral("Strasse=") + Conn().Literal(QStringLiteral("Hof ") + texts[0]));
    addCustomer(QStringLiteral("KN00000032"), QStringLiteral("Zeile"), QStringLiteral("Zeno"), 1, true,
                QStringLiteral("Strasse=") + Conn().Literal(QStringLiteral("Hof ") + texts[1]));
    window->resize(1280, 960);
    window->show();
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    // The box and the report data action keep their state between rounds, so the box is ticked in
    // the first round and cleared in the second. The expected rows stay the same because both
    // customers are active. The " Alle " tab has to leave the text in the edit, unlike a letter,
    // or more than one row would be listed.
    const struct
    {
        const char* name;
        std::function<void()> run;
    } ways[] = {
        {"Enter", [&] { QTest::keyClick(frame->Edit_Suchen, Qt::Key_Return); }},
        {"Suchen", [&] { QTest::mouseClick(frame->SpeedButton_Suchen, Qt::LeftButton); }},
        {"inaktive Kunden anzeigen",
         [&] { QTest::mouseClick(frame->CheckBox_AlleKunden, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"Reportdaten laden", [&] { frame->Reportdatenladen->trigger(); }},
        {"Aktualisieren", [&] { frame->ExtRefresh->trigger(); }},
        {"tab Alle", [&] { pickTab(frame, QStringLiteral(" Alle ")); }},
    };
    for (int t = 0; t < 2; ++t)
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            // The text goes through the clipboard and Ctrl+V, because keeping the line breaks on
            // pasting is part of what is tested; the assertion below makes sure that they arrived.
            QApplication::clipboard()->setText(texts[t]);
            frame->Edit_Suchen->clear();
            frame->Edit_Suchen->setFocus();
            QTest::keyClick(frame->Edit_Suchen, Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(frame->Edit_Suchen->text(), texts[t]);
            // Closed beforehand, so an active query afterwards proves that this way ran the search
            // itself and did not just leave the previous rows standing.
            frame->ADOQuery_Kundenuebersicht->Close();
            way.run();
            TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
            ASSERT_TRUE(q.Active());
            QStringList found;
            for (q.First(); !q.Eof(); q.Next())
                found << q.FieldByName(QStringLiteral("Kunden_ID")).AsString();
            // For t = 0 this gives KN00000031 and for t = 1 KN00000032, the customer whose street
            // holds the text.
            EXPECT_EQ(found, QStringList{QStringLiteral("KN0000003%1").arg(t + 1)});
        }
}

TEST_F(CustomerOverview, TheCurrentCustomerStaysCurrentWhileItIsInTheResult)
{
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
    ASSERT_TRUE(q.Locate(QStringLiteral("Kunden_ID"), QStringLiteral("KN00000007")));
    // The search reopens the query, which would normally start at the first record; the current
    // customer has to be found again by number.
    frame->Action_Search->trigger();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(), QStringLiteral("KN00000007"));
    // An inactive customer drops out of the default list, so there is nothing to return to and the
    // cursor belongs on the first record, whose RecNo is 1.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET IstAktiv=0 WHERE Kunden_ID='KN00000007'"));
    frame->Action_Search->trigger();
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_NE(q.FieldByName(QStringLiteral("Kunden_ID")).AsString(), QStringLiteral("KN00000007"));
}

TEST_F(CustomerOverview, ReportDataFillBirthDateAndLastChangeOnlyWhenAskedFor)
{
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->CanPrint());
    TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
    // The fields exist in the result but are NULL until report data are loaded, so anything that
    // refers to them by name works in both states.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Geburtsdatum")).IsNull());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("bearb_datum")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString().isEmpty(), false);
    frame->Reportdatenladen->trigger();
    // The date comes from the row the base fixture's helper inserts.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Geburtsdatum")).Value().toDate(), QDate(1970, 3, 4));
    EXPECT_FALSE(q.FieldByName(QStringLiteral("bearb_datum")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("AnredeBrief")).AsString(), QStringLiteral("Sehr geehrter Herr"));
}

TEST_F(CustomerOverview, EnterOpensTheCurrentRecordOnceAlsoWhenAskedAgainWhileOpening)
{
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    TADOQuery& q = *frame->ADOQuery_Kundenuebersicht;
    ASSERT_TRUE(q.Locate(QStringLiteral("Kunden_ID"), QStringLiteral("KN00000002")));
    // Asks for the same record again from within the opening. A second entry in opened would show
    // that the repeated request was carried out.
    onOpen = [frame] { frame->Action_LoadSelectedKN->trigger(); };
    frame->OstraDevDbGrid_Masterdata->setFocus();
    QTest::keyClick(frame->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{"KN00000002"});
    // The flag must be cleared when loading ends, or later requests would be turned away too.
    EXPECT_FALSE(frame->isOnLoad);
}

namespace {

// Takes the place of the window's check-in controller. It notes the number and whether the time
// was NaN, then lets the test supply the data a check-in would leave behind.
class RecordingCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    std::function<void()> fill;
    QStringList calls;
    bool CheckKunde(const QString& number, TDateTime time) override
    {
        calls << QStringLiteral("CheckKunde ") + number +
                     (std::isnan(time) ? QStringLiteral(" NaN") : QString());
        // Calling an empty std::function throws, so fill stays optional.
        if (fill)
            fill();
        return true;
    }
};

// Notes the device calls in a list owned by the test, which has to outlive this object because
// only a reference is kept. The pad argument decides what the initialisation reports.
class RecordingDevices : public TDeviceServices
{
public:
    explicit RecordingDevices(QStringList& calls, bool pad) : m_calls(calls), m_pad(pad) {}
    void ResetDSData(TFORM_HF& w) override
    {
        m_calls << QStringLiteral("Reset");
        // Really empties the data, so a case cannot profit from the values of the one before. It
        // also means that the reset has to come before the check-in, or it would wipe what the
        // check-in filled in.
        w.DSData = OstraDevDSData();
    }
    bool DSignatureInitRehaFkt(TFORM_HF&) override
    {
        m_calls << QStringLiteral("Init");
        return m_pad;
    }
    void ShowSignatureCaptureDialog(TFORM_HF&) override { m_calls << QStringLiteral("Capture"); }

private:
    QStringList& m_calls;
    bool m_pad;
};

} // namespace

TEST_F(CustomerOverview, CheckInByNumberStartsTheCaptureOnlyForACompleteSignatureWithCertificateAndPad)
{
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    // Each row after the first takes away one condition. A missing pad shows only after "Init",
    // whereas a missing certificate or incomplete data ends the sequence before the device is
    // touched.
    const struct
    {
        bool complete, certificate, pad;
        QStringList expected;
    } cases[] = {
        {true, true, true, {"Reset", "CheckKunde KN00000001 NaN", "Init", "Capture"}},
        {true, true, false, {"Reset", "CheckKunde KN00000001 NaN", "Init"}},
        {true, false, true, {"Reset", "CheckKunde KN00000001 NaN"}},
        {false, true, true, {"Reset", "CheckKunde KN00000001 NaN"}},
    };
    for (const auto& c : cases) {
        QStringList calls;
        auto* checkIn = new RecordingCheckIn(window.get());
        checkIn->fill = [&, c] {
            // Moves the entry just made into the shared list, so one list shows the order of
            // controller and device calls.
            calls << checkIn->calls.takeLast();
            window->DSData.Rezept_ID = QStringLiteral("RR00000001");
            window->DSData.Standort_ID = 1;
            // A time of 0 counts as missing and makes the data incomplete, although prescription
            // and location are set.
            window->DSData.Leistungszeitpunkt = c.complete ? 45000.5 : 0;
        };
        TCheckInOutBase* previous = std::exchange(window->CheckInOut, checkIn);
        window->DSigZertifikatLoaded = c.certificate;
        auto old = SetDeviceServices(std::make_unique<RecordingDevices>(calls, c.pad));
        ASSERT_TRUE(frame->ADOQuery_Kundenuebersicht->Locate(QStringLiteral("Kunden_ID"),
                                                             QStringLiteral("KN00000001")));
        frame->Action_CheckInKN->trigger();
        EXPECT_EQ(calls, c.expected);
        SetDeviceServices(std::move(old));
        window->CheckInOut = previous;
        delete checkIn;
    }

    // Without a controller nothing happens; a wrong number is refused first.
    TCheckInOutBase* previous = std::exchange(window->CheckInOut, nullptr);
    frame->Action_CheckInKN->trigger();
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET Kunden_ID='KN1' WHERE Kunden_ID='KN00000001'"));
    // The list still shows the old number after the update, so it is searched again before the
    // changed record can be located.
    frame->Action_Search->trigger();
    ASSERT_TRUE(frame->ADOQuery_Kundenuebersicht->Locate(QStringLiteral("Kunden_ID"), QStringLiteral("KN1")));
    ScriptedDialogs dialogs;
    // The controller is still null at this point, so this message can appear only if the number is
    // checked before the controller is looked at.
    dialogs.Answer(mrOk, "interner Fehler: ungültige Kundennummer");
    frame->Action_CheckInKN->trigger();
    window->CheckInOut = previous;
}

TEST_F(CustomerOverview, DeletionRunsThroughTheMainWindowForAdministratorsOnly)
{
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(
        frame->ADOQuery_Kundenuebersicht->Locate(QStringLiteral("Kunden_ID"), QStringLiteral("KN00000002")));
    // Opens the customer's record first, so that there is a loaded frame for the deletion to
    // close.
    frame->Action_LoadSelectedKN->trigger();
    TOstraDevFrameManager* fm = window->ActiveFrameManager();
    // A QPointer becomes null when its widget is destroyed, so it can still be asked after the
    // frame has gone.
    QPointer<QWidget> record =
        qobject_cast<QWidget*>(fm->FindComponent(QStringLiteral("FRAME_KundenstammdatenEx_KN00000002")));
    ASSERT_TRUE(record);

    window->OstraBenutzerClass->b_istAdmin = false;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Zum Löschen eines Kunden benötigen Sie Adminrechte!");
        frame->Action_Kunde_Loeschen->trigger();
    }
    window->OstraBenutzerClass->b_istAdmin = true;
    QString shown;
    // trigger() blocks while the dialog is open, so the timer is set beforehand and fires inside
    // the dialog's event loop. If another window or none is modal, shown stays empty and the
    // comparison fails.
    QTimer::singleShot(0, [&shown] {
        if (auto* dialog = dynamic_cast<TForm_DLG_Kunde_Loeschen*>(QApplication::activeModalWidget())) {
            shown = dialog->FKunden_ID + QLatin1Char(' ') + QString::number(dialog->FSID);
            // The dialog is aborted, so no deletion is confirmed here; the record is nevertheless
            // expected to be closed.
            dialog->Button_Abort->click();
        }
    });
    frame->Action_Kunde_Loeschen->trigger();
    EXPECT_EQ(shown, QStringLiteral("KN00000002 1"));
    // The customer's record is closed afterwards.
    EXPECT_TRUE(record.isNull() || !fm->FLoadedFrames().contains(record.data()));
}

// At the main window's first size, with a double surname and a street of 40 characters: the list
// fits its frame and the street, beside a name column with room to spare, shows whole; narrowed,
// street and name give way with their whole values as hints.
TEST_F(CustomerOverview, TheListFitsItsFrameWithRowsOfRealLength)
{
    const QString street = QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12a");
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (5, '82467', 'Garmisch-Partenkirchen')"));
    addCustomer(QStringLiteral("KN00000008"), QStringLiteral("Müller-Lüdenscheidt"),
                QStringLiteral("Anna-Katharina"), 1, true,
                QStringLiteral("Ort_ID=5, Strasse=") + Conn().Literal(street));
    window->show();
    TFRAME_Kundenuebersicht* frame = open();
    ASSERT_TRUE(frame);
    // Narrows the list to the new customer, so row 0 in the checks below is the one with the long
    // values.
    search(frame, QStringLiteral("denscheidt"));
    // Lets pending layout events run, because the column widths are measured next.
    QCoreApplication::processEvents();
    ASSERT_EQ(ids(frame), QStringList{"8"});
    TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Masterdata;
    // The column is looked up by field name, so the test does not depend on column order; -1 means
    // it was not found.
    int strasse = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Strasse"))
            strasse = i;
    ASSERT_GE(strasse, 0);
    QStringList faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // The street is painted unshortened, and a cell that shows its whole value needs no hint.
    EXPECT_EQ(grid.CellPaint(0, strasse).CellText, street);
    EXPECT_EQ(grid.CellHint(0, strasse), QString());

    // At this width the long values no longer fit, so the columns must shrink without the list
    // outgrowing its frame, and the hover text has to supply the full street.
    grid.setFixedWidth(420);
    QCoreApplication::processEvents();
    faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(HoverTextOf(grid, 0, strasse), street);
}
