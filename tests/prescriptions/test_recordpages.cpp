// Prescription and contract pages of the customer record, with stand-in page classes on the real
// page base and a stand-in contract page.

#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/recordwriters.h"
#include "customers/record/vertraglaufzeit.h"
#include "platform/clientdataset.h"
#include "prescriptions/rezeptfixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

namespace {

QString select(const QString& sql)
{
    const QVariant v = DMConnection()->SelectValue(sql);
    return v.isNull() ? QStringLiteral("<none>") : v.toString();
}

// A prescription page of one page class: the shared page base standing in for the kind's page.
class KindPage : public TestRezeptPage
{
public:
    KindPage(QWidget* owner, int kind, QString cls) : TestRezeptPage(owner, kind), ClassName(std::move(cls)) {}
    bool Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                     const QString& Rezept_ID) override
    {
        ++Loads;
        return TestRezeptPage::Load_Rezept(Kunden_ID, Standort_ID, RezeptArt, Rezept_ID);
    }
    void SetDefaultRezeptData() override
    {
        ++Defaults;
        TestRezeptPage::SetDefaultRezeptData();
    }

    QString ClassName;
    int Loads = 0;
    int Defaults = 0;
};

// A contract page: loads the contract's model name and captions its tab through the record.
class FakeVertragPage : public QWidget, public TKundeVertragPage
{
public:
    explicit FakeVertragPage(TKundenRecordHost& record) : QWidget(record.RecordWidget()), Record(record) {}
    QWidget* PageWidget() override { return this; }
    bool Load_Vertrag(const QString&, const QString& Standort_ID, const QString& Vertrag_ID) override
    {
        ++Loads;
        Modell = select(QStringLiteral("SELECT Modellname FROM tab_vertraege WHERE Rezept_ID = '%1' AND "
                                       "StandortID = %2")
                            .arg(Vertrag_ID, Standort_ID));
        return Modell != QLatin1String("<none>");
    }
    bool Save_Vertrag() override
    {
        ++Saves;
        return Saveable;
    }
    void Cancel_Vertrag() override { ++Cancels; }
    void SetParentFrameKundeTabTitle() override { Record.SetVertragTabTitle(*this, Modell + QStringLiteral(" vom 01.03.2025")); }
    void SelectFirstTab() override {}
    TColor PageColor() const override { return TColor(0xD0E0F0); }
    TDataSet* VertragDataSet() override { return &Vertrag; }
    TDataSet* LeistungenDataSet() override { return &Leistungen; }
    TDataSet* KostenDataSet() override { return &Kosten; }

    TKundenRecordHost& Record;
    QString Modell;
    int Loads = 0, Saves = 0, Cancels = 0;
    bool Saveable = true;
    TMemTable Vertrag, Leistungen, Kosten;
};

} // namespace

class RecordPagesTest : public RezeptPageTest
{
protected:
    struct PageClass
    {
        int kind, form;
        const char* cls;
    };
    static constexpr PageClass Classes[] = {{1, 1, "TFRAME_Rezept_REHA_FUNKTION"},
                                            {2, 1, "TFRAME_Rezept_REHA_FUNKTION"},
                                            {1, 2, "TFRAME_Rezept_REHA_FUNKTION_2011"},
                                            {2, 2, "TFRAME_Rezept_REHA_FUNKTION_2011"},
                                            {3, 0, "TFRAME_Rezept_ERGO_PHYSIO"},
                                            {5, 0, "TFRAME_Rezept_ERGO_PHYSIO"}};

    void SetUp() override
    {
        RezeptPageTest::SetUp();
        for (const PageClass& c : Classes) {
            const QString cls = QString::fromLatin1(c.cls);
            RegisterRezeptPage(c.kind, c.form, cls, [cls](TKundenRecordHost& host, int kind) -> TKundeRezeptPage* {
                return new KindPage(host.RecordWidget(), kind, cls);
            });
        }
        RegisterVertragPage([this](TKundenRecordHost& host, int) -> TKundeVertragPage* {
            auto* page = new FakeVertragPage(host);
            contracts << page;
            return page;
        });
    }
    void TearDown() override
    {
        for (const PageClass& c : Classes)
            UnRegisterRezeptPage(c.kind, c.form);
        UnRegisterVertragPage();
        RegisterRezeptDuplikationDialog({});
        SetVertragLaufzeitHook({});
        RezeptPageTest::TearDown();
    }

    bool openWith(const QString& id) { return window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, id); }
    KindPage* pageOf(const QString& id) const
    {
        return dynamic_cast<KindPage*>(record->findChild<QWidget*>(QStringLiteral("RezeptFrame_") + id));
    }
    QStringList tabs(const QTabBar* bar) const
    {
        QStringList out;
        for (int i = 0; i < bar->count(); ++i)
            out << bar->tabText(i);
        return out;
    }
    int currentTab() const { return record->TabSet_Rezepte->currentIndex(); }

    // A card row of the customer.
    static void addKarte(const QString& id, const QString& name, bool archiv, const QString& kasse = "1234567")
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                                      "Familienname, Vorname, istArchiv) VALUES ('%1', 1, 'KN00000001', '%4', "
                                      "'%2', 'Max', %3)")
                           .arg(id, name)
                           .arg(archiv ? 1 : 0)
                           .arg(kasse));
    }
    // A contract of the customer: 0 current, 1 ended, 2 paused.
    static void addVertrag(const QString& id, int fertig, const QString& modell)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Modellname, "
                                      "GueltigAb, istFertig) VALUES ('%1', 1, 'KN00000001', '%2', '2025-03-01', %3)")
                           .arg(id, modell)
                           .arg(fertig));
    }
    // Shows the main window with the record, so that clicks and focus arrive as a user's do.
    void showRecord(QWidget* sheet)
    {
        window->resize(1400, 900);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        record->PageControl_Kunde->setCurrentWidget(sheet);
        QCoreApplication::processEvents();
    }
    static void click(TOstraDevDbGrid* grid, int row = 0)
    {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QList<FakeVertragPage*> contracts;
};

// A service key opens the page whose class the kind and the stored form choose, with the kind's
// titles and a tab captioned by the kind and the issue date; the insured person is that of the
// card row the prescription names, an archived one included.
TEST_F(RecordPagesTest, ServiceKeyOpensThePageOfItsKindAndForm)
{
    addKarte(QStringLiteral("KV00000001"), QStringLiteral("Altmann"), true);
    addKarte(QStringLiteral("KV00000002"), QStringLiteral("Mann"), false);
    addRezept(QStringLiteral("PR00000001"), QStringLiteral("KVK_ID = 'KV00000001'"));
    addRezept(QStringLiteral("ER00000002"), QStringLiteral("KVK_ID = 'KV00000002'"));
    addRezept(QStringLiteral("RR00000003"), QStringLiteral("FormVersion = 1"));
    addRezept(QStringLiteral("RR00000004"), QStringLiteral("FormVersion = 2"));
    addRezept(QStringLiteral("FR00000005"), QStringLiteral("FormVersion = 1"));
    const struct
    {
        const char* id;
        const char* cls;
        const char* tab;
        const char* title;
        const char* subtitle; // nullptr: hidden
        const char* nachname;
    } cases[] = {
        {"PR00000001", "TFRAME_Rezept_ERGO_PHYSIO", "Physiorezept - 01.02.2025", "Heilmittelverordnung 13",
         "Maßnahmen der Physikalischen Therapie/\n\rPodologischen Therapie", "Altmann"},
        {"ER00000002", "TFRAME_Rezept_ERGO_PHYSIO", "Ergorezept - 01.02.2025", "Heilmittelverordnung 18",
         "Maßnahmen der Ergotherapie", "Mann"},
        {"RR00000003", "TFRAME_Rezept_REHA_FUNKTION", "Reharezept - 01.02.2025", "Antrag auf Kostenübernahme",
         nullptr, ""},
        {"RR00000004", "TFRAME_Rezept_REHA_FUNKTION_2011", "Reharezept - 01.02.2025",
         "Antrag auf Kostenübernahme", nullptr, ""},
        {"FR00000005", "TFRAME_Rezept_REHA_FUNKTION", "Funktionstraining - 01.02.2025",
         "Antrag auf Kostenübernahme", nullptr, ""}};
    int tab = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        ASSERT_TRUE(openWith(id));
        KindPage* page = pageOf(id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->ClassName, QString::fromLatin1(c.cls));
        EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Rezepte);
        EXPECT_EQ(currentTab(), ++tab);
        EXPECT_EQ(record->TabSet_Rezepte->tabText(tab), QString::fromUtf8(c.tab));
        EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), tab);
        EXPECT_EQ(page->parentWidget(), record->OstraDevPanelControl_Rezepte->GetPanel(tab));
        EXPECT_EQ(record->RezeptPageOfTab(tab), page);
        EXPECT_EQ(page->Label_Title_Rezept()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(page->Label_Subtitle_Rezept()->isHidden(), c.subtitle == nullptr);
        if (c.subtitle) {
            EXPECT_EQ(page->Label_Subtitle_Rezept()->text(), QString::fromUtf8(c.subtitle));
        }
        EXPECT_EQ(page->ADOQuery_Rezept()->FieldByName(QStringLiteral("Nachname")).AsString(),
                  QString::fromUtf8(c.nachname));
    }
    EXPECT_EQ(record->RezeptPages().size(), 5);
}

// Without a page class for the stored kind and form nothing opens and the caller hears false:
// a form the program knows says that its page is not there yet, any other that it cannot be shown.
TEST_F(RecordPagesTest, StoredFormWithoutAPageClassOpensNoPage)
{
    UnRegisterRezeptPage(1, 1);
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 1"));
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("FormVersion = 3"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "\"Rezeptansicht Rehabilitationssport\" ist noch nicht verfügbar!");
    EXPECT_FALSE(openWith(QStringLiteral("RR00000001")));
    dialogs.Answer(mrOk, "Diese Verordnung kann nicht angezeigt werden (Rezeptart 1, Formularversion 3).");
    EXPECT_FALSE(openWith(QStringLiteral("RR00000002")));
    dialogs.Answer(mrOk, "(Rezeptart 2, Formularversion 0)");
    EXPECT_FALSE(openWith(QStringLiteral("FR00000009")));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(pageOf(QStringLiteral("RR00000001")), nullptr);
    EXPECT_EQ(tabs(record->TabSet_Rezepte), QStringList{QStringLiteral("Rezeptübersicht")});
    EXPECT_EQ(record->OstraDevPanelControl_Rezepte->Count(), 1);
    // A malformed key still reaches the caller.
    EXPECT_THROW(openWith(QStringLiteral("RR0000001")), Exception);
}

// The active list opens a prescription by a double click; opening it again only selects its page,
// which keeps what it shows.
TEST_F(RecordPagesTest, ReopeningSelectsTheOpenPage)
{
    addRezept(QStringLiteral("RR00000001"));
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("Ausstellungsdatum = '2025-02-11'"));
    addRezept(QStringLiteral("RR00000003"), QStringLiteral("istFertig = 1"));
    addRezept(QStringLiteral("RR00000004"), QStringLiteral("istFertig = 2"));
    addRezept(QStringLiteral("RR00000005"), QStringLiteral("istFertig = 1, AbgebrochenAm = '2025-03-01'"));
    // Loaded again, the customer has prescriptions and the record its page "Rezepte".
    ASSERT_TRUE(openWith(QString()));
    record->Load_KundeRezepte(QStringLiteral("KN00000001"));
    const auto ids = [](TDataSet& ds) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("Rezept_ID")).AsString() + QLatin1Char('/') +
                       ds.FieldByName(QStringLiteral("RezeptArt")).AsString();
        return out;
    };
    EXPECT_EQ(ids(record->ClientDataSet_Kunde_Rezepte_aktiv),
              (QStringList{QStringLiteral("RR00000001/Rehabilitationssport"), QStringLiteral("RR00000002/Rehabilitationssport")}));
    EXPECT_EQ(ids(record->ClientDataSet_Kunde_Rezepte_fertig),
              (QStringList{QStringLiteral("RR00000003/Rehabilitationssport"), QStringLiteral("RR00000005/Rehabilitationssport")}));
    EXPECT_EQ(record->ClientDataSet_Kunde_Rezepte_fertig.FieldByName(QStringLiteral("AG")).AsInteger(), 1);

    showRecord(record->TabSheet_Kunde_Rezepte);
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Rezepte_Aktuell;
    for (int row : {1, 0}) {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        record->TabSet_Rezepte->setCurrentIndex(0);
    }
    EXPECT_EQ(tabs(record->TabSet_Rezepte),
              (QStringList{QStringLiteral("Rezeptübersicht"), QStringLiteral("Reharezept - 11.02.2025"),
                           QStringLiteral("Reharezept - 01.02.2025")}));
    KindPage* second = pageOf(QStringLiteral("RR00000002"));
    ASSERT_NE(second, nullptr);
    // What the page shows stays as it is when it is opened again.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET Ausstellungsdatum = '2025-02-20' WHERE Rezept_ID = 'RR00000002'"));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000002")));
    EXPECT_EQ(currentTab(), 1);
    EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), 1);
    EXPECT_EQ(second->Loads, 1);
    EXPECT_EQ(record->TabSet_Rezepte->tabText(1), QStringLiteral("Reharezept - 11.02.2025"));
    EXPECT_EQ(record->RezeptPages().size(), 2);
}

// Closing a page selects the tab at its place, or the last one; with one page left, that page;
// with none, the overview. A page that closes itself goes the same way.
TEST_F(RecordPagesTest, ClosingAPageSelectsTheTabAtItsPlace)
{
    for (const char* id : {"RR00000001", "RR00000002", "RR00000003"})
        addRezept(QString::fromLatin1(id));
    const struct
    {
        int pages, close, next;
        const char* left;
    } cases[] = {{1, 1, 0, ""},      {2, 2, 1, "1"},   {2, 1, 1, "2"},
                 {3, 1, 1, "2,3"},   {3, 2, 2, "1,3"}, {3, 3, 2, "1,2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, closing " + std::to_string(c.close));
        for (int i = 1; i <= c.pages; ++i)
            ASSERT_TRUE(openWith(QStringLiteral("RR0000000%1").arg(i)));
        QPointer<KindPage> closed = pageOf(QStringLiteral("RR0000000%1").arg(c.close));
        record->TabSet_Rezepte->setCurrentIndex(c.close);
        record->Action_CloseActiveRezept->trigger();
        EXPECT_EQ(currentTab(), c.next);
        EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), c.next);
        EXPECT_EQ(record->OstraDevPanelControl_Rezepte->Count(), c.pages);
        QStringList left;
        for (TKundeRezeptPage* page : record->RezeptPages())
            left << page->PageWidget()->objectName().right(1);
        EXPECT_EQ(left.join(QLatin1Char(',')), QString::fromLatin1(c.left));
        settle();
        EXPECT_TRUE(closed.isNull());
        // The rest closes themselves, as after a provision.
        while (record->TabSet_Rezepte->count() > 1) {
            auto* page = static_cast<KindPage*>(record->RezeptPageOfTab(1));
            page->CloseRezeptPage();
            settle();
        }
        EXPECT_EQ(currentTab(), 0);
    }
}

// Every page with something unsaved asks before it closes, whichever form it has and whether the
// change is in the prescription or in its visits.
TEST_F(RecordPagesTest, ClosingAPageWithUnsavedChangesAsks)
{
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 2"));
    const struct
    {
        const char* change; // "record" or "visits"
        TModalResult answer;
        bool complete;
        bool closes;
        const char* stored;
        const char* written; // by a page that stays
    } cases[] = {
        {"record", mrAbort, true, false, "01.02.2025", ""},
        {"record", mrYes, false, false, "01.02.2025", "Subdata"},
        {"record", mrNo, true, true, "01.02.2025", ""},
        {"record", mrYes, true, true, "15.01.2025", ""},
        {"visits", mrNo, true, true, "01.02.2025", ""},
        {"visits", mrYes, true, true, "01.02.2025", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " " + std::to_string(c.answer));
        Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET Ausstellungsdatum = '2025-02-01'"));
        ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
        QPointer<KindPage> page = pageOf(QStringLiteral("RR00000001"));
        ASSERT_EQ(page->ClassName, QStringLiteral("TFRAME_Rezept_REHA_FUNKTION_2011"));
        page->Complete = c.complete;
        if (QByteArray(c.change) == "visits") {
            page->VisitsPending = true;
        } else {
            TADOQuery& q = *page->ADOQuery_Rezept();
            q.Edit();
            q.FieldByName(QStringLiteral("Ausstellungsdatum")).SetAsDateTime(EncodeDate(2025, 1, 15));
        }
        ScriptedDialogs dialogs;
        dialogs.Answer(c.answer, mtConfirmation, "Änderung der Rezeptdaten Speichern?");
        try {
            record->Action_CloseActiveRezeptExecute();
        } catch (const EAbort&) {
        }
        dialogs.VerifyAllUsed();
        settle();
        EXPECT_EQ(page.isNull(), c.closes);
        EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Ausstellungsdatum"), QString::fromLatin1(c.stored));
        if (!page.isNull()) {
            EXPECT_EQ(page->Written.join(QLatin1Char(',')), QString::fromLatin1(c.written));
            page->Complete = true;
            record->Action_Cancel_Kunde_MasterDetailDataExecute();
            page->VisitsPending = false;
            record->Action_CloseActiveRezeptExecute();
            settle();
            EXPECT_TRUE(page.isNull());
        }
    }
    // A page without changes closes at once.
    ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
    record->Action_CloseActiveRezeptExecute();
    EXPECT_EQ(record->TabSet_Rezepte->count(), 1);
}
