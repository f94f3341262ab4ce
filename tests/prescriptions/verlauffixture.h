#pragma once

// The visit history of prescription pages: a page as the Rehasport and Funktionstraining pages
// build it on the base, and visits of the fixture's customer. The server's day is Wednesday
// 12.03.2025 (ISO week 11).

#include "core/data/globaldbvalues.h"
#include "core/mainwindow/workplaceservices.h"
#include "rezeptfixture.h"

#include <QDate>

#include <chrono>
#include <functional>
#include <thread>

// Whether the session waits for a row lock. The server refreshes the table it reads only after
// a tenth of a second without readers, so the callers ask less often than that.
inline bool waitsForLock(TConnection& c, unsigned long session)
{
    return c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE "
                                        "trx_mysql_thread_id = %1 AND trx_state = 'LOCK WAIT'")
                             .arg(session))
               .toInt() > 0;
}

// Asks every 150 ms until the answer is yes or ten seconds have passed.
inline bool within10s(const std::function<bool()>& yes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (yes())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
}

// A new visit is a participation (service 2), as on the Rehasport and Funktionstraining pages.
class VerlaufPage : public TFRAME_Rezept_DEFAULT
{
public:
    VerlaufPage(QWidget* owner, int kind) : TFRAME_Rezept_DEFAULT(owner, kind) {}

    bool Check_DataComplete() override { return true; }
    void ClientDataSet_Rezeptverlauf_EditNewRecord(TDataSet& DataSet) override
    {
        TFRAME_Rezept_DEFAULT::ClientDataSet_Rezeptverlauf_EditNewRecord(DataSet);
        DataSet.FieldByName(QStringLiteral("Leistung")).SetAsInteger(NewLeistung);
    }

    int NewLeistung = 2;
};

class VerlaufTest : public RezeptPageTest
{
protected:
    void SetUp() override
    {
        RezeptPageTest::SetUp();
        GlobalDbValues().SetConnection(&dm.ADOConnection);
        GlobalDbValues().Reset();
        window->DSigZertifikatLoaded = false;
    }
    void TearDown() override
    {
        delete vpage.data();
        GlobalDbValues().Reset();
        GlobalDbValues().SetConnection(nullptr);
        RezeptPageTest::TearDown();
    }

    // The page of a prescription with its visit page shown.
    VerlaufPage* openVerlauf(const QString& id)
    {
        const int kind = kindOf(id);
        delete vpage.data();
        vpage = new VerlaufPage(record, kind);
        vpage->setParent(nullptr);
        vpage->resize(900, 650);
        vpage->show();
        EXPECT_TRUE(vpage->Load_Rezept(QStringLiteral("KN00000001"), QStringLiteral("1"), kind, id));
        vpage->TabSet_Rezept_Default->setCurrentIndex(1);
        return vpage;
    }

    // A stored visit; datum "yyyy-mm-dd hh:mm".
    static void addVisit(const QString& id, const QString& rezept, const QString& datum, int leistung = 2,
                         int standort = 1)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                           "Leistung) VALUES ('%1', %2, '%3', '%4', %5)")
                .arg(id)
                .arg(standort)
                .arg(rezept, datum)
                .arg(leistung));
    }

    // The prescription's visits as "id date time|remark", by date.
    static QStringList visits(const QString& rezept)
    {
        QStringList out;
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT Verlauf_ID, DATE_FORMAT(Datum, '%Y-%m-%d %H:%i') d, "
                                 "IFNULL(Bemerkung, '<NULL>') b FROM tab_besuchsverlauf WHERE RKV_ID = '") +
                  rezept + QStringLiteral("' ORDER BY Datum, Verlauf_ID"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Verlauf_ID")).AsString() + QLatin1Char(' ') +
                       q.FieldByName(QStringLiteral("d")).AsString() + QLatin1Char('|') +
                       q.FieldByName(QStringLiteral("b")).AsString();
        return out;
    }

    static TDateTime day(int y, int m, int d) { return EncodeDate(y, m, d); }

    // Enters a new visit on the page and saves the page; the save's result.
    bool enterVisit(VerlaufPage* p, TDateTime datum, const QString& bemerkung = QString())
    {
        p->New_Verlaufseintrag();
        TClientDataSet& w = p->ClientDataSet_Rezeptverlauf_Edit;
        if (w.State() != dsInsert)
            return false;
        w.FieldByName(QStringLiteral("Datum")).SetAsDateTime(datum);
        if (!bemerkung.isEmpty())
            w.FieldByName(QStringLiteral("Bemerkung")).SetAsString(bemerkung);
        return p->Save_Rezept();
    }

    QPointer<VerlaufPage> vpage;
};
