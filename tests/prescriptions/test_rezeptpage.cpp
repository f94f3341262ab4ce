// The base of the prescription pages inside a customer record: loading, the save protocol, the
// finished and corrected states, the provider IK and the kind colours.
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "rezeptfixture.h"

#include <QImage>
#include <QLabel>

// Only the customer record may own a prescription page.
TEST_F(RezeptPageTest, PageRefusesAnyOwnerButTheCustomerRecord)
{
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Owner von TFRAME_Rezept muss TFRAME_Kundenstammdaten sein!");
    QWidget other;
    EXPECT_THROW(TestRezeptPage(&other, 1), EAbort);
    EXPECT_TRUE(other.findChildren<QWidget*>().isEmpty());
}

TEST_F(RezeptPageTest, LoadShowsThePrescriptionWithItsDoctorAndBilledPeriod)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("BSNR = '999999999'"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                                  "('RR00000001', 1, '2025-02-20', 'TA'), ('RR00000001', 1, '2025-03-05', "
                                  "'bereitTA')"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    EXPECT_EQ(q.FieldByName(QStringLiteral("VertragsarztNr")).AsString(), QStringLiteral("111111100"));
    // Only billed stages end the billed period.
    EXPECT_EQ(q.FieldByName(QStringLiteral("AR_Bis")).AsDateTime(), EncodeDate(2025, 2, 20));
    EXPECT_EQ(p->GetRezept_ID(), QStringLiteral("RR00000001"));
    EXPECT_EQ(p->GetRezeptStandort_ID(), 1);
    // The doctor list holds the prescription's doctor with the pseudo site it names.
    EXPECT_EQ(p->ADOQuery_Aerzte->RecordCount(), 1);
    EXPECT_EQ(p->ADOQuery_Aerzte->FieldByName(QStringLiteral("BSNR")).AsString(),
              QStringLiteral("999999999"));
    EXPECT_EQ(p->DBLookupComboBox_Aerzte->currentText(), QStringLiteral("Dr. Albers"));
    // The practice sites of a doctor always offer the pseudo site.
    p->Load_Betriebsstaetten(QStringLiteral("MD00000001"));
    EXPECT_EQ(p->ADOQuery_BS_Aerzte->RecordCount(), 2);
    p->Load_Betriebsstaetten(QString());
    EXPECT_EQ(p->ADOQuery_BS_Aerzte->RecordCount(), 1);

    // Another customer's or location's prescription is not found, and the page stays usable.
    EXPECT_FALSE(
        p->Load_Rezept(QStringLiteral("KN00000002"), QStringLiteral("1"), 1, QStringLiteral("RR00000001")));
    EXPECT_TRUE(p->isEnabled());
    EXPECT_EQ(p->GetRezept_ID(), QStringLiteral("XXNoIDNoID"));
    EXPECT_EQ(p->GetRezeptStandort_ID(), -1);
    EXPECT_TRUE(p->Save_Rezept());
}

// A save sends an UPDATE of the changed columns only, and none when nothing really changed; the
// page is loaded again, its lock released and a Funktionstraining count refreshed.
TEST_F(RezeptPageTest, SaveWritesOnlyChangedColumns)
{
    addRezept(QStringLiteral("FR00000001"),
              QStringLiteral("GKZ = 'A1', GueltigAb = '2025-02-01', GueltigBis = "
                             "'2025-03-26', DurchfuehrungProWoche = 2, "
                             "EinheitenUndLaufzeit = 1, Anzahl = 0"));
    ASSERT_TRUE(OstraHelper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_rezepte"),
                                                             QStringLiteral("FR00000001"), 1, false));
    TestRezeptPage* p = openPage(QStringLiteral("FR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();

    q.Edit();
    EXPECT_TRUE(record->FDataChangedValue());
    q.FieldByName(QStringLiteral("GKZ")).SetAsString(QStringLiteral("A1"));
    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_TRUE(pageStatements.isEmpty()) << pageStatements.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(p->Written, (QStringList{QStringLiteral("Subdata")}));

    q.Edit();
    q.FieldByName(QStringLiteral("GKZ")).SetAsString(QStringLiteral("B2"));
    q.FieldByName(QStringLiteral("Diagnose1")).SetAsString(QStringLiteral("Gonarthrose"));
    EXPECT_TRUE(p->Save_Rezept());
    ASSERT_EQ(pageStatements.size(), 1);
    const QString& update = pageStatements.first();
    EXPECT_TRUE(update.startsWith(QStringLiteral("UPDATE tab_rezepte SET"))) << update.toStdString();
    EXPECT_TRUE(update.contains(QStringLiteral("GKZ =")) && update.contains(QStringLiteral("Diagnose1 =")));
    EXPECT_FALSE(update.contains(QStringLiteral("Anzahl")) ||
                 update.contains(QStringLiteral("VertragsarztNr")) ||
                 update.contains(QStringLiteral("AR_Bis")));
    EXPECT_TRUE(update.contains(QStringLiteral("AND StandortID = '1'")) &&
                update.contains(QStringLiteral("AND Rezept_ID = 'FR00000001'")));
    EXPECT_EQ(rezeptValue(QStringLiteral("FR00000001"), "GKZ"), QStringLiteral("B2"));
    // Reloaded, the lock gone, and the units until 26.03. counted (two weeks of two, plus two).
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Diagnose1")).AsString(), QStringLiteral("Gonarthrose"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    EXPECT_EQ(rezeptValue(QStringLiteral("FR00000001"), "Anzahl"), QStringLiteral("6"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Anzahl")).AsInteger(), 6);
}

namespace {

// Opens a box's list as the user does (Alt+Down) and closes it again.
void dropDown(QComboBox* box)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    box->hidePopup();
}

} // namespace

// Another doctor chosen in the list brings his number and clears the practice site of the doctor
// before; the site list then offers the new doctor's sites.
TEST_F(RezeptPageTest, ChoosingAnotherDoctorClearsThePracticeSite)
{
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    p->TabSet_Rezept_Default->setCurrentIndex(2);
    dropDown(p->DBLookupComboBox_Aerzte);
    EXPECT_EQ(p->ADOQuery_Aerzte->RecordCount(), 2);
    p->DBLookupComboBox_Aerzte->SetKeyValue(QStringLiteral("MD00000002"));
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(q.FieldByName(QStringLiteral("VertragsarztNr")).AsString(), QStringLiteral("222222200"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("BSNR")).IsNull());

    dropDown(p->DBLookupComboBox_BSNR);
    QStringList sites;
    for (int i = 0; i < p->DBLookupComboBox_BSNR->count(); ++i)
        sites << p->DBLookupComboBox_BSNR->itemText(i);
    sites.sort();
    EXPECT_EQ(sites, (QStringList{QStringLiteral("022222200"), QStringLiteral("999999999")}));
    p->DBLookupComboBox_BSNR->SetKeyValue(QStringLiteral("022222200"));

    EXPECT_TRUE(p->Save_Rezept());
    ASSERT_EQ(pageStatements.size(), 1);
    EXPECT_FALSE(pageStatements.first().contains(QStringLiteral("VertragsarztNr")));
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "CONCAT(Arzt_ID, ' ', BSNR)"),
              QStringLiteral("MD00000002 022222200"));
    EXPECT_EQ(p->DBLookupComboBox_Aerzte->currentText(), QStringLiteral("Dr. Brandt"));
}

// Another workstation has finished the prescription: the save is refused before anything of
// the page is written, visits included, and the page's pending changes are dropped.
TEST_F(RezeptPageTest, SaveOfAPrescriptionFinishedElsewhereWritesNothing)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("GKZ = 'A1'"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET istFertig = 1, FertigDatum = '2025-03-12' WHERE "
                                  "Rezept_ID = 'RR00000001'"));
    const QString refusal =
        QStringLiteral("Die Verordnung kann nicht mehr verändert werden\r\nda es mit dem Status "
                       "\"istFertig\" gekennzeichnet ist!");

    // Nothing pending: nothing to refuse.
    EXPECT_TRUE(p->Save_Rezept());
    p->Written.clear();

    // A visit entered on the page, the record itself unchanged.
    p->VisitsPending = true;
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, refusal);
        EXPECT_FALSE(p->Save_Rezept());
    }
    EXPECT_TRUE(p->Written.isEmpty()) << p->Written.join(QLatin1Char(',')).toStdString();

    // The record edited.
    q.Edit();
    q.FieldByName(QStringLiteral("GKZ")).SetAsString(QStringLiteral("B2"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, refusal);
        EXPECT_FALSE(p->Save_Rezept());
    }
    EXPECT_TRUE(p->Written.isEmpty());
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_TRUE(pageStatements.isEmpty());
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "GKZ"), QStringLiteral("A1"));
}

TEST_F(RezeptPageTest, RequiredFieldsAndTheKindsCheckKeepTheRecordInEdit)
{
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    // An empty list passes.
    q.Edit();
    q.FieldByName(QStringLiteral("GKZ")).SetAsString(QStringLiteral("  "));
    EXPECT_TRUE(p->Check_RequiredFields());

    TField& gkz = q.FieldByName(QStringLiteral("GKZ"));
    gkz.SetDisplayLabel(QStringLiteral("Genehmigungskennzeichen"));
    p->Rezept_RequiredFields->Add(&gkz, p->DBEdit2);
    // Blanks count as filled.
    EXPECT_TRUE(p->Check_RequiredFields());
    gkz.SetAsString(QString());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError,
                       "Ergänzen Sie die nachfolgenden Angaben:\r\n\r\nGenehmigungskennzeichen");
        EXPECT_FALSE(p->Save_Rezept());
    }
    EXPECT_EQ(q.State(), dsEdit);

    p->Rezept_RequiredFields->Clear();
    p->Complete = false;
    EXPECT_FALSE(p->Save_Rezept());
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_TRUE(pageStatements.isEmpty());
}

// A corrected prescription keeps every field but its corrected flag, and only a user with the
// billing-management right may change that flag.
TEST_F(RezeptPageTest, CorrectedPrescriptionLeavesOnlyTheFlagToTheBillingRight)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("korrigiert = 1"));
    setAbrechnungsrecht(false);
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    EXPECT_TRUE(q.FieldByName(QStringLiteral("GKZ")).ReadOnly);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("IK_lfd")).ReadOnly);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("korrigiert")).ReadOnly);
    QWidget* verwaltung = p->OstraDevPCPanel_Rezept_Verwaltung;
    EXPECT_FALSE(p->DBLookupComboBox_Aerzte->isEnabledTo(verwaltung));
    EXPECT_FALSE(p->OstraDevDbDateTimePicker_Ausstellungsdatum->isEnabledTo(verwaltung));
    EXPECT_EQ(p->DBLookupComboBox_Aerzte->palette().color(QPalette::Text), ToQColor(clInactiveCaption));
    p->TabSet_Rezept_Default->setCurrentIndex(2);
    ASSERT_TRUE(p->DBCheckBoxKorrigiert->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Für diese Aktion benötigen Sie Sonderrechte!");
        QTest::mouseClick(p->DBCheckBoxKorrigiert, Qt::LeftButton);
        dialogs.Answer(mrOk, "Für diese Aktion benötigen Sie Sonderrechte!");
        p->DBCheckBoxKorrigiert->setFocus();
        QTest::keyClick(p->DBCheckBoxKorrigiert, Qt::Key_Space);
    }
    EXPECT_TRUE(p->DBCheckBoxKorrigiert->Checked());
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_FALSE(record->FDataChangedValue());

    setAbrechnungsrecht(true);
    p->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), 1, QStringLiteral("RR00000001"));
    QTest::mouseClick(p->DBCheckBoxKorrigiert, Qt::LeftButton);
    EXPECT_FALSE(p->DBCheckBoxKorrigiert->Checked());
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_TRUE(record->FDataChangedValue());
    EXPECT_TRUE(p->Save_Rezept());
    ASSERT_EQ(pageStatements.size(), 1);
    EXPECT_TRUE(pageStatements.first().contains(QStringLiteral("korrigiert =0")));
    EXPECT_FALSE(pageStatements.first().contains(QStringLiteral("GKZ")));
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "korrigiert"), QStringLiteral("0"));
    // Reloaded uncorrected: everything writable again.
    EXPECT_FALSE(q.FieldByName(QStringLiteral("GKZ")).ReadOnly);
    EXPECT_TRUE(p->DBLookupComboBox_Aerzte->isEnabledTo(verwaltung));

    // The therapy kinds have no corrected state.
    addRezept(QStringLiteral("PR00000002"), QStringLiteral("korrigiert = 1"));
    TestRezeptPage* pt = openPage(QStringLiteral("PR00000002"));
    EXPECT_FALSE(pt->DBCheckBoxKorrigiert->isVisible());
    EXPECT_FALSE(pt->ADOQuery_Rezept()->FieldByName(QStringLiteral("Diagnose1")).ReadOnly);
    EXPECT_TRUE(pt->ADOQuery_Rezept()->FieldByName(QStringLiteral("AR_Bis")).IsNull());
    EXPECT_TRUE(pt->DBLookupComboBox_Aerzte->isEnabledTo(pt->OstraDevPCPanel_Rezept_Verwaltung));
}

// A new prescription takes the location's IK of its kind only when there is exactly one; the
// IK reaches IK_lfd and is stored, without marking the record as changed.
TEST_F(RezeptPageTest, DefaultIkOnlyWithExactlyOneIkOfTheKindAndItIsStored)
{
    addIK(7, 1, 1);
    addIK(8, 1, 2);
    addIK(9, 2, 1);
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    EXPECT_EQ(p->DBEdit2->palette().color(QPalette::Text), ToQColor(clRed));
    p->OnInternalChangeData = true;
    p->SetDefaultRezeptData();
    p->OnInternalChangeData = false;
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "IK_lfd"), QStringLiteral("7"));
    EXPECT_EQ(p->ADOQuery_Rezept()->FieldByName(QStringLiteral("IK")).AsString(),
              QStringLiteral("500000007"));
    EXPECT_EQ(p->DBEdit2->text(), QStringLiteral("IK 7"));
    EXPECT_EQ(p->DBEdit2->palette().color(QPalette::Text), ToQColor(clWindowText));
    EXPECT_FALSE(record->FDataChangedValue());

    // A second IK of the kind at the location: no default.
    addIK(10, 1, 1);
    addRezept(QStringLiteral("RR00000002"));
    openPage(QStringLiteral("RR00000002"))->SetDefaultRezeptData();
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000002"), "IK_lfd"), QStringLiteral("0"));

    // An IK already set stays, also when the kind has one IK of its own.
    addIK(11, 1, 5);
    addRezept(QStringLiteral("ER00000003"), QStringLiteral("IK_lfd = 8"));
    openPage(QStringLiteral("ER00000003"))->SetDefaultRezeptData();
    EXPECT_EQ(rezeptValue(QStringLiteral("ER00000003"), "IK_lfd"), QStringLiteral("8"));

    // No IK of the kind: no default.
    addRezept(QStringLiteral("PR00000005"));
    openPage(QStringLiteral("PR00000005"))->SetDefaultRezeptData();
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000005"), "IK_lfd"), QStringLiteral("0"));
}

// A new user enters the location's IK after logging in: the page shows it the next time it is
// loaded, and its IK box offers it, without logging in again.
TEST_F(RezeptPageTest, AnIkEnteredAfterTheLoginShowsOnThePage)
{
    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    EXPECT_EQ(p->DBEdit2->text(), QStringLiteral(" --- keine IK-Nummer zugewiesen --- "));
    // Entered at the database, as a new centre does, not through the program's lookup.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                       "Beschreibung, istAktiv) VALUES (7, 1, 1, '500000007', 'Zentrum Mitte', 1)"));

    p->TabSet_Rezept_Default->setCurrentIndex(2);
    dropDown(p->DBLookupComboBox_IK_Leistungserbringer);
    EXPECT_EQ(p->ClientDataSet_IK_Leistungserbringer.RecordCount(), 2);

    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET IK_lfd = 7 WHERE Rezept_ID = 'RR00000001'"));
    p = openPage(QStringLiteral("RR00000001"));
    EXPECT_EQ(p->DBEdit2->text(), QStringLiteral("Zentrum Mitte"));
    EXPECT_EQ(p->ADOQuery_Rezept()->FieldByName(QStringLiteral("IK")).AsString(),
              QStringLiteral("500000007"));
    EXPECT_EQ(p->DBEdit2->palette().color(QPalette::Text), ToQColor(clWindowText));
}

TEST_F(RezeptPageTest, CancelDropsThePagesEditsOnlyWhileTheRecordIsChanged)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("GKZ = 'A1'"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    p->OnInternalChangeData = true;
    q.Edit();
    p->OnInternalChangeData = false;
    EXPECT_FALSE(record->FDataChangedValue());
    p->Cancel_Rezept();
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(p->Reloads, 1);

    q.FieldByName(QStringLiteral("GKZ")).SetAsString(QStringLiteral("B2"));
    record->SetDataChangedSubframe();
    p->Cancel_Rezept();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(q.FieldByName(QStringLiteral("GKZ")).AsString(), QStringLiteral("A1"));
    EXPECT_EQ(p->Reloads, 2);
}

// The kind's colours, painted: the page in its element colour, the insured person's panel white,
// labels in the kind's text colour.
TEST_F(RezeptPageTest, KindColoursArePainted)
{
    addRezept(QStringLiteral("PR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("PR00000001"));
    TColor elements = 0, font = 0;
    RezeptKindColors(3, elements, font);
    EXPECT_EQ(elements, TColor(0xFBE6B9));
    p->SetRezeptElementsColor(elements);
    p->RezeptFontColor = font;
    p->ApplyRezeptColors();
    p->Label_Title_Rezept()->setText(QStringLiteral("Heilmittelverordnung 13"));
    QCoreApplication::processEvents();

    const QImage shot = p->grab().toImage();
    const QPoint bottomLeft = p->OstraDevPCPanel_Verordnung_Basisdaten->mapTo(
        p, QPoint(3, p->OstraDevPCPanel_Verordnung_Basisdaten->height() - 4));
    EXPECT_EQ(shot.pixelColor(bottomLeft), QColor(0xB9, 0xE6, 0xFB));
    const QPoint inPanel = p->Panel_Rezept_Kasse_Kunde->mapTo(p, QPoint(4, 4));
    EXPECT_EQ(shot.pixelColor(inPanel), QColor(Qt::white));

    // The title is drawn in the kind's text colour.
    const QImage title = p->Label_Title_Rezept()->grab().toImage();
    bool inTextColour = false;
    for (int y = 0; y < title.height() && !inTextColour; ++y)
        for (int x = 0; x < title.width() && !inTextColour; ++x)
            inTextColour = title.pixelColor(x, y) == QColor(0xEE, 0x1D, 0x26);
    EXPECT_TRUE(inTextColour);
}
