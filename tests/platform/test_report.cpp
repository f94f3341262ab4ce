#include "platform/clientdataset.h"
#include "platform/report/report.h"
#include "platform/report/reportpreview.h"
#include "support/fakeclock.h"
#include "support/golden.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A list of customers with an amount and a group, in group order.
std::unique_ptr<TMemTable> makeList(int rows)
{
    auto t = std::make_unique<TMemTable>();
    t->FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    t->FieldDefs().Add(QStringLiteral("Name"), ftString, 50);
    t->FieldDefs().Add(QStringLiteral("Gruppe"), ftString, 10);
    t->FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
    t->FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    t->CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        t->AppendRecord({i, QStringLiteral("Kunde %1").arg(i), QStringLiteral("G%1").arg((i - 1) / 4 + 1),
                         i * 1.25, QDate(2024, 1, i % 28 + 1)});
    t->First();
    return t;
}

TReportObject& memo(TReportBand& band, const QString& name, double left, double top, double width,
                    double height, const QString& text)
{
    TReportObject& o = band.AddObject(TReportObjectType::Memo, name);
    o.Left = left;
    o.Top = top;
    o.Width = width;
    o.Height = height;
    o.Text = text;
    return o;
}

// A small page (100 mm high) so a few rows fill it.
TReportPage& smallPage(TReport& report)
{
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    page.PaperWidth = 150;
    page.PaperHeight = 100;
    return page;
}

void expectGolden(const TPreparedReport& prepared, const char* name)
{
    ExpectGolden(prepared.ToXml(), QStringLiteral("platform"), name);
}

QStringList textsOf(const TPreparedPage& page, const QString& namePrefix)
{
    QStringList texts;
    for (const TPageItem& it : page.Items)
        if (it.Type == TPageItemType::Text && it.Name.startsWith(namePrefix))
            texts << it.Text;
    return texts;
}

class ReportTest : public ::testing::Test
{
protected:
    FakeClock clock{2024, 3, 15, 10, 30};
    std::unique_ptr<TMemTable> list = makeList(30);
    TReport report;
    TReportDataSet listDS{nullptr, QStringLiteral("Liste"), list.get()};

    void SetUp() override { report.AddDataSet(&listDS); }
};

// --- expressions ---------------------------------------------------------------------------

class ExprContext : public TReportExprContext
{
public:
    QVariant Variable(const QString& name) override
    {
        if (name.compare(QStringLiteral("n"), Qt::CaseInsensitive) == 0)
            return 7;
        if (name == QStringLiteral("Date"))
            return QDate(2024, 3, 15);
        throw EReportError(QStringLiteral("Unbekannte Variable \"%1\"").arg(name));
    }
    QVariant FieldValue(const QString& ds, const QString& field) override
    {
        if (ds == QStringLiteral("Kunden") && field == QStringLiteral("Name"))
            return QStringLiteral("Müller");
        throw EReportError(QStringLiteral("Unbekanntes Feld \"%1\"").arg(field));
    }
    QVariant CallFunction(const QString& name, const QVariantList& args) override
    {
        if (name == QStringLiteral("Doppelt"))
            return args.value(0).toLongLong() * 2;
        throw EReportError(QStringLiteral("Unbekannte Funktion \"%1\"").arg(name));
    }
    QVariant AggregateValue(const TReportExpression&, int) override { return 0; }
};

TEST(ReportExpression, EvaluatesTheTemplateLanguage)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2,5"},
        {"7 div 2", "3"},
        {"7 mod 2", "1"},
        {"-<n> + 1", "-6"},
        {"'a''b' + \"c\"", "a'bc"},
        {"'Nr. ' + <n>", "Nr. 7"},
        {"<Kunden.\"Name\">", "Müller"},
        {"Kunden.\"Name\" + '!'", "Müller!"},
        {"IIF(<n> > 5, 'groß', 'klein')", "groß"},
        {"IIF(N < 5, 1 / 0, 'kurz')", "kurz"},
        {"not (1 = 2) and (3 <> 4)", "True"},
        {"(1 >= 2) or ('b' < 'a')", "False"},
        {"(<Date>)", "15.03.2024"},
        {"<Date> + 1", "16.03.2024"},
        {"FormatFloat('#,##0.00', 1234.5)", "1.234,50"},
        {"FormatDateTime('yyyy-mm-dd', <Date>)", "2024-03-15"},
        {"Format('%5.1f', 3.14159)", "  3,1"},
        {"Copy('Müller', 2, 3)", "üll"},
        {"UpperCase(Trim('  straße '))", "STRASSE"},
        {"Length('😀')", "2"},
        {"Doppelt(21)", "42"},
    };
    ExprContext ctx;
    for (const Case& c : cases) {
        const auto e = TReportExpression::Parse(QString::fromUtf8(c.expression));
        EXPECT_EQ(ReportValueToText(e->Evaluate(ctx)), QString::fromUtf8(c.expected)) << c.expression;
    }
}

TEST(ReportExpression, FailsWithAGermanMessage)
{
    struct Case
    {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        {"1 +", "Ausdruck unvollständig"},
        {"'offen", "Fehlendes Anführungszeichen"},
        {"(1 + 2", "\")\" erwartet"},
        {"<n", "\">\" erwartet"},
        {"1 2", "Unerwartetes Zeichen"},
        {"Unbekannt", "Unbekannte Variable \"Unbekannt\""},
        {"Kunden.\"Ort\"", "Unbekanntes Feld \"Ort\""},
        {"Fehlt(1)", "Unbekannte Funktion \"Fehlt\""},
        {"1 / 0", "Division durch Null"},
        {"IIF(1)", "Falsche Anzahl von Argumenten für IIF"},
        {"'x' * 2", "\"x\" ist keine gültige Zahl"},
    };
    ExprContext ctx;
    for (const Case& c : cases) {
        try {
            TReportExpression::Parse(QString::fromUtf8(c.expression))->Evaluate(ctx);
            ADD_FAILURE() << "no error for " << c.expression;
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message)))
                << c.expression << ": " << e.what();
        }
    }
}

TEST(ReportExpression, SplitsMemoTextsAtBrackets)
{
    const auto parts = ParseReportText(QStringLiteral("Summe [IIF(1 = 1, '[x]', 'y')] EUR"));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Literal, QStringLiteral("Summe "));
    EXPECT_EQ(parts[1].Expression->Text(), QStringLiteral("IIF(1 = 1, '[x]', 'y')"));
    EXPECT_EQ(parts[2].Literal, QStringLiteral(" EUR"));
    EXPECT_THROW(ParseReportText(QStringLiteral("offen [1 + 2")), EReportError);
}

TEST(ReportDisplayFormat, FormatsValuesAsTheMemoSays)
{
    struct Case
    {
        TDisplayFormat::TKind kind;
        const char* format;
        QVariant value;
        const char* expected;
    };
    const Case cases[] = {
        {TDisplayFormat::fkNumeric, "%2.2f EUR", 12.5, "12,50 EUR"},
        {TDisplayFormat::fkNumeric, "%2.2f EUR", QStringLiteral("7,5"), "7,50 EUR"},
        {TDisplayFormat::fkNumeric, "%2.2f EUR", -0.005, "-0,01 EUR"},
        {TDisplayFormat::fkNumeric, "#,##0.00", 1234567.891, "1.234.567,89"},
        {TDisplayFormat::fkNumeric, "0.00;-0.00;'null'", 0.0, "null"},
        {TDisplayFormat::fkNumeric, "%d Stück", 42.7, "42 Stück"},
        {TDisplayFormat::fkNumeric, "%.3d", 7, "007"},
        {TDisplayFormat::fkNumeric, "%-4d|", 7, "7   |"},
        {TDisplayFormat::fkNumeric, "%n", 1234.5, "1.234,50"},
        {TDisplayFormat::fkNumeric, "100%%", 1, "100%"},
        {TDisplayFormat::fkDateTime, "dd.mm.yyyy", QDate(2024, 3, 5), "05.03.2024"},
        {TDisplayFormat::fkDateTime, "dd.mm.yyyy hh:nn", QDateTime(QDate(2024, 3, 5), QTime(8, 7)),
         "05.03.2024 08:07"},
        {TDisplayFormat::fkDateTime, "dd.mm.yyyy", QStringLiteral("2024-12-24"), "24.12.2024"},
        {TDisplayFormat::fkText, "", 2.5, "2,5"},
        {TDisplayFormat::fkNumeric, "%2.2f EUR", QVariant(), ""},
        {TDisplayFormat::fkNumeric, "#,##0.00", QStringLiteral("Gruppe G1"), "Gruppe G1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportFormatValue(c.value, {c.kind, QString::fromUtf8(c.format)}),
                  QString::fromUtf8(c.expected))
            << c.format;
}

// --- templates -----------------------------------------------------------------------------

TEST(ReportTemplate, RoundTripKeepsEverySettingAndEveryCharacter)
{
    TReport report;
    TReportPage& page = report.Template().AddPage(QStringLiteral("Seite_Ä"));
    page.Landscape = true;
    page.LeftMargin = 12.5;
    TReportBand& band = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    band.DataSet = QStringLiteral("Liste");
    band.StartNewPage = true;
    band.Height = 40;
    page.AddBand(TReportBandType::GroupHeader, QStringLiteral("Gruppe")).Condition =
        QStringLiteral("<Liste.\"Grüppe\">");
    TReportObject& m = memo(band, QStringLiteral("Memo_Grüße"), 1.5, 2, 300, 20,
                            QStringLiteral("Grüße aus Köln 😀 𝄞 <&> \"x\"\nzweite Zeile\r\n[<Date>]"));
    m.Font = {QStringLiteral("Tahoma"), 11.5, true, true, false, QColor(0x12, 0x34, 0x56)};
    m.HAlign = Qt::AlignRight;
    m.VAlign = Qt::AlignVCenter;
    m.Stretch = true;
    m.WordWrap = false;
    m.Frame = {true, false, true, true, 2, Qt::red};
    m.Fill = QColor(Qt::yellow);
    m.DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("%2.2f €")};
    TReportObject& pic = band.AddObject(TReportObjectType::Picture, QStringLiteral("Picture1"));
    pic.Picture = QImage(3, 2, QImage::Format_ARGB32);
    pic.Picture.fill(Qt::blue);
    pic.KeepAspect = false;
    TReportObject& cb = band.AddObject(TReportObjectType::CheckBox, QStringLiteral("CheckBox1"));
    cb.Expression = QStringLiteral("<Liste.\"Nr\"> > 2");
    cb.Checked = true;
    TReportObject& line = band.AddObject(TReportObjectType::Line, QStringLiteral("Line1"));
    line.LineWidth = 0.5;
    line.Color = Qt::green;
    report.Template().Variables = {{QStringLiteral("Überschrift"), QStringLiteral("Ä 😀")},
                                   {QStringLiteral("Anzahl"), qlonglong(3)},
                                   {QStringLiteral("Betrag"), 2.25},
                                   {QStringLiteral("Stichtag"), QDate(2024, 2, 29)},
                                   {QStringLiteral("Aktiv"), true}};

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("vorlage.qvr"));
    report.SaveToFile(file);
    TReport again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.SaveToXml(), report.SaveToXml());

    const TReportObject* back = again.FindObject(QStringLiteral("MEMO_grüße"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text, m.Text);
    EXPECT_EQ(back->Font, m.Font);
    EXPECT_EQ(back->Frame, m.Frame);
    EXPECT_EQ(back->DisplayFormat, m.DisplayFormat);
    EXPECT_EQ(back->HAlign, Qt::AlignRight);
    EXPECT_TRUE(back->Stretch);
    EXPECT_FALSE(back->WordWrap);
    EXPECT_EQ(again.FindObject(QStringLiteral("picture1"))->Picture.size(), QSize(3, 2));
    EXPECT_EQ(again.FindBand(QStringLiteral("gruppe"))->Condition, QStringLiteral("<Liste.\"Grüppe\">"));
    EXPECT_EQ(again.Variable(QStringLiteral("überschrift")), QVariant(QStringLiteral("Ä 😀")));
    EXPECT_EQ(again.Variable(QStringLiteral("Stichtag")), QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(again.Variable(QStringLiteral("Betrag")), QVariant(2.25));
    EXPECT_TRUE(again.Template().Pages[0]->Landscape);
}

TEST(ReportTemplate, MalformedTemplatesAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<QvReport Version=\"1\"><Page Name=\"P\">", "Zeile 1"},
        {"<Report Version=\"1\"/>", "unbekanntes Format"},
        {"<QvReport Version=\"9\"/>", "nicht unterstützte Version"},
        {"<QvReport Version=\"1\"><Page Name=\"P\"><Band Type=\"Chart\" Name=\"B\"/></Page></QvReport>",
         "Band \"B\": unbekannter Bandtyp \"Chart\""},
        {"<QvReport Version=\"1\"><Page Name=\"P\"><Band Type=\"MasterData\" Name=\"B\">"
         "<Dialog Name=\"D\"/></Band></Page></QvReport>",
         "unbekannter Objekttyp \"Dialog\" (Objekt \"D\""},
        {"<QvReport Version=\"1\"><Page Name=\"P\"><Band Type=\"MasterData\" Name=\"B\">"
         "<Memo Name=\"Memo_X\" Left=\"zehn\"/></Band></Page></QvReport>",
         "Objekt \"Memo_X\": ungültiger Wert \"zehn\" für Left"},
    };
    for (const Case& c : cases) {
        TReport report;
        report.Template().AddPage(QStringLiteral("Bleibt"));
        try {
            report.LoadFromXml(QString::fromUtf8(c.xml));
            ADD_FAILURE() << "accepted: " << c.xml;
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Reportvorlage ist fehlerhaft")));
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
        ASSERT_EQ(report.Template().Pages.size(), 1u);
        EXPECT_EQ(report.Template().Pages[0]->Name, QStringLiteral("Bleibt"));
    }
}

// --- preparing -----------------------------------------------------------------------------

TEST_F(ReportTest, ListOverThreePagesCarriesPageNumberAndCount)
{
    TReportPage& page = smallPage(report);
    TReportBand& header = page.AddBand(TReportBandType::PageHeader, QStringLiteral("PageHeader1"));
    header.Height = 24;
    memo(header, QStringLiteral("Memo_Titel"), 0, 0, 300, 20, QStringLiteral("Kundenliste"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 20;
    memo(data, QStringLiteral("Memo_Nr"), 0, 0, 40, 18, QStringLiteral("[Line#]."));
    memo(data, QStringLiteral("Memo_Name"), 40, 0, 200, 18, QStringLiteral("[Liste.\"Name\"]"));
    TReportObject& amount = memo(data, QStringLiteral("Memo_Betrag"), 240, 0, 100, 18, QString());
    amount.DataSet = QStringLiteral("Liste");
    amount.DataField = QStringLiteral("Betrag");
    amount.HAlign = Qt::AlignRight;
    amount.DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("%2.2f EUR")};
    TReportBand& footer = page.AddBand(TReportBandType::PageFooter, QStringLiteral("PageFooter1"));
    footer.Height = 20;
    memo(footer, QStringLiteral("Memo_Seite"), 0, 0, 300, 18,
         QStringLiteral("Seite [Page#] von [TotalPages#]"));

    report.PrepareReport();
    const TPreparedReport& out = report.Prepared();
    ASSERT_EQ(out.PageCount(), 3);
    EXPECT_EQ(textsOf(out.Pages[2], QStringLiteral("Memo_Seite")),
              QStringList{QStringLiteral("Seite 3 von 3")});
    EXPECT_EQ(textsOf(out.Pages[0], QStringLiteral("Memo_Betrag")).value(1), QStringLiteral("2,50 EUR"));
    int rows = 0;
    for (const auto& p : out.Pages)
        rows += int(textsOf(p, QStringLiteral("Memo_Name")).size());
    EXPECT_EQ(rows, 30);
    expectGolden(out, "report_list_three_pages.xml");
}

TEST_F(ReportTest, StretchingMemoGrowsItsBandAndPushesTheNextRecordDown)
{
    TReportPage& page = smallPage(report);
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 20;
    TReportObject& m =
        memo(data, QStringLiteral("Memo_Text"), 0, 0, 120, 18,
             QStringLiteral("[Liste.\"Name\"]: [IIF(<Liste.\"Nr\"> = 2, "
                            "'ein langer Text, der in dieser schmalen Spalte über mehrere Zeilen "
                            "umbricht und das Band mitwachsen lässt', 'kurz')]"));
    m.Stretch = true;
    report.PrepareReport();
    const TPreparedPage& p = report.Prepared().Pages[0];
    std::vector<QRectF> rects;
    for (const auto& it : p.Items)
        rects.push_back(it.Rect);
    ASSERT_GE(rects.size(), 3u);
    EXPECT_DOUBLE_EQ(rects[0].height(), 18);
    EXPECT_GT(rects[1].height(), 3 * 18);
    EXPECT_DOUBLE_EQ(rects[2].top(), rects[1].bottom());
    expectGolden(report.Prepared(), "report_stretching_memo.xml");
}

TEST_F(ReportTest, GroupsPrintTheirSumsAndTheSummaryTheTotal)
{
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    TReportBand& gh = page.AddBand(TReportBandType::GroupHeader, QStringLiteral("GroupHeader1"));
    gh.Condition = QStringLiteral("<Liste.\"Gruppe\">");
    gh.Height = 20;
    memo(gh, QStringLiteral("Memo_Gruppe"), 0, 0, 200, 18, QStringLiteral("Gruppe [Liste.\"Gruppe\"]"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 18;
    memo(data, QStringLiteral("Memo_Name"), 20, 0, 200, 18, QStringLiteral("[Liste.\"Name\"]"));
    TReportBand& gf = page.AddBand(TReportBandType::GroupFooter, QStringLiteral("GroupFooter1"));
    gf.Height = 20;
    TReportObject& sum =
        memo(gf, QStringLiteral("Memo_Summe"), 0, 0, 300, 18,
             QStringLiteral("Summe [Liste.\"Gruppe\"]: [SUM(<Liste.\"Betrag\">)] ([COUNT(MasterData1)])"));
    sum.DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("#,##0.00")};
    TReportBand& summary = page.AddBand(TReportBandType::Summary, QStringLiteral("Summary1"));
    summary.Height = 20;
    memo(summary, QStringLiteral("Memo_Gesamt"), 0, 0, 300, 18,
         QStringLiteral(
             "Gesamt [FormatFloat('#,##0.00', SUM(<Liste.\"Betrag\">, MasterData1))] in [COUNT()] Zeilen, "
             "höchstens [MAX(<Liste.\"Betrag\">)]"));
    list = makeList(10);
    listDS.DataSet = list.get();

    report.PrepareReport();
    ASSERT_EQ(report.Prepared().PageCount(), 1);
    const TPreparedPage& p = report.Prepared().Pages[0];
    // G1: rows 1-4 (1,25 + 2,5 + 3,75 + 5), G2: 5-8, G3: 9-10.
    EXPECT_EQ(
        textsOf(p, QStringLiteral("Memo_Gruppe")),
        (QStringList{QStringLiteral("Gruppe G1"), QStringLiteral("Gruppe G2"), QStringLiteral("Gruppe G3")}));
    EXPECT_EQ(textsOf(p, QStringLiteral("Memo_Summe")),
              (QStringList{QStringLiteral("Summe G1: 12,50 (4,00)"), QStringLiteral("Summe G2: 32,50 (4,00)"),
                           QStringLiteral("Summe G3: 23,75 (2,00)")}));
    EXPECT_EQ(textsOf(p, QStringLiteral("Memo_Gesamt")),
              QStringList{QStringLiteral("Gesamt 68,75 in 10 Zeilen, höchstens 12,5")});
    expectGolden(report.Prepared(), "report_groups_sums.xml");
}

TEST_F(ReportTest, PicturesAndCheckBoxesComeFromFieldsAndExpressions)
{
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        red.save(&b, "PNG");
    }
    TMemTable pics;
    pics.FieldDefs().Add(QStringLiteral("Bild"), ftBlob);
    pics.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
    pics.CreateDataSet();
    pics.AppendRecord({png, true});
    pics.AppendRecord({QVariant(), false});
    TReportDataSet picsDS(nullptr, QStringLiteral("Bilder"), &pics);
    report.AddDataSet(&picsDS);
    report.AddFunction(QStringLiteral("function Stempel(ANr: Integer): TBitmap"), QStringLiteral("Test"));
    report.OnUserFunction = [](const QString& name, const QVariantList& params) -> QVariant {
        EXPECT_EQ(name, QStringLiteral("STEMPEL"));
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(params.value(0).toInt() == 1 ? Qt::green : Qt::blue);
        return img;
    };

    TReportPage& page = smallPage(report);
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Bilder");
    data.Height = 40;
    TReportObject& fromField = data.AddObject(TReportObjectType::Picture, QStringLiteral("Picture_Feld"));
    fromField.Width = fromField.Height = 30;
    fromField.DataSet = QStringLiteral("Bilder");
    fromField.DataField = QStringLiteral("Bild");
    TReportObject& fromExpr = data.AddObject(TReportObjectType::Picture, QStringLiteral("Picture_Ausdruck"));
    fromExpr.Left = 40;
    fromExpr.Width = fromExpr.Height = 30;
    fromExpr.Expression = QStringLiteral("Stempel(<Line#>)");
    TReportObject& boxField = data.AddObject(TReportObjectType::CheckBox, QStringLiteral("CheckBox_Feld"));
    boxField.Left = 80;
    boxField.Width = boxField.Height = 12;
    boxField.DataSet = QStringLiteral("Bilder");
    boxField.DataField = QStringLiteral("Aktiv");
    TReportObject& boxExpr = data.AddObject(TReportObjectType::CheckBox, QStringLiteral("CheckBox_Ausdruck"));
    boxExpr.Left = 100;
    boxExpr.Width = boxExpr.Height = 12;
    boxExpr.Expression = QStringLiteral("<Line#> = 2");
    TReportObject& rect = data.AddObject(TReportObjectType::Rectangle, QStringLiteral("Shape1"));
    rect.Width = 120;
    rect.Height = 36;
    TReportObject& line = data.AddObject(TReportObjectType::Line, QStringLiteral("Line1"));
    line.Top = 38;
    line.Width = 120;

    report.PrepareReport();
    const auto& items = report.Prepared().Pages[0].Items;
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0].Image.size(), QSize(4, 2));
    EXPECT_EQ(items[0].Image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(items[1].Image.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_TRUE(items[2].Checked);
    EXPECT_FALSE(items[3].Checked);
    EXPECT_TRUE(items[6].Image.isNull());
    EXPECT_EQ(items[7].Image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(items[8].Checked);
    EXPECT_TRUE(items[9].Checked);
    expectGolden(report.Prepared(), "report_pictures_checkboxes.xml");
}

TEST_F(ReportTest, NewPagePerRecordAndObjectsChangedByNameBeforePreparing)
{
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("Masterdata_Belegnummer"));
    data.Height = 20;
    data.StartNewPage = true;
    memo(data, QStringLiteral("Memo_Belegnummer"), 0, 0, 200, 18, QStringLiteral("fest"));
    list = makeList(3);
    listDS.DataSet = list.get();

    TReportBand* band = report.FindBand(QStringLiteral("MASTERDATA_BELEGNUMMER"));
    TReportObject* m = report.FindObject(QStringLiteral("memo_belegnummer"));
    ASSERT_TRUE(band && m);
    band->DataSet = QStringLiteral("liste");
    m->DataSet = QStringLiteral("Liste");
    m->DataField = QStringLiteral("Name");
    m->Top = 160;
    m->Left = 310;
    report.PrepareReport();
    ASSERT_EQ(report.Prepared().PageCount(), 3);
    const TPageItem& it = report.Prepared().Pages[2].Items[0];
    EXPECT_EQ(it.Text, QStringLiteral("Kunde 3"));
    EXPECT_NEAR(it.Rect.left(), 310 + 10 * ReportUnitsPerMm, 1e-9);
    EXPECT_NEAR(it.Rect.top(), 160 + 10 * ReportUnitsPerMm, 1e-9);
}

TEST_F(ReportTest, WalkingKeepsTheControlsStillAndPutsTheCursorBack)
{
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 10;
    memo(data, QStringLiteral("Memo1"), 0, 0, 100, 10, QStringLiteral("[Beobachten(<Line#>)]"));
    report.AddFunction(QStringLiteral("function Beobachten(N: Integer): String"));
    bool disabledThroughout = true;
    report.OnUserFunction = [&](const QString&, const QVariantList&) -> QVariant {
        disabledThroughout &= list->ControlsDisabled();
        return QString();
    };
    list->SetRecNo(17);
    report.PrepareReport();
    EXPECT_TRUE(disabledThroughout);
    EXPECT_FALSE(list->ControlsDisabled());
    EXPECT_EQ(list->RecNo(), 17);

    // Also after an error in the middle of the list.
    report.OnUserFunction = [&](const QString&, const QVariantList& p) -> QVariant {
        if (p.value(0).toInt() == 5)
            throw EDatabaseError(QStringLiteral("Verbindung verloren"));
        return QString();
    };
    EXPECT_THROW(report.PrepareReport(), EReportError);
    EXPECT_FALSE(list->ControlsDisabled());
    EXPECT_EQ(list->RecNo(), 17);
}

TEST_F(ReportTest, FaultsNameTheObjectAndTheExpression)
{
    struct Case
    {
        std::function<void(TReportBand&)> build;
        const char* message;
    };
    const Case cases[] = {
        {[](TReportBand& b) {
             memo(b, QStringLiteral("Memo_A"), 0, 0, 10, 10, QStringLiteral("[Liste.\"Ort\"]"));
         },
         "Fehler im Objekt \"Memo_A\" beim Ausdruck \"[Liste.\"Ort\"]\": Unbekanntes Feld \"Ort\" im "
         "Datensatz \"Liste\""},
        {[](TReportBand& b) {
             memo(b, QStringLiteral("Memo_B"), 0, 0, 10, 10, QStringLiteral("[Fremd.\"Name\"]"));
         },
         "Fehler im Objekt \"Memo_B\" beim Ausdruck \"[Fremd.\"Name\"]\": Unbekannter Datensatz \"Fremd\""},
        {[](TReportBand& b) { memo(b, QStringLiteral("Memo_C"), 0, 0, 10, 10, QStringLiteral("x [1 +] y")); },
         "Fehler im Objekt \"Memo_C\" beim Ausdruck \"x [1 +] y\": Syntaxfehler"},
        {[](TReportBand& b) {
             memo(b, QStringLiteral("Memo_D"), 0, 0, 10, 10,
                  QStringLiteral("[<Liste.\"Betrag\"> / (<Line#> - 3)]"));
         },
         "Fehler im Objekt \"Memo_D\" beim Ausdruck \"[<Liste.\"Betrag\"> / (<Line#> - 3)]\": Division durch "
         "Null"},
        {[](TReportBand& b) {
             TReportObject& o = memo(b, QStringLiteral("Memo_E"), 0, 0, 10, 10, QString());
             o.DataSet = QStringLiteral("Liste");
             o.DataField = QStringLiteral("Fehlt");
         },
         "Fehler im Objekt \"Memo_E\": Unbekanntes Feld \"Fehlt\" im Datensatz \"Liste\""},
        {[](TReportBand& b) { b.DataSet = QStringLiteral("Gibtsnicht"); },
         "Fehler im Objekt \"MasterData1\": Unbekannter Datensatz \"Gibtsnicht\""},
        {[](TReportBand& b) {
             memo(b, QStringLiteral("Memo_F"), 0, 0, 10, 10, QStringLiteral("[SUM(1, Fehlband)]"));
         },
         "Unbekanntes Datenband \"Fehlband\""},
    };
    for (const Case& c : cases) {
        TReport r;
        r.AddDataSet(&listDS);
        TReportBand& band = r.Template()
                                .AddPage(QStringLiteral("P"))
                                .AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
        band.DataSet = QStringLiteral("Liste");
        band.Height = 10;
        c.build(band);
        try {
            r.PrepareReport();
            ADD_FAILURE() << "prepared: " << c.message;
        } catch (const EReportError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

TEST_F(ReportTest, VariablesAndFunctionsAreFoundWithoutCase)
{
    TReportBand& band = report.Template()
                            .AddPage(QStringLiteral("P"))
                            .AddBand(TReportBandType::ReportTitle, QStringLiteral("Title"));
    band.Height = 20;
    memo(band, QStringLiteral("Memo1"), 0, 0, 300, 18,
         QStringLiteral(
             "[<filterbezeichnung>] [ZEITRAUMVON] [getstandort_id()] [Date] [Now] [sqlfString('a\"b')]"));
    report.SetVariable(QStringLiteral("FilterBezeichnung"), QStringLiteral("alle"));
    report.SetVariable(QStringLiteral("ZeitraumVon"), QDate(2024, 1, 1));
    report.AddFunction(QStringLiteral("function GetStandort_ID:Integer"), QStringLiteral("OstraDevelop"));
    report.AddFunction(QStringLiteral("function sqlfString(AValue: String): String"),
                       QStringLiteral("OstraDevelop"));
    QStringList calls;
    report.OnUserFunction = [&](const QString& name, const QVariantList& params) -> QVariant {
        calls << name;
        if (name == QStringLiteral("GETSTANDORT_ID"))
            return 3;
        return QLatin1Char('"') +
               params.value(0).toString().replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    report.PrepareReport();
    EXPECT_EQ(report.Prepared().Pages[0].Items[0].Text,
              QStringLiteral("alle 01.01.2024 3 15.03.2024 15.03.2024 10:30:00 \"a\"\"b\""));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("GETSTANDORT_ID"), QStringLiteral("SQLFSTRING")}));
    ASSERT_EQ(report.Functions().size(), 2);
    EXPECT_EQ(report.Functions()[0].Name, QStringLiteral("GetStandort_ID"));
    EXPECT_TRUE(report.HasFunction(QStringLiteral("SQLFSTRING")));
}

// --- output --------------------------------------------------------------------------------

TEST_F(ReportTest, PdfHoldsOnePagePerPreparedPageAndSavedReportsLoadAgain)
{
    TReportBand& data = smallPage(report).AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 30;
    memo(data, QStringLiteral("Memo1"), 0, 0, 200, 18, QStringLiteral("Zeile [Line#] – Grüße 😀"));
    report.PrepareReport();
    const int pages = report.Prepared().PageCount();
    ASSERT_GT(pages, 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    report.ExportToPdf(pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data_ = f.readAll();
    EXPECT_TRUE(data_.startsWith("%PDF-"));
    EXPECT_EQ(data_.count("/Type /Page\n") + data_.count("/Type /Page\r") + data_.count("/Type /Page "),
              pages)
        << "page objects";

    const QString saved = dir.filePath(QStringLiteral("liste.qvp"));
    report.Prepared().SaveToFile(saved);
    const TPreparedReport loaded = TPreparedReport::LoadFromFile(saved);
    EXPECT_EQ(loaded.ToXml(), report.Prepared().ToXml());
    EXPECT_THROW(TPreparedReport::FromXml(QStringLiteral("<QvReport Version=\"1\"/>")), EReportError);
    EXPECT_THROW(report.ExportToPdf(dir.filePath(QStringLiteral("fehlt/x.pdf"))), EReportError);
}

TEST_F(ReportTest, PreviewNavigatesFindsAndEditsTexts)
{
    TReportBand& data = smallPage(report).AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 30;
    memo(data, QStringLiteral("Memo1"), 0, 0, 200, 18, QStringLiteral("[Liste.\"Name\"]"));
    report.PrepareReport();
    TReportPreview preview(report.Prepared());
    preview.show();
    ASSERT_GT(preview.PageCount(), 2);
    QWidget* view = preview.findChild<QWidget*>(QStringLiteral("PageView"));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_EQ(preview.PageIndex(), 1);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(preview.PageIndex(), preview.PageCount() - 1);
    auto* navigator = preview.findChild<QListWidget*>(QStringLiteral("ListWidget_Navigator"));
    ASSERT_EQ(navigator->count(), preview.PageCount());
    navigator->setCurrentRow(0);
    EXPECT_EQ(preview.PageIndex(), 0);

    const std::vector<int> hits = report.Prepared().FindText(QStringLiteral("kunde 30"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(preview.FindNext(QStringLiteral("kunde 30")));
    EXPECT_EQ(preview.PageIndex(), hits[0]);
    EXPECT_FALSE(preview.FindNext(QStringLiteral("niemand")));

    // A double click on a text offers it for editing.
    preview.SetPageIndex(0);
    preview.SetZoom(2.0);
    const TPageItem& first = report.Prepared().Pages[0].Items[0];
    ScriptedDialogs dialogs;
    dialogs.AnswerInput(QStringLiteral("Kunde Eins"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, (first.Rect.center() * 2.0).toPoint());
    EXPECT_EQ(report.Prepared().Pages[0].Items[0].Text, QStringLiteral("Kunde Eins"));
}

} // namespace
