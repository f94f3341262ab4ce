#include "components/ostradevtabscontrol.h"
#include "components/panels/ostradevchevronpanel.h"
#include "core/frames/frame_filtertabset.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "customers/overview/belegnummerdruck.h"
#include "customers/overview/checkinkunde.h"
#include "customers/overview/frame_leistungsuebersicht.h"
#include "customers/overview/overviewmodules.h"
#include "customers/record/vertraglaufzeit.h"
#include "platform/clientdataset.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <cmath>

namespace {

// Records the numbers handed to check-in.
class RecordingCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    // One entry for each call, in call order, so a comparison with the whole list also shows a
    // call too many.
    QStringList numbers;
    bool CheckKunde(const QString& number, TDateTime time) override
    {
        // A time of NaN means that the caller gave no time. It is kept as text in the entry
        // because NaN is unequal even to itself and could not be compared later.
        numbers << number + (std::isnan(time) ? QStringLiteral(" NaN") : QString());
        return true;
    }
};

// Each row that must stay out of the default list is there for one reason: RR00000008 has an
// inactive customer, RR00000009 belongs to location 2, and RR00000004 and VG00000006 are finished.
class LeistungenTest : public RecordTest
{
protected:
    // The base class goes first, because the inserts below need its connection.
    void SetUp() override
    {
        RecordTest::SetUp();
        const auto kunde = [](const char* id, int standort, const char* vorname, const char* nachname,
                              int aktiv) {
            addKunde(QString::fromLatin1(id), standort, QString::fromUtf8(vorname),
                     QString::fromUtf8(nachname));
            // addKunde is given no active state, so it is set by an UPDATE after the insert. Adam
            // is the inactive one: the name starts with A, so a missing check of IstAktiv would
            // show up under that letter.
            Conn().ExecSQL(QStringLiteral("UPDATE tab_kunden SET IstAktiv = %1 WHERE Kunden_ID = '%2'")
                               .arg(aktiv)
                               .arg(QString::fromLatin1(id)));
        };
        kunde("KN00000001", 1, "Anna", "Abel", 1);
        kunde("KN00000002", 1, "Bert", "Berger", 1);
        kunde("KN00000003", 1, "Ines", "Adam", 0);
        // Ast also starts with A but belongs to location 2, so the first tab of the frame must not
        // show this customer either.
        kunde("KN00000004", 2, "Axel", "Ast", 1);
        // One number for each kind of prescription: IK_lfd 1 goes with RezeptArtID 1 and IK_lfd 2
        // with RezeptArtID 2. The prescriptions below use the same pairs.
        exec("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, Beschreibung) VALUES "
             "(1, 1, 1, '123456789', 'Reha Praxis'), (2, 1, 2, '987654321', 'Funktion Praxis')");
        // The validity is stored as month and year in four digits. Taking the last month from the
        // current date keeps the card expired whenever the test runs; in June 2024 the value would
        // be 0524.
        exec("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, Gueltigkeit) VALUES "
             "('KV00000001', 1, 'KN00000001', DATE_FORMAT(LAST_DAY(CURDATE() - INTERVAL 1 MONTH), '%m%y'))");
        // RR00000001 is the only one with a card, an end date and a number of visits, so the
        // frame's details are tested on it. Its end lies 30 days ahead of the day of the run and
        // so never counts as past.
        exec("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, IK_lfd, KVK_ID, "
             "Ausstellungsdatum, GueltigAb, GueltigBis, Anzahl, istFertig) VALUES "
             "('RR00000001', 1, 'KN00000001', 1, 1, 'KV00000001', '2024-01-02', '2024-01-10', CURDATE() + "
             "INTERVAL 30 DAY, 20, 0), "
             "('RR00000002', 1, 'KN00000001', 1, 1, NULL, '2024-05-02', '2024-06-01', NULL, 0, 0), "
             "('FR00000003', 1, 'KN00000001', 2, 2, NULL, '2024-02-02', '2024-03-01', NULL, 0, 0), "
             "('RR00000004', 1, 'KN00000001', 1, 1, NULL, '2023-01-02', '2023-01-10', NULL, 0, 1), "
             "('RR00000008', 1, 'KN00000003', 1, 1, NULL, '2024-01-02', '2024-01-10', NULL, 0, 0), "
             "('RR00000009', 2, 'KN00000004', 1, 1, NULL, '2024-01-02', '2024-01-10', NULL, 0, 0)");
        exec("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID, Name_1, Name_2) VALUES "
             "('DL00000001', 'Fit', 'GmbH'), ('DL00000002', 'Aqua', 'AG')");
        exec("INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, Dienstleister_ID) VALUES "
             "('VM00000001', 'Fitness Flat', '2020-01-01', 'DL00000001'), "
             "('VM00000002', 'Aqua 10', '2020-01-01', 'DL00000002')");
        // istFertig has three values for contracts: 0 is running, 1 is finished and 2 is paused.
        // VG00000005 is paused and must be listed, VG00000006 is finished and appears on request
        // only.
        exec("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, Dienstleister_ID, "
             "GueltigAb, "
             "istFertig) VALUES "
             "('VG00000005', 1, 'KN00000001', 'VM00000001', 'DL00000001', '2024-02-01', 2), "
             "('VG00000006', 1, 'KN00000001', 'VM00000001', 'DL00000001', '2022-02-01', 1), "
             "('VG00000007', 1, 'KN00000002', 'VM00000002', 'DL00000002', '2024-04-01', 0)");
        // Sixteen visits for RR00000001, from BV00000001 on 2024-02-02 to BV00000016 on
        // 2024-02-17. With 20 visits prescribed this leaves 4, the number the frame has to show.
        for (int i = 1; i <= 16; ++i)
            exec(QStringLiteral(
                     "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                     "VALUES ('BV%1', 1, 'RR00000001', '2024-02-01' + INTERVAL %2 DAY, 2)")
                     .arg(i, 8, 10, QLatin1Char('0'))
                     .arg(i)
                     .toUtf8()
                     .constData());
    }
    // The hooks set by a test hold references to its local variables, which are gone by now. They
    // are emptied before the base class cleans up, so that no later call can reach them.
    void TearDown() override
    {
        SetVertragLaufzeitHook({});
        SetBelegnummerDruckHook({});
        RecordTest::TearDown();
    }
    // The text is read as UTF-8, so umlauts in the literals reach the database intact. Being
    // static, it can be called from a hook without capturing the test object.
    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }
    // Runs the query by itself, without a frame, and returns the keys. The ORDER BY is appended
    // with no blank in front, so the text from LeistungsuebersichtSQL must end where a keyword can
    // follow directly. Sorting by key makes the result independent of the order in which the list
    // shows its rows.
    static QStringList keys(const TLeistungsuebersichtParams& params)
    {
        TADOQuery q(&Conn());
        q.SetCommandText(LeistungsuebersichtSQL(params) + QStringLiteral("ORDER BY Rezept_ID"));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        return out;
    }
    // Returns the keys in the order of the data set, which is what the frame tests compare. It
    // moves the cursor and leaves it on the first row, so a Locate has to come after this call.
    static QStringList rows(TDataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        ds.First();
        return out;
    }
};

} // namespace

// The services of the active customers of the location, by kind, provider and model, letter and
// search text; finished ones on request only, paused contracts always.
TEST_F(LeistungenTest, ServicesPerKindProviderModelAndSearch)
{
    // Each case changes default parameters and names the keys expected, joined by commas in
    // ascending order. An empty string means that no row may be found.
    const struct
    {
        const char* name;
        std::function<void(TLeistungsuebersichtParams&)> change;
        const char* expected;
    } cases[] = {
        {"all services", [](TLeistungsuebersichtParams&) {},
         "FR00000003,RR00000001,RR00000002,VG00000005,VG00000007"},
        {"Rehasport only", [](TLeistungsuebersichtParams& p) { p.LAID = QStringLiteral("1"); },
         "RR00000001,RR00000002"},
        {"Funktionstraining only", [](TLeistungsuebersichtParams& p) { p.LAID = QStringLiteral("2"); },
         "FR00000003"},
        {"physiotherapy selects none", [](TLeistungsuebersichtParams& p) { p.LAID = QStringLiteral("3"); },
         ""},
        {"occupational therapy selects none",
         [](TLeistungsuebersichtParams& p) { p.LAID = QStringLiteral("5"); }, ""},
        {"contracts only", [](TLeistungsuebersichtParams& p) { p.LAID = QStringLiteral("6"); },
         "VG00000005,VG00000007"},
        {"one provider",
         [](TLeistungsuebersichtParams& p) {
             // Kind 6 stands for contracts. Of the two contracts listed by default only VG00000007
             // is with DL00000002.
             p.LAID = QStringLiteral("6");
             p.DLID = QStringLiteral("DL00000002");
         },
         "VG00000007"},
        {"a model of another provider",
         [](TLeistungsuebersichtParams& p) {
             // VM00000001 belongs to DL00000001. Provider and model must both match, so the
             // contradictory pair gives no rows, although VG00000005 has the model and VG00000007
             // the provider.
             p.LAID = QStringLiteral("6");
             p.DLID = QStringLiteral("DL00000002");
             p.VMID = QStringLiteral("VM00000001");
         },
         ""},
        {"finished ones too", [](TLeistungsuebersichtParams& p) { p.AlleLeistungen = true; },
         "FR00000003,RR00000001,RR00000002,RR00000004,VG00000005,VG00000006,VG00000007"},
        {"letter B", [](TLeistungsuebersichtParams& p) { p.Buchstabe = QStringLiteral("B"); }, "VG00000007"},
        {"postal code", [](TLeistungsuebersichtParams& p) { p.Suchtext = QStringLiteral("0106"); },
         "FR00000003,RR00000001,RR00000002,VG00000005,VG00000007"},
        {"customer number", [](TLeistungsuebersichtParams& p) { p.Suchtext = QStringLiteral("KN00000002"); },
         "VG00000007"},
        {"first name", [](TLeistungsuebersichtParams& p) { p.Suchtext = QStringLiteral("ann"); },
         "FR00000003,RR00000001,RR00000002,VG00000005"},
        {"a quote in the text",
         [](TLeistungsuebersichtParams& p) { p.Suchtext = QStringLiteral("Abel\" OR \"1"); }, ""},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases share the same EXPECT line.
        SCOPED_TRACE(c.name);
        // Built anew for every case, so that no filter is carried over into the next one.
        TLeistungsuebersichtParams params;
        c.change(params);
        EXPECT_EQ(keys(params).join(QLatin1Char(',')), QString::fromLatin1(c.expected));
    }
}

// The details' texts and colours from the row and its details.
TEST_F(LeistungenTest, DetailsTextsAndColours)
{
    // A fixed day instead of the current date, so the limits between valid and expired can be
    // checked with constant values.
    const TDateTime heute = EncodeDate(2024, 6, 15);
    // Builds one list row and one details row in memory and returns the texts for them. Kind 0 is
    // a contract in the row, unlike the filter, where 0 selects all kinds and 6 the contracts.
    // Both tables end with the lambda, so the result must not refer to them.
    const auto details = [&](int kind, int fertig, const QVariant& bis, const char* anzahl, const char* schon,
                             const QVariant& karte) {
        TMemTable liste;
        liste.FieldDefs().Add(QStringLiteral("Leistungsart_ID"), ftInteger);
        liste.FieldDefs().Add(QStringLiteral("Leistungsart"), ftString, 32);
        liste.FieldDefs().Add(QStringLiteral("Dienstleister"), ftString, 32);
        liste.FieldDefs().Add(QStringLiteral("GueltigAb"), ftDate);
        liste.FieldDefs().Add(QStringLiteral("istFertig"), ftInteger);
        liste.CreateDataSet();
        liste.AppendRecord({kind,
                            kind ? QStringLiteral("Rehabilitationssport") : QStringLiteral("Fitness Flat"),
                            QStringLiteral("Fit GmbH"), QDate(2024, 1, 10), fertig});
        TMemTable d;
        d.FieldDefs().Add(QStringLiteral("VerordnungGueltigBis"), ftDate);
        d.FieldDefs().Add(QStringLiteral("LetzterBesuch"), ftDate);
        d.FieldDefs().Add(QStringLiteral("AnzahlBesuche"), ftString, 10);
        d.FieldDefs().Add(QStringLiteral("SchonBesucht"), ftString, 10);
        d.FieldDefs().Add(QStringLiteral("KVK_GueltigBis"), ftString, 4);
        d.CreateDataSet();
        d.AppendRecord(
            {bis, QDate(2024, 6, 3), QString::fromLatin1(anzahl), QString::fromLatin1(schon), karte});
        return LeistungsDetails(liste, d, heute);
    };
    // 20 prescribed less 16 used leaves 4, which is shown in red. The card's 0524 becomes
    // 31.05.2024, the last day of that month, and lies before the 15th of June.
    auto t = details(1, 0, QDate(2024, 6, 30), "20", "16", QStringLiteral("0524"));
    EXPECT_EQ(t[0].Text, QStringLiteral("Verordnung für Rehabilitationssport"));
    EXPECT_EQ(t[1].Text, QStringLiteral("von  10.01.2024  bis  30.06.2024"));
    EXPECT_EQ(t[1].Color, clWindowText);
    EXPECT_EQ(t[2].Text, QStringLiteral("03.06.2024"));
    EXPECT_EQ(t[3].Label, QStringLiteral("Verbleibende Besuche:"));
    EXPECT_EQ(t[3].Text, QStringLiteral("4 von 20"));
    // Colour values have red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(t[3].Color, TColor(255));
    EXPECT_EQ(t[4].Text, QStringLiteral("31.05.2024")); // ended last month: red
    EXPECT_EQ(t[4].Color, TColor(255));
    // The opposite of the first call: the prescription ended on 1 June and is red, while 20 less
    // 14 leaves 6 visits in the normal colour. The limit for red therefore lies above 4 and below
    // 6.
    t = details(1, 0, QDate(2024, 6, 1), "20", "14", QStringLiteral("0624"));
    EXPECT_EQ(t[1].Color, TColor(255)); // ended before today
    EXPECT_EQ(t[3].Text, QStringLiteral("6 von 20"));
    EXPECT_EQ(t[3].Color, clWindowText);
    EXPECT_EQ(t[4].Text, QStringLiteral("30.06.2024")); // this month: still valid
    EXPECT_EQ(t[4].Color, clWindowText);
    // Without an end date the text changes from "von ... bis" to "seit". A prescribed number of 0
    // leaves out the line on remaining visits, and a null card gives a text of its own.
    t = details(1, 1, QVariant(), "0", "0", QVariant());
    EXPECT_EQ(t[1].Text, QStringLiteral("seit  10.01.2024  (beendet)"));
    EXPECT_EQ(t[1].Color, TColor(128));
    EXPECT_TRUE(t[3].Label.isEmpty());
    EXPECT_EQ(t[4].Text, QStringLiteral("(keine KVK-Daten)"));
    // A contract with state 2 is paused, not ended, and has its own text and colour. The card line
    // has no label here, since kind 0 is no prescription.
    t = details(0, 2, QVariant(), "0", "0", QVariant());
    EXPECT_EQ(t[0].Text, QStringLiteral("Vertrag \"Fitness Flat\" von Fit GmbH"));
    EXPECT_EQ(t[1].Text, QStringLiteral("seit  10.01.2024  (pausiert)"));
    EXPECT_EQ(t[1].Color, TColor(0x808000));
    EXPECT_TRUE(t[4].Label.isEmpty());
}

// The frame as the main window opens it: letter "A" first, a customer's services together with
// name and address once, the kind and provider boxes, the details of a row from the database,
// and the actions of a row.
TEST_F(LeistungenTest, FrameGroupsCustomersAndActsOnARow)
{
    // The modules are registered before the navigation is updated, and only then is the action
    // looked up and expected to be enabled.
    RegisterCustomerOverviewModules();
    // The size is set explicitly because pixels of single cells are read below, and those cells
    // have to lie inside the viewport.
    window->resize(1280, 960);
    window->show();
    window->UpdateNavigationActions();
    QAction* open = window->WindowAction(QStringLiteral("Action_Show_FRAME_Leistungsuebersicht"));
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    QCoreApplication::processEvents();
    auto* frame =
        dynamic_cast<TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl*>(window->ActiveFrameManager()->FindComponent(
            QStringLiteral("FRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl")));
    ASSERT_NE(frame, nullptr);
    TClientDataSet& list = frame->ClientDataSet_Leistungsuebersicht;
    ASSERT_NE(frame->Frame_FilterTabSet, nullptr);
    EXPECT_EQ(frame->Frame_FilterTabSet->SelectedCaption(), QStringLiteral("A"));
    // Newest first within one provider and kind.
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("RR00000002"), QStringLiteral("RR00000001"),
                                       QStringLiteral("FR00000003"), QStringLiteral("VG00000005")}));
    // One entry for four rows, since all of them belong to the same customer.
    EXPECT_EQ(frame->FRowGroups, QStringList({QStringLiteral("KN00000001")}));
    // The arguments are row and column. Column 1 starts a group only in row 0, while column 2
    // starts a new one in row 2, where the list changes from RR00000001 to FR00000003.
    EXPECT_TRUE(frame->IsFirstOfGroup(0, 1));
    EXPECT_FALSE(frame->IsFirstOfGroup(1, 1));
    EXPECT_FALSE(frame->IsFirstOfGroup(1, 2));
    EXPECT_TRUE(frame->IsFirstOfGroup(2, 2));

    // Painted: the name in the first row of the customer only.
    TOstraDevDbGrid* grid = frame->OstraDevDbGrid_Masterdata;
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    grid->viewport()->render(&image);
    // Counts the pixels of a cell that differ from its lower right corner, which is taken as
    // background. The rectangle is made smaller first so that grid lines are not counted; a cell
    // without text then gives 0.
    const auto ink = [&](int column, int row) {
        const QRect r =
            grid->CellRect(grid->GridColOfColumn(column), grid->FixedRows() + row).adjusted(1, 1, -2, -2);
        const QRgb background = image.pixel(r.right(), r.bottom());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != background ? 1 : 0;
        return n;
    };
    EXPECT_GT(ink(1, 0), 0);
    EXPECT_EQ(ink(1, 1), 0);
    EXPECT_EQ(ink(1, 3), 0);
    EXPECT_GT(ink(6, 1), 0); // every service is shown

    // " Alle " with contracts: the provider box offers the providers, a provider its models.
    frame->Frame_FilterTabSet->FilterTabSet->SetTabIndex(26);
    EXPECT_FALSE(frame->DBLookupComboBox_Dienstleister->isEnabled());
    frame->DBLookupComboBox_Leistungsart->SetKeyValue(QStringLiteral("6"));
    EXPECT_TRUE(frame->DBLookupComboBox_Dienstleister->isEnabled());
    EXPECT_FALSE(frame->DBLookupComboBox_Vertragsmodelle->isEnabled());
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("VG00000005"), QStringLiteral("VG00000007")}));
    frame->DBLookupComboBox_Dienstleister->SetKeyValue(QStringLiteral("DL00000002"));
    EXPECT_TRUE(frame->DBLookupComboBox_Vertragsmodelle->isEnabled());
    // The fixture has one model for this provider; the second row is the entry for all models.
    EXPECT_EQ(frame->ADOQuery_Vertragsmodelle.RecordCount(), 2);
    EXPECT_EQ(rows(list), QStringList({QStringLiteral("VG00000007")}));
    // Back to all kinds: the provider list has only "all" again, and the choice falls back.
    frame->DBLookupComboBox_Leistungsart->SetKeyValue(QStringLiteral("0"));
    // The earlier choice DL00000002 is no longer in the list, so the box must not keep it.
    // Otherwise it would go on filtering, and the next line would not find all five services.
    EXPECT_EQ(frame->LookupValue("DLID"), QStringLiteral("DLNULLITEM"));
    EXPECT_EQ(list.RecordCount(), 5);

    // A search text switches to " Alle ".
    frame->Frame_FilterTabSet->FilterTabSet->SetTabIndex(1);
    frame->Edit_Suchen->setText(QStringLiteral("Abel"));
    QTest::keyClick(frame->Edit_Suchen, Qt::Key_Return);
    EXPECT_EQ(frame->Frame_FilterTabSet->SelectedCaption(), QStringLiteral(" Alle "));
    EXPECT_EQ(list.RecordCount(), 4);

    // The details of the current row, read when the panel unfolds.
    ASSERT_TRUE(list.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000001")));
    ASSERT_TRUE(frame->OstraDevChevronPanel_Kundendetails->isVisible());
    frame->OstraDevChevronPanel_Kundendetails->Expand();
    QCoreApplication::processEvents();
    ASSERT_TRUE(frame->ADOQuery_Kundendetails.Active());
    // The same 4 of 20 as in the test of the texts, but this time counted from the visits in the
    // database.
    EXPECT_EQ(frame->DBText_LDT[3]->text(), QStringLiteral("4 von 20"));
    EXPECT_EQ(frame->DBText_LDT[3]->palette().color(QPalette::WindowText), ToQColor(TColor(255)));
    EXPECT_EQ(frame->DBText_LDT[4]->palette().color(QPalette::WindowText), ToQColor(TColor(255)));
    EXPECT_TRUE(
        frame->DBMemo_KundenKontakte->toPlainText().startsWith(QStringLiteral("Hauptstr. 1\n01067 Dresden")));
    EXPECT_EQ(frame->OstraDevChevronPanel_Kundendetails->Caption(),
              QStringLiteral("Abel, Anna -  Rehabilitationssport vom 10.01.2024 "));

    // Receipt number and check-in wait for their modules; the contract's runtime goes through
    // the contracts' dialog and reloads the list when something changed.
    emit frame->PopupMenu_Leistungsuebersicht->aboutToShow();
    EXPECT_EQ(frame->LeistungAnzeigen1->text(), QStringLiteral("Verordnung öffnen"));
    EXPECT_TRUE(frame->Action_Belegnummerdruck->isEnabled());
    EXPECT_FALSE(frame->Action_ActivateVertrag->isEnabled());
    {
        // No hook is set yet, so the action answers with a message. VerifyAllUsed fails if that
        // message did not appear.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "\"Belegnummer drucken\" ist noch nicht verfügbar!");
        frame->Action_Belegnummerdruck->trigger();
        dialogs.VerifyAllUsed();
    }
    {
        auto* checkIn = new RecordingCheckIn(window.get());
        // The window's own object is kept and put back before the recording one is deleted, so the
        // window never points to a deleted object.
        TCheckInOutBase* previous = std::exchange(window->CheckInOut, checkIn);
        frame->Action_CheckInKN->trigger();
        window->CheckInOut = previous;
        EXPECT_EQ(checkIn->numbers, QStringList({QStringLiteral("KN00000001 NaN")}));
        delete checkIn;
    }
    QStringList receipts;
    // From here on the action calls the hook instead of showing the message, which is why the
    // message had to be tested first.
    SetBelegnummerDruckHook([&](QWidget* owner, const QString& id, int standort) {
        EXPECT_EQ(owner, frame);
        receipts << id + QLatin1Char('/') + QString::number(standort);
    });
    frame->Action_Belegnummerdruck->trigger();
    EXPECT_EQ(receipts, QStringList({QStringLiteral("RR00000001/1")}));

    ASSERT_TRUE(list.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("VG00000005")));
    emit frame->PopupMenu_Leistungsuebersicht->aboutToShow();
    EXPECT_EQ(frame->LeistungAnzeigen1->text(), QStringLiteral("Vertrag öffnen"));
    EXPECT_FALSE(frame->Action_Belegnummerdruck->isEnabled());
    EXPECT_TRUE(frame->Action_ActivateVertrag->isEnabled());
    QStringList runtimes;
    // Plays the part of the dialog: it ends the contract in the database and returns true to
    // report a change. Only a reload can then bring the list from 4 rows to 3.
    SetVertragLaufzeitHook([&](const QString& id, int standort, const QString& caption) {
        runtimes << id + QLatin1Char('/') + QString::number(standort) + QLatin1Char('/') + caption;
        exec("UPDATE tab_vertraege SET istFertig = 1 WHERE Rezept_ID = 'VG00000005'");
        return true;
    });
    frame->Action_ActivateVertrag->trigger();
    EXPECT_EQ(runtimes, QStringList({QStringLiteral("VG00000005/1/Vertragslaufzeit bearbeiten")}));
    EXPECT_EQ(list.RecordCount(), 3); // reloaded: the ended contract is hidden

    // A finished service is not opened; a running one opens its customer's record.
    frame->CheckBox_AlleLeistungen->click();
    ASSERT_TRUE(list.Locate(QStringLiteral("Rezept_ID"), QStringLiteral("RR00000004")));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Diese Leistung ist abgeschlossen und kann nicht mehr geöffnet werden!");
        frame->Action_LoadKundeLeistung->trigger();
        dialogs.VerifyAllUsed();
    }
    // No other row is located in between. The search for Abel still applies, so every listed row
    // belongs to KN00000001, the number in the name of the frame expected next.
    QTest::keyClick(grid, Qt::Key_Return);
    // The local variable frame hides the fixture's method of the same name, hence this->.
    EXPECT_NE(this->frame(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")), nullptr);
    // Takes the frame's class out of the registry again; the other test that opens the frame
    // registers the modules itself.
    UnRegisterClass(QStringLiteral("TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl"));
}

// Check-in by number, shared by the customer lists: only a 10-character number is passed on.
TEST_F(LeistungenTest, CheckInByNumberRefusesAMalformedNumber)
{
    auto* checkIn = new RecordingCheckIn(window.get());
    TCheckInOutBase* previous = std::exchange(window->CheckInOut, checkIn);
    ScriptedDialogs dialogs;
    // One answer for one refusal: the number with 6 characters brings up the error, the one with
    // 10 goes through without a dialog.
    dialogs.Answer(mrOk, mtError, "interner Fehler: ungültige Kundennummer");
    CheckInKundennummer(QStringLiteral("KN0001"));
    CheckInKundennummer(QStringLiteral("KN00000001"));
    // Put back before the checks, so the window has its own object again whatever their result.
    window->CheckInOut = previous;
    dialogs.VerifyAllUsed();
    EXPECT_EQ(checkIn->numbers, QStringList({QStringLiteral("KN00000001 NaN")}));
    delete checkIn;
}

// At the main window's first size the list fits its frame, empty or with a double surname, a
// street of 40 characters and a long provider, and the letter strip shows every letter beside
// its box without a scroll button.
TEST_F(LeistungenTest, TheListAndItsLettersFitTheFrameAtTheFirstWindowSize)
{
    // The long values are written before the frame is opened, so that its first load already
    // contains them.
    exec("UPDATE tab_kunden SET Name_1 = 'Anna-Katharina', Name_2 = 'Abel-Lüdenscheidt', "
         "Strasse = 'Bürgermeister-Hermann-Schmidt-Straße 12a' WHERE Kunden_ID = 'KN00000001'");
    exec("UPDATE tab_vertrag_dienstleister SET Name_1 = 'Gesundheitszentrum', Name_2 = 'Elbtal Fitness "
         "und Reha GmbH' WHERE Dienstleister_ID = 'DL00000001'");
    RegisterCustomerOverviewModules();
    // The window is not resized here, unlike in the test above, because its first size is the one
    // to be checked.
    window->show();
    window->UpdateNavigationActions();
    window->WindowAction(QStringLiteral("Action_Show_FRAME_Leistungsuebersicht"))->trigger();
    QCoreApplication::processEvents();
    auto* frame =
        dynamic_cast<TFRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl*>(window->ActiveFrameManager()->FindComponent(
            QStringLiteral("FRAME_LEISTUNGSUEBERSICHT_OstraDevCtrl")));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Frame_FilterTabSet->SelectedCaption(), QStringLiteral("A"));
    ASSERT_FALSE(rows(frame->ClientDataSet_Leistungsuebersicht).isEmpty());
    TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Masterdata;
    // Each fault comes back as a text, and the message joins them, so a failure names everything
    // that does not fit.
    QStringList faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    TOstraDevTabsControl* letters = frame->Frame_FilterTabSet->FilterTabSet;
    const TOstraDevTabItem* last = letters->TabItem(letters->TabCount() - 1);
    // right() is the last pixel inside the tab, so 1 is added to get its outer edge, and 8 pixels
    // must remain free behind it. A tab at x 600 with a width of 50 needs a strip of at least 658.
    EXPECT_LE(last->geometry().right() + 1 + 8, letters->width());
    EXPECT_TRUE(letters->ScrollButtonRight()->isHidden());
    EXPECT_LE(frame->CheckBox_AlleLeistungen->geometry().right(), letters->TabItem(0)->x());

    // A letter without customers: the titles alone fit too.
    QTest::mouseClick(letters->TabItem(int(letters->TabItems().indexOf(QStringLiteral("Q")))),
                      Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(rows(frame->ClientDataSet_Leistungsuebersicht).isEmpty());
    faults = ListFitFaults(grid);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
