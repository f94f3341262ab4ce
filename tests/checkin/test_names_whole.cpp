// Names, contacts and remarks of the course screens as they are stored: never cut by the
// statement that reads them (only a list's column may cut, with the whole value as a hover), and
// an empty first or last name without a lone comma.
#include "checkin/attendance/kursanwesenheitdb.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "checkin/courses/form_dlg_kuzu.h"
#include "checkin/courses/kursdb.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

const QString Kurs = QStringLiteral("KL00000001");
const QString Dienstag = QStringLiteral("TM00000001");
// Double names of real length: together longer than the old cuts (50 characters).
const QString Vorname = QStringLiteral("Annemarie-Theresa");
const QString Nachname = QStringLiteral("Schönberger-Wittkowski-Lüdenscheidt");
const QString Leiterin = Nachname + QStringLiteral(", ") + Vorname;

class NamesWholeTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        LoadSeed();
        setToday(QStringLiteral("2026-03-10"));
        exec(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                            "VALUES ('MA00000001', '%1', '%2', 1), ('MA00000002', '', 'Brandt', 1), "
                            "('MA00000003', 'Carla', '', 1), ('MA00000004', 'Dora', 'Dorn', 0)")
                 .arg(Vorname, Nachname));
        kurs(Kurs, 1, QStringLiteral("Rehasport Orthopädie"), QStringLiteral("2026-01-01"));
        serie(Dienstag, 1, Kurs, QStringLiteral("2026-03-03"), 600, 2, QString(),
              QStringLiteral("MA00000001"));
        // A long name with its suffix, no first name, no surname.
        const char* names[][3] = {{"Annemarie-Theresa", "Schönberger-Wittkowski-Lüdenscheidt", "von der"},
                                  {"", "Ohnevorname", ""},
                                  {"Nurvorname", "", ""}};
        for (int i = 0; i < 3; ++i) {
            const QString k = QStringLiteral("KN0000000%1").arg(i + 1);
            const QString r = QStringLiteral("RR0000000%1").arg(i + 1);
            kunde(k, 1, QString::fromUtf8(names[i][0]), QString::fromUtf8(names[i][1]));
            exec(QStringLiteral("UPDATE tab_kunden SET Namenszusatz = '%1' WHERE Kunden_ID = '%2'")
                     .arg(QString::fromUtf8(names[i][2]), k));
            rezept(r, 1, k, 1, 20);
            zuordnung(r, 1, Dienstag, QStringLiteral("2026-03-03"));
        }
        // Five contacts of 55 characters and five open remarks of 250: longer together than the
        // old cuts (250 and 1024 characters); a done remark is no open one.
        for (int i = 1; i <= 5; ++i) {
            exec(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontakt) VALUES "
                                "('KT0000000%1', 1, 'KN00000001', '%2')")
                     .arg(i)
                     .arg(kontakt(i)));
            exec(QStringLiteral("INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, "
                                "Erfass_Datum, Bemerkung, Erledigt) VALUES ('KN00000001', 1, 1, "
                                "'2026-03-0%1 10:00:00', '%2', 0)")
                     .arg(i)
                     .arg(bemerkung(i)));
        }
        exec(QStringLiteral("INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, "
                            "Erfass_Datum, Bemerkung, Erledigt) VALUES ('KN00000001', 1, 1, "
                            "'2026-03-09 10:00:00', 'erledigt', 1)"));
    }
    static QString kontakt(int i)
    {
        return QStringLiteral("kontakt%1@").arg(i) + QString(45, QLatin1Char('x'));
    }
    static QString bemerkung(int i) { return QString::number(i) + QString(249, QLatin1Char('b')); }
    static QStringList alle(QString (*make)(int), const QString& separator)
    {
        QStringList out;
        for (int i = 1; i <= 5; ++i)
            out << make(i);
        return {out.join(separator)};
    }

    // The columns of a statement's rows per customer, "|"-joined, in customer order.
    static QStringList columns(const QString& sql, const QString& names)
    {
        return rows(QStringLiteral("SELECT Kunden_ID, ") + names + QStringLiteral(" FROM (") + sql +
                    QStringLiteral(") x ORDER BY Kunden_ID"));
    }
};

} // namespace

TEST_F(NamesWholeTest, TheCourseEditorShowsItsLeaderWhole)
{
    ScriptedDialogs dialogs;
    TFORM_DLG_KURSTERMIN_EDIT dlg;
    ASSERT_TRUE(dlg.Load_Kurs(Kurs, QStringLiteral("1"), false));
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.ClientDataSet_KursSerien.FieldByName(QStringLiteral("Kursleiter")).AsString(), Leiterin);
    TOstraDevDbGrid& grid = *dlg.OstraDevDbGrid_KursSerien;
    int kursleiter = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Kursleiter"))
            kursleiter = i;
    ASSERT_GE(kursleiter, 0);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, kursleiter), Qt::DisplayRole).toString(), Leiterin);
    // Cut by its column, the whole name is one hover away.
    if (grid.Columns()[kursleiter]->Width() - 3 < QFontMetrics(grid.font()).horizontalAdvance(Leiterin)) {
        EXPECT_EQ(HoverTextOf(grid, 0, kursleiter), Leiterin);
    }

    // The leaders to choose from: an empty first name or surname leaves no lone comma.
    QStringList leiter;
    TDataSet& list = *dlg.ADOQuery_Kursleiter;
    for (list.First(); !list.Eof(); list.Next())
        leiter << list.FieldByName(QStringLiteral("Kursleiter")).AsString();
    EXPECT_EQ(leiter, (QStringList{QStringLiteral("Brandt"), QStringLiteral("Carla"), Leiterin}));
}

// Every statement of a course list that joins names, contacts or remarks, over the same rows.
TEST_F(NamesWholeTest, TheCourseListsReadNamesContactsAndRemarksWhole)
{
    const TDateTime tag = EncodeDate(2026, 3, 10);
    const QString lang = Nachname + QStringLiteral(", ") + Vorname + QStringLiteral(" von der");
    const QStringList kunden{QStringLiteral("KN00000001|") + lang, QStringLiteral("KN00000002|Ohnevorname"),
                             QStringLiteral("KN00000003|Nurvorname")};
    const QString kontakte = alle(kontakt, QStringLiteral(" oder ")).first();
    const struct
    {
        const char* what;
        QString sql;
        const char* columns;
        QStringList rows;
    } cases[] = {
        {"participant assignment",
         KursTeilnehmerSQL(1, Dienstag, tag),
         "Kunde, IFNULL(Kontakt, '-')",
         {QStringLiteral("KN00000001|") + lang + QLatin1Char('|') + kontakte,
          QStringLiteral("KN00000002|Ohnevorname|-"), QStringLiteral("KN00000003|Nurvorname|-")}},
        {"course planner",
         PlanerTeilnehmerSQL(1, Dienstag, tag),
         "Kunde, IFNULL(Kontakt, '-'), IFNULL(Bemerkungen, '-')",
         {QStringLiteral("KN00000001|") + lang + QLatin1Char('|') + kontakte + QLatin1Char('|') +
              alle(bemerkung, QStringLiteral(" | ")).first(),
          QStringLiteral("KN00000002|Ohnevorname|-|-"), QStringLiteral("KN00000003|Nurvorname|-|-")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columns(c.sql, QString::fromLatin1(c.columns)), c.rows) << c.what;

    const QStringList anwesenheit =
        columns(KursanwesenheitSQL(1, Dienstag, tag + EncodeTime(10, 0, 0, 0), false), QStringLiteral("BM"));
    ASSERT_EQ(anwesenheit.size(), 3);
    EXPECT_EQ(anwesenheit[0], QStringLiteral("KN00000001|") + alle(bemerkung, QStringLiteral(" ")).first())
        << "course attendance";

    // The day's participants of an interval (the planner's drop-down).
    ScriptedDialogs dialogs;
    TForm_DLG_Kuzu form(nullptr, Dienstag, 1, tag, QStringLiteral("Rücken"), QStringLiteral("10:00 - 10:45"),
                        &conn());
    ASSERT_TRUE(form.Valid());
    QStringList kuzu;
    TDataSet& list = form.ADOQuery_Teilnehmer;
    for (list.First(); !list.Eof(); list.Next())
        kuzu << list.FieldByName(QStringLiteral("Kunden_ID")).AsString() + QLatin1Char('|') +
                    list.FieldByName(QStringLiteral("Kunde")).AsString();
    kuzu.sort();
    EXPECT_EQ(kuzu, kunden);
}
