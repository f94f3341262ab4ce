#pragma once

#include <QHash>
#include <QString>

class TConnection;

// Name and value settings shared by all workstations (systab_global_values), read by name and
// cached for the rest of the run.
class TGlobalDbValues
{
public:
    // The data module hands in its connection; values are read and written only while it is open.
    void SetConnection(TConnection* connection) { m_connection = connection; }

    // The cached value, else the stored one (empty when there is none). Only values read from an
    // open connection are cached.
    QString GetValue(const QString& ItemName);
    // Stores a changed value: the name's rows are replaced by one row, all or nothing.
    void SetValue(const QString& ItemName, const QString& ItemValue);
    void Reset();

    QString QuorvelMandantID();
    double DefaultRezeptGebuehr();
    void SetDefaultRezeptGebuehr(double value);
    bool doFixLegacyARFields();
    bool Ignore_WGP_KM();
    void SetIgnore_WGP_KM(bool value);
    bool Ignore_Hausbesuch();
    void SetIgnore_Hausbesuch(bool value);
    bool Ignore_KVK_GueltigBis();
    void SetIgnore_KVK_GueltigBis(bool value);
    bool Ignore_Genehmigung();
    void SetIgnore_Genehmigung(bool value);
    bool Ignore_AnzahlProWoche();
    bool GetIgnore_AnzahlProWoche() { return Ignore_AnzahlProWoche(); }
    void SetIgnore_AnzahlProWoche(bool value);

private:
    bool connected() const;
    bool getBool(const QString& name);
    void setBool(const QString& name, bool value);

    TConnection* m_connection = nullptr;
    // Keyed by the lower-cased name: the server compares names without regard to case.
    QHash<QString, QString> m_cache;
};

// The one instance of the running program.
TGlobalDbValues& GlobalDbValues();
