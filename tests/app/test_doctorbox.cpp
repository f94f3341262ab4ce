// The prescription page's doctor box in the main window at its first size: the doctor of the
// prescription is shown whole before the list of doctors was ever opened.
#include "components/ostradevdbctrls.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
#include "support/examplecentre.h"
#include "support/fakeclock.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>

// A doctor with a title, a double first and last name and a speciality.
TEST_F(ExampleCentreTest, ThePrescriptionsDoctorIsShownWholeInItsBox)
{
    const FakeClock clock{2026, 12, 16, 10, 0, 0};
    AddCustomer();
    // The name and the speciality are long on purpose of the width check at the end. The row goes
    // in before the prescription, whose Arzt_ID MD00000001 points at it.
    m_dm.ADOConnection.ExecSQL(QStringLiteral(
        "INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, VertragsArztNr) VALUES ('MD00000001', "
        "'Dr. med. Hans-Joachim Müller-Lüdenscheidt', 'Fachärztin für Orthopädie', '123456789')"));
    m_dm.ADOConnection.ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Ausstellungsdatum, "
        "FormVersion, Arzt_ID) VALUES ('RR00000001', 1, 'KN00000001', 1, '2025-02-01', 2, 'MD00000001')"));
    m_window->resize(1024, 768);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("RR00000001")));
    QCoreApplication::processEvents();
    auto* page = dynamic_cast<TFRAME_Rezept_REHA_FUNKTION_2011*>(
        m_window->findChild<QWidget*>(QStringLiteral("RezeptFrame_RR00000001")));
    ASSERT_NE(page, nullptr);
    QTabBar* tabs = page->TabSet_Rezept_Default;
    // The tab is clicked where it is drawn. When no tab has the caption the loop clicks nothing,
    // and the visibility check on the box below fails instead.
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("Verwaltung"))
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    QCoreApplication::processEvents();

    QComboBox* box = page->DBLookupComboBox_Aerzte;
    ASSERT_TRUE(box->isVisible());
    const QString shown = box->currentText();
    EXPECT_EQ(shown, ArztNameText(QStringLiteral("Dr. med. Hans-Joachim Müller-Lüdenscheidt"),
                                  QStringLiteral("Fachärztin für Orthopädie")));
    // The style is asked for the part of the box that holds the text, without the arrow and the
    // frame. initFrom copies just what any widget has, such as size, state and font, so whether
    // the box is editable has to be set by hand.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect text = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // The room for the text must be at least as wide as the whole text in the box's font, or the
    // end of the name would be cut off.
    EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance(shown))
        << "the box of " << box->width() << " px shows " << text.width() << " px of its text";
}
