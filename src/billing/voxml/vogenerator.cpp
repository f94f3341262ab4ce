/*
 * Builds a prescription act, checks it and turns it into XML text for a QR code. Callers assemble
 * a TVOGenerator from parts made by the TVOXml functions, or start from one of the two group act
 * creators; the parts are owned through unique_ptr. Xml() first runs ValidateAct, which throws at
 * the first broken rule, and then passes one TVoXmlBuilder through the WriteXml methods of the
 * parts, whose calls fix the element order. VoQRCodeText indents the compact result with
 * VoReindent and refuses a text above the byte limit.
 */
#include "billing/voxml/vogenerator.h"

#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// Fixed separators keep the XML independent of the user's regional settings: 12.5 is written with
// a point on a German system too. The settings are built once, on first use.
const TFormatSettings& XmlFormat()
{
    static const TFormatSettings settings = [] {
        TFormatSettings s;
        s.DecimalSeparator = QLatin1Char('.');
        s.ThousandSeparator = QChar();
        s.DateSeparator = QLatin1Char('-');
        s.TimeSeparator = QLatin1Char(':');
        return s;
    }();
    return settings;
}

// Both NaN and 0 stand for a missing date, so the zero day of TDateTime cannot be expressed as a
// real date.
bool IsSet(TDateTime value)
{
    return !std::isnan(value) && value != 0;
}

// Blanks and control characters count as nothing, as the optional elements and checks see it.
QString TrimText(const QString& text)
{
    // Only the ends are shortened, blanks inside stay. A text of nothing but blanks makes both
    // indexes meet and gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Characters XML 1.0 cannot carry at all are dropped; the markup characters are escaped, so a
// name like "Müller & Söhne" keeps the act well-formed.
QString EscapeXml(const QString& text)
{
    // Quotation marks stay as they are because the builder writes values only between tags, not
    // into attributes. Tab and line breaks are legal in XML and pass. The halves of a surrogate
    // pair pass one by one, so characters beyond the 16-bit range survive.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&')
            out += QStringLiteral("&amp;");
        else if (u == u'<')
            out += QStringLiteral("&lt;");
        else if (u == u'>')
            out += QStringLiteral("&gt;");
        else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        else
            out += c;
    }
    return out;
}

// For these acts ValidateAct demands the insurance number, the birth date, a doctor and a public
// insurer.
bool IsGuidelineAct(int actType)
{
    return actType >= 11 && actType <= 19;
}

// These acts need the patient's address instead. Numbers in neither range, such as 26, are spared
// both sets of demands.
bool IsPrivateAct(int actType)
{
    return (actType >= 21 && actType <= 25) || actType == 29;
}

} // namespace

// Writes the compact text; the stack of open blocks lives only as long as one output.
class TVoXmlBuilder
{
public:
    // Only the pointer of the name is stored, so the name must outlive the builder; string
    // literals do.
    void Open(const char* name)
    {
        m_out += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>');
        m_open.push_back(name);
    }
    void Close()
    {
        // Ends the block opened last, so blocks close in reverse order. There must be an open one,
        // as back() on an empty vector is undefined.
        m_out += QStringLiteral("</") + QLatin1String(m_open.back()) + QLatin1Char('>');
        m_open.pop_back();
    }
    // Writes the element even when the value is empty. Only the value is escaped; the name must be
    // valid XML already.
    void Text(const char* name, const QString& value)
    {
        m_out += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + EscapeXml(value) +
                 QStringLiteral("</") + QLatin1String(name) + QLatin1Char('>');
    }
    void OptionalText(const char* name, const QString& value)
    {
        // Trimming serves the test alone; a value that is written keeps its outer blanks.
        if (!TrimText(value).isEmpty())
            Text(name, value);
    }
    void Int(const char* name, long long value) { Text(name, QString::number(value)); }
    void Bool(const char* name, bool value)
    {
        Text(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void Double(const char* name, double value) { Text(name, FloatToStr(value, XmlFormat())); }
    void Date(const char* name, TDateTime value)
    {
        // An unset date leaves the element out, so callers need not test it.
        if (IsSet(value))
            Text(name, FormatDateTime(QStringLiteral("yyyy-mm-dd"), value, XmlFormat()));
    }
    void DateTime(const char* name, TDateTime value)
    {
        // In this format mm is the month and nn the minutes, and the quoted T is taken literally:
        // 2024-03-05T14:30:00.
        if (IsSet(value))
            Text(name, FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss"), value, XmlFormat()));
    }
    // A missing part writes nothing, which lets the WriteXml methods pass on their optional parts
    // without testing them.
    void Item(const TDispatchItem* item)
    {
        if (item)
            item->WriteXml(*this);
    }
    // Bypasses escaping, so it is for finished markup such as the XML declaration.
    void Raw(const QString& text) { m_out += text; }
    const QString& Result() const { return m_out; }

private:
    QString m_out;
    std::vector<const char*> m_open;
};

TDispatchItem::~TDispatchItem() = default;

// Writes this part alone with a builder of its own, without XML declaration and without
// validation.
QString TDispatchItem::GetXmlRepresentation() const
{
    TVoXmlBuilder builder;
    WriteXml(builder);
    return builder.Result();
}

// Each option is one bit at the position of its enum value: value 3 sets 8. The position must stay
// below 16 to fit the set. Returning the object allows chained calls.
TOptions& TOptions::AddOption(TActOption Option)
{
    FSet |= uint16_t(1u << Option);
    return *this;
}

TOptions& TOptions::RemoveOption(TActOption Option)
{
    // The inverted mask leaves the other bits alone; removing an option that is not set changes
    // nothing.
    FSet &= uint16_t(~(1u << Option));
    return *this;
}

bool TOptions::Has(TActOption Option) const
{
    return (FSet & (1u << Option)) != 0;
}

// An option that is not set is written as false and not left out, so a reader sees a value for
// each of these names.
void TOptions::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Options");
    B.Bool("Freed", Has(aoFreed));
    B.Bool("Bvg", Has(aoBvg));
    B.Bool("Accident", Has(aoAccident));
    B.Bool("FollowUp", Has(aoFollowUp));
    B.Bool("Unusual", Has(aoUnusual));
    B.Bool("GroupTherapy", Has(aoGroupTherapy));
    B.Bool("HomeVisit", Has(aoHomeVisit));
    B.Bool("TherapyReport", Has(aoTherapyReport));
    B.Bool("Continuation", Has(aoContinuation));
    B.Bool("PreCheck", Has(aoPreCheck));
    B.Bool("Splint", Has(aoSplint));
    B.Bool("Consulting", Has(aoConsulting));
    B.Bool("MedicalExam", Has(aoMedicalExam));
    B.Close();
}

void TAddress::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Address");
    B.Text("Street", Street);
    B.Text("City", City);
    B.Text("PostalCode", PostalCode);
    B.Close();
}

void TBillRecipient::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("BillRecipient");
    B.OptionalText("FullName", FullName);
    B.Item(Address.get());
    B.Close();
}

void TCustomer::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Customer");
    B.Item(Address.get());
    B.OptionalText("Code", Code);
    B.Text("FullName", FullName);
    B.Date("BirthDate", BirthDate);
    // Zero means not given and is left out, unlike other numbers, which Int would write as 0.
    if (Status != 0)
        B.Int("Status", Status);
    if (RegionalStatus != 0)
        B.Int("RegionalStatus", RegionalStatus);
    B.Date("FreedFrom", FreedFrom);
    B.Date("FreedUntil", FreedUntil);
    B.Item(BillRecipient.get());
    B.Close();
}

// Takes a pointer so that a missing patient is one of the reported cases. Name and number are
// measured without outer blanks: "Li" is too short, "Ito" passes, and a number needs at least six
// characters. HVO and Private each add demands of their own, independently of one another.
void TCustomer::Validate(const TCustomer* Customer, bool HVO, bool Private)
{
    if (!Customer)
        throw Exception(QStringLiteral("Kein Patient angegeben"));
    if (TrimText(Customer->FullName).size() <= 2)
        throw Exception(QStringLiteral("Patientenname zu kurz"));
    if (HVO) {
        if (TrimText(Customer->Code).size() < 6)
            throw Exception(QStringLiteral("KV-Nummer des Patienten nicht korrekt oder unvollständig"));
        if (!IsSet(Customer->BirthDate))
            throw Exception(QStringLiteral("Geburtsdatum des Patienten nicht angegeben"));
    }
    if (Private && !Customer->Address)
        throw Exception(QStringLiteral("Addresse für Privatpatient nicht angegeben"));
}

void TCustomHealthInsurance::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("CustomHealthInsurance");
    B.Text("Id", Id);
    B.OptionalText("Name", Name);
    B.Item(Address.get());
    B.Int("CostcenterType", CostcenterType);
    B.Int("PricingModel", PricingModel);
    B.Close();
}

void TDoctor::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Doctor");
    B.Item(Address.get());
    B.Text("Code", Code);
    B.Text("WorkingPlaceNumber", WorkingPlaceNumber);
    B.OptionalText("FullName", FullName);
    B.Close();
}

// The working place number is measured after trimming, so surrounding blanks do not count towards
// the nine characters. The doctor's name is optional and not checked.
void TDoctor::Validate(const TDoctor* Doctor)
{
    if (!Doctor)
        throw Exception(QStringLiteral("Kein Arzt zugewiesen"));
    if (TrimText(Doctor->WorkingPlaceNumber).size() != 9)
        throw Exception(QStringLiteral("Betriebsstättennummer muss 9-stellig sein"));
    if (TrimText(Doctor->Code).isEmpty())
        throw Exception(QStringLiteral("Keine Arztnummer angegeben"));
}

void TIcd10::WriteXml(TVoXmlBuilder& B) const
{
    // Writes a bare element without a block of its own; the act puts the surrounding ICD10s block
    // around the codes.
    B.OptionalText("ICD10", Icd10);
}

void TIcd10::Validate(const TIcd10*) {}

void TApproval::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Approval");
    B.Text("Id", Id);
    B.Date("Date", Date);
    B.Int("ApprovalType", ApprovalType);
    B.Close();
}

void TPraxis::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Praxis");
    B.OptionalText("Id", Id);
    B.Text("IK", IK);
    B.Int("Profession", Profession);
    // One-digit regions get a leading zero: 5 becomes 05, while 12 stays 12 and 0 stays a single
    // 0.
    B.Text("Region", Region >= 1 && Region <= 9 ? QStringLiteral("0") + QString::number(Region)
                                                : QString::number(Region));
    B.Item(Address.get());
    B.Close();
}

void TPriceInfo::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("PriceInfo");
    B.Text("Code", Code);
    B.OptionalText("Description", Description);
    B.Double("Value", Value);
    B.Date("ValidFrom", ValidFrom);
    B.Int("Tax", Tax);
    B.OptionalText("Group", Group);
    B.Close();
}

void TTherapy::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("Therapy");
    // Without a start time the element is left out, but the Therapy block is still written.
    B.DateTime("Start", Start);
    B.OptionalText("Therapist", Therapist);
    B.Close();
}

// Takes over ownership; the dates are written in the order in which they were added.
TPrescriptionItem& TPrescriptionItem::AddTherapy(std::unique_ptr<TTherapy> Therapy)
{
    FTherapies.push_back(std::move(Therapy));
    return *this;
}

void TPrescriptionItem::WriteXml(TVoXmlBuilder& B) const
{
    B.Open("PrescriptionItem");
    B.Int("PrescriptionItemType", PrescriptionItemType);
    B.Text("RemedyType", RemedyType);
    B.Text("RemedyPosition", RemedyPosition);
    B.Int("NumberOfTherapies", NumberOfTherapies);
    // Zero or less means not given for the weekly number and for the amount below; the element is
    // then missing.
    if (NumberOfTherapiesPerWeek > 0)
        B.Int("NumberOfTherapiesPerWeek", NumberOfTherapiesPerWeek);
    if (Amount > 0)
        B.Double("Amount", Amount);
    // Without dates the whole block is left out, so no empty Therapies element appears.
    if (!FTherapies.empty()) {
        B.Open("Therapies");
        for (const auto& therapy : FTherapies)
            B.Item(therapy.get());
        B.Close();
    }
    B.Item(PriceInfo.get());
    B.Close();
}

// The weekly number acts as the minimum here: 2 with a maximum of 1 throws, equal values pass. The
// maximum serves only this comparison and is not part of the written XML.
void TPrescriptionItem::Validate(const TPrescriptionItem* Item)
{
    if (!Item)
        throw Exception(QStringLiteral("Keine Verordnungsposition angegeben"));
    if (TrimText(Item->RemedyPosition).isEmpty())
        throw Exception(QStringLiteral("Heilmittelposition fehlt"));
    if (Item->NumberOfTherapiesPerWeekMax < Item->NumberOfTherapiesPerWeek)
        throw Exception(QStringLiteral(
            "Minimale wöchentliche Sitzungsanzahl größer als maximale wöchentliche Sitzungsanzahl"));
}

TVOGenerator::TVOGenerator(uint16_t ActType) : ActType(ActType) {}

TVOGenerator::~TVOGenerator() = default;

namespace {

// Common part of the two group act creators: an act with the group therapy option and exactly one
// item. It is not yet ready for output: the caller still has to set Application, Reference,
// Praxis, Customer and the insurer, or ValidateAct will throw.
std::unique_ptr<TVOGenerator> CreateGroupAct(uint16_t actType, const QString& remedyType,
                                             TDateTime subscribedAt, TDateTime validFrom, TDateTime validTo,
                                             const QString& position, int numberOfTherapies,
                                             const QList<TDateTime>& therapies)
{
    auto act = std::make_unique<TVOGenerator>(actType);
    act->SubscribedAt = subscribedAt;
    act->ValidFrom = validFrom;
    act->ValidTo = validTo;
    act->Options = TVOXml::CreateOptions(uint16_t(1u << aoGroupTherapy));
    // The missing price and the amount of 0 keep both elements out of the XML. Minimum and maximum
    // per week are both 1, which satisfies the item's check.
    auto item =
        TVOXml::CreatePrescriptionItem(201, position, nullptr, 0, 1, 1, remedyType, numberOfTherapies);
    // The dates are attached without a therapist. Their number is independent of
    // numberOfTherapies: an item for 50 sessions may carry three dates.
    for (const TDateTime start : therapies)
        item->AddTherapy(TVOXml::CreateTherapy(start, QString()));
    act->AddPrescriptionItem(std::move(item));
    return act;
}

} // namespace

std::unique_ptr<TVOGenerator> TVOGenerator::CreateRehasportVO(TDateTime SubscribedAt, TDateTime ValidFrom,
                                                              TDateTime ValidTo, const QString& Position,
                                                              int NumberOfTherapies,
                                                              const QList<TDateTime>& Therapies)
{
    // The position is checked before anything is built, so an unknown one throws and leaves no
    // half-made act behind.
    static const QStringList positions = {QStringLiteral("604503"), QStringLiteral("604504"),
                                          QStringLiteral("604507"), QStringLiteral("604508"),
                                          QStringLiteral("604509"), QStringLiteral("604510"),
                                          QStringLiteral("604511"), QStringLiteral("604512"),
                                          QStringLiteral("604513"), QStringLiteral("604514")};
    if (!positions.contains(Position))
        throw Exception(QStringLiteral("Keine gültige Rehasport-Position: ") + Position);
    return CreateGroupAct(ActTypeRehasport, QStringLiteral("RS"), SubscribedAt, ValidFrom, ValidTo, Position,
                          NumberOfTherapies, Therapies);
}

std::unique_ptr<TVOGenerator> TVOGenerator::CreateFunktionstrainingVO(TDateTime SubscribedAt,
                                                                      TDateTime ValidFrom, TDateTime ValidTo,
                                                                      const QString& Position,
                                                                      int NumberOfTherapies,
                                                                      const QList<TDateTime>& Therapies)
{
    // Just these two positions are accepted, compared as exact text, so a surrounding blank is
    // enough for an exception.
    if (Position != QLatin1String("704505") && Position != QLatin1String("704506"))
        throw Exception(QStringLiteral("Keine gültige Funktionstraining-Position: ") + Position);
    return CreateGroupAct(ActTypeFunktionstraining, QStringLiteral("FT"), SubscribedAt, ValidFrom, ValidTo,
                          Position, NumberOfTherapies, Therapies);
}

TVOGenerator& TVOGenerator::AddIcd10(const QString& Code)
{
    FICD10s.push_back(TVOXml::CreateIcd10(Code));
    return *this;
}

// Stores the item without looking at it; a null item comes to light in ValidateAct, which throws
// for it.
TVOGenerator& TVOGenerator::AddPrescriptionItem(std::unique_ptr<TPrescriptionItem> Item)
{
    FPrescriptionItems.push_back(std::move(Item));
    return *this;
}

// Stops at the first problem, so the user learns of one at a time. The act itself is not changed.
void TVOGenerator::ValidateAct() const
{
    if (TrimText(Application).isEmpty())
        throw Exception(QStringLiteral("Anwendung nicht angegeben"));
    if (TrimText(Reference).isEmpty())
        throw Exception(QStringLiteral("Referenz nicht angegeben"));
    if (!Praxis || TrimText(Praxis->IK).isEmpty())
        throw Exception(QStringLiteral("Praxisinformationen unvollständig"));
    const bool guideline = IsGuidelineAct(ActType);
    TCustomer::Validate(Customer.get(), guideline, IsPrivateAct(ActType));
    // Exactly one kind of insurer is allowed: both together throw and so does neither. A number of
    // blanks only counts as missing.
    const bool publicInsurer = !TrimText(HealthInsurance).isEmpty();
    if (publicInsurer && CustomHealthInsurance)
        throw Exception(QStringLiteral(
            "Entweder öffentliche Krankenkassen-IK oder selbst erstellte angeben. Beides nicht möglich"));
    if (!publicInsurer && !CustomHealthInsurance)
        throw Exception(
            QStringLiteral("Entweder öffentliche Krankenkassen-IK oder selbst erstellte angeben"));
    if (guideline) {
        TDoctor::Validate(Doctor.get());
        // Reached when only a self-made insurer is given: that is enough for other acts, but not
        // for these.
        if (!publicInsurer)
            throw Exception(QStringLiteral("Keine Krankenkassen-IK angegeben"));
        // Group acts need no indication. Inside this branch the act type lies between 11 and 19,
        // so only 13 and 14 can match.
        const bool groupAct =
            ActType == 13 || ActType == 14 || ActType == 23 || ActType == 24 || ActType == 29;
        // Acts 16 to 18 may lack an indication if they are undated or not later than 1 July 2017.
        // An act of type 17 dated 30 June 2017 passes without one, dated 3 July 2017 it throws;
        // other types need it whatever the date.
        const bool needsIndication =
            (IsSet(SubscribedAt) && SubscribedAt > EncodeDate(2017, 7, 1)) || ActType < 16 || ActType > 18;
        if (!groupAct && needsIndication && TrimText(DiseaseClassification).isEmpty())
            throw Exception(QStringLiteral("Keine Indikation angegeben"));
    }
    if (FPrescriptionItems.empty())
        throw Exception(QStringLiteral("Keine Verordnungspositionen angegeben"));
    for (const auto& item : FPrescriptionItems)
        TPrescriptionItem::Validate(item.get());
}

// The order of the calls below is the order of the elements in the act, so moving a line changes
// the document.
QString TVOGenerator::Xml() const
{
    // Checking first means that no text is produced for an invalid act, and that the lines below
    // can rely on its rules.
    ValidateAct();
    TVoXmlBuilder B;
    // The declaration names UTF-8 although the result is still a QString; the bytes arise in
    // VoReindent, which writes UTF-8.
    B.Raw(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    B.Open("Act");
    if (ActType != ActTypeNone)
        B.Int("ActType", ActType);
    // The block is written in any case; without an Options part a default-constructed set supplies
    // it.
    if (Options)
        B.Item(Options.get());
    else
        TOptions().WriteXml(B);
    B.Date("SubscribedAt", SubscribedAt);
    B.Date("LatestBeginningAt", LatestBeginningAt);
    B.Date("ValidFrom", ValidFrom);
    B.Date("ValidTo", ValidTo);
    // The same test as in ValidateAct, so the insurer written is the one that was checked.
    if (TrimText(HealthInsurance).isEmpty())
        B.Item(CustomHealthInsurance.get());
    else
        B.Text("HealthInsurance", HealthInsurance);
    B.OptionalText("DiseaseClassification", DiseaseClassification);
    B.OptionalText("Diagnosis", Diagnosis);
    B.OptionalText("BodyPart", BodyPart);
    B.Item(Customer.get());
    B.Item(Doctor.get());
    B.Item(Approval.get());
    // An empty list leaves the block out. The items below need no such test, as ValidateAct has
    // made sure there is at least one.
    if (!FICD10s.empty()) {
        B.Open("ICD10s");
        for (const auto& icd : FICD10s)
            B.Item(icd.get());
        B.Close();
    }
    B.Open("PrescriptionItems");
    for (const auto& item : FPrescriptionItems)
        B.Item(item.get());
    B.Close();
    B.Double("Price", Price);
    B.OptionalText("Version", Version);
    B.OptionalText("Application", Application);
    B.Text("Reference", Reference);
    B.Item(Praxis.get());
    B.Close();
    return B.Result();
}

namespace TVOXml {

std::unique_ptr<TAddress> CreateAddress(const QString& Street, const QString& City, const QString& PostalCode)
{
    auto a = std::make_unique<TAddress>();
    a->Street = Street;
    a->City = City;
    a->PostalCode = PostalCode;
    return a;
}

// The address may be null, and the XML then has none. The numbers are not checked here but in
// TDoctor::Validate.
std::unique_ptr<TDoctor> CreateDoctor(const QString& Code, const QString& WorkingPlaceNumber,
                                      const QString& FullName, std::unique_ptr<TAddress> Address)
{
    auto d = std::make_unique<TDoctor>();
    d->Code = Code;
    d->WorkingPlaceNumber = WorkingPlaceNumber;
    d->FullName = FullName;
    d->Address = std::move(Address);
    return d;
}

std::unique_ptr<TCustomer> CreateHVOCustomer(const QString& FullName, const QString& Code,
                                             TDateTime BirthDate, uint8_t Status, uint8_t RegionalStatus,
                                             std::unique_ptr<TAddress> Address)
{
    auto c = std::make_unique<TCustomer>();
    c->FullName = FullName;
    c->Code = Code;
    c->BirthDate = BirthDate;
    c->Status = Status;
    // 0 would be left out of the XML, so it is replaced by 8 and the element is present for these
    // patients.
    c->RegionalStatus = RegionalStatus == 0 ? 8 : RegionalStatus;
    c->Address = std::move(Address);
    return c;
}

// Without number and birth date this patient fails the checks for acts 11 to 19. A null address is
// accepted here but throws in a private act.
std::unique_ptr<TCustomer> CreatePrivatCustomer(const QString& FullName, std::unique_ptr<TAddress> Address)
{
    auto c = std::make_unique<TCustomer>();
    c->FullName = FullName;
    c->Address = std::move(Address);
    return c;
}

// Carries only the name, which is enough for act types outside the guideline and private ranges;
// for those, the missing fields must be filled in first.
std::unique_ptr<TCustomer> CreateBGorHForBWCustomer(const QString& FullName)
{
    auto c = std::make_unique<TCustomer>();
    c->FullName = FullName;
    return c;
}

std::unique_ptr<TBillRecipient> CreateBillRecipient(const QString& FullName,
                                                    std::unique_ptr<TAddress> Address)
{
    auto r = std::make_unique<TBillRecipient>();
    r->FullName = FullName;
    r->Address = std::move(Address);
    return r;
}

// PricingModel comes before CostcenterType, the reverse of the order in the XML. Both have the
// same type, so swapped arguments compile unnoticed.
std::unique_ptr<TCustomHealthInsurance> CreateCustomHealthInsurance(const QString& Id, const QString& Name,
                                                                    uint8_t PricingModel,
                                                                    uint8_t CostcenterType,
                                                                    std::unique_ptr<TAddress> Address)
{
    auto h = std::make_unique<TCustomHealthInsurance>();
    h->Id = Id;
    h->Name = Name;
    h->PricingModel = PricingModel;
    h->CostcenterType = CostcenterType;
    h->Address = std::move(Address);
    return h;
}

std::unique_ptr<TIcd10> CreateIcd10(const QString& Code)
{
    auto i = std::make_unique<TIcd10>();
    i->Icd10 = Code;
    return i;
}

std::unique_ptr<TApproval> CreateApproval(const QString& Id, uint8_t ApprovalType, TDateTime Date)
{
    auto a = std::make_unique<TApproval>();
    a->Id = Id;
    a->ApprovalType = ApprovalType;
    a->Date = Date;
    return a;
}

// The IK must not be blank, or ValidateAct refuses the act. The Id may be empty and is then left
// out.
std::unique_ptr<TPraxis> CreatePraxis(const QString& IK, uint8_t Region, std::unique_ptr<TAddress> Address,
                                      const QString& Id, uint8_t Profession)
{
    auto p = std::make_unique<TPraxis>();
    p->IK = IK;
    p->Region = Region;
    p->Address = std::move(Address);
    p->Id = Id;
    p->Profession = Profession;
    return p;
}

std::unique_ptr<TPriceInfo> CreatePriceInfo(const QString& Code, uint8_t Tax, const QString& Group,
                                            const QString& Description, double Value, TDateTime ValidFrom)
{
    auto p = std::make_unique<TPriceInfo>();
    p->Code = Code;
    p->Tax = Tax;
    p->Group = Group;
    p->Description = Description;
    p->Value = Value;
    p->ValidFrom = ValidFrom;
    return p;
}

// An empty therapist leaves that element out of the XML.
std::unique_ptr<TTherapy> CreateTherapy(TDateTime Start, const QString& Therapist)
{
    auto t = std::make_unique<TTherapy>();
    t->Start = Start;
    t->Therapist = Therapist;
    return t;
}

// The maximum per week stands before the minimum, and both are int. Swapping 3 and 2 compiles, but
// the item's check then throws because the minimum exceeds the maximum.
std::unique_ptr<TPrescriptionItem>
CreatePrescriptionItem(uint16_t PrescriptionItemType, const QString& Position,
                       std::unique_ptr<TPriceInfo> PriceInfo, double Amount, int NumberOfTherapiesPerWeekMax,
                       int NumberOfTherapiesPerWeek, const QString& RemedyType, int NumberOfTherapies)
{
    auto i = std::make_unique<TPrescriptionItem>();
    i->PrescriptionItemType = PrescriptionItemType;
    i->RemedyPosition = Position;
    i->PriceInfo = std::move(PriceInfo);
    i->Amount = Amount;
    i->NumberOfTherapiesPerWeekMax = NumberOfTherapiesPerWeekMax;
    i->NumberOfTherapiesPerWeek = NumberOfTherapiesPerWeek;
    i->RemedyType = RemedyType;
    i->NumberOfTherapies = NumberOfTherapies;
    return i;
}

// Takes a finished mask of bits 1 << option, as CreateGroupAct does, and not a single option
// value; further ones can be added with AddOption.
std::unique_ptr<TOptions> CreateOptions(uint16_t ActOptions)
{
    auto o = std::make_unique<TOptions>();
    o->FSet = ActOptions;
    return o;
}

} // namespace TVOXml

// Reads the text token by token and writes it again with an indent of two blanks per level. Only
// elements and their text are carried over; attributes and comments would be lost, but an act from
// TVoXmlBuilder has none.
QByteArray VoReindent(const QString& ActXml)
{
    QXmlStreamReader reader(ActXml);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    // Each line is indented by its depth, so the output would grow with the square of the
    // nesting; an act nests a few levels.
    constexpr int MaxDepth = 16;
    int depth = 0;
    // atEnd() also becomes true after a parse error, so the loop ends on broken input and the
    // error is dealt with behind it.
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            // The root counts as level 1, so 16 levels pass and the 17th opening tag throws.
            if (++depth > MaxDepth)
                throw Exception(QStringLiteral("Die Verordnungsdaten sind zu tief geschachtelt (Zeile %1).")
                                    .arg(reader.lineNumber()));
            writer.writeStartElement(reader.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Blank text between elements is dropped, as it would mix with the new indentation.
            if (!reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // What was written before the error is discarded, so the caller gets a complete document or an
    // exception.
    if (reader.hasError())
        throw Exception(QStringLiteral("Die Verordnungsdaten sind kein gültiges XML: ") +
                        reader.errorString());
    return out;
}

// Gives the indented text for one act, or throws if the act is invalid or too large. CaseLabel
// only tells the user which case the message is about.
QByteArray VoQRCodeText(const TVOGenerator& Act, const QString& CaseLabel)
{
    const QByteArray text = VoReindent(Act.Xml());
    // Measured after indenting, since the added blanks take up space too, and in UTF-8 bytes,
    // where ü counts as two. A text of exactly the limit still passes.
    if (text.size() > VoQRCodeMaxBytes)
        throw Exception(QStringLiteral("Die Verordnungsdaten von %1 passen nicht in einen QR-Code (%2 Bytes, "
                                       "höchstens %3 Bytes); es wird nichts gedruckt.")
                            .arg(CaseLabel)
                            .arg(text.size())
                            .arg(VoQRCodeMaxBytes));
    return text;
}
