// A course day in the main window as the front desk lives it: check-ins in the morning, the
// attendance of the course recorded, the diabetes measurements entered, the month's statistics.
#include "checkin/attendance/form_dlg_diabetikerkurs.h"
#include "checkin/attendance/frame_kursanwesenheit.h"
#include "checkin/attendance/frame_kursstatistik.h"
#include "checkin/checkinmodules.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/admin/adminmodules.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/recordwriters.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "platform/dbedit.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KursanwesenheitFensterTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterAdminModules();
        RegisterCheckinModules();
        // Settings go to an ini file in the temporary directory. The call hands back the name used
        // before, which TearDown needs to restore it.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        window = std::make_unique<TFORM_HF>();
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = 1;
        user.i_BenutzergruppenID = 1;
        user.b_istAdmin = true;
        // The clicks are sent to cell rectangles inside the grid viewports, so the window needs a
        // real size and has to be shown before cells can be hit.
        window->resize(1400, 900);
        window->show();
        // The customer record stands in as an empty frame that notes what it was opened on.
        RegisterClass<TFRAME_DEFAULT>(KundeKlasse);
        TFrameClassHooks hooks;
        // Notes customer and service id as one string joined by a slash, so a record opened
        // without a service reads "KN00000003/". Returning true reports the load as successful.
        hooks.LoadWithService = [this](QWidget*, const QString& Kunden_ID, const QString& Leistung_ID) {
            geoeffnet << Kunden_ID + QLatin1Char('/') + Leistung_ID;
            return true;
        };
        RegisterFrameClassHooks(KundeKlasse, hooks);
    }
    void TearDown() override
    {
        UnRegisterFrameClassHooks(KundeKlasse);
        UnRegisterClass(KundeKlasse);
        // The window goes while the temporary registry file is still set, so anything it stores on
        // the way out does not reach the previous one.
        window.reset();
        SetRegistryFileName(previousRegistry);
    }
    static void sql(const QString& text) { Conn().ExecSQL(text); }
    // Flattens each result row into one string with its cells joined by "|", so a whole result
    // compares against a QStringList. A NULL turns into an empty cell and looks the same as an
    // empty text.
    static QStringList rows(const QString& text)
    {
        QStringList out;
        for (const QVariantList& row : Conn().Select(text).Rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Triggers the menu action and then looks the frame up by component name in the active frame
    // manager. The result is null when the component found is of another type, so callers check it
    // before use.
    template <class T> T* open(const char* action, const char* name)
    {
        window->WindowAction(QString::fromLatin1(action))->trigger();
        return dynamic_cast<T*>(window->ActiveFrameManager()->FindComponent(QString::fromLatin1(name)));
    }
    // Selects by the entry's data, not its text. Qt emits activated only for user interaction, not
    // for setCurrentIndex, so the signal is sent by hand to run the handlers. A failed assertion
    // leaves this helper only; the calling test carries on.
    static void pick(QComboBox* box, const QVariant& key)
    {
        const int index = box->findData(key);
        ASSERT_GE(index, 0) << key.toString().toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void tick(TFRAME_Kursanwesenheit& f, const QString& kunde)
    {
        TOstraDevDbGrid& grid = *f.OstraDevDbGrid_Teilnehmer;
        TClientDataSet& list = f.ClientDataSet_Kursanwesenheit;
        int row = 0;
        // The bound is tested first, so no value is read past the last record. If the name is
        // missing, row ends equal to RecordCount and the assertion below stops the click.
        while (row < list.RecordCount() &&
               list.RowValue(row, list.FieldByName(QStringLiteral("Kunde"))).toString() != kunde)
            ++row;
        ASSERT_LT(row, list.RecordCount()) << kunde.toStdString();
        // Dataset row 0 is drawn below the fixed header rows, hence the FixedRows offset. This
        // relies on the grid showing the records in dataset order.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.CellRect(grid.GridColOfColumn(1), grid.FixedRows() + row).center());
    }

    const QString KundeKlasse = QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl");
    QStringList geoeffnet;
    // The row is chosen first, then double-clicked a moment later.
    static void dblClick(TOstraDevDbGrid& grid, int row, int column)
    {
        const QPoint at = grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        // The last argument is the delay in milliseconds that QTest waits before the double click.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at, 600);
    }

    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};

TEST_F(KursanwesenheitFensterTest, ACourseDayFromCheckInToTheMonthsStatistics)
{
    // The diabetes group meets on Tuesdays at 10:00; Anna, Bernd and Carl are assigned.
    sql(QStringLiteral(
        "INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, MaxTeilnehmer, istAktiv) "
        "VALUES ('KL00000001', 1, 'Diabetes', '2026-01-01', 12, 1)"));
    // Times are minutes since midnight: 600 is 10:00 and 660 is 11:00. No weekday is stored; it
    // follows from the start date, as 3 March 2026 is a Tuesday.
    sql(QStringLiteral(
        "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, Zeit_Start, Zeit_Ende, "
        "SerieIntervall) VALUES ('TM00000001', 1, 'KL00000001', '2026-03-03', 600, 660, 2)"));
    const char* const people[][3] = {{"KN00000001", "Anna", "Muster"},
                                     {"KN00000002", "Bernd", "Beispiel"},
                                     {"KN00000003", "Carl", "Clausen"}};
    for (int p = 0; p < 3; ++p) {
        const QString kunde = QString::fromLatin1(people[p][0]);
        // Person p gets prescription p + 1, so KN00000003 owns RR00000003. The assignments and the
        // visits refer to people through this prescription id.
        const QString rezept = QStringLiteral("RR0000000%1").arg(p + 1);
        sql(QStringLiteral(
                "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv, Geburtsdatum) "
                "VALUES ('%1', 1, '%2', '%3', 1, '1960-01-01')")
                .arg(kunde, QString::fromLatin1(people[p][1]), QString::fromLatin1(people[p][2])));
        sql(QStringLiteral(
                "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
                "GueltigBis) VALUES ('%1', 1, '%2', 1, 50, '2026-01-01', '2026-12-31')")
                .arg(rezept, kunde));
        // The assignment starts on 1 March and has no end, so it covers the course day on the
        // 10th.
        sql(QStringLiteral(
                "INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb) VALUES "
                "('%1', 1, 'TM00000001', '2026-03-01')")
                .arg(rezept));
    }
    // Anna and Carl checked in that morning; Bernd stayed at home.
    ASSERT_TRUE(InsertVisit(QStringLiteral("RR00000001"), 1, 2, QString(), QString(),
                            EncodeDateTime(2026, 3, 10, 9, 50, 0, 0)));
    ASSERT_TRUE(InsertVisit(QStringLiteral("RR00000003"), 1, 2, QString(), QString(),
                            EncodeDateTime(2026, 3, 10, 9, 52, 0, 0)));

    ScriptedDialogs dialogs;
    // The answer is queued before the action that asks for it, because the input dialog blocks
    // until it is answered. The text comes back below as Carl's remark.
    dialogs.AnswerInput(QStringLiteral("Termin beim Arzt"), "Entschuldigt weil...");
    auto* f = open<TFRAME_Kursanwesenheit>("Action_Show_Frame_KursAnwesenheit", "FRAME_Kursanwesenheit_1");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(window->ActiveFrame(), f);
    f->DateTimePicker_KW->SetDateTime(EncodeDate(2026, 3, 10));
    // The close-up handler is called directly, as if the user had closed the calendar after
    // choosing a day. 10 March 2026 lies in the ISO week from Monday the 9th to Sunday the 15th,
    // which is week 11.
    f->DateTimePicker_KW->OnCloseUp(f->DateTimePicker_KW);
    EXPECT_EQ(f->DateTimePicker_KW->text(), QStringLiteral("KW:11 2026"));
    pick(f->ComboBox_Kurs, QStringLiteral("KL00000001"));
    // The list comes from the assignments, not from the check-ins: Bernd is in it without having a
    // visit.
    ASSERT_EQ(f->ClientDataSet_Kursanwesenheit.RecordCount(), 3);

    // Anna came; Bernd is ill; Carl checked in but went home to see his doctor.
    tick(*f, QStringLiteral("Muster Anna"));
    f->Action_A->trigger();
    tick(*f, QStringLiteral("Beispiel Bernd"));
    f->Action_K->trigger();
    tick(*f, QStringLiteral("Clausen Carl"));
    f->Action_E->trigger();
    f->Action_Speichern->trigger();
    // The three statuses are stored as 2, 1 and 128. The visits of Anna and Carl now carry the
    // course start of 10:00 in place of their check-in times 9:50 and 9:52, and the detail row
    // ties each visit to the interval.
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT bv.RKV_ID, bv.Datum, bv.Leistung, IFNULL(bv.Bemerkung,''), bvd.Serien_ID "
            "FROM tab_besuchsverlauf bv INNER JOIN tab_besuchsverlauf_details bvd ON "
            "(bvd.Verlauf_ID=bv.Verlauf_ID AND bvd.Standort_ID=bv.StandortID) ORDER BY bv.RKV_ID")),
        (QStringList{QStringLiteral("RR00000001|2026-03-10T10:00:00.000|2||TM00000001"),
                     QStringLiteral("RR00000002|2026-03-10T10:00:00.000|1||TM00000001"),
                     QStringLiteral("RR00000003|2026-03-10T10:00:00.000|128|Termin beim Arzt|TM00000001")}));
    // The join above would hide a visit without details. Counting the table itself shows that the
    // two check-ins were reused and just Bernd's visit was added; a duplicate would give 4 or
    // more.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")),
              QStringList{QStringLiteral("3")});

    // A double click on a participant opens the customer record.
    {
        // Row 1 is Carl, since the list runs Beispiel, Clausen, Muster.
        dblClick(*f->OstraDevDbGrid_Teilnehmer, 1, 3);
        EXPECT_EQ(geoeffnet, QStringList{QStringLiteral("KN00000003/")});
        // Triggering the action again has to bring back the same frame object, not a second one.
        window->WindowAction(QStringLiteral("Action_Show_Frame_KursAnwesenheit"))->trigger();
        EXPECT_EQ(window->ActiveFrame(), f);
    }

    // The measurements of the three who have a course visit.
    WhenModal<TFORM_DLG_DIABETIKERKURS>([](TFORM_DLG_DIABETIKERKURS& d) {
        EXPECT_EQ(d.ClientDataSet_Diabetes.RecordCount(), 3);
        d.DBEdit_BZ_1->setFocus();
        QTest::keyClicks(d.DBEdit_BZ_1, QStringLiteral("120"));
        QTest::mouseClick(d.Button_Uebernehmen, Qt::LeftButton);
    });
    f->Action_Diabetes->trigger();
    // Each of the three gets a row, but the value was typed for one person only, so the sum stays
    // 120.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), SUM(BZ_1) FROM tab_besuchsverlauf_diabwerte")),
              QStringList{QStringLiteral("3|120")});

    // The month: two Tuesdays so far in the period from 3 March, one attended by Anna.
    auto* s = open<TFRAME_Kursstatistik>("Action_Show_Frame_Kursstatistik", "FRAME_Kursstatistik");
    ASSERT_NE(s, nullptr);
    s->CheckBox_NurAktuelle->setChecked(false);
    // The interval list is reloaded after the filter changes, so that pick below can find its
    // entry.
    s->LoadKursintervalle();
    s->DateTimePicker_Von->SetDateTime(EncodeDate(2026, 3, 1));
    s->DateTimePicker_Bis->SetDateTime(EncodeDate(2026, 3, 10));
    pick(s->DBLookupComboBox_Kursintervalle, QStringLiteral("TM00000001"));
    s->ComboBox_AbfrageType->setCurrentIndex(1);
    emit s->ComboBox_AbfrageType->activated(1);
    TOstraDevDbGrid& grid = *s->OstraDevDbGrid_Masterdata;
    // Name, number of attendances and one column for each course day, here 3 and 10 March.
    ASSERT_EQ(grid.Columns().Count(), 4);
    QStringList painted;
    for (int row = 0; row < 4; ++row)
        painted << grid.CellPaint(row, 0).CellText + QLatin1Char(' ') + grid.CellPaint(row, 1).CellText +
                       QLatin1Char(' ') + grid.CellPaint(row, 2).CellText + QLatin1Char(' ') +
                       grid.CellPaint(row, 3).CellText;
    // Row 0 is the summary: two empty cells, "-" for 3 March, where nothing was recorded, and one
    // of three participants present on the 10th. Only Anna's status raises the attendance count; K
    // and E leave it at 0.
    EXPECT_EQ(painted,
              (QStringList{QStringLiteral("  - 1/3 TN"), QStringLiteral("Beispiel, Bernd 0 - K"),
                           QStringLiteral("Clausen, Carl 0 - E"), QStringLiteral("Muster, Anna 1 - A")}));

    // A double click on a participant opens his record; on the summary row nothing opens.
    geoeffnet.clear();
    // Anna's row goes first and the summary second, so a record opened by the summary would show
    // up as a second entry.
    for (int row : {3, 0})
        dblClick(grid, row, 0);
    EXPECT_EQ(geoeffnet, QStringList{QStringLiteral("KN00000001/")});
}

} // namespace
