// The insurance-card page of the customer record and the customer card, against the simulated
// insurance-card terminal.
#include "core/data/sqlhelpers.h"
#include "customers/record/kvkdaten.h"
#include "kvkfixture.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "support/sourcedir.h"
#include "support/workerworkstation.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

class KVKRecordTest : public KVKTest
{
protected:
    void SetUp() override
    {
        KVKTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
        // The card page loads its rows when it is first shown.
        record->TabSet_KVK_Kontaktdaten->setCurrentIndex(0);
        ASSERT_TRUE(record->ADOQuery_Kunde_KVKDaten->Active());
    }
    // Reads the card in the terminal through the page's button.
    void readCard() { QTest::mouseClick(record->BitBtn_Read_KVK_Card, Qt::LeftButton); }
    void save() { record->Action_Save_Kunde_MasterDetailDataExecute(); }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = nullptr;
};

} // namespace

// The card's "MMYY": valid up to the first moment of the next month; years below 70 are 20yy;
// an empty text is valid and anything malformed counts as expired.
TEST(KVKDatenRules, ValidityOfACardMonth)
{
    const struct
    {
        const char* text;
        TDateTime now;
        bool valid;
    } cases[] = {
        {"0125", EncodeDateTime(2025, 1, 31, 23, 59, 0, 0), true},
        {"0125", EncodeDateTime(2025, 2, 1, 0, 1, 0, 0), false},
        {"1224", EncodeDateTime(2024, 12, 31, 23, 59, 59, 0), true},
        {"1269", EncodeDateTime(2069, 12, 31, 12, 0, 0, 0), true},
        {"1269", EncodeDateTime(2070, 1, 1, 0, 1, 0, 0), false},
        {"1270", EncodeDateTime(1970, 12, 31, 12, 0, 0, 0), true},
        {"1270", EncodeDateTime(1971, 1, 1, 0, 1, 0, 0), false},
        {"", EncodeDateTime(2025, 6, 1, 0, 0, 0, 0), true},
        {" ", EncodeDateTime(2025, 6, 1, 0, 0, 0, 0), true},
        {"1x25", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
        {"125", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
        {"12250", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
        {"1325", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
        {"0025", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
        {"+125", EncodeDateTime(2000, 1, 1, 0, 0, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVKGueltigAm(QString::fromLatin1(c.text), c.now), c.valid)
            << c.text << " at " << FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), c.now).toStdString();
}

// The card's birth date "DDMMYYYY" behind the shown date and the dialog's check; a text of
// eight digits that is no date leaves it empty instead of failing.
TEST(KVKDatenRules, BirthDateOfTheCard)
{
    const struct
    {
        const char* text;
        TDateTime date;
    } cases[] = {{"12031955", EncodeDate(1955, 3, 12)},
                 {" 29022024 ", EncodeDate(2024, 2, 29)},
                 {"1203195", NullDate},
                 {"12.03.55", NullDate},
                 {"31021990", NullDate},
                 {"29022023", NullDate},
                 {"00011990", NullDate},
                 {"", NullDate},
                 {"1203195x", NullDate}};
    for (const auto& c : cases) {
        const TDateTime date = KVKGeburtsdatum(QString::fromLatin1(c.text));
        EXPECT_TRUE(IsNullDate(c.date) ? IsNullDate(date) : date == c.date) << c.text;
    }
}

// The record asks the server's clock, and an expired or malformed validity of the card just read
// asks whether to go on instead of failing the read.
TEST_F(KVKRecordTest, ValidityIsJudgedOnTheServerDateAndAnExpiredCardAsks)
{
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-01-31 23:59:00')"));
    EXPECT_TRUE(record->GetKVKGueltigToday(QStringLiteral("0125")));
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-02-01 00:01:00')"));
    EXPECT_FALSE(record->GetKVKGueltigToday(QStringLiteral("0125")));
    EXPECT_TRUE(record->GetKVKGueltigToday(QString()));
    dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = DEFAULT"));

    // Read by the core's month conversion, "1x39" and "1339" would pass as January 2039.
    for (const char* validity : {"0120", "1x39", "1339"}) {
        SCOPED_TRACE(validity);
        Insert(Kvk({{QStringLiteral("Gueltig_bis"), QString::fromLatin1(validity)}}));
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrAbort, mtError, "Das Gültigkeitsdatum der KV-Karte ist überschritten!");
            readCard();
        }
        EXPECT_TRUE(record->ClientDataSet_Kunde_KVKDaten.IsEmpty());
        EXPECT_FALSE(record->DataChanged());
    }
    // Ignore takes the card all the same.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrIgnore, mtError, "Das Gültigkeitsdatum der KV-Karte ist überschritten!");
        dialogs.Answer(mrYes, mtConfirmation, "Wollen Sie die KVK-Daten hinzufügen?");
        readCard();
    }
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsInsert);
    EXPECT_EQ(fieldText(record->ClientDataSet_Kunde_KVKDaten, "Gueltigkeit"), QStringLiteral("1339"));
    // The record's cancel gives the card up as well.
    record->Action_Cancel_Kunde_MasterDetailDataExecute();
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsBrowse);
    EXPECT_TRUE(record->ClientDataSet_Kunde_KVKDaten.IsEmpty());
    EXPECT_FALSE(record->DataChanged());
}

// Reading the card in the terminal: no row or another card asks before adding one; the same
// card edits the shown row when anything on it changed (a renewed card's validity too) and
// otherwise says there is nothing to do. Each save leaves exactly one active row.
TEST_F(KVKRecordTest, ReadingACardAddsOrUpdatesTheActiveRow)
{
    TClientDataSet& cds = record->ClientDataSet_Kunde_KVKDaten;
    Insert(Kvk());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, mtConfirmation,
                       "Die Versichertennummer weicht von der \n\rbisher in der Datenbank");
        readCard();
    }
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_FALSE(record->DataChanged());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Wollen Sie die KVK-Daten hinzufügen?");
        readCard();
    }
    ASSERT_EQ(cds.State(), dsInsert);
    EXPECT_TRUE(record->DataChanged());
    EXPECT_EQ(fieldText(cds, "Familienname"), QStringLiteral("Müßig"));
    EXPECT_EQ(fieldText(cds, "Ortsname"), QStringLiteral("Dresden"));
    EXPECT_EQ(fieldText(cds, "WohnsitzlaenderCode"), QStringLiteral("D"));
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("VKNR")).IsNull())
        << "the contract-insurer number is not taken";
    EXPECT_EQ(fieldText(cds, "Kassenname"), QStringLiteral("Beispielkasse Sachsen"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Calc_Geburtsdatum")).AsDateTime(), EncodeDate(1955, 3, 12));
    save();
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(CardRows(QStringLiteral("KN00000001")),
              QStringList{QStringLiteral("1234567|123456789|Müßig|1239|0")});
    const QString first = value(QStringLiteral("SELECT KVK_ID FROM tab_kundendaten_kvk"));
    EXPECT_TRUE(first.startsWith(QLatin1String("KV"))) << first.toStdString();
    EXPECT_EQ(Locks(), QStringLiteral("0")) << "the row's id is no longer reserved once it is written";
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(fieldText(cds, "Kassenname"), QStringLiteral("Beispielkasse Sachsen"));

    // The same card again: nothing to do.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Keine Datenaktualisierung notwendig!");
        readCard();
    }
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_FALSE(record->DataChanged());

    // A renewed card and a new surname each update the one row.
    const struct
    {
        const char* field;
        const char* value;
        const char* row;
    } updates[] = {{"Gueltig_bis", "1241", "1234567|123456789|Müßig|1241|0"},
                   {"Statusergaenzung", "M", "1234567|123456789|Müßig|1241|0"},
                   {"Nachname", "Müßig-Lang", "1234567|123456789|Müßig-Lang|1241|0"}};
    QMap<QString, QString> card;
    for (const auto& u : updates) {
        SCOPED_TRACE(u.field);
        card[QString::fromLatin1(u.field)] = QString::fromUtf8(u.value);
        Insert(Kvk(card));
        ScriptedDialogs dialogs;
        readCard();
        EXPECT_EQ(cds.State(), dsEdit);
        save();
        EXPECT_EQ(CardRows(QStringLiteral("KN00000001")), QStringList{QString::fromUtf8(u.row)});
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Statusergaenzung FROM tab_kundendaten_kvk")), QStringLiteral("M"));

    // A card of another insurer asks, and becomes the active row; the old one stays archived.
    // A place name longer than the column is stored cut to it.
    card[QStringLiteral("Ort")] = QStringLiteral("Dresden-Neustadt an der Elbe Nord");
    card[QStringLiteral("KrankenkassenNummer")] = QStringLiteral("7654321");
    card[QStringLiteral("KrankenkassenName")] = QStringLiteral("Andere BKK");
    Insert(Kvk(card));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Wollen Sie die KVK-Daten hinzufügen?");
        readCard();
    }
    EXPECT_EQ(fieldText(cds, "Kassenname"), QStringLiteral("Andere BKK"));
    save();
    EXPECT_EQ(CardRows(QStringLiteral("KN00000001")),
              (QStringList{QStringLiteral("1234567|123456789|Müßig-Lang|1241|1"),
                           QStringLiteral("7654321|123456789|Müßig-Lang|1241|0")}));
    EXPECT_EQ(value(QStringLiteral("SELECT Ortsname FROM tab_kundendaten_kvk WHERE istArchiv = 0")),
              QStringLiteral("Dresden-Neustadt an der"));
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(fieldText(cds, "KK_Nummer"), QStringLiteral("7654321"));
    EXPECT_EQ(record->ADOQuery_Kunde_KVKDaten->RecordCount(), 2)
        << "the prescriptions' lookups keep both rows";
    EXPECT_EQ(Locks(), QStringLiteral("0"));
}

// What the page refuses: no card, the program's own customer card, and a card row that a
// corrected prescription in billing still uses.
TEST_F(KVKRecordTest, ReadingIsRefusedWithoutACardForACustomerCardAndForARowInBilling)
{
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError,
                       "Kartenlesgerät nicht angeschlossen...\n\r...oder keine Karte im KVK-Kartenleser!");
        readCard();
    }
    Insert("type = customer\nnumber = KN00000009\n");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Die Karte ist eine Quorvel-Kundenkarte!");
        readCard();
    }
    AddCardRow(QStringLiteral("KV00000001"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 0);
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, KVK_ID, "
        "istFertig, korrigiert) VALUES ('RR00000001', 1, 'KN00000001', 1, 'KV00000001', 0, 1)"));
    record->Reload_KVKAfterEdit();
    Insert(Kvk());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, "werden für einen aktuellen Abrechnungsvorgang verwendet");
        readCard();
    }
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsBrowse);
    EXPECT_FALSE(record->DataChanged());
    // Finished or uncorrected prescriptions do not lock the row.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET istFertig = 1"));
    EXPECT_FALSE(record->isKVKReadOnly(QStringLiteral("KV00000001"), 1, false));
}

// A corrected prescription in billing takes up the card row at another workstation while the row
// is being edited here: the save asks again and refuses, the stored row stays as it was and the
// edit stays open.
TEST_F(KVKRecordTest, SavingACardRowTakenIntoBillingMeanwhileIsRefused)
{
    AddCardRow(QStringLiteral("KV00000001"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 0);
    record->Reload_KVKAfterEdit();
    Insert(Kvk({{QStringLiteral("VersichertenNummer"), QStringLiteral("A123456789")}}));
    readCard();
    TClientDataSet& cds = record->ClientDataSet_Kunde_KVKDaten;
    ASSERT_EQ(cds.State(), dsEdit);
    {
        TConnection other;
        other.Open(Params());
        other.ExecSQL(QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, KVK_ID, istFertig, "
            "korrigiert) VALUES ('RR00000001', 1, 'KN00000001', 1, 'KV00000001', 0, 1)"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning, "werden für einen aktuellen Abrechnungsvorgang verwendet");
        EXPECT_THROW(save(), EAbort);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(CardRows(QStringLiteral("KN00000001")),
              QStringList{QStringLiteral("1234567|A123456789|Mann|1239|0")});
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(fieldText(cds, "Familienname"), QStringLiteral("Müßig"));
    EXPECT_TRUE(record->DataChanged());
}

// "Kassendaten aus Stammdaten übernehmen" needs the active card: a customer whose rows are all
// archived has no insurer data.
TEST_F(KVKRecordTest, InsurerDataAreThoseOfTheActiveCard)
{
    const struct
    {
        const char* name;
        std::function<void()> rows;
        bool has;
    } cases[] = {
        {"no rows", [] {}, false},
        {"only archived rows",
         [] {
             AddCardRow(QStringLiteral("KV00000001"), QStringLiteral("KN00000001"), QStringLiteral("1234567"),
                        1);
         },
         false},
        {"an active row",
         [] {
             AddCardRow(QStringLiteral("KV00000002"), QStringLiteral("KN00000001"), QStringLiteral("1234567"),
                        0);
         },
         true},
        {"an active row without insurer number",
         [] {
             Conn().ExecSQL(
                 QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer = '' WHERE istArchiv = 0"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.rows();
        record->ADOQuery_Kunde_KVKDaten->Close();
        EXPECT_EQ(record->HasKVKDaten(), c.has);
    }
}

// "KVK-Daten übernehmen": name, street and birth date go into the master data, and the place
// is found by the card's code and name; without a match the user picks the place.
TEST_F(KVKRecordTest, TakingTheCardIntoTheMasterDataFindsThePlace)
{
    window->resize(1280, 960);
    window->show();
    AddCardRow(QStringLiteral("KV00000001"), QStringLiteral("KN00000001"), QStringLiteral("1234567"), 0);
    const struct
    {
        const char* plz;
        const char* ort;
        QVariant ortID;
        const char* shownPLZ;
        bool picks;
    } cases[] = {
        {"01067", "DRESDEN", 1, "01067", false},          {"01069", "Altst", 2, "01069", false},
        {"01067", "Neustadt", QVariant(), "01067", true}, {"99999", "Nirgendwo", QVariant(), "99999", false},
        {"", "Dresden", QVariant(), "", false},
    };
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plz) + " " + c.ort);
        Conn().ExecSQL(
            QStringLiteral("UPDATE tab_kundendaten_kvk SET PLZ = '%1', Ortsname = '%2', Vorname = 'Jörg', "
                           "Familienname = 'Müßig', Strasse = 'Hauptstraße 1', Geburtsdatum = '12031955'")
                .arg(QLatin1String(c.plz), QLatin1String(c.ort)));
        record->Reload_KVKAfterEdit();
        record->BitBtn_KVK_Daten_SetOnCustomerData->click();
        EXPECT_EQ(q.State(), dsEdit);
        EXPECT_TRUE(record->DataChanged());
        EXPECT_EQ(fieldText(q, "Name_1") + QLatin1Char('|') + fieldText(q, "Name_2") + QLatin1Char('|') +
                      fieldText(q, "Strasse"),
                  QStringLiteral("Jörg|Müßig|Hauptstraße 1"));
        EXPECT_EQ(q.FieldByName(QStringLiteral("Geburtsdatum")).AsDateTime(), EncodeDate(1955, 3, 12));
        EXPECT_EQ(q.FieldByName(QStringLiteral("Ort_ID")).Value(), c.ortID);
        EXPECT_EQ(record->Edit_PlZ->text(), QString::fromLatin1(c.shownPLZ));
        EXPECT_EQ(record->DBLookupComboBox_Ort->view()->isVisible(), c.picks);
        static_cast<QComboBox*>(record->DBLookupComboBox_Ort)->hidePopup();
        record->Action_Cancel_Kunde_MasterDetailDataExecute();
    }
}

// "Kundenkarte schreiben" writes the customer id with the empty PIN onto the card in the
// insurance-card terminal, and refuses while an insurance card is in it.
TEST_F(KVKRecordTest, CustomerCardIsWrittenAndReadsBack)
{
    const QString blank = sim.Image(QStringLiteral("blank.card"), "type = memory\n");
    sim.Insert(KvkTerminal, blank);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, "Kundenkarte wurde geschrieben.");
        record->Action_Write_Kundenkarte->trigger();
    }
    EXPECT_EQ(reader().Read(false), ctQUORVEL0);
    EXPECT_EQ(reader().QUORVEL_Data.PatientenNummer, QStringLiteral("KN00000001"));
    EXPECT_TRUE(sim.ReadImage(QStringLiteral("blank.card")).contains(QLatin1String("mf = ")));

    Insert(Kvk());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Im Kartenlesegerät befindet sich eine KV-Karte!");
        record->Action_Write_Kundenkarte->trigger();
    }
    EXPECT_FALSE(sim.ReadImage(QStringLiteral("card.card")).contains(QLatin1String("mf = ")));

    sim.Pull(KvkTerminal);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Fehler beim Schreiben der Kundenkarte!");
        record->Action_Write_Kundenkarte->trigger();
    }
}

// A new customer as the front desk enters one: the card read, taken into the master data and
// saved with the customer in one go; the record reopened shows the card; later a second card of
// another insurer, an eGK, becomes the active one.
TEST_F(KVKTest, NewCustomerIsEnteredFromTheCardAndKeepsItsCards)
{
    window->findChild<QAction*>(QStringLiteral("Action_New_Kunde"))->trigger();
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    ASSERT_NE(record, nullptr);
    // The dialog and the customer card wait for the first save.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "ist erst nach dem Speichern möglich!");
        record->BitBtn_DLG_KVK->click();
        dialogs.Answer(mrOk, mtError, "Sie müssen den neuen Kunden erst speichern");
        EXPECT_THROW(record->Action_Write_KundenkarteExecute(), EAbort);
    }
    Insert(Kvk({{QStringLiteral("Ort"), QStringLiteral("DRESDEN")}}));
    QTest::mouseClick(record->BitBtn_Read_KVK_Card, Qt::LeftButton);
    ASSERT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsInsert);
    record->BitBtn_KVK_Daten_SetOnCustomerData->click();
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(fieldText(q, "Name_2"), QStringLiteral("Müßig"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Ort_ID")).AsInteger(), 1);
    EXPECT_EQ(record->Edit_PlZ->text(), QStringLiteral("01067"));
    record->DBLookupComboBox_Anrede->SetKeyValue(1);

    // A failed first save writes neither the customer nor the card and keeps both entries.
    Conn().ExecSQL(QStringLiteral("ALTER TABLE tab_kundendaten_kvk DROP COLUMN WohnsitzlaenderCode"));
    EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EDatabaseError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("0"));
    EXPECT_EQ(Locks(), QStringLiteral("0"));
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsInsert);
    EXPECT_EQ(fieldText(record->ClientDataSet_Kunde_KVKDaten, "Familienname"), QStringLiteral("Müßig"));
    Conn().ExecSQL(QStringLiteral(
        "ALTER TABLE tab_kundendaten_kvk ADD COLUMN WohnsitzlaenderCode VARCHAR(3) NULL DEFAULT NULL "
        "AFTER Gueltigkeit"));

    record->ToolButton_Save->click();
    const QString id = value(QStringLiteral("SELECT Kunden_ID FROM tab_kunden"));
    ASSERT_TRUE(id.startsWith(QLatin1String("KN"))) << id.toStdString();
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Name_1, Name_2, Strasse, Ort_ID, Geburtsdatum) FROM "
                             "tab_kunden")),
        QStringLiteral("Jörg|Müßig|Hauptstraße 1|1|1955-03-12"));
    EXPECT_EQ(CardRows(id), QStringList{QStringLiteral("1234567|123456789|Müßig|1239|0")});
    EXPECT_EQ(Locks(), QStringLiteral("0"));
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(record->ClientDataSet_Kunde_KVKDaten.RecordCount(), 1);

    // Reopened, the record shows the stored card on its page.
    window->ActiveFrameManager()->CloseFrame(record);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    record = open(id);
    ASSERT_NE(record, nullptr);
    record->TabSet_KVK_Kontaktdaten->setCurrentIndex(0);
    EXPECT_EQ(record->findChild<TDBText*>(QStringLiteral("DBText_KVK_Kassenname"))->text(),
              QStringLiteral("Beispielkasse Sachsen"));
    EXPECT_EQ(record->findChild<TDBText*>(QStringLiteral("DBText_KVK_Calc_Geburtsdatum"))->text(),
              QStringLiteral("12.03.1955"));

    // The eGK of another insurer.
    const QString cards = SourceDir() + QStringLiteral("/tools/ctapisim/cards/");
    const auto copy = [&](const char* name, const std::function<QByteArray(QByteArray)>& change) {
        QFile f(cards + QString::fromLatin1(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        sim.Image(QString::fromLatin1(name), change(f.readAll()));
    };
    const auto same = [](QByteArray b) { return b; };
    copy("egk_pd.xml", same);
    copy("egk_gvd.xml", same);
    copy("egk_vd.xml", [](QByteArray b) { return b.replace("101234567", "107654321"); });
    Insert("type = egk\npd = egk_pd.xml\nvd = egk_vd.xml\ngvd = egk_gvd.xml\ncompression = gzip\n",
           QStringLiteral("egk.card"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Wollen Sie die KVK-Daten hinzufügen?");
        QTest::mouseClick(record->BitBtn_Read_KVK_Card, Qt::LeftButton);
    }
    record->ToolButton_Save->click();
    EXPECT_EQ(CardRows(id), (QStringList{QStringLiteral("1234567|123456789|Müßig|1239|1"),
                                         QStringLiteral("7654321|X110411675|Größer|1228|0")}));
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Strasse, Geburtsdatum, Versichertenstatus, "
                  "Statusergaenzung, IFNULL(VKNR, '-')) FROM tab_kundendaten_kvk WHERE istArchiv = 0")),
              QStringLiteral("Hauptstraße 12|12031955|1155|M|-"));
    EXPECT_EQ(record->findChild<TDBText*>(QStringLiteral("DBText_KVK_Kassenname"))->text(),
              QStringLiteral("Andere BKK"));
}

namespace {
constexpr int kCardWorkers = 4;
constexpr int kCardRounds = 3;
} // namespace

// Started by WorkstationsSavingCardsAtOnceLeaveOneActiveCard only, never in a normal run: one
// workstation storing a new card for the customer in every round.
TEST(KVKCardsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int user = ws.Number;
    TFRAME_Kundenstammdaten_OstraDevCtrl record;
    record.Load_Kundendaten(QStringLiteral("KN00000001"));
    record.Load_KVKDaten(QStringLiteral("KN00000001"));
    TClientDataSet& cds = record.ClientDataSet_Kunde_KVKDaten;
    int failures = 0;
    for (int round = 0; round < kCardRounds; ++round) {
        ws.WaitForStart();
        try {
            cds.Append();
            cds.FieldByName(QStringLiteral("KK_Nummer")).SetAsString(QStringLiteral("1234567"));
            cds.FieldByName(QStringLiteral("VersichertenNr"))
                .SetAsString(QStringLiteral("W%1R%2").arg(user).arg(round));
            cds.FieldByName(QStringLiteral("Familienname")).SetAsString(QStringLiteral("Mann"));
            record.Save_KVKDaten(&cds, true);
        } catch (const std::exception& e) {
            ++failures;
            cds.Cancel();
            std::fprintf(stderr, "workstation %d: %s\n", user, e.what());
        }
    }
    std::printf("KVKRESULT %d\n", failures);
}

// Workstations storing cards of one customer at the same moment: every card is stored, each
// under an id of its own, and exactly one of them is the customer's active card.
TEST_F(KVKTest, WorkstationsSavingCardsAtOnceLeaveOneActiveCard)
{
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    TWorkerProcesses workers(QStringLiteral("KVKCardsWorker.DISABLED_Run"), kCardWorkers, {}, kCardRounds);
    for (int round = 0; round < kCardRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i].Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(runs[i].Line(QStringLiteral("KVKRESULT")), QStringList{QStringLiteral("0")})
            << runs[i].Out.toStdString() << runs[i].Err.toStdString();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT KVK_ID) FROM tab_kundendaten_kvk")),
              QString::number(kCardWorkers * kCardRounds));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kundendaten_kvk WHERE istArchiv = 0")),
              QStringLiteral("1"));
    EXPECT_EQ(Locks(), QStringLiteral("0"));
}

// The card page shows a card as soon as it is read from the terminal, before anything is saved:
// the insured person's lines, the birth date in its German form included.
TEST_F(KVKTest, TheCardPageShowsTheCardJustRead)
{
    window->findChild<QAction*>(QStringLiteral("Action_New_Kunde"))->trigger();
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    ASSERT_NE(record, nullptr);
    record->TabSet_KVK_Kontaktdaten->setCurrentIndex(0);
    Insert(Kvk());
    QTest::mouseClick(record->BitBtn_Read_KVK_Card, Qt::LeftButton);
    ASSERT_EQ(record->ClientDataSet_Kunde_KVKDaten.State(), dsInsert);
    const auto shown = [&](const char* field) {
        const auto* text =
            record->findChild<TDBText*>(QStringLiteral("DBText_KVK_") + QString::fromLatin1(field));
        return text ? text->text() : QStringLiteral("<kein Feld>");
    };
    const std::pair<const char*, const char*> lines[] = {{"VersichertenNr", "123456789"},
                                                         {"Familienname", "Müßig"},
                                                         {"Vorname", "Jörg"},
                                                         {"Calc_Geburtsdatum", "12.03.1955"},
                                                         {"Gueltigkeit", "1239"}};
    for (const auto& [field, text] : lines)
        EXPECT_EQ(shown(field), QString::fromUtf8(text)) << field;
}
