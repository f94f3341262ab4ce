/*
 * Groups a dataset's record keys by location and turns the groups into SQL conditions. The
 * constructor does all the reading, so the filter methods work on the collected packages and no
 * longer need the dataset. An inactive or missing dataset leaves no packages, and the full filter
 * then matches nothing.
 */
#include "core/data/keypackages.h"

#include "core/data/sqlhelpers.h"
#include "platform/dataset.h"

TKeyPackages::TKeyPackages(TDataSet* ADataSet, const QString& AKeyName, const QString& OutKeyName,
                           bool OldStID, int MaxPackageSize)
    : FKeyName(AKeyName), FStIDFieldName(LocationColumnName(OldStID)), FOutKeyName(OutKeyName)
{
    if (!ADataSet || !ADataSet->Active())
        return;
    // A limit below 1 counts as 1, giving one key per package.
    const int maxSize = qMax(1, MaxPackageSize);
    const QString previousSort = ADataSet->Sort();
    const TBookmark position = ADataSet->GetBookmark();
    ADataSet->DisableControls();
    try {
        // Sorting puts rows of one location next to each other; the loop compares only with the
        // last package, so unsorted rows would scatter a location over many packages.
        ADataSet->SetSort(FStIDFieldName);
        const TField& location = ADataSet->FieldByName(FStIDFieldName);
        const TField& key = ADataSet->FieldByName(AKeyName);
        for (ADataSet->First(); !ADataSet->Eof(); ADataSet->Next()) {
            const qint32 stID = location.AsInteger();
            // With a limit of 2, three keys of location 5 give two packages for 5, holding two
            // keys and one.
            if (PackageList.empty() || PackageList.back().StID != stID ||
                PackageList.back().KeyList.size() >= maxSize)
                PackageList.push_back(TKeyPackage{stID, {}});
            PackageList.back().KeyList << key.AsString();
        }
    } catch (...) {
        ADataSet->SetSort(previousSort);
        ADataSet->EnableControls();
        throw;
    }
    ADataSet->SetSort(previousSort);
    // The position is restored after the sort, and only if the bookmark is still valid.
    if (position && ADataSet->BookmarkValid(position))
        ADataSet->GotoBookmark(position);
    ADataSet->EnableControls();
}

QString TKeyPackages::GetSQLKeyList(int Idx) const
{
    QStringList keys;
    if (valid(Idx)) {
        for (const QString& key : Package(Idx).KeyList)
            keys << sqlfString(key, true);
    }
    return QStringLiteral(" IN(") + keys.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TKeyPackages::GetStrStandort_ID(int Idx) const
{
    return valid(Idx) ? QString::number(Package(Idx).StID) : QStringLiteral("-1");
}

QString TKeyPackages::GetSQLFilter(int Idx, const QString& APrefix) const
{
    // "0" is a false condition, so no row is selected; an empty IN() list is never built here.
    if (!valid(Idx) || Package(Idx).KeyList.isEmpty())
        return QStringLiteral("0");
    const QString prefix = APrefix.isEmpty() ? QString() : APrefix + QLatin1Char('.');
    const QString keyColumn = FOutKeyName.isEmpty() ? FKeyName : FOutKeyName;
    return prefix + FStIDFieldName + QLatin1Char('=') + QString::number(Package(Idx).StID) +
           QStringLiteral(" AND ") + prefix + keyColumn + GetSQLKeyList(Idx);
}

QString TKeyPackages::GetSQLFullFilter(const QString& APrefix) const
{
    if (PackageList.empty())
        return QStringLiteral("0");
    QStringList filters;
    for (int n = 0; n < Count(); ++n)
        filters << QLatin1Char('(') + GetSQLFilter(n, APrefix) + QLatin1Char(')');
    // The outer parentheses keep the ORs together when a caller adds further conditions with AND.
    return QLatin1Char('(') + filters.join(QStringLiteral("\r OR ")) + QLatin1Char(')');
}
