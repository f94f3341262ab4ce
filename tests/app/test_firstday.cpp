// A centre's first day on a fresh installation: the seed and the example of the first setup, then
// everything else through the screens as a new user enters it, from the customer's insurance card
// to the billing file and from the contract model to the direct debit file. Dates are set on the
// workstation's clock and the program's database session, never written into rows.
#include "billing/abrechnung_gkv.h"
#include "billing/autobereitstellung.h"
#include "billing/billingrun.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/cardreader/ostradevcardreader.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/ostradevtabscontrol.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/form_dlg_vertrag_rechnung_dta.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "contracts/frame_vertrag_default.h"
#include "contracts/frame_vertragsmodelle.h"
#include "core/admin/mitarbeiter.h"
#include "core/admin/standorte.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/reports/form_print_reports_dlg.h"
#include "core/startup/registrysettings.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "customers/masterdata/frame_kkliste.h"
#include "customers/record/form_dlg_kunde_bank_edit.h"
#include "customers/record/kundenstammdaten.h"
#include "devices/signature/form_dlg_digitale_signatur_new_edit.h"
#include "devices/signature/screenpad.h"
#include "devices/signature/signatureworkflow.h"
#include "devices/simterminal.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/dbradiogroup.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/report/report.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "support/berlintime.h"
#include "support/dbfixture.h"
#include "support/examplecentre.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"
#include "support/sepaschema.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These numbers go into the registry settings in SetUp and are used again to insert and pull
// cards. Both sides must agree, or a card lands in a terminal the program does not read.
constexpr unsigned short KundenTerminal = 1;
constexpr unsigned short KvkTerminal = 2;

// The fixture acts as the user at the workstation: its helpers click, type and sign, and the tests
// then read the result from the database or the screens. Many helpers use ASSERT, which ends the
// helper alone and not the test that called it, so a test that depends on one checks its outcome
// afterwards.
class FirstDay : public ExampleCentreTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns from that function only. Without the check
        // after it, this one would go on with a window that may not exist.
        ExampleCentreTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // The workstation's two terminals: customer cards and insurance cards.
        for (const auto& [section, terminal] : {std::pair{QStringLiteral("CTAPI\\KUNDEN"), KundenTerminal},
                                                std::pair{QStringLiteral("CTAPI\\KVK"), KvkTerminal}}) {
            // The terminal settings have to stand in the registry before InitWorkplace below,
            // which sets up the card readers. Both sections name the same library and differ in
            // the terminal number, 1 for CTAPI\KUNDEN and 2 for CTAPI\KVK.
            WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
            WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(terminal));
            WriteRegString(section, QStringLiteral("ctapi_pollmode"), QStringLiteral("3"));
        }
        // The workplace as the window's first showing sets it up: card readers, check-in, melodies.
        m_window->InitWorkplace(true);
    }

    // The node of the navigation (or administration) tree opened by a double click; the frame it
    // shows.
    QWidget* openNode(const char* caption)
    {
        // The navigation tree is searched first and the administration tree when nothing was found
        // there, so a caption that stands in both opens the navigation node. The panel is switched
        // to the tree concerned, index 0 or 2, because the clicks below need the tree on show.
        QTreeWidget* tree = m_window->TreeView_Navigation;
        QList<QTreeWidgetItem*> items =
            tree->findItems(QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty()) {
            tree = m_window->TreeView_Administration;
            items = tree->findItems(QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
            m_window->OstraDevPanelControl_TreeViews->SetActiveIndex(2);
        } else {
            m_window->OstraDevPanelControl_TreeViews->SetActiveIndex(0);
        }
        // A missing node is reported here and gives a null pointer. Callers cast the result with
        // dynamic_cast, which passes null through, and their own check then stops the test.
        if (items.isEmpty()) {
            ADD_FAILURE() << "no node " << caption;
            return nullptr;
        }
        // With several matches the first one is opened. Its parents are expanded and the tree is
        // scrolled before the rectangle is taken, since an item inside a closed branch has no
        // rectangle to click and scrolling moves the one it has.
        QTreeWidgetItem* item = items.first();
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(item);
        const QRect rect = tree->visualItemRect(item);
        // Item views take their mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates, so the clicks go there and not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
        // This is whatever frame is active after the double click, whether or not the node opened
        // a new one. The caller's cast to the expected frame type is what proves that the right
        // screen came up.
        return m_window->ActiveFrameManager()->FActiveFrame();
    }

    // Focus as a user gives it: into an active window, or no focus event comes and a field keeps
    // what was typed into it to itself (a dialog that just came up may not be active yet).
    static void focus(QWidget* w)
    {
        // The window is made active before the widget gets the focus. An activation that fails is
        // recorded with the window's class, and the helper still goes on, so later failures of the
        // same test may follow from it.
        QWidget* window = w->window();
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->metaObject()->className();
        }
        w->setFocus();
    }

    // Typed over the field's text as the user does; Enter leaves a field of a frame, a dialog's
    // field is left as it is (Enter would press its default button).
    static void type(QWidget* edit, const QString& text, bool enter = true)
    {
        // Ctrl+A selects the old text, so the first character typed replaces it. Without it the
        // new text would be put in at the cursor, next to what the field already holds.
        focus(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
    }

    // The item of a menu clicked where it is drawn.
    static void menuClick(QMenu* menu, const QString& caption, QWidget* under)
    {
        // The caption must match the item's text exactly. A missing item fails the ASSERT, but
        // that leaves this helper alone; the callers notice it by the rows or pages that the menu
        // item should have brought.
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == caption)
                item = a;
        ASSERT_NE(item, nullptr) << caption.toStdString();
        // popup returns at once, unlike exec, so the test can go on and click. Events are
        // processed first to have the menu laid out on the screen before the item's place in it is
        // asked for. Where the item opens a modal dialog, the caller has to register its WhenModal
        // handler before this call.
        menu->popup(under->mapToGlobal(QPoint(0, under->height())));
        QApplication::processEvents();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }

    // The day and time of the workstation and of the program's database session.
    void setNow(int year, int month, int day, int hour, int minute)
    {
        // The clock is created on the first call and moved on later ones, so there is one
        // FakeClock per test however often the time changes.
        if (!m_clock)
            m_clock = std::make_unique<FakeClock>(year, month, day, hour, minute);
        else
            m_clock->Set(EncodeDateTime(year, month, day, hour, minute, 0, 0));
        // The database keeps its own time, so the session is set to the same moment, or rows
        // stamped by the server would carry the real date. Month, day, hour and minute are padded
        // to two digits: 2026, 11, 3, 9, 30 becomes '2026-11-03 09:30:00'. The session's NOW()
        // then stands still until the next call.
        m_dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1-%2-%3 %4:%5:00')")
                                       .arg(year)
                                       .arg(month, 2, 10, QLatin1Char('0'))
                                       .arg(day, 2, 10, QLatin1Char('0'))
                                       .arg(hour, 2, 10, QLatin1Char('0'))
                                       .arg(minute, 2, 10, QLatin1Char('0')));
    }

    // The item of a closed choice picked with the arrow keys, as a user does.
    static void pick(QComboBox* box, const QString& text)
    {
        // Home goes to the first entry and Down moves on one at a time, so the fourth entry takes
        // three presses and the box passes through the entries before it. The loop ends after
        // count() presses at the latest; a text that is not in the list therefore fails the check
        // below and does not hang the test.
        focus(box);
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != text; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentText(), text);
    }

    // The button of the main window's tool bar for the action, clicked.
    void clickAction(const QString& name)
    {
        // The action is looked up by name, but it is the button that gets clicked, so an action
        // that is on no visible tool bar fails here. If several visible bars carry it, the last
        // one found is used.
        QAction* action = m_window->WindowAction(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        QWidget* button = nullptr;
        for (QToolBar* bar : m_window->findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(action); w && w->isVisible())
                button = w;
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    // The tab of a page clicked where it is drawn.
    static void showTab(QTabBar* tabs, const QString& caption)
    {
        // The caption must be exact. When no tab has it, the failure lists the captions that are
        // there, which shows at once whether a tab was renamed or is missing.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                QApplication::processEvents();
                return;
            }
        QStringList all;
        for (int i = 0; i < tabs->count(); ++i)
            all << tabs->tabText(i);
        ADD_FAILURE() << "no tab " << caption.toStdString() << " in "
                      << all.join(QLatin1Char(',')).toStdString();
    }

    // A date typed with its dots over the whole field.
    static void typeDate(QDateTimeEdit* edit, const QString& date)
    {
        // Tab moves the focus on and so ends the entry, which makes the field take over the typed
        // date. It works in frames and dialogs alike, where Enter would press a dialog's default
        // button.
        ASSERT_NE(edit, nullptr);
        focus(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, date);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // The entry of a lookup choice picked with the arrow keys until it has the key.
    static void pickKey(TDBLookupComboBox* box, const QVariant& key)
    {
        // This works like pick but compares the key of the entry and not its text. It suits
        // choices of which the test knows the database key, such as BK00000001, and not the
        // wording shown. A key that is not in the list leaves the box elsewhere and fails the
        // check with the box's name.
        focus(box);
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->KeyValue() != key; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->KeyValue(), key) << box->objectName().toStdString();
    }

    // A check box clicked on its box.
    static void tick(QWidget* box)
    {
        // The click lands 6 pixels from the left edge at half the height, on the box itself and
        // not on its label. It toggles, so a box that is already ticked is cleared; the caller has
        // to know the state before. The widget must be visible, so its page or tab is turned to
        // first.
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    // The customer signs with the mouse on the workstation's on-screen pad, the strokes queued as
    // the window system delivers them, and confirms with the pad's "Ok". At a card check-in the
    // pad has no "Ok" within reach: taking the card out confirms.
    void signOnTheScreenPad(bool pressOk = false)
    {
        // The pad's window comes up while events run, so it is looked up afresh in each poll for
        // up to ten seconds. An "Ok" among the pad's objects is taken as the sign that it is ready
        // for a signature, even where this helper will not press it.
        TScreenSignaturePad* pad = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                pad = dynamic_cast<TScreenSignaturePad*>(devices().Signature(*m_window).SignaturePad());
                if (!pad || !pad->Window() || !pad->Window()->isVisible())
                    return false;
                for (const TPadObject& o : pad->Objects())
                    if (o.ID == QLatin1String("Ok"))
                        return true;
                return false;
            },
            10000))
            << "the pad window with its Ok";
        QWidget* padWindow = pad->Window();
        // The events enter where the platform plugin would hand them in, so they pass through Qt's
        // normal delivery. They are queued, not handled at once. The state is the buttons held
        // after the event and the button is the one that caused it, so a move has no button and a
        // release has no state.
        const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons state, Qt::MouseButton button) {
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                padWindow->windowHandle(), QPointF(at), QPointF(padWindow->mapToGlobal(at)), state, button,
                type);
        };
        // The stroke has three points: the press at 120,300 and the moves to 200,340 and 300,310.
        // The release is at the last of them and adds no point, and the first test relies on this
        // when it counts three points in the stored signature.
        mouse(QEvent::MouseButtonPress, {120, 300}, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, {200, 340}, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseMove, {300, 310}, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonRelease, {300, 310}, Qt::NoButton, Qt::LeftButton);
        // The pad is asked for the place of its "Ok" only now. A default QPoint is 0,0 and counts
        // as null, so the check catches a button that was not found before a click goes to the
        // window's corner.
        if (pressOk) {
            QPoint ok;
            for (const TPadObject& o : pad->Objects())
                if (o.ID == QLatin1String("Ok"))
                    ok = pad->ButtonRect(o).center();
            ASSERT_FALSE(ok.isNull()) << "the pad's Ok within reach";
            mouse(QEvent::MouseButtonPress, ok, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, ok, Qt::NoButton, Qt::LeftButton);
        }
        // The wait runs the event loop until the queue is empty. The caller may pull the card or
        // press a button straight after this, and the strokes must have been delivered by then or
        // the signature would be confirmed without its ink.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; }, 2000));
    }

    // One value is read as text straight from the database, past the screens. The tests join
    // columns with CONCAT_WS and '|', which leaves out NULL columns; an expected string with every
    // part in its place therefore also shows that none of them is NULL.
    static QString value(const QString& sql) { return Conn().SelectValue(sql).toString(); }

    // Her place entered in its dialog, then her record from her insurance card, saved.
    TFRAME_Kundenstammdaten_OstraDevCtrl* herRecordFromHerCard();

    // Dr. Sommer, Eva (987654321) entered in a new doctor's record and saved; the record, or none
    // when it does not open.
    TFRAME_AerzteStammdaten_OstraDevCtrl* enterTheDoctor()
    {
        // A null result covers both a missing node and a frame of another type. The helper does
        // not check that saving worked: the tests do that by the key MD00000001, in the frame's
        // name or in tab_aerzte.
        auto* arzt = dynamic_cast<TFRAME_AerzteStammdaten_OstraDevCtrl*>(openNode("Neuen Arzt erfassen"));
        if (!arzt)
            return nullptr;
        type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Sommer"));
        type(arzt->DBEdit_Name_2, QStringLiteral("Eva"));
        type(arzt->DBEdit_VertragsArztNr, QStringLiteral("987654321"));
        QTest::mouseClick(arzt->ToolButton_Save, Qt::LeftButton);
        return arzt;
    }

    // The prescription's approval of 50 units on 30.10.2026 and the example catalogue's position
    // 604503, as the pages "Kostenübernahme" and "Verwaltung" take them.
    static void approveWithTheExamplesPosition(TFRAME_Rezept_REHA_FUNKTION_2011* rezept)
    {
        // Each page is turned to before its fields are used, because tick insists on a visible box
        // and the fields lie on different tabs.
        showTab(rezept->TabSet_Rezept_Default, QStringLiteral("Kostenübernahme"));
        tick(rezept->findChild<QWidget*>(QStringLiteral("DBCheckBox_KUE_Rehasport_50_18")));
        typeDate(rezept->findChild<QDateTimeEdit*>(QStringLiteral("OstraDevDbDateTimePicker_Genehmigungsdatum")),
                 QStringLiteral("30.10.2026"));
        showTab(rezept->TabSet_Rezept_Default, QStringLiteral("Verwaltung"));
        // The catalogue is picked first, and the position's box is searched after that. The
        // entry's text goes on after the number, so 604503 is found by its beginning and the whole
        // text handed to pick, which compares exactly.
        pick(rezept->DBLookupComboBoxARKategorie, QStringLiteral("Beispielkatalog"));
        pick(rezept->DBLookupComboBoxARLeistung,
             rezept->DBLookupComboBoxARLeistung->itemText(rezept->DBLookupComboBoxARLeistung->findText(
                 QStringLiteral("604503"), Qt::MatchStartsWith)));
    }

    void insertCard(unsigned short terminal, const QString& name, const QByteArray& image)
    {
        // Whatever card is in the terminal is taken out first, so the new one always goes into an
        // empty slot. The first card of a test goes through the same Pull with nothing inserted.
        // The name is that of the card image made from the given text.
        m_sim.Pull(terminal);
        m_sim.Insert(terminal, m_sim.Image(name, image));
    }

    BerlinTime m_berlin;
    // Where the exports of the day are written.
    QTemporaryDir m_dir;
    // Stands for the terminals behind both registry sections, so the tests can insert and pull
    // cards as a person would at the device.
    SimTerminal m_sim;
    // Null until the first setNow, so SetUp runs before this fixture has set any time. A test that
    // depends on dates calls setNow before it opens a screen.
    std::unique_ptr<FakeClock> m_clock;
};

// The insurance card of the new customer.
QByteArray kvk()
{
    // The values come back in the checks: the name, the street, insurer 1234567 and insured number
    // A123456780 in the saved rows, and the name and insured number in the billing file. 01067
    // Dresden must equal the place entered in herRecordFromHerCard, which runs before the card is
    // read.
    return "type = kvk\n"
           "KrankenkassenName = Beispielkasse Sachsen\n"
           "KrankenkassenNummer = 1234567\n"
           "VersichertenNummer = A123456780\n"
           "Status = 1000\n"
           "Statusergaenzung = 1\n"
           "Vorname = Erika\n"
           "Nachname = Musterfrau\n"
           "Geburtsdatum = 12031955\n"
           "Strasse = Lindenweg 3\n"
           "Wohnsitz_Land = D\n"
           "Postleitzahl = 01067\n"
           "Ort = Dresden\n"
           "Gueltig_bis = 1239\n"
           "VertragskassenNummer = 00038\n";
}

} // namespace

TFRAME_Kundenstammdaten_OstraDevCtrl* FirstDay::herRecordFromHerCard()
{
    // The handler is registered before the action is triggered, since the dialog is driven from
    // inside it while the action is still at work. The place has to exist first, because the
    // customer saved below is expected to refer to it by its Ort_ID, 100002.
    WhenModal<TForm_DLG_Orteverwaltung>([&](TForm_DLG_Orteverwaltung& dlg) {
        QTest::mouseClick(dlg.Button_New, Qt::LeftButton);
        type(dlg.DBEdit_PLZ, QStringLiteral("01067"), false);
        type(dlg.DBEdit_Ort, QStringLiteral("Dresden"), false);
        QTest::mouseClick(dlg.Button_Save, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Close, Qt::LeftButton);
    });
    m_window->findChild<QAction*>(QStringLiteral("Action_Orteverwaltung"))->trigger();
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Ort_ID, PLZ, Ort) FROM tab_orte WHERE PLZ = '01067'")),
        QStringLiteral("100002|01067|Dresden"));

    auto* kunde = dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(openNode("Neuen Kunden erfassen"));
    if (!kunde)
        return nullptr;
    // The card must be in the terminal before the read button is pressed. Reading and taking over
    // are two steps: the first button reads the card, the second puts its data into the customer's
    // fields.
    insertCard(KvkTerminal, QStringLiteral("kvk.card"), kvk());
    QTest::mouseClick(kunde->BitBtn_Read_KVK_Card, Qt::LeftButton);
    QTest::mouseClick(kunde->BitBtn_KVK_Daten_SetOnCustomerData, Qt::LeftButton);
    // The card text has no salutation, so it is chosen by hand. Unlike pick, this starts at the
    // entry that stands in the box and moves down, sending no key if "Frau" is already there. It
    // stops at the last entry, so a missing "Frau" fails the check and does not loop for ever.
    focus(kunde->DBLookupComboBox_Anrede);
    while (kunde->DBLookupComboBox_Anrede->currentText() != QLatin1String("Frau") &&
           kunde->DBLookupComboBox_Anrede->currentIndex() < kunde->DBLookupComboBox_Anrede->count() - 1)
        QTest::keyClick(kunde->DBLookupComboBox_Anrede, Qt::Key_Down);
    EXPECT_EQ(kunde->DBLookupComboBox_Anrede->currentText(), QStringLiteral("Frau"));
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    // No key was typed: KN00000001 was given on saving, and Ort_ID 100002 ties the customer to the
    // place entered above.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Kunden_ID, Name_1, Name_2, Strasse, Ort_ID) FROM "
                                   "tab_kunden")),
              QStringLiteral("KN00000001|Erika|Musterfrau|Lindenweg 3|100002"));
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', PatientenNr, KK_Nummer, VersichertenNr) FROM "
                                   "tab_kundendaten_kvk")),
              QStringLiteral("KN00000001|1234567|A123456780"));
    // HasFailure also counts failed EXPECTs, and those from earlier in the same test. Any of them
    // gives null, so the caller's ASSERT_NE ends the test before it builds on a customer that may
    // be incomplete.
    return ::testing::Test::HasFailure() ? nullptr : kunde;
}

// One long test, because the stages live on the rows of earlier ones: the prescription needs the
// doctor and the customer, the visit needs the prescription, billing needs the signed visit, and
// the invoice needs model, account and contract. ASSERT stands where later stages depend on a
// result. The expected keys, such as RR00000001, hold because the test starts without such rows.
TEST_F(FirstDay, FromHerInsuranceCardToTheDmrzFileAndFromHerContractToTheSepaFile)
{
    // Tuesday 3 November 2026 in the morning: the first day.
    setNow(2026, 11, 3, 9, 30);
    // Stands in for message boxes and file choosers. An answer is queued before the click that
    // brings up its message, and the text given may be just a part of the message. It is declared
    // before the handlers that capture it by reference.
    ScriptedDialogs dialogs;

    // --- The insurers: the example's, with its billing IK, is in the directory; a second one
    // entered on the screen is offered at once by the screens that look insurers up.
    auto* kassen = dynamic_cast<TFRAME_KKListe*>(openNode("Übersicht Krankenkassen"));
    ASSERT_NE(kassen, nullptr);
    // Locate moves the query to the row it finds, and the field read next comes from that row.
    ASSERT_TRUE(kassen->ADOQuery_Liste.Locate(QStringLiteral("KassenNr"), QStringLiteral("1234567")));
    EXPECT_EQ(kassen->ADOQuery_Liste.FieldByName(QStringLiteral("KK_Name")).AsString(),
              QStringLiteral("Beispielkasse Sachsen"));
    QTest::mouseClick(kassen->Button_New_Liste, Qt::LeftButton);
    type(kassen->Edit_KKName, QStringLiteral("Zweite Kasse"));
    type(kassen->Edit_KKNummer, QStringLiteral("7654321"));
    QTest::mouseClick(kassen->Button_Save_ListeDetails, Qt::LeftButton);
    ASSERT_EQ(value(QStringLiteral("SELECT KK_Name FROM tab_krankenkassen_daten WHERE KassenNr = '7654321'")),
              QStringLiteral("Zweite Kasse"));
    // This asks the shared lookup query and not the table. The row is already known to be in the
    // table; what is shown here is that the lookup has been refreshed and offers the new insurer
    // without a restart.
    EXPECT_TRUE(m_lookup->ADOQuery_Kassen.Locate(QStringLiteral("KassenNr"), QStringLiteral("7654321")));

    // --- The doctor with a practice site.
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = enterTheDoctor();
    ASSERT_NE(arzt, nullptr);
    // The frame's name ends in the key of the saved record, so this also proves that the doctor
    // was stored as MD00000001, the key the practice site and the prescription are checked
    // against.
    ASSERT_EQ(arzt->objectName(), QStringLiteral("Frame_ArztEx_MD00000001"));
    // This handler serves the dialog opened by the menu click below. The fields are typed without
    // Enter, which would press the dialog's default button. The number 381234567 turns up again in
    // the prescription and in the billing file.
    WhenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
        type(dlg.DBEdit_BSNR, QStringLiteral("381234567"), false);
        QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
    });
    menuClick(arzt->PopupMenu_ToolButton_Neu, QStringLiteral("Neue Betriebsstätte"), arzt->ToolButton_New);
    ASSERT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Arzt_ID, BSNR) FROM tab_aerzte_bts")),
              QStringLiteral("MD00000001|381234567"));

    // --- The course leader who confirms the visits of the billing run.
    auto* trainer = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_FORM*>(openNode("Neuen Mitarbeiter erfassen"));
    ASSERT_NE(trainer, nullptr);
    type(trainer->DBEdit_Name_1, QStringLiteral("Paul"));
    type(trainer->DBEdit_Name_2, QStringLiteral("Trainer"));
    tick(trainer->DBCheckBox_Kursleiter);
    // The save button is found by the action it carries and then clicked, so that the save runs
    // through the button as it does for a user, and a button that lost its action is noticed.
    QToolButton* saveTrainer = nullptr;
    for (auto* b : trainer->findChildren<QToolButton*>())
        if (b->defaultAction() == trainer->Action_SaveAllDataSets)
            saveTrainer = b;
    ASSERT_NE(saveTrainer, nullptr);
    QTest::mouseClick(saveTrainer, Qt::LeftButton);
    // The flag at the end comes from the ticked box. It matters later: the confirmation of the
    // billing run is expected to offer exactly one person to sign.
    ASSERT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Name_1, Name_2, KursleiterFlag) FROM tab_mitarbeiter")),
        QStringLiteral("Paul|Trainer|1"));

    // --- The customer's place, then the customer from her insurance card.
    auto* kunde = herRecordFromHerCard();
    ASSERT_NE(kunde, nullptr);

    // --- The prescription: a Rehasport prescription from the record's "Neu" menu, then its page.
    WhenModal<TFORM_DLG_NEW_REZEPT>([&](TFORM_DLG_NEW_REZEPT& dlg) {
        focus(dlg.DBEdit_Datum);
        dlg.DBEdit_Datum->selectAll();
        QTest::keyClicks(dlg.DBEdit_Datum, QStringLiteral("28.10.2026"));
        QTest::keyClick(dlg.DBEdit_Datum, Qt::Key_Tab);
        // Just one doctor has been entered, so the last entry of the list is the one wanted.
        pick(dlg.DBLookupComboBox_Arzt,
             dlg.DBLookupComboBox_Arzt->itemText(dlg.DBLookupComboBox_Arzt->count() - 1));
        tick(dlg.DBRadioGroup_RezeptArt->Button(0));
        QTest::mouseClick(dlg.BitBtn_Anlegen, Qt::LeftButton);
    });
    // The question about taking over the insurer comes after the new prescription is confirmed.
    // Its answer is queued now, before the menu click that opens the dialog and sets the whole
    // chain going.
    dialogs.Answer(mrYes,
                   "Kasse: Beispielkasse Sachsen\n\rKassennummer: 1234567\n\rin das Rezept übernommen");
    menuClick(kunde->PopupMenu_ToolButton_Neu, QStringLiteral("Neues Rezept erfassen"),
              kunde->ToolButton_New);
    auto* rezept = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(kunde->GetActiveRezeptFrame());
    ASSERT_NE(rezept, nullptr);
    ASSERT_TRUE(rezept->isVisible());
    // Besides the typed date, the row must hold what was taken over from elsewhere: the doctor
    // with the number of the practice site, and the insurer's and the card's keys from the
    // customer's data. A failure here points at the new prescription dialog and not at its page.
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Rezept_ID, Arzt_ID, BSNR, IK_lfd, KVK_ID, Ausstellungsdatum) "
                  "FROM tab_rezepte")),
              QStringLiteral("RR00000001|MD00000001|381234567|1|KV00000001|2026-10-28"));
    // Twice a week recommended, 50 sessions in 18 months approved on 30 October, billed with the
    // example's catalogue position.
    showTab(rezept->TabSet_Rezept_Default, QStringLiteral("Empfohlener Rehasport"));
    // The recommended weekly count is needed for the check-in further on. The second test in this
    // group leaves it out and shows that a visit is then refused.
    pick(rezept->DBComboBox_Rehasport_EmpfAnzWo, QStringLiteral("2"));
    approveWithTheExamplesPosition(rezept);
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    // Only the approval date, the ticked box and the picks were entered. The count of 50 and the
    // validity from 2026-10-30 to 2028-04-28 follow from them, and the end date is shown again in
    // the day list.
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Anzahl, EmpfAnzProWoche, EinheitenUndLaufzeit, GueltigAb, "
                  "GueltigBis, Genehmigungsdatum, RehaKatNr, RehaPosNr) FROM tab_rezepte")),
              QStringLiteral("50|2|1|2026-10-30|2028-04-28|2026-10-30|1|604503"));

    // --- Card in: her customer card at the front desk's terminal at ten. Her one prescription
    // checks her in at once, and the check-in asks for her signature on the screen pad.
    setNow(2026, 11, 3, 10, 0);
    // The clock was moved to ten before the card goes in, since the visit is stamped with the time
    // of the check-in. The number on the card is the key of the customer saved above.
    insertCard(KundenTerminal, QStringLiteral("kunde.card"), "type = customer\nnumber = KN00000001\n");
    signOnTheScreenPad();
    ASSERT_FALSE(HasFatalFailure());
    // Taking the card out confirms the signature, so it must come after the strokes have been
    // delivered. The row is written while events run, hence the wait of up to 15 seconds for it.
    m_sim.Pull(KundenTerminal);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_dsig")) ==
                   QLatin1String("1");
        },
        15000));
    // The visit carries the exact time set by setNow, 10:00:00, and belongs to her one
    // prescription.
    ASSERT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', v.Verlauf_ID, v.RKV_ID, v.Datum, v.Leistung) FROM "
                                   "tab_besuchsverlauf v")),
              QStringLiteral("BV00000001|RR00000001|2026-11-03 10:00:00|2"));
    // The stored text is turned back into strokes, so the test sees what was really kept. One
    // stroke with three points is what signOnTheScreenPad drew; an empty signature would also have
    // made a row, but would fail here.
    TSignatureData stored;
    ASSERT_TRUE(TSignatureData::FromText(
        value(QStringLiteral("SELECT DS FROM tab_besuchsverlauf_dsig WHERE Verlauf_ID = 'BV00000001'")),
        stored));
    ASSERT_EQ(stored.Strokes.size(), 1) << "the signature has ink";
    EXPECT_EQ(stored.Strokes.first().size(), 3);

    // --- The day list shows her visit, signed.
    clickAction(QStringLiteral("Action_ShowHideTagesListe"));
    // The frame is looked up by its name and checked for visibility, because the action shows and
    // hides the list: a click on a list that was already open would close it.
    auto* list = dynamic_cast<TFRAME_TAGESLISTE*>(
        m_window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_TAGESLISTE")));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->ClientDataSet_Tagesliste.RecordCount(), 1);
    TOstraDevDbGrid& grid = *list->OstraDevDbGrid_Tagesliste;
    // The cells are read as they are painted, which includes the grid's own formatting. Columns
    // are chosen by field name but collected in the grid's order, so moving one of these three
    // columns changes the expected row. In "R (49)" the 49 is the 50 approved units less this
    // first visit.
    QStringList row;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (const QString field = grid.Columns()[i]->FieldName(); field == QLatin1String("Beginn") ||
                                                                  field == QLatin1String("Kunde") ||
                                                                  field == QLatin1String("BereichAnz"))
            row << grid.CellPaint(0, i).CellText;
    EXPECT_EQ(row, (QStringList{QStringLiteral("10:00"), QStringLiteral("Musterfrau, Erika"),
                                QStringLiteral("R (49) - 28.04.2028")}));

    // --- Provision: four weeks later the automatic provision lists her prescription once the
    // six-month rule is off, and is provided.
    setNow(2026, 12, 1, 9, 0);
    // On 1 December the prescription has been valid for about a month, from 30 October, and with
    // the six-month rule on the list is empty. The rule's box starts ticked, so tick clears it
    // here, and the prescription appears already selected.
    auto* provision =
        dynamic_cast<TAutoBereitstellungAR*>(openNode("Automatische Bereitstellung von Verordnungen"));
    ASSERT_NE(provision, nullptr);
    EXPECT_EQ(provision->ADOQuery_Bereitstellung->RecordCount(), 0);
    tick(provision->CheckBox_6_Monatsregel);
    ASSERT_EQ(provision->ADOQuery_Bereitstellung->RecordCount(), 1);
    EXPECT_EQ(provision->ADOQuery_Bereitstellung->FieldByName(QStringLiteral("SEL")).AsInteger(), 1)
        << "ticked";
    // Two answers are queued in the order the messages come: the question first, then the report
    // of one prescription provided. The click on the button runs through both.
    dialogs.Answer(mrYes, "Ausgewählte Verordnungen zur Abrechnung bereitstellen?");
    dialogs.Answer(mrOk, "1 Verordung wurde bereitgestellt");
    QTest::mouseClick(provision->ToolButton_Bereitstellung, Qt::LeftButton);
    // This stage is what puts the case into the worklist of the billing run; after the run the
    // same column reads TA.
    ASSERT_EQ(value(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar")), QStringLiteral("bereitTA"));

    // --- The billing run: Rehasport of the example's IK in the worklist, the run with the DMRZ
    // file into the export folder.
    auto* worklist =
        dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(openNode("Abrechnung von Verordnungen"));
    ASSERT_NE(worklist, nullptr);
    pick(worklist->ComboBoxRA, QStringLiteral("Rehabilitationssport"));
    // The first entry of the box is passed over, and the second must be the example's number. Its
    // whole text is kept, since pick compares exactly and the loop below checks that the choice
    // survives.
    const QString ik = worklist->ComboBoxIK->itemText(1);
    ASSERT_TRUE(ik.startsWith(QLatin1String("123456780"))) << ik.toStdString();
    pick(worklist->ComboBoxIK, ik);
    ASSERT_EQ(worklist->ADOQuery_RezepteAR->RecordCount(), 1);
    // The course leader and the provider confirm the signed visits on the screen pad.
    for (QPushButton* who : {worklist->Button_UEL, worklist->Button_LEB}) {
        // The flag is set as the last step of the handler. An ASSERT that fails inside a handler
        // leaves the handler alone, and a dialog that never opens does not run it at all; in both
        // cases the flag stays false or a failure is recorded, and the test does not pass
        // unnoticed.
        bool confirmed = false;
        WhenModal<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>([&](TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB& dlg) {
            QComboBox* signer = dlg.DBLookupComboBox_MA_Kursleiter;
            // The names are collected first so that a wrong list is printed in full. value(0)
            // gives an empty string for an empty list, where first() would not be allowed.
            QStringList names;
            for (int i = 0; i < signer->count(); ++i)
                names << signer->itemText(i);
            EXPECT_EQ(names.size(), 1) << names.join(QLatin1Char(',')).toStdString();
            pick(signer, names.value(0));
            QTest::mouseClick(dlg.Button_Start, Qt::LeftButton);
            // There is no card to take out here, so the signature is confirmed with the pad's
            // "Ok". It must be finished before the dialog's button takes it over.
            signOnTheScreenPad(true);
            // The text stops in the middle of a word, since a part of the message is enough. The 1
            // in it is what counts: the signature went to exactly one case.
            dialogs.Answer(mrOk, "Die Unterschrift wurde 1 Abrechnungsf");
            QTest::mouseClick(dlg.Button_Uebernehmen, Qt::LeftButton);
            QTest::mouseClick(dlg.Button_Close, Qt::LeftButton);
            confirmed = true;
        });
        QTest::mouseClick(who, Qt::LeftButton);
        EXPECT_TRUE(confirmed) << who->text().toStdString();
        // The IK stays chosen and the case ticked for the next confirmation and the run.
        ASSERT_EQ(worklist->ComboBoxIK->currentText(), ik);
        ASSERT_EQ(worklist->ADOQuery_RezepteAR->FieldByName(QStringLiteral("SEL")).AsInteger(), 1);
    }
    // The test does not know the full keys, so it compares their first two letters. UL for the
    // course leader and LB for the provider show that the two signatures were not mixed up.
    ASSERT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', LEFT(Signatur_ID_UEL, 2), LEFT(Signatur_ID_LEB, 2)) FROM "
                             "tab_rezepte_ar")),
        QStringLiteral("UL|LB"));
    const QString exportFolder = m_dir.filePath(QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(exportFolder));
    bool ran = false;
    // The two handlers are nested because the dialogs are: the button at the end of the outer one
    // opens the billing form. The inner handler has to be registered before that click, which does
    // not come back until the form has been dealt with.
    WhenModal<TForm_DLG_VO_Abrechnungsdetails>([&](TForm_DLG_VO_Abrechnungsdetails& details) {
        WhenModal<TForm_Abrechnung_GKV>([&](TForm_Abrechnung_GKV& form) {
            pick(form.ComboBoxFormat, AbrMethodeDMRZ);
            // The folder chooser is answered from the script, so the answer is queued before its
            // button is pressed. The start button must be enabled once format and folder are
            // chosen.
            dialogs.AnswerFolder(exportFolder);
            QTest::mouseClick(form.ButtonFolder, Qt::LeftButton);
            ASSERT_TRUE(form.ButtonStart->isEnabled());
            QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
            // The run goes on while events are processed. Its end is read from the caption of the
            // exit button, which changes to "&Schließen", the ampersand being part of the text.
            // After ten seconds without it ran is false, and the form is closed all the same so
            // that the test does not hang.
            ran = QTest::qWaitFor([&] { return form.ButtonExit->text() == QStringLiteral("&Schließen"); },
                                  10000);
            QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
        });
        QTest::mouseClick(details.findChild<QPushButton*>(QStringLiteral("Button_OK")), Qt::LeftButton);
    });
    QWidget* runButton = worklist->ToolBar_Buttons->widgetForAction(worklist->Action_Abrechnungslauf);
    ASSERT_NE(runButton, nullptr);
    QTest::mouseClick(runButton, Qt::LeftButton);
    EXPECT_TRUE(ran);
    ASSERT_EQ(value(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar")), QStringLiteral("TA"));
    // The file under its final name, one row a line, with her name and the receipt number.
    ASSERT_EQ(QDir(exportFolder).entryList(QDir::Files),
              QStringList{QStringLiteral("DMRZ-IK123456780-261201090000.csv")});
    // The file name carries the provider's number and the clock's time: 261201090000 is 2026-12-01
    // at 09:00:00, as set before the provision. The folder listing above also shows that no other
    // file was left beside it.
    QFile dmrz(QDir(exportFolder).filePath(QStringLiteral("DMRZ-IK123456780-261201090000.csv")));
    ASSERT_TRUE(dmrz.open(QIODevice::ReadOnly));
    // The line break at the end of the file would give an empty last row, so empty parts are
    // dropped, and trimmed takes off a carriage return. The cells keep their quotation marks,
    // which is why the expected values have them too. They are looked up anywhere in the row, so
    // their column is not checked.
    QStringList rows = QString::fromUtf8(dmrz.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1) << rows.join(QLatin1Char('\n')).toStdString();
    const QStringList cells = rows.first().trimmed().split(QLatin1Char(';'));
    for (const char* cell : {"\"01000001\"", "\"Erika\"", "\"Musterfrau\"", "\"A123456780\"", "\"101234567\"",
                             "\"03.11.2026\"", "\"15,00\"", "\"604503\"", "\"381234567\"", "\"123456780\""})
        EXPECT_TRUE(cells.contains(QString::fromUtf8(cell))) << cell << " in " << rows.first().toStdString();

    // --- The contract model: the example's provider and account, a monthly fee of 39,90 by direct
    // debit, with the equipment training.
    setNow(2026, 12, 1, 10, 0);
    auto* models = dynamic_cast<TFRAME_Vertragsmodelle_OstraDevCtrl*>(openNode("Vertragsmodelle"));
    ASSERT_NE(models, nullptr);
    // The provider chosen in the list is expected to stand in the new model's dialog already,
    // which is checked there before anything depends on it.
    pick(models->ComboBox_Dienstleister, QStringLiteral("Beispiel-Reha GmbH"));
    bool modelSaved = false;
    // The dialog's fields lie on three tabs, which are turned to in the order 1, 2, 0. That is
    // needed because tick refuses a hidden box. modelSaved is set at the very end, so an ASSERT
    // that leaves the handler early is noticed after the click.
    WhenModal<TFORM_DLG_NEW_VERTRAGSMODELL>([&](TFORM_DLG_NEW_VERTRAGSMODELL& e) {
        type(e.DBEdit_Modellname, QStringLiteral("Fitness Flat"), false);
        type(e.DBEdit_AnzeigeTagesliste, QStringLiteral("FF"), false);
        typeDate(e.DBDateTimePicker_AktivAb, QStringLiteral("01.12.2026"));
        EXPECT_EQ(e.DBLookupComboBox_Dienstleister->currentText(), QStringLiteral("Beispiel-Reha GmbH"));
        e.OstraDevTabsControl_VM_LK->SetTabIndex(1);
        pickKey(e.DBLookupComboBox_DienstleisterKonto, QStringLiteral("BK00000001"));
        pickKey(e.DBLookupComboBox_Zahlweise, 12);
        // The box with index 1 is stored as payment kind 2 in ZahlungsArt. The same 2 is found
        // later in the contract and in the invoice.
        tick(e.DBCheckBox_Zahlung[1]);
        e.OstraDevTabsControl_VM_LK->SetTabIndex(2);
        // The cost entry is a record of its own inside the dialog: it is opened with the new
        // button, filled in and taken over before the tab is changed. The amount is typed with a
        // comma and arrives in the table as 39.90.
        QTest::mouseClick(e.ToolButton_NewKostenItem, Qt::LeftButton);
        pickKey(e.DBLookupComboBox_Kostengrund, 1);
        type(e.DBEdit_Kosten_Betrag, QStringLiteral("39,90"), false);
        pickKey(e.DBLookupComboBox_Kosten_Intervall, 12);
        QTest::mouseClick(e.BitBtn_Uebernehmen, Qt::LeftButton);
        e.OstraDevTabsControl_VM_LK->SetTabIndex(0);
        // Locate makes the equipment training the current row of the list of services, and the
        // button that follows adds that row.
        ASSERT_TRUE(e.ADOQuery_All_Vertragsleistungen.Locate(QStringLiteral("Bezeichnung"),
                                                             QStringLiteral("Gerätetraining")));
        QTest::mouseClick(e.Button_Add_Leistung, Qt::LeftButton);
        QTest::mouseClick(e.BitBtn_Close_Save, Qt::LeftButton);
        modelSaved = true;
    });
    QToolButton* newModel = nullptr;
    // The button is found by the text of its action and has to be a real button on the tool bar,
    // so that it can be clicked with the mouse.
    for (QAction* a : models->ToolBar_Buttons->actions())
        if (a->text() == QLatin1String("Neues Vertragsmodell anlegen"))
            newModel = qobject_cast<QToolButton*>(models->ToolBar_Buttons->widgetForAction(a));
    ASSERT_NE(newModel, nullptr);
    QTest::mouseClick(newModel, Qt::LeftButton);
    ASSERT_TRUE(modelSaved);
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Modellname, Dienstleister_ID, BK_ID_Dienstleister, ZahlungsArt) "
                  "FROM tab_vertragsmodelle")),
              QStringLiteral("Fitness Flat|DL00000001|BK00000001|2"));
    // GROUP_CONCAT joins the cost rows of all models with commas. The expected text has one entry,
    // so a second or doubled cost row would fail here too.
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT GROUP_CONCAT(CONCAT_WS('|', Kosten_Grund, Kosten_Betrag, Kosten_Intervall)) "
                  "FROM tab_vertragsmodelle_kosten")),
              QStringLiteral("1|39.90|12"));

    // --- Back on her record: her account for the direct debit, then "Neuen Vertrag erfassen" with
    // the model, its start and the mandate typed on the contract's page.
    QTreeWidget* active = m_window->TreeView_AktiveVorgaenge;
    // The caption in the tree holds more than the surname, so a part of it is enough to find the
    // node. What counts is the comparison after the double click: the frame must be the very
    // object used before, not a second one loaded for the same customer.
    const QList<QTreeWidgetItem*> records =
        active->findItems(QStringLiteral("Musterfrau"), Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_FALSE(records.isEmpty());
    active->scrollToItem(records.first());
    QTest::mouseDClick(active->viewport(), Qt::LeftButton, {},
                       active->visualItemRect(records.first()).center());
    QApplication::processEvents();
    ASSERT_EQ(m_window->ActiveFrameManager()->FActiveFrame(), kunde);
    // The bank code and the account number typed here are the basis of the IBAN in the direct
    // debit file: DE89, then 37040044, then 0532013000.
    WhenModal<TFORM_DLG_KUNDE_BANK_EDIT>([&](TFORM_DLG_KUNDE_BANK_EDIT& dlg) {
        type(dlg.DBEdit_BLZ, QStringLiteral("37040044"), false);
        type(dlg.DBEdit_Kontonummer, QStringLiteral("0532013000"), false);
        type(dlg.DBEdit_kontoinhaber, QStringLiteral("Erika Musterfrau"), false);
        QTest::mouseClick(dlg.BitBtn_Save, Qt::LeftButton);
    });
    menuClick(kunde->PopupMenu_ToolButton_Neu, QStringLiteral("Neue Bankverbindung"), kunde->ToolButton_New);
    // The key ends in 2 because the example's provider already has the account BK00000001. The
    // contract below refers to both, so they must not be mixed up.
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', BK_ID, KLM_ID, BLZ, Kontonummer) FROM tab_bankverbindungen "
                  "WHERE KLM_ID = 'KN00000001'")),
              QStringLiteral("BK00000002|KN00000001|37040044|0532013000"));

    // The provider is picked first, and the grid is then expected to offer just the model made
    // above.
    WhenModal<TFORM_DLG_NEW_VERTRAG>([&](TFORM_DLG_NEW_VERTRAG& d) {
        pickKey(d.DBLookupComboBox_Dienstleister, QStringLiteral("DL00000001"));
        ASSERT_EQ(d.ClientDataSet_Vertragsmodelle.RecordCount(), 1);
        TOstraDevDbGrid* grid = d.OstraDevDbGrid_Vertragsmodelle;
        // The click goes to the first row below the fixed heading rows: rows count from 0, so
        // FixedRows() is the index of the first data row. GridColOfColumn turns the column's
        // number into the grid's own, which need not be the same.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->CellRect(grid->GridColOfColumn(1), grid->FixedRows()).center());
        QTest::mouseClick(d.BitBtn_Anlegen, Qt::LeftButton);
    });
    menuClick(kunde->PopupMenu_ToolButton_Neu, QStringLiteral("Neuen Vertrag erfassen"),
              kunde->ToolButton_New);
    ASSERT_EQ(kunde->VertragPages().size(), 1);
    auto* vertrag = dynamic_cast<TFRAME_Vertrag_Default*>(kunde->VertragPages().first());
    ASSERT_NE(vertrag, nullptr);
    // The tab is chosen by its position, the third one. The visibility check after it makes sure
    // that this is still the page with the start date.
    QTest::mouseClick(vertrag->TabSet_Vertrag_Default, Qt::LeftButton, {},
                      vertrag->TabSet_Vertrag_Default->tabRect(2).center());
    ASSERT_TRUE(vertrag->DBDateTimePicker_GueltigAb->isVisible());
    typeDate(vertrag->DBDateTimePicker_GueltigAb, QStringLiteral("01.12.2026"));
    // The direct debit is ticked before the account is chosen, and the account's box is checked to
    // be visible before its keys are sent, as it would not take them while hidden.
    tick(vertrag->DBCheckBox_Lastschrift);
    ASSERT_TRUE(vertrag->DBLookupComboBox_Konto_Kunde->isVisible());
    pickKey(vertrag->DBLookupComboBox_Konto_Kunde, QStringLiteral("BK00000002"));
    typeDate(vertrag->DBDateTimePicker_LastschriftVon, QStringLiteral("01.12.2026"));
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    // The model's name, the provider's account and the payment kind were not entered on this page:
    // they have come over from the model. The start, her account and the mandate are what was
    // entered above.
    ASSERT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Rezept_ID, Modellname, GueltigAb, BK_ID, BK_ID_Dienstleister, "
                  "ZahlungsArt, LastschriftErteilt, LastschriftVon) FROM tab_vertraege")),
              QStringLiteral("VG00000001|Fitness Flat|2026-12-01|BK00000002|BK00000001|2|1|2026-12-01"));

    // --- The invoice: on 2 December the invoicing window lists December's fee of her contract,
    // the SEPA export writes the direct debit, and the invoice's print on the seed's template shows
    // her address and the amount.
    setNow(2026, 12, 2, 9, 0);
    auto* rechnungen = dynamic_cast<TFRAME_VERTRAEGE_RECHNUNGEN*>(openNode("Rechnungen"));
    ASSERT_NE(rechnungen, nullptr);
    // The filters narrow the list to her contract: the booking date, the provider, then the
    // account, the due ones and the direct debits. tick toggles, so the three boxes have to be
    // clear when the screen opens.
    typeDate(rechnungen->DateTimePicker_Buchungsdatum, QStringLiteral("02.12.2026"));
    pick(rechnungen->ComboBox_Dienstleister, QStringLiteral("Beispiel-Reha GmbH"));
    for (QCheckBox* box :
         {rechnungen->CheckBox_Konto[0], rechnungen->CheckBox_Faellig, rechnungen->CheckBox_Lastschrift})
        tick(box);
    ASSERT_EQ(rechnungen->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    EXPECT_EQ(rechnungen->Label_Summe->text(), QStringLiteral("39,90 EUR"));

    const QString sepa = m_dir.filePath(QStringLiteral("lastschrift.xml"));
    bool exported = false;
    // The file chooser's answer is queued before its button is pressed. Success is read from the
    // group's title, spaces at both ends included, and is taken before the dialog is closed.
    WhenModal<TFORM_DLG_VERTRAG_RECHNUNG_DTA>([&](TFORM_DLG_VERTRAG_RECHNUNG_DTA& d) {
        dialogs.AnswerSaveFile(sepa);
        QTest::mouseClick(d.Button_Datei, Qt::LeftButton);
        QTest::mouseClick(d.Button_Export, Qt::LeftButton);
        exported = d.GroupBox_Fortschritt->title() == QStringLiteral(" Lastschrift-Datei wurde erstellt ");
        QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    });
    QTest::mouseClick(rechnungen->ToolBar_Buttons->widgetForAction(rechnungen->Action_ExportSEPA),
                      Qt::LeftButton);
    EXPECT_TRUE(exported);
    // The chosen name was lastschrift.xml, but the export adds _ELAS to it. The pattern would also
    // find the plain name, so the check shows that exactly one file was written.
    const QStringList files = QDir(m_dir.path()).entryList({QStringLiteral("lastschrift*")}, QDir::Files);
    ASSERT_EQ(files, QStringList{QStringLiteral("lastschrift_ELAS.xml")});
    QFile elas(m_dir.filePath(files.first()));
    ASSERT_TRUE(elas.open(QIODevice::ReadOnly));
    const QByteArray xml = elas.readAll();
    // No schema errors give an empty string, and any other text is shown by the failure. The parts
    // below then check the content, which a schema cannot: the amount stands there as 39.9 without
    // a final zero, and the contract's key serves as the reference.
    EXPECT_EQ(SepaSchemaErrors(xml), QString());
    for (const char* part : {"<InstdAmt Ccy=\"EUR\">39.9</InstdAmt>", "<EndToEndId>VG00000001</EndToEndId>",
                             "<IBAN>DE89370400440532013000</IBAN>", "<Id>DE98ZZZ09999999999</Id>"})
        EXPECT_TRUE(xml.contains(part)) << part;
    // The cast fixes the amount at two decimals, so the comparison does not depend on how the
    // column stores it. The period ends on 2026-12-31, the last day of December's fee.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Vertrag_ID, IntervallEnde, CAST(ZahlungsBetrag AS "
                                   "DECIMAL(10,2)), ZahlungsArt) FROM "
                                   "tab_vertraege_rechnungen")),
              QStringLiteral("VG00000001|2026-12-31|39.90|2"));

    // The collected invoice is listed among the paid ones.
    tick(rechnungen->CheckBox_Bezahlt);
    ASSERT_EQ(rechnungen->ADOQuery_Vertraege_Rechnungen.RecordCount(), 1);
    // The vector keeps a copy of each prepared report, because the report handed to the handler
    // need not live longer than the preview. The pages are looked at after the print dialog is
    // gone.
    std::vector<TPreparedReport> previews;
    TReport::SetPreviewHandler([&](TReport& r) { previews.push_back(r.Prepared()); });
    // The handler is set for the whole program and refers to the local vector. The guard removes
    // it when the test ends, also when an ASSERT returns early, so that a later preview cannot
    // write into a vector that no longer exists.
    const auto noPreview = qScopeGuard([] { TReport::SetPreviewHandler(nullptr); });
    QString chosen;
    // The entry is read before the preview is pressed and nothing is selected by the test. This
    // shows that the dialog itself proposes the invoice's template.
    WhenModal<TForm_Print_Reports_Dlg>([&](TForm_Print_Reports_Dlg& dlg) {
        if (QTreeWidgetItem* current = dlg.ListView_Reports->currentItem())
            chosen = current->text(0);
        QTest::mouseClick(dlg.BitBtn_Preview, Qt::LeftButton);
    });
    clickAction(QStringLiteral("Action_Print_Preview"));
    EXPECT_EQ(chosen, QStringLiteral("Vertragsrechnung (Vorlage)"));
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].PageCount(), 1);
    // Two items are picked from the page by name and kept in the page's order, the address before
    // the amount. The address brings together the salutation, the name and street from the card,
    // and the place.
    QStringList page;
    for (const TPageItem& item : previews[0].Pages[0].Items)
        if (item.Name == QLatin1String("Memo_Anschrift") || item.Name == QLatin1String("Memo_Betrag"))
            page << item.Text;
    EXPECT_EQ(page, (QStringList{QStringLiteral("Frau\nErika Musterfrau\nLindenweg 3\n01067 Dresden"),
                                 QStringLiteral("39,90 €")}));
}

// What a new centre meets before its directories are filled: a prescription before any doctor is
// entered says where doctors are entered; two new prescriptions of one kind are told apart in the
// record's overview by their issue dates; a first visit refused for the weekly count names the
// field the count is read from, and is written once that field is filled in.
TEST_F(FirstDay, ANewCentresDeadEndsSayWhatIsMissing)
{
    setNow(2026, 11, 3, 9, 30);
    ScriptedDialogs dialogs;
    auto* kunde = herRecordFromHerCard();
    ASSERT_NE(kunde, nullptr);

    // --- No doctor in the directory yet.
    bool refused = false;
    // The refusal is checked while the dialog is open: it must still be visible, and the scripted
    // message must have been used. It is then closed with the abort button, as it would otherwise
    // stay up and block the menu click.
    WhenModal<TFORM_DLG_NEW_REZEPT>([&](TFORM_DLG_NEW_REZEPT& dlg) {
        EXPECT_EQ(dlg.DBLookupComboBox_Arzt->count(), 0);
        typeDate(dlg.DBEdit_Datum, QStringLiteral("28.10.2026"));
        dialogs.Answer(
            mrOk, mtError,
            "Ergänzen Sie die Angaben für:\n\r\n\rArzt (noch kein Arzt vorhanden, neue Ärzte werden "
            "unter „Ärzte“ → „Neuen Arzt erfassen“ angelegt)");
        QTest::mouseClick(dlg.BitBtn_Anlegen, Qt::LeftButton);
        refused = dlg.isVisible() && dialogs.AllUsed();
        QTest::mouseClick(dlg.BitBtn_Abort, Qt::LeftButton);
    });
    menuClick(kunde->PopupMenu_ToolButton_Neu, QStringLiteral("Neues Rezept erfassen"),
              kunde->ToolButton_New);
    EXPECT_TRUE(refused);
    // Neither the refused attempt nor the abort may leave a row behind; the keys expected below
    // count on that.
    ASSERT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")), QStringLiteral("0"));

    // Where the message says.
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = enterTheDoctor();
    ASSERT_NE(arzt, nullptr);
    ASSERT_EQ(value(QStringLiteral("SELECT Arzt_ID FROM tab_aerzte")), QStringLiteral("MD00000001"));

    // --- Two Rehasport prescriptions of one doctor, issued on two days.
    QTreeWidget* active = m_window->TreeView_AktiveVorgaenge;
    const QList<QTreeWidgetItem*> records =
        active->findItems(QStringLiteral("Musterfrau"), Qt::MatchContains | Qt::MatchRecursive);
    ASSERT_FALSE(records.isEmpty());
    QTest::mouseDClick(active->viewport(), Qt::LeftButton, {},
                       active->visualItemRect(records.first()).center());
    ASSERT_EQ(m_window->ActiveFrameManager()->FActiveFrame(), kunde);
    // The handler and the answer are set up anew in each pass, since each prescription brings its
    // own dialog and its own question. Kind and doctor are the same both times, so the issue date
    // is the one thing that tells the two apart.
    for (const QString& issued : {QStringLiteral("28.10.2026"), QStringLiteral("30.10.2026")}) {
        WhenModal<TFORM_DLG_NEW_REZEPT>([&](TFORM_DLG_NEW_REZEPT& dlg) {
            typeDate(dlg.DBEdit_Datum, issued);
            pick(dlg.DBLookupComboBox_Arzt, QStringLiteral("Dr. Sommer Eva"));
            tick(dlg.DBRadioGroup_RezeptArt->Button(0));
            QTest::mouseClick(dlg.BitBtn_Anlegen, Qt::LeftButton);
        });
        dialogs.Answer(mrYes, "in das Rezept übernommen");
        menuClick(kunde->PopupMenu_ToolButton_Neu, QStringLiteral("Neues Rezept erfassen"),
                  kunde->ToolButton_New);
    }
    // No approval has been entered yet, so GueltigAb is NULL in both rows, and a row that had
    // already got a validity would be missing here. Ordering by key gives the dates in the order
    // the prescriptions were made.
    ASSERT_EQ(
        value(QStringLiteral("SELECT GROUP_CONCAT(Ausstellungsdatum ORDER BY Rezept_ID) FROM tab_rezepte "
                             "WHERE GueltigAb IS NULL")),
        QStringLiteral("2026-10-28,2026-10-30"));
    auto* rezept = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(kunde->GetActiveRezeptFrame());
    ASSERT_NE(rezept, nullptr);
    // The page on show belongs to the prescription made last, the one issued on 30 October. The
    // rest of the test works on it.
    EXPECT_EQ(rezept->GetRezept_ID(), QStringLiteral("RR00000002"));

    showTab(kunde->TabSet_Rezepte, QStringLiteral("Rezeptübersicht"));
    TOstraDevDbGrid& overview = *kunde->OstraDevDbGrid_Rezepte_Aktuell;
    ASSERT_TRUE(overview.isVisible());
    QStringList shown;
    // The cells of a row are joined as they are painted. The two bars at the end stand for two
    // columns that are still empty. The rows are sorted afterwards, so the order in which the
    // overview lists them is not part of the check.
    for (int row = 0; row < kunde->ClientDataSet_Kunde_Rezepte_aktiv.RecordCount(); ++row) {
        QStringList cells;
        for (int i = 0; i < overview.Columns().Count(); ++i)
            cells << overview.CellPaint(row, i).CellText;
        shown << cells.join(QLatin1Char('|'));
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Rehabilitationssport|28.10.2026||"),
                                  QStringLiteral("Rehabilitationssport|30.10.2026||")}));

    // --- The second one's approval is entered, its recommended weekly count not yet: her first
    // visit is refused with the field it lacks.
    showTab(kunde->TabSet_Rezepte, QStringLiteral("Reharezept - 30.10.2026"));
    // The tab's caption carries the issue date, which leads to the right one of two prescriptions
    // of the same kind. The page must be the same object as before.
    ASSERT_EQ(kunde->GetActiveRezeptFrame(), rezept);
    approveWithTheExamplesPosition(rezept);
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    // The weekly count was left out on purpose and is stored as 0. That is the state the refusal
    // below depends on.
    ASSERT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Anzahl, EmpfAnzProWoche) FROM tab_rezepte "
                                   "WHERE Rezept_ID = 'RR00000002'")),
              QStringLiteral("50|0"));

    showTab(rezept->TabSet_Rezept_Default, QStringLiteral("Rezeptverlauf"));
    QTest::mouseClick(rezept->ToolButton_Neuer_Verlaufseintrag, Qt::LeftButton);
    // The visit is entered first and refused on saving, so the answer is queued between the two
    // clicks. The message has to name the field and its page in the words of the screen.
    dialogs.Answer(
        mrOk, mtError,
        "Besuchsverlauf: zu viele Besuche pro Woche\r\n\r\nIn der Verordnung ist keine Anzahl pro Woche "
        "angegeben: „Anzahl pro Woche:“ unter „Empf. Anzahl wöchentl. Übungsveranstaltungen für Rehasport“ "
        "auf der Seite „Empfohlener Rehasport“.");
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    // The message must have come, and the table must still be empty. Either check alone would miss
    // a warning that lets the visit through or a refusal without a word.
    EXPECT_TRUE(dialogs.AllUsed());
    ASSERT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")), QStringLiteral("0"));

    showTab(rezept->TabSet_Rezept_Default, QStringLiteral("Empfohlener Rehasport"));
    // The missing count is filled in and saved again, without a new click for the visit: the entry
    // that was refused is still on the page and is now written, with the date set at the start of
    // the test.
    pick(rezept->DBComboBox_Rehasport_EmpfAnzWo, QStringLiteral("2"));
    QTest::mouseClick(kunde->ToolButton_Save, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', v.RKV_ID, DATE(v.Datum), r.EmpfAnzProWoche) FROM "
                                   "tab_besuchsverlauf v JOIN tab_rezepte r ON r.Rezept_ID = v.RKV_ID")),
              QStringLiteral("RR00000002|2026-11-03|2"));
}

// A location opened from its list, and a new one, are named under "Aktive Vorgänge".
TEST_F(FirstDay, ALocationsRecordIsNamedUnderAktiveVorgaenge)
{
    // Administration screens ask the program's main window for the logged-in administrator.
    SetMainWindow(m_window.get());
    // The window belongs to the fixture and goes with it. The guard takes the program-wide pointer
    // back on every way out of the test, so that nothing later finds a window that is gone.
    const auto restore = qScopeGuard([] { SetMainWindow(nullptr); });
    // The captions are read afresh on each call, so a change of name after saving is seen.
    const auto captions = [&] {
        QStringList texts;
        for (int i = 0; i < m_window->Node_ActiveFrames->childCount(); ++i)
            texts << m_window->Node_ActiveFrames->child(i)->text(0);
        return texts;
    };
    auto* list = dynamic_cast<TFRAME_Standorteliste*>(openNode("Übersicht Standorte"));
    ASSERT_NE(list, nullptr);
    // Enter in the grid opens the row the list stands on when it comes up, here the location with
    // key 1, as the frame's name shows.
    focus(list->OstraDevDbGrid_Masterdata);
    QTest::keyClick(list->OstraDevDbGrid_Masterdata, Qt::Key_Return);
    auto* standort =
        dynamic_cast<TFRAME_Standort_OstraDevCtrl*>(m_window->ActiveFrameManager()->FActiveFrame());
    ASSERT_NE(standort, nullptr);
    EXPECT_EQ(standort->objectName(), QStringLiteral("FRAME_Standort_1"));
    EXPECT_TRUE(captions().contains(QStringLiteral("Standort - Standort 1")))
        << captions().join(QLatin1Char(',')).toStdString();

    // The node is opened again to bring the list back to the front. The pointer from before is
    // used on, which relies on the list's frame having stayed alive and not being made anew.
    openNode("Übersicht Standorte");
    QTest::mouseClick(list->Button_New, Qt::LeftButton);
    auto* neu = dynamic_cast<TFRAME_Standort_OstraDevCtrl*>(m_window->ActiveFrameManager()->FActiveFrame());
    ASSERT_NE(neu, nullptr);
    EXPECT_TRUE(captions().contains(QStringLiteral("Neuer Standort")));
    // Three names are given different texts, so that the caption shows which of them it uses.
    type(neu->DBEdit_BezeichnungKurz, QStringLiteral("Nord"));
    type(neu->DBEdit_Bezeichnung, QStringLiteral("Praxis Nord"));
    type(neu->DBEdit_BezeichnungLang, QStringLiteral("Praxis Nord am Markt"));
    QTest::mouseClick(neu->ToolButtonSave, Qt::LeftButton);
    ASSERT_EQ(value(QStringLiteral("SELECT Bezeichnung FROM tab_standorte WHERE Standort_ID = 2")),
              QStringLiteral("Praxis Nord"));
    // After saving, the entry has to change from "Neuer Standort" to the stored name. It takes
    // "Praxis Nord" and neither the short nor the long name, and no entry under the node may be
    // left without a text.
    const QStringList after = captions();
    EXPECT_TRUE(after.contains(QStringLiteral("Standort - Praxis Nord")))
        << after.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(after.contains(QString()));
}
