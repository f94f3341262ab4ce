/*
 * Supplies the settings pages with their configuration row and a save that merges their changes
 * into it. OpenXmlData reads a location's row; SaveChangedProperties wraps the work in
 * InteractiveSave, and saveChangedProperties reads the row again under a lock, puts the changed
 * settings into one document and hands it to writeXmlData. Registry settings are written in the
 * same pass but stand outside the transaction. A page has to open its row before document settings
 * can be found or saved.
 */
#include "core/settings/frame_einstellungen_default.h"

#include "components/ostradevadocommand.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "core/settings/ostradevproperty.h"
#include "core/startup/registrysettings.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/transaction.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

TFrame_Einstellungen_Default::TFrame_Einstellungen_Default(QWidget* parent)
    : QFrame(parent), ADOQuery_xmlData(std::make_unique<TADOQuery>())
{
    ADOQuery_xmlData->CursorType = ctOpenForwardOnly;
    ADOQuery_xmlData->LockType = ltBatchOptimistic;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel_Bereich = new QFrame(this);
    Panel_Bereich->setObjectName(QStringLiteral("Panel_Bereich"));
    layout->addWidget(Panel_Bereich);
}

// Defined here, where TADOQuery is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TFrame_Einstellungen_Default::~TFrame_Einstellungen_Default() = default;

void TFrame_Einstellungen_Default::SetReadOnly(bool Value)
{
    // Skipping an unchanged value keeps the enabled states that a page has set for single
    // controls.
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    for (QWidget* control : findChildren<QWidget*>())
        control->setEnabled(!Value);
}

bool TFrame_Einstellungen_Default::DoSaveQueryXMLData()
{
    return true;
}

bool TFrame_Einstellungen_Default::Load_Einstellungen()
{
    return true;
}

bool TFrame_Einstellungen_Default::Save_Einstellungen()
{
    return true;
}

void TFrame_Einstellungen_Default::PropertyChanged(TOstraDevProperty* Property)
{
    if (Property && !IsOnLoadEinstellungen)
        Property->ChangeValue();
}

bool TFrame_Einstellungen_Default::OpenXmlData(TConnection* Connection, int Standort_ID, bool ForUpdate)
{
    // Kept even when the open fails below, so that a later save attempt knows which row to reopen.
    m_xmlStandortID = Standort_ID;
    TADOQuery& query = *ADOQuery_xmlData;
    // Closed before the connection is checked: after a failure no row of the previous location
    // stays active.
    query.Close();
    if (!Connection || !Connection->Connected())
        return false;
    query.SetConnection(Connection);
    query.SQL.Clear();
    query.SQL.Add(QStringLiteral("SELECT * FROM systab_ini"));
    // Always true, so that each further condition can start with AND.
    query.SQL.Add(QStringLiteral("WHERE 1"));
    query.SQL.Add(QStringLiteral("AND Standort_ID =") + QString::number(Standort_ID));
    // The row the check-in reads when a location has several.
    query.SQL.Add(QStringLiteral("ORDER BY Terminal_ID"));
    // The lock lasts until the transaction ends, so the caller must have begun one.
    if (ForUpdate)
        query.SQL.Add(QStringLiteral("FOR UPDATE"));
    query.Open();
    return query.Active();
}

QString EinstellungenGesperrtText()
{
    return GesperrtText(QStringLiteral("Die Einstellungen des Standorts werden"));
}

bool TFrame_Einstellungen_Default::SaveChangedProperties(const QList<TOstraDevProperty*>& Properties)
{
    // The user waits for it at the screen. Refused for now, the dialog stays open with the
    // changed values; a try again writes only what is still changed.
    TConnection* connection = ADOQuery_xmlData->Connection();
    // Without a live connection there is no row lock to wait for; registry settings are still
    // written.
    if (!connection || !connection->Connected())
        return saveChangedProperties(Properties);
    // Holds the outcome of the inner save, false for an unreadable document, apart from
    // InteractiveSave's own result.
    bool saved = false;
    if (!InteractiveSave(*connection, EinstellungenGesperrtText(), [&] {
            // A locked read that timed out has closed the page's row.
            if (!ADOQuery_xmlData->Active() && m_xmlStandortID > 0)
                OpenXmlData(connection, m_xmlStandortID);
            saved = saveChangedProperties(Properties);
        }))
        return false;
    return saved;
}

bool TFrame_Einstellungen_Default::saveChangedProperties(const QList<TOstraDevProperty*>& Properties)
{
    TADOQuery& query = *ADOQuery_xmlData;
    // A save that touches only registry settings takes no transaction and no row lock.
    const bool documentChanged =
        std::any_of(Properties.begin(), Properties.end(),
                    [](const TOstraDevProperty* p) { return p && p->Source() == psdbcfg && p->Changed(); });
    // Another workstation may have saved the location's settings since this page read them: the
    // changes go into the document as it is stored now, read and written under its row lock.
    std::optional<TTransaction> transaction;
    if (documentChanged && query.Active() && query.Connection()) {
        transaction.emplace(*query.Connection());
        if (!OpenXmlData(query.Connection(), m_xmlStandortID, true))
            throw Exception(QStringLiteral("Die Einstellungen des Standorts konnten nicht gelesen werden."));
    }
    if (documentChanged && query.Active() && !query.IsEmpty()) {
        // A document that cannot be read is kept as it is rather than replaced by the few
        // settings of this page.
        const TField* data = query.FindField(QStringLiteral("Data"));
        // Blank Data passes, because FindConfigNode then starts a new document.
        if (data && !IsBlankText(data->AsString()) && !QDomDocument().setContent(data->AsString())) {
            ShowMessage(QStringLiteral("Die gespeicherten Einstellungen des Standorts sind kein gültiges "
                                       "XML-Dokument und werden nicht überschrieben!"));
            // Leaves before any setting is written, registry settings included, and without a
            // commit.
            return false;
        }
    }

    // Shared by all properties of this save: the first FindConfigNode call fills it from the row
    // and later ones add to it, so one write stores every change.
    QDomDocument document;
    bool documentUsed = false;
    QList<TOstraDevProperty*> inDocument;
    for (TOstraDevProperty* property : Properties) {
        if (!property || !property->Changed())
            continue;
        const QString text = PropertyText(property->Value());
        if (property->Source() == psIni) {
            TRegistry registry;
            QString key = QLatin1Char('\\') + RegistryBasePath;
            if (!property->KeyPath().isEmpty())
                key += QLatin1Char('\\') + property->KeyPath();
            registry.OpenKey(key, true);
            // Raises when the key could not be opened for writing.
            registry.WriteString(property->KeyName(), text);
            // Accepted at once, since the registry value is stored whatever becomes of the
            // document.
            property->Accept();
        } else if (property->Source() == psdbcfg) {
            documentUsed = true;
            QDomElement node = FindConfigNode(document, property, property->Value(), true);
            if (node.isNull() || !property->Control())
                continue;
            // The document holds True and False where the property holds -1 and 0, so a ticked box
            // is written as True.
            if (qobject_cast<QCheckBox*>(property->Control()))
                node.setAttribute(QStringLiteral("VALUE"), text.trimmed() == QLatin1String("0")
                                                               ? QStringLiteral("False")
                                                               : QStringLiteral("True"));
            else if (qobject_cast<QLineEdit*>(property->Control()))
                node.setAttribute(QStringLiteral("VALUE"), text);
            inDocument << property;
        }
    }

    // DoSaveQueryXMLData comes last, so the page is asked only when there is a document to write.
    const bool written = documentUsed && !document.isNull() && query.Active() && DoSaveQueryXMLData();
    if (written)
        writeXmlData(document.toString());
    // Commits even when nothing was written, which releases the row lock.
    if (transaction)
        transaction->Commit();
    // Counted as saved once the document is stored.
    if (written)
        for (TOstraDevProperty* property : inDocument)
            property->Accept();
    return true;
}

void TFrame_Einstellungen_Default::writeXmlData(const QString& Xml)
{
    TADOQuery& query = *ADOQuery_xmlData;
    TConnection* connection = query.Connection();
    if (query.IsEmpty()) {
        if (m_xmlStandortID <= 0)
            return;
        // A location's first row gets Terminal_ID 0; for location 3 the values begin with 3, 0.
        ExecSQLAffected(*connection,
                        QStringLiteral("INSERT INTO systab_ini (Standort_ID, Terminal_ID, Data) VALUES (") +
                            QString::number(m_xmlStandortID) + QStringLiteral(", 0, ") +
                            sqlfSingleQuoted(Xml, true) + QLatin1Char(')'));
    } else {
        // Post changes only the local copy; the UPDATE built from it below is what reaches the
        // table.
        query.Edit();
        query.FieldByName(QStringLiteral("Data")).SetAsString(Xml);
        query.Post();
        TOstraDevADOCommand command(connection);
        const QString update = BuildUpdateSQL(QStringLiteral("systab_ini"), &query, query.FieldNames());
        if (!IsBlankText(update)) {
            command.SQL().Add(update);
            command.SQL().Add(BuildKeyWhereSQL(2, &query));
            // Narrows the update to the row that was read, as a location can have several.
            command.SQL().Add(QStringLiteral("AND Terminal_ID =") +
                              QString::number(query.FieldByName(QStringLiteral("Terminal_ID")).AsInteger()));
        }
        if (!IsBlankText(command.CommandText))
            ExecSQLAffected(*connection, command.CommandText);
    }
    // The local edit is dropped; the row is read again as stored.
    query.Close();
    // Runs before the save's commit and with the same SQL, so a row read FOR UPDATE stays locked
    // until then.
    query.Open();
}
