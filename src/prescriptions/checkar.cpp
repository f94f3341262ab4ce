/*
 * Supplies the prescription checker used while no billing factory is registered, and the shared
 * registry that holds such a factory. CreateCheckAr looks into the registry at each call and
 * otherwise builds the base checker, whose constructor raises on a malformed key. Of the base
 * methods only GetArInfo queries the database; the status, provision and contract methods report
 * false or nothing and write nothing.
 */
#include "prescriptions/checkar.h"

#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/exceptions.h"

TCheckAr::TCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID)
    : QObject(AOwner), m_rezeptID(ARezept_ID), m_stID(AStID)
{
    if (!IsValidCheckArKey(ARezept_ID, AStID))
        throw Exception(QStringLiteral("Interner Fehler CheckAr: Schlüssel ungültig\n\r(") +
                        QString::number(AStID) + sqlfString(ARezept_ID, true) + QLatin1Char(')'));
}

bool IsValidCheckArKey(const QString& ARezept_ID, int AStID)
{
    // The length test comes first, so that at(0) and at(1) below stay in range.
    if (ARezept_ID.size() != 10 || AStID < 1 || AStID > 9999)
        return false;
    if (!QStringLiteral("EFPR").contains(ARezept_ID.at(0)) || ARezept_ID.at(1) != QLatin1Char('R'))
        return false;
    bool ok = false;
    // Reads the eight characters after the prefix: FR00000012 gives 12, while FR00000000 fails the
    // test above 0.
    const int number = ARezept_ID.mid(2).toInt(&ok);
    return ok && number > 0;
}

bool TCheckAr::GetArInfo(TArInfo& FARInfo)
{
    // A reused struct keeps no old values; only istBereitgestellt is filled here, so the other
    // fields stay at their defaults.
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

QList<TDateTime> TCheckAr::VertragMitVOBeenden(const QString&, const QString&, int, TDateTime,
                                               QString& Warnung)
{
    // Clears any text left from an earlier call, as the caller shows Warnung to the user.
    Warnung.clear();
    return {};
}

TRezeptAbrechnungServices& RezeptAbrechnungServices()
{
    // Built on the first call and then shared, so a factory stored through the returned reference
    // is seen by later CreateCheckAr calls.
    static TRezeptAbrechnungServices services;
    return services;
}

TCheckAr* CreateCheckAr(QObject* AOwner, const QString& ARezept_ID, int AStID)
{
    const TRezeptAbrechnungServices& services = RezeptAbrechnungServices();
    return services.CreateCheckAr ? services.CreateCheckAr(AOwner, ARezept_ID, AStID)
                                  : new TCheckAr(AOwner, ARezept_ID, AStID);
}
