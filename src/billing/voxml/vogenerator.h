#pragma once

#include "platform/datetime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One prescription act in the XML vocabulary that the QR slips of the billing carry. The act
// owns its items; each item writes its own block through a builder local to one output, so acts
// can be written from anywhere without shared state. Dates of 0 (or NaN) mean "not set".

class TVoXmlBuilder;

class TDispatchItem
{
public:
    virtual ~TDispatchItem();
    // The item's block as compact XML text.
    QString GetXmlRepresentation() const;
    virtual void WriteXml(TVoXmlBuilder& Builder) const = 0;
};

enum TActOption : uint8_t
{
    aoFreed,
    aoFollowUp,
    aoBvg,
    aoAccident,
    aoUnusual,
    aoGroupTherapy,
    aoHomeVisit,
    aoTherapyReport,
    aoContinuation,
    aoPreCheck,
    aoSplint,
    aoConsulting,
    aoMedicalExam
};

class TOptions : public TDispatchItem
{
public:
    uint16_t FSet = 0;
    TOptions& AddOption(TActOption Option);
    TOptions& RemoveOption(TActOption Option);
    bool Has(TActOption Option) const;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TAddress : public TDispatchItem
{
public:
    QString Street, City, PostalCode;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TBillRecipient : public TDispatchItem
{
public:
    std::unique_ptr<TAddress> Address;
    QString FullName;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TCustomer : public TDispatchItem
{
public:
    std::unique_ptr<TAddress> Address;
    QString Code;
    QString FullName;
    TDateTime BirthDate = 0, FreedFrom = 0, FreedUntil = 0;
    uint8_t Status = 0;
    uint8_t RegionalStatus = 0;
    std::unique_ptr<TBillRecipient> BillRecipient;
    void WriteXml(TVoXmlBuilder& Builder) const override;
    // Guideline acts need an insurance number and a birth date, private acts an address.
    static void Validate(const TCustomer* Customer, bool HVO, bool Private);
};

class TCustomHealthInsurance : public TDispatchItem
{
public:
    std::unique_ptr<TAddress> Address;
    QString Id, Name;
    uint8_t CostcenterType = 0, PricingModel = 0;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TDoctor : public TDispatchItem
{
public:
    std::unique_ptr<TAddress> Address;
    QString Code, WorkingPlaceNumber, FullName;
    void WriteXml(TVoXmlBuilder& Builder) const override;
    static void Validate(const TDoctor* Doctor);
};

class TIcd10 : public TDispatchItem
{
public:
    QString Icd10;
    void WriteXml(TVoXmlBuilder& Builder) const override;
    static void Validate(const TIcd10* Icd10);
};

class TApproval : public TDispatchItem
{
public:
    QString Id;
    TDateTime Date = 0;
    uint8_t ApprovalType = 0;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TPraxis : public TDispatchItem
{
public:
    QString Id;
    uint8_t Profession = 0, Region = 0;
    QString IK;
    std::unique_ptr<TAddress> Address;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TPriceInfo : public TDispatchItem
{
public:
    QString Code, Description;
    double Value = 0;
    TDateTime ValidFrom = 0;
    uint8_t Tax = 0;
    QString Group;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TTherapy : public TDispatchItem
{
public:
    TDateTime Start = 0;
    QString Therapist;
    void WriteXml(TVoXmlBuilder& Builder) const override;
};

class TPrescriptionItem : public TDispatchItem
{
public:
    std::vector<std::unique_ptr<TTherapy>> FTherapies;
    uint16_t PrescriptionItemType = 0;
    QString RemedyType, RemedyPosition;
    int NumberOfTherapies = 0, NumberOfTherapiesPerWeek = 0, NumberOfTherapiesPerWeekMax = 0;
    double Amount = 0;
    std::unique_ptr<TPriceInfo> PriceInfo;

    TPrescriptionItem& AddTherapy(std::unique_ptr<TTherapy> Therapy);
    int TherapyCount() const { return int(FTherapies.size()); }
    TTherapy* GetTherapy(int Index) const { return FTherapies.at(size_t(Index)).get(); }
    void WriteXml(TVoXmlBuilder& Builder) const override;
    static void Validate(const TPrescriptionItem* Item);
};

class TVOGenerator
{
public:
    static constexpr uint16_t ActTypeRehasport = 13;
    static constexpr uint16_t ActTypeFunktionstraining = 14;
    static constexpr uint16_t ActTypeNone = 999; // leaves the ActType element out

    explicit TVOGenerator(uint16_t ActType);
    ~TVOGenerator();

    // A Rehasport or Funktionstraining act with one prescription item of the position and one
    // therapy per date, in the given order; an unknown position raises an Exception.
    static std::unique_ptr<TVOGenerator> CreateRehasportVO(TDateTime SubscribedAt, TDateTime ValidFrom,
                                                           TDateTime ValidTo, const QString& Position,
                                                           int NumberOfTherapies,
                                                           const QList<TDateTime>& Therapies);
    static std::unique_ptr<TVOGenerator> CreateFunktionstrainingVO(TDateTime SubscribedAt,
                                                                   TDateTime ValidFrom, TDateTime ValidTo,
                                                                   const QString& Position,
                                                                   int NumberOfTherapies,
                                                                   const QList<TDateTime>& Therapies);

    uint16_t ActType;
    QString Application;
    std::unique_ptr<TApproval> Approval;
    std::unique_ptr<TCustomer> Customer;
    QString DiseaseClassification, Diagnosis, BodyPart;
    std::unique_ptr<TDoctor> Doctor;
    QString HealthInsurance;
    std::unique_ptr<TCustomHealthInsurance> CustomHealthInsurance;
    TDateTime LatestBeginningAt = 0, ValidFrom = 0, ValidTo = 0;
    std::unique_ptr<TOptions> Options;
    double Price = 0;
    QString Reference;
    TDateTime SubscribedAt = 0;
    QString Version;
    std::unique_ptr<TPraxis> Praxis;

    TVOGenerator& AddIcd10(const QString& Code);
    TVOGenerator& AddPrescriptionItem(std::unique_ptr<TPrescriptionItem> Item);
    int PrescriptionItemCount() const { return int(FPrescriptionItems.size()); }
    TPrescriptionItem* GetPrescriptionItem(int Index) const
    {
        return FPrescriptionItems.at(size_t(Index)).get();
    }
    int Icd10Count() const { return int(FICD10s.size()); }

    // Raises an Exception with the German text of the first check that fails.
    void ValidateAct() const;
    // The act as one line of XML, after ValidateAct.
    QString Xml() const;
    QString Caption() const { return QString(); }

private:
    std::vector<std::unique_ptr<TPrescriptionItem>> FPrescriptionItems;
    std::vector<std::unique_ptr<TIcd10>> FICD10s;
};

// Factory of the items, with the values in the order the callers know them.
namespace TVOXml {
std::unique_ptr<TAddress> CreateAddress(const QString& Street, const QString& City,
                                        const QString& PostalCode);
std::unique_ptr<TDoctor> CreateDoctor(const QString& Code, const QString& WorkingPlaceNumber,
                                      const QString& FullName, std::unique_ptr<TAddress> Address);
// A regional status of 0 is stored as 8.
std::unique_ptr<TCustomer> CreateHVOCustomer(const QString& FullName, const QString& Code,
                                             TDateTime BirthDate, uint8_t Status, uint8_t RegionalStatus,
                                             std::unique_ptr<TAddress> Address);
std::unique_ptr<TCustomer> CreatePrivatCustomer(const QString& FullName, std::unique_ptr<TAddress> Address);
std::unique_ptr<TCustomer> CreateBGorHForBWCustomer(const QString& FullName);
std::unique_ptr<TBillRecipient> CreateBillRecipient(const QString& FullName,
                                                    std::unique_ptr<TAddress> Address);
std::unique_ptr<TCustomHealthInsurance> CreateCustomHealthInsurance(const QString& Id, const QString& Name,
                                                                    uint8_t PricingModel,
                                                                    uint8_t CostcenterType,
                                                                    std::unique_ptr<TAddress> Address);
std::unique_ptr<TIcd10> CreateIcd10(const QString& Code);
std::unique_ptr<TApproval> CreateApproval(const QString& Id, uint8_t ApprovalType, TDateTime Date);
std::unique_ptr<TPraxis> CreatePraxis(const QString& IK, uint8_t Region, std::unique_ptr<TAddress> Address,
                                      const QString& Id, uint8_t Profession);
std::unique_ptr<TPriceInfo> CreatePriceInfo(const QString& Code, uint8_t Tax, const QString& Group,
                                            const QString& Description, double Value, TDateTime ValidFrom);
std::unique_ptr<TTherapy> CreateTherapy(TDateTime Start, const QString& Therapist);
std::unique_ptr<TPrescriptionItem>
CreatePrescriptionItem(uint16_t PrescriptionItemType, const QString& Position,
                       std::unique_ptr<TPriceInfo> PriceInfo, double Amount, int NumberOfTherapiesPerWeekMax,
                       int NumberOfTherapiesPerWeek, const QString& RemedyType, int NumberOfTherapies);
std::unique_ptr<TOptions> CreateOptions(uint16_t ActOptions);
} // namespace TVOXml

// The most bytes one QR code of level L holds.
constexpr int VoQRCodeMaxBytes = 2953;

// The text a QR code of the act carries: its XML re-indented one element a line by two blanks,
// in UTF-8. An act longer than one code holds raises an Exception naming CaseLabel.
QByteArray VoQRCodeText(const TVOGenerator& Act, const QString& CaseLabel);
// The re-indentation alone, for a well-formed act text.
QByteArray VoReindent(const QString& ActXml);
