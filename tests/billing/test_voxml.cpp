// The prescription act of the QR slips: its exact text, its checks, its escaping and the size
// one code can carry.
#include "billing/voxml/vogenerator.h"
#include "platform/exceptions.h"
#include "platform/qrcode.h"
#include "support/golden.h"
#include "support/sepaschema.h"
#include "support/sourcedir.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Builds sample prescription acts, changes one thing at a time and checks the XML text, the QR
// text or the refusal that comes out. Two builders supply the data: one fills the act through the
// Rehasport factory with few blocks, the other fills nearly everything by hand. Results are
// compared with golden files, searched for fragments and validated against the schema; refusals
// are turned into plain strings so that a table can list them. The table tests build a fresh act
// for each case, so a change in one case cannot reach the next, while the size test keeps one act
// and replaces its padding.
TDateTime At(int y, int m, int d, int h = 0, int n = 0)
{
    return FromQDateTime(QDateTime(QDate(y, m, d), QTime(h, n)));
}

// xmllint's complaints about an act against our schema of it; empty when it is valid.
QString SchemaErrors(const QByteArray& xml)
{
    return XmlSchemaErrors(xml, SourceDir() + QStringLiteral("/tests/billing/data/vo_act.xsd"));
}

// A Rehasport act as the QR print fills it, with only the blocks it needs.
std::unique_ptr<TVOGenerator> RehasportAct(const QString& name = QStringLiteral("Erika Mustermann"))
{
    // The edge-case table relies on these values: the first date is expected back as SubscribedAt,
    // the next two are ValidFrom and ValidTo, and the appointments appear as Start
    // 2024-03-05T09:30:00 and 2024-03-12T18:00:00. The table changes also use
    // GetPrescriptionItem(0), so the act must leave the factory with an item.
    auto act = TVOGenerator::CreateRehasportVO(At(2024, 2, 20), At(2024, 3, 1), At(2025, 8, 31),
                                               QStringLiteral("604503"), 50,
                                               {At(2024, 3, 5, 9, 30), At(2024, 3, 12, 18, 0)});
    // Keep the mandatory values filled from here on. Each refusal case spoils this act in one
    // place and expects one exact message; a second gap could bring up a different message first.
    act->Application = QStringLiteral("Rehasport-Verwaltung");
    act->Reference = QStringLiteral("R000000042-001");
    act->HealthInsurance = QStringLiteral("109519005");
    act->Doctor =
        TVOXml::CreateDoctor(QStringLiteral("123456601"), QStringLiteral("987654300"), QString(), nullptr);
    // The 1 and 0 are expected in the XML as Status 1 and RegionalStatus 8. The address is null,
    // which this act accepts but an act of type 29 refuses.
    act->Customer =
        TVOXml::CreateHVOCustomer(name, QStringLiteral("A123456780"), At(1960, 4, 1), 1, 0, nullptr);
    // The region is given as the number 5 and expected in the text as 05.
    act->Praxis = TVOXml::CreatePraxis(
        QStringLiteral("590123456"), 5,
        TVOXml::CreateAddress(QStringLiteral("Hauptstr. 1"), QStringLiteral("Köln"), QStringLiteral("50667")),
        QString(), 0);
    // A fraction is needed here so that the text shows whether the decimal separator is a point.
    act->Price = 8.5;
    return act;
}

// Every block and optional element the act knows, filled.
std::unique_ptr<TVOGenerator> FullAct()
{
    auto act = std::make_unique<TVOGenerator>(21);
    act->Application = QStringLiteral("Rehasport-Verwaltung");
    act->Reference = QStringLiteral("REF-7");
    act->Version = QStringLiteral("2.1");
    act->Options = TVOXml::CreateOptions(0);
    act->Options->AddOption(aoFreed).AddOption(aoFollowUp).AddOption(aoMedicalExam).AddOption(aoSplint);
    act->SubscribedAt = At(2017, 6, 30);
    act->LatestBeginningAt = At(2017, 7, 14);
    act->ValidFrom = At(2017, 7, 1);
    act->ValidTo = At(2017, 12, 31);
    // HealthInsurance stays unset in this act because a public number and a custom insurance
    // exclude each other; with both set, Xml() refuses the act.
    act->CustomHealthInsurance = TVOXml::CreateCustomHealthInsurance(
        QStringLiteral("K-9"), QStringLiteral("Betriebskasse Nord"), 2, 3,
        TVOXml::CreateAddress(QStringLiteral("Kai 2"), QStringLiteral("Kiel"), QStringLiteral("24103")));
    act->DiseaseClassification = QStringLiteral("EX2a");
    act->Diagnosis = QStringLiteral("Gonarthrose");
    act->BodyPart = QStringLiteral("Knie");
    act->Customer = TVOXml::CreateHVOCustomer(
        QStringLiteral("Jürgen Groß"), QStringLiteral("B987654321"), At(1955, 11, 9), 3, 4,
        TVOXml::CreateAddress(QStringLiteral("Weg 3"), QStringLiteral("Bonn"), QStringLiteral("53111")));
    act->Customer->FreedFrom = At(2017, 1, 1);
    act->Customer->FreedUntil = At(2017, 12, 31);
    act->Customer->BillRecipient = TVOXml::CreateBillRecipient(
        QStringLiteral("Betreuer Klein"),
        TVOXml::CreateAddress(QStringLiteral("Gasse 4"), QStringLiteral("Bonn"), QStringLiteral("53113")));
    act->Doctor = TVOXml::CreateDoctor(
        QStringLiteral("123456601"), QStringLiteral("987654300"), QStringLiteral("Dr. Weiß"),
        TVOXml::CreateAddress(QStringLiteral("Platz 5"), QStringLiteral("Bonn"), QStringLiteral("53115")));
    act->Approval = TVOXml::CreateApproval(QStringLiteral("G-1"), 2, At(2017, 7, 3));
    act->AddIcd10(QStringLiteral("M17.1")).AddIcd10(QStringLiteral("M54.5"));
    auto item = TVOXml::CreatePrescriptionItem(
        201, QStringLiteral("X0501"),
        TVOXml::CreatePriceInfo(QStringLiteral("X0501"), 1, QStringLiteral("G2"),
                                QStringLiteral("Krankengymnastik"), 12.5, At(2017, 1, 1)),
        0.3, 3, 2, QStringLiteral("HM"), 6);
    // The therapy has to be added while item still owns the object. The next statement moves it
    // into the act, and item must not be used after that.
    item->AddTherapy(TVOXml::CreateTherapy(At(2017, 7, 4, 8, 5), QStringLiteral("T. Sommer")));
    act->AddPrescriptionItem(std::move(item));
    act->Price = 75;
    act->Praxis = TVOXml::CreatePraxis(
        QStringLiteral("590123456"), 12,
        TVOXml::CreateAddress(QStringLiteral("Hauptstr. 1"), QStringLiteral("Köln"), QStringLiteral("50667")),
        QStringLiteral("P-1"), 7);
    return act;
}

// Runs f and gives back the message of the Exception it throws, or "<no error>" when it returns
// normally. Refusals and accepted input can therefore be expected through the same string
// comparison. An exception of another type is not caught here and fails the test.
QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(VoXml, FullActIsWrittenInItsFixedOrderAndFitsTheSchema)
{
    const auto act = FullAct();
    const QString xml = act->Xml();
    ExpectGolden(xml, QStringLiteral("billing"), "vo_act_full.xml");
    // SchemaErrors returns an empty text for a valid act, and on a failure the comparison prints
    // the complaints themselves.
    EXPECT_EQ(SchemaErrors(xml.toUtf8()), QString());
    // The re-indented form is validated separately, because the added line breaks and blanks must
    // not make the act invalid. It is called directly here; the byte limit is tested through
    // VoQRCodeText further down.
    const QByteArray qr = VoReindent(xml);
    ExpectGolden(QString::fromUtf8(qr), QStringLiteral("billing"), "vo_act_full_qr.xml");
    EXPECT_EQ(SchemaErrors(qr), QString());
}

TEST(VoXml, RehasportActAsThePrintFillsIt)
{
    const auto act = RehasportAct();
    const QString xml = act->Xml();
    ExpectGolden(xml, QStringLiteral("billing"), "vo_act_rehasport.xml");
    EXPECT_EQ(SchemaErrors(xml.toUtf8()), QString());
    // The second argument only names the case in the message for an act that is too long. This one
    // fits, so it can stay empty.
    EXPECT_EQ(SchemaErrors(VoQRCodeText(*act, QString())), QString());

    // The other factory is called with unset validity dates and no appointments. It must still
    // create one item, with no therapies in it, and give the act type 14 where the Rehasport
    // factory gives 13.
    auto ft =
        TVOGenerator::CreateFunktionstrainingVO(At(2024, 2, 20), 0, 0, QStringLiteral("704506"), 12, {});
    EXPECT_EQ(ft->ActType, 14);
    ASSERT_EQ(ft->PrescriptionItemCount(), 1);
    EXPECT_EQ(ft->GetPrescriptionItem(0)->RemedyType, QStringLiteral("FT"));
    EXPECT_EQ(ft->GetPrescriptionItem(0)->TherapyCount(), 0);
    EXPECT_TRUE(ft->Options->Has(aoGroupTherapy));
    // FSet holds one bit per option. Comparing the whole value shows that no other option is set,
    // which Has() for a single option cannot show.
    EXPECT_EQ(ft->Options->FSet, 1u << aoGroupTherapy);
}

TEST(VoXml, EdgeCasesOfTheText)
{
    // One change to a fresh Rehasport act, a fragment that must then occur and one that must not.
    // Fragments that join neighbouring tags, such as "</HealthInsurance><Customer>", prove that
    // nothing was written between them. An empty change checks the sample as it stands.
    struct Case
    {
        const char* what;
        std::function<void(TVOGenerator&)> change;
        QString present;
        QString absent;
    };
    const Case cases[] = {
        {"no act type", [](TVOGenerator& a) { a.ActType = TVOGenerator::ActTypeNone; },
         QStringLiteral("?><Act><Options><Freed>"), QStringLiteral("<ActType>")},
        {"no ICD codes", [](TVOGenerator&) {}, QStringLiteral("<PrescriptionItems>"),
         QStringLiteral("ICD10s")},
        {"item without therapies", [](TVOGenerator& a) { a.GetPrescriptionItem(0)->FTherapies.clear(); },
         QStringLiteral("<NumberOfTherapiesPerWeek>1</NumberOfTherapiesPerWeek></PrescriptionItem>"),
         QStringLiteral("<Therapies>")},
        {"price 0, amount 0", [](TVOGenerator& a) { a.Price = 0; }, QStringLiteral("<Price>0</Price>"),
         QStringLiteral("<Amount>")},
        {"therapy with time", [](TVOGenerator&) {}, QStringLiteral("<Start>2024-03-05T09:30:00</Start>"),
         QString()},
        {"afternoon therapy", [](TVOGenerator&) {}, QStringLiteral("<Start>2024-03-12T18:00:00</Start>"),
         QString()},
        {"birth date", [](TVOGenerator& a) { a.Customer->BirthDate = At(2024, 3, 5); },
         QStringLiteral("<BirthDate>2024-03-05</BirthDate>"), QString()},
        {"regional status 0 is stored as 8", [](TVOGenerator&) {},
         QStringLiteral("<Status>1</Status><RegionalStatus>8</RegionalStatus>"), QString()},
        {"region 5", [](TVOGenerator&) {}, QStringLiteral("<Region>05</Region>"), QString()},
        {"region 12", [](TVOGenerator& a) { a.Praxis->Region = 12; }, QStringLiteral("<Region>12</Region>"),
         QString()},
        {"region 0", [](TVOGenerator& a) { a.Praxis->Region = 0; }, QStringLiteral("<Region>0</Region>"),
         QString()},
        {"fraction with a point", [](TVOGenerator&) {}, QStringLiteral("<Price>8.5</Price>"), QString()},
        {"large price without grouping", [](TVOGenerator& a) { a.Price = 1234567.25; },
         QStringLiteral("<Price>1234567.25</Price>"), QString()},
        {"blank optional text left out", [](TVOGenerator& a) { a.Diagnosis = QStringLiteral(" \t"); },
         QStringLiteral("</HealthInsurance><Customer>"), QStringLiteral("Diagnosis")},
        {"no options block given", [](TVOGenerator& a) { a.Options.reset(); },
         QStringLiteral("<GroupTherapy>false</GroupTherapy>"), QString()},
        {"unset validity dates", [](TVOGenerator& a) { a.ValidFrom = 0, a.ValidTo = NullDate; },
         QStringLiteral("<SubscribedAt>2024-02-20</SubscribedAt><HealthInsurance>"), QStringLiteral("Valid")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto act = RehasportAct();
        c.change(*act);
        const QString xml = act->Xml();
        EXPECT_TRUE(xml.contains(c.present)) << xml.toStdString();
        // An empty absent means there is nothing to rule out. The test must be skipped then,
        // because QString::contains finds an empty string in any text and the expectation would
        // fail.
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(xml.contains(c.absent)) << xml.toStdString();
        }
        EXPECT_EQ(SchemaErrors(xml.toUtf8()), QString());
    }
}

// Unescaped, a name like this made the act unreadable and stopped the print.
TEST(VoXml, MarkupCharactersInValuesAreEscaped)
{
    // The control character at the end cannot stand in XML 1.0, not even as a character reference,
    // so it has to be dropped while &, < and > are escaped. The blank before it stays, which is
    // why the expected names end in a space.
    const QString name = QStringLiteral("Müller & Söhne <GbR> \x01");
    auto act = RehasportAct(name);
    // The sample has no customer address, so one is added to check the escaping in a nested block
    // as well.
    act->Customer->Address =
        TVOXml::CreateAddress(QStringLiteral("A&B-Str. 1"), QStringLiteral("Köln"), QStringLiteral("50667"));
    const QString xml = act->Xml();
    EXPECT_TRUE(xml.contains(QStringLiteral("<FullName>Müller &amp; Söhne &lt;GbR&gt; </FullName>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Street>A&amp;B-Str. 1</Street>")));
    const QByteArray qr = VoQRCodeText(*act, QString());
    EXPECT_EQ(SchemaErrors(qr), QString());
    QXmlStreamReader reader(qr);
    QString read;
    // Reads up to the first FullName. atEnd() also becomes true on a parse error, so unreadable
    // text ends the loop with read still empty and the comparison below fails.
    while (!reader.atEnd() && read.isEmpty()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("FullName"))
            read = reader.readElementText();
    }
    EXPECT_EQ(read, QStringLiteral("Müller & Söhne <GbR> "));
}

TEST(VoXml, ChecksRefuseAnIncompleteActWithTheirMessage)
{
    struct Case
    {
        std::function<void(TVOGenerator&)> change;
        const char* message;
    };
    // Turns the sample into an act of type 11 and fills the classification, since that type is
    // refused without one. Cases call it first and then spoil or override a value; in the reverse
    // order it would undo their change to the type or classification.
    const auto guideline = [](TVOGenerator& a) {
        a.ActType = 11;
        a.DiseaseClassification = QStringLiteral("WS1");
    };
    const Case cases[] = {
        {[](TVOGenerator& a) { a.Application = QStringLiteral("  "); }, "Anwendung nicht angegeben"},
        {[](TVOGenerator& a) { a.Reference.clear(); }, "Referenz nicht angegeben"},
        {[](TVOGenerator& a) { a.Praxis.reset(); }, "Praxisinformationen unvollständig"},
        {[](TVOGenerator& a) { a.Praxis->IK.clear(); }, "Praxisinformationen unvollständig"},
        {[](TVOGenerator& a) { a.Customer.reset(); }, "Kein Patient angegeben"},
        {[](TVOGenerator& a) { a.Customer->FullName = QStringLiteral(" Li "); }, "Patientenname zu kurz"},
        {[&](TVOGenerator& a) { guideline(a), a.Customer->Code = QStringLiteral("12345"); },
         "KV-Nummer des Patienten nicht korrekt oder unvollständig"},
        {[&](TVOGenerator& a) { guideline(a), a.Customer->BirthDate = 0; },
         "Geburtsdatum des Patienten nicht angegeben"},
        {[](TVOGenerator& a) { a.ActType = 29, a.Customer->Address.reset(); },
         "Addresse für Privatpatient nicht angegeben"},
        {[](TVOGenerator& a) {
             a.CustomHealthInsurance =
                 TVOXml::CreateCustomHealthInsurance(QStringLiteral("K"), QString(), 0, 0, nullptr);
         },
         "Entweder öffentliche Krankenkassen-IK oder selbst erstellte angeben. Beides nicht möglich"},
        {[](TVOGenerator& a) { a.HealthInsurance.clear(); },
         "Entweder öffentliche Krankenkassen-IK oder selbst erstellte angeben"},
        {[&](TVOGenerator& a) { guideline(a), a.Doctor.reset(); }, "Kein Arzt zugewiesen"},
        {[&](TVOGenerator& a) { guideline(a), a.Doctor->WorkingPlaceNumber = QStringLiteral("98765430"); },
         "Betriebsstättennummer muss 9-stellig sein"},
        {[&](TVOGenerator& a) { guideline(a), a.Doctor->Code = QStringLiteral(" "); },
         "Keine Arztnummer angegeben"},
        {[&](TVOGenerator& a) {
             guideline(a);
             // The public number is exchanged for a custom insurance instead of only being
             // cleared. Exactly one of the two is then set, which satisfies the either-or rule,
             // and type 11 still refuses the act because it wants the public number.
             a.HealthInsurance.clear();
             a.CustomHealthInsurance =
                 TVOXml::CreateCustomHealthInsurance(QStringLiteral("K"), QString(), 0, 0, nullptr);
         },
         "Keine Krankenkassen-IK angegeben"},
        {[&](TVOGenerator& a) { guideline(a), a.DiseaseClassification.clear(); },
         "Keine Indikation angegeben"},
        {[&](TVOGenerator& a) { guideline(a), a.ActType = 17, a.DiseaseClassification.clear(); },
         "Keine Indikation angegeben"}, // issued after 2017-07-01
        {[&](TVOGenerator& a) {
             guideline(a);
             // The boundary day itself is still exempt: type 17 without a classification passes
             // when subscribed on 2017-07-01, while the case above, with the sample's 2024-02-20,
             // is refused.
             a.ActType = 17, a.SubscribedAt = At(2017, 7, 1), a.DiseaseClassification.clear();
         },
         "<no error>"},
        {[&](TVOGenerator& a) { guideline(a), a.ActType = 13, a.DiseaseClassification.clear(); },
         "<no error>"},
        {[](TVOGenerator& a) { a.GetPrescriptionItem(0)->RemedyPosition = QStringLiteral(" "); },
         "Heilmittelposition fehlt"},
        {[](TVOGenerator& a) { a.GetPrescriptionItem(0)->NumberOfTherapiesPerWeek = 2; },
         "Minimale wöchentliche Sitzungsanzahl größer als maximale wöchentliche Sitzungsanzahl"},
        {[](TVOGenerator& a) { a.AddPrescriptionItem(nullptr); }, "Keine Verordnungsposition angegeben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto act = RehasportAct();
        c.change(*act);
        // The whole message is compared, so the order of the checks matters for an act that breaks
        // more than one rule.
        EXPECT_EQ(MessageOf([&] { (void)act->Xml(); }), QString::fromUtf8(c.message));
    }

    // The Rehasport act already comes with an item, so an act without any is built by hand. The
    // fields below are filled to get past the earlier checks and reach the one for missing items.
    TVOGenerator empty(TVOGenerator::ActTypeNone);
    empty.Application = QStringLiteral("App");
    empty.Reference = QStringLiteral("Ref");
    empty.Praxis = TVOXml::CreatePraxis(QStringLiteral("590123456"), 0, nullptr, QString(), 0);
    empty.Customer = TVOXml::CreateBGorHForBWCustomer(QStringLiteral("Erika"));
    empty.HealthInsurance = QStringLiteral("109519005");
    EXPECT_EQ(MessageOf([&] { (void)empty.Xml(); }), QStringLiteral("Keine Verordnungspositionen angegeben"));
}

// The leading digits do not decide alone: 604505 is refused for Rehasport although 604503 and
// 604514 are accepted. The dates are all 0, and the accepted 604514 shows that unset dates are not
// what causes a refusal.
TEST(VoXml, FactoriesRefuseAPositionOfTheOtherKind)
{
    EXPECT_EQ(MessageOf([] { TVOGenerator::CreateRehasportVO(0, 0, 0, QStringLiteral("704505"), 1, {}); }),
              QStringLiteral("Keine gültige Rehasport-Position: 704505"));
    EXPECT_EQ(MessageOf([] { TVOGenerator::CreateRehasportVO(0, 0, 0, QStringLiteral("604505"), 1, {}); }),
              QStringLiteral("Keine gültige Rehasport-Position: 604505"));
    EXPECT_EQ(
        MessageOf([] { TVOGenerator::CreateFunktionstrainingVO(0, 0, 0, QStringLiteral("604503"), 1, {}); }),
        QStringLiteral("Keine gültige Funktionstraining-Position: 604503"));
    EXPECT_EQ(MessageOf([] { TVOGenerator::CreateRehasportVO(0, 0, 0, QStringLiteral("604514"), 1, {}); }),
              QStringLiteral("<no error>"));
}

// One code at level L holds 2,953 bytes of the re-indented UTF-8 text; a longer act names its case.
TEST(VoXml, QRCodeTextIsReindentedAndLimitedInBytes)
{
    auto act = RehasportAct();
    // A one-byte reference makes base the size of everything else in the text, from which the
    // padding below is calculated.
    act->Reference = QStringLiteral("R");
    const QByteArray base = VoQRCodeText(*act, QString());
    EXPECT_TRUE(
        base.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Act>\n  <ActType>13</ActType>\n  "
                        "<Options>\n    <Freed>false</Freed>\n"));
    // Two blanks are added per level: Therapies lies three levels below Act and so starts after
    // six.
    EXPECT_TRUE(base.contains(
        "\n      <Therapies>\n        <Therapy>\n          <Start>2024-03-05T09:30:00</Start>\n"));

    // Sets the reference anew on each call, so the padding does not add up. The number of pad
    // characters is the missing bytes divided by the bytes of one character, rounded down; a
    // target whose distance from base is not a multiple of that size is missed by the remainder.
    const auto padTo = [&](int bytes, QChar pad) {
        const int padBytes = QString(pad).toUtf8().size();
        act->Reference = QStringLiteral("R") + QString((bytes - base.size()) / padBytes, pad);
    };
    padTo(VoQRCodeMaxBytes, QLatin1Char('x'));
    const QByteArray longest = VoQRCodeText(*act, QStringLiteral("Erika Mustermann, R000000042"));
    EXPECT_EQ(longest.size(), VoQRCodeMaxBytes);
    // The longest text accepted still makes a code: the largest one, 177 modules and the margin.
    EXPECT_EQ(QRCodeImage(longest, 4).width(), 177 + 8);
    // One byte over the limit must refuse the whole act rather than shorten it, and the message
    // gives both sizes.
    padTo(VoQRCodeMaxBytes + 1, QLatin1Char('x'));
    EXPECT_EQ(
        MessageOf([&] { VoQRCodeText(*act, QStringLiteral("Erika Mustermann, R000000042")); }),
        QStringLiteral("Die Verordnungsdaten von Erika Mustermann, R000000042 passen nicht in einen QR-Code "
                       "(2954 Bytes, höchstens 2953 Bytes); es wird nichts gedruckt."));
    // Counted in bytes: fewer than 2,953 characters, but umlauts take two bytes each.
    padTo(VoQRCodeMaxBytes + 1 + (VoQRCodeMaxBytes + 1 - base.size()) % 2, QChar(u'ü'));
    // The target above is raised by one where needed, so that two-byte characters fill it exactly.
    // With a base of 1,801 bytes, 1,153 are missing up to 2,954; the target becomes 2,955 and
    // takes 577 umlauts. QString::size() counts UTF-16 units, one for each umlaut, so the
    // unindented act stays below the limit by that count.
    EXPECT_LT(act->Xml().size(), VoQRCodeMaxBytes);
    // Only the case name is looked for, since the size in the message is 2,954 or 2,955 depending
    // on whether the distance from base is even.
    EXPECT_TRUE(
        MessageOf([&] { VoQRCodeText(*act, QStringLiteral("Fall X")); }).contains(QStringLiteral("Fall X")));
}
