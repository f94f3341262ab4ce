// Prescription and contract pages of the customer record, with stand-in page classes on the real
// page base and a stand-in contract page.

#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "customers/record/rezeptduplikationhook.h"
#include "customers/record/vertraglaufzeit.h"
#include "customers/record/vertragsaktionen.h"
#include "platform/clientdataset.h"
#include "platform/report/report.h"
#include "prescriptions/rezeptfixture.h"
#include "support/heldrows.h"

#include <QApplication>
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
    // One class serves all registrations. ClassName keeps the name it was registered under, which
    // is how a test sees which registration the record picked.
    KindPage(QWidget* owner, int kind, QString cls) : TestRezeptPage(owner, kind), ClassName(std::move(cls))
    {
    }
    bool Load_Rezept(const QString& Kunden_ID, const QString& Standort_ID, int RezeptArt,
                     const QString& Rezept_ID) override
    {
        // Counted before the base class loads, so an attempt that fails is counted too.
        ++Loads;
        return TestRezeptPage::Load_Rezept(Kunden_ID, Standort_ID, RezeptArt, Rezept_ID);
    }
    void SetDefaultRezeptData() override
    {
        ++Defaults;
        TestRezeptPage::SetDefaultRezeptData();
    }

    void Load_Rezeptverlauf(int Standort_ID, const QString& Rezept_ID) override
    {
        // The base class is not called: the request is noted as location and id, for example
        // "1|RR00000001", and no visits are loaded.
        VerlaufLoads << QString::number(Standort_ID) + QLatin1Char('|') + Rezept_ID;
    }

    QString ClassName;
    QStringList VerlaufLoads;
    int Loads = 0;
    int Defaults = 0;
};

// A contract page: loads the contract's model name and captions its tab through the record.
class FakeVertragPage : public QWidget, public TKundeVertragPage
{
public:
    // The record's widget becomes the Qt parent and so owns the page. The record later moves it
    // into the panel of its tab.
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
        // Counts a refused save as well, so a test can tell a page that refused from one that was
        // never asked.
        ++Saves;
        return Saveable;
    }
    void Cancel_Vertrag() override { ++Cancels; }
    void SetParentFrameKundeTabTitle() override
    {
        // The fixed date agrees with the GueltigAb that addVertrag stores, 2025-03-01.
        Record.SetVertragTabTitle(*this, Modell + QStringLiteral(" vom 01.03.2025"));
    }
    void SelectFirstTab() override {}
    TColor PageColor() const override { return TColor(0xD0E0F0); }
    TDataSet* VertragDataSet() override { return &Vertrag; }
    TDataSet* LeistungenDataSet() override { return &Leistungen; }
    TDataSet* KostenDataSet() override { return &Kosten; }

    TKundenRecordHost& Record;
    QString Modell;
    int Loads = 0, Saves = 0, Cancels = 0;
    bool Saveable = true;
    // They stay empty, because the report test looks at which data sets are handed over and not at
    // their rows.
    TMemTable Vertrag, Leistungen, Kosten;
};

// The new-prescription dialog: stores a prescription of the given form as the user's OK would.
class FakeNeuesRezept : public TNeuesRezeptDialog
{
public:
    FakeNeuesRezept(QString id, int form) : Id(std::move(id)), Form(form) {}
    void SetKunde(const QString&, const QString&) override {}
    void AddNewRezept(const QString&, const QString&) override {}
    int ShowModal() override
    {
        // Nothing is shown: the row is stored at once and mrOk returned. Customer, location, kind
        // and date are fixed, so a test using this dialog has to work with KN00000001 at location
        // 1. KVK_ID is left out, so the prescription starts without an insurer.
        DMConnection()->ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "Ausstellungsdatum, FormVersion) VALUES ('%1', 1, 'KN00000001', 1, "
                           "'2025-03-10', %2)")
                .arg(Id)
                .arg(Form));
        return mrOk;
    }
    QString NewRezeptID() const override { return Id; }
    QString Id;
    int Form;
};

// The duplication the prescriptions install: copies the prescription under a new id.
struct FakeDuplikation
{
    // Notes its arguments and copies RR00000001 whatever id it was given, so that prescription
    // must be stored. The returned id is the one the record then opens.
    static QString Duplicate(QWidget*, const QString& id, int standort, const QString& kunde)
    {
        Loaded = id + QLatin1Char('|') + QString::number(standort) + QLatin1Char('|') + kunde;
        DMConnection()->ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "Ausstellungsdatum, FormVersion) SELECT 'RR00000021', StandortID, "
                           "Kunden_ID, RezeptArtID, Ausstellungsdatum, FormVersion FROM "
                           "tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
        return QStringLiteral("RR00000021");
    }
    // Static because the installed function has no object to keep it in; the test reads it after
    // the action.
    static inline QString Loaded;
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
    // Kinds 1 and 2 have a class for each of the forms 1 and 2. Kinds 3 and 5 share one class,
    // registered under form 0.
    static constexpr PageClass Classes[] = {
        {1, 1, "TFRAME_Rezept_REHA_FUNKTION"},      {2, 1, "TFRAME_Rezept_REHA_FUNKTION"},
        {1, 2, "TFRAME_Rezept_REHA_FUNKTION_2011"}, {2, 2, "TFRAME_Rezept_REHA_FUNKTION_2011"},
        {3, 0, "TFRAME_Rezept_ERGO_PHYSIO"},        {5, 0, "TFRAME_Rezept_ERGO_PHYSIO"}};

    void SetUp() override
    {
        RezeptPageTest::SetUp();
        // The record's own behaviour without the prescriptions' duplication.
        RezeptDuplikation().Duplicate = {};
        for (const PageClass& c : Classes) {
            const QString cls = QString::fromLatin1(c.cls);
            // The class name is captured by value, as the factory runs when a page is opened, long
            // after this loop has ended.
            RegisterRezeptPage(c.kind, c.form, cls,
                               [cls](TKundenRecordHost& host, int kind) -> TKundeRezeptPage* {
                                   return new KindPage(host.RecordWidget(), kind, cls);
                               });
        }
        // Notes each contract page in the order of creation, so contracts[0] is the first one
        // opened. The lambda holds this and must be unregistered before the fixture goes.
        RegisterVertragPage([this](TKundenRecordHost& host, int) -> TKundeVertragPage* {
            auto* page = new FakeVertragPage(host);
            contracts << page;
            return page;
        });
    }
    void TearDown() override
    {
        // The registrations are not part of the fixture and would stay in force for the next test.
        // A test may have removed one of them already, so removing it again has to be harmless.
        for (const PageClass& c : Classes)
            UnRegisterRezeptPage(c.kind, c.form);
        UnRegisterVertragPage();
        RezeptDuplikation().Duplicate = {};
        // Hooks set by a test may refer to its local variables, so they must not remain once the
        // test has ended.
        SetVertragLaufzeitHook({});
        SetNeuerVertragHook({});
        RezeptPageTest::TearDown();
    }

    // The beginning of the key decides what opens: RR, FR, PR and ER are prescriptions, VG is a
    // contract. An empty key just loads the customer.
    bool openWith(const QString& id) { return window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, id); }
    // The page is found by its object name, "RezeptFrame_" and the id. Null means that no such
    // page exists or that it is not a KindPage.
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
    // Tab 0 is the overview, so the prescription pages begin at 1.
    int currentTab() const { return record->TabSet_Rezepte->currentIndex(); }

    // A card row of the customer.
    static void addKarte(const QString& id, const QString& name, bool archiv,
                         const QString& kasse = "1234567")
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, "
                           "Familienname, Vorname, istArchiv) VALUES ('%1', 1, 'KN00000001', '%4', "
                           "'%2', 'Max', %3)")
                .arg(id, name)
                .arg(archiv ? 1 : 0)
                .arg(kasse));
    }
    // A contract of the customer: 0 current, 1 ended, 2 paused.
    static void addVertrag(const QString& id, int fertig, const QString& modell)
    {
        // The start date is the same for each contract, which is why the tab captions expected
        // below end in "vom 01.03.2025".
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Modellname, "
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
        // Keyboard focus works in an active window only. If the window does not become active, the
        // assertion leaves this helper and the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        record->PageControl_Kunde->setCurrentWidget(sheet);
        QCoreApplication::processEvents();
    }
    // row counts the data rows from 0, FixedRows skips the heading. The click goes to the
    // viewport, because that is the widget of a scroll area that receives the mouse.
    static void click(TOstraDevDbGrid* grid, int row = 0)
    {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Not owned here. An entry stays in the list after the record has deleted its page, so it must
    // not be used from then on.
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
    // The last three prescriptions name no card, so their insured name is expected to be empty.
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
    } cases[] = {{"PR00000001", "TFRAME_Rezept_ERGO_PHYSIO", "Physiorezept - 01.02.2025",
                  "Heilmittelverordnung 13",
                  "Maßnahmen der Physikalischen Therapie/\n\rPodologischen Therapie", "Altmann"},
                 {"ER00000002", "TFRAME_Rezept_ERGO_PHYSIO", "Ergorezept - 01.02.2025",
                  "Heilmittelverordnung 18", "Maßnahmen der Ergotherapie", "Mann"},
                 {"RR00000003", "TFRAME_Rezept_REHA_FUNKTION", "Reharezept - 01.02.2025",
                  "Antrag auf Kostenübernahme", nullptr, ""},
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
        // No page is closed in this loop, so each takes the next tab, from 1 for the first to 5
        // for the last.
        EXPECT_EQ(currentTab(), ++tab);
        EXPECT_EQ(record->TabSet_Rezepte->tabText(tab), QString::fromUtf8(c.tab));
        // Tab bar and panel control are two widgets that have to stand at the same index, with the
        // page inside the panel of its tab. Closing and reopening pages depend on this match.
        EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), tab);
        EXPECT_EQ(page->parentWidget(), record->OstraDevPanelControl_Rezepte->GetPanel(tab));
        EXPECT_EQ(record->RezeptPageOfTab(tab), page);
        EXPECT_EQ(page->Label_Title_Rezept()->text(), QString::fromUtf8(c.title));
        // isHidden looks at the label's own state, whereas isVisible would also be false while one
        // of its parents is not shown.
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
    // Takes away the class that SetUp registered for kind 1 in form 1, so that a known form has no
    // page. Form 3, used by the second prescription, was never registered.
    UnRegisterRezeptPage(1, 1);
    addRezept(QStringLiteral("RR00000001"), QStringLiteral("FormVersion = 1"));
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("FormVersion = 3"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "\"Rezeptansicht Rehabilitationssport\" ist noch nicht verfügbar!");
    EXPECT_FALSE(openWith(QStringLiteral("RR00000001")));
    dialogs.Answer(mrOk, "Diese Verordnung kann nicht angezeigt werden (Rezeptart 1, Formularversion 3).");
    EXPECT_FALSE(openWith(QStringLiteral("RR00000002")));
    // FR00000009 is not stored, so the form is reported as 0, while the kind 2 still follows from
    // the key.
    dialogs.Answer(mrOk, "(Rezeptart 2, Formularversion 0)");
    EXPECT_FALSE(openWith(QStringLiteral("FR00000009")));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(pageOf(QStringLiteral("RR00000001")), nullptr);
    // A refused opening leaves neither a tab nor a panel behind; the overview alone remains in
    // both.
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
    // State 2 belongs to neither list: below, the active one holds RR00000001 and RR00000002, the
    // finished one RR00000003 and RR00000005.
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
              (QStringList{QStringLiteral("RR00000001/Rehabilitationssport"),
                           QStringLiteral("RR00000002/Rehabilitationssport")}));
    EXPECT_EQ(ids(record->ClientDataSet_Kunde_Rezepte_fertig),
              (QStringList{QStringLiteral("RR00000003/Rehabilitationssport"),
                           QStringLiteral("RR00000005/Rehabilitationssport")}));
    // The walk in ids has left the data set at its end, so the field read here is that of the last
    // row, RR00000005.
    EXPECT_EQ(record->ClientDataSet_Kunde_Rezepte_fertig.FieldByName(QStringLiteral("AG")).AsInteger(), 1);

    showRecord(record->TabSheet_Kunde_Rezepte);
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Rezepte_Aktuell;
    // The second row is opened first, so the tabs must follow the order of opening and not that of
    // the list: 11.02. stands before 01.02.
    for (int row : {1, 0}) {
        const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + row);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // Opening a prescription moves to its own tab, so the overview has to be shown again
        // before the next row can be clicked.
        record->TabSet_Rezepte->setCurrentIndex(0);
    }
    EXPECT_EQ(tabs(record->TabSet_Rezepte),
              (QStringList{QStringLiteral("Rezeptübersicht"), QStringLiteral("Reharezept - 11.02.2025"),
                           QStringLiteral("Reharezept - 01.02.2025")}));
    KindPage* second = pageOf(QStringLiteral("RR00000002"));
    ASSERT_NE(second, nullptr);
    // What the page shows stays as it is when it is opened again.
    Conn().ExecSQL(QStringLiteral(
        "UPDATE tab_rezepte SET Ausstellungsdatum = '2025-02-20' WHERE Rezept_ID = 'RR00000002'"));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000002")));
    EXPECT_EQ(currentTab(), 1);
    EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), 1);
    // One load in all, and the caption still names 11.02. although 2025-02-20 is stored by now:
    // selecting an open page does not read it again.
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
    // Pages opened, tab closed, tab selected afterwards and the pages left. With {3, 2, 2}, page 3
    // moves up to place 2 and is selected; with {3, 3, 2}, place 3 no longer exists and the last
    // tab, 2, is taken.
    const struct
    {
        int pages, close, next;
        const char* left;
    } cases[] = {{1, 1, 0, ""},    {2, 2, 1, "1"},   {2, 1, 1, "2"},
                 {3, 1, 1, "2,3"}, {3, 2, 2, "1,3"}, {3, 3, 2, "1,2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, closing " + std::to_string(c.close));
        // The pages are opened in the order of their ids into an empty tab bar, so page 2 sits on
        // tab 2. The clean-up at the end of the round restores that starting point.
        for (int i = 1; i <= c.pages; ++i)
            ASSERT_TRUE(openWith(QStringLiteral("RR0000000%1").arg(i)));
        // A QPointer becomes null when the page is deleted, which is how the check after settle()
        // can tell a deleted page from one merely hidden.
        QPointer<KindPage> closed = pageOf(QStringLiteral("RR0000000%1").arg(c.close));
        record->TabSet_Rezepte->setCurrentIndex(c.close);
        record->Action_CloseActiveRezept->trigger();
        EXPECT_EQ(currentTab(), c.next);
        EXPECT_EQ(record->OstraDevPanelControl_Rezepte->ActiveIndex(), c.next);
        // The overview has a panel as well, so closing one of the pages leaves pages - 1 + 1
        // panels.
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
    // An answer of Abort keeps the page open, No closes it without storing, and Yes closes it only
    // if its check passes. The stored date changes in a single case: a complete prescription
    // edited and answered with Yes.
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
        {"record", mrYes, false, false, "01.02.2025", ""}, // refused by the check: nothing written
        {"record", mrNo, true, true, "01.02.2025", ""},
        {"record", mrYes, true, true, "15.01.2025", ""},
        {"visits", mrNo, true, true, "01.02.2025", ""},
        {"visits", mrYes, true, true, "01.02.2025", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " " + std::to_string(c.answer));
        // An earlier case may have stored 15.01., so each round starts again from 01.02.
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
        // A page that stays open may end the action with EAbort. That is accepted here, since the
        // checks below decide by the page itself whether it stayed.
        try {
            record->Action_CloseActiveRezeptExecute();
        } catch (const EAbort&) {
        }
        dialogs.VerifyAllUsed();
        settle();
        EXPECT_EQ(page.isNull(), c.closes);
        EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Ausstellungsdatum"),
                  QString::fromLatin1(c.stored));
        // A page that stayed would disturb the next round. Its change is cancelled and nothing is
        // pending any more, so this second close must go through and delete it.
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

// A contract key opens the contract's page, captioned by the page through the record; reopening
// selects it without loading again; a contract that cannot be loaded keeps its page without a tab
// and is not loaded again; without a registered contract page the user is told so.
TEST_F(RecordPagesTest, ContractKeyOpensTheContractPage)
{
    addVertrag(QStringLiteral("VG00000001"), 0, QStringLiteral("Fit 12"));
    addVertrag(QStringLiteral("VG00000002"), 2, QStringLiteral("Ruhend 6"));
    addVertrag(QStringLiteral("VG00000003"), 1, QStringLiteral("Alt 24"));
    ASSERT_TRUE(openWith(QStringLiteral("VG00000001")));
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Vertraege);
    EXPECT_EQ(tabs(record->TabSet_Vertraege),
              (QStringList{QStringLiteral("Übersicht Verträge"), QStringLiteral("Fit 12 vom 01.03.2025")}));
    EXPECT_EQ(record->TabSet_Vertraege->currentIndex(), 1);
    EXPECT_EQ(record->OstraDevPanelControl_Vertraege->ActiveIndex(), 1);
    ASSERT_EQ(contracts.size(), 1);
    EXPECT_EQ(contracts[0]->objectName(), QStringLiteral("VertragFrame_VG00000001"));
    EXPECT_EQ(contracts[0]->parentWidget(), record->OstraDevPanelControl_Vertraege->GetPanel(1));
    // Current (paused ones too) and ended contracts in their lists.
    const auto ids = [](TDataSet& ds) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(QStringLiteral("Rezept_ID")).AsString();
        return out;
    };
    EXPECT_EQ(ids(record->ClientDataSet_Kunde_Vertraege_Aktuell),
              (QStringList{QStringLiteral("VG00000001"), QStringLiteral("VG00000002")}));
    EXPECT_EQ(ids(record->ClientDataSet_Kunde_Vertraege_Alt), QStringList{QStringLiteral("VG00000003")});

    // Goes back to the overview first, otherwise the tab would be selected already and the
    // reopening could not show that it selects it.
    record->TabSet_Vertraege->setCurrentIndex(0);
    ASSERT_TRUE(openWith(QStringLiteral("VG00000001")));
    EXPECT_EQ(record->TabSet_Vertraege->currentIndex(), 1);
    EXPECT_EQ(contracts.size(), 1);
    EXPECT_EQ(contracts[0]->Loads, 1);

    // Not stored at this location: no tab, no second load.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(openWith(QStringLiteral("VG00000009")));
    // Two pages in all: that of VG00000001 and one for the contract that is not stored. The second
    // attempt meets the latter again and does not create a third.
    ASSERT_EQ(contracts.size(), 2);
    EXPECT_EQ(contracts[1]->Loads, 1);
    EXPECT_EQ(record->TabSet_Vertraege->count(), 2);

    // A double click on a current contract opens it.
    showRecord(record->TabSheet_Kunde_Vertraege);
    record->TabSet_Vertraege->setCurrentIndex(0);
    TOstraDevDbGrid* grid = record->OstraDevDbGrid_Vertraege_Aktuell;
    // Row 1 is VG00000002, which has no page yet; row 0 is the contract already open.
    const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows() + 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The new contract gets tab 2, directly behind the open one, so the page that could not be
    // loaded takes up no number.
    EXPECT_EQ(tabs(record->TabSet_Vertraege).value(2), QStringLiteral("Ruhend 6 vom 01.03.2025"));
    EXPECT_EQ(record->TabSet_Vertraege->currentIndex(), 2);

    UnRegisterVertragPage();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "\"Vertragsansicht\" ist noch nicht verfügbar!");
    // VG00000003 has not been opened before, so a new page is needed for it and the missing
    // registration matters.
    EXPECT_FALSE(openWith(QStringLiteral("VG00000003")));
    dialogs.VerifyAllUsed();
}

// The record's save runs every page after the master data and stops at the first that fails: that
// page is shown and the record stays changed; the record's cancel reaches every page.
TEST_F(RecordPagesTest, SaveStopsAtAFailingPageAndKeepsTheRecordChanged)
{
    addRezept(QStringLiteral("RR00000001"));
    addRezept(QStringLiteral("RR00000002"));
    addVertrag(QStringLiteral("VG00000001"), 0, QStringLiteral("Fit 12"));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000002")));
    ASSERT_TRUE(openWith(QStringLiteral("VG00000001")));
    KindPage* first = pageOf(QStringLiteral("RR00000001"));
    KindPage* second = pageOf(QStringLiteral("RR00000002"));
    FakeVertragPage* vertrag = contracts.value(0);
    ASSERT_TRUE(first && second && vertrag);
    // Puts a pending change into the page without posting it. Different days per page let the
    // later checks tell which of them was stored.
    const auto edit = [](KindPage* page, int day) {
        TADOQuery& q = *page->ADOQuery_Rezept();
        q.Edit();
        q.FieldByName(QStringLiteral("Ausstellungsdatum")).SetAsDateTime(EncodeDate(2025, 1, day));
    };
    edit(first, 10);
    edit(second, 20);
    ASSERT_TRUE(record->FDataChangedValue());
    first->Complete = false;
    // The second page is in front when the save starts, so ending up on tab 1 shows that the
    // failing page was brought forward.
    record->TabSet_Rezepte->setCurrentIndex(2);
    record->Action_Save_Kunde_MasterDetailDataExecute();
    EXPECT_TRUE(record->FDataChangedValue());
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Rezepte);
    EXPECT_EQ(currentTab(), 1);
    // The second page comes after the failing one, so its 20.01. must not be stored yet, and the
    // contract page is not asked at all.
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000002"), "Ausstellungsdatum"), QStringLiteral("01.02.2025"));
    EXPECT_EQ(vertrag->Saves, 0);

    // Now a contract page refuses.
    first->Complete = true;
    vertrag->Saveable = false;
    record->Action_Save_Kunde_MasterDetailDataExecute();
    EXPECT_TRUE(record->FDataChangedValue());
    // What was saved before the contract refused stays stored: the pages are saved one after the
    // other and not taken back together, so both dates are in the table while the record still
    // counts as changed.
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000001"), "Ausstellungsdatum"), QStringLiteral("10.01.2025"));
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000002"), "Ausstellungsdatum"), QStringLiteral("20.01.2025"));
    EXPECT_EQ(vertrag->Saves, 1);
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Vertraege);
    EXPECT_EQ(record->TabSet_Vertraege->currentIndex(), 1);

    vertrag->Saveable = true;
    record->Action_Save_Kunde_MasterDetailDataExecute();
    EXPECT_FALSE(record->FDataChangedValue());
    // The contract page was asked once when it refused and once more now.
    EXPECT_EQ(vertrag->Saves, 2);

    edit(second, 25);
    ASSERT_TRUE(record->FDataChangedValue());
    record->Action_Cancel_Kunde_MasterDetailDataExecute();
    EXPECT_FALSE(record->FDataChangedValue());
    EXPECT_EQ(second->ADOQuery_Rezept()->State(), dsBrowse);
    EXPECT_EQ(vertrag->Cancels, 1);
    // Cancelling 25.01. returns to the value saved last, 20.01., and not to the original 01.02.
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000002"), "Ausstellungsdatum"), QStringLiteral("20.01.2025"));
}

// Which context entries are enabled depends on the page shown, the selected prescription tab, the
// focused list, the user and whether the shown prescription was corrected.
TEST_F(RecordPagesTest, ContextMenuFollowsFocusAndState)
{
    addRezept(QStringLiteral("RR00000001"));
    addRezept(QStringLiteral("RR00000002"), QStringLiteral("korrigiert = 1"));
    addRezept(QStringLiteral("RR00000003"), QStringLiteral("istFertig = 1"));
    // The order of opening fixes the tabs used in the table below: 1 is the plain prescription, 2
    // the corrected one.
    ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000002")));
    record->Load_KundeRezepte(QStringLiteral("KN00000001"));
    showRecord(record->TabSheet_Kunde_Rezepte);
    TOstraBenutzerClass* user = LoggedInUser();
    ASSERT_NE(user, nullptr);
    enum Focus
    {
        None,
        Aktuell,
        Alt
    };
    // Taking over the insurer needs an uncorrected prescription in front, closing needs a
    // prescription tab, duplication the focused active list, and reactivation a finished list that
    // has a row. For a user who is not an administrator the last entry is not touched: it stays
    // enabled even though the list is empty.
    const struct
    {
        const char* what;
        bool rezepte; // page "Rezepte" shown, else the master data
        int tab;
        Focus focus;
        bool admin;
        bool emptyAlt;
        bool kasse, close, duplikation, reaktivieren;
    } cases[] = {
        {"master data", false, 1, None, true, false, false, false, false, false},
        {"overview, active list", true, 0, Aktuell, true, false, false, false, true, false},
        {"overview, finished list", true, 0, Alt, true, false, false, false, false, true},
        {"overview, empty finished list", true, 0, Alt, true, true, false, false, false, false},
        {"overview, finished list, no admin", true, 0, Alt, false, true, false, false, false, true},
        {"prescription", true, 1, None, true, false, true, true, false, false},
        {"corrected prescription", true, 2, None, true, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user->SetIstAdmin(c.admin);
        // Moves the one finished prescription to the active list for this case; the end of the
        // round moves it back, as the later cases expect it there.
        if (c.emptyAlt)
            Conn().ExecSQL(
                QStringLiteral("UPDATE tab_rezepte SET istFertig = 0 WHERE Rezept_ID = 'RR00000003'"));
        record->Load_KundeRezepte(QStringLiteral("KN00000001"));
        // A non-administrator finds the entry as it was.
        record->Action_VO_Reaktivieren->setEnabled(true);
        record->PageControl_Kunde->setCurrentWidget(c.rezepte ? record->TabSheet_Kunde_Rezepte
                                                              : record->TabSheet_Kundenstammdaten);
        record->TabSet_Rezepte->setCurrentIndex(c.tab);
        // A click gives the list the focus. In the other cases the tab bar takes it, so that no
        // list keeps the focus from the round before.
        if (c.focus != None)
            click(c.focus == Aktuell ? record->OstraDevDbGrid_Rezepte_Aktuell
                                     : record->OstraDevDbGrid_Rezepte_Alt);
        else
            record->TabSet_Rezepte->setFocus();
        QCoreApplication::processEvents();
        // The entries are set when the menu opens, so it has to be shown for real. popup() returns
        // at once, unlike exec(), and lets the test close the menu and read the states it left.
        record->PopupMenu_Frame_Context->popup(record->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::processEvents();
        record->PopupMenu_Frame_Context->close();
        EXPECT_EQ(record->Action_SetKassenNummerActiveRezept->isEnabled(), c.kasse);
        EXPECT_EQ(record->Action_CloseActiveRezept->isEnabled(), c.close);
        EXPECT_EQ(record->Action_Rezept_Duplikation->isEnabled(), c.duplikation);
        EXPECT_EQ(record->Action_VO_Reaktivieren->isEnabled(), c.reaktivieren);
        if (c.emptyAlt)
            Conn().ExecSQL(
                QStringLiteral("UPDATE tab_rezepte SET istFertig = 1 WHERE Rezept_ID = 'RR00000003'"));
    }
    user->SetIstAdmin(true);
}

// Reactivation clears the finished state of the one prescription at the active location after the
// typed code; anything it cannot reset is reported.
TEST_F(RecordPagesTest, ReactivationClearsTheFinishedState)
{
    addRezept(QStringLiteral("RR00000003"), QStringLiteral("istFertig = 1, FertigDatum = '2025-03-01'"));
    addRezept(QStringLiteral("PR00000004"), QStringLiteral("istFertig = 1, FertigDatum = '2025-03-01'"));
    // The same number at location 2, finished as well. An update that looked at the id alone would
    // reset this one too.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, istFertig, "
                       "FertigDatum) VALUES ('RR00000003', 2, 'KN00000001', 1, 1, '2025-03-01')"));
    record->Load_KundeRezepte(QStringLiteral("KN00000001"));
    ASSERT_EQ(record->ClientDataSet_Kunde_Rezepte_fertig.RecordCount(), 1);
    {
        CodeTypingDialogs dialogs;
        // One request for the code is answered by typing it; Prompts keeps the title and text
        // shown with it.
        dialogs.Codes = 1;
        record->Action_VO_Reaktivieren->trigger();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(dialogs.Prompts, QStringList{QStringLiteral(
                                       "Fertigstatus zurücksetzen|Um den Fertigstatus zurückzusetzen")});
    }
    EXPECT_EQ(
        select(QStringLiteral("SELECT CONCAT(istFertig, '/', COALESCE(FertigDatum, '-')) FROM tab_rezepte "
                              "WHERE Rezept_ID = 'RR00000003' AND StandortID = 1")),
        QStringLiteral("0/-"));
    // The namesake at the other location must still be finished.
    EXPECT_EQ(select(QStringLiteral("SELECT istFertig FROM tab_rezepte WHERE Rezept_ID = 'RR00000003' AND "
                                    "StandortID = 2")),
              QStringLiteral("1"));
    // The lists are read again after the reset, so the prescription has moved from the finished
    // list to the active one.
    EXPECT_EQ(record->ClientDataSet_Kunde_Rezepte_fertig.RecordCount(), 0);
    EXPECT_EQ(record->ClientDataSet_Kunde_Rezepte_aktiv.RecordCount(), 1);

    // Nothing left in the list: the code is asked, then the failure is reported.
    {
        CodeTypingDialogs dialogs;
        dialogs.Codes = 1;
        dialogs.Answer(mrOk, "Das Rezept konnte nicht zurückgesetzt werden!");
        record->Action_VO_Reaktivieren->trigger();
        dialogs.VerifyAllUsed();
    }
    // PR00000004 with its own kind is reset. RR0000003 has a digit too few, RR00000003 is stored
    // with kind 1 and not 4, and RR00000009 does not exist; these give false.
    const struct
    {
        const char* id;
        int kind;
        bool reset;
    } cases[] = {
        {"PR00000004", 3, true}, {"RR0000003", 1, false}, {"RR00000003", 4, false}, {"RR00000009", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + std::to_string(c.kind));
        EXPECT_EQ(record->ResetRezeptFertig(QString::fromLatin1(c.id), c.kind), c.reset);
    }
    EXPECT_EQ(rezeptValue(QStringLiteral("PR00000004"), "istFertig"), QStringLiteral("0"));
}

// Another workstation holds the finished prescription: its reactivation is refused in German
// within a quarter of a minute and ends quietly; the prescription stays finished.
TEST_F(RecordPagesTest, AReactivationHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    addRezept(QStringLiteral("RR00000003"), QStringLiteral("istFertig = 1, FertigDatum = '2025-03-01'"));
    {
        // The block releases the rows before the stored state is read below.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_rezepte WHERE Rezept_ID = 'RR00000003'"));
        TRefusalExpected refusal(VerordnungGesperrtText());
        // EAbort is the silent exception: the refusal has been shown by then, and nobody further
        // up is to report it a second time.
        EXPECT_THROW(record->ResetRezeptFertig(QStringLiteral("RR00000003"), 1), EAbort);
        refusal.Verify();
    }
    EXPECT_EQ(rezeptValue(QStringLiteral("RR00000003"), "istFertig"), QStringLiteral("1"));
}

// Ctrl+Delete in a contract list: a contract with invoices is kept for every user; one without is
// deleted with the right and the code; an empty list asks nothing.
TEST_F(RecordPagesTest, DeletingAContract)
{
    addVertrag(QStringLiteral("VG00000001"), 0, QStringLiteral("Fit 12"));
    addVertrag(QStringLiteral("VG00000002"), 0, QStringLiteral("Gym 6"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                       "VALUES ('VG00000001', 1, '2025-03-31')"));
    // Opens the page of the contract to be deleted, so the test can see that page and tab
    // disappear with it.
    ASSERT_TRUE(openWith(QStringLiteral("VG00000002")));
    record->TabSet_Vertraege->setCurrentIndex(0);
    showRecord(record->TabSheet_Kunde_Vertraege);
    TOstraBenutzerClass* user = LoggedInUser();
    TOstraDevDbGrid* aktuell = record->OstraDevDbGrid_Vertraege_Aktuell;
    // The click selects the row and focuses the list. The key then goes to whichever widget has
    // the focus, as a real key press would, so a list that failed to take the focus is noticed.
    const auto ctrlDelete = [this](TOstraDevDbGrid* grid, int row) {
        click(grid, row);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    };
    const auto stored = [] {
        return select(QStringLiteral("SELECT GROUP_CONCAT(Rezept_ID ORDER BY Rezept_ID) FROM tab_vertraege"));
    };
    // The deletion right is given in both rounds, so the invoice alone is the reason for the
    // refusal, for an administrator too.
    for (bool admin : {true, false}) {
        SCOPED_TRACE(admin);
        user->SetIstAdmin(admin);
        user->Loeschrechte.Vertraege = true;
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk,
                       "Zu diesem Vertrag wurden schon Rechnungen generiert, löschen daher nicht erlaubt!");
        ctrlDelete(aktuell, 0);
        dialogs.VerifyAllUsed();
    }
    {
        // The loop has left the user without administrator rights, so this right is what decides
        // here.
        user->Loeschrechte.Vertraege = false;
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie haben nicht die nötigen Rechte um diesen Vertrag zu löschen!");
        ctrlDelete(aktuell, 1);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(stored(), QStringLiteral("VG00000001,VG00000002"));
    {
        user->Loeschrechte.Vertraege = true;
        // Now the right is there, and the deletion needs both the Yes to the question and the
        // typed code.
        CodeTypingDialogs dialogs;
        dialogs.Codes = 1;
        dialogs.Answer(mrYes, "Diesen Vertrag löschen?");
        ctrlDelete(aktuell, 1);
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(stored(), QStringLiteral("VG00000001"));
    // The list was read again after the deletion, and VG00000001 is the one contract left in it.
    EXPECT_EQ(record->ClientDataSet_Kunde_Vertraege_Aktuell.RecordCount(), 1);
    // The page of the deleted contract goes with it.
    EXPECT_EQ(tabs(record->TabSet_Vertraege), QStringList{QStringLiteral("Übersicht Verträge")});
    settle();
    EXPECT_EQ(record->findChild<QWidget*>(QStringLiteral("VertragFrame_VG00000002")), nullptr);

    // The list of ended contracts is empty: nothing is asked.
    ScriptedDialogs none;
    ctrlDelete(record->OstraDevDbGrid_Vertraege_Alt, 0);
    EXPECT_TRUE(none.ShownDialogs().empty());
    user->SetIstAdmin(true);
    user->Loeschrechte.Vertraege = false;
}

// A new prescription opens as a page: the older form takes its defaults, both forms the insurer of
// the customer's card after a Yes, neither counting as a change of the user's. A new customer is
// refused.
TEST_F(RecordPagesTest, NewPrescriptionOpensWithTheInsurerOfTheCard)
{
    addKarte(QStringLiteral("KV00000002"), QStringLiteral("Mann"), false, QStringLiteral("7654321"));
    ASSERT_TRUE(openWith(QString()));
    const struct
    {
        const char* id;
        int form;
        int defaults;
        TModalResult answer;
        const char* kvk;
    } cases[] = {{"RR00000011", 1, 1, mrYes, "KV00000002"},
                 {"RR00000012", 2, 0, mrYes, "KV00000002"},
                 {"RR00000013", 1, 1, mrNo, "<none>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        // Registered anew in each round, because the dialog carries the id and form of that case.
        RegisterNeuesRezeptDialog([&c](QWidget*) -> std::unique_ptr<TNeuesRezeptDialog> {
            return std::make_unique<FakeNeuesRezept>(QString::fromLatin1(c.id), c.form);
        });
        ScriptedDialogs dialogs;
        // The question comes up while the action is still running, so its answer is queued before
        // the trigger.
        dialogs.Answer(c.answer, mtConfirmation, "Kassennummer: 7654321\n\rin das Rezept übernommen werden?");
        record->Action_Neu_Rezept->trigger();
        dialogs.VerifyAllUsed();
        KindPage* page = pageOf(id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(record->RezeptPageOfTab(currentTab()), page);
        EXPECT_EQ(page->Defaults, c.defaults);
        EXPECT_FALSE(page->OnInternalChangeData);
        EXPECT_EQ(select(QStringLiteral("SELECT KVK_ID FROM tab_rezepte WHERE Rezept_ID = '%1'").arg(id)),
                  QString::fromLatin1(c.kvk));
        // Defaults and insurer are written by the program. If they counted as changes, the user
        // would be asked to save something he never touched.
        EXPECT_FALSE(record->FDataChangedValue());
    }
    // Taken over later from the context menu: without a question.
    Conn().ExecSQL(QStringLiteral("UPDATE tab_kundendaten_kvk SET KK_Nummer = '1111111'"));
    // Tab 3 is RR00000013, whose question was answered with No, so it still has no card.
    record->TabSet_Rezepte->setCurrentIndex(3);
    record->Action_SetKassenNummerActiveRezept->trigger();
    // The prescription refers to the card by its KVK_ID, which stayed the same when the insurer's
    // number was changed.
    EXPECT_EQ(select(QStringLiteral("SELECT KVK_ID FROM tab_rezepte WHERE Rezept_ID = 'RR00000013'")),
              QStringLiteral("KV00000002"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* fresh = open(QStringLiteral("0"));
    ASSERT_NE(fresh, nullptr);
    for (QAction* action : {fresh->Action_Neu_Rezept, fresh->Action_Neu_Vertrag}) {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Sie müssen den neuen Kunden erst speichern");
        // The methods are called directly and not through trigger(), so that the exception reaches
        // the expectation without passing through Qt's signal delivery.
        EXPECT_THROW(action == fresh->Action_Neu_Rezept ? fresh->Action_Neu_RezeptExecute()
                                                        : fresh->Action_Neu_VertragExecute(),
                     EAbort);
        dialogs.VerifyAllUsed();
    }
}

// "Kassendaten aus Stammdaten übernehmen", chosen in the context menu, writes through the page's
// own save: a prescription finished meanwhile at another workstation is refused, and so is a
// change the page's check refuses; otherwise the card is stored.
TEST_F(RecordPagesTest, InsurerTakeOverGoesThroughThePagesSave)
{
    addKarte(QStringLiteral("KV00000002"), QStringLiteral("Mann"), false, QStringLiteral("7654321"));
    addRezept(QStringLiteral("RR00000001"));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
    KindPage* page = pageOf(QStringLiteral("RR00000001"));
    ASSERT_NE(page, nullptr);
    showRecord(record->TabSheet_Kunde_Rezepte);
    TADOQuery& q = *page->ADOQuery_Rezept();
    // Opens the real menu and clicks on the entry's place in it, so the entry must be enabled at
    // that moment. An assertion failing in here leaves the lambda only, and the test carries on.
    const auto takeOver = [this] {
        QMenu* menu = record->PopupMenu_Frame_Context;
        menu->popup(record->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::processEvents();
        QAction* action = record->Action_SetKassenNummerActiveRezept;
        ASSERT_TRUE(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QCoreApplication::processEvents();
    };
    const auto kvk = [] {
        return select(QStringLiteral("SELECT KVK_ID FROM tab_rezepte WHERE Rezept_ID = 'RR00000001'"));
    };

    // The page was loaded before this, so it still shows the prescription as open and has to find
    // out while saving.
    finishElsewhere(QStringLiteral("RR00000001"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, FertigRefusal);
        takeOver();
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(kvk(), QStringLiteral("<none>"));
    // The refused change is dropped: the page is not left in edit mode on a prescription that is
    // finished.
    EXPECT_EQ(q.State(), dsBrowse);

    Conn().ExecSQL(QStringLiteral("UPDATE tab_rezepte SET istFertig = 0, FertigDatum = NULL"));
    page->Complete = false;
    takeOver();
    EXPECT_EQ(kvk(), QStringLiteral("<none>"));
    // When the page's own check refuses, the change stays pending so that the user can complete
    // it. It therefore has to be cancelled before the next attempt.
    EXPECT_EQ(q.State(), dsEdit);
    record->Action_Cancel_Kunde_MasterDetailDataExecute();

    page->Complete = true;
    takeOver();
    EXPECT_EQ(kvk(), QStringLiteral("KV00000002"));
    EXPECT_EQ(q.State(), dsBrowse);
}

// Duplication, a new contract and the runtime of an ended contract go through the dialogs their
// modules install; without one the entry says so or stays disabled.
TEST_F(RecordPagesTest, DuplicationNewContractAndRuntimeThroughTheirModules)
{
    addRezept(QStringLiteral("RR00000001"));
    addVertrag(QStringLiteral("VG00000003"), 1, QStringLiteral("Alt 24"));
    ASSERT_TRUE(openWith(QString()));
    record->Load_KundeRezepte(QStringLiteral("KN00000001"));
    {
        // SetUp has emptied the hook, so the entry has no module to call and says so.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "\"Duplikation - Änderung IK - mit VRE-Übernahme\" ist noch nicht verfügbar!");
        record->Action_Rezept_Duplikation->trigger();
        dialogs.VerifyAllUsed();
    }
    RezeptDuplikation().Duplicate = &FakeDuplikation::Duplicate;
    record->Action_Rezept_Duplikation->trigger();
    // The hook receives the selected prescription, the location and the customer's name.
    EXPECT_EQ(FakeDuplikation::Loaded, QStringLiteral("RR00000001|1|Mann, Max"));
    ASSERT_NE(pageOf(QStringLiteral("RR00000021")), nullptr);
    // The active list was read again and holds the copy beside the prescription it was made from.
    EXPECT_EQ(record->ClientDataSet_Kunde_Rezepte_aktiv.RecordCount(), 2);

    // New contract.
    emit record->PopupMenu_ToolButton_Neu->aboutToShow();
    EXPECT_FALSE(record->Action_Neu_Vertrag->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "\"Neuen Vertrag erfassen\" ist noch nicht verfügbar!");
        // The method is called directly because a disabled QAction ignores trigger().
        record->Action_Neu_VertragExecute();
        dialogs.VerifyAllUsed();
    }
    QString asked;
    // Stands in for the contract dialog: it stores the contract itself and returns the id, which
    // the record opens as a page. TearDown removes the hook, as it refers to the local variable
    // asked.
    SetNeuerVertragHook([&asked](const QString& kunde, int standort, const QString&, const QString&) {
        asked = kunde + QLatin1Char('|') + QString::number(standort);
        addVertrag(QStringLiteral("VG00000005"), 0, QStringLiteral("Neu 12"));
        return QStringLiteral("VG00000005");
    });
    emit record->PopupMenu_ToolButton_Neu->aboutToShow();
    ASSERT_TRUE(record->Action_Neu_Vertrag->isEnabled());
    record->Action_Neu_Vertrag->trigger();
    EXPECT_EQ(asked, QStringLiteral("KN00000001|1"));
    EXPECT_EQ(record->PageControl_Kunde->currentWidget(), record->TabSheet_Kunde_Vertraege);
    EXPECT_EQ(tabs(record->TabSet_Vertraege).value(1), QStringLiteral("Neu 12 vom 01.03.2025"));
    EXPECT_EQ(record->ClientDataSet_Kunde_Vertraege_Aktuell.RecordCount(), 1);

    // Runtime of the ended contract: administrators only, once the dialog is installed.
    TOstraBenutzerClass* user = LoggedInUser();
    QStringList runs;
    // The state is decided when the menu is about to open, so that signal is sent before the entry
    // is read.
    const auto enabled = [this] {
        emit record->PopupMenu_Vertraege_Alt->aboutToShow();
        return record->Action_Vertrag_Alt_Laufzeit_Edit->isEnabled();
    };
    EXPECT_FALSE(enabled());
    // Makes the ended contract current again. The record has to read both lists afterwards: the
    // ended one drops to 0, the current one rises to 2 with VG00000005 already in it.
    SetVertragLaufzeitHook([&runs](const QString& id, int standort, const QString& caption) {
        runs << id + QLatin1Char('|') + QString::number(standort) + QLatin1Char('|') + caption;
        DMConnection()->ExecSQL(
            QStringLiteral("UPDATE tab_vertraege SET istFertig = 0 WHERE Rezept_ID = '%1'").arg(id));
        return true;
    });
    user->SetIstAdmin(false);
    EXPECT_FALSE(enabled());
    user->SetIstAdmin(true);
    ASSERT_TRUE(enabled());
    record->Action_Vertrag_Alt_Laufzeit_Edit->trigger();
    EXPECT_EQ(runs, QStringList{QStringLiteral("VG00000003|1|Vertragslaufzeit bearbeiten")});
    EXPECT_EQ(record->ClientDataSet_Kunde_Vertraege_Alt.RecordCount(), 0);
    EXPECT_EQ(record->ClientDataSet_Kunde_Vertraege_Aktuell.RecordCount(), 2);
    // With no ended contract left there is nothing to edit, so the entry is disabled even for an
    // administrator with the hook installed.
    EXPECT_FALSE(enabled());
}

// The record prints the master data with the data of the prescription and contract tabs shown;
// a prescription's visits are loaded for the report when the page has not shown them yet.
TEST_F(RecordPagesTest, ReportDataSetsOfTheShownPages)
{
    addRezept(QStringLiteral("RR00000001"));
    addRezept(QStringLiteral("PR00000002"));
    addVertrag(QStringLiteral("VG00000001"), 0, QStringLiteral("Fit 12"));
    ASSERT_TRUE(openWith(QStringLiteral("VG00000001")));
    ASSERT_TRUE(openWith(QStringLiteral("RR00000001")));
    ASSERT_TRUE(openWith(QStringLiteral("PR00000002")));
    // Calls CanPrint before it reads ReportsDataSets. The names are sorted, so the order in which
    // the sets are handed over does not matter and the expected lists are alphabetical.
    const auto names = [this] {
        QStringList out;
        EXPECT_TRUE(record->CanPrint());
        for (TReportDataSet* ds : record->ReportsDataSets)
            out << ds->UserName();
        // The courses page's sets are always there.
        out.removeAll(QStringLiteral("Kurstermine"));
        out.removeAll(QStringLiteral("Kurszuordnungen"));
        out.sort();
        return out;
    };
    // The contract tab stays selected until the last step, so these four names are expected behind
    // those of the prescription tab. "Statistik" is there even without a contract, as the last
    // check shows.
    const QStringList vertrag{QStringLiteral("Statistik"), QStringLiteral("Vertragsdaten"),
                              QStringLiteral("Vertragskosten"), QStringLiteral("Vertragsleistungen")};
    // Tab 2 is the physiotherapy prescription, opened last; its report has no set of visits.
    record->TabSet_Rezepte->setCurrentIndex(2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Kundendaten"), QStringLiteral("RezeptdatenErgoPhysio")} +
                        vertrag));
    KindPage* reha = pageOf(QStringLiteral("RR00000001"));
    // Forgets requests made while the page was opened, so that the one counted below comes from
    // the report.
    reha->VerlaufLoads.clear();
    record->TabSet_Rezepte->setCurrentIndex(1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Besuchsverlauf"), QStringLiteral("Kundendaten"),
                                    QStringLiteral("RezeptdatenRehaFunktion")} +
                        vertrag));
    EXPECT_EQ(reha->VerlaufLoads, QStringList{QStringLiteral("1|RR00000001")});
    record->TabSet_Rezepte->setCurrentIndex(0);
    record->TabSet_Vertraege->setCurrentIndex(0);
    // With both overviews in front, neither prescription nor contract data are handed over,
    // although the pages are still open.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Kundendaten"), QStringLiteral("Statistik")}));
}
