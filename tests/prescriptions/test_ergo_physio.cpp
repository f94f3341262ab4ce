// The physiotherapy and occupational-therapy page: the insurer's billing category with the prices
// of the prescribed positions, the position check and search, the kind of prescription, and the
// services given per visit with their counters.
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "customers/record/kundenpages.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "prescriptions/form_dlg_hml_find.h"
#include "prescriptions/frame_rezept_ergo_physio.h"
#include "verlauffixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

class ErgoPhysioTest : public VerlaufTest
{
protected:
    void SetUp() override
    {
        VerlaufTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_hmk_abrechnungskategorie (AK_ID, Bezeichnung, GueltigAb) "
                           "VALUES ('AK00000001', 'Physio AOK 2025', '2025-01-01')"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_hmk_krankenkasse_kategorie (KassenNr, AK_ID) VALUES "
                                      "('104212505', 'AK00000001')"));
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO tab_hmk_abrechnungskatalog (Abrechnungskategorie_ID, Positionsnummer, "
            "Bezeichnung_bei_KK, Einzelpreis, Einzelzuzahlung, MAV) VALUES "
            "('AK00000001', 20501, 'Krankengymnastik', 21.50, 2.15, 3), "
            "('AK00000001', 20710, 'Manuelle Lymphdrainage 45 Min.', 40.10, 4.01, 0)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, "
                                      "KK_Nummer, Familienname, Vorname) VALUES ('KV00000001', 1, "
                                      "'KN00000001', '104212505', 'Mann', 'Max')"));
        cards.SQL.Add(QStringLiteral("SELECT * FROM tab_kundendaten_kvk"));
        cards.Open();
    }
    void TearDown() override
    {
        delete epage.data();
        VerlaufTest::TearDown();
    }

    // The page the record's registry makes for the prescription, shown on its own.
    TFRAME_Rezept_ERGO_PHYSIO* openErgo(const QString& id)
    {
        const int kind = kindOf(id);
        delete epage.data();
        epage = dynamic_cast<TFRAME_Rezept_ERGO_PHYSIO*>(CreateRezeptPage(*record, kind, 0));
        EXPECT_NE(epage.data(), nullptr);
        if (!epage)
            return nullptr;
        epage->setParent(nullptr);
        epage->resize(1000, 700);
        epage->show();
        // The record hands its card rows to its pages.
        epage->ADOQuery_Rezept()->FieldByName(QStringLiteral("KassenNummer")).LookupDataSet = &cards;
        EXPECT_TRUE(epage->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), kind, id));
        return epage;
    }

    template <class T> static T* child(QWidget* p, const char* name)
    {
        T* w = p->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString text(QWidget* p, const char* name) { return child<QLabel>(p, name)->text(); }

    // Types into the position edit as the user does.
    static void typePosition(TFRAME_Rezept_ERGO_PHYSIO* p, int index, const QString& typed)
    {
        TDBEdit* edit = p->DBComboBox_HMK_Pos_HMPosNr[index - 1];
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
    }

    TADOQuery cards{&Conn()};
    QPointer<TFRAME_Rezept_ERGO_PHYSIO> epage;
};

// A new user's way: the stored prescription of an insurer with a category gets the category and
// position 20501 and shows its price; the second position shows the empty row.
TEST_F(ErgoPhysioTest, PrescriptionTakesACataloguePositionAndShowsItsPrice)
{
    EXPECT_EQ(RezeptPageClassName(3, 0), QStringLiteral("TFRAME_Rezept_ERGO_PHYSIO"));
    EXPECT_EQ(RezeptPageClassName(5, 0), QStringLiteral("TFRAME_Rezept_ERGO_PHYSIO"));
    addRezept(QStringLiteral("PR00000001"), QStringLiteral("KVK_ID = 'KV00000001'"));
    TFRAME_Rezept_ERGO_PHYSIO* p = openErgo(QStringLiteral("PR00000001"));
    ASSERT_NE(p, nullptr);
    p->TabSet_Rezept_Default->setCurrentIndex(1);
    ASSERT_EQ(p->OstraDevPanelControl_Rezept_Default->ActiveIndex(),
              p->OstraDevPCPanel_Heilmittel_HMK->PanelIndex());
    TDBLookupComboBox* katalog = p->DBLookupComboBox_HMK_Katalog;
    ASSERT_EQ(katalog->count(), 2);
    EXPECT_EQ(katalog->itemText(0), QStringLiteral("--- keine HMK-Zuordnung** ---"));
    // No category yet: the search asks for one first.
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Bitte erst einen Heilmittelkatalog zuweisen");
        QTest::mouseClick(p->SpeedButton_Open_HMK_Pos[0], Qt::LeftButton);
    }

    TADOQuery& q = *p->ADOQuery_Rezept();
    q.Edit();
    katalog->setFocus();
    katalog->setCurrentIndex(0);
    QTest::keyClick(katalog, Qt::Key_Down);
    EXPECT_EQ(q.FieldByName(QStringLiteral("AbrechnungsKat_ID")).AsString(), QStringLiteral("AK00000001"));
    typePosition(p, 1, QStringLiteral("20501"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("HMP1")).AsInteger(), 20501);
    EXPECT_EQ(text(p, "DBText_Bez_1"), QStringLiteral("Krankengymnastik"));
    EXPECT_EQ(text(p, "DBText_Ep_1"), QStringLiteral("21,50 EUR"));
    EXPECT_EQ(text(p, "DBText_Ez_1"), QStringLiteral("2,15 EUR"));
    EXPECT_EQ(text(p, "DBText_MAV_1"), QStringLiteral("3"));
    EXPECT_EQ(text(p, "DBText_Ep_2"), QStringLiteral("0,00 EUR"));

    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000001"), "HMP1"), QStringLiteral("20501"));
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000001"), "AbrechnungsKat_ID"), QStringLiteral("AK00000001"));
}

// The typed position: empty or "0" empties it, four digits stay without a check, five digits must
// be in the category's price list, anything else is refused and emptied.
TEST_F(ErgoPhysioTest, TypedPositionsAreCheckedAgainstTheCategory)
{
    addRezept(QStringLiteral("PR00000001"),
              QStringLiteral("KVK_ID = 'KV00000001', AbrechnungsKat_ID = 'AK00000001', HMP2 = 20710"));
    TFRAME_Rezept_ERGO_PHYSIO* p = openErgo(QStringLiteral("PR00000001"));
    ASSERT_NE(p, nullptr);
    p->TabSet_Rezept_Default->setCurrentIndex(1);
    EXPECT_EQ(text(p, "DBText_Ep_2"), QStringLiteral("40,10 EUR"));
    TADOQuery& q = *p->ADOQuery_Rezept();
    q.Edit();
    const struct
    {
        const char* typed;
        const char* message; // the refusal, or nullptr
        const char* stored;  // HMP1 after typing ("" for empty)
    } cases[] = {{"20501", nullptr, "20501"},
                 {"0", nullptr, ""},
                 {"2050", nullptr, "2050"},
                 {"2a", "Die Positionsnummer 2a ist nicht\n\rim Heilmittelkatalog", ""},
                 {"99999", "Die Positionsnummer 99999 ist nicht\n\rim Heilmittelkatalog", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        typePosition(p, 1, QString::fromLatin1(c.typed));
        const TField& hmp1 = q.FieldByName(QStringLiteral("HMP1"));
        EXPECT_EQ(hmp1.IsNull() || hmp1.AsInteger() == 0 ? QString() : hmp1.AsString(),
                  QString::fromLatin1(c.stored));
    }
    // Four digits show no catalogue data; the second position keeps its price.
    EXPECT_EQ(text(p, "DBText_Ep_1"), QStringLiteral("0,00 EUR"));
    EXPECT_EQ(text(p, "DBText_Ep_2"), QStringLiteral("40,10 EUR"));
    // An emptied position is written as 0: the column holds no null.
    typePosition(p, 1, QStringLiteral("0"));
    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000001"), "HMP1"), QStringLiteral("0"));
}

// The search lists the category's positions, narrows them by name, and the chosen one becomes the
// position of its button.
TEST_F(ErgoPhysioTest, SearchTakesTheChosenPosition)
{
    addRezept(QStringLiteral("ER00000001"),
              QStringLiteral("KVK_ID = 'KV00000001', AbrechnungsKat_ID = 'AK00000001'"));
    TFRAME_Rezept_ERGO_PHYSIO* p = openErgo(QStringLiteral("ER00000001"));
    ASSERT_NE(p, nullptr);
    p->TabSet_Rezept_Default->setCurrentIndex(1);
    int shown = -1;
    WhenModal<TForm_DLG_HML_FIND>([&shown](TForm_DLG_HML_FIND& d) {
        shown = d.ADOQuery_HM_Liste().RecordCount();
        QTest::keyClicks(d.Edit_HML_Suche, QStringLiteral(" lymph' "));
        EXPECT_EQ(d.ADOQuery_HM_Liste().RecordCount(), 0);
        d.Edit_HML_Suche->clear();
        QTest::keyClicks(d.Edit_HML_Suche, QStringLiteral("lymph"));
        EXPECT_EQ(d.ADOQuery_HM_Liste().RecordCount(), 1);
        QTest::mouseClick(d.Button_Uebernehmen, Qt::LeftButton);
    });
    QTest::mouseClick(p->SpeedButton_Open_HMK_Pos[1], Qt::LeftButton);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(p->ADOQuery_Rezept()->State(), dsEdit);
    EXPECT_EQ(p->ADOQuery_Rezept()->FieldByName(QStringLiteral("HMP2")).AsInteger(), 20710);
    EXPECT_EQ(text(p, "DBText_Bez_2"), QStringLiteral("Manuelle Lymphdrainage 45 Min."));
}

// The three kinds of prescription share one field: the box clicked last wins. Kind 3 has no third
// position; kind 5 shows it.
TEST_F(ErgoPhysioTest, OneKindOfPrescriptionIsChecked)
{
    addRezept(QStringLiteral("PR00000001"), QStringLiteral("KVK_ID = 'KV00000001'"));
    TFRAME_Rezept_ERGO_PHYSIO* p = openErgo(QStringLiteral("PR00000001"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Label_HMP3->isVisible());
    EXPECT_FALSE(p->DBText_HMP3->isVisible());
    TADOQuery& q = *p->ADOQuery_Rezept();
    q.Edit();
    QTest::mouseClick(p->DBCheckBox_Erstverordnung, Qt::LeftButton);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Erstverordnung")).AsInteger(), 1);
    QTest::mouseClick(p->DBCheckBox_FolgeVerordnung, Qt::LeftButton);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Erstverordnung")).AsInteger(), 2);
    EXPECT_FALSE(p->DBCheckBox_Erstverordnung->isChecked());
    EXPECT_TRUE(p->DBCheckBox_FolgeVerordnung->isChecked());
    EXPECT_FALSE(p->DBCheckBox_ausserhalb_Regelfall->isChecked());
    // "Gebührpflicht." checked means not exempt.
    q.FieldByName(QStringLiteral("Zuzahlungsbefreiung")).SetAsInteger(1);
    QTest::mouseClick(p->DBCheckBox_Zuzahlungsbefreiung, Qt::LeftButton);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Zuzahlungsbefreiung")).AsInteger(), 0);
    EXPECT_TRUE(p->Save_Rezept());
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000001"), "Erstverordnung"), QStringLiteral("2"));

    addRezept(QStringLiteral("ER00000001"));
    p = openErgo(QStringLiteral("ER00000001"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Label_HMP3->isVisible());
}

// Each counter counts the visits with its service, whatever else the visit holds; a visit entered
// with its service boxes counts at once.
TEST_F(ErgoPhysioTest, CountersCountVisitsWithSeveralServices)
{
    addRezept(QStringLiteral("PR00000001"), QStringLiteral("KVK_ID = 'KV00000001', VM1 = 10, DPW1 = 3"));
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("PR00000001"), QStringLiteral("2025-03-03 10:00"),
             2 | 16);
    addVisit(QStringLiteral("BV00000002"), QStringLiteral("PR00000001"), QStringLiteral("2025-03-04 10:00"),
             2 | 4 | 64);
    addVisit(QStringLiteral("BV00000003"), QStringLiteral("PR00000001"), QStringLiteral("2025-03-05 10:00"),
             4 | 32);
    // Another location's visit of the same id does not count.
    addVisit(QStringLiteral("BV00000001"), QStringLiteral("PR00000001"), QStringLiteral("2025-03-05 10:00"),
             2, 2);
    TFRAME_Rezept_ERGO_PHYSIO* p = openErgo(QStringLiteral("PR00000001"));
    ASSERT_NE(p, nullptr);
    TADOQuery& q = *p->ADOQuery_Rezept();
    const auto counters = [&q] {
        QStringList out;
        for (const char* name : {"Count_HM1", "Count_HM2", "Count_Hausbesuch1", "Count_Hausbesuch2"})
            out << q.FieldByName(QString::fromLatin1(name)).DisplayText();
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(counters(), QStringLiteral("02 02 01 01"));
    EXPECT_EQ(text(p, "DBText_Count_HM1"), QStringLiteral("02"));

    p->TabSet_Rezept_Default->setCurrentIndex(3);
    p->New_Verlaufseintrag();
    TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
    ASSERT_EQ(w.State(), dsInsert);
    EXPECT_TRUE(p->GroupBox_Leistungszuordnung->isVisible());
    w.FieldByName(QStringLiteral("Datum")).SetAsDateTime(day(2025, 3, 10) + EncodeTime(9, 0, 0, 0));
    QTest::mouseClick(child<TDBCheckBox>(p, "DBCheckBox_HMP_1"), Qt::LeftButton);
    QTest::mouseClick(child<TDBCheckBox>(p, "DBCheckBox_Hausbesuch_2"), Qt::LeftButton);
    EXPECT_EQ(w.FieldByName(QStringLiteral("Leistung")).AsInteger(), 2 | 32);
    ASSERT_TRUE(p->Save_Rezept());
    EXPECT_EQ(
        value(QStringLiteral("SELECT Leistung FROM tab_besuchsverlauf WHERE Datum = '2025-03-10 09:00'")),
        QStringLiteral("34"));
    EXPECT_EQ(counters(), QStringLiteral("03 02 01 02"));
}
