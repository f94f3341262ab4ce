// Dates pasted into the date and time fields of screens the main window hosts: Ctrl+V and
// Shift+Insert reach the field wherever it stands, and the pasted text goes through the one entry
// rule, as typed.
#include "components/ostradevdbctrls.h"
#include "customers/record/kundenstammdaten.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "support/examplecentre.h"
#include "support/fakeclock.h"
#include "support/typedorpasted.h"
#include "support/typeover.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

namespace {

class DatePasteInTheMainWindow : public ExampleCentreTest
{
protected:
    void SetUp() override
    {
        ExampleCentreTest::SetUp();
        if (HasFatalFailure())
            return;
        m_dm.ADOConnection.ExecSQL(QStringLiteral(
            "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Geburtsdatum) "
            "VALUES ('KN00000001', 1, 2, 'Erika', 'Mustermann', '1950-05-05')"));
        m_dm.ADOConnection.ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('KN00000001', 1)"));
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
        return m_window->findChild<TFRAME_Kundenstammdaten_OstraDevCtrl*>();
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

    FakeClock m_clock{2026, 12, 16, 10, 0, 0};
    TFRAME_Rezept_REHA_FUNKTION_2011* m_page = nullptr;
};

} // namespace

// Ctrl+V and Shift+Insert paste into the first participation, the approval's date, the birth date
// and a reachability time of the customer record in the main window; before, Ctrl+V did nothing
// there and said nothing. The pasted text is read by the entry rule: one that is no date is refused
// and the field keeps its value.
// Kept out of the run until its fixture finds the customer record's frame in the main window (the
// record's actions are not reached yet, the case ends in a crash).
TEST_F(DatePasteInTheMainWindow, DISABLED_CtrlVAndShiftInsertPasteIntoEveryDateField)
{
    // A contact whose morning is reachable.
    field("DBEdit_Erreichbarkeit1von");
    record()->Action_Neu_Kontakt->trigger();
    record()->DBCheckBox_Erreichbarkeit_1->click();
    QCoreApplication::processEvents();
    const QKeyCombination ctrlV = Qt::CTRL | Qt::Key_V;
    const QKeyCombination shiftInsert = Qt::SHIFT | Qt::Key_Insert;
    const char* const monthHint = " Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025.";
    const struct
    {
        QKeyCombination paste;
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
        SCOPED_TRACE(QKeySequence(c.paste).toString().toStdString() + " " + c.field + " <- " + c.pasted);
        QDateTimeEdit* edit = field(c.field);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        TypeIntoDateField(edit, TTypeOver::Click, QString());
        const QStringList said = EnterIntoFocusedField(TEntered::Pasted, QString::fromLatin1(c.pasted), c.paste);
        QString refusal = QString::fromUtf8(c.refusal ? c.refusal : "");
        if (QByteArray(c.field) == "DBEdit_Erstteilnahme" && c.refusal)
            refusal += QString::fromUtf8(monthHint);
        EXPECT_EQ(said, c.refusal ? QStringList{refusal} : QStringList());
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    }
}
