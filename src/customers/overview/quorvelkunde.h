#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class TConnection;

// The data file a customer may ask for: master data, insurance-card data, bank account,
// contact data and the open Rehasport and Funktionstraining prescriptions as one XML document.
class TQuorvelKunde : public QObject
{
public:
    explicit TQuorvelKunde(QObject* AOwner = nullptr, TConnection* Connection = nullptr);

    // Builds the document and saves it where the user chooses. Nothing is written for a
    // customer that is not found exactly once, or when the user cancels the chooser.
    bool ExportToFile(const QString& AKunden_ID, int AStandort_ID);

    // The document of a customer; empty when the customer is not found exactly once.
    // FileName receives the proposed file name.
    QByteArray BuildDocument(const QString& AKunden_ID, int AStandort_ID, QString* FileName = nullptr);

private:
    TConnection* m_connection = nullptr;
};
