#include "components/grid/ostradevdbgrid.h"
#include "core/reports/designer/designdatatree.h"
#include "core/reports/designer/designgeometry.h"
#include "core/reports/designer/designproperties.h"
#include "core/reports/designer/designpropertytable.h"
#include "core/reports/designer/form_reporttexteditor.h"
#include "core/reports/designer/listreportbuilder.h"
#include "core/reports/designer/reportdesigndocument.h"
#include "core/reports/designer/reportdesignview.h"
#include "core/reports/form_reportdesigner.h"
#include "core/reports/ostradevreport.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/report/report.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"
#include "testframes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const double kGrid = GridStepUnits(2.0); // the designer's grid at the start

TEST(ReportDesignGeometry, SnapsAlignsAndReadsMillimetres)
{
    EXPECT_DOUBLE_EQ(SnapToGrid(10, kGrid), kGrid);
    EXPECT_DOUBLE_EQ(SnapToGrid(12, kGrid), 2 * kGrid);
    EXPECT_DOUBLE_EQ(SnapToGrid(-3, kGrid), 0);
    EXPECT_DOUBLE_EQ(SnapToGrid(12.3, 0), 12.3);

    const std::vector<QRectF> rects = {{10, 20, 100, 30}, {40, 5, 50, 10}, {0, 60, 20, 40}};
    const std::pair<TAlignMode, std::vector<QRectF>> cases[] = {
        {TAlignMode::Left, {{10, 20, 100, 30}, {10, 5, 50, 10}, {10, 60, 20, 40}}},
        {TAlignMode::Right, {{10, 20, 100, 30}, {60, 5, 50, 10}, {90, 60, 20, 40}}},
        {TAlignMode::Top, {{10, 20, 100, 30}, {40, 20, 50, 10}, {0, 20, 20, 40}}},
        {TAlignMode::Bottom, {{10, 20, 100, 30}, {40, 40, 50, 10}, {0, 10, 20, 40}}},
        {TAlignMode::HCenter, {{10, 20, 100, 30}, {35, 5, 50, 10}, {50, 60, 20, 40}}},
        {TAlignMode::VCenter, {{10, 20, 100, 30}, {40, 30, 50, 10}, {0, 15, 20, 40}}},
        {TAlignMode::SameWidth, {{10, 20, 100, 30}, {40, 5, 100, 10}, {0, 60, 100, 40}}},
        {TAlignMode::SameHeight, {{10, 20, 100, 30}, {40, 5, 50, 30}, {0, 60, 20, 30}}},
        {TAlignMode::SameSize, {{10, 20, 100, 30}, {40, 5, 100, 30}, {0, 60, 100, 30}}},
    };
    for (const auto& [mode, expected] : cases)
        EXPECT_EQ(AlignRects(rects, mode, 0), expected) << int(mode);

    EXPECT_EQ(MmText(210 * ReportUnitsPerMm), QStringLiteral("210"));
    EXPECT_EQ(MmText(2.5 * ReportUnitsPerMm), QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(UnitsFromMmText(QStringLiteral("12,5")), 12.5 * ReportUnitsPerMm);
    EXPECT_DOUBLE_EQ(UnitsFromMmText(QStringLiteral(" 7.5 mm")), 7.5 * ReportUnitsPerMm);
    for (const char* bad : {"", "zehn", "1e9", "nan"})
        EXPECT_THROW(UnitsFromMmText(QString::fromLatin1(bad)), Exception) << bad;
}

QStringList bandTypes(const TReportPage& page)
{
    QStringList types;
    for (const auto& b : page.Bands)
        types << ReportBandTypeName(b->Type);
    return types;
}

TEST(ReportDesignDocument, BandsGoWhereTheirTypeBelongs)
{
    TReportTemplate t;
    t.AddPage(QStringLiteral("Page1"));
    TReportDesignDocument doc(t);
    EXPECT_THROW(doc.AddBand(0, TReportBandType::DetailData), Exception);
    const QString master = doc.AddBand(0, TReportBandType::MasterData);
    doc.AddBand(0, TReportBandType::PageFooter);
    doc.AddBand(0, TReportBandType::Summary);
    doc.AddBand(0, TReportBandType::PageHeader);
    doc.AddBand(0, TReportBandType::ReportTitle);
    const QString outer = doc.AddBand(0, TReportBandType::GroupHeader, master);
    doc.AddBand(0, TReportBandType::GroupHeader, master);
    doc.AddBand(0, TReportBandType::GroupFooter, outer);
    doc.AddBand(0, TReportBandType::GroupFooter, master);
    // Details go before the footers, a child right after its parent.
    const QString detail = doc.AddBand(0, TReportBandType::DetailData, master);
    const QString child = doc.AddBand(0, TReportBandType::Child, master);
    // A second list after the first one's footers.
    doc.AddBand(0, TReportBandType::MasterData, detail);
    EXPECT_EQ(bandTypes(*t.Pages[0]), (QStringList{"ReportTitle", "PageHeader", "GroupHeader", "GroupHeader",
                                                   "MasterData", "Child", "DetailData", "GroupFooter",
                                                   "GroupFooter", "MasterData", "Summary", "PageFooter"}));
    EXPECT_EQ(t.Pages[0]->Bands[2]->Name, QStringLiteral("GroupHeader1"));
    EXPECT_EQ(t.Pages[0]->Bands[9]->Name, QStringLiteral("MasterData2"));
    EXPECT_EQ(t.FindBand(master)->Child, child);
    EXPECT_EQ(doc.UndoStack()->count(), 12);

    // A band has one child; a child's child hangs on it.
    EXPECT_THROW(doc.AddBand(0, TReportBandType::Child, master), Exception);
    EXPECT_THROW(doc.AddBand(0, TReportBandType::Child), Exception);
    const QString grandChild = doc.AddBand(0, TReportBandType::Child, child);
    // Renaming keeps the link; removing a child hands its own child to the parent; removing a
    // parent takes its children along.
    doc.SetBandProperty(child, QStringLiteral("Name"), QStringLiteral("Child_Zusatz"));
    EXPECT_EQ(t.FindBand(master)->Child, QStringLiteral("Child_Zusatz"));
    doc.RemoveBand(QStringLiteral("Child_Zusatz"));
    EXPECT_EQ(t.FindBand(master)->Child, grandChild);
    doc.RemoveBand(master);
    EXPECT_EQ(t.FindBand(grandChild), nullptr);
    EXPECT_EQ(bandTypes(*t.Pages[0]),
              (QStringList{"ReportTitle", "PageHeader", "GroupHeader", "GroupHeader", "DetailData",
                           "GroupFooter", "GroupFooter", "MasterData", "Summary", "PageFooter"}));
}

// A page with one data band and two texts, the start of the edits below.
TReportTemplate smallTemplate()
{
    TReportTemplate t;
    TReportPage& page = t.AddPage(QStringLiteral("Page1"));
    TReportBand& title = page.AddBand(TReportBandType::ReportTitle, QStringLiteral("ReportTitle1"));
    title.Height = 40;
    TReportBand& band = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    band.Height = 60;
    band.DataSet = QStringLiteral("Kunden");
    TReportObject& a = band.AddObject(TReportObjectType::Memo, QStringLiteral("Memo1"));
    a.Left = 0;
    a.Width = 100;
    a.Height = 20;
    a.Text = QStringLiteral("[Kunden.\"Name\"]");
    TReportObject& b = band.AddObject(TReportObjectType::Memo, QStringLiteral("Memo2"));
    b.Left = 2 * kGrid * 10;
    b.Top = 2 * kGrid;
    b.Width = 60;
    b.Height = 20;
    return t;
}

TEST(ReportDesignDocument, UndoGivesBackEveryEarlierTemplateAndRedoTheLaterOnes)
{
    TReportTemplate t = smallTemplate();
    TReportDesignDocument doc(t);
    int changes = 0;
    QObject::connect(&doc, &TReportDesignDocument::Changed, [&] { ++changes; });
    QStringList states{t.ToXml()};
    doc.AddBand(0, TReportBandType::PageFooter);
    states << t.ToXml();
    doc.AddObject(QStringLiteral("PageFooter1"), TReportObjectType::Memo, QRectF(0, 0, 200, 20),
                  [](TReportObject& o) { o.Text = QStringLiteral("Seite [Page#]"); });
    states << t.ToXml();
    doc.SetObjectProperty({QStringLiteral("Memo1"), QStringLiteral("Memo2")}, QStringLiteral("Bold"), true);
    states << t.ToXml();
    doc.Place({{QStringLiteral("Memo1"), QStringLiteral("ReportTitle1"), QRectF(5, 5, 80, 20)}},
              QStringLiteral("Verschieben"));
    states << t.ToXml();
    doc.Paste(QStringLiteral("MasterData1"), doc.CopyObjects({QStringLiteral("Memo2")}), kGrid);
    states << t.ToXml();
    doc.RemoveObjects({QStringLiteral("Memo2")});
    states << t.ToXml();
    doc.SetPageProperty(0, QStringLiteral("Orientation"), 1);
    states << t.ToXml();
    doc.RemoveBand(QStringLiteral("MasterData1"));
    states << t.ToXml();
    ASSERT_EQ(doc.UndoStack()->count(), states.size() - 1);
    EXPECT_EQ(t.FindBand(QStringLiteral("ReportTitle1"))->Objects.size(), 1u);
    EXPECT_TRUE(t.FindObject(QStringLiteral("Memo1"))->Font.Bold);

    for (qsizetype i = states.size() - 1; i > 0; --i) {
        doc.UndoStack()->undo();
        EXPECT_EQ(t.ToXml(), states[i - 1]) << "undo to state " << i - 1;
    }
    for (qsizetype i = 1; i < states.size(); ++i) {
        doc.UndoStack()->redo();
        EXPECT_EQ(t.ToXml(), states[i]) << "redo to state " << i;
    }
    EXPECT_EQ(changes, 3 * (int(states.size()) - 1));

    // Moves of one selection in a row are one step.
    doc.Place({{QStringLiteral("Memo1"), QStringLiteral("ReportTitle1"), QRectF(10, 5, 80, 20)}},
              QStringLiteral("Verschieben"), QStringLiteral("move:Memo1"));
    doc.Place({{QStringLiteral("Memo1"), QStringLiteral("ReportTitle1"), QRectF(15, 5, 80, 20)}},
              QStringLiteral("Verschieben"), QStringLiteral("move:Memo1"));
    EXPECT_EQ(doc.UndoStack()->count(), states.size());
    doc.UndoStack()->undo();
    EXPECT_EQ(t.ToXml(), states.last());
}

TEST(ReportDesignDocument, ValuesTheTemplateCannotTakeAreRefusedAndChangeNothing)
{
    TReportTemplate t = smallTemplate();
    TReportDesignDocument doc(t);
    const QString before = t.ToXml();
    const QStringList memo1{QStringLiteral("Memo1")};
    struct Case
    {
        std::function<void()> edit;
        const char* message;
    };
    const Case cases[] = {
        {[&] { doc.SetObjectProperty(memo1, QStringLiteral("Name"), QStringLiteral("memo2")); },
         "bereits vergeben"},
        {[&] { doc.SetObjectProperty(memo1, QStringLiteral("Name"), QStringLiteral(" ")); },
         "darf nicht leer"},
        {[&] {
             doc.SetObjectProperty(memo1 + QStringList{QStringLiteral("Memo2")}, QStringLiteral("Name"),
                                   QStringLiteral("X"));
         },
         "Mehrere Objekte"},
        {[&] { doc.SetObjectProperty(memo1, QStringLiteral("Width"), -1.0); }, "nicht negativ"},
        {[&] { doc.SetObjectProperty(memo1, QStringLiteral("Text"), QStringLiteral("Summe [SUM(<x>")); },
         "fehlerhaften Ausdruck"},
        {[&] { doc.SetObjectProperty(memo1, QStringLiteral("FontSize"), 0.0); }, "Schriftgröße"},
        {[&] {
             doc.SetBandProperty(QStringLiteral("MasterData1"), QStringLiteral("Name"),
                                 QStringLiteral("ReportTitle1"));
         },
         "bereits vergeben"},
        {[&] { doc.SetPageProperty(0, QStringLiteral("LeftMargin"), 200.0); }, "keinen Platz"},
        {[&] { doc.SetPageProperty(0, QStringLiteral("PaperWidth"), 5.0); }, "zwischen 10 und 2000"},
        {[&] { doc.RemovePage(0); }, "letzte Seite"},
        {[&] { doc.Paste(QStringLiteral("MasterData1"), TReportTemplate().ToXml(), kGrid); },
         "keine Reportobjekte"},
    };
    for (const Case& c : cases) {
        try {
            c.edit();
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
        EXPECT_EQ(t.ToXml(), before) << c.message;
    }
    EXPECT_EQ(doc.UndoStack()->count(), 0);
    // A number beyond any paper would make a template that is not read back.
    const auto lineProperties = ObjectProperties({TReportObjectType::Line});
    const auto lineWidth =
        std::find_if(lineProperties.begin(), lineProperties.end(),
                     [](const TDesignProperty& p) { return p.Key == QStringLiteral("LineWidth"); });
    ASSERT_NE(lineWidth, lineProperties.end());
    EXPECT_EQ(PropertyValueFromText(*lineWidth, QStringLiteral("2,5")), QVariant(2.5));
    EXPECT_THROW(PropertyValueFromText(*lineWidth, QStringLiteral("100000")), Exception);

    // A paper size sets both lengths; the orientation turns the page.
    doc.SetPageProperty(0, QStringLiteral("PaperSize"), 1);
    doc.SetPageProperty(0, QStringLiteral("Orientation"), 1);
    EXPECT_EQ(t.Pages[0]->PaperWidth, 148);
    EXPECT_EQ(t.Pages[0]->PaperHeight, 210);
    EXPECT_DOUBLE_EQ(t.Pages[0]->WidthUnits(), 210 * ReportUnitsPerMm);
    EXPECT_EQ(PagePropertyValue(*t.Pages[0], QStringLiteral("PaperSize")), QVariant(1));
    doc.SetPageProperty(0, QStringLiteral("PaperWidth"), 150.0);
    EXPECT_EQ(PropertyText(PageProperties()[1], PagePropertyValue(*t.Pages[0], QStringLiteral("PaperSize"))),
              QStringLiteral("Benutzerdefiniert"));
}

TEST(ReportDesignDocument, PastedCopiesGetFreeNamesAndDoNotCoverTheirOriginals)
{
    TReportTemplate t = smallTemplate();
    TReportDesignDocument doc(t);
    const QString clip = doc.CopyObjects({QStringLiteral("Memo2"), QStringLiteral("Memo1")});
    EXPECT_EQ(doc.Paste(QStringLiteral("MasterData1"), clip, kGrid),
              (QStringList{QStringLiteral("Memo3"), QStringLiteral("Memo4")}));
    const TReportObject* copy = t.FindObject(QStringLiteral("Memo3"));
    EXPECT_EQ(copy->Text, QStringLiteral("[Kunden.\"Name\"]"));
    EXPECT_DOUBLE_EQ(copy->Left, kGrid);
    EXPECT_DOUBLE_EQ(copy->Top, kGrid);
    // Again: shifted once more; into another band: where they were.
    doc.Paste(QStringLiteral("MasterData1"), clip, kGrid);
    EXPECT_DOUBLE_EQ(t.FindObject(QStringLiteral("Memo5"))->Left, 2 * kGrid);
    doc.Paste(QStringLiteral("ReportTitle1"), clip, kGrid);
    EXPECT_DOUBLE_EQ(t.FindObject(QStringLiteral("Memo7"))->Left, 0);
    EXPECT_EQ(t.BandOf(t.FindObject(QStringLiteral("Memo7")))->Name, QStringLiteral("ReportTitle1"));
}

TEST(ListReportBuilder, ColumnsBecomeTitlesAndBoundTextsOnAPageThatFits)
{
    const double portrait = (210 - 20) * ReportUnitsPerMm;
    const double landscape = (297 - 20) * ReportUnitsPerMm;
    struct Case
    {
        double width; // of each of the three columns
        bool landscape;
        double scale;
    };
    const Case cases[] = {{200, false, 1}, {300, true, 1}, {500, true, landscape / 1500}};
    for (const Case& c : cases) {
        TListReportSource source;
        source.Title = QStringLiteral("Kundenliste");
        source.DataSet = QStringLiteral("Kunden");
        source.Columns = {
            {QStringLiteral("Nr."), QString(), c.width, Qt::AlignRight, ftInteger, false},
            {QStringLiteral("Name"), QStringLiteral("Name"), c.width, Qt::AlignLeft, ftString, false},
            {QStringLiteral("Seit"), QStringLiteral("Seit"), c.width, Qt::AlignLeft, ftDate, false}};
        const TReportTemplate t = BuildListReport(source);
        SCOPED_TRACE(c.width);
        const TReportPage& page = *t.Pages[0];
        EXPECT_EQ(bandTypes(page), (QStringList{"ReportTitle", "PageHeader", "MasterData", "PageFooter"}));
        EXPECT_EQ(page.Landscape, c.landscape);
        EXPECT_LE(3 * c.width * c.scale, c.landscape ? landscape + 0.01 : portrait);
        const TReportBand& header = *page.Bands[1];
        const TReportBand& data = *page.Bands[2];
        EXPECT_EQ(data.DataSet, QStringLiteral("Kunden"));
        ASSERT_EQ(data.Objects.size(), 3u);
        EXPECT_EQ(header.Objects[1]->Text, QStringLiteral("Name"));
        EXPECT_TRUE(header.Objects[1]->Font.Bold);
        EXPECT_EQ(data.Objects[0]->Text, QStringLiteral("[Line#]"));
        EXPECT_EQ(data.Objects[0]->HAlign, Qt::AlignRight);
        EXPECT_EQ(data.Objects[1]->DataField, QStringLiteral("Name"));
        EXPECT_DOUBLE_EQ(data.Objects[2]->Left, 2 * c.width * c.scale + 2);
        EXPECT_EQ(data.Objects[2]->DisplayFormat.Kind, TDisplayFormat::fkDateTime);
        EXPECT_EQ(page.Bands[0]->Objects[0]->Text, QStringLiteral("Kundenliste"));
        EXPECT_EQ(page.Bands[3]->Objects[0]->Text, QStringLiteral("Seite [Page#] von [TotalPages#]"));
    }
    // A filling column takes the room the others leave.
    TListReportSource source;
    source.Columns = {
        {QStringLiteral("Name"), QStringLiteral("Name"), 10, Qt::AlignLeft, ftString, false, true},
        {QStringLiteral("Ort"), QStringLiteral("Ort"), 200, Qt::AlignLeft, ftString, false, false}};
    const TReportTemplate t = BuildListReport(source);
    const auto& cells = t.Pages[0]->Bands[2]->Objects;
    EXPECT_FALSE(t.Pages[0]->Landscape);
    EXPECT_DOUBLE_EQ(cells[0]->Width, portrait - 200 - 4);
    EXPECT_DOUBLE_EQ(cells[1]->Left, portrait - 200 + 2);
}

// The statement lists of the controlling screen: a narrow postal code column beside the town, once
// on an upright page as the grid sizes them and once in a list so wide that it is narrowed onto a
// landscape page. On the prepared pages every text lies whole inside its own column, so the postal
// code and the town never run together ("01067Dresden").
TEST(ListReportBuilder, NeighbouringColumnsKeepTheirTextsWholeAndApart)
{
    const auto column = [](const char* name, double width, Qt::Alignment align, TFieldType type,
                           int size = 0) {
        TListReportColumn c;
        c.Title = c.FieldName = QString::fromUtf8(name);
        c.Width = width;
        c.Align = align;
        c.Type = type;
        c.Size = size;
        return c;
    };
    const TListReportColumn plz = column("PLZ", 35, Qt::AlignLeft, ftString, 11);
    const TListReportColumn ort = column("Ort", 250, Qt::AlignLeft, ftString, 50);
    const struct
    {
        const char* name;
        std::vector<TListReportColumn> columns;
    } cases[] = {
        {"Adressen", {plz, ort}},
        {"Rechnungen",
         {column("Nachname", 200, Qt::AlignLeft, ftString, 50),
          column("Vorname", 175, Qt::AlignLeft, ftString, 50), column("Betrag", 55, Qt::AlignRight, ftFloat),
          column("Rechnungsdatum", 88, Qt::AlignHCenter, ftDate),
          column("Kundennummer", 80, Qt::AlignHCenter, ftString, 10),
          column("PLZ", 35, Qt::AlignRight, ftString, 11), ort,
          column("Standort", 300, Qt::AlignLeft, ftString, 100),
          column("SID", 25, Qt::AlignRight, ftInteger)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemTable rows;
        for (const TListReportColumn& col : c.columns)
            rows.FieldDefs().Add(col.FieldName, col.Type, col.Size);
        rows.CreateDataSet();
        for (const char* town : {"Dresden", "Frankfurt am Main-Höchst, Ortsteil Unterliederbach"}) {
            rows.Append();
            for (const TListReportColumn& col : c.columns) {
                TField& f = rows.FieldByName(col.FieldName);
                if (col.FieldName == QStringLiteral("PLZ"))
                    f.SetAsString(QStringLiteral("01067"));
                else if (col.FieldName == QStringLiteral("Ort"))
                    f.SetAsString(QString::fromUtf8(town));
                else if (col.Type == ftFloat)
                    f.SetAsFloat(12345.67);
                else if (col.Type == ftDate)
                    f.SetAsDateTime(EncodeDate(2024, 12, 31));
                else if (col.Type == ftInteger)
                    f.SetAsInteger(60000);
                else
                    f.SetAsString(col.FieldName == QStringLiteral("Kundennummer")
                                      ? QStringLiteral("KN00000001")
                                      : QStringLiteral("Mustermann"));
            }
            rows.Post();
        }
        TListReportSource source;
        source.Title = QStringLiteral("Controlling");
        source.DataSet = QStringLiteral("Liste");
        source.Columns = c.columns;
        TReport report;
        report.Template() = BuildListReport(source);
        TReportDataSet liste(nullptr, QStringLiteral("Liste"), &rows);
        report.AddDataSet(&liste);
        report.PrepareReport();
        ASSERT_EQ(report.Prepared().PageCount(), 1);
        std::vector<const TPageItem*> plzCells, ortCells;
        for (const TPageItem& item : report.Prepared().Pages[0].Items) {
            EXPECT_TRUE(ReportTextFits(item)) << item.Name.toStdString() << " \"" << item.Text.toStdString()
                                              << "\" in " << item.Rect.width() << " x " << item.Rect.height();
            if (item.Name == QStringLiteral("Memo_PLZ"))
                plzCells.push_back(&item);
            if (item.Name == QStringLiteral("Memo_Ort"))
                ortCells.push_back(&item);
        }
        ASSERT_EQ(plzCells.size(), 2u);
        ASSERT_EQ(ortCells.size(), 2u);
        for (size_t row = 0; row < 2; ++row) {
            EXPECT_EQ(plzCells[row]->Text, QStringLiteral("01067"));
            // Each text lies inside its column, and a little room (about a millimetre) keeps them apart.
            EXPECT_GE(ortCells[row]->Rect.left() - plzCells[row]->Rect.right(), 3.5);
        }
        // The long town goes on in a second line of its row.
        EXPECT_GT(ortCells[1]->Rect.height(), ortCells[0]->Rect.height());
    }
}

// Screens name their lists with brackets and long periods ("Mitarbeiter [Archiv]", "Kalender -
// Montag, 07. Dezember 2026 bis ..."); the list prints such titles whole and as they are instead of
// reading brackets as expressions.
TEST(ListReportBuilder, TitlesPrintWholeAndAsTheyAre)
{
    TMemTable rows;
    rows.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
    rows.CreateDataSet();
    rows.AppendRecord({12.5});
    TListReportSource source;
    source.Title = QStringLiteral("Heilmittelkataloge der Krankenkassen [ Alle Kassen ] 'x' vom Montag, "
                                  "07. Dezember 2026 bis Sonntag, 13. Dezember 2026");
    source.DataSet = QStringLiteral("Liste");
    source.Columns = {{QStringLiteral("Betrag [€]"), QStringLiteral("Betrag"), 80, Qt::AlignRight, ftFloat}};
    TReport report;
    report.Template() = BuildListReport(source);
    TReportDataSet liste(nullptr, QStringLiteral("Liste"), &rows);
    report.AddDataSet(&liste);
    report.PrepareReport();
    QStringList texts;
    for (const TPageItem& item : report.Prepared().Pages[0].Items)
        if (item.Type == TPageItemType::Text) {
            texts << item.Text;
            EXPECT_TRUE(ReportTextFits(item)) << item.Text.toStdString();
        }
    EXPECT_EQ(texts, (QStringList{source.Title, QStringLiteral("Betrag [€]"), QStringLiteral("12,50"),
                                  QStringLiteral("Seite 1 von 1")}));
}

// A list frame: a grid of customers over the report data set "Kunden".
class TDesignListFrame : public TTestFrame
{
public:
    TDesignListFrame()
    {
        Kunden.FieldDefs().Add(QStringLiteral("Name"), ftString, 40);
        Kunden.FieldDefs().Add(QStringLiteral("Seit"), ftDate);
        Kunden.FieldDefs().Add(QStringLiteral("Intern"), ftString, 10);
        Kunden.CreateDataSet();
        Kunden.AppendRecord({QStringLiteral("Adam"), QDate(2021, 3, 4), QStringLiteral("x")});
        Kunden.AppendRecord({QStringLiteral("Berta"), QDate(2022, 5, 6), QStringLiteral("y")});
        Kunden.First();
        Source.SetDataSet(&Kunden);
        Grid = new TOstraDevDbGrid(this);
        Grid->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
        Grid->SetDataSource(&Source);
        Grid->Columns().Add(QStringLiteral("Name"), QStringLiteral("Kunde"), 180);
        Grid->Columns().Add(QStringLiteral("Seit"), QStringLiteral("Kunde seit"), 100);
        Grid->Columns().Add(QStringLiteral("Intern"), QStringLiteral("Intern"), 60)->SetVisible(false);
        SetFrameTitle(QStringLiteral("Kundenliste"));
    }
    ~TDesignListFrame() override { delete Grid; }
    bool CanPrint() override
    {
        TFRAME_DEFAULT::CanPrint();
        AddReportDataSet(QStringLiteral("Kunden"), &Kunden);
        return true;
    }

    TMemTable Kunden;
    TDataSource Source;
    TOstraDevDbGrid* Grid = nullptr;
};

// The designer over a holder of the list frame, shown, as the report dialog opens it.
class ReportDesignerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TReport::SetPreviewHandler([this](TReport& r) { previews.push_back(r.Prepared()); });
        frame.CanPrint();
        holder.ReportFrame = &frame;
        for (TReportDataSet* ds : frame.ReportsDataSets)
            holder.Report().AddDataSet(ds);
        frame.AddReportFunctions(holder.Report());
    }
    void TearDown() override { TReport::SetPreviewHandler(nullptr); }

    TFORM_ReportDesigner& open(const TReportTemplate& t)
    {
        holder.Report().Template() = t;
        designer = std::make_unique<TFORM_ReportDesigner>(holder);
        designer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
        return *designer;
    }
    TReportDesignView& view() { return *designer->View; }
    TReportTemplate& tmpl() { return holder.Report().Template(); }
    const TReportObject& object(const char* name) { return *tmpl().FindObject(QString::fromLatin1(name)); }
    QPoint at(const char* band, QPointF inBand)
    {
        return view().ViewportPoint(QString::fromLatin1(band), inBand);
    }
    // A click in the middle of a shown object.
    void click(const char* name, Qt::KeyboardModifiers modifiers = {})
    {
        const TReportObject& o = object(name);
        const QRectF r(o.Left, o.Top, o.Width, o.Height);
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers,
                          at(qPrintable(tmpl().BandOf(&o)->Name), r.center() + QPointF(0, 2)));
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view().viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view().viewport(), (from + to) / 2);
        QTest::mouseMove(view().viewport(), to);
        QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, to);
    }
    void trigger(QAction* action)
    {
        QWidget* button = designer->ToolBar_Insert->widgetForAction(action);
        if (!button)
            button = designer->ToolBar_Edit->widgetForAction(action);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            action->trigger();
    }

    TDesignListFrame frame;
    OstraDevReport holder;
    std::unique_ptr<TFORM_ReportDesigner> designer;
    std::vector<TPreparedReport> previews;
};

TEST_F(ReportDesignerWindow, ANewReportOfAListFrameStartsAsItsListAndOneStepBackIsTheEmptyPage)
{
    holder.BlankReport = true;
    TFORM_ReportDesigner& d = open(TReportTemplate());
    TReportTemplate empty;
    empty.AddPage(QStringLiteral("Page1"));

    const TReportPage& page = *tmpl().Pages[0];
    ASSERT_EQ(bandTypes(page), (QStringList{"ReportTitle", "PageHeader", "MasterData", "PageFooter"}));
    EXPECT_EQ(page.Bands[0]->Objects[0]->Text, QStringLiteral("Kundenliste"));
    QStringList titles, fields;
    for (const auto& o : page.Bands[1]->Objects)
        if (o->Type == TReportObjectType::Memo)
            titles << o->Text;
    for (const auto& o : page.Bands[2]->Objects)
        fields << o->DataSet + QLatin1Char('.') + o->DataField;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Kunde"), QStringLiteral("Kunde seit")}));
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Kunden.Name"), QStringLiteral("Kunden.Seit")}));
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Reportdesigner - Neuer Report[*]"));

    QTest::mouseClick(d.Button_Preview, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1u);
    QStringList texts;
    for (const TPageItem& item : previews[0].Pages[0].Items)
        if (item.Type == TPageItemType::Text)
            texts << item.Text;
    for (const char* text : {"Kundenliste", "Kunde", "Kunde seit"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("Adam"))),
              (QStringList{"Adam", "04.03.2021", "Berta", "06.05.2022", "Seite 1 von 1"}));

    trigger(d.Action_Undo);
    EXPECT_EQ(tmpl().ToXml(), empty.ToXml());
    EXPECT_TRUE(d.IsModified());
    EXPECT_FALSE(d.Action_Undo->isEnabled());
    trigger(d.Action_Redo);
    EXPECT_EQ(bandTypes(*tmpl().Pages[0]).size(), 4);
}

TEST_F(ReportDesignerWindow, ToolsPlaceObjectsThatTheMouseMovesAndSizesOnTheGrid)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    trigger(d.InsertAction(TReportObjectType::Rectangle));
    drag(at("ReportTitle1", {10, 5}), at("ReportTitle1", {60, 30}));
    const TReportObject& r = object("Rectangle1");
    EXPECT_EQ(QRectF(r.Left, r.Top, r.Width, r.Height),
              QRectF(QPointF(SnapToGrid(10, kGrid), SnapToGrid(5, kGrid)),
                     QPointF(SnapToGrid(60, kGrid), SnapToGrid(30, kGrid))));
    EXPECT_EQ(view().SelectedObjects(), QStringList{QStringLiteral("Rectangle1")});
    EXPECT_FALSE(d.InsertAction(TReportObjectType::Rectangle)->isChecked());

    // A click places a line in its usual length.
    trigger(d.InsertAction(TReportObjectType::Line));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at("ReportTitle1", {100, 20}));
    EXPECT_DOUBLE_EQ(object("Line1").Width, 50 * ReportUnitsPerMm);
    EXPECT_DOUBLE_EQ(object("Line1").Height, 0);

    // Dragging the middle moves, dragging the lower right grip sizes; both snap.
    drag(at("MasterData1", {50, 12}), at("MasterData1", {50 + 2.6 * kGrid, 12 + 1.3 * kGrid}));
    EXPECT_DOUBLE_EQ(object("Memo1").Left, 3 * kGrid);
    EXPECT_DOUBLE_EQ(object("Memo1").Top, kGrid);
    const TReportObject& m = object("Memo1");
    drag(at("MasterData1", {m.Left + m.Width, m.Top + m.Height}),
         at("MasterData1", {m.Left + m.Width + 2 * kGrid, m.Top + m.Height + kGrid}));
    EXPECT_DOUBLE_EQ(object("Memo1").Width, SnapToGrid(3 * kGrid + 100 + 2 * kGrid, kGrid) - 3 * kGrid);
    EXPECT_DOUBLE_EQ(object("Memo1").Height, SnapToGrid(kGrid + 20 + kGrid, kGrid) - kGrid);
    // Into the band above.
    drag(at("MasterData1", {m.Left + 10, m.Top + 5}), at("ReportTitle1", {m.Left + 10, 4 * kGrid + 5}));
    EXPECT_EQ(tmpl().BandOf(&object("Memo1"))->Name, QStringLiteral("ReportTitle1"));
    EXPECT_DOUBLE_EQ(object("Memo1").Top, 4 * kGrid);
    // A band's lower edge sets its height.
    drag(at("ReportTitle1", {300, 40}), at("ReportTitle1", {300, 40 + 2.2 * kGrid}));
    EXPECT_DOUBLE_EQ(tmpl().FindBand(QStringLiteral("ReportTitle1"))->Height,
                     SnapToGrid(40 + 2.2 * kGrid, kGrid));
    EXPECT_EQ(d.Document->UndoStack()->count(), 6);
}

// The ruler is painted in millimetres from the paper's edge, and follows the zoom.
TEST_F(ReportDesignerWindow, TheRulerMarksCentimetresOfThePaperAtTrueScale)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    auto marks = [&] {
        const QImage ruler = d.Ruler_Horizontal->grab().toImage();
        // Below the numbers, only the long marks of every centimetre reach this row.
        const int row = ruler.height() * 3 / 5;
        std::vector<int> xs;
        for (int x = 0; x < ruler.width(); ++x)
            if (qGray(ruler.pixel(x, row)) < 0xc0)
                xs.push_back(x);
        return xs;
    };
    auto paperEdge = [&] {
        return d.Ruler_Horizontal
            ->mapFromGlobal(view().viewport()->mapToGlobal(view().mapFromScene(QPointF(0, 0))))
            .x();
    };
    EXPECT_DOUBLE_EQ(view().transform().m11(), view().logicalDpiX() / 96.0);
    for (const int percent : {100, 200}) {
        SCOPED_TRACE(percent);
        d.ComboBox_Zoom->setCurrentIndex(d.ComboBox_Zoom->findText(QStringLiteral("%1 %").arg(percent)));
        QCoreApplication::processEvents();
        const std::vector<int> xs = marks();
        ASSERT_GE(xs.size(), 3u);
        const auto edge = std::find(xs.begin(), xs.end(), paperEdge());
        ASSERT_NE(edge, xs.end());
        ASSERT_NE(edge + 1, xs.end());
        EXPECT_NEAR(*(edge + 1) - *edge, 10 * ReportUnitsPerMm * view().logicalDpiX() / 96.0 * percent / 100,
                    1.0);
    }
}

TEST_F(ReportDesignerWindow, ArrowKeysMoveAndSizeTheSelectionByTheGrid)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    click("Memo1");
    ASSERT_EQ(view().SelectedObjects(), QStringList{QStringLiteral("Memo1")});
    QTest::keyClick(&view(), Qt::Key_Right);
    QTest::keyClick(&view(), Qt::Key_Right);
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(object("Memo1").Left, 2 * kGrid);
    EXPECT_DOUBLE_EQ(object("Memo1").Top, kGrid);
    // Off the grid, a step goes to the next grid line; the page's edge stops it.
    QTest::keyClick(&view(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(object("Memo1").Left, 2 * kGrid - 1);
    QTest::keyClick(&view(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(object("Memo1").Left, kGrid);
    QTest::keyClick(&view(), Qt::Key_Up);
    QTest::keyClick(&view(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(object("Memo1").Top, 0);
    QTest::keyClick(&view(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(object("Memo1").Width, SnapToGrid(kGrid + 100 + kGrid / 2, kGrid) - kGrid);
    // Two objects move together.
    click("Memo2", Qt::ShiftModifier);
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(object("Memo1").Top, kGrid);
    EXPECT_DOUBLE_EQ(object("Memo2").Top, 3 * kGrid);
    // Moves in a row are one step: back to before the sizing.
    trigger(d.Action_Undo);
    trigger(d.Action_Undo);
    EXPECT_DOUBLE_EQ(object("Memo1").Width, 100);
    EXPECT_DOUBLE_EQ(object("Memo1").Top, 0);
}

TEST_F(ReportDesignerWindow, SeveralSelectedAlignToTheFirstOne)
{
    TReportTemplate t = smallTemplate();
    TReportObject& third = t.FindBand(QStringLiteral("MasterData1"))
                               ->AddObject(TReportObjectType::Memo, QStringLiteral("Memo3"));
    third.Left = 300;
    third.Top = 30;
    third.Width = 40;
    third.Height = 20;
    TFORM_ReportDesigner& d = open(t);
    click("Memo2");
    click("Memo1", Qt::ShiftModifier);
    click("Memo3", Qt::ControlModifier);
    EXPECT_EQ(view().SelectedObjects(), (QStringList{"Memo2", "Memo1", "Memo3"}));
    EXPECT_TRUE(d.ToolButton_Align->isEnabled());
    d.AlignAction(TAlignMode::Left)->trigger();
    d.AlignAction(TAlignMode::SameWidth)->trigger();
    for (const char* name : {"Memo1", "Memo2", "Memo3"}) {
        EXPECT_DOUBLE_EQ(object(name).Left, 2 * kGrid * 10) << name;
        EXPECT_DOUBLE_EQ(object(name).Width, 60) << name;
    }
    EXPECT_DOUBLE_EQ(object("Memo3").Top, 30);
    EXPECT_EQ(view().SelectedObjects(), (QStringList{"Memo2", "Memo1", "Memo3"}));
    // A frame drawn from the band's free space selects what it touches.
    drag(at("MasterData1", {400, 55}), at("MasterData1", {2 * kGrid * 10 + 30, 25}));
    EXPECT_EQ(view().SelectedObjects().size(), 2);
    EXPECT_FALSE(view().SelectedObjects().contains(QStringLiteral("Memo1")));
}

TEST_F(ReportDesignerWindow, AFieldDraggedOntoABandBecomesATextBoundToIt)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    QTreeWidgetItem* field = d.TreeView_Data->FindEntry(QStringLiteral("Kunden"), QStringLiteral("Seit"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(d.TreeView_Data->FindEntry(QStringLiteral("OstraDevelop"), QStringLiteral("SelectData")),
              nullptr);
    std::unique_ptr<QMimeData> mime(
        d.TreeView_Data->model()->mimeData({d.TreeView_Data->indexFromItem(field)}));
    ASSERT_TRUE(mime);
    auto drop = [&](QPoint p) {
        QDragEnterEvent enter(p, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view().viewport(), &enter);
        QDragMoveEvent move(p, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view().viewport(), &move);
        QDropEvent dropped(p, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(view().viewport(), &dropped);
        return move.isAccepted();
    };
    // Beside the paper nothing is dropped.
    EXPECT_FALSE(drop(at("MasterData1", {-60, 10})));
    EXPECT_EQ(d.Document->UndoStack()->count(), 0);
    EXPECT_TRUE(drop(at("MasterData1", {130, 33})));
    const TReportObject& text = object("Memo3");
    EXPECT_EQ(tmpl().BandOf(&text)->Name, QStringLiteral("MasterData1"));
    EXPECT_EQ(text.DataSet, QStringLiteral("Kunden"));
    EXPECT_EQ(text.DataField, QStringLiteral("Seit"));
    EXPECT_DOUBLE_EQ(text.Left, SnapToGrid(130, kGrid));
    EXPECT_DOUBLE_EQ(text.Top, SnapToGrid(33, kGrid));
    EXPECT_EQ(view().SelectedObjects(), QStringList{QStringLiteral("Memo3")});
}

TEST_F(ReportDesignerWindow, ADoubleClickEditsATextWithFieldsFromTheDataTree)
{
    open(smallTemplate());
    ScriptedDialogs dialogs;
    bool edited = false;
    WhenModal<TFORM_ReportTextEditor>([&](TFORM_ReportTextEditor& editor) {
        QTest::keyClicks(editor.Memo_Text, QStringLiteral("Kunde: ["));
        // A bracket left open is refused, the editor stays.
        dialogs.Answer(mrOk, "fehlerhaften Ausdruck");
        QTest::mouseClick(editor.Button_OK, Qt::LeftButton);
        EXPECT_TRUE(editor.isVisible());
        QTest::keyClick(editor.Memo_Text, Qt::Key_Backspace);
        QTreeWidgetItem* field =
            editor.TreeView_Insert->FindEntry(QStringLiteral("Kunden"), QStringLiteral("Name"));
        if (field) {
            const QPoint cell = editor.TreeView_Insert->visualItemRect(field).center();
            QTest::mouseClick(editor.TreeView_Insert->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(editor.TreeView_Insert->viewport(), Qt::LeftButton, {}, cell);
        }
        QTest::mouseClick(editor.Button_OK, Qt::LeftButton);
        edited = true;
    });
    const TReportObject& memo = object("Memo2");
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {},
                       at("MasterData1", QRectF(memo.Left, memo.Top, memo.Width, memo.Height).center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edited && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(object("Memo2").Text, QStringLiteral("Kunde: [<Kunden.\"Name\">]"));
    EXPECT_EQ(designer->Document->UndoStack()->count(), 1);
}

TEST_F(ReportDesignerWindow, ThePropertyTableSetsWhatIsSelectedAndRefusesBadValues)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    click("Memo1");
    TDesignPropertyTable& table = *d.Grid_Properties;
    // Types a value into a row; `leave` ends the editing (Return unless given).
    auto type = [&](const char* key, const QString& text, const std::function<void()>& leave = {}) {
        const int row = table.RowOf(QString::fromLatin1(key));
        EXPECT_GE(row, 0) << key;
        table.scrollToItem(table.item(row, 1));
        const QPoint cell = table.visualItemRect(table.item(row, 1)).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        EXPECT_NE(editor, nullptr) << key;
        if (!editor)
            return;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (leave)
            leave();
        else
            QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over after the key, the table its value after that.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    type("FontSize", QStringLiteral("14"));
    EXPECT_EQ(object("Memo1").Font.Size, 14);
    type("Left", QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(object("Memo1").Left, 12.5 * ReportUnitsPerMm);
    // Left by a click on another object, a typed value still belongs to the one it was typed for.
    type("Height", QStringLiteral("8"), [&] { click("Memo2"); });
    EXPECT_DOUBLE_EQ(object("Memo1").Height, 8 * ReportUnitsPerMm);
    EXPECT_DOUBLE_EQ(object("Memo2").Height, 20);
    click("Memo1");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "keine gültige Zahl");
        type("Width", QStringLiteral("breit"));
    }
    EXPECT_DOUBLE_EQ(object("Memo1").Width, 100);
    EXPECT_EQ(table.item(table.RowOf(QStringLiteral("Width")), 1)->text(), MmText(100));

    const int bold = table.RowOf(QStringLiteral("Bold"));
    table.setCurrentCell(bold, 1);
    table.setFocus();
    QTest::keyClick(&table, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(object("Memo1").Font.Bold);
    EXPECT_EQ(table.item(bold, 1)->checkState(), Qt::Checked);

    // A band's name selects the band: its height in millimetres.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at("MasterData1", {-100, 10}));
    EXPECT_TRUE(view().BandSelected());
    EXPECT_GE(table.RowOf(QStringLiteral("DataSet")), 0);
    type("Height", QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(tmpl().FindBand(QStringLiteral("MasterData1"))->Height, 20 * ReportUnitsPerMm);

    QTest::keyClick(d.View, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(tmpl().FindBand(QStringLiteral("MasterData1"))->Height, 60);
}

TEST_F(ReportDesignerWindow, PagesAndBandsAreAddedFromTheToolBarsAndSetInTheTable)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    trigger(d.Action_AddPage);
    ASSERT_EQ(tmpl().Pages.size(), 2u);
    EXPECT_EQ(d.TabBar_Pages->count(), 2);
    EXPECT_EQ(view().Page(), 1);
    {
        // A tool on a page without bands says what is missing.
        ScriptedDialogs dialogs;
        trigger(d.InsertAction(TReportObjectType::Memo));
        dialogs.Answer(mrOk, "zuerst über \"Band einfügen\"");
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().mapFromScene(QPointF(100, 100)));
        QTest::keyClick(&view(), Qt::Key_Escape);
        EXPECT_FALSE(d.InsertAction(TReportObjectType::Memo)->isChecked());
    }
    d.AddBandAction(TReportBandType::MasterData)->trigger();
    EXPECT_EQ(tmpl().Pages[1]->Bands[0]->Name, QStringLiteral("MasterData2"));
    EXPECT_TRUE(view().BandSelected());
    // The data set is picked from the report's data sets.
    TDesignPropertyTable& table = *d.Grid_Properties;
    const int row = table.RowOf(QStringLiteral("DataSet"));
    ASSERT_GE(row, 0);
    const QPoint cell = table.visualItemRect(table.item(row, 1)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell);
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3); // none, "Statistik", "Kunden"
    QTest::keyClick(combo, Qt::Key_End);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(tmpl().Pages[1]->Bands[0]->DataSet, QStringLiteral("Kunden"));
    // A detail band goes under it, a child belongs to the band chosen.
    d.AddBandAction(TReportBandType::DetailData)->trigger();
    EXPECT_EQ(tmpl().Pages[1]->Bands[1]->Type, TReportBandType::DetailData);
    d.AddBandAction(TReportBandType::Child)->trigger();
    EXPECT_EQ(tmpl().FindBand(QStringLiteral("DetailData1"))->Child, QStringLiteral("Child1"));

    trigger(d.Action_DeletePage);
    EXPECT_EQ(tmpl().Pages.size(), 1u);
    EXPECT_EQ(d.TabBar_Pages->count(), 1);
    EXPECT_FALSE(d.Action_DeletePage->isEnabled());
    trigger(d.Action_Undo);
    EXPECT_EQ(d.TabBar_Pages->count(), 2);
}

TEST_F(ReportDesignerWindow, KeysCopyPasteAndDeleteTheSelection)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    click("Memo2");
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view().SelectedObjects(), QStringList{QStringLiteral("Memo3")});
    EXPECT_NEAR(object("Memo3").Left, object("Memo2").Left + kGrid, 1e-6);
    QTest::keyClick(&view(), Qt::Key_Delete);
    EXPECT_EQ(tmpl().FindObject(QStringLiteral("Memo3")), nullptr);
    // Pasted into the band last clicked.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, at("ReportTitle1", {300, 20}));
    EXPECT_EQ(view().CurrentBand(), QStringLiteral("ReportTitle1"));
    QTest::keyClick(&view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(tmpl().BandOf(&object("Memo3"))->Name, QStringLiteral("ReportTitle1"));
    EXPECT_EQ(d.Document->UndoStack()->count(), 3);
}

TEST_F(ReportDesignerWindow, ClosingWithChangesAsksToSave)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    ScriptedDialogs dialogs;
    QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    d.show();
    click("Memo1");
    QTest::keyClick(&view(), Qt::Key_Delete);
    EXPECT_TRUE(d.isWindowModified());
    dialogs.Answer(mrCancel, "Sollen die Änderungen gespeichert werden?");
    QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    dialogs.Answer(mrNo, "Sollen die Änderungen gespeichert werden?");
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
}

// The data tree follows what appears while the designer is open: a data set that the preview's
// run made, a variable the template gained; the user's folding stays while nothing new appears.
TEST_F(ReportDesignerWindow, TheDataTreeFollowsDataSetsAndVariablesThatAppearLater)
{
    TMemTable made;
    made.FieldDefs().Add(QStringLiteral("Wert"), ftString, 10);
    made.CreateDataSet();
    TReportDataSet madeDS(nullptr, QStringLiteral("Spaet"), &made);
    holder.Report().AddFunction(QStringLiteral("function Hole: Boolean"), QStringLiteral("Test"));
    holder.Report().OnUserFunction = [&](const QString&, const QVariantList&) -> QVariant {
        holder.Report().AddDataSet(&madeDS);
        return true;
    };
    TReportTemplate t = smallTemplate();
    TReportObject& call = t.FindBand(QStringLiteral("ReportTitle1"))
                              ->AddObject(TReportObjectType::Memo, QStringLiteral("Memo_Hole"));
    call.Width = 100;
    call.Height = 20;
    call.Text = QStringLiteral("[Hole()]");
    TFORM_ReportDesigner& d = open(t);
    TDesignDataTree& tree = *d.TreeView_Data;
    ASSERT_EQ(tree.FindEntry(QStringLiteral("Spaet"), QStringLiteral("Wert")), nullptr);
    QTreeWidgetItem* variables =
        tree.FindEntry(QStringLiteral("Variablen"), QStringLiteral("Date"))->parent();
    tree.expandItem(variables);

    click("Memo1");
    QTest::keyClick(&view(), Qt::Key_Right);
    EXPECT_TRUE(variables->isExpanded());
    QTest::mouseClick(d.Button_Preview, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_NE(tree.FindEntry(QStringLiteral("Spaet"), QStringLiteral("Wert")), nullptr);
    d.Document->Edit(QStringLiteral("Variable"), [](TReportTemplate& tt) {
        tt.Variables.push_back({QStringLiteral("Rabatt"), 5});
    });
    EXPECT_NE(tree.FindEntry(QStringLiteral("Variablen"), QStringLiteral("Rabatt")), nullptr);
}

// The template's XML for experts: taken over as one step, refused when faulty or without pages
// (the typed text staying for mending), and never dropped without a question.
TEST_F(ReportDesignerWindow, TypedXmlIsTakenOverAsOneStepAndNotDroppedWithoutAsking)
{
    TFORM_ReportDesigner& d = open(smallTemplate());
    const QString before = tmpl().ToXml();
    ScriptedDialogs dialogs;
    QTabBar* tabs = d.PageControl->tabBar();
    auto showTab = [&](int i) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center()); };
    // Types behind the first place the text is found.
    auto typeAfter = [&](const QString& place, const QString& text) {
        d.Memo_XML->moveCursor(QTextCursor::Start);
        ASSERT_TRUE(d.Memo_XML->find(place));
        QTest::keyClick(d.Memo_XML, Qt::Key_Right);
        QTest::keyClicks(d.Memo_XML, text);
    };
    const char* unapplied = "noch nicht übernommen";

    showTab(1);
    EXPECT_EQ(d.Memo_XML->toPlainText(), before);
    typeAfter(QStringLiteral("\"Memo1"), QStringLiteral("X"));
    QTest::mouseClick(d.Button_ApplyXML, Qt::LeftButton);
    EXPECT_NE(tmpl().FindObject(QStringLiteral("Memo1X")), nullptr);
    EXPECT_EQ(d.Document->UndoStack()->count(), 1);
    trigger(d.Action_Undo);
    EXPECT_EQ(tmpl().ToXml(), before);
    EXPECT_EQ(d.Memo_XML->toPlainText(), before);

    // Leaving the tab with XML typed: Abbrechen stays, Nein drops it, Ja takes it over.
    typeAfter(QStringLiteral("\"Memo1"), QStringLiteral("Y"));
    dialogs.Answer(mrCancel, unapplied);
    showTab(0);
    EXPECT_EQ(d.PageControl->currentIndex(), 1);
    EXPECT_TRUE(d.Memo_XML->toPlainText().contains(QStringLiteral("Memo1Y")));
    dialogs.Answer(mrNo, unapplied);
    showTab(0);
    EXPECT_EQ(d.PageControl->currentIndex(), 0);
    EXPECT_EQ(tmpl().ToXml(), before);
    showTab(1);
    typeAfter(QStringLiteral("\"Memo1"), QStringLiteral("Y"));
    dialogs.Answer(mrYes, unapplied);
    showTab(0);
    EXPECT_EQ(d.PageControl->currentIndex(), 0);
    EXPECT_NE(tmpl().FindObject(QStringLiteral("Memo1Y")), nullptr);

    showTab(1);
    const QString kept = tmpl().ToXml();
    const std::pair<const char*, const char*> refused[] = {
        {"kaputt", "Die Reportvorlage ist fehlerhaft"},
        {"<QvReport Version=\"1\"/>", "mindestens eine Seite"},
    };
    for (const auto& [xml, message] : refused) {
        QTest::keyClick(d.Memo_XML, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.Memo_XML, QString::fromLatin1(xml));
        dialogs.Answer(mrOk, mtError, message);
        QTest::mouseClick(d.Button_ApplyXML, Qt::LeftButton);
        EXPECT_EQ(tmpl().ToXml(), kept);
        EXPECT_EQ(d.Memo_XML->toPlainText(), QString::fromLatin1(xml));
    }
    // Closing asks too; XML that cannot be taken over keeps the window open.
    dialogs.Answer(mrYes, unapplied).Answer(mrOk, mtError, "mindestens eine Seite");
    QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    dialogs.Answer(mrNo, unapplied).Answer(mrNo, "Sollen die Änderungen gespeichert werden?");
    QTest::mouseClick(d.Button_Close, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    dialogs.VerifyAllUsed();
}

} // namespace
