// The check every screen walk runs at the smallest screen: each field or label that shows less than
// its text is named, with the text it cuts; and what the walks' guard sees of widgets as they are
// shown.
#include "components/ostradevdatetimeedit.h"
#include "screenwalk.h"
#include "textfitguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

template <typename W> W* placed(W* w, const char* name, int width)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(10, 10 + 40 * w->parentWidget()->children().size(), width, 30);
    return w;
}

// What a line names, without the measures.
QStringList withoutMeasures(QStringList lines)
{
    for (QString& line : lines)
        line = line.section(QStringLiteral(" nicht ganz"), 0, 0);
    lines.sort();
    return lines;
}

// The failures a body adds, as their messages.
QStringList failuresOf(const std::function<void()>& body)
{
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    QStringList messages;
    for (int i = 0; i < failures.size(); ++i)
        messages
            << QString::fromUtf8(failures.GetTestPartResult(i).message()).remove(QStringLiteral("Failed\n"));
    return messages;
}

} // namespace

TEST(TextFitGuard, NamesEveryFieldAndLabelThatShowsLessThanItsText)
{
    QWidget screen;
    screen.resize(600, 700);
    // Too narrow for their texts.
    placed(new QLineEdit(QStringLiteral("12345"), &screen), "Plz", 30);
    auto* time = placed(new TOstraDevDateTimeEdit(&screen, TDateTimeField::Time), "Zeit", 45);
    time->setTime(QTime(9, 0));
    auto* place = placed(new QComboBox(&screen), "Ort", 90);
    place->addItem(QStringLiteral("Garmisch-Partenkirchen"));
    auto* editable = placed(new QComboBox(&screen), "Ort_Editierbar", 90);
    editable->setEditable(true);
    editable->setEditText(QStringLiteral("Garmisch-Partenkirchen"));
    placed(new QLabel(QStringLiteral("Vormittag"), &screen), "Label_Vormittag", 30);
    placed(new QCheckBox(QStringLiteral("Nachmittag"), &screen), "CheckBox_Nachmittag", 40);
    placed(new QGroupBox(QStringLiteral(" Details des ausgewählten Kontaktdatensatzes  "), &screen),
           "GroupBox_Details", 150);
    // Room enough, or nothing to show.
    placed(new QLineEdit(QStringLiteral("12345"), &screen), "Plz_Breit", 120);
    placed(new TOstraDevDateTimeEdit(&screen), "Datum", 160);
    placed(new QLineEdit(&screen), "Leer", 10);
    auto* wrapped = placed(new QLabel(QStringLiteral("Ein Hinweis, der umbricht"), &screen), "Hinweis", 60);
    wrapped->setWordWrap(true);
    placed(new QLabel(QStringLiteral("Kontakt:"), &screen), "Label_Kontakt", 120);
    screen.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(withoutMeasures(TextsCutOff(&screen, QStringLiteral("Maske"))),
              (QStringList{
                  QStringLiteral("Maske: CheckBox_Nachmittag (QCheckBox) zeigt „Nachmittag“"),
                  QStringLiteral("Maske: GroupBox_Details (QGroupBox) zeigt „ Details des ausgewählten "
                                 "Kontaktdatensatzes  “"),
                  QStringLiteral("Maske: Label_Vormittag (QLabel) zeigt „Vormittag“"),
                  QStringLiteral("Maske: Ort (QComboBox) zeigt „Garmisch-Partenkirchen“"),
                  QStringLiteral("Maske: Ort_Editierbar (QComboBox) zeigt „Garmisch-Partenkirchen“"),
                  QStringLiteral("Maske: Plz (QLineEdit) zeigt „12345“"),
                  QStringLiteral("Maske: Zeit (TOstraDevDateTimeEdit) zeigt „23:59“"),
              }));
}

// The walks run the check: a postal code field squeezed by its layout on a page of a screen fails
// the walk that turns to it, naming the field and its value; given room, the walk passes.
TEST(TextFitGuard, AWalkFailsOnAFieldPlantedTooNarrowForItsValue)
{
    QWidget screen;
    screen.setWindowTitle(QStringLiteral("Maske"));
    screen.resize(400, 200);
    auto* tabs = new QTabWidget(&screen);
    (new QVBoxLayout(&screen))->addWidget(tabs);
    tabs->addTab(new QWidget, QStringLiteral("Erste"));
    auto* second = new QWidget;
    tabs->addTab(second, QStringLiteral("Zweite"));
    auto* row = new QHBoxLayout(second);
    auto* plz = new QLineEdit(QStringLiteral("12345"), second);
    plz->setObjectName(QStringLiteral("Edit_PlZ"));
    row->addWidget(plz);
    auto* ort = new QLineEdit(QStringLiteral("Musterstadt"), second);
    ort->setMinimumWidth(330);
    row->addWidget(ort);
    screen.show();
    const auto walk = [&] {
        return failuresOf([&] {
            QSet<QWidget*> turning;
            ForEveryPage(
                &screen, &screen, QStringLiteral("Maske"), [](const QString&) {}, turning);
        });
    };

    const QStringList failures = walk();
    ASSERT_EQ(failures.size(), 1) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral(": Edit_PlZ (QLineEdit) zeigt „12345“ nicht ganz")))
        << failures[0].toStdString();

    ort->setMinimumWidth(0);
    plz->setMinimumWidth(plz->fontMetrics().horizontalAdvance(QStringLiteral("12345")) + 16);
    EXPECT_EQ(walk(), QStringList());
}

// While a walk runs, a field cut as it is shown on an action fails, and so does a message box that
// comes up without a text; a fault is told once, however often it is seen.
TEST(ShownWidgetGuard, FailsOnWhatIsShownWhileTheWalkRuns)
{
    QWidget field;
    field.setWindowTitle(QStringLiteral("Kontakt"));
    auto* plz = new QLineEdit(QStringLiteral("12345"), &field);
    plz->setObjectName(QStringLiteral("Edit_PlZ"));
    plz->setGeometry(0, 0, 20, 25);
    const QStringList cut = failuresOf([&] {
        const TShownWidgetGuard walk;
        field.show();
        QCoreApplication::processEvents();
        field.hide();
        field.show();
        QCoreApplication::processEvents();
    });
    ASSERT_EQ(cut.size(), 1) << cut.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(cut[0].startsWith(QStringLiteral("Kontakt: Edit_PlZ (QLineEdit) zeigt „12345“ nicht ganz")))
        << cut[0].toStdString();
    field.hide();

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Hinweis"), QString(), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("Meldung"));
    const QStringList empty = failuresOf([&] {
        const TShownWidgetGuard walk;
        QTimer::singleShot(0, &box, [&] { box.done(QMessageBox::Ok); });
        box.exec();
    });
    EXPECT_TRUE(
        empty.contains(QStringLiteral("Hinweis: Meldung (QMessageBox) ist ein Meldungsfenster ohne Text")))
        << empty.join(QLatin1Char('\n')).toStdString();

    // Outside a walk nothing is looked at.
    EXPECT_EQ(failuresOf([&] {
                  field.show();
                  QCoreApplication::processEvents();
              }),
              QStringList());
}
