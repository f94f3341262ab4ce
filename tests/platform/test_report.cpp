/*
 * Builds report templates in code or from XML, prepares them against small in-memory tables and
 * checks the pages that come out. A report owns a template of pages, bands and objects; preparing
 * it walks the registered data sets, evaluates the bracketed expressions and leaves pages of
 * finished items, which are compared as texts, rectangles or golden XML, or followed on into PDF
 * files and the preview window. Expressions, display formats and the template format are also
 * tested without data. The fixtures share a fixed clock, a list and a report, and the data set
 * wrapper holds a bare pointer to the list, so a test that swaps the list must set that pointer
 * again before preparing.
 */
#include "platform/clientdataset.h"
#include "platform/qrcode.h"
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
#include <QPageLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// A list of customers with an amount and a group, in group order.
std::unique_ptr<TMemTable> makeList(int rows)
{
    // Row i gets the group (i - 1) / 4 + 1 in whole numbers, so rows 1 to 4 are G1 and row 5
    // starts G2. The amount is i * 1.25, and the day i % 28 + 1 stays between 1 and 28, which is
    // valid in January whatever the number of rows. The group tests work out their sums from these
    // rules.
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

// Position and size are in report units, not millimetres. The band owns the object and holds it
// through a pointer, so the returned reference stays good while further objects are added, and
// callers use it to set what the parameters leave out.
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
    // The paper is given in millimetres while the bands on it are measured in report units. The
    // margins keep their defaults, so the room for bands is smaller than the 100 mm of height.
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    page.PaperWidth = 150;
    page.PaperHeight = 100;
    return page;
}

void expectGolden(const TPreparedReport& prepared, const char* name)
{
    ExpectGolden(prepared.ToXml(), QStringLiteral("platform"), name);
}

// Gives the texts in the order of the page's items and passes over pictures, lines and boxes. An
// empty prefix matches every name, which is how a caller gets the texts of the whole page.
QStringList textsOf(const TPreparedPage& page, const QString& namePrefix)
{
    QStringList texts;
    for (const TPageItem& it : page.Items)
        if (it.Type == TPageItemType::Text && it.Name.startsWith(namePrefix))
            texts << it.Text;
    return texts;
}

// Preparing fails with the engine's message, which holds `message`; returns that message.
QString expectPrepareError(TReport& report, const char* message)
{
    // Only the engine's own exception is caught. Another type leaves the function and is reported
    // by gtest as a failure of the test, so a database error that was not wrapped is noticed too.
    // When nothing is thrown, the failure is recorded and an empty text goes back.
    try {
        report.PrepareReport();
        ADD_FAILURE() << "prepared: " << message;
    } catch (const EReportError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(message))) << e.what();
        return e.Message();
    }
    return QString();
}

// A click of the mouse on an item of a tree, as the user gives it.
void clickItem(QTreeWidget& tree, QTreeWidgetItem* item)
{
    // The item has to be scrolled into view first, because its rectangle is given relative to the
    // visible part of the tree and a click outside that would miss. The click goes to the
    // viewport, the widget that receives the mouse in Qt's item views.
    ASSERT_NE(item, nullptr);
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

class ReportTest : public ::testing::Test
{
protected:
    // A fixed date and time make [Date] and [Now] predictable in the expected texts.
    FakeClock clock{2024, 3, 15, 10, 30};
    // Must stay declared before the data set wrapper, whose initialiser already reads this
    // pointer.
    std::unique_ptr<TMemTable> list = makeList(30);
    TReport report;
    TReportDataSet listDS{nullptr, QStringLiteral("Liste"), list.get()};

    void SetUp() override { report.AddDataSet(&listDS); }
};

// --- expressions ---------------------------------------------------------------------------

class ExprContext : public TReportExprContext
{
public:
    // Knows two names and throws for others, as the evaluator relies on the context to report an
    // unknown variable. "n" is compared without regard to case, so <n> and N both give 7.
    QVariant Variable(const QString& name) override
    {
        if (name.compare(QStringLiteral("n"), Qt::CaseInsensitive) == 0)
            return 7;
        if (name == QStringLiteral("Date"))
            return QDate(2024, 3, 15);
        throw EReportError(QStringLiteral("Unbekannte Variable \"%1\"").arg(name));
    }
    // Receives data set and field already taken apart, whether the expression wrote
    // <Kunden."Name"> or left out the angle brackets.
    QVariant FieldValue(const QString& ds, const QString& field) override
    {
        if (ds == QStringLiteral("Kunden") && field == QStringLiteral("Name"))
            return QStringLiteral("Müller");
        throw EReportError(QStringLiteral("Unbekanntes Feld \"%1\"").arg(field));
    }
    // Functions such as Copy, Trim or IIF are dealt with before the context is asked, since this
    // would throw for them. value(0) gives an invalid variant when there is no argument, which
    // turns into 0 here.
    QVariant CallFunction(const QString& name, const QVariantList& args) override
    {
        if (name == QStringLiteral("Doppelt"))
            return args.value(0).toLongLong() * 2;
        throw EReportError(QStringLiteral("Unbekannte Funktion \"%1\"").arg(name));
    }
    // No expression evaluated with this context uses an aggregate, so a constant is enough to
    // satisfy the interface.
    QVariant AggregateValue(const TReportExpression&, int) override { return 0; }
};

TEST(ReportExpression, EvaluatesTheTemplateLanguage)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // Results are compared as report text, hence the decimal comma in "2,5". The sign binds before
    // the plus, so -<n> + 1 is -6 and not -8. IIF evaluates just the branch it takes: with N being
    // 7 the division by zero is not reached. Copy counts from 1 and cuts an oversized length down
    // to the rest of the text. Length counts UTF-16 units, so one emoji gives 2, and "ß" becomes
    // "SS" in capitals.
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
        {"Copy('Müller', 2, 99999999999999999999.0)", "üller"},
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
    // Some faults show while parsing, such as the missing bracket, and others while evaluating,
    // such as the unknown variable, so both steps stand inside the try block below. A plus sign
    // joins a text and a number, but a multiplication insists on numbers and refuses 'x'.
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
    // The brackets in '[x]' belong to a quoted text and must not end the expression. Searching for
    // the next "]" would cut it off in the middle of IIF.
    const auto parts = ParseReportText(QStringLiteral("Summe [IIF(1 = 1, '[x]', 'y')] EUR"));
    // The size is a fatal check because the lines after it index the parts.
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
    // %d cuts off the fraction, so 42.7 prints 42, and its precision is a minimum number of
    // digits, so 7 becomes 007. The third section of a format is used for zero. A text that reads
    // as a number or date is formatted like one, as "7,5" shows, while "Gruppe G1" passes through
    // unchanged. A null value prints nothing, not even the " EUR" around it.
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
    // The text mixes characters outside the basic plane, XML markup, quotes and both kinds of line
    // end. An XML parser turns a raw CR LF into a single LF, so the carriage return survives only
    // if the writer escapes it.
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
    line.PrintCondition = QStringLiteral("<Line#> > 1");
    TReportObject& qr = band.AddObject(TReportObjectType::QRCode, QStringLiteral("QRCode1"));
    qr.DataSet = QStringLiteral("Liste");
    qr.DataField = QStringLiteral("Name");
    // The link to the child is a name, and the band it means is added further down. It can
    // therefore be set before that band exists, and is resolved by ParentOf or when preparing.
    band.Child = QStringLiteral("Child_Hinweis");
    band.KeepTogether = true;
    band.PrintCondition = QStringLiteral("<Liste.\"Nr\"> <> 3");
    TReportBand& detail = page.AddBand(TReportBandType::DetailData, QStringLiteral("DetailData1"));
    detail.DataSet = QStringLiteral("Posten");
    TReportBand& child = page.AddBand(TReportBandType::Child, QStringLiteral("Child_Hinweis"));
    child.Visible = false;
    child.StartNewPage = true;
    // One variable of each kind: text, whole number, decimal number, date and Boolean. The kind
    // has to be saved with the value, or the date would come back as a text.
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
    // Equal XML alone would also result if a setting were never written, as both sides would then
    // lack it. The single settings are therefore compared again below.
    EXPECT_EQ(again.SaveToXml(), report.SaveToXml());

    // Names are looked up without regard to case, umlauts included: "MEMO_grüße" finds
    // "Memo_Grüße".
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
    EXPECT_EQ(again.FindObject(QStringLiteral("QRCode1"))->Type, TReportObjectType::QRCode);
    EXPECT_EQ(again.FindObject(QStringLiteral("Line1"))->PrintCondition, QStringLiteral("<Line#> > 1"));
    const TReportBand* master = again.FindBand(QStringLiteral("MasterData1"));
    EXPECT_TRUE(master->KeepTogether);
    EXPECT_EQ(again.Template().ParentOf(again.FindBand(QStringLiteral("child_hinweis"))), master);
    EXPECT_EQ(again.FindBand(QStringLiteral("DetailData1"))->Type, TReportBandType::DetailData);
    EXPECT_FALSE(again.FindBand(QStringLiteral("Child_Hinweis"))->Visible);

    // A copy is deep: changing it leaves the template it was taken from alone.
    TReportTemplate copy = again.Template();
    // Pages, bands and objects hang on pointers, so a copy that took over just the pointers would
    // change the loaded template along with it.
    copy.Pages[0]->Bands[0]->Objects[0]->Text = QStringLiteral("geändert");
    EXPECT_EQ(copy.ToXml().contains(QStringLiteral("geändert")), true);
    EXPECT_EQ(again.SaveToXml(), report.SaveToXml());
}

TEST(ReportTemplate, DefaultsAreNotWrittenAndOldTemplatesReadUnchanged)
{
    // Apart from names and format version, the text holds just what differs from the defaults.
    // Getting the identical text back fixes the order of attributes and the indentation as well,
    // so a new setting must not be written while it has its default value.
    const QString old =
        QStringLiteral("<?xml version=\"1.0\"?>\n"
                       "<QvReport Version=\"1\">\n"
                       "  <Page Name=\"Page1\" PaperWidth=\"148\" PaperHeight=\"210\">\n"
                       "    <Band Type=\"MasterData\" Name=\"MasterData1\" Height=\"20\" "
                       "DataSet=\"Liste\">\n"
                       "      <Memo Name=\"Memo1\" Width=\"100\" Height=\"18\">[Line#]</Memo>\n"
                       "    </Band>\n"
                       "  </Page>\n"
                       "</QvReport>\n");
    const TReportTemplate t = TReportTemplate::FromXml(old);
    EXPECT_EQ(t.ToXml(), old);
    const TReportBand& band = *t.Pages[0]->Bands[0];
    EXPECT_TRUE(band.Visible);
    EXPECT_FALSE(band.KeepTogether);
    EXPECT_TRUE(band.Child.isEmpty() && band.PrintCondition.isEmpty());
    // The template stores no paper name. The format is recognised from width and height, here 148
    // by 210.
    EXPECT_EQ(t.Pages[0]->Paper(), TReportPaper::A5);

    TReportPage page;
    const std::pair<TReportPaper, QSizeF> papers[] = {{TReportPaper::Letter, {215.9, 279.4}},
                                                      {TReportPaper::A4, {210, 297}},
                                                      {TReportPaper::A5, {148, 210}}};
    for (const auto& [paper, size] : papers) {
        page.SetPaper(paper);
        EXPECT_EQ(page.Paper(), paper);
        EXPECT_EQ(QSizeF(page.PaperWidth, page.PaperHeight), size);
    }
    page.PaperWidth = 100;
    EXPECT_EQ(page.Paper(), TReportPaper::Custom);
    // Choosing Custom has no measures of its own to set, so the width entered before stays as it
    // is.
    page.SetPaper(TReportPaper::Custom);
    EXPECT_EQ(page.PaperWidth, 100);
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
        {"<QvReport Version=\"1\"><Page Name=\"P\">\n<Band Type=\"MasterData\" Name=\"B\"><Memo Name=\"M\">"
         "<a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></a></Memo></Band></Page></"
         "QvReport>",
         "zu tief geschachtelt (Zeile 2)"},
        {"<QvReport Version=\"1\"><Page Name=\"P\" PaperWidth=\"1e300\"/></QvReport>",
         "ungültiger Wert \"1e300\" für PaperWidth"},
    };
    for (const Case& c : cases) {
        TReport report;
        // This page has to survive the failed load. A loader that filled the template while still
        // reading would leave it half replaced, so the new one may take its place only after it
        // was read completely.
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

// Two texts are the same template when they print the same, however they are laid out, encoded or
// ordered; a text that cannot be read is the same as none, itself included.
TEST(ReportTemplate, TextsAreTheSameTemplateWhenReadTheSame)
{
    const QString shipped = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QvReport Version=\"1\">\n"
        " <Page Name=\"P\" LeftMargin=\"20\">\n"
        "  <Band Type=\"MasterData\" Name=\"B\" Height=\"20\" PrintCondition=\"Liste.&quot;Art&quot; = 2\">\n"
        "   <Memo Name=\"M\" Width=\"100\" Height=\"18\" HAlign=\"Right\">Summe &amp; &quot;Rest&quot; "
        "[Line#]</Memo>\n"
        "  </Band>\n </Page>\n</QvReport>");
    const QString designer = TReportTemplate::FromXml(shipped).ToXml();
    // The cases below would prove little if the writer happened to reproduce the shipped text
    // exactly, so the two are first shown to differ.
    ASSERT_NE(designer, shipped);
    // The long case differs in the order of attributes, in quotes, in 20.0 for 20, in &#38; for
    // the ampersand and in defaults that are written out. None of this changes what prints. The
    // replaced texts change one thing each; if a replacement found nothing to replace, the text
    // would stay the same template and its expected "false" would fail.
    const struct
    {
        QString other;
        bool same;
    } cases[] = {
        {shipped, true},
        {designer, true},
        {QStringLiteral("<QvReport Version='1'><Page LeftMargin='20.0' TopMargin='10' Name='P'><Band "
                        "Name='B' Type='MasterData' Visible='1' PrintCondition='Liste.\"Art\" = 2' "
                        "Height='20'><Memo HAlign='Right' Height='18' Width='100' Name='M'>Summe &#38; "
                        "\"Rest\" [Line#]</Memo></Band></Page></QvReport>\n"),
         true},
        {QString(designer).replace(QStringLiteral("Rest"), QStringLiteral("Rast")), false},
        {QString(designer).replace(QStringLiteral("Width=\"100\""), QStringLiteral("Width=\"101\"")), false},
        {QString(designer).replace(QStringLiteral("Name=\"M\""), QStringLiteral("Name=\"Memo1\"")), false},
        {QString(designer).replace(QStringLiteral("= 2"), QStringLiteral("= 3")), false},
        {QString(), false},
        {QStringLiteral("<QvReport Version=\"1\"><Page Name=\"P\">"), false},
    };
    for (const auto& c : cases) {
        // Both directions are asked, so the answer must not depend on which text comes first.
        EXPECT_EQ(SameReportTemplate(shipped, c.other), c.same) << c.other.toStdString();
        EXPECT_EQ(SameReportTemplate(c.other, shipped), c.same) << c.other.toStdString();
    }
    const QString unreadable = QStringLiteral("<QvReport Version=\"9\"/>");
    EXPECT_FALSE(SameReportTemplate(unreadable, unreadable));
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
    // This memo has no text of its own and takes its value directly from a data set and field, in
    // contrast to the bracketed expressions of the two before it.
    TReportObject& amount = memo(data, QStringLiteral("Memo_Betrag"), 240, 0, 100, 18, QString());
    amount.DataSet = QStringLiteral("Liste");
    amount.DataField = QStringLiteral("Betrag");
    amount.HAlign = Qt::AlignRight;
    amount.DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("%2.2f EUR")};
    TReportBand& footer = page.AddBand(TReportBandType::PageFooter, QStringLiteral("PageFooter1"));
    footer.Height = 20;
    // The total is not known while the first pages are laid out, so the engine has to bring in the
    // final number for them as well. The golden file holds the footers of the three pages.
    memo(footer, QStringLiteral("Memo_Seite"), 0, 0, 300, 18,
         QStringLiteral("Seite [Page#] von [TotalPages#]"));

    report.PrepareReport();
    const TPreparedReport& out = report.Prepared();
    ASSERT_EQ(out.PageCount(), 3);
    EXPECT_EQ(textsOf(out.Pages[2], QStringLiteral("Memo_Seite")),
              QStringList{QStringLiteral("Seite 3 von 3")});
    // The second row has the amount 2 * 1.25 = 2.5, which the display format turns into "2,50
    // EUR".
    EXPECT_EQ(textsOf(out.Pages[0], QStringLiteral("Memo_Betrag")).value(1), QStringLiteral("2,50 EUR"));
    // Counting the names over the pages shows that no record is lost or printed twice at a page
    // break.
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
    // Only record 2 gets the long text, so its neighbours show the normal height before and after
    // it.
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
    // The memo is 18 units high in a band of 20, so an ordinary record leaves 2 units free below
    // its text. A stretched memo uses up that space first and the band grows just as far as the
    // memo's lower edge, where the next record begins.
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
    // The display format is applied to each bracket on its own and not to the finished line. That
    // is why the count prints as "4,00", while the group name is not a number and stays "G1".
    TReportObject& sum =
        memo(gf, QStringLiteral("Memo_Summe"), 0, 0, 300, 18,
             QStringLiteral("Summe [Liste.\"Gruppe\"]: [SUM(<Liste.\"Betrag\">)] ([COUNT(MasterData1)])"));
    sum.DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("#,##0.00")};
    TReportBand& summary = page.AddBand(TReportBandType::Summary, QStringLiteral("Summary1"));
    summary.Height = 20;
    // With a band name SUM adds up the rows of that band. In the summary it covers the whole list:
    // 1.25 * (1 + ... + 10) = 68.75. MAX goes through no format here and prints as "12,5".
    memo(summary, QStringLiteral("Memo_Gesamt"), 0, 0, 300, 18,
         QStringLiteral(
             "Gesamt [FormatFloat('#,##0.00', SUM(<Liste.\"Betrag\">, MasterData1))] in [COUNT()] Zeilen, "
             "höchstens [MAX(<Liste.\"Betrag\">)]"));
    // The assignment destroys the table the wrapper still points to, so the pointer has to be
    // renewed directly after it.
    list = makeList(10);
    listDS.DataSet = list.get();

    report.PrepareReport();
    ASSERT_EQ(report.Prepared().PageCount(), 1);
    const TPreparedPage& p = report.Prepared().Pages[0];
    // G1: rows 1-4 (1,25 + 2,5 + 3,75 + 5), G2: 5-8, G3: 9-10.
    EXPECT_EQ(
        textsOf(p, QStringLiteral("Memo_Gruppe")),
        (QStringList{QStringLiteral("Gruppe G1"), QStringLiteral("Gruppe G2"), QStringLiteral("Gruppe G3")}));
    // The footer is printed when the group has already ended, yet it has to show the group's own
    // name and sum. G2 has rows 5 to 8, which gives 1.25 * 26 = 32.50, and G3 has rows 9 and 10
    // with 1.25 * 19 = 23.75.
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
    // The second record has no picture. The report must then print an item with an empty image and
    // not fail or repeat the one before.
    pics.AppendRecord({QVariant(), false});
    TReportDataSet picsDS(nullptr, QStringLiteral("Bilder"), &pics);
    report.AddDataSet(&picsDS);
    // A function is declared by its Pascal heading, from which the report takes the name. Calls
    // arrive in OnUserFunction with the name in capitals, however the expression spells it.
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
    // Two records with six objects each, in the order in which the objects were added: items 0 to
    // 5 belong to the first record and 6 to 11 to the second. Item 9, for example, is the fourth
    // object of record 2, where <Line#> = 2 holds.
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
    // Three records give three pages and not four, so the break before the first record must not
    // leave an empty page in front.
    data.StartNewPage = true;
    memo(data, QStringLiteral("Memo_Belegnummer"), 0, 0, 200, 18, QStringLiteral("fest"));
    list = makeList(3);
    listDS.DataSet = list.get();

    // The template is changed between building and preparing, through lookups that ignore case.
    // The data set is assigned as "liste" although it is registered as "Liste", so that comparison
    // ignores case too.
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
    // The item's position is the object's own plus the page margin of 10 mm converted to report
    // units. The band starts at the top of its page, so it adds nothing to the height.
    EXPECT_NEAR(it.Rect.left(), 310 + 10 * ReportUnitsPerMm, 1e-9);
    EXPECT_NEAR(it.Rect.top(), 160 + 10 * ReportUnitsPerMm, 1e-9);
}

TEST_F(ReportTest, WalkingKeepsTheControlsStillAndPutsTheCursorBack)
{
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 10;
    // The memo serves as a probe: its expression calls the user function once a record, while the
    // engine is in the middle of walking the list.
    memo(data, QStringLiteral("Memo1"), 0, 0, 100, 10, QStringLiteral("[Beobachten(<Line#>)]"));
    report.AddFunction(QStringLiteral("function Beobachten(N: Integer): String"));
    bool disabledThroughout = true;
    report.OnUserFunction = [&](const QString&, const QVariantList&) -> QVariant {
        // The results are combined with "and", so a single call with the controls enabled makes
        // the whole run fail.
        disabledThroughout &= list->ControlsDisabled();
        return QString();
    };
    // Row 17 of 30 is neither where a walk starts nor where it ends, so the position can be right
    // afterwards only if it was put back on purpose.
    list->SetRecNo(17);
    report.PrepareReport();
    EXPECT_TRUE(disabledThroughout);
    EXPECT_FALSE(list->ControlsDisabled());
    EXPECT_EQ(list->RecNo(), 17);

    // Also after an error in the middle of the list.
    report.OnUserFunction = [&](const QString&, const QVariantList& p) -> QVariant {
        // The walk is broken off at the fifth record by an exception of a foreign type. The engine
        // has to pass it on as its own report error and still enable the controls and restore the
        // cursor.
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
    // The messages run from the object through the whole memo text to the cause. A memo bound to a
    // field has no expression, so that part is left out for Memo_E. Memo_D passes the first two
    // records and fails at the third, where <Line#> - 3 becomes 0, so faults in the middle of a
    // list are covered as well.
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
        // Each case gets a fresh report, so no band or variable of an earlier case can influence
        // the message.
        TReport r;
        r.AddDataSet(&listDS);
        TReportBand& band = r.Template()
                                .AddPage(QStringLiteral("P"))
                                .AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
        band.DataSet = QStringLiteral("Liste");
        band.Height = 10;
        c.build(band);
        expectPrepareError(r, c.message);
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
    // Variables, [Date] and [Now] are answered by the report itself, and only the two declared
    // functions get here, in the order of the text. The second one puts its argument in quotes and
    // doubles those inside, so a"b becomes "a""b".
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
    // The list of functions keeps the spelling of the declaration, although calls are passed on in
    // capitals.
    EXPECT_EQ(report.Functions()[0].Name, QStringLiteral("GetStandort_ID"));
    EXPECT_TRUE(report.HasFunction(QStringLiteral("SQLFSTRING")));
}

// --- bands -----------------------------------------------------------------------------------

// Customers 1 to 3 and their items: two for the first, none for the second, one for the third.
// The items follow the customer list as a program links them, through the list's scroll event.
class BandTest : public ReportTest
{
protected:
    TMemTable posten;
    TReportDataSet postenDS{nullptr, QStringLiteral("Posten"), &posten};

    void SetUp() override
    {
        // Comes first because it registers the list with the report. The list is then exchanged
        // for a shorter one and the wrapper is pointed at it.
        ReportTest::SetUp();
        list = makeList(3);
        listDS.DataSet = list.get();
        posten.FieldDefs().Add(QStringLiteral("KundeNr"), ftInteger);
        posten.FieldDefs().Add(QStringLiteral("Text"), ftString, 20);
        posten.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
        posten.CreateDataSet();
        posten.AppendRecord({1, QStringLiteral("a"), 1.5});
        posten.AppendRecord({1, QStringLiteral("b"), 2.5});
        posten.AppendRecord({3, QStringLiteral("c"), 4.0});
        posten.SetFiltered(true);
        // Moving the customer list narrows the items to those of the current customer. The engine
        // knows nothing of this link, so it has to move the master through its normal scrolling
        // before it reads the details.
        list->AfterScroll = [this](TDataSet& ds) {
            posten.SetFilter(
                QStringLiteral("KundeNr = %1").arg(ds.FieldByName(QStringLiteral("Nr")).AsInteger()));
        };
        // Fires the scroll event once with the handler in place, so the filter fits the first
        // customer before a test begins.
        list->First();
        report.AddDataSet(&postenDS);
    }
};

// Master bands are tied to the list and detail bands to the items, while other types get no data
// set. The cases below can then say just what is special about them.
TReportBand& band(TReportPage& page, TReportBandType type, const QString& name, double height = 20)
{
    TReportBand& b = page.AddBand(type, name);
    b.Height = height;
    if (type == TReportBandType::MasterData)
        b.DataSet = QStringLiteral("Liste");
    if (type == TReportBandType::DetailData)
        b.DataSet = QStringLiteral("Posten");
    return b;
}

TReportObject& text(TReportBand& b, const QString& text)
{
    // The number comes from the objects already on the band, so names stay distinct within it: the
    // first text on band D is Memo_D_1, as an error message further down expects.
    return memo(b, QStringLiteral("Memo_%1_%2").arg(b.Name).arg(b.Objects.size() + 1), 0, 0, 400, 18, text);
}

// Each prepared page as the texts on it, in the order they were laid out.
QStringList pageTexts(const TPreparedReport& prepared)
{
    QStringList pages;
    for (const TPreparedPage& p : prepared.Pages)
        pages << textsOf(p, QString()).join(QStringLiteral(" | "));
    return pages;
}

TEST_F(BandTest, DetailChildAndConditionsLayOutAsTheTemplateSays)
{
    // Puts customers 1 and 2 into group A and customer 3 into group B.
    const QString group = QStringLiteral("IIF(<Liste.\"Nr\"> < 3, 'A', 'B')");
    struct Case
    {
        const char* what;
        std::function<void(TReportPage&)> build;
        QStringList pages;
    };
    const Case cases[] = {
        {"details under their master, Line# counting each list",
         [](TReportPage& p) {
             text(band(p, TReportBandType::MasterData, QStringLiteral("M")),
                  QStringLiteral("[Liste.\"Name\"]"));
             // Line# starts again with every master record: customer 1 has items 1 and 2, and the
             // single item of customer 3 is number 1 again.
             text(band(p, TReportBandType::DetailData, QStringLiteral("D")),
                  QStringLiteral("[Line#]. [Posten.\"Text\"]"));
         },
         {QStringLiteral("Kunde 1 | 1. a | 2. b | Kunde 2 | Kunde 3 | 1. c")}},
        {"a child right after its band, with its own condition and its own child",
         [](TReportPage& p) {
             TReportBand& m = band(p, TReportBandType::MasterData, QStringLiteral("M"));
             text(m, QStringLiteral("[Liste.\"Name\"]"));
             m.Child = QStringLiteral("c1");
             text(band(p, TReportBandType::DetailData, QStringLiteral("D")),
                  QStringLiteral("[Posten.\"Text\"]"));
             TReportBand& c1 = band(p, TReportBandType::Child, QStringLiteral("C1"));
             text(c1, QStringLiteral("Hinweis [Liste.\"Nr\"]"));
             // For customer 2 the condition fails, and then the child's own child stays away too,
             // although it has no condition. Where the children do print, they come before the
             // details of the record.
             c1.PrintCondition = QStringLiteral("<Liste.\"Nr\"> <> 2");
             c1.Child = QStringLiteral("C2");
             text(band(p, TReportBandType::Child, QStringLiteral("C2")), QStringLiteral("Fuß"));
         },
         {QStringLiteral("Kunde 1 | Hinweis 1 | Fuß | a | b | Kunde 2 | Kunde 3 | Hinweis 3 | Fuß | c")}},
        {"print conditions leave out a record with its details, and an object",
         [](TReportPage& p) {
             TReportBand& m = band(p, TReportBandType::MasterData, QStringLiteral("M"));
             // A record left out is not counted. Customer 3 therefore gets Line# 2, and the text
             // for even lines prints with it.
             m.PrintCondition = QStringLiteral("<Liste.\"Nr\"> <> 2");
             text(m, QStringLiteral("[Line#] [Liste.\"Name\"]"));
             text(m, QStringLiteral("gerade")).PrintCondition = QStringLiteral("<Line#> mod 2 = 0");
             text(band(p, TReportBandType::DetailData, QStringLiteral("D")),
                  QStringLiteral("[Posten.\"Text\"]"));
         },
         {QStringLiteral("1 Kunde 1 | a | b | 2 Kunde 3 | gerade | c")}},
        {"a child that starts a new page; a hidden child does not print",
         [](TReportPage& p) {
             TReportBand& m = band(p, TReportBandType::MasterData, QStringLiteral("M"));
             text(m, QStringLiteral("[Liste.\"Name\"]"));
             m.Child = QStringLiteral("C");
             TReportBand& c = band(p, TReportBandType::Child, QStringLiteral("C"));
             // The break belongs to the child alone. The next master record follows it on the same
             // page, which puts customer 2 under the appendix of customer 1.
             c.StartNewPage = true;
             text(c, QStringLiteral("Anhang [Liste.\"Nr\"]"));
             TReportBand& title = band(p, TReportBandType::ReportTitle, QStringLiteral("T"));
             text(title, QStringLiteral("Titel"));
             title.Child = QStringLiteral("Versteckt");
             TReportBand& hidden = band(p, TReportBandType::Child, QStringLiteral("Versteckt"));
             hidden.Visible = false;
             text(hidden, QStringLiteral("nie"));
         },
         {QStringLiteral("Titel | Kunde 1"), QStringLiteral("Anhang 1 | Kunde 2"),
          QStringLiteral("Anhang 2 | Kunde 3"), QStringLiteral("Anhang 3")}},
        {"group footers sum the details of their group; the footer's child prints where it says",
         [&group](TReportPage& p) {
             TReportBand& h = band(p, TReportBandType::GroupHeader, QStringLiteral("GH"));
             h.Condition = group;
             text(h, QStringLiteral("Gruppe [%1]").arg(group));
             text(band(p, TReportBandType::MasterData, QStringLiteral("M")),
                  QStringLiteral("[Liste.\"Name\"]"));
             text(band(p, TReportBandType::DetailData, QStringLiteral("D")),
                  QStringLiteral("[Posten.\"Text\"]"));
             TReportBand& f = band(p, TReportBandType::GroupFooter, QStringLiteral("GF"));
             // SUM and COUNT with a band name take in the details of the whole group, across its
             // master records: 1.5 + 2.5 = 4 for group A and 4 for the one item of group B.
             // COUNT() without a name counts the master records.
             text(f, QStringLiteral(
                         "Summe [SUM(<Posten.\"Betrag\">, D)] aus [COUNT(D)] Posten, [COUNT()] Kunden"));
             f.Child = QStringLiteral("Child_Zusatz");
             TReportBand& c = band(p, TReportBandType::Child, QStringLiteral("Child_Zusatz"));
             c.StartNewPage = true;
             // In group A the count is 2, so the child prints and opens a page, on which group B
             // then goes on. In group B the count is 1, and a child that does not print must not
             // cause a page break either.
             c.PrintCondition = QStringLiteral("COUNT(D) > 1");
             text(c, QStringLiteral("Zusatz"));
         },
         {QStringLiteral("Gruppe A | Kunde 1 | a | b | Kunde 2 | Summe 4 aus 2 Posten, 2 Kunden"),
          QStringLiteral("Zusatz | Gruppe B | Kunde 3 | c | Summe 4 aus 1 Posten, 1 Kunden")}},
        {"a record without keep-together breaks between its details",
         [](TReportPage& p) {
             // Title, master and first detail take 100 + 60 + 100 = 260 units. The second detail
             // would make it 360, more than the small page holds, so it moves on alone and its
             // master stays behind.
             text(band(p, TReportBandType::ReportTitle, QStringLiteral("T"), 100), QStringLiteral("Titel"));
             text(band(p, TReportBandType::MasterData, QStringLiteral("M"), 60),
                  QStringLiteral("[Liste.\"Name\"]"));
             text(band(p, TReportBandType::DetailData, QStringLiteral("D"), 100),
                  QStringLiteral("[Posten.\"Text\"]"));
         },
         {QStringLiteral("Titel | Kunde 1 | a"), QStringLiteral("b | Kunde 2 | Kunde 3"),
          QStringLiteral("c")}},
        {"the report title opens the first page, the page header follows under it",
         [](TReportPage& p) {
             text(band(p, TReportBandType::ReportTitle, QStringLiteral("T"), 100), QStringLiteral("Titel"));
             // The header adds 20 units to the 260 of the case before, and the first item still
             // fits at 280. From the second page on, the header comes first because no title
             // stands above it.
             text(band(p, TReportBandType::PageHeader, QStringLiteral("K")), QStringLiteral("Kopf"));
             text(band(p, TReportBandType::MasterData, QStringLiteral("M"), 60),
                  QStringLiteral("[Liste.\"Name\"]"));
             text(band(p, TReportBandType::DetailData, QStringLiteral("D"), 100),
                  QStringLiteral("[Posten.\"Text\"]"));
         },
         {QStringLiteral("Titel | Kopf | Kunde 1 | a"), QStringLiteral("Kopf | b | Kunde 2 | Kunde 3"),
          QStringLiteral("Kopf | c")}},
        {"a record kept together moves to the next page with its details",
         [](TReportPage& p) {
             text(band(p, TReportBandType::ReportTitle, QStringLiteral("T"), 100), QStringLiteral("Titel"));
             TReportBand& m = band(p, TReportBandType::MasterData, QStringLiteral("M"), 60);
             // The first record with both details needs 60 + 2 * 100 = 260 units, too many below
             // the title, so it moves as a whole. Customer 2 no longer fits behind it and shares
             // the third page with customer 3.
             m.KeepTogether = true;
             // A master prints before its details, so its COUNT(D) shows those printed so far: 0,
             // then 2, and 2 again because customer 2 has none. Trying out whether the record fits
             // must not count its details in advance, or the first number would not be 0.
             text(m, QStringLiteral("[Liste.\"Name\"] ([COUNT(D)])"));
             text(band(p, TReportBandType::DetailData, QStringLiteral("D"), 100),
                  QStringLiteral("[Posten.\"Text\"]"));
         },
         {QStringLiteral("Titel"), QStringLiteral("Kunde 1 (0) | a | b"),
          QStringLiteral("Kunde 2 (2) | Kunde 3 (2) | c")}},
        {"a group kept together starts on a new page as a whole",
         [&group](TReportPage& p) {
             text(band(p, TReportBandType::ReportTitle, QStringLiteral("T"), 100), QStringLiteral("Titel"));
             TReportBand& h = band(p, TReportBandType::GroupHeader, QStringLiteral("GH"));
             h.Condition = group;
             // Group A takes 20 + 2 * 60 + 2 * 60 = 260 units and does not fit under the title.
             // Group B needs 20 + 60 + 60 = 140 and finds no room behind group A.
             h.KeepTogether = true;
             text(h, QStringLiteral("Gruppe [%1]").arg(group));
             text(band(p, TReportBandType::MasterData, QStringLiteral("M"), 60),
                  QStringLiteral("[Liste.\"Name\"]"));
             text(band(p, TReportBandType::DetailData, QStringLiteral("D"), 60),
                  QStringLiteral("[Posten.\"Text\"]"));
         },
         {QStringLiteral("Titel"), QStringLiteral("Gruppe A | Kunde 1 | a | b | Kunde 2"),
          QStringLiteral("Gruppe B | Kunde 3 | c")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TReport r;
        r.AddDataSet(&listDS);
        r.AddDataSet(&postenDS);
        c.build(smallPage(r));
        // Starting on the middle record shows two things: preparing begins at the first record
        // regardless of the cursor, and it returns the cursor to where it stood.
        list->SetRecNo(2);
        r.PrepareReport();
        EXPECT_EQ(pageTexts(r.Prepared()), c.pages);
        EXPECT_EQ(list->RecNo(), 2);
    }
}

// A form of one case with its visits, as the participation confirmation prints it: the case as
// master, the visits as details, a closing footer with a child that comes only with extra texts.
TEST_F(BandTest, ACaseWithItsVisitsAndAClosingChildGivesItsPageModel)
{
    list = makeList(1);
    listDS.DataSet = list.get();
    list->AfterScroll = nullptr;
    // The filter has to go before the rows are deleted. With it on, the loop would see just the
    // items of one customer as the table's content and leave the others in place.
    posten.SetFiltered(false);
    while (!posten.IsEmpty())
        posten.Delete();
    for (int i = 0; i < 30; ++i)
        posten.AppendRecord({1, QStringLiteral("Besuch %1").arg(i + 1), 1.0});
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    page.SetPaper(TReportPaper::A5);
    TReportBand& header = band(page, TReportBandType::PageHeader, QStringLiteral("PageHeader1"), 30);
    memo(header, QStringLiteral("Memo_Titel"), 0, 0, 400, 24, QStringLiteral("Teilnahmebestätigung"))
        .Font.Bold = true;
    TReportBand& master =
        band(page, TReportBandType::MasterData, QStringLiteral("Masterdata_Teilnahmen"), 40);
    memo(master, QStringLiteral("Memo_Versicherter"), 0, 0, 300, 18, QStringLiteral("[Liste.\"Name\"]"));
    TReportBand& visits =
        band(page, TReportBandType::DetailData, QStringLiteral("DetailData_Teilnahmen"), 24);
    // Applies to a detail band here: a visit with its code must not be torn apart, while the list
    // of visits may run over to the next page.
    visits.KeepTogether = true;
    memo(visits, QStringLiteral("Memo_Datum"), 0, 0, 200, 18, QStringLiteral("[Line#]. [Posten.\"Text\"]"));
    TReportObject& sig = visits.AddObject(TReportObjectType::QRCode, QStringLiteral("QR_Besuch"));
    sig.Left = 220;
    sig.Width = sig.Height = 22;
    sig.Expression = QStringLiteral("<Posten.\"Text\">");
    // The page has no group header. The footer then closes the whole list and prints once after
    // the last visit, with the count of all 30.
    TReportBand& footer =
        band(page, TReportBandType::GroupFooter, QStringLiteral("GroupFooter_Unterschriften"), 40);
    memo(footer, QStringLiteral("Memo_ATN"), 0, 0, 300, 18,
         QStringLiteral("[COUNT(DetailData_Teilnahmen)] Besuche"));
    footer.Child = QStringLiteral("Child_Zusatzinfo");
    TReportBand& extra = band(page, TReportBandType::Child, QStringLiteral("Child_Zusatzinfo"), 40);
    extra.StartNewPage = true;
    memo(extra, QStringLiteral("Memo_Zusatzinfo"), 0, 0, 400, 18, QStringLiteral("Zusatzinformationen"));
    TReportBand& pageFooter = band(page, TReportBandType::PageFooter, QStringLiteral("PageFooter1"), 20);
    memo(pageFooter, QStringLiteral("Memo_Seite"), 0, 0, 300, 18,
         QStringLiteral("Seite [Page#] von [TotalPages#]"));

    report.PrepareReport();
    const TPreparedReport& out = report.Prepared();
    ASSERT_EQ(out.PageCount(), 3);
    EXPECT_EQ(textsOf(out.Pages[2], QString()),
              (QStringList{QStringLiteral("Teilnahmebestätigung"), QStringLiteral("Zusatzinformationen"),
                           QStringLiteral("Seite 3 von 3")}));
    // Each visit's code is the QR picture of its text.
    const TPageItem* code = nullptr;
    // Takes the first code on the first page, which belongs to visit 1 and must therefore hold the
    // text "Besuch 1".
    for (const TPageItem& it : out.Pages[0].Items)
        if (it.Name == QStringLiteral("QR_Besuch") && !code)
            code = &it;
    ASSERT_NE(code, nullptr);
    const QImage expected = QRCodeImage("Besuch 1");
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(code->Image.size(), expected.size());
    // QImage treats pictures of different pixel formats as different, so both are brought to the
    // same one before they are compared.
    EXPECT_EQ(code->Image.convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
    expectGolden(out, "report_case_with_visits.xml");

    // Without extra texts the child stays away, and with it its page.
    extra.Visible = false;
    // Preparing again replaces the pages, so the item found above must not be used after this
    // point. The golden comparison stands before it for the same reason.
    report.PrepareReport();
    EXPECT_EQ(report.Prepared().PageCount(), 2);
}

TEST_F(BandTest, AnEarlierBandMayMakeTheDataSetOfALaterOneOnEveryRun)
{
    TMemTable late;
    late.FieldDefs().Add(QStringLiteral("Wert"), ftString, 10);
    late.CreateDataSet();
    late.AppendRecord({QStringLiteral("x")});
    late.AppendRecord({QStringLiteral("y")});
    TReportDataSet lateDS(nullptr, QStringLiteral("Spaet"), &late);
    report.AddFunction(QStringLiteral("function Hole(Name: String): Boolean"));
    // The data set is registered while the title band is being evaluated. The engine must
    // therefore look up the data set of the master band when it gets there; checking all bands at
    // the start would fail with an unknown data set.
    report.OnUserFunction = [&](const QString&, const QVariantList&) -> QVariant {
        report.AddDataSet(&lateDS);
        return true;
    };
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    text(band(page, TReportBandType::ReportTitle, QStringLiteral("T")), QStringLiteral("[Hole('Spaet')]"));
    TReportBand& m = band(page, TReportBandType::MasterData, QStringLiteral("M"));
    m.DataSet = QStringLiteral("Spaet");
    memo(m, QStringLiteral("Memo_Wert"), 0, 0, 100, 18, QString()).DataSet = QStringLiteral("Spaet");
    m.Objects.back()->DataField = QStringLiteral("Wert");
    // The wrapper is taken out before each run, so the second run cannot live on what the first
    // one registered. In the first run there is nothing to remove yet, which has to be harmless.
    for (int run = 0; run < 2; ++run) {
        report.RemoveDataSet(&lateDS);
        report.PrepareReport();
        EXPECT_EQ(pageTexts(report.Prepared()), QStringList{QStringLiteral("True | x | y")});
    }
}

TEST_F(BandTest, BrokenBandStructuresNameTheBand)
{
    struct Case
    {
        std::function<void(TReportPage&)> build;
        const char* message;
    };
    // Each change is made to a sound page with the master M at index 0 and its detail D at index
    // 1. Swapping the two leaves the detail without a master in front of it.
    const Case cases[] = {
        {[](TReportPage& p) { p.Bands[0]->Child = QStringLiteral("Fehlt"); },
         "Fehler im Objekt \"M\": Unbekanntes Kindband \"Fehlt\""},
        {[](TReportPage& p) { p.Bands[0]->Child = QStringLiteral("D"); }, "Das Band \"D\" ist kein Kindband"},
        {[](TReportPage& p) {
             band(p, TReportBandType::Child, QStringLiteral("C"));
             // Two bands claim the same child. The message is reported for the child and names the
             // band that claimed it first.
             p.Bands[0]->Child = p.Bands[1]->Child = QStringLiteral("C");
         },
         "Fehler im Objekt \"C\": Das Kindband gehört schon zum Band \"M\""},
        {[](TReportPage& p) { std::swap(p.Bands[0], p.Bands[1]); },
         "Fehler im Objekt \"D\": Vor dem Detailband fehlt sein Masterband"},
        {[](TReportPage& p) { p.Bands[0]->PrintCondition = QStringLiteral("1 +"); },
         "Fehler im Objekt \"M\" beim Ausdruck \"1 +\": Syntaxfehler"},
        {[](TReportPage& p) {
             // The condition is correct as text and fails only when it is evaluated for a detail,
             // so this checks the report of a fault at run time and not one found by parsing.
             text(*p.Bands[1], QStringLiteral("x")).PrintCondition = QStringLiteral("1 / <Line#> / 0");
         },
         "Fehler im Objekt \"Memo_D_1\" beim Ausdruck \"1 / <Line#> / 0\": Division durch Null"},
        {[](TReportPage& p) { p.Bands[1]->DataSet = QStringLiteral("Fehlt"); },
         "Fehler im Objekt \"D\": Unbekannter Datensatz \"Fehlt\""},
    };
    for (const Case& c : cases) {
        TReport r;
        r.AddDataSet(&listDS);
        r.AddDataSet(&postenDS);
        TReportPage& p = smallPage(r);
        band(p, TReportBandType::MasterData, QStringLiteral("M"));
        band(p, TReportBandType::DetailData, QStringLiteral("D"));
        c.build(p);
        expectPrepareError(r, c.message);
    }
}

// Formats and expressions beyond any real template end in the engine's message, not in a crash
// or a text of a gigabyte.
TEST_F(ReportTest, HostileTemplatesEndInTheEnginesMessage)
{
    const QString brackets =
        QString(800, QLatin1Char('(')) + QLatin1Char('1') + QString(800, QLatin1Char(')'));
    // The sum has no brackets, yet a chain of operators nests its operands to one side. The depth
    // limit must therefore count the chain too, or evaluating and freeing it would go as deep as
    // it is long.
    QString sum = QStringLiteral("1");
    for (int i = 0; i < 999; ++i)
        sum += QStringLiteral(" + 1");
    QString calls = QStringLiteral("'x'");
    for (int i = 0; i < 500; ++i)
        calls = QStringLiteral("Trim(") + calls + QLatin1Char(')');
    struct Case
    {
        QString text;
        const char* format;
        const char* message;
    };
    // The first width is too large for an integer, while 999999999 fits into one and is stopped by
    // the limit of 255. The nesting cases each reach the depth by another way: brackets, a chain
    // of sums, signs, "not" and function calls. The variable Riesig is a valid decimal number that
    // does not fit into a whole one.
    const Case cases[] = {
        {QStringLiteral("[1]"), "%99999999999d", "Ungültiges Format \"%99999999999d\""},
        {QStringLiteral("[1]"), "%999999999s", "Breite und Genauigkeit höchstens 255"},
        {QStringLiteral("[1]"), "%.99999999999f", "Ungültiges Format"},
        {QStringLiteral("[Format('%99999999999d', 1)]"), "", "Ungültiges Format"},
        {QLatin1Char('[') + brackets + QLatin1Char(']'), "", "zu tief geschachtelt"},
        {QLatin1Char('[') + sum + QLatin1Char(']'), "", "zu tief geschachtelt"},
        {QLatin1Char('[') + QString(1000, QLatin1Char('-')) + QStringLiteral("1]"), "",
         "zu tief geschachtelt"},
        {QLatin1Char('[') + QStringLiteral("not ").repeated(1000) + QStringLiteral("1]"), "",
         "zu tief geschachtelt"},
        {QLatin1Char('[') + calls + QLatin1Char(']'), "", "zu tief geschachtelt"},
        {QStringLiteral("[<Riesig>]"), "%d", "ist zu groß"},
        {QStringLiteral("[IntToStr(<Riesig>)]"), "", "ist zu groß"},
        {QStringLiteral("[Round(<Riesig>)]"), "", "ist zu groß"},
        {QStringLiteral("[<Riesig> div 1]"), "", "ist zu groß"},
    };
    for (const Case& c : cases) {
        TReport r;
        r.SetVariable(QStringLiteral("Riesig"), 1e300);
        TReportBand& b = r.Template()
                             .AddPage(QStringLiteral("P"))
                             .AddBand(TReportBandType::ReportTitle, QStringLiteral("T"));
        TReportObject& m = memo(b, QStringLiteral("Memo_X"), 0, 0, 100, 18, c.text);
        if (*c.format)
            m.DisplayFormat = {TDisplayFormat::fkNumeric, QString::fromLatin1(c.format)};
        // The start of the message matters as well, since the user has to learn which object of
        // the template is at fault.
        EXPECT_TRUE(
            expectPrepareError(r, c.message).startsWith(QStringLiteral("Fehler im Objekt \"Memo_X\"")));
    }
    // Just inside the limits a template still prints.
    EXPECT_EQ(ReportFormatPrintf(QStringLiteral("%255d"), 1).size(), 255);
    // 98 pairs of brackets still evaluate to 1, so the limit on depth leaves ample room for
    // ordinary expressions.
    QString deep = QStringLiteral("1");
    for (int i = 0; i < 98; ++i)
        deep = QLatin1Char('(') + deep + QLatin1Char(')');
    ExprContext ctx;
    EXPECT_EQ(TReportExpression::Parse(deep)->Evaluate(ctx), QVariant(qlonglong(1)));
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
    // The character after "/Page" is part of each pattern, because a PDF also contains "/Type
    // /Pages" for its page tree, which must not be counted as a page.
    EXPECT_EQ(data_.count("/Type /Page\n") + data_.count("/Type /Page\r") + data_.count("/Type /Page "),
              pages)
        << "page objects";

    const QString saved = dir.filePath(QStringLiteral("liste.qvp"));
    report.Prepared().SaveToFile(saved);
    const TPreparedReport loaded = TPreparedReport::LoadFromFile(saved);
    EXPECT_EQ(loaded.ToXml(), report.Prepared().ToXml());
    // A template is well-formed XML too, but not a prepared report, and has to be refused instead
    // of read as one without pages.
    EXPECT_THROW(TPreparedReport::FromXml(QStringLiteral("<QvReport Version=\"1\"/>")), EReportError);
    // The folder does not exist, so the file cannot be written. The caller has to learn this
    // through an exception.
    EXPECT_THROW(report.ExportToPdf(dir.filePath(QStringLiteral("fehlt/x.pdf"))), EReportError);
}

TEST_F(ReportTest, PreviewNavigatesFindsAndEditsTexts)
{
    TReportBand& data = smallPage(report).AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 30;
    memo(data, QStringLiteral("Memo1"), 0, 0, 200, 18, QStringLiteral("[Liste.\"Name\"]"));
    report.PrepareReport();
    // The preview works on the report's own prepared pages and not on a copy: the text edited at
    // the end of this test is read back from the report. The report must not be prepared again
    // while the preview is using them.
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
    auto* outline = preview.findChild<QTreeWidget*>(QStringLiteral("TreeWidget_Outline"));
    ASSERT_EQ(outline->topLevelItemCount(), preview.PageCount());
    clickItem(*outline, outline->topLevelItem(0));
    EXPECT_EQ(preview.PageIndex(), 0);

    // The search ignores case and gives the pages with a match. Just the last of the 30 customers
    // is called "Kunde 30", so there is one hit, and the preview must turn to that page.
    const std::vector<int> hits = report.Prepared().FindText(QStringLiteral("kunde 30"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(preview.FindNext(QStringLiteral("kunde 30")));
    EXPECT_EQ(preview.PageIndex(), hits[0]);
    EXPECT_FALSE(preview.FindNext(QStringLiteral("niemand")));

    // A double click on a text offers it for editing.
    preview.SetPageIndex(0);
    // The item's rectangle is in report units and the view shows it multiplied by the zoom, so the
    // click below has to scale the centre by the same 2.0.
    preview.SetZoom(2.0);
    const TPageItem& first = report.Prepared().Pages[0].Items[0];
    ScriptedDialogs dialogs;
    // The answer is set up before the double click, as the input dialog opens and waits inside the
    // handling of that click.
    dialogs.AnswerInput(QStringLiteral("Kunde Eins"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, (first.Rect.center() * 2.0).toPoint());
    EXPECT_EQ(report.Prepared().Pages[0].Items[0].Text, QStringLiteral("Kunde Eins"));
}

TEST_F(ReportTest, PreviewOutlineListsPagesWithTheGroupsStartingOnThemAndGoesThere)
{
    TReportPage& page = smallPage(report);
    TReportBand& outer = page.AddBand(TReportBandType::GroupHeader, QStringLiteral("GroupHeader_Haelfte"));
    // The border between 16 and 17 is also the border between G4 and G5, so the inner group
    // changes together with the outer one.
    outer.Condition = QStringLiteral("<Liste.\"Nr\"> > 16");
    outer.Height = 20;
    memo(outer, QStringLiteral("Memo_Haelfte"), 0, 0, 300, 18,
         QStringLiteral("[IIF(<Liste.\"Nr\"> > 16, 'Zweite', 'Erste')] Hälfte"));
    TReportBand& inner = page.AddBand(TReportBandType::GroupHeader, QStringLiteral("GroupHeader_Gruppe"));
    inner.Condition = QStringLiteral("<Liste.\"Gruppe\">");
    inner.Height = 20;
    memo(inner, QStringLiteral("Memo_Gruppe"), 0, 0, 300, 18, QStringLiteral("Gruppe [Liste.\"Gruppe\"]"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 18;
    memo(data, QStringLiteral("Memo_Name"), 0, 0, 300, 18, QStringLiteral("[Liste.\"Name\"]"));
    report.PrepareReport();
    ASSERT_EQ(report.Prepared().PageCount(), 3);

    TReportPreview preview(report.Prepared());
    preview.show();
    auto* tree = preview.findChild<QTreeWidget*>(QStringLiteral("TreeWidget_Outline"));
    ASSERT_NE(tree, nullptr);
    auto children = [](const QTreeWidgetItem* item) {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    };
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const QTreeWidgetItem* first = tree->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("Seite 1"));
    EXPECT_EQ(children(first), QStringList{QStringLiteral("Erste Hälfte")});
    // One outer header of 20 units and three groups of 20 + 4 * 18 = 92 make 296 units, which is
    // what the first page takes. G4 begins on the second page.
    EXPECT_EQ(
        children(first->child(0)),
        (QStringList{QStringLiteral("Gruppe G1"), QStringLiteral("Gruppe G2"), QStringLiteral("Gruppe G3")}));
    // A group whose outer group began on an earlier page hangs under its page.
    const QTreeWidgetItem* second = tree->topLevelItem(1);
    ASSERT_GE(second->childCount(), 2);
    EXPECT_EQ(second->child(0)->text(0), QStringLiteral("Gruppe G4"));

    // A click on a group shows its page, scrolled to where the group starts.
    preview.SetZoom(4.0);
    // The enlarged page is taller than the window, which gives the view something to scroll.
    QTreeWidgetItem* target = nullptr;
    for (int i = 0; i < second->childCount(); ++i)
        if (second->child(i)->text(0) == QStringLiteral("Zweite Hälfte"))
            target = second->child(i);
    ASSERT_NE(target, nullptr);
    double top = 0;
    for (const TPageOutline& o : report.Prepared().Pages[1].Outline)
        if (o.Text == QStringLiteral("Zweite Hälfte"))
            top = o.Top;
    // If the group began near the top edge, a preview that did not scroll could hardly be told
    // from one that did.
    ASSERT_GT(top, 50);
    clickItem(*tree, target);
    EXPECT_EQ(preview.PageIndex(), 1);
    // The scroll position is in pixels of the view: the group's height on the page times the zoom,
    // with the fraction cut off.
    EXPECT_EQ(preview.ScrollTop(), int(top * 4.0));
    clickItem(*tree, tree->topLevelItem(2));
    EXPECT_EQ(preview.PageIndex(), 2);
    // An entry for a page leads to its top, so the position left by the group clicked before must
    // not remain.
    EXPECT_EQ(preview.ScrollTop(), 0);

    // The outline is part of a saved prepared report.
    EXPECT_EQ(TPreparedReport::FromXml(report.Prepared().ToXml()).Pages[1].Outline.size(),
              report.Prepared().Pages[1].Outline.size());
}

// A group whose header prints nothing (a page break per group, say) is named by the value that
// makes the group, never by the band's name.
TEST_F(ReportTest, AGroupWhoseHeaderPrintsNoTextIsNamedByItsValue)
{
    TReportPage& page = smallPage(report);
    TReportBand& header = page.AddBand(TReportBandType::GroupHeader, QStringLiteral("GroupHeader_Gruppe"));
    // The band gets no objects, so there is no printed text to take the name from. The value of
    // the condition, for example "Gruppe G1", has to serve instead.
    header.Condition = QStringLiteral("'Gruppe ' + <Liste.\"Gruppe\">");
    header.StartNewPage = true;
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 18;
    memo(data, QStringLiteral("Memo_Name"), 0, 0, 300, 18, QStringLiteral("[Liste.\"Name\"]"));
    list = makeList(8);
    listDS.DataSet = list.get();
    report.PrepareReport();
    QStringList names;
    for (const TPreparedPage& p : report.Prepared().Pages)
        for (const TPageOutline& o : p.Outline)
            names << o.Text;
    // Eight rows make two groups, and each must appear once although the outline is gathered page
    // by page.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Gruppe G1"), QStringLiteral("Gruppe G2")}));
}

// The paper sizes in a PDF, portrait width and height in points, one entry per page.
QList<QSizeF> pdfPageSizes(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 turns each byte into exactly one character, so the compressed parts of the file
    // cannot upset the conversion and the expression can search the whole text.
    const QString pdf = QString::fromLatin1(f.readAll());
    QList<QSizeF> sizes;
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([\\d.]+) ([\\d.]+)\\s*\\]"));
    for (auto it = box.globalMatch(pdf); it.hasNext();) {
        const auto m = it.next();
        // Rounding to whole points absorbs small differences in how the sizes are written: A4 is
        // about 595.28 by 841.89 points and becomes 595 by 842.
        sizes << QSizeF(std::round(m.captured(1).toDouble()), std::round(m.captured(2).toDouble()));
    }
    return sizes;
}

TEST_F(ReportTest, PageSetupChosenInThePreviewAppliesToPrintAndPdf)
{
    TReportBand& data = report.Template()
                            .AddPage(QStringLiteral("Page1"))
                            .AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = QStringLiteral("Liste");
    data.Height = 60;
    memo(data, QStringLiteral("Memo1"), 0, 0, 200, 18, QStringLiteral("[Liste.\"Name\"]"));
    report.PrepareReport();
    ASSERT_GT(report.Prepared().PageCount(), 1);
    const QPageLayout landscape(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20),
                                QPageLayout::Millimeter);

    QTemporaryDir dir;
    TReportPreview preview(report.Prepared());
    // Before a page setup every page keeps its own paper.
    preview.ExportPdf(dir.filePath(QStringLiteral("eigen.pdf")));
    EXPECT_EQ(pdfPageSizes(dir.filePath(QStringLiteral("eigen.pdf"))).value(0), QSizeF(595, 842));

    preview.SetPageLayout(landscape);
    preview.ExportPdf(dir.filePath(QStringLiteral("quer.pdf")));
    // The printer writes to a PDF file instead of a device, so the page sizes of printing can be
    // read back in the same way as those of the export.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("gedruckt.pdf")));
    preview.PrintOn(printer);
    for (const char* file : {"quer.pdf", "gedruckt.pdf"}) {
        const QList<QSizeF> sizes = pdfPageSizes(dir.filePath(QString::fromLatin1(file)));
        // One size per prepared page is expected, which also catches a blank page added or a page
        // left out on either way.
        ASSERT_EQ(sizes.size(), report.Prepared().PageCount()) << file;
        for (const QSizeF& s : sizes)
            EXPECT_EQ(s, QSizeF(842, 595)) << file;
    }

    // The page sits at the margins' corner, shrunk to fit between them but never enlarged.
    struct Case
    {
        QPageLayout layout;
        QSizeF pageMm;
        QRectF target;
    };
    // The smaller of the two ratios decides. Landscape A4 leaves 257 by 170 mm between the
    // margins, so an A4 portrait page shrinks by 170 / 297 and becomes about 120 mm wide. The A5
    // page fits into 190 by 267 mm and keeps its size. On A5 without margins the width is the
    // tighter side, with 148 / 210 against 210 / 297.
    const Case cases[] = {
        {landscape, {210, 297}, {20, 20, 210 * 170.0 / 297, 170}},
        {QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 15, 10, 15),
                     QPageLayout::Millimeter),
         {148, 210},
         {10, 15, 148, 210}},
        {QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter),
         {210, 297},
         {0, 0, 148, 297 * 148.0 / 210}},
    };
    for (const Case& c : cases) {
        TPreparedPage page;
        // A prepared page holds its size in report units, while layout and expected target are in
        // millimetres, so only the page is converted.
        page.Width = c.pageMm.width() * ReportUnitsPerMm;
        page.Height = c.pageMm.height() * ReportUnitsPerMm;
        const QRectF r = PreparedPageTarget(page, c.layout);
        EXPECT_NEAR(r.x(), c.target.x(), 0.01);
        EXPECT_NEAR(r.y(), c.target.y(), 0.01);
        EXPECT_NEAR(r.width(), c.target.width(), 0.01);
        EXPECT_NEAR(r.height(), c.target.height(), 0.01);
    }
}

} // namespace
