// A doctor is named one way wherever he is shown: both name lines, blank-separated, an empty line
// left out, in C++ as on the server, in the prescription overview and in the statistics.
#include "core/data/sqlhelpers.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/overview/frame_rezepte_statistik.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "rxlistfixture.h"
#include "support/typeover.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Exactly 50 characters long, so the left(50) used for the insert and for the expectation keeps
// the whole name. A longer text here would be cut alike in both places.
const QString Lang1 = QStringLiteral("Prof. Dr. med. Schönberger-Wittkowski-Lüdenscheidt");
const QString Lang2 = QStringLiteral("Annemarie-Theresa");

// Gives every test the same customer and four doctors with one prescription each, so the expected
// names can be compared row by row across the code, the SQL and both pages.
class ArztNamenTest : public RxListTest
{
protected:
    void SetUp() override
    {
        RxListTest::SetUp();
        // The four cases of a name: both lines filled, second line empty, second line NULL, and a
        // long name with a second line.
        exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, VertragsArztNr) VALUES "
                            "('MD00000001', 'Dr. med. Sommer', 'Eva', '123456789'), "
                            "('MD00000002', 'Albers', '', '223456789'), "
                            "('MD00000003', 'Brandt', NULL, '323456789'), "
                            "('MD00000004', '%1', '%2', '423456789')")
                 .arg(Lang1.left(50), Lang2));
        kunde(QStringLiteral("KN00000001"), QStringLiteral("Müller"), QStringLiteral("Max"));
        // Doctor n gets prescription n. This pairing lets a list ordered by Arzt_ID be compared
        // with one ordered by Rezept_ID.
        const char* aerzte[] = {"MD00000001", "MD00000002", "MD00000003", "MD00000004"};
        for (int i = 0; i < 4; ++i)
            rezept(QStringLiteral("RR0000000%1").arg(i + 1), QStringLiteral("KN00000001"), 10,
                   QStringLiteral("Ausstellungsdatum = CURDATE(), Arzt_ID = '%1'")
                       .arg(QLatin1String(aerzte[i])));
    }

    // Each prescription's value of a field, "Rezept_ID|value", in prescription order.
    static QStringList shown(TDataSet& list, const char* field)
    {
        // Walks the whole dataset and leaves its cursor at the end.
        QStringList out;
        for (list.First(); !list.Eof(); list.Next())
            out << list.FieldByName(QStringLiteral("Rezept_ID")).AsString() + QLatin1Char('|') +
                       list.FieldByName(QString::fromLatin1(field)).AsString();
        // The ids have equal length, so sorting the joined texts sorts by Rezept_ID, whatever
        // order the page's query uses.
        out.sort();
        return out;
    }

    // Kept in Rezept_ID order to match the sorted result of shown(). Tests that need the bare
    // names cut off everything up to the bar.
    const QStringList named{QStringLiteral("RR00000001|Dr. med. Sommer Eva"),
                            QStringLiteral("RR00000002|Albers"), QStringLiteral("RR00000003|Brandt"),
                            QStringLiteral("RR00000004|") + Lang1.left(50) + QLatin1Char(' ') + Lang2};
};

} // namespace

TEST_F(ArztNamenTest, BothNameLinesTheSameWayInCodeAndStatements)
{
    // The third column is the name built by the server. Ordering by Arzt_ID gives the order of the
    // expected names.
    const TSqlRows rows =
        Conn().Select(QStringLiteral("SELECT Name_1, Name_2, ") + ArztNameSQL(QStringLiteral("a")) +
                      QStringLiteral(" FROM tab_aerzte a ORDER BY Arzt_ID"));
    QStringList code, server;
    for (const QVariantList& row : rows.Rows) {
        // A NULL Name_2 arrives here as an empty string, so only the SQL expression has to deal
        // with a real NULL, as for Brandt.
        code << ArztNameText(row.value(0).toString(), row.value(1).toString());
        server << row.value(2).toString();
    }
    QStringList expected;
    for (const QString& row : named)
        expected << row.section(QLatin1Char('|'), 1);
    EXPECT_EQ(code, expected);
    EXPECT_EQ(server, expected);
    // A first line of blanks counts as empty and leaves no separator in front of "Eva".
    EXPECT_EQ(ArztNameText(QStringLiteral("  "), QStringLiteral("Eva")), QStringLiteral("Eva"));
    EXPECT_EQ(ArztNameText(QString(), QString()), QString());
}

TEST_F(ArztNamenTest, TheOverviewsIssuingDoctorShowsBothNameLines)
{
    window->LoadFrame_Verordnungen();
    auto* f = frame<TFRAME_Verordnungen>(QStringLiteral("FRAME_VERORDNUNGEN"));
    ASSERT_NE(f, nullptr);
    f->ComboBox_Filter_Verordnungen->setCurrentIndex(vfArzt);
    f->Edit_Flex->clear();
    type(f->Edit_Flex, QString());
    EXPECT_EQ(shown(*f->ADOQuery_VO, "Flex"), named);
    // The filter looks for the name as it is shown: the first name too.
    f->Edit_Flex->clear();
    // "Eva" stands only in the second name line of the first doctor, so one row of four remains.
    type(f->Edit_Flex, QStringLiteral("Eva"));
    EXPECT_EQ(shown(*f->ADOQuery_VO, "Flex"), QStringList{named[0]});
}

TEST_F(ArztNamenTest, TheStatisticsShowTheDoctorAsTheOverviewDoes)
{
    runAction("Action_Show_Frame_RezeptStatistik");
    auto* f = frame<TFRAME_Rezepte_Statistik>(QStringLiteral("FRAME_RezepteStatistik"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown(*f->ADOQuery_RezepteStatistik, "Arzt"), named);
    QStringList offered;
    for (int i = 0; i < f->ComboBox_Arzt->count(); ++i)
        offered << f->ComboBox_Arzt->itemText(i);
    // The box is compared without regard to its order: by prescription Sommer comes first, sorted
    // by text Albers does. An additional entry, even a blank one, would fail the comparison.
    offered.sort();
    QStringList expected;
    for (const QString& row : named)
        expected << row.section(QLatin1Char('|'), 1);
    expected.sort();
    EXPECT_EQ(offered, expected);
}
