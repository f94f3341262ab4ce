#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TDataSet;

// The keys of one location, at most MaxPackageSize of them.
struct TKeyPackage
{
    qint32 StID = 0;
    QStringList KeyList;
};

// Splits the record keys of a dataset into packages per location, so that selections over many
// records become several short IN conditions.
class TKeyPackages
{
public:
    // Walks ADataSet in the order of its location column ("StandortID" with OldStID, else
    // "Standort_ID") and collects the AKeyName values; the dataset's sort and position are kept.
    TKeyPackages(TDataSet* ADataSet, const QString& AKeyName, const QString& OutKeyName, bool OldStID,
                 int MaxPackageSize);

    int Count() const { return int(PackageList.size()); }
    const TKeyPackage& Package(int Idx) const { return PackageList.at(size_t(Idx)); }

    // " IN(" + the package's keys as text literals + ")".
    QString GetSQLKeyList(int Idx) const;
    // The package's location id, "-1" for no package.
    QString GetStrStandort_ID(int Idx) const;
    // Location and key condition of one package ("0" for none or an empty one); APrefix is a
    // table alias.
    QString GetSQLFilter(int Idx, const QString& APrefix) const;
    // The conditions of all packages, each in parentheses, joined by CR " OR "; "0" without any.
    QString GetSQLFullFilter(const QString& APrefix) const;

    std::vector<TKeyPackage> PackageList;

private:
    bool valid(int Idx) const { return Idx >= 0 && Idx < Count(); }

    QString FKeyName;
    QString FStIDFieldName;
    QString FOutKeyName;
};
