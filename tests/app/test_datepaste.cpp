// Dates pasted into the date and time fields of screens the main window hosts: Ctrl+V and
// Shift+Insert reach the field wherever it stands, and the pasted text goes through the one entry
// rule, as typed.
#include "components/ostradevdbctrls.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "customers/record/kundenstammdaten.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "support/examplecentre.h"
#include "support/fakeclock.h"
#include "support/typedorpasted.h"
#include "support/typeover.h"
#include "support/wmdisplay.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

#include <X11/keysym.h>

namespace {

// Notes the release of a Shift key anywhere in the program.
struct TKeyMark : QObject
{
    TKeyMark() { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
            Seen = true;
        return false;
    }
    bool Seen = false;
};

class DatePasteInTheMainWindow : public ExampleCentreTest
{
protected:
    void SetUp() override
    {
        ExampleCentreTest::SetUp();
        if (HasFatalFailure())
            return;
        AddCustomer();
        m_dm.ADOConnection.ExecSQL(QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
            "FormVersion, Erstteilnahme, Genehmigungsdatum) VALUES ('RR00000001', 1, 'KN00000001', 1, "
            "'2025-02-01', 2, '2026-12-01', '2025-02-10')"));
        ASSERT_TRUE(
            m_window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("RR00000001")));
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(m_window.get());
        m_page = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(
            m_window->findChild<QWidget*>(QStringLiteral("RezeptFrame_RR00000001")));
        ASSERT_NE(m_page, nullptr);
    }

    TFRAME_Kundenstammdaten_OstraDevCtrl* record() const
    {
        return dynamic_cast<TFRAME_Kundenstammdaten_OstraDevCtrl*>(m_window->ActiveFrameManager()->FindComponent(
            QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")));
    }

    // The field named, shown as the user turns to it: the record's tab and the page's tab that
    // hold it, scrolled into view.
    QDateTimeEdit* field(const char* name)
    {
        auto* edit = m_window->findChild<QDateTimeEdit*>(QString::fromLatin1(name));
        if (!edit)
            return nullptr;
        for (QWidget* w = edit; w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget()
                                                                        : nullptr);
                tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
        if (m_page->isAncestorOf(edit)) {
            QTabBar* tabs = m_page->TabSet_Rezept_Default;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("Kostenübernahme"))
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        }
        QCoreApplication::processEvents();
        for (QWidget* p = edit->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p))
                scroll->ensureWidgetVisible(edit);
        QCoreApplication::processEvents();
        return edit;
    }

    // The paste key and how it reaches the field: put into the focused widget's queue as the
    // offscreen platform delivers a key, or typed on the display's keyboard.
    enum class TPasteKey
    {
        CtrlV,
        ShiftInsert
    };
    using TPaste = std::function<void(QDateTimeEdit*, TPasteKey)>;

    // Pastes each text into the field with the key given, Ctrl+V right after the click into it,
    // Shift+Insert after Ctrl+A, and presses Enter; the field shows the date or time pasted, or says why not and keeps its value.
    void pasteIntoEveryDateField(const TPaste& paste);

    FakeClock m_clock{2026, 12, 16, 10, 0, 0};
    TFRAME_Rezept_REHA_FUNKTION_2011* m_page = nullptr;
};

} // namespace

void DatePasteInTheMainWindow::pasteIntoEveryDateField(const TPaste& paste)
{
    // A contact whose morning is reachable.
    field("DBEdit_Erreichbarkeit1von");
    ASSERT_NE(record(), nullptr);
    record()->Action_Neu_Kontakt->trigger();
    record()->DBCheckBox_Erreichbarkeit_1->click();
    QCoreApplication::processEvents();
    const TPasteKey ctrlV = TPasteKey::CtrlV;
    const TPasteKey shiftInsert = TPasteKey::ShiftInsert;
    const char* const monthHint = " Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025.";
    const struct
    {
        TPasteKey key;
        const char* field;
        const char* pasted;
        const char* shown;
        const char* refusal = nullptr;
    } cases[] = {
        {ctrlV, "DBEdit_Erstteilnahme", "05/2025", "05|25"},
        {ctrlV, "DBEdit_Erstteilnahme", "01.20255", "05|25", "„01.20255“ ist kein gültiges Datum."},
        {shiftInsert, "DBEdit_Erstteilnahme", "11|1954", "11|54"},
        {shiftInsert, "DBEdit_Erstteilnahme", "15.03.2025", "11|54", "„15.03.2025“ ist kein gültiges Datum."},
        {ctrlV, "OstraDevDbDateTimePicker_Genehmigungsdatum", "15.03.2025", "15.03.2025"},
        {shiftInsert, "OstraDevDbDateTimePicker_Genehmigungsdatum", "1.4.25", "01.04.2025"},
        {ctrlV, "DBEdit_Geburtsdatum", "12.03.1961", "12.03.1961"},
        {shiftInsert, "DBEdit_Geburtsdatum", "31.02.1962", "12.03.1961", "„31.02.1962“ ist kein gültiges Datum."},
        {shiftInsert, "DBEdit_Geburtsdatum", "1.2.63", "01.02.1963"},
        {ctrlV, "DBEdit_Erreichbarkeit1von", "09:30", "09:30"},
        {shiftInsert, "DBEdit_Erreichbarkeit1von", "10.45", "10:45"},
        {ctrlV, "DBEdit_Erreichbarkeit1von", "25:00", "10:45", "„25:00“ ist keine gültige Uhrzeit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key == ctrlV ? "Ctrl+V " : "Shift+Insert ") + c.field + " <- " + c.pasted);
        QDateTimeEdit* edit = field(c.field);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        const ReadRefusals refusals;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        paste(edit, c.key);
        QString refusal = QString::fromUtf8(c.refusal ? c.refusal : "");
        if (QByteArray(c.field) == "DBEdit_Erstteilnahme" && c.refusal)
            refusal += QString::fromUtf8(monthHint);
        EXPECT_EQ(refusals.Texts, c.refusal ? QStringList{refusal} : QStringList());
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    }
}

// Ctrl+V and Shift+Insert paste into the first participation, the approval's date, the birth date
// and a reachability time of the customer record in the main window. The pasted text is read by
// the entry rule: one that is no date is refused and the field keeps its value.
TEST_F(DatePasteInTheMainWindow, CtrlVAndShiftInsertPasteIntoEveryDateField)
{
    pasteIntoEveryDateField([](QDateTimeEdit* edit, TPasteKey key) {
        TypeIntoDateField(edit, TTypeOver::Click, QString());
        QWidget* focused = QApplication::focusWidget();
        if (key == TPasteKey::CtrlV) {
            QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(focused, Qt::Key_Insert, Qt::ShiftModifier);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
}

// The same on a workstation's screen: the field clicked with the mouse and the keys typed on
// the keyboard, through the display's window system to whichever widget has the focus.
TEST_F(DatePasteInTheMainWindow, DISABLED_OnTheDisplay)
{
    TXDisplay x;
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), 10000));
    // Every key typed so far has been handled once a Shift pressed after them has come back.
    const auto handled = [&] {
        TKeyMark mark;
        x.PressKey(XK_Shift_L);
        return QTest::qWaitFor([&] { return mark.Seen; }, 20000);
    };
    pasteIntoEveryDateField([&](QDateTimeEdit* edit, TPasteKey key) {
        const QLineEdit* text = edit->findChild<QLineEdit*>();
        x.Click(text, text->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isAncestorOf(QApplication::focusWidget()) || edit->hasFocus(); },
                                    20000))
            << "the click did not reach the field";
        if (key == TPasteKey::CtrlV) {
            x.PressKey(XK_v, {XK_Control_L});
        } else {
            x.PressKey(XK_a, {XK_Control_L});
            x.PressKey(XK_Insert, {XK_Shift_L});
        }
        x.PressKey(XK_Return);
        ASSERT_TRUE(handled()) << "the keys were not handled";
    });
}

TEST(DatePasteOnAWorkstation, CtrlVAndShiftInsertPasteIntoEveryDateField)
{
    RunOnWmDisplay(QStringLiteral("DatePasteInTheMainWindow.DISABLED_OnTheDisplay"));
}
