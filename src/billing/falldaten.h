#pragma once

#include <QString>

// The case data of a prescription at a location as the billing files and the participation
// confirmation read them: one row, or none when the card's insurer or doctor is missing.
QString GetFallSQL(const QString& Rezept_ID, int StID);

// The one rule of what a scanned prescription is: a PDF document of the prescription's customer
// and location assigned to the prescription, titled "Verordnung…"/"VO…" or of the prescription
// document type, and not archived. Doc and Rezept are the aliases of tab_kunden_dokumente and
// tab_rezepte.
QString VerordnungsScanSQL(const QString& Doc, const QString& Rezept);
