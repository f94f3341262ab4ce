#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class TConnection;
class TCheckInOutBase;
class TOstraDevJingle;

// The configuration document a location's workstations share (systab_ini): root
// "configuration", one element per category, one element per setting with its "VALUE".
class TKonfiguration : public QObject
{
public:
    TKonfiguration(QObject* AOwner, TConnection* Connection);
    ~TKonfiguration() override;

    // Loads the location's document, or location 0's when the location has none. True when the
    // root element was found; errors leave the document unloaded.
    bool Load_XML(const QString& StrStandort_ID);
    bool Set_Kategorie(const QString& Name);
    // The setting's "VALUE" of the selected category (null without the attribute); false, and
    // AValue untouched, without a category or without the setting.
    bool Get_Property(const QString& Name, QVariant& AValue) const;
    bool UnLoad_XML();

    bool IsLoaded() const { return m_xml != nullptr; }
    QDomElement RootNode;
    QDomElement NodeCategory;

private:
    TConnection* m_connection;
    std::unique_ptr<QDomDocument> m_xml;
};

// Gives the location a configuration row, copied from location 1's, when it has none.
// Database errors propagate; without a row of location 1 nothing is written.
void EnsureLocationIniRow(TConnection& Connection, int Standort_ID);

// Reads the location's "Jingle" and "CheckIn" settings into the player and the controller;
// missing settings take their defaults. The document is unloaded again in any case.
void ApplyCheckInConfiguration(TKonfiguration& Konfiguration, int Standort_ID, TOstraDevJingle* Jingle,
                               TCheckInOutBase* CheckInOut);

// A setting's text as a Boolean: "True"/"False" in any case, or a number (non-zero is true).
bool KonfigurationBool(const QVariant& value, bool defaultValue);
