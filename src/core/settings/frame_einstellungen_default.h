#pragma once

#include <QFrame>
#include <QList>

#include <memory>

class TADOQuery;
class TConnection;
class TOstraDevProperty;

// The refusal of a settings save that another workstation kept from the location's configuration.
QString EinstellungenGesperrtText();

// Base of the settings dialog's pages. A page keeps its settings as TOstraDevProperty
// objects; those of the location's configuration document are read from and written to the
// page's row of systab_ini in ADOQuery_xmlData.
class TFrame_Einstellungen_Default : public QFrame
{
public:
    explicit TFrame_Einstellungen_Default(QWidget* parent = nullptr);
    ~TFrame_Einstellungen_Default() override;

    QFrame* Panel_Bereich = nullptr;
    // The page's systab_ini row (batch-optimistic: an edit stays local until the save writes it).
    std::unique_ptr<TADOQuery> ADOQuery_xmlData;
    // True while the page loads: control changes are not taken as the user's.
    bool IsOnLoadEinstellungen = false;

    bool ReadOnly() const { return FReadOnly; }
    // Every control of the page gets Enabled = not Value (only when the value changes).
    virtual void SetReadOnly(bool Value);

    // True: the configuration row may be written.
    virtual bool DoSaveQueryXMLData();
    virtual bool Load_Einstellungen();
    virtual bool Save_Einstellungen();

    // The change handlers of the page's controls call this.
    void PropertyChanged(TOstraDevProperty* Property);
    // Writes every property whose value changed. Registry errors and database errors propagate;
    // false when the stored configuration cannot be read and so is left alone, or when another
    // workstation held the location's configuration off (EinstellungenGesperrtText shown).
    bool SaveChangedProperties(const QList<TOstraDevProperty*>& Properties);

    // The location whose configuration row the page edits (a page without one: 0).
    int XmlStandort_ID() const { return m_xmlStandortID; }

protected:
    // Opens the page's configuration row of the location.
    // ForUpdate reads the row under its lock, for a save inside the caller's transaction.
    bool OpenXmlData(TConnection* Connection, int Standort_ID, bool ForUpdate = false);

private:
    bool saveChangedProperties(const QList<TOstraDevProperty*>& Properties);
    void writeXmlData(const QString& Xml);

    bool FReadOnly = false;
    int m_xmlStandortID = 0;
};
