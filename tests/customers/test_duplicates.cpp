/*
 * Tests the search for customers who may already be stored when a new one is entered, and the
 * dialog that lists them. One test runs the SQL of KundeBestandSQL directly against the seeded
 * customers. The others put a new customer into a record, click save and steer the dialog from a
 * timer, because the click does not return until the dialog has closed. A save that does not store
 * the new entry ends in EAbort, so both of these tests expect it before they look at the table and
 * the record.
 */
#include "customers/record/form_dlg_check_kunde_bestand.h"
#include "components/grid/ostradevdbgrid.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace {

// Seeds five customers. KN00000001 exists at locations 1 and 2 as two different people, so a
// candidate is identified only by its id together with its location.
class DuplicateTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Maximilian"), QStringLiteral("Hartmann"));
        addKunde(QStringLiteral("KN00000002"), 1, QStringLiteral("Max"), QStringLiteral("Other"),
                 QStringLiteral("'1980-05-01'"));
        addKunde(QStringLiteral("KN00000001"), 2, QStringLiteral("Max"), QStringLiteral("Mannheim"));
        addKunde(QStringLiteral("KN00000004"), 1, QStringLiteral("Karl"), QStringLiteral("Kvk"));
        addKunde(QStringLiteral("KN00000005"), 1, QStringLiteral("Otto"), QStringLiteral("Normal"));
        // One insurance number on the cards of two customers; the first is also found by name.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, VersichertenNr, Geburtsdatum) "
            "VALUES ('KV00000001', 1, 'KN00000004', '101234567', 'A123456789', '02031970'), "
            "('KV00000002', 1, 'KN00000001', '101234567', 'A123456789', '03041960')"));
    }

    // Returns each hit as "Kunde@StandortID" in the order the query delivers, so the comparisons
    // check the sorting and the absence of duplicates as well as the matches.
    static QStringList candidates(const QString& name_2, const QString& name_1, const QString& versNr,
                                  TDateTime geburt, const QString& kk)
    {
        TADOQuery q(&Conn());
        q.SQL.SetText(KundeBestandSQL(name_2, name_1, versNr, geburt, kk));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.FieldByName(QStringLiteral("Kunde")).AsString() + QLatin1Char('@') +
                        q.FieldByName(QStringLiteral("StandortID")).AsString();
        return rows;
    }

    // Runs Handle on the duplicate dialog once it is shown.
    static void whenShown(std::function<void(TFORM_DLG_CHECK_KUNDE_BESTAND&)> handle)
    {
        // The zero timer fires in the event loop that the modal dialog runs, so this must be
        // called before the click that opens the dialog. The handler is moved into the lambda
        // because it runs after whenShown has returned. A failed ASSERT leaves only the lambda,
        // not the test.
        QTimer::singleShot(0, [handle = std::move(handle)] {
            auto* dialog = dynamic_cast<TFORM_DLG_CHECK_KUNDE_BESTAND*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            handle(*dialog);
        });
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* enterNew(const QString& vorname, const QString& nachname)
    {
        // The id "0" opens a record for a customer not yet stored. The fields are set in the
        // dataset itself, without going through the input controls.
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
        TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
        q.FieldByName(QStringLiteral("Anrede_ID")).SetAsInteger(1);
        q.FieldByName(QStringLiteral("Name_1")).SetAsString(vorname);
        q.FieldByName(QStringLiteral("Name_2")).SetAsString(nachname);
        return record;
    }
};

} // namespace

TEST_F(DuplicateTest, CandidatesComeFromCardsAndNamesOfAllLocations)
{
    // A birth date of 0 and empty strings stand for details that were not entered. In the first
    // case "Mann" matches both Hartmann and Mannheim, so the search ignores case and position;
    // Other, Max fails on the last name. In the second, Zett matches nobody, yet Max with 1 May
    // 1980 finds Other. In the third, the shared card adds Kvk, while Hartmann, found by card and
    // by name, stays one row.
    const struct
    {
        const char* name;
        const char* name_2;
        const char* name_1;
        const char* versNr;
        TDateTime geburt;
        const char* kk;
        QStringList expected;
    } cases[] = {
        {"names are substrings", "Mann", "Max", "", 0, "", {"Hartmann, Maximilian@1", "Mannheim, Max@2"}},
        {"first name and birth date", "Zett", "Max", "", EncodeDate(1980, 5, 1), "", {"Other, Max@1"}},
        {"card under another name, listed once",
         "Mann",
         "Max",
         "A123456789",
         0,
         "101234567",
         {"Hartmann, Maximilian@1", "Kvk, Karl@1", "Mannheim, Max@2"}},
        {"card needs the insurer too", "Zett", "Zoe", "A123456789", 0, "", {}},
        {"quotes stay inside the literal", "O'Neil\\", "\"", "", 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected;
        for (const QString& row : c.expected)
            expected << row;
        EXPECT_EQ(candidates(QString::fromUtf8(c.name_2), QString::fromUtf8(c.name_1), QString::fromLatin1(c.versNr),
                             c.geburt, QString::fromLatin1(c.kk)),
                  expected);
    }
}

// Only a candidate of the active location whose details were read can be loaded; loading drops
// the new entry and opens the stored customer instead.
TEST_F(DuplicateTest, LoadingACandidateOpensThatCustomerInsteadOfStoringTheNewOne)
{
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = enterNew(QStringLiteral("Max"), QStringLiteral("Mann"));
    QStringList seen;
    whenShown([&](TFORM_DLG_CHECK_KUNDE_BESTAND& dialog) {
        // First row: Hartmann at this location; the second: Mannheim at location 2, same id.
        seen << dialog.findChild<QLabel*>(QStringLiteral("DBText_Standort"))->text();
        EXPECT_TRUE(dialog.BitBtn_Load_SelectedKunde->isEnabled());
        QTest::keyClick(dialog.OstraDevDbGrid_Kundenliste, Qt::Key_Down);
        seen << dialog.findChild<QLabel*>(QStringLiteral("DBText_Standort"))->text();
        EXPECT_FALSE(dialog.BitBtn_Load_SelectedKunde->isEnabled());
        dialog.BitBtn_Load_SelectedKunde->click(); // disabled: nothing happens
        QTest::keyClick(dialog.OstraDevDbGrid_Kundenliste, Qt::Key_Up);
        dialog.BitBtn_Load_SelectedKunde->click();
    });
    // The save ends silently, as every refusal does.
    EXPECT_THROW(record->ToolButton_Save->click(), EAbort);
    // The closed frame may still await its deferred deletion, which no running event loop carries
    // out here; without this flush the lookup of the "0" frame could still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Standort 1"), QStringLiteral("Filiale Nord")}));
    EXPECT_EQ(frame(QStringLiteral("FRAME_KundenstammdatenEx_0")), nullptr);
    TFRAME_Kundenstammdaten_OstraDevCtrl* stored = frame(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    ASSERT_NE(stored, nullptr);
    // Mannheim has the same id at location 2, so the name shows that the customer of the active
    // location was opened.
    EXPECT_EQ(stored->KundeName_2(), QStringLiteral("Hartmann"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("5"));
}

TEST_F(DuplicateTest, NewCustomerIsStoredAnywayOrTheSaveIsAbandoned)
{
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = enterNew(QStringLiteral("Max"), QStringLiteral("Mann"));
    whenShown([](TFORM_DLG_CHECK_KUNDE_BESTAND& dialog) { dialog.reject(); });
    EXPECT_THROW(record->ToolButton_Save->click(), EAbort);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("5"));
    // After the rejected dialog the record is still inserting and still counts as changed, so the
    // same entry can be saved again below without being typed anew.
    EXPECT_EQ(record->ADOQuery_Kunde_Stammdaten->State(), dsInsert);
    EXPECT_TRUE(record->DataChanged());

    // The candidates are still in the table, so the second save asks again; this time the answer
    // stores the entry.
    whenShown([](TFORM_DLG_CHECK_KUNDE_BESTAND& dialog) { dialog.BitBtn_Save_NewKunde->click(); });
    record->ToolButton_Save->click();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE Name_2 = 'Mann'")), QStringLiteral("1"));
    EXPECT_FALSE(record->IsNewCustomer());
}
