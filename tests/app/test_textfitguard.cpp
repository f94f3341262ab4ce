// The check every screen walk runs at the smallest screen: each field or label that shows less than
// its text is named, with the text it cuts; and what the walks' guard sees of widgets as they are
// shown.
#include "components/ostradevdatetimeedit.h"
#include "screenwalk.h"
#include "textfitguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
    auto* wrapped = placed(new QLabel(QStringLiteral("Ein Hinweis, der umbricht"), &screen), "Hinweis", 80);
    wrapped->setWordWrap(true);
    wrapped->resize(80, wrapped->heightForWidth(80));
    placed(new QLabel(QStringLiteral("Kontakt:"), &screen), "Label_Kontakt", 120);
    // Word-wrapped: a line too low for its two lines, and a word wider than the label.
    auto* low = placed(new QLabel(QStringLiteral("Bitte die Versichertennummer prüfen"), &screen),
                       "Hinweis_Niedrig", 120);
    low->setWordWrap(true);
    auto* word =
        placed(new QLabel(QStringLiteral("Rehabilitationssportgruppe"), &screen), "Hinweis_Wort", 60);
    word->setWordWrap(true);
    screen.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(
        withoutMeasures(TextsCutOff(&screen, QStringLiteral("Maske"))),
        (QStringList{
            QStringLiteral("Maske: CheckBox_Nachmittag (QCheckBox) zeigt „Nachmittag“"),
            QStringLiteral("Maske: GroupBox_Details (QGroupBox) zeigt „ Details des ausgewählten "
                           "Kontaktdatensatzes  “"),
            QStringLiteral("Maske: Hinweis_Niedrig (QLabel) zeigt „Bitte die Versichertennummer prüfen“"),
            QStringLiteral("Maske: Hinweis_Wort (QLabel) zeigt „Rehabilitationssportgruppe“"),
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

namespace {

// A list of customers as the front desk reads it: a name, a street and a place.
std::unique_ptr<QStandardItemModel> customers(bool tips)
{
    auto model = std::make_unique<QStandardItemModel>(0, 3);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Kunde"), QStringLiteral("Straße"), QStringLiteral("Ort")});
    const QStringList row{QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina"),
                          QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 112"),
                          QStringLiteral("Garmisch-Partenkirchen")};
    QList<QStandardItem*> items;
    for (const QString& value : row) {
        auto* item = new QStandardItem(value);
        if (tips)
            item->setToolTip(value);
        items << item;
    }
    model->appendRow(items);
    return model;
}

} // namespace

// A list holding a row of real length fails when its columns reach out of its frame behind a
// horizontal scroll bar, and when a column too narrow for a value cuts it without „…“ or without
// the whole value on a hover; columns that share the frame and show a cut value whole on a hover
// pass.
TEST(TextFitGuard, AListFitsItsFrameAndShowsACutValueOnAHover)
{
    QWidget screen;
    screen.setWindowTitle(QStringLiteral("Kunden"));
    screen.resize(400, 200);
    // A list of the front desk, by the screen it lies in.
    screen.setObjectName(QStringLiteral("FRAME_TAGESLISTE"));
    auto* list = new QTableView(&screen);
    list->setObjectName(QStringLiteral("Tagesliste"));
    list->setGeometry(0, 0, 400, 200);
    list->verticalHeader()->hide();
    screen.show();
    const auto faults = [&](bool tips, Qt::TextElideMode elide, bool fitted) {
        const std::unique_ptr<QStandardItemModel> model = customers(tips);
        list->setModel(model.get());
        list->setTextElideMode(elide);
        list->horizontalHeader()->setStretchLastSection(fitted);
        for (int column = 0; column < 3; ++column)
            list->setColumnWidth(column, fitted ? 120 : 250);
        QCoreApplication::processEvents();
        QStringList found = withoutMeasures(TextsCutOff(&screen, QStringLiteral("Kunden")));
        list->setModel(nullptr);
        return found;
    };

    const QStringList wide = faults(true, Qt::ElideRight, false);
    ASSERT_EQ(wide.size(), 1) << wide.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(wide[0].startsWith(QStringLiteral("Kunden: Tagesliste (QTableView) reicht ")) &&
                wide[0].endsWith(QStringLiteral("über ihren Rahmen hinaus (waagrechte Bildlaufleiste)")))
        << wide[0].toStdString();

    EXPECT_EQ(faults(false, Qt::ElideRight, true),
              (QStringList{
                  QStringLiteral("Kunden: Tagesliste (QTableView) kürzt „Bürgermeister-Hermann-Schmidt-"
                                 "Straße 112“, zeigt den ganzen Wert aber nicht beim Darüberfahren"),
                  QStringLiteral("Kunden: Tagesliste (QTableView) kürzt „Müller-Lüdenscheidt, "
                                 "Anna-Katharina“, zeigt den ganzen Wert aber nicht beim Darüberfahren")}));
    EXPECT_EQ(faults(true, Qt::ElideNone, true),
              (QStringList{QStringLiteral("Kunden: Tagesliste (QTableView) schneidet „Bürgermeister-Hermann-"
                                          "Schmidt-Straße 112“ ab, ohne „…“"),
                           QStringLiteral("Kunden: Tagesliste (QTableView) schneidet „Müller-Lüdenscheidt, "
                                          "Anna-Katharina“ ab, ohne „…“")}));
    EXPECT_EQ(faults(true, Qt::ElideRight, true), QStringList());
    // A list of the back office fits its frame as well.
    screen.setObjectName(QStringLiteral("FRAME_Vertraege"));
    EXPECT_EQ(faults(true, Qt::ElideRight, false), wide);
}

// The side bar's trees show no column titles: a tree of open records fits its frame as well, each
// name cut ending in „…“ and shown whole on a hover.
TEST(TextFitGuard, ATreeWithoutTitlesFitsItsFrame)
{
    QWidget bar;
    bar.setWindowTitle(QStringLiteral("Hauptfenster"));
    bar.resize(150, 200);
    bar.show();
    const auto faults = [&](bool fitted, bool tip) {
        QTreeWidget tree(&bar);
        tree.setObjectName(QStringLiteral("TreeView_AktiveVorgaenge"));
        tree.setGeometry(bar.rect());
        tree.setHeaderHidden(true);
        tree.header()->setStretchLastSection(fitted);
        tree.header()->setSectionResizeMode(0, fitted ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        auto* record = new QTreeWidgetItem(&tree, {QStringLiteral("Kunden")});
        auto* name = new QTreeWidgetItem(record, {QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina")});
        name->setToolTip(0, tip ? name->text(0) : QString());
        tree.expandAll();
        tree.show();
        QCoreApplication::processEvents();
        return withoutMeasures(TextsCutOff(&bar, QStringLiteral("Hauptfenster")));
    };
    const QStringList sideways = faults(false, true);
    ASSERT_EQ(sideways.size(), 1) << sideways.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sideways[0].startsWith(
        QStringLiteral("Hauptfenster: TreeView_AktiveVorgaenge (QTreeWidget) reicht ")))
        << sideways[0].toStdString();
    EXPECT_EQ(faults(true, false),
              QStringList{QStringLiteral("Hauptfenster: TreeView_AktiveVorgaenge (QTreeWidget) kürzt "
                                         "„Müller-Lüdenscheidt, Anna-Katharina“, zeigt den ganzen Wert "
                                         "aber nicht beim Darüberfahren")});
    EXPECT_EQ(faults(true, true), QStringList());
}

// Every test that drives a dialog runs under the guard, not only the walks: a platform date
// editor that a dialog's button makes fails the test that presses it, and so does a label the
// dialog shows cut.
TEST(ShownWidgetGuard, EveryTestLooksAtTheDialogsItDrives)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Besuch"));
    auto* insert = new QPushButton(QStringLiteral("Einfügen"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(insert);
    QObject::connect(insert, &QPushButton::clicked, &dialog, [&] {
        auto* date = new QDateEdit(&dialog);
        date->setObjectName(QStringLiteral("Datum"));
        dialog.layout()->addWidget(date);
        auto* hint = new QLabel(QStringLiteral("Besuche ohne Verordnung"), &dialog);
        hint->setObjectName(QStringLiteral("Hinweis"));
        hint->setFixedWidth(30);
        dialog.layout()->addWidget(hint);
    });
    dialog.show();
    QCoreApplication::processEvents();
    const QStringList failures = failuresOf([&] {
        QTest::mouseClick(insert, Qt::LeftButton);
        // The new widgets are shown, then placed and looked at.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    });
    EXPECT_EQ(
        withoutMeasures(failures),
        (QStringList{QStringLiteral("Besuch: Datum (QDateEdit) ist ein Datumsfeld der Plattform, nicht das "
                                    "Datumsfeld des Programms"),
                     QStringLiteral("Besuch: Hinweis (QLabel) zeigt „Besuche ohne Verordnung“")}))
        << failures.join(QLatin1Char('\n')).toStdString();
}
