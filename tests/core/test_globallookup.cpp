/*
 * Checks TDM_GlobalLookup, which provides the lists and texts that other parts of the program
 * choose from. The fixture seeds the database, starts a Workstation and hands its data module to
 * the lookup object. The tests then add rows, call a Load method and read one column of the
 * resulting data set in order. A Load method reports failure by returning false, and the start-up
 * load passes on such a result. The texts for kinds and salutations are static functions and are
 * tested without a database.
 */
#include "core/data/dm_globallookup.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

namespace {

class GlobalLookupTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The tests count on seeded rows, among them the administrator and the calendar, so the
        // seed comes before the objects that read it.
        LoadSeed();
        ws = std::make_unique<Workstation>();
        lookup = std::make_unique<TDM_GlobalLookup>(nullptr, ws->dm.get());
    }
    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }
    // Reads the column in the data set's own order, so comparisons check the sorting too. The data
    // set is left behind its last record; code that needs a certain record afterwards must move
    // there itself.
    static QStringList column(TDataSet& ds, const char* field)
    {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(QString::fromLatin1(field)).AsString();
        return values;
    }

    // Declared before lookup and therefore destroyed after it: lookup was given the data module
    // that ws owns.
    std::unique_ptr<Workstation> ws;
    std::unique_ptr<TDM_GlobalLookup> lookup;
};

} // namespace

TEST_F(GlobalLookupTest, CommonListsLoadOnStart)
{
    exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd,Standort_ID,RezeptArtID,IK_Nummer,Beschreibung) "
                        "VALUES (1,1,1,'123456789','Reha')"));
    exec(QStringLiteral(
        "INSERT INTO tab_vertraege_kostengruende (Kosten_Grund,Bezeichnung) VALUES (5,'Getränke')"));
    ASSERT_TRUE(lookup->Load_LookupdataOnStart());

    // One row was inserted above; the entry for "no number" stands ahead of it in the loaded list.
    EXPECT_EQ(column(lookup->ADOQuery_IK_Nummern, "Beschreibung"),
              (QStringList{QStringLiteral(" --- keine IK-Nummer zugewiesen --- "), QStringLiteral("Reha")}));
    EXPECT_EQ(column(lookup->ADOQuery_Vertrag_KostenGruende, "Bezeichnung"),
              (QStringList{QStringLiteral("(sonstige Kosten)"), QStringLiteral("Getränke")}));
    EXPECT_LE(lookup->ADOQuery_Kontaktarten.RecordCount(), 3);

    EXPECT_EQ(column(lookup->ClientDataSet_Vertrag_Zahlungsintervall, "IntervallBez"),
              (QStringList{QStringLiteral("--------------"), QStringLiteral("einmalig"),
                           QStringLiteral("wöchentlich"), QStringLiteral("2 wöchentlich"),
                           QStringLiteral("4 wöchentlich"), QStringLiteral("monatlich"),
                           QStringLiteral("quartalsweise"), QStringLiteral("halbjährlich"),
                           QStringLiteral("jährlich"), QStringLiteral("Vertragsjahr")}));
    // Values belong to the texts above by position and do not rise steadily: the two-week and
    // four-week intervals have 27 and 28, between 21 for weekly and 22 for monthly. Neither list
    // can be reordered alone.
    EXPECT_EQ(
        column(lookup->ClientDataSet_Vertrag_Zahlungsintervall, "IntervallWertVoraus").join(QLatin1Char(',')),
        QStringLiteral("0,20,21,27,28,22,23,24,25,26"));

    // One entry for "no day" plus 31 days makes 32, so the index equals the day of the month.
    const QStringList days = column(lookup->ClientDataSet_Vertrag_AbrechnenAm, "AnzeigeText");
    ASSERT_EQ(days.size(), 32);
    EXPECT_EQ(days[0], QStringLiteral(" ---"));
    EXPECT_EQ(days[1], QStringLiteral(" 01."));
    EXPECT_EQ(days[31], QStringLiteral(" 31."));

    // Alphabetical, the hyphens first; ids in the order of appending.
    TClientDataSet& doctypes = lookup->ClientDataSet_Doctypes;
    EXPECT_EQ(column(doctypes, "Bezeichnung").first(), QStringLiteral("--- Bitte auswählen ---"));
    EXPECT_EQ(column(doctypes, "Bezeichnung").last(), QStringLiteral("Vertrag"));
    // column() has left the cursor at the end, so the record must be located before its id is
    // read.
    ASSERT_TRUE(doctypes.Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Verordnung")));
    EXPECT_EQ(doctypes.FieldByName(QStringLiteral("Doctype_ID")).AsInteger(), 2);
    doctypes.Last();
    EXPECT_EQ(doctypes.FieldByName(QStringLiteral("Doctype_ID")).AsInteger(), 7);

    EXPECT_EQ(lookup->GetMinLookupDate(), EncodeDate(2000, 1, 1));
    EXPECT_EQ(lookup->GetMaxLookupDate(), EncodeDate(2099, 12, 31));
    EXPECT_EQ(*lookup->GetDurchfuehrIntervallBezeichnungen(),
              (QStringList{QStringLiteral("Einheiten"), QStringLiteral("Tag"), QStringLiteral("Woche"),
                           QStringLiteral("Monat"), QStringLiteral("Flatrate")}));
    // Compares pointers, not texts: repeated calls hand out the same list instead of building a
    // new one.
    EXPECT_EQ(lookup->GetDurchfuehrIntervallBezeichnungen(), lookup->GetDurchfuehrIntervallBezeichnungen());
}

TEST_F(GlobalLookupTest, PaymentIntervalsReportATableThatDidNotOpen)
{
    // Without field definitions the in-memory table can't be opened, which forces the failure
    // without touching the database.
    lookup->ClientDataSet_Vertrag_Zahlungsintervall.FieldDefs().Clear();
    EXPECT_FALSE(lookup->Load_Vertrag_Zahlungsintervall());
    EXPECT_FALSE(lookup->Load_LookupdataOnStart());
}

TEST_F(GlobalLookupTest, EmptyCalendarGivesDayZero)
{
    exec(QStringLiteral("DELETE FROM tab_lookup_date"));
    // An empty calendar raises no error; both limits come back as 0.
    EXPECT_EQ(lookup->GetMinLookupDate(), 0);
    EXPECT_EQ(lookup->GetMaxLookupDate(), 0);
}

TEST_F(GlobalLookupTest, LocationsOfTheUser)
{
    exec(QStringLiteral(
        "INSERT INTO tab_standorte (Standort_ID,BezeichnungKurz,Bezeichnung,BezeichnungLang) VALUES "
        "(2,'S2','Standort 2','Standort 2'),(3,'S3','Standort 3','Standort 3')"));
    exec(QStringLiteral(
        "INSERT INTO systab_benutzer (Benutzer_ID,Benutzername,gueltig_von) VALUES (5,'eva','2000-01-01')"));
    // User 5 is assigned to location 3 alone, so location 2 must not show up in his list.
    exec(QStringLiteral("INSERT INTO systab_benutzer_standorte VALUES (5,3)"));

    // An id that belongs to no user makes the load fail.
    EXPECT_FALSE(lookup->Load_LookupBenutzerSpezifisch(-1));
    ASSERT_TRUE(lookup->Load_LookupBenutzerSpezifisch(5));
    EXPECT_EQ(column(lookup->ADOQuery_BenutzerStandorte, "Standort_ID"), QStringList{QStringLiteral("3")});
    EXPECT_EQ(lookup->DataSource_DM_BenutzerStandorte.DataSet(), &lookup->ADOQuery_BenutzerStandorte);

    // The seeded administrator is a supervisor: every location, assigned or not.
    ASSERT_TRUE(lookup->Load_LookupBenutzerSpezifisch(1));
    // Three locations: the two inserted above and one from the seed.
    EXPECT_EQ(column(lookup->ADOQuery_BenutzerStandorte, "Standort_ID").size(), 3);
}

TEST(GlobalLookupTexts, KindsAndSalutations)
{
    using L = TDM_GlobalLookup;
    // Ids 0, 4 and 6 lie inside the known range and read "Vertrag"; 7 and -1 lie outside and give
    // "k.A.".
    const std::pair<int, const char*> kinds[] = {
        {0, "Vertrag"}, {1, "Rehabilitationssport"}, {2, "Funktionstraining"}, {3, "Physiotherapie"},
        {4, "Vertrag"}, {5, "Ergotherapie"},         {6, "Vertrag"},           {7, "k.A."},
        {-1, "k.A."}};
    for (const auto& [id, text] : kinds)
        EXPECT_EQ(L::GetRezeptArtByID(id), QString::fromUtf8(text)) << id;

    struct Case
    {
        int id;
        L::TAnredeArt art;
        const char* text;
    };
    // Id 1 is the male form, 2 the female and 3 a company, which shares "sie" with 2. The texts
    // end in a blank so that a sentence can go on directly. Ids -3 and -2 give a visible error
    // text, while -1, 0 and 4 give an empty one.
    const Case cases[] = {
        {1, L::aaKunde, "Der Kunde "},
        {2, L::aaKunde, "Die Kundin "},
        {3, L::aaKunde, "Die Firma "},
        {1, L::aaPerson, "er "},
        {3, L::aaPerson, "sie "},
        {1, L::aaPersonDativ, "ihn "},
        {2, L::aaPersonDativ, "sie "},
        {-3, L::aaKunde, "!ungültige Anrede!"},
        {-2, L::aaPerson, "!ungültige Anrede!"},
        {-1, L::aaKunde, ""},
        {0, L::aaKunde, ""},
        {4, L::aaPerson, ""},
    };
    // The expected texts contain umlauts, so they are decoded as UTF-8 before comparing.
    for (const Case& c : cases)
        EXPECT_EQ(L::GetAnredeByID(c.id, c.art), QString::fromUtf8(c.text)) << c.id << "/" << c.art;
}
