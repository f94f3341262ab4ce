/*
 * Lets tests run the logic of TCheckInOut against a database while its overridden hooks write what
 * they receive into public members. CheckInTest makes a fresh RecordingCheckIn for each test on
 * the connection of CourseTest, and counts reloads of the day list through the shared
 * TageslisteServices. A test first inserts its rows with the static helpers, then checks a
 * customer in and reads the recorded lists. The hooks for the signature work as a pair: SetDSData
 * stores a pending record and StartSignatur notes the id of the newest one.
 */
#pragma once

// A check-in workstation over the test database: the controller with the main window's parts
// replaced by recorders (melodies, info-panel entries, pending signature, the day list's reload).

#include "checkin/checkinout/checkinout.h"
#include "checkin/checkinout/frame_auswahlcheckin.h"
#include "checkin/tageslistehook.h"
#include "coursefixture.h"

#include <QPointer>

#include <memory>

class RecordingCheckIn : public TCheckInOut
{
public:
    explicit RecordingCheckIn(TConnection& c) : m_conn(c) {}
    // The frame is created without a parent, so it is deleted here, before the base class goes. If
    // it was destroyed elsewhere the QPointer is null and the delete does nothing.
    ~RecordingCheckIn() override { delete frame; }

    struct Info
    {
        QString title;
        QStringList lines;
    };
    struct DS
    {
        QString id;
        int standort = 0;
        QString kunde;
        TDateTime zeit = 0;
        int vre = 0;
    };

    int standort = 1;
    bool login = true;
    bool dsig = false;
    // Counts each call of Connection(), so a test can tell whether an action asked for the
    // database at all.
    int connectionUses = 0;
    QStringList melodies;
    std::vector<Info> infos;
    QStringList errors;
    std::vector<DS> ds;
    int signatures = 0;
    QStringList signedFor; // the pending record's id at each start of the pad
    QPointer<TFRAME_AuswahlCheckIN> frame;
    // Optional hook that lets a test act or look at the state at the very moment a melody starts.
    std::function<void(const QString&)> onMelody;

    TConnection& Connection() const override
    {
        // The override is const but has to count, hence the cast. It is valid as long as the
        // object itself is not created const, as in CheckInTest.
        ++const_cast<RecordingCheckIn*>(this)->connectionUses;
        return m_conn;
    }
    int AktiverStandort() const override { return standort; }
    bool IsLoginStandort() const override { return login; }
    void PlayJingle(const QString& Melody) override
    {
        // The melody is noted before the hook runs, so the hook already finds it in the list.
        melodies << Melody;
        if (onMelody)
            onMelody(Melody);
    }
    void PostKundeInfo(CheckIn::TKunde& Kunde) override
    {
        // The lines are taken at the time of posting, so what the customer object collects later
        // does not appear in this entry.
        infos.push_back({QStringLiteral("Hinweis - ") + Kunde.KundeName, Kunde.InfoLines()});
    }
    void PostError(const QString& Title, const QString& Msg) override
    {
        errors << Title + QStringLiteral(": ") + Msg;
    }
    bool DSigAktiv() const override { return dsig; }
    // Clears the pending records only. The count of pad starts and signedFor keep growing over the
    // whole test.
    void ResetDSData() override { ds.clear(); }
    void SetDSData(const QString& id, int s, const QString& k, TDateTime t, int vre) override
    {
        ds.push_back({id, s, k, t, vre});
    }
    void StartSignatur() override
    {
        ++signatures;
        // An empty text marks a start of the pad without a pending record, which keeps signedFor
        // as long as the count.
        signedFor << (ds.empty() ? QString() : ds.back().id);
    }
    TFRAME_AuswahlCheckIN* ShowAuswahlFrame(bool) override
    {
        // One frame is kept and handed out again, so several waiting customers share it. It is not
        // shown here; a test that clicks has to show it itself.
        if (!frame)
            frame = new TFRAME_AuswahlCheckIN(nullptr);
        return frame;
    }

    // Every line posted for customers, in order.
    QStringList allLines() const
    {
        QStringList out;
        for (const Info& i : infos)
            out << i.lines;
        return out;
    }

private:
    // Only a reference, so the connection must outlive this object.
    TConnection& m_conn;
};

class CheckInTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        // The hook captures this fixture but lives in shared services, which is why TearDown has
        // to clear it before the fixture is gone.
        TageslisteServices().TageslisteNachladen = [this](const QString&, int) { ++reloads; };
        TageslisteServices().CheckOutImFrame = nullptr;
        checkIn = std::make_unique<RecordingCheckIn>(conn());
        // A Wednesday at noon on the workstation's session.
        setToday(QStringLiteral("2026-03-11"));
    }
    void TearDown() override
    {
        // The controller goes before CourseTest takes down its part, because it still refers to
        // the connection.
        checkIn.reset();
        TageslisteServices().TageslisteNachladen = nullptr;
        CourseTest::TearDown();
    }

    // The session's clock at a time of today.
    void setNow(const QString& dateTime)
    {
        // The server's session variable stops the clock for this connection only: NOW() gives the
        // same moment until the next call.
        conn().ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1')").arg(dateTime));
    }

    // A customer of location 1 with a Rehasport prescription: 20 units, two a week recommended.
    static void rehaKunde(const QString& kunde, const QString& rezept, int anrede = 1)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, IstAktiv, Anrede_ID) "
                 "VALUES (%1, 1, 'Max', 'Muster', 1, %2)")
                 .arg(q(kunde))
                 .arg(anrede));
        exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                            "GueltigAb, EmpfAnzProWoche) VALUES (%1, 1, %2, 1, 20, '2026-01-01', 2)")
                 .arg(q(rezept), q(kunde)));
    }
    static void visit(const QString& id, const QString& rkv, const QString& datum, int leistung = 2)
    {
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES (%1, 1, %2, %3, %4)")
                .arg(q(id), q(rkv), q(datum))
                .arg(leistung));
    }
    // A contract with a flat rate in slot 1, bound to a prescription.
    static void vertragMitFlatrate(const QString& id, const QString& kunde, const QString& verordnung)
    {
        // The update sets the column to itself, so a second contract in the same test does not
        // fail on the existing service row.
        exec(
            QStringLiteral("INSERT INTO tab_vertrag_dienstleistungen (Dienstleistung_ID, Bezeichnung) VALUES "
                           "(1, 'Gerätetraining') ON DUPLICATE KEY UPDATE Bezeichnung=Bezeichnung"));
        // Verordnung_ID ties the contract to the prescription, and the row in
        // tab_vertrag_leistungen below then gives it the flat rate.
        exec(QStringLiteral(
                 "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, GueltigAb, Modellname, "
                 "Verordnung_ID) VALUES (%1, 1, %2, '2026-01-01', 'Fit plus', %3)")
                 .arg(q(id), q(kunde), q(verordnung)));
        exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, "
                            "Dienstleistung_ID, Typ, DPZ, DPZ_Art) VALUES (%1, 1, 1, 1, 2, 0, 'Flatrate')")
                 .arg(q(id)));
    }

    std::unique_ptr<RecordingCheckIn> checkIn;
    int reloads = 0;
};
