/*
 * Base for tests that write appointments through TTerminDb and then check the database. SetUp
 * opens the connection in dm, builds the helper and db on it and inserts the rows the tests rely
 * on. Tests fill values with werte or create a series with serie, then read back through Conn()
 * with view, value, count or snapshot. The text from view is ordered by the same sort that
 * AnsichtTermine uses, so both sides can be compared line by line.
 */
#pragma once

// Two employees with a calendar each on an empty database, a session with the helper object,
// and readers of what the appointment tables hold.

#include "calendar/termindb.h"
#include "ansichtoracle.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"

#include <memory>

class CalendarDbTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The connection is opened before the helper and db are built, as both are handed dm or
        // its connection.
        dm.ADOConnection.Open(Params());
        helper = std::make_unique<TOstraHelperClass>(nullptr, &dm);
        user.i_BenutzerID = 1;
        // The helper gets the address of the member, so a test that changes `user` later changes
        // the same object.
        helper->SetBenutzer(&user);
        db = std::make_unique<TTerminDb>(dm.ADOConnection, *helper, 1);
        // The fixed ids matter: werte defaults to KA00000001, and view asks for exactly the two
        // calendars inserted below.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES "
                                      "('MA00000001','Eva','Sommer'),('MA00000002','Jan','Winter')"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_mitarbeiter_kalender (Kalender_ID, Mitarbeiter_ID, Titel, "
                           "Farbe) VALUES ('KA00000001','MA00000001','Praxis',43367),"
                           "('KA00000002','MA00000002','Kurse',1026992)"));
    }

    static TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

    static TTerminWerte werte(const QString& titel, TDateTime datum, int start, int ende,
                              const QString& kalender = QStringLiteral("KA00000001"))
    {
        TTerminWerte w;
        w.Kalender_ID = kalender;
        w.Bezeichnung = titel;
        w.Datum = datum;
        w.Zeit_Start = start;
        w.Zeit_Ende = ende;
        return w;
    }

    // A series written as the dialog's save writes it; its master's id.
    QString serie(const QString& titel, TDateTime ab, int intervall, int start, int ende,
                  TDateTime bis = NullDate)
    {
        // Takes the route of plan first, then Apply. `ab` becomes the master's own date, and
        // leaving out `bis` passes NullDate as the end.
        TTerminBearbeitung b;
        b.Werte = werte(titel, ab, start, ende);
        b.SerienTerminChecked = true;
        b.SerieIntervall = intervall;
        b.GueltigBis = bis;
        const TTerminDb::TResult r = db->Apply(PlanEinzeltermin(b));
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failure the test goes on with whatever WrittenID holds.
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return r.WrittenID;
    }
    QString serienID(const QString& master)
    {
        // Gives an empty string when no segment row has this master, so a test can also check that
        // a series is gone.
        return value(QStringLiteral("SELECT Serien_ID FROM tab_termine_serien WHERE Termin_ID='") + master +
                     QLatin1Char('\''));
    }

    // The view of both calendars as "dd.mm. id start", one line per row.
    QStringList view(TDateTime from, TDateTime to)
    {
        TADOQuery q(&Conn());
        q.LockType = ltReadOnly;
        q.SQL.SetText(TerminListeSQL({QStringLiteral("KA00000001"), QStringLiteral("KA00000002")}, from, to));
        q.Open();
        QList<TAnsichtTermin> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            TAnsichtTermin r;
            // Only the fields needed for sorting and for the text are filled; Termin_ID serves the
            // sort and does not appear in the line.
            r.Termin_ID = q.FieldByName(QStringLiteral("Termin_ID")).AsString();
            r.Datum = q.FieldByName(QStringLiteral("Datum")).AsDateTime();
            r.Zeit_Start = MinutesOfTime(q.FieldByName(QStringLiteral("Zeit_Start")).AsDateTime());
            r.Bezeichnung = q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
            rows << r;
        }
        // Sorting again here makes the result independent of the order in which the query delivers
        // its rows.
        SortAnsichtTermine(rows);
        QStringList out;
        // The minutes are turned back into a time for printing, so 540 on 3 March reads "03.03.
        // Praxis 09:00" for the title Praxis. In these formats "nn" is the minutes, since "mm" is
        // the month.
        for (const TAnsichtTermin& r : rows)
            out << FormatDateTime(QStringLiteral("dd.mm."), r.Datum) + QLatin1Char(' ') + r.Bezeichnung +
                       QLatin1Char(' ') +
                       FormatDateTime(QStringLiteral("hh:nn"), TimeOfMinutes(r.Zeit_Start));
        return out;
    }

    static QString value(const QString& sql)
    {
        const QVariant v = Conn().SelectValue(sql);
        // A query that finds no value ends as an empty string, which a test cannot tell from a
        // stored empty text.
        return v.isValid() ? v.toString() : QString();
    }
    static int count(const QString& table)
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    // All rows of the appointment tables, to show that a failed change left nothing behind.
    static QString snapshot()
    {
        // Take one before and one after the change and compare the two strings. Each statement
        // gives one line, and its ORDER BY keeps the text the same for the same rows. An empty
        // table gives NULL from GROUP_CONCAT and so an empty line. CONCAT_WS skips NULL values,
        // which is why an open GueltigBis is written as '-'; the last line holds only a row count.
        QStringList out;
        for (const char* sql :
             {"SELECT GROUP_CONCAT(CONCAT_WS('|',Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) ORDER BY "
              "Termin_ID) FROM tab_termine",
              "SELECT GROUP_CONCAT(CONCAT_WS('|',Termin_ID,Kalender_ID,Bezeichnung) ORDER BY Termin_ID) FROM "
              "tab_kalender_termine",
              "SELECT GROUP_CONCAT(CONCAT_WS('|',Serien_ID,Termin_ID,GueltigAb,IFNULL(GueltigBis,'-'),"
              "SerieIntervall) ORDER BY Termin_ID) FROM tab_termine_serien",
              "SELECT GROUP_CONCAT(CONCAT_WS('|',Termin_ID,Serien_ID,SeriePos,SerieTermin_ID) ORDER BY "
              "SerieTermin_ID, SeriePos) FROM tab_termine_serienex",
              "SELECT COUNT(*) FROM systab_sperrtabelle"})
            out << value(QString::fromLatin1(sql));
        return out.join(QLatin1Char('\n'));
    }

    // The order of these members matters: they are destroyed from the bottom up, so db goes before
    // the helper, and both before the user and dm they were given.
    TDM dm;
    TOstraBenutzerClass user;
    std::unique_ptr<TOstraHelperClass> helper;
    std::unique_ptr<TTerminDb> db;
};
