#include "prescriptions/checkar.h"

#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "prescriptions/batchrun.h"

TCheckAr::TCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID)
    : QObject(AOwner), m_rezeptID(ARezept_ID), m_stID(AStID)
{
    if (!TRez_List::isValidKey(ARezept_ID, AStID, false))
        throw Exception(QStringLiteral("Interner Fehler CheckAr: Schlüssel ungültig"));
}

bool TCheckAr::GetArInfo(TArInfo& FARInfo)
{
    FARInfo = TArInfo();
    TConnection* conn = DMConnection();
    if (!conn)
        return false;
    try {
        FARInfo.istBereitgestellt =
            conn->SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Rezept_ID=") +
                              sqlfString(m_rezeptID, true) + QStringLiteral(" AND Standort_ID=") +
                              QString::number(m_stID) +
                              QStringLiteral(" AND Stufe IN(\"bereitTA\",\"bereitEA\")"))
                .toInt() > 0;
    } catch (const EDatabaseError&) {
        return false;
    }
    return true;
}

QString TCheckAr::GetCaptionLeistung(bool UpCase) const
{
    const QString prefix = m_rezeptID.left(2);
    const bool verordnung = prefix == QLatin1String("RR") || prefix == QLatin1String("FR");
    if (UpCase)
        return verordnung ? QStringLiteral("Die Verordnung ") : QStringLiteral("Das Rezept ");
    return verordnung ? QStringLiteral("die Verordnung ") : QStringLiteral("das Rezept ");
}

bool TCheckAr::LoadVOStatus()
{
    return false;
}

bool TCheckAr::CheckVoStatus()
{
    return false;
}

std::unique_ptr<TCheckArErrors> TCheckAr::TakeErrorList()
{
    return nullptr;
}

bool TCheckAr::BereitstellenVerordnung(TDateTime, int, bool)
{
    return false;
}

bool TCheckAr::BereitstellungZuruecknehmen()
{
    return false;
}

bool TCheckAr::VertragMitVOBeenden(const QString&, const QString&, int, TDateTime)
{
    return false;
}

TRezeptAbrechnungServices& RezeptAbrechnungServices()
{
    static TRezeptAbrechnungServices services;
    return services;
}

TCheckAr* CreateCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID)
{
    const TRezeptAbrechnungServices& services = RezeptAbrechnungServices();
    return services.CreateCheckAr ? services.CreateCheckAr(AOwner, ARezept_ID, AStID)
                                  : new TCheckAr(AOwner, ARezept_ID, AStID);
}
