-- Indizes der Verordnungsübersicht werden angelegt
-- The prescription overview reads a location's open prescriptions, its billing rows at a stage
-- and an insurer's cards at a location through these (db/schema/40_prescriptions.sql,
-- 80_billing.sql, 30_customers.sql).
CREATE INDEX IF NOT EXISTS `ix_standortid_istfertig` ON `tab_rezepte` (`StandortID`, `istFertig`);
CREATE INDEX IF NOT EXISTS `ix_standortid_istfertig_gueltigbis` ON `tab_rezepte` (`StandortID`, `istFertig`, `GueltigBis`);
CREATE INDEX IF NOT EXISTS `ix_standort_id_stufe` ON `tab_rezepte_ar` (`Standort_ID`, `Stufe`);
CREATE INDEX IF NOT EXISTS `ix_kk_nummer_standortid` ON `tab_kundendaten_kvk` (`KK_Nummer`, `StandortID`);
