/*
 * Sets up a program session on the test database and fills the tables with course and customer
 * data. SetUp opens a data module, builds the helper on it and logs in a user; TearDown takes this
 * apart in reverse. Two connections are in play: the writers and readers go through the base
 * class's connection, while the program's objects use the one in the data module. A date set for
 * the program's session therefore does not reach statements run by the writers. The writers turn
 * null strings into SQL NULL, which is how open ends and absent values are stored.
 */
#pragma once

// A workstation over the test database (data module, helper object, user 7 at location 1) and
// small writers of courses, intervals, customers, prescriptions, contracts, visits and course
// assignments in the form the program stores them.

#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"
#include "support/whenmodal.h"

#include <QStringList>

#include <functional>
#include <memory>

class CourseTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        dm = std::make_unique<TDM>();
        dm->ADOConnection.Open(Params());
        helper = std::make_unique<TOstraHelperClass>(nullptr, dm.get());
        // The location is read again at each call, so a test can change activeLocation in the
        // middle of its run and the helper follows.
        helper->ActiveStandortSource = [this] { return activeLocation; };
        user.i_BenutzerID = 7;
        helper->SetBenutzer(&user);
        // The global login points to a member of this fixture, which is why TearDown clears it
        // before the fixture goes away.
        SetLoggedInUser(&user);
    }
    void TearDown() override
    {
        // Triggers belong to the tables and not to a session. One left behind would refuse the
        // same statement in later tests.
        for (const QString& name : m_triggers)
            exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + name);
        SetLoggedInUser(nullptr);
        // The helper was built on the data module's pointer, so it has to go first.
        helper.reset();
        dm.reset();
    }

    TConnection& conn() { return dm->ADOConnection; }
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }
    // A missing row and a NULL column both come back as a null string; a caller that must tell
    // them apart has to count the rows.
    static QString value(const QString& sql)
    {
        const QVariant v = Conn().SelectValue(sql);
        return v.isValid() && !v.isNull() ? v.toString() : QString();
    }
    // The text is appended after FROM, so it may carry a condition too, as in "tab_besuchsverlauf
    // WHERE Datum >= '2027-01-01'".
    static int count(const QString& sqlFrom)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM ") + sqlFrom).toInt();
    }
    // Every row of a statement, its columns joined by "|".
    static QStringList rows(const QString& sql)
    {
        QStringList out;
        for (const QVariantList& row : Conn().Select(sql).Rows) {
            QStringList cells;
            // NULL becomes "-", so the number of parts stays the same: the values A, NULL and 2
            // give "A|-|2".
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("-") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The server's date of the program's session, at noon.
    void setToday(const QString& day)
    {
        // In MySQL this fixes NOW() and CURDATE() for this session alone. Other sessions,
        // including the one the writers use, keep the real clock.
        conn().ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1 12:00:00')").arg(day));
    }

    static QString q(const QString& value)
    {
        // Null and empty differ here: a default QString() gives NULL, an empty but non-null string
        // gives ''.
        return value.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + value + QLatin1Char('\'');
    }

    static void kurs(const QString& id, int location, const QString& name, const QString& from,
                     const QString& to = QString(), int max = 15)
    {
        // Each arg call fills the lowest markers still open, so the calls must stay in the order
        // of the columns; the call with three strings fills %3 to %5 at once.
        exec(
            QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, GueltigBis, "
                           "MaxTeilnehmer) VALUES (%1, %2, %3, %4, %5, %6)")
                .arg(q(id))
                .arg(location)
                .arg(q(name), q(from), q(to))
                .arg(max));
    }
    // An interval from `from` at `start` minutes, 45 minutes long.
    static void serie(const QString& id, int location, const QString& kursID, const QString& from, int start,
                      int intervall = 2, const QString& to = QString(), const QString& leiter = QString(),
                      int ort = 0)
    {
        // The end is derived from the start: 735 minutes is 12:15 and gives 780, 13:00. An ort of
        // 0 means no place and is stored as NULL.
        exec(QStringLiteral(
                 "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, GueltigBis, "
                 "Zeit_Start, Zeit_Ende, SerieIntervall, Kursleiter_ID, Kursort_ID) VALUES "
                 "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                 .arg(q(id))
                 .arg(location)
                 .arg(q(kursID), q(from), q(to))
                 .arg(start)
                 .arg(start + 45)
                 .arg(intervall)
                 .arg(q(leiter), ort ? QString::number(ort) : QStringLiteral("NULL")));
    }
    // The position counts the dates of the series from 0. For a weekly series from 7 January 2026,
    // position 9 is 63 days later, 11 March.
    static void ausfall(const QString& serieID, int location, int pos)
    {
        exec(QStringLiteral("INSERT INTO tab_kurse_serienex (QuellTermin_ID, Standort_ID, SeriePos) VALUES "
                            "(%1, %2, %3)")
                 .arg(q(serieID))
                 .arg(location)
                 .arg(pos));
    }
    static void kunde(const QString& id, int location, const QString& vorname, const QString& nachname,
                      bool aktiv = true)
    {
        exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv) VALUES "
                            "(%1, %2, %3, %4, %5)")
                 .arg(q(id))
                 .arg(location)
                 .arg(q(vorname), q(nachname))
                 .arg(aktiv ? 1 : 0));
    }
    // A Rehasport (1) or Funktionstraining (2) prescription.
    static void rezept(const QString& id, int location, const QString& kundeID, int art, int anzahl,
                       const QString& bis = QString(), int fertig = 0, const QString& ar3 = QString())
    {
        // The start is fixed at 2020-01-01 and the weekly number at 2, so a test that needs other
        // values has to update the row afterwards.
        exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                            "GueltigAb, GueltigBis, istFertig, AR3_Datum, DurchfuehrungProWoche) VALUES "
                            "(%1, %2, %3, %4, %5, '2020-01-01', %6, %7, %8, 2)")
                 .arg(q(id))
                 .arg(location)
                 .arg(q(kundeID))
                 .arg(art)
                 .arg(anzahl)
                 .arg(q(bis))
                 .arg(fertig)
                 .arg(q(ar3)));
    }
    static void vertrag(const QString& id, int location, const QString& kundeID, const QString& ab,
                        const QString& bis = QString(), int fertig = 0)
    {
        // The contract's id goes into a column called Rezept_ID, as with prescriptions. Visits
        // refer to either kind through RKV_ID, so the two kinds need different ids.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, GueltigAb, GueltigBis, "
                 "istFertig, Modellname) VALUES (%1, %2, %3, %4, %5, %6, 'Fitness flexibel')")
                 .arg(q(id))
                 .arg(location)
                 .arg(q(kundeID), q(ab), q(bis))
                 .arg(fertig));
    }
    // `n` counted visits of a prescription, the first on `first`, one a day.
    static void besuche(const QString& rezeptID, int location, int n, const QString& first)
    {
        // The id comes from the row count and is read anew on each turn: an empty table gives
        // BV00000001, the next turn BV00000002. Ids written by hand must not lie ahead of that
        // count. Three visits from 1 March fall on 1, 2 and 3 March.
        for (int i = 0; i < n; ++i)
            exec(QStringLiteral(
                     "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                     "VALUES ('BV%1', %2, %3, DATE_ADD(%4, INTERVAL %5 DAY), 2)")
                     .arg(value(QStringLiteral("SELECT COUNT(*) + 1 FROM tab_besuchsverlauf")).toInt(), 8, 10,
                          QLatin1Char('0'))
                     .arg(location)
                     .arg(q(rezeptID), q(first))
                     .arg(i));
    }
    static void zuordnung(const QString& rkvID, int location, const QString& serieID, const QString& ab,
                          const QString& bis = QString())
    {
        exec(QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb, "
                            "GueltigBis) VALUES (%1, %2, %3, %4, %5)")
                 .arg(q(rkvID))
                 .arg(location)
                 .arg(q(serieID), q(ab), q(bis)));
    }
    // A trigger that refuses the statement, removed after the test.
    void addFailingTrigger(const QString& name, const QString& event)
    {
        // SQLSTATE 45000 is the state for errors raised by a statement's own author. The event is
        // the part between name and FOR EACH ROW, such as "BEFORE INSERT ON tab_kurse".
        exec(QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                            "'kaputt'")
                 .arg(name, event));
        // Noted only after the creation went through. The removal uses IF EXISTS, so a test may
        // also drop the trigger itself.
        m_triggers << name;
    }

    // Runs Body on the next modal dialog of type T once it is up; Body must close it.
    template <class T> static void whenModal(std::function<void(T&)> Body) { WhenModal<T>(std::move(Body)); }

    // Declared before the helper, so that even without TearDown the helper is destroyed first.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TOstraHelperClass> helper;
    TOstraBenutzerClass user;
    int activeLocation = 1;

private:
    QStringList m_triggers;
};
