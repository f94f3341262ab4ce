// "Neues Rezept anlegen": the new prescription as the user types it, its defaults and refusals.
#include "components/ostradevdbctrls.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "rezeptfixture.h"
#include "support/typeinto.h"

#include <QPushButton>
#include <QRadioButton>

namespace {

class NeuesRezeptTest : public RezeptPageTest
{
protected:
    void SetUp() override
    {
        RezeptPageTest::SetUp();
        TFORM_DLG_NEW_REZEPT::OnStatement = [this](const QString& sql) { inserts << sql; };
    }
    void TearDown() override
    {
        TFORM_DLG_NEW_REZEPT::OnStatement = nullptr;
        RezeptPageTest::TearDown();
    }

    // Fills the dialog as the user does: issue date, doctor, kind, then "Rezept anlegen".
    static void fill(TFORM_DLG_NEW_REZEPT& d, const QString& datum, const QString& arzt, int kindItem)
    {
        d.DBEdit_Datum->setFocus();
        d.DBEdit_Datum->selectAll();
        QTest::keyClicks(d.DBEdit_Datum, datum);
        QTest::keyClick(d.DBEdit_Datum, Qt::Key_Tab);
        if (!arzt.isEmpty())
            d.DBLookupComboBox_Arzt->SetKeyValue(arzt);
        // On the button's circle, where the user clicks.
        QRadioButton* kind = d.DBRadioGroup_RezeptArt->Button(kindItem);
        QTest::mouseClick(kind, Qt::LeftButton, {}, QPoint(6, kind->height() / 2));
    }
    static void create(TFORM_DLG_NEW_REZEPT& d) { QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton); }

    // Runs the dialog the record opens for the customer at location 1; the new id.
    QString runDialog(std::function<void(TFORM_DLG_NEW_REZEPT&)> body)
    {
        std::unique_ptr<TNeuesRezeptDialog> dialog = CreateNeuesRezeptDialog(record);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return QString();
        dialog->SetKunde(QStringLiteral("Mann, Max"), QStringLiteral("01067 Dresden"));
        dialog->AddNewRezept(QStringLiteral("KN00000001"), QStringLiteral("1"));
        // A dialog still open after the steps wrote nothing: it is cancelled, the test goes on.
        WhenModal<TFORM_DLG_NEW_REZEPT>([body](TFORM_DLG_NEW_REZEPT& d) {
            body(d);
            if (d.isVisible())
                d.reject();
        });
        const int result = dialog->ShowModal();
        return result == mrOk ? dialog->NewRezeptID() : QString();
    }

    QStringList inserts;
};

} // namespace

TEST(NeuesRezept, FormVersionChangesOnTheFirstOfJuly2011)
{
    EXPECT_EQ(TFORM_DLG_NEW_REZEPT::GetFormVersion(EncodeDate(2011, 6, 30)), 1);
    EXPECT_EQ(TFORM_DLG_NEW_REZEPT::GetFormVersion(EncodeDate(2011, 7, 1)), 2);
    EXPECT_EQ(TFORM_DLG_NEW_REZEPT::GetFormVersion(EncodeDate(2025, 3, 12)), 2);
}

// The default IK and practice site are taken only when exactly one exists.
TEST_F(NeuesRezeptTest, DefaultsOnlyWhenExactlyOneExists)
{
    TFORM_DLG_NEW_REZEPT dialog;
    EXPECT_EQ(dialog.GetDefaultIK_lfd(2, 1), 0);
    addIK(3, 1, 2);
    addIK(4, 1, 2, false);
    addIK(5, 2, 2);
    addIK(6, 1, 1);
    EXPECT_EQ(dialog.GetDefaultIK_lfd(2, 1), 3);
    addIK(7, 1, 2);
    EXPECT_EQ(dialog.GetDefaultIK_lfd(2, 1), 0);

    EXPECT_EQ(dialog.GetDefaultBSNR(QStringLiteral("MD00000001")), QStringLiteral("011111100"));
    EXPECT_EQ(dialog.GetDefaultBSNR(QStringLiteral("MD00000009")), QString());
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_aerzte_bts (Betriebsstaette_ID, Arzt_ID, BSNR) VALUES "
                                  "('BS00000003', 'MD00000001', '033333300')"));
    EXPECT_EQ(dialog.GetDefaultBSNR(QStringLiteral("MD00000001")), QString());
}

// The prescription as the user enters it: a new "FR" id, the server's entry time, the form
// version of the issue date, the one IK of the kind and the doctor's one practice site; the id's
// reservation is released.
TEST_F(NeuesRezeptTest, CreatesThePrescriptionAsTyped)
{
    addIK(3, 1, 2);
    addRezept(QStringLiteral("RR00000004"));
    const QString id = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        EXPECT_EQ(d.Label_Person->text(), QStringLiteral("Mann, Max"));
        EXPECT_EQ(d.DBRadioGroup_RezeptArt->ItemIndex(), 0);
        fill(d, QStringLiteral("30.06.11"), QStringLiteral("MD00000001"), 1);
        create(d);
    });
    ASSERT_EQ(id, QStringLiteral("FR00000005"));
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_TRUE(inserts.first().contains(QStringLiteral("'FR00000005',")));
    EXPECT_TRUE(inserts.first().contains(QStringLiteral("'KN00000001'")));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Kunden_ID, StandortID, RezeptArtID, Arzt_ID, "
                                   "DATE_FORMAT(ErfassungDatum, '%Y-%m-%d %H:%i'), Ausstellungsdatum, "
                                   "FormVersion, IK_lfd, BSNR, istFertig) FROM "
                                   "tab_rezepte WHERE Rezept_ID = 'FR00000005'")),
              QStringLiteral("KN00000001|1|2|MD00000001|2025-03-12 10:30|2011-06-30|1|3|011111100|0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));

    // Rehasport of today, with a doctor of two sites and no IK of the kind: neither is written.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_aerzte_bts (Betriebsstaette_ID, Arzt_ID, BSNR) VALUES "
                                  "('BS00000003', 'MD00000002', '033333300')"));
    inserts.clear();
    const QString rr = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        fill(d, QStringLiteral("12.03.2025"), QStringLiteral("MD00000002"), 0);
        create(d);
    });
    ASSERT_EQ(rr, QStringLiteral("RR00000006"));
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_FALSE(inserts.first().contains(QStringLiteral("IK_lfd")));
    EXPECT_FALSE(inserts.first().contains(QStringLiteral("BSNR")));
    EXPECT_EQ(rezeptValue(rr, "CONCAT_WS('|', FormVersion, IK_lfd, IFNULL(BSNR, '-'))"),
              QStringLiteral("2|0|-"));
}

// Missing data and a date after the server's today are listed and keep the dialog open; a
// failed insert keeps it open too, and the next click tries again.
TEST_F(NeuesRezeptTest, RefusalsKeepTheDialogOpen)
{
    Conn().ExecSQL(
        QStringLiteral("CREATE TRIGGER tab_rezepte_refuse BEFORE INSERT ON tab_rezepte FOR EACH ROW "
                       "IF NEW.Arzt_ID = 'MD00000002' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                       "'Abgelehnt'; END IF"));
    ScriptedDialogs dialogs;
    const QString id = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        dialogs.Answer(mrOk, mtError, "Ergänzen Sie die Angaben für:\n\r\n\rArzt\n\rAusstellungsdatum");
        create(d);
        dialogs.Answer(mrOk, mtError,
                       "Ergänzen Sie die Angaben für:\n\r\n\rDas Datum darf nicht in der Zukunft liegen");
        fill(d, QStringLiteral("13.03.2025"), QStringLiteral("MD00000002"), 0);
        create(d);
        dialogs.Answer(mrOk, mtError, "Abgelehnt");
        fill(d, QStringLiteral("12.03.2025"), QString(), 0);
        create(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.FNewRezeptID.isEmpty());
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
        d.DBLookupComboBox_Arzt->SetKeyValue(QStringLiteral("MD00000001"));
        create(d);
    });
    Conn().ExecSQL(QStringLiteral("DROP TRIGGER tab_rezepte_refuse"));
    EXPECT_EQ(id, QStringLiteral("RR00000001"));
    EXPECT_EQ(rezeptValue(id, "Arzt_ID"), QStringLiteral("MD00000001"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("1"));

    // "Abbrechen" writes nothing.
    const QString none = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        fill(d, QStringLiteral("12.03.2025"), QStringLiteral("MD00000001"), 1);
        QTest::mouseClick(d.BitBtn_Abort, Qt::LeftButton);
    });
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("1"));
}

// On a new installation the doctor box offers nothing: the refusal says so and where doctors are
// entered; the dialog of a centre with doctors lists only "Arzt" (above).
TEST_F(NeuesRezeptTest, WithoutAnyDoctorTheRefusalSaysWhereDoctorsAreEntered)
{
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_aerzte_bts"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_aerzte"));
    ScriptedDialogs dialogs;
    const QString id = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        EXPECT_EQ(d.DBLookupComboBox_Arzt->count(), 0);
        fill(d, QStringLiteral("12.03.2025"), QString(), 0);
        dialogs.Answer(mrOk, mtError);
        create(d);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_TRUE(id.isEmpty());
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    EXPECT_EQ(
        dialogs.ShownDialogs()[0].Text,
        QStringLiteral("Ergänzen Sie die Angaben für:\n\r\n\rArzt (noch kein Arzt vorhanden, neue Ärzte "
                       "werden unter „Ärzte“ → „Neuen Arzt erfassen“ angelegt)"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("0"));
}

// A doctor is offered and shown under both name lines, title and name first, wherever a
// prescription names its doctor: the new prescription's choice and the prescription's page.
TEST_F(NeuesRezeptTest, TheDoctorIsNamedByBothNameLines)
{
    Conn().ExecSQL(QStringLiteral("UPDATE tab_aerzte SET Name_1 = 'Dr. med. Albers', Name_2 = 'Anna' WHERE "
                                  "Arzt_ID = 'MD00000001'"));
    QStringList offered;
    runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
        for (int i = 0; i < d.DBLookupComboBox_Arzt->count(); ++i)
            offered << d.DBLookupComboBox_Arzt->itemText(i);
    });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Dr. Brandt"), QStringLiteral("Dr. med. Albers Anna")}));

    addRezept(QStringLiteral("RR00000001"));
    TestRezeptPage* p = openPage(QStringLiteral("RR00000001"));
    EXPECT_EQ(p->DBLookupComboBox_Aerzte->currentText(), QStringLiteral("Dr. med. Albers Anna"));
}

// The issue date decides the form version: typed over a filled one as a user does (after a click,
// Ctrl+A, Home or End), it is stored as the rule of every date field reads it, never as a time of
// 30.12.1899 or as the old text with the new one inserted; a date that does not exist is refused
// and the date before it is stored.
TEST_F(NeuesRezeptTest, TheIssueDateTypedOverAFilledOneIsStoredAsTyped)
{
    const struct
    {
        TTypeFrom from;
        const char* typed;
        const char* stored; // Ausstellungsdatum|FormVersion
        const char* refusal = nullptr;
        int at = 0;
    } cases[] = {
        {TTypeFrom::CtrlA, "12", "2025-03-12|2"},
        {TTypeFrom::CtrlA, "7", "2025-03-07|2"},
        {TTypeFrom::CtrlA, "30062011", "2011-06-30|1"},
        {TTypeFrom::Home, "30.06.2011", "2011-06-30|1"},
        {TTypeFrom::Home, "01072011", "2011-07-01|2"},
        {TTypeFrom::End, "2010", "2010-03-05|1"},
        {TTypeFrom::Click, "02", "2025-02-05|2", nullptr, 4},
        {TTypeFrom::CtrlA, "31022025", "2025-03-05|2", "„31.02.2025“ ist kein gültiges Datum."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeFromName(c.from)) + " " + c.typed);
        inserts.clear();
        const QString id = runDialog([&](TFORM_DLG_NEW_REZEPT& d) {
            QWidget* datum = d.findChild<QWidget*>(QStringLiteral("DBEdit_Datum"));
            ASSERT_NE(datum, nullptr);
            TypeIntoField(datum, TTypeFrom::CtrlA, QStringLiteral("05.03.2025"));
            ScriptedDialogs dialogs;
            if (c.refusal)
                dialogs.Answer(mrOk, mtError, c.refusal);
            TypeIntoField(datum, c.from, QString::fromUtf8(c.typed), c.at);
            dialogs.VerifyAllUsed();
            d.DBLookupComboBox_Arzt->SetKeyValue(QStringLiteral("MD00000001"));
            create(d);
        });
        ASSERT_FALSE(id.isEmpty());
        ++n;
        EXPECT_EQ(rezeptValue(id, "CONCAT_WS('|', Ausstellungsdatum, FormVersion)"),
                  QString::fromUtf8(c.stored));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QString::number(n));
}
